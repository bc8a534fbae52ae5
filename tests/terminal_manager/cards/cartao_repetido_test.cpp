// Repeated-card control: the check before a request leaves, the count of approved
// replies, the purge on the injected clock, and the table's own limits.
#include "tests/terminal_manager/cards/consulta_util.h"

#include "basico/os2/tempo.h"
#include "terminal_manager/cards/cartao_repetido.h"

namespace consulta_teste {
namespace {

// Plays sales against the repeated-card control in two steps: Verifica decides whether a request
// may leave, then Responde hands back a reply of a chosen class so that an approval can be
// counted. sessao_ carries the pending card from the first step to the second, so the check has to
// run before the reply. Contagem reads the resulting table, and the purge test ages its entries
// with explicit times. The last test exercises the table by itself, without the fixture.
const std::string kVisa = "4111111111111111=2512101";
const std::string kDiners = "30569309025904";
const std::string kDebito = "5111111111111118=2512101";

class CartaoRepetidoTeste : public ConsultaTeste {
 protected:
  // Starting rule for each test: one approved purchase per card, held for 180 seconds. A test that
  // needs another limit changes cfg_ afterwards.
  void SetUp() override {
    ConsultaTeste::SetUp();
    Liga(4);
    Liga(5);
    cfg_.Visa = 1;
    cfg_.ControleCartaoCredito = true;
    cfg_.NumeroLimiteComprasPorPeriodo = 1;
    cfg_.TempoDeBloqueio = 180;
  }
  static std::vector<uint8_t> Pedido(uint8_t funcao, const std::string& cartao) {
    return pdv_teste::Mensagem(kClasseTransacao, funcao, "LOJA0001", "00000011", cartao, 0);
  }
  // True means refused. The requests lock ends with this call, so Responde can take it again.
  bool Verifica(uint8_t funcao, const std::string& cartao) {
    TravaPedidos t(mtxPedidos_);
    return VerificaCartaoRepetido(*ctx_, t, Pedido(funcao, cartao), sessao_, 4);
  }
  // The reply is built with function 0x30 and an empty card, whatever was asked before. What gets
  // counted therefore comes from sessao_, not from the reply's bytes.
  void Responde(uint8_t classe) {
    std::vector<uint8_t> resposta = Pedido(0x30, "");
    resposta[kPosClasse] = classe;
    TravaPedidos t(mtxPedidos_);
    ContaCartaoRepetido(*ctx_, t, resposta, sessao_);
  }
  // A sale: refused, or sent and answered with `classe`.
  bool Venda(const std::string& cartao, uint8_t classe = 0, uint8_t funcao = 0x30) {
    if (Verifica(funcao, cartao)) return false;
    Responde(classe);
    return true;
  }
  // The table is keyed by the card number alone, so the track is cut at '='. A typed card has no
  // '=' and find gives npos, which keeps the whole text.
  int32_t Contagem(const std::string& cartao) {
    GuardaMutex trava(mtxEmpresas_);
    return cartoes_.repetidos.Contagem(cartao.substr(0, cartao.find('=')));
  }

  SessaoPdv sessao_;
};

TEST_F(CartaoRepetidoTeste, LimiteDeComprasAprovadas) {
  EXPECT_TRUE(Venda(kVisa));
  EXPECT_FALSE(Venda(kVisa));
  // The refused sale did not reach Responde, so the count stays at 1.
  EXPECT_EQ(Contagem(kVisa), 1);

  cfg_.NumeroLimiteComprasPorPeriodo = 2;
  // Without this the purchase above would already use up one of the two now allowed.
  cartoes_.repetidos.Esvazia();
  EXPECT_TRUE(Venda(kVisa));
  EXPECT_TRUE(Venda(kVisa));
  EXPECT_FALSE(Venda(kVisa));
  EXPECT_EQ(Contagem(kVisa), 2);
}

TEST_F(CartaoRepetidoTeste, SoRespostasAprovadasContam) {
  EXPECT_TRUE(Venda(kVisa, kClasseRespostaErro));
  // With a limit of one, this sale passes only because the error reply before it was not counted.
  EXPECT_TRUE(Venda(kVisa, kClasseTransacao));
  EXPECT_EQ(Contagem(kVisa), 0);
  // The session's card is wiped once the reply was seen, counted or not.
  EXPECT_EQ(sessao_.cartaoPendente, 0);
  EXPECT_EQ(sessao_.textoCartao, (std::array<uint8_t, 20>{}));
  EXPECT_TRUE(Venda(kVisa));
  EXPECT_EQ(sessao_.textoCartao, (std::array<uint8_t, 20>{}));
  // A reply without a controlled request before it counts nothing.
  Responde(0);
  EXPECT_EQ(Contagem(kVisa), 1);
}

TEST_F(CartaoRepetidoTeste, CancelamentosNemRecusadosNemContados) {
  EXPECT_TRUE(Venda(kVisa));
  for (uint8_t funcao : {0x36, 0x37, 0x3A}) {
    // The limit is already reached, yet each cancellation leaves. It puts no card in the session,
    // so its approved reply adds nothing.
    EXPECT_TRUE(Venda(kVisa, 0, funcao)) << int(funcao);
    EXPECT_EQ(sessao_.cartaoPendente, 0);
  }
  EXPECT_EQ(Contagem(kVisa), 1);
  // Cancelling does not give the purchase back: the next sale is still refused.
  EXPECT_FALSE(Venda(kVisa));
}

TEST_F(CartaoRepetidoTeste, QuaisCartoesSaoControlados) {
  bins_.tbins.registros[2].codigo = 2;  // the default debit network: 4
  bins_.listas[kListaGetnetDebito] = bin_teste::Lista({"5111"});
  Liga(82);
  struct Caso {
    const char* nome;
    uint8_t funcao;
    std::string cartao;
    int visa, debitoVisanet, outrosDebitos;
    bool controlado;
  } casos[] = {
      {"visa", 0x30, kVisa, 1, 0, 0, true},
      {"visa com ';'", 0x30, ";" + kVisa, 1, 0, 0, true},
      {"diners so com Visa", 0x30, kDiners, 1, 0, 0, false},
      {"credito do grupo 0x10", 0x10, kVisa, 1, 0, 0, false},
      {"debito rede 82", 0x20, kDebito, 0, 1, 1, false},
      {"debito rede 4", 0x20, kVisa, 0, 1, 0, true},
      {"debito rede 4 sem a chave", 0x20, kVisa, 0, 0, 1, false},
  };
  for (const Caso& c : casos) {
    cfg_.Visa = c.visa;
    cfg_.DebitoVisanet = c.debitoVisanet;
    cfg_.DebitoTecban = cfg_.DebitoRedecard = c.outrosDebitos;
    cfg_.ControleCartaoDebito = c.debitoVisanet || c.outrosDebitos;
    cartoes_.repetidos.Esvazia();
    EXPECT_TRUE(Venda(c.cartao, 0, c.funcao)) << c.nome;
    // The sale above filled the limit of one if the card is controlled, so a second check refuses
    // exactly the controlled cases.
    EXPECT_EQ(Verifica(c.funcao, c.cartao), c.controlado) << c.nome;
    // A refused check still leaves the card pending in the session.
    EXPECT_EQ(sessao_.cartaoPendente, c.controlado ? 1 : 0) << c.nome;
  }
}

TEST_F(CartaoRepetidoTeste, LimpezaNoRelogioInjetado) {
  time_t ultimo = 1000;
  auto passo = [&](time_t agora) { PassoLimpezaCartoes(*ctx_, agora, ultimo); };
  // Stamps the purchase at 1000, so the steps below see ages of 179 and 180 seconds.
  DefineRelogioZelto([] { return time_t{1000}; });
  EXPECT_TRUE(Venda(kVisa));
  DefineRelogioZelto(nullptr);
  passo(1179);
  EXPECT_EQ(Contagem(kVisa), 1);
  passo(1180);  // 180 seconds old: out
  EXPECT_EQ(Contagem(kVisa), 0);

  EXPECT_TRUE(Venda(kVisa));
  passo(1170);  // the clock went back: the table is emptied
  EXPECT_EQ(cartoes_.repetidos.Quantidade(), 0u);
  EXPECT_TRUE(Venda(kVisa));
  passo(1170);  // the same second: emptied too
  EXPECT_EQ(cartoes_.repetidos.Quantidade(), 0u);
}

TEST(TabCartoesRepetidos, OrdemSemCasoELimite) {
  TabCartoesRepetidos tab;
  EXPECT_TRUE(tab.Conta("ab12", 5));
  EXPECT_TRUE(tab.Conta("AB12", 6));
  EXPECT_TRUE(tab.Conta("0123456789012345678999", 7));  // kept to 19 characters
  EXPECT_EQ(tab.Contagem("aB12"), 2);
  EXPECT_EQ(tab.Contagem("0123456789012345678"), 1);
  EXPECT_EQ(tab.Quantidade(), 2u);
  // Entries are kept in text order: "0123..." is entry 0 and the "ab12" card entry 1. Its second
  // purchase at 6 raised the count but not the time.
  EXPECT_EQ(tab.Entrada(1).inicio, 5);  // the first purchase's time stays

  tab.Esvazia();
  char cartao[20];
  for (size_t i = 0; i < kMaxCartoesRepetidos; ++i) {
    // 16 digits and the NUL fit the 20 bytes, and the zero padding gives each card a distinct text
    // of equal length.
    std::snprintf(cartao, sizeof cartao, "%016zu", i);
    ASSERT_TRUE(tab.Conta(cartao, 1));
  }
  EXPECT_FALSE(tab.Conta("9999999999999999999", 1));  // full: a new card is not recorded
  EXPECT_TRUE(tab.Conta("0000000000000007", 1));      // a known one still counts
  EXPECT_EQ(tab.Quantidade(), kMaxCartoesRepetidos);
  // Strictly increasing neighbours prove both the order and that no card has two entries.
  for (size_t i = 1; i < tab.Quantidade(); ++i)
    ASSERT_LT(std::string(tab.Entrada(i - 1).cartao.data()), std::string(tab.Entrada(i).cartao.data()));
  // Every entry was stamped at 1, so at 100 each is 99 old, past the 50 allowed.
  tab.Expira(100, 50);
  EXPECT_EQ(tab.Quantidade(), 0u);
}

}  // namespace
}  // namespace consulta_teste
