// Payment types per network: the flag strings and what they write into item '1', read
// from INI fixtures on a temporary root (the service's working directory is its bin/).
#include <gtest/gtest.h>

#include <string>

#include "terminal_manager/bin/decisao_bin.h"
#include "terminal_manager/cards/tipos_pagamento.h"
#include "tests/terminal_manager/intake/intake_util.h"

namespace {

// Checks how the payment types of a network become a string of '0' and '1' flags, and which
// settings also overwrite positions of item '1'. Each test writes INI files under a temporary
// root, calls a reader and compares both the flags and the item. Item() gives the item as it
// stands before a reader runs, so a test takes a fresh one when earlier writes would get in the
// way. The later tests cover the order in which company and general files are consulted, the
// longer EMV item and the short flags of old terminals.
class TiposPagamento : public ::testing::Test {
 protected:
  // Item '1' as the card query reply starts it: fee flag '0', "99" instalments, fee "0000",
  // date "31122008".
  static std::array<char, kTamItemConsulta> Item() {
    std::array<char, kTamItemConsulta> item;
    const std::string base = "0000000000099000031122008";
    std::copy(base.begin(), base.end(), item.begin());
    return item;
  }
  static std::string Texto(std::span<const char> item) { return {item.begin(), item.end()}; }

  RaizTemporaria raiz_;
  // Depends on raiz_ being declared first: members are built in order, and destroyed in reverse,
  // so the directory is released before the root.
  intake_teste::DiretorioDoServico cwd_{raiz_.raiz()};
  ConfigLanvek cfg_;
  ContextoBins bins_{cfg_};
};

TEST_F(TiposPagamento, PadroesSemArquivo) {
  struct Caso {
    int rede;
    const char* credito;
    const char* debito;
  } casos[] = {
      {1, "11100100", "1110100010"}, {3, "11100110", "1100000010"}, {4, "11100110", "1100011111"},
      {5, "11100110", "1110010011"}, {7, "11100110", "1000000000"}, {58, "11100101", "1000000000"},
  };
  for (const Caso& c : casos) {
    std::string flags;
    auto item = Item();
    // The return value is the number of flags, eight for credit and ten for debit.
    EXPECT_EQ(TiposPagamentoCredito(bins_, 0x205, c.rede, "LOJA0001", "4111111111111111", flags, item), 8);
    EXPECT_EQ(flags, c.credito) << c.rede;
    EXPECT_EQ(TiposPagamentoDebito(c.rede, "LOJA0001", flags, item), 10);
    EXPECT_EQ(flags, c.debito) << c.rede;
    EXPECT_EQ(Texto(item), Texto(Item())) << c.rede;  // the defaults write nothing
  }
}

TEST_F(TiposPagamento, ArquivoDaRedeFlagsTaxaParcelasEData) {
  raiz_.Escreve("config/OUTROS.ini",
                "[Credito]\r\nCreditoVista=Sim\r\nParceladoJurosEmissor=sim\r\nConsultaParcelas=Sim\r\n"
                "CapturaTaxaDeServico=1\r\nTaxaServico=5\r\nNumeroParcelas=7\r\n"
                "[Debito]\r\nDebitoVista=Sim\r\nConsultaCDC=Sim\r\nDataLimitePreDatado=15012030\r\n"
                "NumeroParcelas=100\r\nCapturaTaxaDeServico=1\r\nTaxaServico=12345\r\n");
  std::string flags;
  auto item = Item();
  EXPECT_EQ(TiposPagamentoCredito(bins_, 0x205, 7, "LOJA0001", "4111111111111111", flags, item), 8);
  EXPECT_EQ(flags, "10000001");  // "sim" in lower case is not "Sim"
  // The fee flag at position 8 is on, positions 11 and 12 hold "07", and the fee 5 is padded to
  // "0005". The date stays as it was.
  EXPECT_EQ(Texto(item), "0000000010007000531122008");

  // The credit call wrote into the item, so debit starts from a clean one.
  item = Item();
  EXPECT_EQ(TiposPagamentoDebito(7, "LOJA0001", flags, item), 10);
  EXPECT_EQ(flags, "1000000001");
  // 100 instalments would overrun two positions and a 5-character fee its four: both
  // ignored.
  EXPECT_EQ(Texto(item), "0000000000099000015012030");
}

TEST_F(TiposPagamento, ArquivoDaEmpresaAntesDoGeral) {
  raiz_.Escreve("config/VISANET.ini", "[Credito]\r\nCreditoVista=Sim\r\n");
  raiz_.Escreve("config/empresas/LOJA0001/VISANET.ini", "[Credito]\r\nPreAutorizacao=Sim\r\n");
  std::string flags;
  auto item = Item();
  TiposPagamentoCreditoRede(4, "LOJA0001", flags, item);
  // The company's file replaces the general one as a whole. CreditoVista=Sim in the general file
  // is not merged in, or the result would be "10000010".
  EXPECT_EQ(flags, "00000010");
  TiposPagamentoCreditoRede(4, "LOJA0002", flags, item);
  EXPECT_EQ(flags, "10000000");
  // Codes that are not plain company codes never name a directory.
  for (const char* empresa : {"********", "../LOJA0", "LOJA/../"}) {
    TiposPagamentoCreditoRede(4, empresa, flags, item);
    EXPECT_EQ(flags, "10000000") << empresa;
  }
}

TEST_F(TiposPagamento, TecbanTresNiveis) {
  raiz_.Escreve("config/empresas/00000000/tecban.ini",
                "[Credito]\r\nProRataAVista=Sim\r\nNumeroParcelas=12\r\n");
  raiz_.Escreve("config/empresas/LOJA0001/tecban.ini", "[Credito]\r\nProRataAVista=Nao\r\n");
  // Unlike the other networks' files, these are searched key by key, so one result can mix several
  // levels.
  raiz_.Escreve("config/tecban.ini", "[Credito]\r\nCreditoVista=Nao\r\nNumeroParcelas=3\r\n");
  std::string flags;
  auto item = Item();
  // Company without a file of its own: "00000000"'s value, then the installation's, then
  // the network-1 default.
  TiposPagamentoCreditoRede(1, "LOJA0002", flags, item);
  // The network-1 default "11100100" loses its first flag to CreditoVista=Nao and gains its fourth
  // from ProRataAVista=Sim.
  EXPECT_EQ(flags, "01110100");
  // 12 from the "00000000" file goes before the installation's 3.
  EXPECT_EQ(Texto(item).substr(11, 2), "12");
  item = Item();
  TiposPagamentoCreditoRede(1, "LOJA0001", flags, item);
  EXPECT_EQ(flags, "01100100");  // its own "Nao" is a value: it wins
  // The company's own file lacks this key, so the search goes on to the "00000000" level.
  EXPECT_EQ(LeTecbanInteiro("LOJA0001", "Credito", "NumeroParcelas", 0), 12);
  // A key found at no level gives the caller's default.
  EXPECT_EQ(LeTecbanTexto("LOJA0001", "Credito", "Falta", "x"), "x");
}

TEST_F(TiposPagamento, TecbanSoNoNivelZeros) {
  raiz_.Escreve("config/empresas/00000000/tecban.ini", "[Debito]\r\nConsultaCDC=Sim\r\n");
  std::string flags;
  auto item = Item();
  TiposPagamentoDebito(1, "LOJA0009", flags, item);
  // The default "1110100010" with only its last flag turned on, although neither the company nor
  // the installation has a file.
  EXPECT_EQ(flags, "1110100011");
}

TEST_F(TiposPagamento, LeitoresEstendidosDaConsultaEmv) {
  raiz_.Escreve("config/tecban.ini",
                "[Credito]\r\nConsultaAvs=Sim\r\nCapturaCVV2Magnetico=Sim\r\n"
                "[Debito]\r\nCapturaCVV2=sim\r\nGarantiaPreDatado=SIM\r\nDataLimitePreDatado=01022030\r\n"
                "DataLimitePrimParcela=02032030\r\nNumeroParcelas=4\r\n");
  std::array<char, kTamItemConsultaEmv> item;
  std::string base(kTamItemConsultaEmv, '0');
  // In this longer item the instalments sit at positions 18 and 19, not 11 and 12.
  base[18] = base[19] = '9';
  auto novo = [&] { std::copy(base.begin(), base.end(), item.begin()); };
  std::string flags;
  novo();
  EXPECT_EQ(TiposCreditoTecbanEmv("LOJA0001", "4111111111111111=2512", flags, item), 11);
  EXPECT_EQ(flags, "11100100001");
  // The card has '=', so the magnetic key is the one read.
  EXPECT_EQ(item[40], '1');
  novo();
  TiposCreditoTecbanEmv("LOJA0001", "4111111111111111", flags, item);
  EXPECT_EQ(item[40], '0');  // typed: the typed key, absent
  novo();
  EXPECT_EQ(TiposDebitoTecbanEmv("LOJA0001", flags, item), 10);
  // "sim" and "SIM" both count here, giving the "11" at positions 40 and 41, whereas the flag keys
  // accept only "Sim". The instalments become "04" and the two dates fill positions 24 to 39.
  EXPECT_EQ(std::string(item.begin(), item.end()),
            std::string(18, '0') + "04" + "0000" + "01022030" + "02032030" + "110");
}

TEST_F(TiposPagamento, TerminalAntigoArquivoDeBandeiras) {
  // A key left out of a brand's section counts as allowed. Visa loses only the third flag, giving
  // "110", and a card of no listed brand takes {Outros}, which gives "011".
  raiz_.Escreve("config/LOJA0001.bin",
                "[Credito]\r\n{Visa}\r\nParceladoJurosEmissor=0\r\n{Outros}\r\nAVista=0\r\n");
  std::string flags;
  auto item = Item();
  EXPECT_EQ(TiposPagamentoCredito(bins_, 0x200, 7, "LOJA0001", "4111111111111111", flags, item), 3);
  EXPECT_EQ(flags, "110");
  EXPECT_EQ(TiposPagamentoCredito(bins_, 0x200, 7, "LOJA0001", "9111121111111111", flags, item), 3);
  EXPECT_EQ(flags, "011");
  // Network 58 does not follow the file: the same Visa card gets "111".
  EXPECT_EQ(TiposPagamentoCredito(bins_, 0x200, 58, "LOJA0001", "4111111111111111", flags, item), 3);
  EXPECT_EQ(flags, "111");
  // Without the file, or from version 0x205 on: the network's 8 flags.
  EXPECT_EQ(TiposPagamentoCredito(bins_, 0x200, 7, "LOJA0002", "4111111111111111", flags, item), 8);
  EXPECT_EQ(TiposPagamentoCredito(bins_, 0x205, 7, "LOJA0001", "4111111111111111", flags, item), 8);
}

}  // namespace
