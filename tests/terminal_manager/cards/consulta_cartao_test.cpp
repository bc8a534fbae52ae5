// Card queries answered by the terminal manager: the bytes of items '1', '2' and '3', the
// refusals (class 1, 'D' and 'H' "S1", the session still usable), the forward to a module
// that answers them itself, and the working key kept out of the audit file.
#include "tests/terminal_manager/cards/consulta_util.h"

#include "basico/audit.h"
#include "terminal_manager/cards/consulta_cartao.h"

namespace consulta_teste {
namespace {

using ConsultaCartao = ConsultaRedes45;

// Sends card queries through the real intake and compares the reply's items byte by byte. Pede
// returns the reply, or nothing when the request went on to a module, in which case
// modulos_.enviados holds what was sent. Networks 4 and 5 are answered locally by the fixture's
// settings, and tests switch that off through module flags or cfg_. The EMV tests at the end
// bypass the intake and call the answering functions with a chosen network.
TEST_F(ConsultaCartao, CreditoRede4PorCodigoDeServico) {
  struct Caso {
    const char* cartao;
    const char* item1;   // empty: refused with "Cartao Invalido"
    bool chave;
  } casos[] = {
      {"4111111111111111=2512201", "0111111000099000031122008", false},
      {"4111111111111111=2512206", "0111111100099000031122008", true},
      {"4111111111111111=2512701", "", false},
      // 19 characters without '=': no track data.
      {"4111111111111111111", "0100000000099000031122008", false},
  };
  // The three digits after the expiry decide the outcome. In "2512206" the code is 206: position 7
  // of item '1' turns to '1' and the key is sent. Code 201 leaves it '0' with no key, and 701
  // refuses the card.
  for (const Caso& c : casos) {
    const auto r = Pede(kConsulta, {"0", c.cartao, ""});
    if (*c.item1 == 0) {
      Recusada(r, "Cartao Invalido");
      continue;
    }
    ASSERT_TRUE(r.has_value()) << c.cartao;
    EXPECT_EQ(r->classe(), 0) << c.cartao;
    EXPECT_EQ(r->Item('1'), c.item1) << c.cartao;
    EXPECT_EQ(r->Item('2'), "11100110") << c.cartao;
    // Item '3' is empty unless the PIN is asked for; otherwise it is "01" followed by the 18
    // characters from the working INI.
    EXPECT_EQ(r->Item('3'), c.chave ? "01" + kChave : "") << c.cartao;
  }
}

TEST_F(ConsultaCartao, DebitoETipo4) {
  bins_.tbins.registros[2].codigo = 2;  // the default debit network: 4
  auto r = Pede(kConsulta, {"1", "4111111111111111=2512101", ""});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Item('1'), "0411111100099000031122008");  // in debit 101 asks for the PIN
  EXPECT_EQ(r->Item('2'), "1100011111");
  EXPECT_EQ(r->Item('3'), "01" + kChave);

  // Type 4 gets the same two items as the debit query, network code "04" included.
  r = Pede(kConsulta, {"4", "4111111111111111=2512101", ""});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Item('1'), "0411111100099000031122008");
  EXPECT_EQ(r->Item('2'), "1100011111");
}

TEST_F(ConsultaCartao, RecusasDeixamASessaoUsavel) {
  bins_.tbins.registros[2].codigo = 2;
  struct Caso {
    std::vector<std::string> campos;
    const char* texto;
  } casos[] = {
      {{"0", "4111111111111111=2512201", "123"}, "Data Invalida"},
      {{"12", "4111111111111111", ""}, "Cartao Invalido (pgto)"},  // network 67 down
      {{"1", "4111111111111111", ""}, "Cartao Invalido"},          // typed debit
      {{"0", "9111111111111111", ""}, "Cartao nao configurado"},
      {{"0", "41111111111", ""}, "Cartao Invalido"},  // 11 digits
  };
  // After each refusal the same terminal sends a good query, which must be answered with class 0.
  // A refusal that left the session busy would fail here.
  for (const Caso& c : casos) {
    Recusada(Pede(kConsulta, c.campos), c.texto);
    const auto r = Pede(kConsulta, {"0", "4111111111111111=2512201", ""});
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->classe(), 0) << c.texto;
  }
  // Both the refusals and the good answers were decided locally, with nothing sent to a module.
  EXPECT_TRUE(modulos_.enviados.empty());
}

TEST_F(ConsultaCartao, TerminalAntigoRecebeTresFlags) {
  // 0x204 is the last version before 0x205, from which the eight flags of the first test are sent.
  const auto r = Pede(kConsulta, {"0", "4111111111111111=2512201", ""}, 0x204);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Item('2'), "111");
}

TEST_F(ConsultaCartao, ContadorDoSimuladorCompartilhado) {
  cfg_.ModoSimulador = true;
  bins_.tbins.registros[2].codigo = 2;
  // Collects position 7 of item '1' from each reply. The simulator's counter runs 0, 1, 2 and
  // starts again, and credit and debit advance the same one. With a counter for each type the five
  // queries would give "01020" instead of "01201".
  std::string vistos;
  for (const char* tipo : {"0", "0", "1", "0", "0"}) {
    // The debit card is not a '4' card: network 4's service-code rule would set its flag.
    const char* cartao = *tipo == '1' ? "5111111111111118=2512101" : "4111111111111111=2512201";
    const auto r = Pede(kConsulta, {tipo, cartao, ""});
    ASSERT_TRUE(r.has_value());
    vistos += r->Item('1').substr(7, 1);
  }
  EXPECT_EQ(vistos, "01201");
  // The counter would give 2 next; training mode answers '0' instead.
  cfg_.Treinamento = 1;
  const auto r = Pede(kConsulta, {"0", "4111111111111111=2512201", ""});
  EXPECT_EQ(r->Item('1').substr(7, 1), "0");
}

TEST_F(ConsultaCartao, CodigoDaRedeNoLugarDaBandeira) {
  // Item '1' opens with two digits: the network's code, 05, while this switch is on, and the card
  // brand's when it is off.
  cfg_.ConverteBandeiraRede2xx = 1;
  auto r = Pede(kConsulta, {"0", "5555555555554444", ""});
  EXPECT_EQ(r->Item('1').substr(0, 2), "05");
  cfg_.ConverteBandeiraRede2xx = 0;
  r = Pede(kConsulta, {"0", "5555555555554444", ""});
  EXPECT_EQ(r->Item('1').substr(0, 2), "02");  // Mastercard
}

TEST_F(ConsultaCartao, ModuloQueRespondeRecebeOPedidoComoVeio) {
  modulos_.flags[4] = kFlagModuloRespondeConsulta;
  // No reply here means the terminal now waits for the module's own answer.
  EXPECT_FALSE(Pede(kConsulta, {"0", "4111111111111111=2512201", ""}).has_value());
  ASSERT_EQ(modulos_.enviados.size(), 1u);
  EXPECT_EQ(modulos_.enviados[0].first, 4);
  // The module receives the request byte for byte as the terminal sent it.
  EXPECT_EQ(modulos_.enviados[0].second, ultimo_);

  // Types 10 to 14 go to network 67's module while it is connected.
  Liga(67);
  // Overrides the mapping Liga just wrote, so it must come after it. Network and module numbers
  // now differ, which shows that the forward goes to the module, 70, and not to the network
  // number.
  modulos_.redes[67] = 70;
  modulos_.conectados.insert(70);
  EXPECT_FALSE(Pede(kConsulta, {"12", "4111111111111111", ""}).has_value());
  ASSERT_EQ(modulos_.enviados.size(), 2u);
  EXPECT_EQ(modulos_.enviados[1].first, 70);

  // A queue that refuses the forward: the terminal is told at once.
  modulos_.conectados.erase(4);
  const auto r = Pede(kConsulta, {"0", "4111111111111111=2512201", ""});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->TextoD(), "Rede Invalida");
}

TEST_F(ConsultaCartao, ModulosQueRespondemConsultas) {
  // The fixture sets this to true, so it is turned off to see network 5 handled by its module.
  cfg_.VersaoRedecard = false;
  EXPECT_FALSE(ModuloRespondeConsulta(cartoes_, 4));
  EXPECT_TRUE(ModuloRespondeConsulta(cartoes_, 5));  // without the Redecard version
  EXPECT_TRUE(ModuloRespondeConsulta(cartoes_, 125));
  EXPECT_FALSE(ModuloRespondeConsulta(cartoes_, 6));
  cfg_.TabRedeComunic[6] = 69;
  EXPECT_TRUE(ModuloRespondeConsulta(cartoes_, 6));
  cfg_.VersaoRedecard = true;
  EXPECT_FALSE(ModuloRespondeConsulta(cartoes_, 5));
  // The two version switches work in opposite directions: this one hands network 4's queries to
  // its module, while VersaoRedecard takes network 5's away from it.
  cfg_.VersaoVisanet = true;
  EXPECT_TRUE(ModuloRespondeConsulta(cartoes_, 4));
  EXPECT_TRUE(RedeColetaSenha(34));
  EXPECT_FALSE(RedeColetaSenha(33));
}

TEST_F(ConsultaCartao, ChaveDeTrabalhoForaDoAuditEDoDespejo) {
  cfg_.ModoSimulador = true;
  cfg_.Treinamento = 1;
  ctx_->parametros.trace = true;
  ctx_->parametros.modoSimulador = true;
  // The trace dump goes to standard output, so it has to be captured before the query is sent.
  testing::internal::CaptureStdout();
  const auto r = Pede(kConsulta, {"0", "4111111111111111=2512206", ""});
  const std::string dump = testing::internal::GetCapturedStdout();
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Item('3'), "01" + kChave);  // the terminal gets it
  EXPECT_EQ(dump.find("ABCDEF"), std::string::npos);
  // Finding the masked form, "01" and 18 asterisks, proves that the reply did reach the audit
  // file. Without it, the check that the key is absent would also pass on an empty file.
  bool achou = false;
  for (const auto& reg : audit_.Registros()) {
    if (reg.tipo != '1') continue;
    EXPECT_EQ(reg.texto().find("ABCDEF"), std::string::npos);
    if (reg.texto().find("01" + std::string(18, '*')) != std::string::npos) achou = true;
  }
  EXPECT_TRUE(achou);
}

// The EMV card query's answers for a given network, called directly.
class ConsultaEmv : public ConsultaCartao {
 protected:
  // `debito` picks the function called, and `trilha` is passed on as given. Each call uses a fresh
  // session, so no answer depends on an earlier one.
  std::optional<Resposta> Responde(bool debito, int rede, std::string_view cartao, bool trilha) {
    // Cleared first, so that back() below can only be this call's answer.
    transporte_.respostas.clear();
    ultimo_ = pdv_teste::Mensagem(kClasseTransacao, kConsulta, "LOJA0001", "00000011", "", -1,
                                  kVersao0300);
    SessaoPdv sessao;
    {
      TravaPedidos t(mtxPedidos_);
      if (debito)
        RespondeConsultaEmvDebito(*ctx_, t, cartao, ultimo_, sessao, rede, trilha);
      else
        RespondeConsultaEmvRede(*ctx_, t, cartao, ultimo_, sessao, rede, trilha);
    }
    if (transporte_.respostas.empty()) return std::nullopt;
    return transporte_.respostas.back();
  }
};

TEST_F(ConsultaEmv, RespostasDaRedeEDeDebito) {
  auto r = Responde(false, 33, "4111111111111111", false);
  ASSERT_TRUE(r.has_value());
  // The literals are split by field for reading and join into one string.
  EXPECT_EQ(r->Item('1'), "003300001" "0" "0000" "0" "0" "00" "99" "0000" "00000000" "00000000" "000");
  EXPECT_EQ(r->Item('3'), "");

  // With this setting network 34's answer asks for the password, at position 14 of item '1', and
  // carries the neutral key.
  raiz_.Escreve("config/infocard.ini", "[Geral]\r\nColetaSenha=1\r\n");
  r = Responde(false, 34, "6111111111111111", false);
  EXPECT_EQ(r->Item('1').substr(0, 15), "003400000" "0" "0000" "1");
  EXPECT_EQ(r->Item('3'), std::string(kChaveTrabalhoNeutra));

  Recusada(Responde(false, 33, "4111111111111111=2512101", true), "Erro leitura cartao");

  bins_.tbins.registros[2].codigo = 2;
  // 251 is outside the 0-249 tables. The debit answer takes the network from the card instead,
  // here the default debit one, and item '1' opens with "0004".
  r = Responde(true, 251, "4111111111111111=2512101", false);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->Item('1'), "000400000" "1" "1111" "1" "0" "00" "99" "0000" "31122008" "31122008" "000");
  EXPECT_EQ(r->Item('3'), "01" + kChave);
  Recusada(Responde(true, 251, "9", false), "Cartao nao configurado");
}

}  // namespace
}  // namespace consulta_teste
