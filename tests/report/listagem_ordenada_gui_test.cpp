// The sorted listing as the operator drives it: a key checked in "Classificar por:",
// "&Listar", the grid of headings and lines (yellow where a field shows "?").
#include <QAction>
#include <QBrush>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>

#include "qt_comum/texto_cp1252.h"
#include "tests/report/forma_relatorio_util.h"

namespace {

class ListagemOrdenadaForma : public FormaRelatorioTeste {
 protected:
  // Two terminals; PDV00001's second sale has an authorization code the listing cannot
  // show ("??????"), which leaves the record valid.
  void Dia() {
    RegistroLog estranho = RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", "000000020000", "101700");
    estranho.DefineTexto(kCampoCodigoAutorizacao, "A-1");
    g_.Grava("LOJA0001", 2026, 12, 17,
             {RegistroGerado("PDV00002", 48, 4, 51, "6062820000000003", "000000010000", "101500"),
              RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", "000000010000", "101600"), estranho});
    Hoje(2026, 12, 17);
  }
  struct Linha {
    QString texto;
    bool amarela;
  };
  std::vector<Linha> Linhas() {
    auto* grade = Filho<QTableView>("StringGrid_relatorio");
    std::vector<Linha> l;
    for (int i = 0; i < grade->model()->rowCount(); ++i) {
      const QModelIndex ix = grade->model()->index(i, 0);
      l.push_back({ix.data().toString(), ix.data(Qt::BackgroundRole).value<QBrush>().color() == Qt::yellow});
    }
    return l;
  }
};

}  // namespace

TEST_F(ListagemOrdenadaForma, ListarComChaveMostraQuebrasEAmarelas) {
  Dia();
  Tf_relat& f = Abre();
  auto* chaves = Filho<QListWidget>("ListBox2");
  ASSERT_TRUE(chaves->isEnabled());
  // Invalid records were to be shown: a key refuses them, with a box.
  f.menuBar()->findChild<QAction*>("Exibir1")->trigger();
  ASSERT_TRUE(rel_->Exibir1);
  dialogos_.Espera(kTituloMensagens, "Os registros inv\xE1lidos n\xE3o s\xE3o apresent\xE1veis na classifica\xE7\xE3o.",
                   IconeDialogo::Nenhum, BotoesDialogo::Ok, RespostaDialogo::Ok);
  chaves->item(2)->setCheckState(Qt::Checked);  // "Pdv"
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_FALSE(rel_->Exibir1);
  EXPECT_TRUE(rel_->Desprezar1);

  bool aguardeVisto = false;
  bomba_.aoProcessar = [&] { aguardeVisto = aguardeVisto || rel_->pnl_aguarde_visivel; };
  Lista();
  EXPECT_TRUE(aguardeVisto) << "the wait panel while the listing sorts";
  EXPECT_TRUE(Filho<QLabel>("pnl_aguarde")->isHidden());
  auto* grade = Filho<QTableView>("StringGrid_relatorio");
  EXPECT_FALSE(grade->isHidden());
  ASSERT_EQ(grade->model()->columnCount(), 1);
  EXPECT_TRUE(grade->model()->headerData(0, Qt::Horizontal).toString().startsWith(" Hora"));

  const std::vector<Linha> linhas = Linhas();
  ASSERT_EQ(linhas.size(), 2u * 11u + 1u);  // two breaks: heading, blank, lines, blank, 6, blank
  EXPECT_EQ(linhas[0].texto.trimmed(), "Classificacao por -Pdv :   PDV00001");
  EXPECT_TRUE(linhas[2].texto.startsWith("10:16:00"));
  EXPECT_FALSE(linhas[2].amarela);
  EXPECT_TRUE(linhas[3].texto.startsWith("10:17:00"));
  EXPECT_TRUE(linhas[3].texto.contains("??????"));
  EXPECT_TRUE(linhas[3].amarela);
  EXPECT_TRUE(linhas[6].texto.startsWith("Todas                         2"));
  EXPECT_EQ(linhas[12].texto.trimmed(), "Classificacao por -Pdv :   PDV00002");
  int amarelas = 0;
  for (const Linha& l : linhas) amarelas += l.amarela;
  EXPECT_EQ(amarelas, 1);

  // The files live in the listing's own directory until the form closes.
  const std::string dir = rel_->Ordenada.Diretorio();
  ASSERT_FALSE(dir.empty());
  EXPECT_TRUE(std::filesystem::exists(rel_->Ordenada.ArquivoListagemOrdenada()));
  f.close();
  EXPECT_FALSE(std::filesystem::exists(dir));
}
