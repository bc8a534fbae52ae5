/*
 * Edits the card ranges in a list widget that is itself their only store: the other methods read
 * it back through Bins() as CP1252 text and compare bytes. An add strips blanks, refuses what the
 * saved value could not hold and inserts in sorted place; a delete drops the selected row. No file
 * is touched here: the owner fills the list with DefineBins and collects it with Bins().
 */
#include "module_config/form_bins.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>

#include "module_config/configuracao_hipercard.h"
#include "module_config/textos_tesken.h"
#include "qt_comum/texto_cp1252.h"

void remove_brancos(std::string& texto) { std::erase(texto, ' '); }

TFrm_bins::TFrm_bins(Dialogos& dialogos, std::function<void()> modificada, QWidget* dono)
    : QDialog(dono), dialogos_(dialogos), modificada_(std::move(modificada)) {
  setObjectName("Frm_bins");
  setWindowTitle("Configurar Bins");
  setModal(true);
  auto* grupo = new QGroupBox("Tabela de Bins", this);
  grupo->setObjectName("GroupBox2");
  grupo->setGeometry(8, 8, 273, 225);
  msk_bin = new QLineEdit(grupo);
  msk_bin->setObjectName("msk_bin");
  msk_bin->setGeometry(12, 24, 140, 24);
  BitBtn_inclui_bin = new QPushButton("&Inclui", grupo);
  BitBtn_inclui_bin->setObjectName("BitBtn_inclui_bin");
  BitBtn_inclui_bin->setGeometry(164, 22, 96, 28);
  BitBtn_exclui_bin = new QPushButton("&Exclui", grupo);
  BitBtn_exclui_bin->setObjectName("BitBtn_exclui_bin");
  BitBtn_exclui_bin->setGeometry(164, 58, 96, 28);
  ListBox_bins = new QListWidget(grupo);
  ListBox_bins->setObjectName("ListBox_bins");
  ListBox_bins->setGeometry(12, 58, 140, 155);
  setFixedSize(289, 241);
  connect(BitBtn_inclui_bin, &QPushButton::clicked, this, [this] { BitBtn_inclui_binClick(); });
  connect(BitBtn_exclui_bin, &QPushButton::clicked, this, [this] { BitBtn_exclui_binClick(); });
  // The filter sits on each control because a key goes to the focused control first, not to the
  // dialog.
  for (QWidget* w : {static_cast<QWidget*>(msk_bin), static_cast<QWidget*>(BitBtn_inclui_bin),
                     static_cast<QWidget*>(BitBtn_exclui_bin), static_cast<QWidget*>(ListBox_bins)})
    w->installEventFilter(this);
}

bool TFrm_bins::eventFilter(QObject* alvo, QEvent* e) {
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {  // Enter moves on
      focusNextChild();
      return true;
    }
  }
  if (e->type() == QEvent::KeyRelease && alvo == ListBox_bins &&
      static_cast<QKeyEvent*>(e)->key() == Qt::Key_Delete)
    BitBtn_exclui_binClick();
  return QDialog::eventFilter(alvo, e);
}

// The flag is raised before the text is checked, so a refused or repeated range also counts as a
// change.
void TFrm_bins::BitBtn_inclui_binClick() {
  modificada_();
  std::string texto = ParaCp1252(msk_bin->text()).substr(0, 255);
  remove_brancos(texto);
  // A range the module would not keep whole (the value past its length, or more ranges
  // than it reads) is refused: a cut range is a shorter prefix that takes other cards.
  if (texto.empty() || (!procura_bin(texto) && !BinCabe(Bins(), texto))) {
    dialogos_.Mensagem({kTituloTesken, "Bin inv\xE1lido.", IconeDialogo::Nenhum, BotoesDialogo::Ok});
    msk_bin->setFocus();
    return;
  }
  // A range already listed is no error, even in a full list: nothing is added and the field is
  // emptied as after an insert.
  if (!procura_bin(texto)) Insere(texto);
  msk_bin->clear();
  msk_bin->setFocus();
}

void TFrm_bins::BitBtn_exclui_binClick() {
  modificada_();
  const int linha = ListBox_bins->currentRow();
  // A row can be current without being selected, hence both tests. takeItem gives up the item, so
  // it must be deleted here.
  if (linha >= 0 && ListBox_bins->currentItem()->isSelected()) delete ListBox_bins->takeItem(linha);
}

bool TFrm_bins::procura_bin(const std::string& texto) const {
  const std::vector<std::string> bins = Bins();
  return std::find(bins.begin(), bins.end(), texto) != bins.end();
}

std::vector<std::string> TFrm_bins::Bins() const {
  std::vector<std::string> v;
  for (int i = 0; i < ListBox_bins->count(); ++i)
    v.push_back(ParaCp1252(ListBox_bins->item(i)->text()));
  return v;
}

// The list keeps byte order, as its saved value does.
void TFrm_bins::Insere(const std::string& bin) {
  // The search needs a sorted list, so items must enter only through here. Bytes decide, not
  // numeric value: with 38, 6 and 60 listed, 384 goes to index 1, before 6.
  const std::vector<std::string> bins = Bins();
  const auto pos = std::lower_bound(bins.begin(), bins.end(), bin);
  ListBox_bins->insertItem(static_cast<int>(pos - bins.begin()), DeCp1252(bin));
}

void TFrm_bins::DefineBins(const std::vector<std::string>& bins) {
  // Stored order and repeats are lost here. Unlike an add by hand, loading neither checks the
  // limits nor calls modificada_.
  LimpaLista();
  for (const std::string& b : bins)
    if (!procura_bin(b)) Insere(b);
}

void TFrm_bins::LimpaLista() { ListBox_bins->clear(); }
void TFrm_bins::LimpaEntrada() { msk_bin->clear(); }
