// The dispatch: which module each request goes to, and what the terminal gets when none
// serves it. The module links, the BIN chain and the PIN-pad monitor are stand-ins that
// record what the dispatch asked of them.
#include "terminal_manager/links/despacho.h"

#include <map>
#include <set>

#include "terminal_manager/intake/respostas_locais.h"
#include "tests/terminal_manager/bin/bin_util.h"
#include "tests/terminal_manager/intake/intake_util.h"
#include "tests/terminal_manager/links/modulos_parados.h"

namespace intake_teste {
namespace {

// Data fields, each followed by its NUL.
std::string Campos(std::initializer_list<std::string_view> campos) {
  std::string s;
  for (std::string_view c : campos) {
    s.append(c);
    s.push_back('\0');
  }
  return s;
}

const std::string kAdm = "Adm:20240301;101500;caixa;loja;oper1;x";

class ModulosFalsos : public ModulosParados {
 public:
  struct Envio {
    int modulo;
    std::vector<uint8_t> msg;
    bool comSessao;
  };
  bool ModuloAtivo(int m) override { return Confere(m) && ativos.count(m) > 0; }
  bool ModuloConectado(int m) override { return Confere(m) && conectados.count(m) > 0; }
  int TabRedeModulo(int rede) override {
    if (!Confere(rede)) return 251;
    auto it = redes.find(rede);
    return it == redes.end() ? 251 : it->second;
  }
  bool TestaFlagModulo(int m, uint32_t bits) override {
    if (!Confere(m)) return false;
    auto it = flags.find(m);
    return it != flags.end() && (it->second & bits) != 0;
  }
  int EnviaMsgZelto(ContextoRecepcao&, const TravaPedidos&, int m, std::vector<uint8_t>& msg,
                    SessaoPdv* sessao, bool) override {
    envios.push_back({m, msg, sessao != nullptr});
    return falhaEnvio ? 0 : 1;
  }
  int EnviaMsgZelto0400(ContextoRecepcao&, const TravaPedidos&, int m, std::vector<uint8_t>& msg,
                        SessaoPdv&, bool) override {
    envios0400.push_back({m, msg, true});
    return 1;
  }
  // Every number asked about must already be bounded by the dispatch.
  static bool Confere(int m) {
    EXPECT_TRUE(m >= 0 && m <= 249) << "table asked about " << m;
    return m >= 0 && m <= 249;
  }

  // Linked and connected at once.
  void Liga(std::initializer_list<int> ms) {
    for (int m : ms) {
      ativos.insert(m);
      conectados.insert(m);
    }
  }

  std::set<int> ativos, conectados;
  std::map<int, int> redes, flags;
  bool falhaEnvio = false;
  std::vector<Envio> envios, envios0400;
};

class DespachoTest : public RecepcaoTest {
 protected:
  void SetUp() override {
    RecepcaoTest::SetUp();
    // The card requests' networks: credit ranges 5105 -> 5, debit 6070 -> 60.
    bins_.modulos = &binsLinks_;
    binsLinks_.Liga({{5, 5}, {60, 60}});
    auto faixas = std::make_shared<TabFaixasBin>();
    IncluiFaixaBin(kBinCredito, *faixas, "5105", 5);
    IncluiFaixaBin(kBinDebito, *faixas, "6070", 60);
    bins_.binsDinamicos.Publica(faixas);
    ctx_->despacho = &despacho_;
    sessao_.conexao = 7;
    sessao_.numeroConexao = 3;
  }

  int Modulo(std::vector<uint8_t>& msg) {
    TravaPedidos t(mtxPedidos_);
    return despacho_.ObtemNumeroModulo(*ctx_, t, sessao_, msg);
  }
  int Modulo(std::vector<uint8_t>&& msg) { return Modulo(msg); }

  void Despacha(std::vector<uint8_t> msg) {
    TravaPedidos t(mtxPedidos_);
    despacho_.Despacha(*ctx_, t, msg, sessao_);
  }

  // The one reply sent, or an empty one after a failure.
  Resposta UnicaResposta() {
    EXPECT_EQ(transporte_.respostas.size(), 1u);
    return transporte_.respostas.empty() ? Resposta{} : transporte_.respostas.back();
  }

  ConfigLanvek cfg_;
  bin_teste::ModulosBin binsLinks_;  // the modules the BIN chains ask about
  ContextoBins bins_{cfg_};
  ModulosFalsos modulos_;
  DespachoLanvek despacho_{cfg_, versao_, bins_, modulos_};
  SessaoPdv sessao_;
};

std::vector<uint8_t> Pedido(uint8_t classe, uint8_t funcao, const std::string& dados = {},
                            uint16_t versao = kVersao0205, int16_t campoCartao = -1) {
  return Mensagem(classe, funcao, "00000001", "00000011", dados, campoCartao, versao);
}

// ---- ObtemNumeroModulo ---------------------------------------------------------------------

TEST_F(DespachoTest, ConfirmacoesPeloCodigoDeRede) {
  modulos_.Liga({12, 50, 79, 105, 110, 67, 9});
  modulos_.redes[106] = 67;
  cfg_.ConverteRedeConfirmacao = 0;
  struct Caso {
    const char* nome;
    uint8_t classe, funcao;
    std::string dados;
    int esperado;
  } casos[] = {
      {"A5 = 105", 0x80, 0x10, "0301123456A5", 105},
      {"00 = 50 ligado", 0x81, 0x10, "030112345600", 50},
      {"B0 = 136 nunca ligado", 0x80, 0x10, "0301123456B0", 251},
      {"rede 09", 0x8F, 0x10, "030112345609", 9},
      {"46 sem modulo: o de 106", 0x84, 0x10, "030112345646", 67},
      {"codigo ilegivel", 0x80, 0x10, "0301123456a5", 251},
      {"dados curtos", 0x80, 0x10, "03011234565", 251},
      {"ZZ = 1035: alem da tabela", 0x80, 0x10, "0301123456ZZ", 251},
      {"F2 com 67 ligado", 0x80, 0xF2, "", 67},
      {"F3 com 110 ligado", 0x89, 0xF3, "", 110},
      {"classe 0x8A nao e confirmacao", 0x8A, 0x10, "0301123456A5", 251},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(Modulo(Pedido(c.classe, c.funcao, c.dados)), c.esperado) << c.nome;

  cfg_.ConverteRedeConfirmacao = 1;
  EXPECT_EQ(Modulo(Pedido(0x80, 0x10, "030112345609")), 79);
  modulos_.ativos.erase(50);
  EXPECT_EQ(Modulo(Pedido(0x80, 0x10, "030112345600")), 251);
  modulos_.ativos.erase(110);
  EXPECT_EQ(Modulo(Pedido(0x80, 0xF3)), 251);
}

TEST_F(DespachoTest, ConfirmacaoVersao300PeloCampoDeRoteamento) {
  modulos_.Liga({12, 67, 105});
  // The routing fields name the module and leave the request.
  auto msg = Pedido(0x80, 0x10, Campos({"12", kAdm}) + "0301123456A5", kVersao0300);
  EXPECT_EQ(Modulo(msg), 12);
  EXPECT_EQ(Texto(std::span<const uint8_t>(msg).subspan(kPosDados)), "0301123456A5");
  EXPECT_EQ(wire::LeU16(msg, kPosTamDados), 12);

  // 800-899 stand for the payments module.
  EXPECT_EQ(Modulo(Pedido(0x80, 0x10, Campos({"850", kAdm}) + "0301123456A5", kVersao0300)), 67);
  // Routing field 0: the fields leave and the network code decides.
  msg = Pedido(0x80, 0x10, Campos({"0", kAdm}) + "0301123456A5", kVersao0300);
  EXPECT_EQ(Modulo(msg), 105);
  EXPECT_EQ(msg.size(), kTamCabecalhoPdv + 12);
  // A first field longer than 5 characters is no routing field.
  msg = Pedido(0x80, 0x10, "0301123456A5", kVersao0300);
  EXPECT_EQ(Modulo(msg), 105);
  EXPECT_EQ(msg.size(), kTamCabecalhoPdv + 12);
}

TEST_F(DespachoTest, TransacoesPorGrupoECodigo) {
  modulos_.Liga({1, 4, 11, 12, 16, 40, 67, 105, 110, 5});
  modulos_.redes = {{5, 5}, {46, 12}, {16, 16}};
  struct Caso {
    const char* nome;
    uint8_t classe, funcao;
    std::string dados;
    uint16_t versao;
    int esperado;
  } casos[] = {
      {"0x05", 1, 0x05, "", kVersao0205, 1},
      {"0x09 campo", 1, 0x09, Campos({"12"}), kVersao0205, 12},
      {"0x09 9999: todos", 1, 0x09, Campos({"9999"}), kVersao0205, 252},
      {"0x0D limitado", 1, 0x0D, Campos({"300"}), kVersao0205, 251},
      {"abertura: todos", 1, 0x01, "", kVersao0205, 252},
      {"0x3A A5", 1, 0x3A, Campos({"0301123456A5"}), kVersao0205, 105},
      {"0x3A ilegivel", 1, 0x3A, Campos({"03011234"}), kVersao0205, 251},
      {"0x2F", 1, 0x2F, "", kVersao0205, 4},
      {"0x41 campo", 1, 0x41, Campos({"12"}), kVersao0205, 12},
      {"0x41 CMT", 1, 0x41, Campos({"12", "CMT:4012888888881881"}), kVersao0205, 251},
      {"0x50 campo seguinte", 2, 0x50, Campos({"x", "12"}), kVersao0205, 12},
      {"0x51", 1, 0x51, "", kVersao0205, 11},
      {"0x63 byte do campo", 1, 0x63, Campos({"\x05"}), kVersao0205, 5},
      {"0x63 byte alem da tabela", 1, 0x63, Campos({"\xFF"}), kVersao0205, 251},
      {"0x61 campo", 1, 0x61, Campos({"16"}), kVersao0205, 16},
      {"0x73 cheque 16", 1, 0x73, "", kVersao0205, 16},
      {"0xFF", 1, 0xFF, "", kVersao0205, 40},
      {"0xF1 rede 46", 1, 0xF1, "", kVersao0205, 12},
      {"0xF3", 1, 0xF3, "", kVersao0205, 110},
      {"servico 9: rede 5", 1, 0xF0, Campos({"9"}), kVersao0205, 5},
      {"servico 23: proximo campo", 1, 0xF0, Campos({"23", "16"}), kVersao0205, 16},
      {"servico 7", 1, 0xF0, Campos({"7"}), kVersao0205, 251},
      {"servico 9, 0x300: terceiro campo", 1, 0xF0, Campos({"0", kAdm, "9"}), kVersao0300, 5},
      {"grupo 0x80 na classe 1", 1, 0x85, "", kVersao0205, 251},
      {"0x300 campo 12", 1, 0x10, Campos({"12", kAdm}), kVersao0300, 12},
      {"0x300 campo 850", 1, 0x10, Campos({"850", kAdm}), kVersao0300, 67},
      {"0x300 campo 901", 2, 0x10, Campos({"901", kAdm}), kVersao0300, 901},
      {"0x300 campo 300: pelo grupo", 1, 0x51, Campos({"300", kAdm}), kVersao0300, 11},
      {"modulo nunca ligado", 1, 0x09, Campos({"13"}), kVersao0205, 251},
      {"numero negativo", 1, 0x09, Campos({"-3"}), kVersao0205, 251},
      {"classe 5", 5, 0x05, "", kVersao0205, 251},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(Modulo(Pedido(c.classe, c.funcao, c.dados, c.versao)), c.esperado) << c.nome;
}

// The console line of a cancellation by identifier shows its first field: a track sent
// there leaves masked.
TEST_F(DespachoTest, LinhaDoCancelamentoPorIdentificadorMascaraOCartao) {
  modulos_.Liga({105});
  ::testing::internal::CaptureStdout();
  Modulo(Pedido(1, 0x3A, Campos({"6062829000000541=2912101000000"}), kVersao0205));
  const std::string linha = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(linha.find("Dados CANCELAMENTO_CREDITO_IDENTIF: 606282******0541=2912101******/"),
            std::string::npos)
      << linha;
  EXPECT_EQ(linha.find("6062829000000541"), std::string::npos);
}

// Card requests go to the network of the BIN chains: the credit chain for groups 0x10
// and 0x30, the debit chain for 0x20.
TEST_F(DespachoTest, CadeiaBinDecidePedidosDeCartao) {
  modulos_.Liga({5, 60, 125});
  const std::string credito = Campos({"5105105105105100=2512"});
  const std::string debito = Campos({"6070123456789012"});
  EXPECT_EQ(Modulo(Pedido(1, 0x10, credito, kVersao0205, 0)), 5);
  EXPECT_EQ(Modulo(Pedido(1, 0x34, credito, kVersao0205, 0)), 5);
  EXPECT_EQ(Modulo(Pedido(2, 0x21, debito, kVersao0205, 0)), 60);

  // No card field within the data: no module.
  EXPECT_EQ(Modulo(Pedido(1, 0x10, credito, kVersao0205, -1)), 251);
  EXPECT_EQ(Modulo(Pedido(1, 0x10, credito, kVersao0205, 200)), 251);
  EXPECT_EQ(Modulo(Pedido(1, 0x10, "", kVersao0205, 0)), 251);

  // The chain's answer still passes the final checks; a version-0x300 routing field
  // skips the chain.
  modulos_.ativos.erase(5);
  EXPECT_EQ(Modulo(Pedido(1, 0x10, credito, kVersao0205, 0)), 251);
  EXPECT_EQ(Modulo(Pedido(1, 0x10, Campos({"125", kAdm}) + credito, kVersao0300, 0)), 125);
}

TEST_F(DespachoTest, VerificacoesFinais) {
  // 55 passes unlinked; any other unlinked number below 250 does not.
  EXPECT_EQ(Modulo(Pedido(1, 0x09, Campos({"55"}))), 55);
  EXPECT_EQ(Modulo(Pedido(1, 0x09, Campos({"56"}))), 251);
  EXPECT_EQ(Modulo(Pedido(1, 0x09, Campos({"0"}))), 251);
  // Numbers above 249 stay for the send step to refuse.
  EXPECT_EQ(Modulo(Pedido(1, 0x09, Campos({"300"}))), 300);
  // A 0x4x request with a "CMT:" field, even when routed by its version-0x300 field.
  modulos_.Liga({12});
  EXPECT_EQ(Modulo(Pedido(1, 0x42, Campos({"12", kAdm, "CMT:123456789012"}), kVersao0300)), 251);
  EXPECT_EQ(Modulo(Pedido(1, 0x42, Campos({"12", kAdm, "123456789012"}), kVersao0300)), 12);
}

TEST_F(DespachoTest, ConsultasDoGrupo70) {
  // No cheque network configured: 0x79 goes to module 1, 0x72 to none.
  modulos_.Liga({1, 14, 24});
  EXPECT_EQ(Modulo(Pedido(1, 0x79)), 1);
  EXPECT_EQ(Modulo(Pedido(1, 0x72)), 251);
  EXPECT_EQ(Modulo(Pedido(1, 0x7C, Campos({"24"}))), 24);

  // A network served by its own module.
  modulos_.redes = {{24, 24}, {14, 14}, {9, 14}};
  EXPECT_EQ(Modulo(Pedido(1, 0x72)), 24);  // 9 maps to another module
  EXPECT_EQ(Modulo(Pedido(1, 0x79)), 24);

  // consultacheque.ini, when it existed at start-up: the company's section, else [Geral].
  raiz_.Escreve("config/consultacheque.ini",
                "[00000001]\r\nTransacao72=14\r\n[Geral]\r\nTransacao70=14\r\nTransacao72=24\r\n");
  EXPECT_EQ(Modulo(Pedido(1, 0x72)), 24);  // not read before the switch
  cfg_.ConsultaChequeHabilitada = true;
  EXPECT_EQ(Modulo(Pedido(1, 0x72)), 14);
  EXPECT_EQ(Modulo(Pedido(1, 0x70)), 14);
  EXPECT_EQ(Modulo(Mensagem(1, 0x72, "00000002", "00000011")), 24);

  // acsp.ini blocks a terminal's 0x76.
  raiz_.Escreve("config/acsp.ini", "[Bloqueios]\r\n00000011=1\r\n");
  EXPECT_EQ(Modulo(Pedido(1, 0x76)), 251);
  EXPECT_EQ(Modulo(Mensagem(1, 0x76, "00000001", "00000012")), 14);
}

TEST_F(DespachoTest, RoteamentoGift) {
  modulos_.Liga({30, 31, 32});
  const auto gift = [](const std::string& dados) { return Pedido(1, 0xF7, dados); };
  EXPECT_EQ(Modulo(gift(Campos({"a", "b", "10", "CARTAOX"}))), 251);  // no file

  raiz_.Escreve("config/confrotgift.ini", "[Roteamento]\r\n*=30\r\nCARTAOY=32\r\n");
  raiz_.Escreve("config/empresas/00000001/confrotgift.ini", "[Roteamento]\r\nCARTAOX=31\r\n");
  EXPECT_EQ(Modulo(gift(Campos({"a", "b", "10", "CARTAOX"}))), 31);  // the company's key
  EXPECT_EQ(Modulo(gift(Campos({"a", "b", "10", "CARTAOY"}))), 32);  // general file
  EXPECT_EQ(Modulo(gift(Campos({"a", "b", "11", "CARTAOX"}))), 30);  // key "*"
  EXPECT_EQ(Modulo(gift(Campos({"a", "b"}))), 251);                  // no third field

  EXPECT_EQ(LeRoteamentoGift("00000001", "CARTAOX"), 31);
  EXPECT_EQ(LeRoteamentoGift("00000002", "CARTAOX"), 30);
  // A company code that could walk out of the directory never names a file.
  raiz_.Escreve("config/x/confrotgift.ini", "[Roteamento]\r\nCARTAOX=99\r\n");
  EXPECT_EQ(LeRoteamentoGift("../x/../", "CARTAOX"), 30);
}

// ---- The dispatch step ----------------------------------------------------------------------

TEST_F(DespachoTest, SemModuloRespostaDeErroPorClasseEGrupo) {
  struct Caso {
    uint8_t classe, funcao;
    const char* texto;
  } casos[] = {
      {1, 0x10, "Cartao nao configurado"}, {1, 0x72, "Consulta invalida"},
      {1, 0xF0, "Modulo nao configurado"}, {1, 0x41, "Erro leitura cartao"},
      {2, 0x10, "Rede Invalida"},          {0x80, 0x10, "Rede Invalida"},
  };
  for (const Caso& c : casos) {
    transporte_.respostas.clear();
    Despacha(Pedido(c.classe, c.funcao, Campos({"7"}), kVersao0205, c.funcao == 0x10 ? 0 : -1));
    const Resposta r = UnicaResposta();
    EXPECT_EQ(r.classe(), 0xFF) << c.texto;
    EXPECT_EQ(r.TextoD(), c.texto);
    EXPECT_EQ(r.CodigoH(), "S1");
    EXPECT_EQ(r.conexao, 7);
  }
  // A terminal code without its first byte.
  transporte_.respostas.clear();
  auto msg = Pedido(1, 0x05);
  msg[kPosTerminal] = 0;
  modulos_.Liga({1});
  Despacha(msg);
  EXPECT_EQ(UnicaResposta().TextoD(), "* Msg Invalida *");
  EXPECT_TRUE(modulos_.envios.empty());
}

TEST_F(DespachoTest, ConfirmacaoRede00SemModulo50RespondeRedeInvalida) {
  Despacha(Pedido(0x80, 0x10, "030112345600"));
  EXPECT_EQ(UnicaResposta().TextoD(), "Rede Invalida");
  EXPECT_TRUE(modulos_.envios.empty());

  transporte_.respostas.clear();
  modulos_.Liga({50});
  Despacha(Pedido(0x80, 0x10, "030112345600"));
  ASSERT_EQ(modulos_.envios.size(), 1u);
  EXPECT_EQ(modulos_.envios[0].modulo, 50);
  EXPECT_TRUE(modulos_.envios[0].comSessao);
  EXPECT_TRUE(transporte_.respostas.empty());
}

TEST_F(DespachoTest, ModuloDesconectadoOuEnvioFalho) {
  modulos_.ativos = {12};  // linked once, not connected now
  Despacha(Pedido(1, 0x09, Campos({"12"})));
  EXPECT_EQ(UnicaResposta().TextoD(), "Rede Invalida");
  transporte_.respostas.clear();
  Despacha(Pedido(2, 0x09, Campos({"12"})));  // other classes get nothing
  EXPECT_TRUE(transporte_.respostas.empty());
  Despacha(Pedido(1, 0x09, Campos({"300"})));  // a number no link has
  EXPECT_EQ(UnicaResposta().TextoD(), "Rede Invalida");
  EXPECT_TRUE(modulos_.envios.empty());

  transporte_.respostas.clear();
  modulos_.conectados = {12};
  modulos_.falhaEnvio = true;
  Despacha(Pedido(2, 0x09, Campos({"12"})));
  EXPECT_EQ(modulos_.envios.size(), 1u);
  EXPECT_EQ(UnicaResposta().TextoD(), "Rede Invalida");
}

// No card is refused as repeated (the control is still to come); the card field is
// adjusted for class 1 only.
TEST_F(DespachoTest, AjusteDoCampoSoNaClasse1) {
  modulos_.Liga({5});
  // Network 5 takes track 1: only the tail's trailing blanks go.
  const std::string cartao =
      Campos({"5105105105105100=2512101123\x04" "B5105105105105100^N^2512101   "});
  const auto venda = Pedido(1, 0x10, cartao, kVersao0205, 0);
  const auto consulta = Pedido(2, 0x10, cartao, kVersao0205, 0);
  Despacha(venda);
  Despacha(consulta);
  ASSERT_EQ(modulos_.envios.size(), 2u);
  EXPECT_TRUE(transporte_.respostas.empty());
  EXPECT_EQ(modulos_.envios[0].msg.size(), venda.size() - 3);
  EXPECT_EQ(modulos_.envios[1].msg, consulta);
}

TEST_F(DespachoTest, DifusaoAberturaEFechamento) {
  modulos_.Liga({1, 51, 200});
  modulos_.ativos.insert(8);  // linked once, not connected: not sent
  const auto abertura = Pedido(1, 0x01, Campos({"Emv"}));
  Despacha(abertura);
  ASSERT_EQ(modulos_.envios.size(), 3u);
  for (const auto& e : modulos_.envios) {
    EXPECT_EQ(e.msg[kPosCodigoFuncao], 0x03);
    EXPECT_FALSE(e.comSessao);
    EXPECT_TRUE(std::equal(e.msg.begin() + 4, e.msg.end(), abertura.begin() + 4));
  }
  EXPECT_EQ(modulos_.envios[0].modulo, 1);
  EXPECT_EQ(modulos_.envios[2].modulo, 200);
  // Answered here: the company has no file, so the answer is the "S5" error.
  ASSERT_EQ(transporte_.respostas.size(), 1u);
  EXPECT_EQ(transporte_.respostas[0].CodigoH(), "S5");

  modulos_.envios.clear();
  Despacha(Pedido(1, 0x02));
  ASSERT_EQ(modulos_.envios.size(), 3u);
  EXPECT_EQ(modulos_.envios[0].msg[kPosCodigoFuncao], 0x04);
  ASSERT_EQ(transporte_.respostas.size(), 2u);
  EXPECT_EQ(transporte_.respostas[1].TextoD(), "Terminal Fechado");

  // Other broadcast codes get no local answer.
  modulos_.envios.clear();
  Despacha(Pedido(1, 0x09, Campos({"9999"})));
  EXPECT_EQ(modulos_.envios.size(), 3u);
  EXPECT_EQ(transporte_.respostas.size(), 2u);
}

TEST_F(DespachoTest, DifusaoLongaVaiCortadaEmCamposInteiros) {
  modulos_.Liga({3});
  const std::string a(600, 'a'), b(500, 'b');
  const auto longa = Pedido(1, 0x01, Campos({a, b}));
  Despacha(longa);
  ASSERT_EQ(modulos_.envios.size(), 1u);
  const auto& copia = modulos_.envios[0].msg;
  EXPECT_EQ(copia.size(), kTamCabecalhoPdv + 601);
  EXPECT_EQ(wire::LeU16(copia, kPosTamDados), 601);
  EXPECT_EQ(transporte_.respostas.size(), 1u);  // the open is answered once

  std::vector<uint8_t> corte;
  // 30 + 993 + NUL = 1024: the field no longer fits below 1024.
  EXPECT_EQ(CortaMensagemDifusao(Pedido(1, 1, Campos({std::string(993, 'x')})), corte), 30u);
  EXPECT_EQ(CortaMensagemDifusao(Pedido(1, 1, Campos({std::string(992, 'x')})), corte), 1023u);
  // A last field without its NUL is no whole field.
  EXPECT_EQ(CortaMensagemDifusao(Pedido(1, 1, Campos({"ab"}) + "cd"), corte), 33u);
}

// 901 goes to the PIN-pad monitor, linked or not; while no monitor link exists it refuses
// every request, and the terminal gets the monitor's error.
TEST_F(DespachoTest, MonitorPinPad) {
  Despacha(Pedido(1, 0xF0, Campos({"901", kAdm}), kVersao0300));
  const Resposta r = UnicaResposta();
  EXPECT_EQ(r.classe(), 1);
  EXPECT_EQ(r.CodigoH(), "S1");
  EXPECT_EQ(r.TextoD(), "Erro modulo monitor pinpad");

  // With HabilitaEnvioDPinMonitPinPad a class-1 request for module 5 also goes to the
  // monitor; its refusal is no matter: the request goes to module 5.
  transporte_.respostas.clear();
  modulos_.Liga({5});
  modulos_.redes[5] = 5;
  cfg_.HabilitaEnvioDPinMonitPinPad = 1;
  Despacha(Pedido(1, 0xF0, Campos({"9"})));
  Despacha(Pedido(2, 0xF0, Campos({"9"})));
  EXPECT_EQ(modulos_.envios.size(), 2u);
  EXPECT_TRUE(transporte_.respostas.empty());
}

// A peripheral request for module 55 whose fields are not those of a re-routing stays
// with it.
TEST_F(DespachoTest, PerifericoFicaNoModuloEscolhido) {
  modulos_.Liga({55, 190});
  modulos_.redes[55] = 55;
  Despacha(Pedido(1, 0xF0, Campos({"25"})));
  ASSERT_EQ(modulos_.envios.size(), 1u);
  EXPECT_EQ(modulos_.envios[0].modulo, 55);
}

TEST_F(DespachoTest, ConfirmacaoLocalDevolveOCabecalhoAoTerminal) {
  modulos_.Liga({5, 125});
  auto msg = Mensagem(0x82, 0x10, "********", "00000011", "0301123456" "05");
  Despacha(msg);
  ASSERT_EQ(modulos_.envios.size(), 1u);
  EXPECT_EQ(modulos_.envios[0].modulo, 5);
  EXPECT_EQ(modulos_.envios[0].msg[kPosClasse], 0x80);
  EXPECT_EQ(Texto(std::span<const uint8_t>(modulos_.envios[0].msg).subspan(kPosEmpresa, 8)),
            "00000000");
  const Resposta r = UnicaResposta();
  std::vector<uint8_t> esperado(msg.begin(), msg.begin() + kTamCabecalhoPdv);
  wire::GravaU16(esperado, kPosTamDados, 0);
  EXPECT_EQ(r.msg, esperado);  // class 0x82, "********", no data

  // Class 0x86 for module 125 is sent without acknowledgement.
  transporte_.respostas.clear();
  Despacha(Pedido(0x86, 0x10, "0301123456" "AP"));  // network 125
  EXPECT_EQ(modulos_.envios.back().modulo, 125);
  EXPECT_TRUE(transporte_.respostas.empty());

  // No acknowledgement when the send failed.
  modulos_.falhaEnvio = true;
  Despacha(Pedido(0x82, 0x10, "030112345605"));
  EXPECT_TRUE(transporte_.respostas.empty());
}

TEST_F(DespachoTest, Versao400SoParaModulo1a249Conectado) {
  modulos_.Liga({12});
  auto Msg0400 = [](uint16_t modulo) {
    std::vector<uint8_t> m(40, '0');
    wire::GravaU16(m, 0, 0x400);
    m[2] = 1;
    wire::GravaU16(m, kPos0400Modulo, modulo);
    return m;
  };
  for (uint16_t modulo : {uint16_t{0}, uint16_t{250}, uint16_t{251}, uint16_t{901},
                          uint16_t{0xFFFF}, uint16_t{13}}) {
    TravaPedidos t(mtxPedidos_);
    auto m = Msg0400(modulo);
    despacho_.Despacha0400(*ctx_, t, m, sessao_, modulo);
  }
  EXPECT_TRUE(modulos_.envios0400.empty());
  {
    TravaPedidos t(mtxPedidos_);
    auto m = Msg0400(12);
    despacho_.Despacha0400(*ctx_, t, m, sessao_, 12);
  }
  ASSERT_EQ(modulos_.envios0400.size(), 1u);
  EXPECT_EQ(modulos_.envios0400[0].modulo, 12);
  EXPECT_TRUE(transporte_.respostas.empty());
}

// Through the intake: a terminal's sale reaches the module's queue.
TEST_F(DespachoTest, DaRecepcaoAoModulo) {
  modulos_.Liga({12});
  Recebe(Pedido(1, 0x09, Campos({"12"})));
  ASSERT_EQ(modulos_.envios.size(), 1u);
  EXPECT_EQ(modulos_.envios[0].modulo, 12);
  Recebe(Pedido(1, 0x09, Campos({"13"})));
  EXPECT_EQ(UnicaResposta().TextoD(), "Cartao nao configurado");
}

// The modules over the module links' context: its tables decide, numbers from
// messages never reach them unbounded, and local replies lose the disabled items.
TEST_F(DespachoTest, SobreOContextoDosLinks) {
  TextosVersao versao;
  struct SemFim : EncerramentoLinks {
    void Encerra(int) override { ADD_FAILURE() << "no queue breaks here"; }
  } fim;
  ContextoModulos links(*ctx_, cfg_, versao, bins_, fim);
  links.TabRedeModulo()[5] = 12;
  links.DefineModuloAtivo(12);
  ModulosPorLinks modulos(links);
  DespachoLanvek despacho(cfg_, versao_, bins_, modulos);
  auto modulo = [&](std::vector<uint8_t> msg) {
    TravaPedidos t(mtxPedidos_);
    return despacho.ObtemNumeroModulo(*ctx_, t, sessao_, msg);
  };
  EXPECT_EQ(modulo(Pedido(1, 0xF0, Campos({"9"}))), 12);          // service 9: network 5
  EXPECT_EQ(modulo(Pedido(1, 0x63, Campos({"\x05"}))), 12);
  EXPECT_EQ(modulo(Pedido(1, 0x63, Campos({"\xFA"}))), 251);       // byte 250
  EXPECT_EQ(modulo(Pedido(0x80, 0x10, "0301123456A5")), 251);      // 105 never linked
  // Linked but not connected: class 1 gets "Rede Invalida", nothing is written.
  {
    TravaPedidos t(mtxPedidos_);
    auto msg = Pedido(1, 0xF0, Campos({"9"}));
    despacho.Despacha(*ctx_, t, msg, sessao_);
  }
  EXPECT_EQ(UnicaResposta().TextoD(), "Rede Invalida");

  ctx_->servicosDesabilitados.desabilitado['9'] = true;
  ctx_->servicosDesabilitados.carregados = true;
  transporte_.respostas.clear();
  {
    TravaPedidos t(mtxPedidos_);
    const ItemResposta itens[] = {{'D', wire::ComoBytes("ok")}, {'9', wire::ComoBytes("1")}};
    MontaResposta(*ctx_, t, 0, Pedido(1, 0x15), sessao_, itens);
  }
  EXPECT_EQ(UnicaResposta().Item('D'), "ok");
  EXPECT_EQ(UnicaResposta().Item('9'), "");
}

// ---- Rules on the request's bytes --------------------------------------------------------------

TEST(RegrasDespacho, RetiraCamposRoteamento) {
  struct Caso {
    const char* nome;
    std::string dados;
    int16_t campoCartao;
    std::string dadosDepois;
    int16_t campoDepois;
  } casos[] = {
      {"cartao depois", Campos({"12", "Adm:x"}) + Campos({"4012"}), 9, Campos({"4012"}), 0},
      {"cartao adiante", Campos({"12", "Adm:x"}) + Campos({"a", "4012"}), 11, Campos({"a", "4012"}), 2},
      {"cartao nos campos", Campos({"12", "Adm:x"}) + Campos({"4012"}), 3, Campos({"4012"}), 3},
      {"sem cartao", Campos({"1", "2", "3"}), -1, Campos({"3"}), -1},
      {"so um campo", Campos({"12"}), 5, "", 0},
      {"segundo sem NUL", Campos({"12"}) + "Adm", 5, "", 0},
      {"sem dados", "", -1, "", 0},
  };
  for (const Caso& c : casos) {
    auto msg = Mensagem(1, 0x10, "00000001", "00000011", c.dados, c.campoCartao, kVersao0300);
    RetiraCamposRoteamento(msg);
    EXPECT_EQ(Texto(std::span<const uint8_t>(msg).subspan(kPosDados)), c.dadosDepois) << c.nome;
    EXPECT_EQ(wire::LeU16(msg, kPosTamDados), c.dadosDepois.size()) << c.nome;
    EXPECT_EQ(wire::LeI16(msg, kPosCampoCartao), c.campoDepois) << c.nome;
  }
}

TEST(RegrasDespacho, TemCampoCmt) {
  struct Caso {
    std::string dados;
    bool esperado;
  } casos[] = {
      {Campos({"CMT:1234"}), true},
      {Campos({"12", "CMT:1234"}), true},
      {Campos({"12", "xCMT:1234"}), false},
      {Campos({"12", "cmt:1234"}), false},
      {"12" + std::string(1, '\0') + "CMT", false},  // 3 bytes left: not looked at
      {"12" + std::string(1, '\0') + "CMT:", true},
      {"", false},
  };
  for (const Caso& c : casos)
    EXPECT_EQ(TemCampoCmt(Mensagem(1, 0x41, "00000001", "00000011", c.dados)), c.esperado)
        << c.dados;
  // The data length, not the bytes held, bounds the search.
  auto msg = Mensagem(1, 0x41, "00000001", "00000011", Campos({"12", "CMT:1"}));
  wire::GravaU16(msg, kPosTamDados, 3);
  EXPECT_FALSE(TemCampoCmt(msg));
}

}  // namespace
}  // namespace intake_teste
