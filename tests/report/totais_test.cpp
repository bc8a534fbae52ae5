/*
 * Checks the sums and totals behind the report's panel. The first tests call the text arithmetic,
 * the record position and the tables directly. The Cancelamentos fixture goes the whole way: it
 * writes a day's log, lists it through a Relatorio and compares the matched cancellations and the
 * panel lines. A cancellation is looked for in the file it lies in, so which records share a file
 * decides the expected totals.
 */
#include "report/log/totais.h"

#include <gtest/gtest.h>

#include "report/log/painel_totais.h"
#include "tests/report/registro_util.h"
#include "tests/report/relatorio_util.h"

// Totals are decimal texts and not machine integers: 123456789012345678901 is already past 64
// bits. A value that is not all digits leaves the total as it was ("100" with "12A" stays "100"),
// and a total that is no number, or is empty, comes back unchanged. Leading zeros vanish in the
// sum, so "007" and "3" give "10".
TEST(SomaValor, TextosExatos) {
  struct {
    const char* total;
    const char* valor;
    const char* soma;
  } casos[] = {
      {"100", "000000000150", "250"},
      {"100", "12A", "100"},
      {"100", "", "100"},
      {"0", "0000000000000", "0"},
      {"999999999999999999", "1", "1000000000000000000"},  // past 15 digits, exact
      {"123456789012345678901", "98765432109876543210", "222222221122222222111"},
      {"-150", "100", "-50"},
      {"-150", "150", "0"},
      {"abc", "5", "abc"},
      {"0", "000000010500", "10500"},
      {"999", "1", "1000"},
      {"1", "99999999999999999999", "100000000000000000000"},
      {"5", "0005", "10"},
      {"007", "3", "10"},
      {"", "5", ""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(SomaValor(c.total, c.valor), c.soma) << c.total << " + " << c.valor;
    // The running totals add in place: the same digits.
    std::string total = c.total;
    SomaNoTotal(total, c.valor);
    EXPECT_EQ(total, c.soma) << c.total << " += " << c.valor;
  }
  EXPECT_EQ(SomaValorCampo("100", ""), "100");
  EXPECT_EQ(SomaValorCampo("x", "0005"), "5");
  EXPECT_EQ(SomaValorCampo("100", "1 0"), "100");
  EXPECT_EQ(SubtraiValorCampo("100", "250"), "-150");
  EXPECT_EQ(SubtraiValorCampo("1000000000000000000", "1"), "999999999999999999");
  EXPECT_EQ(SubtraiValorCampo("??", "1"), "??") << "never raises";
  EXPECT_EQ(SubtraiValorCampo("100", "x"), "100");
  EXPECT_EQ(EditaValorTotal("-150"), "-1,50");
  EXPECT_EQ(EditaValorTotal("123456789012345678"), "1.234.567.890.123.456,78");
  // A zero total is edited to an empty text, not to 0,00.
  EXPECT_EQ(EditaValorTotal("0"), "");
}

TEST(Cancelamento, NsuParaPosicao) {
  // The last four digits of the NSU are the record number, and the first two can add blocks of
  // 10000: 05 adds none, 36 adds one and 95 adds four. The result is multiplied by 214, so 050123
  // gives 123 * 214 = 26322.
  EXPECT_EQ(Calcula_Posicao_Registro("050123"), 123 * 214);
  EXPECT_EQ(Calcula_Posicao_Registro("050123"), 26322);
  EXPECT_EQ(Calcula_Posicao_Registro("360123"), 10123 * 214);
  EXPECT_EQ(Calcula_Posicao_Registro("950001"), 40001 * 214);
  // Anything but exactly six digits gives -1, so a caller has to test for it before using the
  // result as a position.
  for (const char* ruim : {"", "12345", "1234567", "12A456"})
    EXPECT_EQ(Calcula_Posicao_Registro(ruim), -1) << "'" << ruim << "'";
}

TEST(Cancelamento, TabDocumentos) {
  TabDocumentos t;
  // Only entry 350 has kind P, so the search below proves that it reports the kind of the entry it
  // found and not that of a neighbour.
  for (int i = 0; i < 400; ++i) t.IncluiTabDocumentos(i == 350 ? 'P' : 'C', std::to_string(100000000 + i), "1,00");
  EXPECT_EQ(t.entradas.size(), 400u) << "the table grows";
  EXPECT_TRUE(t.ProcuraTabDocumentos(1, "100000350"));
  EXPECT_EQ(t.tipoAchado, 'P');
  EXPECT_EQ(t.entradas[0].valor, "            1,00");
  EXPECT_FALSE(t.ProcuraTabDocumentos(1, "")) << "an empty document matches nothing";
  EXPECT_FALSE(t.ProcuraTabDocumentos(1, "1000003501")) << "longer than the entry";
  // The first argument changes the rule for an empty document: with 50 it is found, with 1 it was
  // not.
  EXPECT_TRUE(t.ProcuraTabDocumentos(50, ""));
}

TEST(Totais, AcumulaPorTipo) {
  TotaisListagem t;
  RegistroLog avs = RegistroTeste(51, 22, 4);
  AcumulaTotais(t, 12, avs);
  // The same record twice: each adds 10500 cents to Todas, which gives 21000, while ConsultaAVS
  // takes only the count.
  AcumulaTotais(t, 12, avs);
  EXPECT_EQ(t.ConsultaAVS.qtde, 2);
  EXPECT_EQ(t.ConsultaAVS.valor, "0") << "counts only";
  EXPECT_EQ(t.Todas.qtde, 2);
  EXPECT_EQ(t.Todas.valor, "21000");
  RegistroLog ruim = RegistroTeste(51, 48, 4);
  // The 12?456 put here spoils the host NSU, and the whole record is then left out, even from
  // Todas.
  Poe(ruim, 19, "12?456");
  AcumulaTotais(t, 1, ruim);
  EXPECT_EQ(t.Todas.qtde, 2) << "an unreadable host NSU counts nowhere";
  EXPECT_EQ(t.VendasValidas.qtde, 0);
  AcumulaTotais(t, 9, RegistroTeste(51, 48, 4));
  EXPECT_EQ(t.Todas.qtde, 3);
  EXPECT_EQ(t.VendasValidas.qtde, 0) << "type 9 feeds only Todas";
  std::vector<std::string> linhas;
  TabCancelamentos c;
  PainelTotais(linhas, t, c).mostra_totais(12, 0);
  EXPECT_EQ(linhas, (std::vector<std::string>{"                           Quantidade    ",
                                              "  Consulta Cheques AVS [         2]"}));
}

namespace {

// Logs of a day with purchases and cancellations, listed through the engine.
class Cancelamentos : public RelatorioTeste {
 protected:
  // An approved purchase of 100,00 by default, the amount being in cents. State, response code and
  // network are parameters because they decide whether a cancellation of this purchase still
  // counts. nsuHost is the key by which a cancellation names it.
  static RegistroLog Compra(const std::string& nsuHost, int estado = 4, const char* resp = "00", int rede = 51,
                            const std::string& valor = "000000010000") {
    RegistroLog r = RegistroGerado("PDV00001", 48, estado, rede, "6062820000000003", valor);
    r.DefineTexto(kCampoNsuHost, nsuHost);
    r.DefineTexto(kCampoCodigoResposta, resp);
    return r;
  }
  // The document passed here has to be the host NSU of the purchase to be cancelled. The
  // cancellation's own host NSU is fixed at 999000, a value none of the purchases in these tests
  // uses, so it cannot be taken for one of them.
  static RegistroLog Cancela(const std::string& doc, int rede = 51, const std::string& valor = "000000010000") {
    RegistroLog r = RegistroGerado("PDV00001", 54, 4, rede, "6062820000000003", valor);
    r.DefineTexto(kCampoNsuHost, "999000");
    r.DefineTexto(kCampoCodigoProcessamento, "200000");
    r.DefineTexto(kCampoDocumentoCancelado, doc);
    if (rede == 125) r.CopiaTexto(kCampoResposta125, "000");
    return r;
  }
  // Lists the files of LOJA0001 of 15/12/2026 with type `tipo`, each in turn.
  Relatorio& Lista(int tipo, const std::vector<std::string>& extensoes = {"dat"}, const std::string& dia = "15") {
    // The clock is fixed, so the listing does not depend on the day the tests run.
    Hoje(2026, 12, 17);
    Relatorio& r = Novo();
    r.TipoRelatorio = tipo;
    r.cb_cod_empresa.texto = "LOJA0001";
    r.cb_data_log.itens = {dia + "/12/2026"};
    r.cb_data_log.texto = dia + "/12/2026";
    r.cb_ident_pdv.texto = "TODOS";
    r.cb_produto.texto = "TODOS";
    // The choices above have to be processed first, because the loop below builds its paths from
    // DiretorioLogEmpresa and ArquivoLogAtual.
    r.cb_data_logChange();
    EXPECT_TRUE(r.valida_data_trata_arquivo(true));
    // Cleared once before the loop and not for each file: the files of one listing add to the same
    // table.
    r.ZeraTabCancelamentos();
    for (const std::string& ext : extensoes) {
      r.CaminhoArquivoLog = ResolveAbaixo(r.DiretorioLogEmpresa, r.ArquivoLogAtual + "." + ext);
      r.Le_Arquivo_de_log(true);
    }
    return r;
  }
  // back() on an empty list is undefined, so an empty list gives an empty text and the comparison
  // simply fails.
  std::string Ultima(const Relatorio& r) { return r.ListBox_totais.empty() ? "" : r.ListBox_totais.back(); }
  GeradorLogs g_;
};

}  // namespace

TEST_F(Cancelamentos, CasaComACompraAnterior) {
  g_.Grava("LOJA0001", 2026, 12, 15, {Compra("1111"), Compra("1234"), Cancela("000001234")});
  Relatorio& r = Lista(2);
  ASSERT_EQ(r.Cancelamentos.QtdeCancelamentos, 1);
  ASSERT_EQ(r.Cancelamentos.casados.size(), 1u);
  // The document keeps its leading zeros in the table, yet it matched the purchase 1234: the
  // comparison does not depend on them. The index counts records from 1, so the second purchase is
  // 2.
  EXPECT_EQ(r.Cancelamentos.casados[0].doc, "000001234");
  EXPECT_EQ(r.Cancelamentos.casados[0].indiceCompra, 2u);
  EXPECT_EQ(r.Cancelamentos.TotalCancelamentosCasados, "10000");
  EXPECT_EQ(r.ListBox_totais, (std::vector<std::string>{
                                  "                 Quantidades            Valores",
                                  "  Vendas        [         2]      [          200,00]",
                                  "  Cancelamentos [         1]      [          100,00]",
                                  "  VENDAS VALIDAS[         1]      [          100,00]",
                              }));
}

TEST_F(Cancelamentos, CasosQueNaoCasamOuCasamUmaVez) {
  // The purchase lies in the day before: not matched.
  g_.Grava("LOJA0001", 2026, 12, 14, {Compra("4321")});
  // A repeated cancellation of the same document is noted once; a cancellation whose
  // document is no number, and one of network 125, are not searched.
  g_.Grava("LOJA0001", 2026, 12, 15,
           {Compra("1234"), Cancela("4321"), Cancela("1234"), Cancela("1234"), Cancela("12X4"),
            Cancela("777", 125, "000000000500")});
  // Of the five cancellations only 1234 is matched, and once. Network 125's counts without a
  // search, which makes the total 10000 + 500 = 10500 cents. Those for 4321 and 12X4 add nothing.
  Relatorio& r = Lista(5);
  ASSERT_EQ(r.Cancelamentos.casados.size(), 1u);
  EXPECT_EQ(r.Cancelamentos.casados[0].doc, "1234");
  EXPECT_EQ(r.Cancelamentos.QtdeCancelamentos, 2) << "the matched one and network 125's";
  EXPECT_EQ(r.Cancelamentos.TotalCancelamentosCasados, "10500");
  EXPECT_EQ(Ultima(r), "  Cancelamentos validos    [         2]      [          105,00]");
}

TEST_F(Cancelamentos, SemNsuDeSeisDigitosNaoProcura) {
  g_.Grava("LOJA0001", 2026, 12, 15, {Compra("1234"), Cancela("1234")});
  TabCancelamentos tab;
  RegistroLog c = Cancela("1234");
  // Without an NSU of its own the cancellation cannot be placed in the file, and the search ends
  // with nothing noted. 150002 below fits its place, the second record of day 15, and the same
  // call then finds the purchase.
  c.DefineTexto(kCampoNsu, "");
  ProcuraCancelamento(tab, c, "1234", GeradorLogs::DiretorioEmpresa("LOJA0001") + "/LOG_1215.dat");
  EXPECT_TRUE(tab.casados.empty());
  c.DefineTexto(kCampoNsu, "150002");
  ProcuraCancelamento(tab, c, "1234", GeradorLogs::DiretorioEmpresa("LOJA0001") + "/LOG_1215.dat");
  EXPECT_EQ(tab.casados.size(), 1u);
}

// The purchase of a matched cancellation decides whether it stays.
TEST_F(Cancelamentos, Correcao) {
  // With state 4, response 00 keeps the cancellation, while 05 drops it on network 1 but not on
  // network 4. States 5 and 2 drop it even with response 00, and state 135 keeps it despite 05.
  struct {
    int estado;
    const char* resp;
    int rede;
    bool fica;
  } casos[] = {
      {4, "00", 51, true}, {4, "05", 1, false}, {4, "05", 4, true},
      {5, "00", 51, false}, {2, "00", 51, false}, {135, "05", 51, true},
  };
  int dia = 1;
  for (const auto& c : casos) {
    ++dia;
    g_.Grava("LOJA0001", 2026, 12, dia, {Compra("1234", c.estado, c.resp, c.rede), Cancela("1234", c.rede)});
    // Each case has a day of its own, from 02 to 07. The fixed "0" in front works only for one
    // digit: a ninth case would reach day 10 and ask for "010".
    Relatorio& r = Lista(1, {"dat"}, "0" + std::to_string(dia));
    EXPECT_EQ(r.Cancelamentos.QtdeCancelamentos, c.fica ? 1 : 0) << c.estado << " " << c.resp << " " << c.rede;
    EXPECT_EQ(r.Cancelamentos.TotalCancelamentosCasados, c.fica ? "10000" : "0");
  }
}

// With two files the first one's cancellations are taken out once.
TEST_F(Cancelamentos, DoisArquivosUmaCorrecao) {
  g_.Grava("LOJA0001", 2026, 12, 15, {Compra("1234"), Compra("5555"), Cancela("1234")});
  g_.Grava("LOJA0001", 2026, 12, 15, {Compra("8888", 4, "00", 70)}, 70, "pol");
  Relatorio& r = Lista(2, {"dat", "pol"});
  // The stored total keeps all three purchases of both files. The cancellation comes off only in
  // the panel line, 3 - 1 = 2; taking it off once per file would show 1.
  EXPECT_EQ(r.Totais.VendasValidas.qtde, 3);
  EXPECT_EQ(Ultima(r), "  VENDAS VALIDAS[         2]      [          200,00]");
}

// A day of every kind, listed as "Todas as Transações": the panel as the operator sees it.
TEST_F(Cancelamentos, PainelDeTodas) {
  auto funcao = [](RegistroLog r, int f) {
    r.DefineByte(kCampoCodigoFuncao, static_cast<uint8_t>(f));
    if (f != 32) r.DefineTexto(kCampoCodigoProcessamento, "");  // no purchase's processing code
    return r;
  };
  // Seven records, hence 7 under Todas. State 2 puts 1003 under Pendentes, and response 05 puts
  // 1004 under Negadas.
  g_.Grava("LOJA0001", 2026, 12, 15,
           {Compra("1001"), funcao(Compra("1002"), 32), Cancela("1001"), Compra("1003", 2, ""),
            Compra("1004", 4, "05"), funcao(Compra("1005"), 64), funcao(Compra("1006"), 22)});
  Relatorio& r = Lista(1);
  // The literals are split after \xE9 where b or d follows, since both are hex digits and would
  // join the escape. Before a hyphen or an o no split is needed.
  const std::vector<std::string> esperadas = {
      "                 Quantidades            Valores                        Quantidades            Valores",
      "  Todas         [         7]                           Pagamentos     [         1]      [          100,00]",
      "  D\xE9" "bito        [         1]      [          100,00]   Canc.Pagamentos[         0]      [            0,00]",
      "  Cr\xE9" "dito       [         1]      [          100,00]   Cancelamentos  [         1]      [          100,00]",
      "  Pendentes     [         1]      [          100,00]   Negadas        [         1]      [          100,00]",
      "  Garantias     [         0]      [            0,00]   Nao validadas  [         1]      [          100,00]",
      "  Consulta Cheq.[         0]      [            0,00]   Pr\xE9-Autoriza\xE7\xE3o[         0]      [            0,00]",
      "  Consulta AVS  [         1]                           Estorno Pr\xE9-Aut[         0]      [            0,00]",
      "  Cr\xE9" "dito Parc. [         0]      [            0,00]   D\xE9" "bito Parc.   [         0]      [            0,00]",
      "  Vlr Saque     [         0]      [            0,00]   Canc Vlr Saque [         0]      [            0,00]",
      "  Compra Virtual[         0]      [            0,00]   Canc Virtual   [         0]      [            0,00]",
      "  VENDAS VALIDAS[         2]      [          200,00]",
  };
  EXPECT_EQ(r.ListBox_totais, esperadas);
  // A second pass of the totals step changes nothing.
  r.ListBox_totais.clear();
  r.trata_totais();
  r.mostra_totais();
  EXPECT_EQ(r.ListBox_totais, esperadas);
  // The count is set by hand, as the log written above has no such records. The line about them
  // comes after all the totals.
  r.QtdeRegistrosInvalidos = 12;
  r.ListBox_totais.clear();
  r.mostra_totais();
  EXPECT_EQ(r.ListBox_totais.back(), "  Existe(m) 12 registro(s) invalido(s).");
}

// The break's check finds the purchase in its own file (not a record indexed by the
// document's digits) and counts the entries still holding an amount.
TEST_F(Cancelamentos, QuebraProcuraComoOTotal) {
  const std::string arquivo = g_.Grava("LOJA0001", 2026, 12, 15,
                                       {Compra("1234"), Compra("5678", 2), Cancela("1234"), Cancela("5678")});
  Relatorio& r = Lista(5);
  TabCancelamentos& t = r.Cancelamentos;
  // The listing has already filled the table. It is emptied so that only the two searches below
  // decide what the check sees.
  t.Zera();
  ArquivoLogLeitura log;
  ASSERT_EQ(log.Abre(CaminhoResolvido(arquivo), true), 0);
  // Records count from 1, so 3 and 4 are the two cancellations. The purchase 5678 has state 2, and
  // the check takes its cancellation out again, leaving one entry and 10000 cents.
  for (uint32_t i : {3u, 4u}) {
    RegistroLog c;
    ASSERT_EQ(log.LeRegistro(i, c.Bytes()), 0);
    ProcuraCancelamento(t, c, c.Texto(kCampoDocumentoCancelado), arquivo);
  }
  ASSERT_EQ(t.casados.size(), 2u);
  EXPECT_EQ(r.trata_totais_quebra(), 1) << "the pending purchase's cancellation is dropped";
  EXPECT_EQ(t.QtdeCancelamentos, 1);
  EXPECT_EQ(t.TotalCancelamentosCasados, "10000");
}
