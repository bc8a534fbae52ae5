/*
 * Checks the configuration code without the form: amount formatting, the mode, the company list,
 * the range limits, and above all that screen and module agree on the same files. GravaValoresTela
 * writes the settings, LeValoresTela and LeBinsTela read them as the form does, and LeVistaModulo
 * reads them as the module does. In multi-company mode the credit values come from the company's
 * directory under config/empresas, with the general file as fallback for an empty one.
 */
#include "module_config/configuracao_hipercard.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/module_config/instalacao_util.h"
#include "tests/module_config/leitores_servicos.h"

// Separators and leading zeros are dropped, the last two digits become the decimals, and a dot
// marks the thousands: 001.234,56 is reduced to 123456 and comes out as 1.234,56. Input with no
// digit other than zero gives an empty text, not 0,00.
TEST(Configuracao, FormataValor) {
  struct Caso {
    const char* entrada;
    const char* saida;
  } casos[] = {
      {"", ""},           {"000", ""},         {".,", ""},         {"5", "0,05"},
      {"15", "0,15"},     {"150", "1,50"},     {"0150", "1,50"},   {"01,50", "1,50"},
      {"123", "1,23"},    {"12345", "123,45"}, {"123456", "1.234,56"},
      {"1234567", "12.345,67"}, {"001.234,56", "1.234,56"},
  };
  for (const auto& c : casos) EXPECT_EQ(formata_valor(c.entrada), c.saida) << c.entrada;
  EXPECT_EQ(retira_separadores("1.234,56"), "123456");
}

// The whole word has to match, in upper or lower case; a prefix such as multi, or an empty value,
// means single-company.
TEST(Configuracao, ModoUnico) {
  EXPECT_TRUE(ModoMultiEmpresa("multiempresa"));
  EXPECT_TRUE(ModoMultiEmpresa("MultiEmpresa"));
  EXPECT_FALSE(ModoMultiEmpresa("monoempresa"));
  EXPECT_FALSE(ModoMultiEmpresa("multi"));
  EXPECT_FALSE(ModoMultiEmpresa(""));
}

TEST(Configuracao, ListaDeEmpresasSoCodigosValidos) {
  InstalacaoTesken inst;
  inst.raiz.Escreve("config/empresas/LOJA0002/x", "");
  // Created after LOJA0002 but expected before it, so the list has to come out sorted.
  std::filesystem::create_directories(inst.DirConfig() + "/empresas/LOJA0001");
  std::filesystem::create_directories(inst.DirConfig() + "/empresas/..x1");
  std::filesystem::create_directories(inst.DirConfig() + "/empresas/CURTO");
  // The name has eight characters like a valid code, so only its being a plain file keeps it off
  // the list; CURTO and ..x1 are directories with too few characters.
  inst.raiz.Escreve("config/empresas/ARQUIVO1", "plain file");
  const ArquivosTesken a = ArquivosAbaixo(inst.DirConfig());
  EXPECT_EQ(GetDirList(a.dirEmpresas), (std::vector<std::string>{"LOJA0001", "LOJA0002"}));
}

TEST(Configuracao, BinsLimitadosAoQueOModuloLe) {
  std::vector<std::string> bins;
  // Nineteen ranges of seven digits, each with its ';', take 152 characters, far below 255, so the
  // refusal further down comes from the count alone.
  for (int i = 0; i < 19; ++i) bins.push_back("60628" + std::to_string(10 + i));
  EXPECT_TRUE(BinCabe(bins, "4"));
  bins.push_back("4");
  EXPECT_FALSE(BinCabe(bins, "5")) << "a 21st range";
  // Stored with a ';' after each range, 1 and 254 digits take 2 + 255 = 257 characters; with 252
  // digits it is 2 + 253 = 255, which just fits.
  EXPECT_FALSE(BinCabe({"1"}, std::string(254, '1'))) << "past 255 characters";
  EXPECT_TRUE(BinCabe({"1"}, std::string(252, '1')));
  // The text 2;3 counts as two ranges, so 19 become 21 although a single entry is being added.
  EXPECT_FALSE(BinCabe(std::vector<std::string>(19, "1"), "2;3")) << "ranges counted between ';'";
}

// For each stored value, what the form would show is what the module applies.
TEST(Configuracao, TelaMostraOQueOModuloAplica) {
  struct Caso {
    const char* valor;  // null: key missing
  } casos[] = {{"Sim"}, {"sim"}, {"S"}, {"Nao"}, {"1"}, {"0"}, {"150"}, {nullptr}, {""}};
  for (bool multi : {false, true}) {
    for (const auto& c : casos) {
      InstalacaoTesken inst(multi ? "multiempresa" : "monoempresa");
      std::string credito = "[Credito]\r\n";
      // One value goes into every key, even where it makes no sense, such as NumeroParcelas=Sim,
      // so both readers must also agree on bad input. A null leaves the section empty.
      if (c.valor != nullptr)
        for (const char* k : {"CreditoVista", "CapturaTaxaDeServico", "TaxaServico",
                              "CapturaCodigoSeguranca", "ParceladoJurosEmissor",
                              "ParceladoJurosEstabelecimento", "NumeroParcelas",
                              "PreAutorizacao", "Cancelamento"})
          credito += std::string(k) + "=" + c.valor + "\r\n";
      // Multi-company: the company's value, and a general value that an empty one falls
      // back on.
      inst.Escreve("config/HIPERCARD.INI",
                   multi ? "[Credito]\r\nCreditoVista=Nao\r\nNumeroParcelas=12\r\n" : credito);
      if (multi) inst.Escreve("config/empresas/LOJA0001/hipercard.ini", credito);
      const ArquivosTesken a = ArquivosAbaixo(inst.DirConfig());
      // In single-company mode no LOJA0001 directory exists, so both readers have to ignore the
      // code and use the general file.
      const ValoresTela t = LeValoresTela(a, "LOJA0001", multi);
      const VistaModulo m = LeVistaModulo("LOJA0001", multi);
      const std::string caso = std::string(multi ? "multi " : "mono ") + (c.valor ? c.valor : "(none)");
      EXPECT_EQ(t.creditoVista, m.creditoVista == '1') << caso;
      EXPECT_EQ(t.capturaTaxaServico, m.capturaTaxa == '1') << caso;
      EXPECT_EQ(t.codigoSeguranca, m.codigoSeguranca == '1') << caso;
      EXPECT_EQ(t.parcJurosEmissor, m.jurosEmissor == '1') << caso;
      EXPECT_EQ(t.parcJurosEstab, m.jurosEstab == '1') << caso;
      EXPECT_EQ(t.preAutorizacao, m.preAutorizacao == '1') << caso;
      EXPECT_EQ(t.cancelamento, m.cancelamento == '1') << caso;
      // The screen shows 01,50 where the module holds 0150, so the separator is removed before
      // comparing.
      EXPECT_EQ(retira_separadores(t.taxaServico), m.taxaServico) << caso;
      EXPECT_EQ(t.numeroParcelas, m.numeroParcelas) << caso;
    }
  }
  InstalacaoTesken inst;
  // Three stored digits are padded on the left: 150 is taken as 0150 and shown as 01,50.
  inst.Escreve("config/HIPERCARD.INI", "[Credito]\r\nTaxaServico=150\r\n");
  EXPECT_EQ(LeValoresTela(ArquivosAbaixo(inst.DirConfig()), "00000000", false).taxaServico, "01,50")
      << "1,50 %, never 15,0";
}

TEST(Configuracao, GravadoEOQueOModuloLe) {
  for (bool multi : {false, true}) {
    // With nullptr no ZELTOCFG.INI is written at all, which stands for a single-company
    // installation.
    InstalacaoTesken inst(multi ? "MULTIEMPRESA" : nullptr);
    const std::string empresa = multi ? "LOJA0001" : "00000000";
    const ArquivosTesken a = ArquivosAbaixo(inst.DirConfig());
    if (multi) {
      // A new installation has no company directory, so it is created before the save that writes
      // inside it.
      ASSERT_TRUE(CriaDiretorio(a.DiretorioEmpresa(empresa)));
    }
    ValoresTela v;
    v.codigoEstabelecimento = "123456789012345";
    v.creditoVista = true;
    v.capturaTaxaServico = true;
    v.taxaServico = "1,50";
    v.parcJurosEmissor = true;
    v.parcJurosEstab = false;
    v.numeroParcelas = "12";
    v.cancelamento = false;
    v.codigoSeguranca = true;
    v.preAutorizacao = true;
    const std::vector<std::string> bins{"4", "606282", "62"};
    ASSERT_EQ(GravaValoresTela(a, empresa, multi, v, true, bins), ResultadoGravacao::Ok);
    const VistaModulo m = LeVistaModulo(empresa, multi);
    EXPECT_EQ(m.estabelecimento, "123456789012345");
    // Mixed values in the order of this list, so most swapped flags would show: only the
    // establishment's interest and cancellation are off, giving 1110011.
    EXPECT_EQ(std::string({m.creditoVista, m.capturaTaxa, m.jurosEmissor, m.jurosEstab,
                           m.cancelamento, m.preAutorizacao, m.codigoSeguranca}),
              "1110011");
    EXPECT_EQ(m.taxaServico, "0150");
    EXPECT_EQ(m.numeroParcelas, "12");
    EXPECT_EQ(m.bins, bins) << "in saved order";
    const ValoresTela lido = LeValoresTela(a, empresa, multi);
    EXPECT_EQ(lido.taxaServico, "01,50");
    EXPECT_EQ(LeBinsTela(a), bins);

    // An emptied instalment field lets the module apply its default, never "00".
    v.numeroParcelas.clear();
    ASSERT_EQ(GravaValoresTela(a, empresa, multi, v, true, bins), ResultadoGravacao::Ok);
    EXPECT_EQ(LeVistaModulo(empresa, multi).numeroParcelas, "99");
    EXPECT_EQ(LeValoresTela(a, empresa, multi).numeroParcelas, "99");
  }
}

// A save that cannot complete leaves each file as it was.
TEST(Configuracao, GravacaoQueFalhaNaoMexeNoArquivo) {
  InstalacaoTesken inst;
  const std::string antes = "[Geral]\r\nCodigoEstabelecimento=1\r\nBins=4;\r\n";
  inst.Escreve("config/HIPERCARD.INI", antes);
  const ArquivosTesken a = ArquivosAbaixo(inst.DirConfig());
  ValoresTela v;
  v.codigoEstabelecimento = "2";
  v.taxaServico = "00,ab";
  // The fee is checked before anything is written, so neither the new code 2 nor range 5 reaches
  // the file.
  EXPECT_EQ(GravaValoresTela(a, "00000000", false, v, true, {"5"}), ResultadoGravacao::TaxaInvalida);
  EXPECT_EQ(inst.Le("config/HIPERCARD.INI"), antes);
  // Unchanged settings: the fee is not looked at, only the code and the ranges are written.
  EXPECT_EQ(GravaValoresTela(a, "00000000", false, v, false, {"5"}), ResultadoGravacao::Ok);
  EXPECT_EQ(inst.Le("config/HIPERCARD.INI"), "[Geral]\r\nCodigoEstabelecimento=2\r\nBins=5;\r\n");
  // A line break inside a value would start a new line in the INI file. The save is refused as a
  // whole: range 6 is not stored either, and the result of the previous save stays.
  v.codigoEstabelecimento = "linha\nforjada";
  EXPECT_EQ(GravaValoresTela(a, "00000000", false, v, false, {"6"}), ResultadoGravacao::ErroEscrita);
  EXPECT_EQ(inst.Le("config/HIPERCARD.INI"), "[Geral]\r\nCodigoEstabelecimento=2\r\nBins=5;\r\n");
}
