// The EMV card query through the real intake: what is forwarded (and how the old "Emv:"
// form is rewritten), the local credit, debit-type and BIN-type answers byte by byte, the
// refusals, the simulator's one PIN cycle, the extended payment types, and module numbers
// from the routing library that no network table holds.
#include <filesystem>
#include <fstream>
#include <iterator>

#include "basico/assinatura.h"
#include "terminal_manager/cards/consulta_cartao.h"
#include "terminal_manager/cards/tipos_pagamento.h"
#include "terminal_manager/emv/consulta_cartao_emv.h"
#include "terminal_manager/plugins/bibliotecas.h"
#include "tests/terminal_manager/cards/consulta_util.h"

namespace consulta_teste {
namespace {

class ConsultaCartaoEmv : public ConsultaRedes45 {
 protected:
  // An EMV query: network field, query type, card field, date field, then the options.
  std::optional<Resposta> Emv(const std::string& rede, const std::string& tipo,
                              const std::string& cartao, const std::string& data = "",
                              std::vector<std::string> opcoes = {}) {
    std::vector<std::string> campos{rede, "", tipo, cartao, data};
    campos.insert(campos.end(), opcoes.begin(), opcoes.end());
    const auto offset = static_cast<int16_t>(rede.size() + tipo.size() + 3);
    return Pede(kConsulta, campos, kVersao0300, offset);
  }

  uint32_t FlagsSessao() { return Sessoes() > 0 ? Sessao(0).flagsResposta : 0; }
};

// Item '1' after network and brand: no track, the PIN flag, the rest at their defaults.
std::string Resto(const std::string& trilha = "0" "0000", char senha = '0') {
  return trilha + senha + "0" "00" "99" "0000" "31122008" "31122008" "000";
}

TEST_F(ConsultaCartaoEmv, EmvAntigoChegaAoModuloConvertido) {
  modulos_.flags[5] = kFlagModuloRespondeConsulta;
  const std::string cartao = "5555555555554444=2512201";
  EXPECT_FALSE(Emv("Emv:", "0", cartao, "", {"MAID:1"}).has_value());
  ASSERT_EQ(modulos_.enviados.size(), 1u);
  const std::vector<uint8_t>& fwd = modulos_.enviados[0].second;
  EXPECT_EQ(fwd.size(), ultimo_.size() + 2);
  EXPECT_EQ(wire::LeU16(fwd, kPosTamDados), wire::LeU16(ultimo_, kPosTamDados) + 2);
  const std::string dados(fwd.begin() + kTamCabecalhoPdv, fwd.end());
  EXPECT_EQ(dados, std::string("\0\0" "0\0", 4) + cartao + std::string("\0\0", 2) + "MAID:1" +
                       std::string("\0", 1) + "EMV:1" + std::string("\0", 1));
  // The card offset follows the data: the module and the audit mask find the card by it.
  const int16_t offset = wire::LeI16(fwd, kPosCampoCartao);
  EXPECT_EQ(dados.substr(static_cast<size_t>(offset), cartao.size()), cartao);
  EXPECT_EQ(FlagsSessao(), 0x22u);

  // With "EMV:1" already there the first field stays as it came.
  modulos_.enviados.clear();
  Emv("Emv:", "0", cartao, "", {"EMV:1"});
  ASSERT_EQ(modulos_.enviados.size(), 1u);
  EXPECT_EQ(modulos_.enviados[0].second, ultimo_);
}

TEST_F(ConsultaCartaoEmv, RecusasDeixamASessaoUsavel) {
  modulos_.flags[41] = kFlagModuloRespondeConsulta;
  cfg_.BloqueiaCartaoTrilha[5] = 1;
  struct Caso {
    std::vector<std::string> campos;  // network, type, card, date, options
    const char* texto;
  } casos[] = {
      // Named network that answers itself but is down: refused before the card is read.
      {{"41", "0", "lixo", ""}, "Cartao nao configurado"},
      {{"33", "0", "4111111111111111", ""}, "Cartao nao configurado"},
      {{"", "0", "4111111111111111=2512201", "123"}, "Data Invalida"},
      {{"", "12", "4111111111111111", ""}, "Cartao Invalido (pgto)"},
      // "EMV:1" moves network 4 to 125, whose link never started.
      {{"", "0", "4111111111111111=2512201", "", "EMV:1"}, "Interface incompativel"},
      {{"", "0", "5555555555554444=2512201", ""}, "USE TRN DIGITADA"},
      {{"", "0", "CMT:4111111111111111", ""}, "Erro leitura cartao"},
      {{"", "7", "CMT:5555555555554444", ""}, "Cartao Invalido"},
      {{"", "8", "5555555555554444", ""}, "Cartao nao configurado"},
      {{"", "1", "5555555555554444", ""}, "Cartao Invalido"},  // typed debit card
      {{"", "0", "9111111111111111", ""}, "Cartao nao configurado"},
  };
  bins_.tbins.registros[2].codigo = 3;  // the default debit network: 5
  for (const Caso& c : casos) {
    std::vector<std::string> opcoes(c.campos.begin() + 4, c.campos.end());
    Recusada(Emv(c.campos[0], c.campos[1], c.campos[2], c.campos[3], opcoes), c.texto);
    const auto r = Emv("", "0", "5555555555554444");  // a typed card of the blocked network
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->classe(), 0) << c.texto;
  }
  EXPECT_TRUE(modulos_.enviados.empty());
}

TEST_F(ConsultaCartaoEmv, CreditoRede4PorCodigoDeServico) {
  struct Caso {
    const char* cartao;
    std::string item1;  // empty: refused with "Cartao Invalido"
    bool chave;
  } casos[] = {
      {"4111111111111111=2512201", "0004" "00001" + Resto("1" "1111", '0'), false},
      {"4111111111111111=2512206", "0004" "00001" + Resto("1" "1111", '1'), true},
      {"4111111111111111=2512701", "", false},
      {"4111111111111111", "0004" "00001" + Resto(), false},  // typed: brand index stays
  };
  for (const Caso& c : casos) {
    const auto r = Emv("", "0", c.cartao);
    if (c.item1.empty()) {
      Recusada(r, "Cartao Invalido");
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.cartao;
    EXPECT_EQ(r->Item('1'), c.item1) << c.cartao;
    EXPECT_EQ(r->Item('2'), "11100110000") << c.cartao;
    EXPECT_EQ(r->Item('3'), c.chave ? "01" + kChave : "") << c.cartao;
  }
  // The key reaches the terminal only: the audit copy shows '*'.
  bool mascarada = false;
  for (const auto& reg : audit_.Registros()) {
    EXPECT_EQ(reg.texto().find("ABCDEF"), std::string::npos);
    if (reg.tipo == '1' && reg.texto().find("01" + std::string(18, '*')) != std::string::npos)
      mascarada = true;
  }
  EXPECT_TRUE(mascarada);
}

TEST_F(ConsultaCartaoEmv, RespostasDeDebitoELocaisDeRede) {
  bins_.tbins.registros[2].codigo = 2;  // the default debit network: 4
  // Debit-type answer: network 4's service-code rule with the 101 allowance.
  auto r = Emv("", "1", "4111111111111111=2512101");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Item('1'), "0004" "00000" + Resto("1" "1111", '1'));
  EXPECT_EQ(r->Item('2'), "1100011111");
  EXPECT_EQ(r->Item('3'), "01" + kChave);
  // Type 4: the card query's EMV debit answer, now with its extended debit types.
  r = Emv("", "4", "4111111111111111=2512101");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Item('2'), "1100011111");
  // A named network 5 with a Mastercard: its brand index from the debit table (none: 0).
  r = Emv("5", "1", "5555555555554444=2512101");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Item('1'), "0005" "00000" + Resto("0" "0000", '1'));
  EXPECT_EQ(r->Item('2'), "1110010011");
  // Named network 34 collects the PIN without a connected module.
  raiz_.Escreve("config/infocard.ini", "[Geral]\r\nColetaSenha=1\r\n");
  r = Emv("34", "0", "6111111111111111");
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Item('1').substr(0, 15), "0034" "00000" "0" "0000" "1");
}

TEST_F(ConsultaCartaoEmv, EncaminhamentosEOpcoes) {
  // "EMV:1": network 4's Visa card is handled as 125, whose module answers itself.
  Liga(125);
  EXPECT_FALSE(Emv("", "0", "4111111111111111=2512201", "", {"EMV:1"}).has_value());
  ASSERT_EQ(modulos_.enviados.size(), 1u);
  EXPECT_EQ(modulos_.enviados[0].first, 125);
  EXPECT_EQ(modulos_.enviados[0].second, ultimo_);
  EXPECT_EQ(FlagsSessao() & 0x02u, 0x02u);

  // Types 10 to 14 go to network 67's module.
  Liga(67);
  modulos_.redes[67] = 70;
  modulos_.conectados.insert(70);
  EXPECT_FALSE(Emv("", "12", "4111111111111111").has_value());
  ASSERT_EQ(modulos_.enviados.size(), 2u);
  EXPECT_EQ(modulos_.enviados[1].first, 70);
}

TEST_F(ConsultaCartaoEmv, CicloDoSimuladorCompartilhadoComAConsulta) {
  cfg_.ModoSimulador = true;
  std::string vistos;
  for (int i = 0; i < 5; ++i) {
    if (i == 2) {  // a card query reply of the older terminals takes its turn
      const auto r = Pede(kConsulta, {"0", "5555555555554444=2512201", ""});
      ASSERT_TRUE(r.has_value());
      vistos += r->Item('1').substr(7, 1);
      continue;
    }
    const auto r = Emv("", "0", "5555555555554444=2512201");
    ASSERT_TRUE(r.has_value());
    vistos += r->Item('1').substr(14, 1);
  }
  EXPECT_EQ(vistos, "01201");
  // A typed card reads no track and leaves the cycle alone.
  const auto r = Emv("", "0", "5555555555554444");
  EXPECT_EQ(r->Item('1').substr(14, 1), "0");
  EXPECT_EQ(Emv("", "0", "5555555555554444=2512201")->Item('1').substr(14, 1), "2");
}

TEST_F(ConsultaCartaoEmv, TiposDePagamentoEstendidos) {
  std::string flags;
  ASSERT_EQ(TiposCreditoPadraoEmv(5, flags), 11);
  EXPECT_EQ(flags, "11100110111");
  TiposCreditoPadraoEmv(1, flags);
  EXPECT_EQ(flags, "11100100000");

  std::array<char, kTamItemConsultaEmv> item;
  const std::string base = "0005" "00002" + Resto();
  auto novo = [&] { std::copy(base.begin(), base.end(), item.begin()); };
  // Without a network file: the defaults.
  novo();
  EXPECT_EQ(TiposPagamentoCreditoEmv(5, "LOJA0001", "5555555555554444", flags, item), 11);
  EXPECT_EQ(flags, "11100110111");
  EXPECT_EQ(std::string(item.begin(), item.end()), base);
  EXPECT_EQ(TiposPagamentoDebitoEmv(5, "LOJA0001", flags, item), 10);
  EXPECT_EQ(flags, "1110010011");

  raiz_.Escreve("config/empresas/LOJA0001/REDECARD.ini",
                "[Credito]\r\nCreditoVista=Sim\r\nConsultaAvs=Sim\r\nPreAutorizacao=sim\r\n"
                "CapturaTaxaDeServico=1\r\nTaxaServico=12\r\nNumeroParcelas=150\r\nCapturaCVV2=SIM\r\n"
                "[Debito]\r\nDebitoVista=Sim\r\nNumeroParcelas=12\r\nDataLimitePreDatado=3112200\r\n"
                "DataLimitePrimParcela=01022027\r\nCapturaCVV2=SIM\r\nGarantiaPreDatado=sim\r\n");
  struct Caso {
    bool debito;
    const char* cartao;
    const char* flags;
    std::string item1;
  } casos[] = {
      // The fee ends at position 23; instalments over 99 would shift item '1': ignored;
      // "SIM" is not "Sim" for credit.
      {false, "5555555555554444", "10000000001",
       "0005" "00002" "0" "0000" "0" "1" "00" "99" "0012" "31122008" "31122008" "000"},
      {true, "5555555555554444", "1000000000",
       "0005" "00002" "0" "0000" "0" "0" "00" "12" "0000" "31122008" "01022027" "110"},
  };
  for (const Caso& c : casos) {
    novo();
    const int n = c.debito ? TiposPagamentoDebitoEmv(5, "LOJA0001", flags, item)
                           : TiposPagamentoCreditoEmv(5, "LOJA0001", c.cartao, flags, item);
    EXPECT_EQ(n, c.debito ? 10 : 11);
    EXPECT_EQ(flags, c.flags) << c.debito;
    EXPECT_EQ(std::string(item.begin(), item.end()), c.item1) << c.debito;
  }
  // The CVV2 flag by the card's entry when "CapturaCVV2" is empty.
  raiz_.Escreve("config/VISANET.ini",
                "[Credito]\r\nCapturaCVV2Magnetico=Sim\r\nCapturaCVV2Digitado=Nao\r\n");
  for (const auto& [cartao, cvv2] : {std::pair{"4111111111111111=2512201", '1'},
                                     std::pair{"4111111111111111", '0'}}) {
    novo();
    TiposPagamentoCreditoEmv(4, "LOJA0001", cartao, flags, item);
    EXPECT_EQ(item[40], cvv2) << cartao;
  }
}

// The routing library (our stand-in, signed with the build's test key and loaded for
// real) may answer any module number.
class ConsultaCartaoEmvRoteada : public ConsultaCartaoEmv {
 protected:
  void SetUp() override {
    ConsultaCartaoEmv::SetUp();
    const std::string bin = std::string(ZELTO_BIN_DIR);
    std::ifstream registro(bin + "/chave_teste/registro.hex");
    raiz_.Escreve("config/AssinaturaModulos.ini",
                  "[ChavePublica]\r\nRegistro=" +
                      std::string(std::istreambuf_iterator<char>(registro), {}) + "\r\n");
    plugins::LeRegistroChavePublica();
    std::filesystem::copy_file(bin + "/standins/plugins/plugin_roteamento_assinada.so",
                               raiz_.raiz() + "/bin/rota.so");
    raiz_.Escreve("config/VerificaRoteamentoExterno.ini",
                  "[VerificaRoteamento]\r\nNomeDll=/zelto/bin/rota.so\r\nNomeFuncao=Roteia\r\n");
    bibliotecas_.CarregaDllRoteamento();
    cartoes_.bibliotecas = &bibliotecas_;
  }
  void TearDown() override {
    DefineRegistroChavePublica(kRegistroChavePublicaEmbutido);
    ConsultaCartaoEmv::TearDown();
  }
  plugins::BibliotecasLanvek bibliotecas_;
};

TEST_F(ConsultaCartaoEmvRoteada, ModuloDaBibliotecaForaDasTabelas) {
  // The stand-in answers 77 (a module that answers card queries itself) ...
  Liga(77);
  EXPECT_FALSE(Emv("", "0", "4111111111111111=2512201").has_value());
  ASSERT_EQ(modulos_.enviados.size(), 1u);
  EXPECT_EQ(modulos_.enviados[0].first, 77);

  // ... and 300 for cards beginning "9999": two pairs of 'D' records, then a refusal;
  // no per-network table is asked about 300 (the stand-in modules check it).
  Recusada(Emv("5", "0", "9999123456789012"), "Cartao nao configurado");
  std::vector<audit_teste::RegistroLido> d;
  for (const auto& reg : audit_.Registros())
    if (reg.tipo == 'D') d.push_back(reg);
  ASSERT_EQ(d.size(), 4u);
  for (size_t i = 0; i < d.size(); ++i) {
    EXPECT_EQ(d[i].conexao, static_cast<long long>(i + 1));
    EXPECT_EQ(d[i].numeroConexao, 5);  // the network handed over
    EXPECT_EQ(d[i].modulo, 300);
  }
  ASSERT_EQ(d[0].dados.size(), 1000u);
  EXPECT_EQ(wire::LeU16(d[0].dados, 5 * 4), 5);  // network 5 -> module 5
  EXPECT_EQ(d[1].texto(), "999912**********");
  EXPECT_EQ(d[3].texto(), d[1].texto());
}

}  // namespace
}  // namespace consulta_teste
