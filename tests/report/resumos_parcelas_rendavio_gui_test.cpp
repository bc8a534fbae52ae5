// The instalment summary's report painted on a PDF printer (read back with pdftotext),
// its preview after "&Listar", and the loyalty-product summary's window, as the operator
// reaches them through the menu on a generated day.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenuBar>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProcess>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qt_comum/texto_cp1252.h"
#include "report/log/resumo_rendavio.h"
#include "report/views/frm_resumo_parcelas.h"
#include "report/views/frm_resumo_rendavio.h"
#include "tests/report/forma_relatorio_util.h"

namespace {

// Each inner vector is one row, its texts in the grid's column order. It must hold at least
// kColunasParcelas of them, since `x[c]` is read without a bounds check.
TabelaGrade GradeDe(const std::vector<std::vector<std::string>>& linhas) {
  TabelaGrade g = NovaGradeParcelas();
  for (const auto& x : linhas) {
    const int l = g.NovaLinha();
    for (int c = 0; c < kColunasParcelas; ++c) g.Define(l, c, x[static_cast<size_t>(c)]);
  }
  return g;
}

// The report printed to a PDF file, as text (pages apart by form feeds).
QString ImprimeTexto(TFrmResumo_Parcelas& f, const QString& pdf) {
  // The format, the file name and the report's own printer setup all come before the painting,
  // which takes the printer as it finds it.
  QPrinter impressora(QPrinter::HighResolution);
  impressora.setOutputFormat(QPrinter::PdfFormat);
  impressora.setOutputFileName(pdf);
  ConfiguraImpressoraParcelas(impressora);
  f.ResumoParcelasPrint(&impressora);
  QProcess p;
  // `-layout` keeps the cells of a printed row on one text line, which the line comparisons rely
  // on; the final "-" sends the text to standard output, read below as the same UTF-8.
  p.start("pdftotext", {"-layout", "-enc", "UTF-8", pdf, "-"});
  // EXPECT and not ASSERT, because a function that returns a value cannot use ASSERT. If pdftotext
  // does not start or finish within 30 seconds the failure is recorded and the text read so far is
  // still returned.
  EXPECT_TRUE(p.waitForFinished(30000));
  EXPECT_EQ(p.exitCode(), 0);
  return QString::fromUtf8(p.readAllStandardOutput());
}

// The non-empty lines of a text, blanks between words shrunk to one.
QStringList Linhas(const QString& texto) {
  QStringList v;
  for (const QString& l : texto.split('\n')) {
    // A form feed counts as white space here too, so a line holding only a page break is dropped,
    // and one before a page's first words does not stay in them.
    const QString s = l.simplified();
    if (!s.isEmpty()) v << s;
  }
  return v;
}

}  // namespace

TEST(ResumoParcelasImpressao, DuasPreviasIguaisComCabecalhoEGrupos) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  TFrmResumo_Parcelas f;
  // One group of a single row, then one whose rows differ only in type: "04" prints as Parc.Est
  // and "05" as Parc.Adm. The values 99.999,99 + 0,01 make the total carry into 100.000,00, and 4
  // + 1 give the quantity 5.
  f.Prepara(GradeDe({{"00000001", "Cielo", "04", "10 vezes", "1", "8,00"},
                     {"00000001", "HiperCard", "04", "03 vezes", "4", "99.999,99"},
                     {"00000001", "HiperCard", "05", "03 vezes", "1", "0,01"}}),
            "15/12/2026", "17/12/2026");
  const QString primeira = ImprimeTexto(f, dir.filePath("a.pdf"));
  // The same form prints twice, so a page number or total left over from the first run would show
  // up as a difference.
  const QString segunda = ImprimeTexto(f, dir.filePath("b.pdf"));
  EXPECT_EQ(primeira, segunda) << "the report run again prints the same pages";
  // Still 1 after two runs: the count belongs to the last run and does not add up.
  EXPECT_EQ(f.Paginas(), 1);
  const QStringList l = Linhas(primeira);
  const QStringList esperadas = {
      QString::fromUtf8("Relatório do Zelto - Resumo de Transações Parceladas Pág.: 1"),
      "Data do Movimento : 15/12/2026 Data: 17/12/2026",
      QString::fromUtf8("Empresa Instituição Tipo Trn No. Parcelas Quantidades Valor"),
      "00000001 Cielo",
      "Parc.Est 10 vezes 1 8,00",
      "Total 1 8,00",
      "00000001 HiperCard",
      "Parc.Est 03 vezes 4 99.999,99",
      "Parc.Adm 03 vezes 1 0,01",
      "Total 5 100.000,00"};
  EXPECT_EQ(l, esperadas) << primeira.toStdString();
}

// A long report goes on over pages, each with its heading; the last one ends with the
// total.
TEST(ResumoParcelasImpressao, PaginasComCabecalho) {
  QTemporaryDir dir;
  std::vector<std::vector<std::string>> linhas;
  // 90 rows, "02 vezes" to "91 vezes", each with quantity 1 and value 1,00, hence the final total
  // of 90 and 90,00.
  for (int i = 2; i < 92; ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "%02d vezes", i);
    linhas.push_back({"00000001", "HiperCard", "04", n, "1", "1,00"});
  }
  TFrmResumo_Parcelas f;
  f.Prepara(GradeDe(linhas), "15/12/2026", "17/12/2026");
  const QString texto = ImprimeTexto(f, dir.filePath("p.pdf"));
  // pdftotext ends each page with a form feed, so the split leaves an empty last piece, which the
  // loop below removes before pages are counted.
  QStringList paginas = texto.split('\f');
  while (!paginas.isEmpty() && paginas.back().trimmed().isEmpty()) paginas.pop_back();
  ASSERT_GE(paginas.size(), 2);
  EXPECT_EQ(paginas.size(), f.Paginas());
  int detalhes = 0;
  for (int p = 0; p < paginas.size(); ++p) {
    const QStringList l = Linhas(paginas[p]);
    // Guards the fixed indexes below: title, dates and column headings come first, then at least
    // one line of content.
    ASSERT_GE(l.size(), 4);
    EXPECT_TRUE(l[0].endsWith(QString::fromUtf8("Pág.: ") + QString::number(p + 1))) << l[0].toStdString();
    EXPECT_TRUE(l[2].startsWith("Empresa"));
    // Summed over the pages, this shows that no row is lost or repeated at a page break.
    detalhes += l.filter("Parc.Est").size();
  }
  EXPECT_EQ(detalhes, 90);
  EXPECT_EQ(Linhas(paginas.back()).back(), "Total 90 90,00");
}

namespace {

class ResumosForma : public FormaRelatorioTeste {
 protected:
  // Polls the top-level windows, letting events run, until one of class T with this object name is
  // visible. On timeout it records a failure and returns null, so callers check the pointer before
  // using it.
  template <typename T>
  static T* JanelaAberta(const char* nome) {
    T* achada = nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] {
      for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* t = qobject_cast<T*>(w); t != nullptr && t->objectName() == nome && t->isVisible()) achada = t;
      return achada != nullptr;
    })) << nome;
    return achada;
  }
  QAction* Item(const char* nome) { return forma_->menuBar()->findChild<QAction*>(nome); }
};

}  // namespace

TEST_F(ResumosForma, ParceladasListarMostraAPrevia) {
  auto compra = [](const std::string& parcelas, const std::string& valor) {
    RegistroLog r = RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", valor);
    // "03" and "003" must fall into the same group, so the form of the field must not decide the
    // grouping.
    r.CopiaTexto(kCampoParcelas, parcelas);  // three digits fill the field
    return r;
  };
  // Values are in cents: 100,00 + 50,00 in three instalments and 10,00 in ten, which gives the
  // 150,00 and 160,00 expected below.
  g_.Grava("LOJA0001", 2026, 12, 17, {compra("03", "000000010000"), compra("003", "000000005000"),
                                      compra("10", "000000001000")});
  Hoje(2026, 12, 17);
  Abre();
  QAction* parceladas = Item("ResumodeTransaesParceladas1");
  ASSERT_NE(parceladas, nullptr);
  ASSERT_TRUE(parceladas->isEnabled());
  parceladas->trigger();
  EXPECT_TRUE(parceladas->isChecked());
  EXPECT_FALSE(Item("Resumodevendas1")->isChecked());
  EXPECT_TRUE(
      Filho<QGroupBox>("gb_parametros")->title().endsWith(QString::fromUtf8(" - Resumo de Transações Parceladas")));
  Lista();
  auto* previa = JanelaAberta<QPrintPreviewDialog>("ResumoParcelas");
  ASSERT_NE(previa, nullptr);
  auto* relatorio = forma_->findChild<TFrmResumo_Parcelas*>("FrmResumo_Parcelas");
  ASSERT_NE(relatorio, nullptr);
  // A visible preview need not have painted the report yet, so the bands are read only once there
  // is a page.
  ASSERT_TRUE(QTest::qWaitFor([&] { return relatorio->Paginas() > 0; }));
  const std::vector<BandaParcelas>& b = relatorio->Bandas();
  // One company band, two detail bands and the total.
  ASSERT_EQ(b.size(), 4u);
  EXPECT_EQ(b[0].qr_empresa, "LOJA0001");
  EXPECT_EQ(b[1].qr_num_parc, "03 vezes");
  EXPECT_EQ(b[1].qr_QtdeParcelas, "2");
  EXPECT_EQ(b[1].qr_Vlr_parc, "150,00");
  EXPECT_EQ(b[2].qr_num_parc, "10 vezes");
  EXPECT_EQ(b[3].qr_total_valor_parc, "160,00");
  // The hidden grid shows the engine's table.
  auto* grade = Filho<QTableWidget>("grade_parcelas");
  ASSERT_EQ(grade->rowCount(), 3);
  EXPECT_EQ(grade->item(1, 3)->text(), "03 vezes");
  previa->close();
  EXPECT_TRUE(dialogos_.mostradas().empty());
}

TEST_F(ResumosForma, RendavioMostraAsContagensEVoltaAListagem) {
  // A sale on the network kRedeRendavio with the given product; the callers' times set the order
  // of the records.
  auto rendavio = [](const std::string& produto, const std::string& hora) {
    RegistroLog r = RegistroGerado("PDV00001", 48, 4, kRedeRendavio, "6062820000000003", "000000001000", hora);
    r.DefineTexto(kCampoCodigoProcessamento, "003900");
    r.DefineTexto(kCampoProdutoFidelidade, produto);
    return r;
  };
  g_.Grava("LOJA0001", 2026, 12, 17,
           {rendavio("PRODB", "100000"), rendavio("PRODA", "100100"), rendavio("PRODB", "100200")});
  Hoje(2026, 12, 17);
  Abre();
  QAction* item = Item("ResumodeProdutosRendavio1");
  EXPECT_FALSE(item->isEnabled());
  Lista();
  ASSERT_TRUE(item->isEnabled());
  // Reads the NSU column afresh at each call, starting at row 2, below the heading rows.
  auto nsus = [&] {
    std::vector<std::string> v;
    const int coluna = rel_->Layout.coluna[COL_NSUZELTO];
    for (int l = 2; l < rel_->Grade.RowCount(); ++l) v.push_back(rel_->Grade.Celula(l, coluna));
    return v;
  };
  // Taken before the summary opens, to be compared with the listing after it.
  const std::vector<std::string> antes = nsus();
  item->trigger();
  auto* janela = JanelaAberta<TfrmResumoProdRendavio>("frmResumoProdRendavio");
  ASSERT_NE(janela, nullptr);
  EXPECT_EQ(janela->windowTitle(), "Resumo de Produtos (Rendavio)");
  auto* grade = janela->findChild<QTableWidget*>("Grade_Resumo_Produto_Rendavio");
  ASSERT_NE(grade, nullptr);
  EXPECT_EQ(grade->horizontalHeaderItem(0)->text(), "Qtde Produto");
  EXPECT_EQ(grade->horizontalHeaderItem(1)->text(), "Produto");
  // PRODA comes first although PRODB was sold first, and PRODB's two separate sales are counted
  // together; the third row has no product.
  ASSERT_EQ(grade->rowCount(), 3);
  EXPECT_EQ(grade->item(0, 0)->text(), "1");
  EXPECT_EQ(grade->item(0, 1)->text(), "PRODA");
  EXPECT_EQ(grade->item(1, 0)->text(), "2");
  EXPECT_EQ(grade->item(1, 1)->text(), "PRODB");
  EXPECT_EQ(grade->item(2, 1)->text(), "");
  EXPECT_EQ(nsus(), antes) << "the listing is back in NSU order";
  janela->close();
  EXPECT_TRUE(dialogos_.mostradas().empty());
}
