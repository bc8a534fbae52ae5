// Pelmor.exe: the column-layout editor of the report programs (our stand-in). Started in
// $ZELTO_ROOT/bin, it edits ../config/DALBRO.INI: the operator ticks the columns to show
// and orders them; "Gravar" writes the [TELA] section, "Cancelar" leaves the file alone.
#include <QApplication>
#include <QDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <unistd.h>

#include <string>

#include "basico/os2/caminho.h"
#include "qt_comum/traducoes_qt.h"
#include "standins/pelmor/tela_dalbro.h"

// Finds the INI file from the working directory, lists the shown columns and then the hidden ones,
// and lets the dialog rearrange them. The list widget holds the whole state: row order is column
// order, the check mark says whether a column shows, and only "Gravar" turns the rows back into
// keys. The exit code is 0 whether or not the operator saved.
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  CarregaTraducoesQt();
  char dir[4096];
  std::string trabalho = getcwd(dir, sizeof dir) != nullptr ? dir : ".";
  const size_t barra = trabalho.find_last_of('/');
  // Cuts after the last slash to get the parent directory: "/zelto/bin" gives "/zelto/". With no
  // slash, as when getcwd fails, the base is ".".
  const std::string base = barra == std::string::npos ? "." : trabalho.substr(0, barra + 1);
  const std::string arquivo = ResolveAbaixo(base, "config\\DALBRO.INI");

  QDialog janela;
  janela.setWindowTitle("Pelmor - Configurar campos");
  auto* v = new QVBoxLayout(&janela);
  auto* lista = new QListWidget;
  lista->setObjectName("colunas");
  const ColunasTela colunas = LeColunasTela(arquivo);
  auto inclui = [&](const std::string& chave, bool mostrada) {
    // Passing the list as parent already appends the item, so the order of calls becomes the row
    // order.
    auto* item = new QListWidgetItem(QString::fromLatin1(chave.c_str()), lista);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(mostrada ? Qt::Checked : Qt::Unchecked);
  };
  for (const std::string& c : colunas.mostradas) inclui(c, true);
  for (const std::string& c : colunas.ocultas) inclui(c, false);
  v->addWidget(lista);
  auto* botoes = new QHBoxLayout;
  auto* subir = new QPushButton("Subir");
  auto* descer = new QPushButton("Descer");
  auto* gravar = new QPushButton("Gravar");
  auto* cancelar = new QPushButton("Cancelar");
  for (QPushButton* b : {subir, descer, gravar, cancelar}) botoes->addWidget(b);
  v->addLayout(botoes);
  auto move = [lista](int passo) {
    const int r = lista->currentRow(), n = r + passo;
    // currentRow() is -1 when nothing is selected; the other tests stop the first row going up and
    // the last going down.
    if (r < 0 || n < 0 || n >= lista->count()) return;
    // takeItem removes the item without deleting it, so it has to be inserted again or it would
    // leak.
    QListWidgetItem* item = lista->takeItem(r);
    lista->insertItem(n, item);
    lista->setCurrentRow(n);
  };
  QObject::connect(subir, &QPushButton::clicked, [&] { move(-1); });
  QObject::connect(descer, &QPushButton::clicked, [&] { move(1); });
  QObject::connect(cancelar, &QPushButton::clicked, &janela, &QDialog::reject);
  QObject::connect(gravar, &QPushButton::clicked, [&] {
    std::vector<std::string> chaves;
    for (int i = 0; i < lista->count(); ++i)
      if (lista->item(i)->checkState() == Qt::Checked) chaves.push_back(lista->item(i)->text().toStdString());
    // A failed save leaves the dialog open, so the operator's arrangement is not lost.
    if (!GravaColunasTela(arquivo, chaves)) {
      QMessageBox::critical(&janela, "Pelmor", QString::fromStdString("N\u00e3o foi poss\u00edvel gravar " + arquivo));
      return;
    }
    janela.accept();
  });
  janela.resize(320, 520);
  janela.exec();
  return 0;
}
