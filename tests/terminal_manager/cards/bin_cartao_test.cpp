// The card around the BIN decision: card text extraction, validation, blocked BINs, the
// 4/125 rule, the track-1 refusal, the trimming of the track-1 tail, and the whole
// decision driven through the real dispatch.
#include "tests/terminal_manager/bin/bin_util.h"

#include <map>

#include "terminal_manager/intake/respostas_locais.h"
#include "terminal_manager/links/despacho.h"
#include "tests/terminal_manager/intake/intake_util.h"
#include "tests/terminal_manager/links/modulos_parados.h"

namespace bin_teste {
namespace {

// `trilha` receives the return value of ExtraiNumeroCartao, so one call gives the cases both the
// extracted text and the flag.
std::string Extrai(std::string_view campo, bool& trilha) {
  std::string cartao;
  trilha = ExtraiNumeroCartao(cartao, wire::ComoBytes(campo));
  return cartao;
}

TEST(CartaoTexto, ExtracaoDoCampo) {
  // The literal is split after \x04 because a hex escape takes every hex digit that follows:
  // "B5555..." would be swallowed into it. From this track the extraction keeps the number, '='
  // and the first seven characters after the second '^'.
  const std::string t1 = "\x04" "B5555555555554444^SILVA/JOSE^2512101000000";
  // Text ahead of the 0x04 wins if it fits: a 16-digit number there is returned and the track is
  // not used. When that text is empty after its prefix is removed, or is 41 characters long, the
  // track supplies the card. A malformed track then gives an empty text, not a partial number.
  struct Caso {
    const char* nome;
    std::string campo;
    std::string cartao;
    // True for text after "CMT:" as well as for a track 1 that was read. A bare "CMT:" stays as
    // ordinary text with false.
    bool trilha;
  } casos[] = {
      {"';' e trilha 2", ";5555555555554444=25121011234", "5555555555554444=25121011234", false},
      {"CMT:", "CMT:5555555555554444", "5555555555554444", true},
      {"CMT: curto", "CMT:", "CMT:", false},
      {"trilha 1", t1, "5555555555554444=2512101", true},
      {"trilha 1 com ';' e CMT:", ";CMT:" + t1, "5555555555554444=2512101", true},
      {"codigo de formato minusculo", "\x04" "b5555555555554444^N^2512101", "", false},
      {"numero de 11", "\x04" "B55555555555^N^2512101", "", false},
      {"numero de 20", "\x04" "B55555555555555555555^N^2512101", "", false},
      {"sem segundo '^'", "\x04" "B5555555555554444^N2512101", "", false},
      {"6 depois do nome", "\x04" "B5555555555554444^N^251210", "", false},
      {"CMT: e trilha 1 ruim", "CMT:\x04" "B1^N^2512101", "", false},
      {"texto antes do 0x04", "5555555555554444\x04" "B4111111111111111^N^2512101",
       "5555555555554444", false},
      {"41 caracteres", std::string(41, '5'), "", false},
      {"41 caracteres e trilha 1", std::string(41, '5') + t1, "5555555555554444=2512101", true},
      {"NUL termina o campo", std::string("4111111111111111\0" "9", 18), "4111111111111111", false},
      {"vazio", "", "", false},
  };
  for (const Caso& c : casos) {
    // Starts as the opposite of the expected flag, so a value left untouched would fail the case.
    bool trilha = !c.trilha;
    EXPECT_EQ(Extrai(c.campo, trilha), c.cartao) << c.nome;
    EXPECT_EQ(trilha, c.trilha) << c.nome;
  }
}

TEST(CartaoTexto, CodigosDeServico) {
  EXPECT_TRUE(ServicoCartaoNormal("101"));
  EXPECT_TRUE(ServicoCartaoNormal("620"));
  EXPECT_FALSE(ServicoCartaoNormal("301"));
  EXPECT_FALSE(ServicoCartaoNormal("111"));
  EXPECT_FALSE(ServicoCartaoNormal("1"));
  // The second argument changes the answer for some codes: "101" asks for a password when it is
  // true and not when it is false, while "201" does not ask even with true.
  EXPECT_TRUE(ServicoExigeSenha("120", false));
  EXPECT_TRUE(ServicoExigeSenha("227", false));
  EXPECT_FALSE(ServicoExigeSenha("101", false));
  EXPECT_TRUE(ServicoExigeSenha("101", true));
  EXPECT_TRUE(ServicoExigeSenha("501", true));
  EXPECT_FALSE(ServicoExigeSenha("201", true));
  // The service code is the three characters after the four-digit date that follows '=', so these
  // two cards differ in 301 against 101.
  EXPECT_TRUE(ServicoTrilha2Incomum("4111111111111111=2512301000"));
  EXPECT_FALSE(ServicoTrilha2Incomum("4111111111111111=2512101000"));
  EXPECT_FALSE(ServicoTrilha2Incomum("4111111111111111=2512301"));  // only 7 after '='
  // ServicoDoCartao is content with the seven characters that were too few for the check above:
  // "2512301" gives "301". With six the code is incomplete and the result is empty.
  EXPECT_EQ(ServicoDoCartao("4111111111111111=2512301"), "301");
  EXPECT_EQ(ServicoDoCartao("4111111111111111=251230"), "");
}

class CartaoTest : public BinTest {};

// A plain number needs 12 to 19 digits. Text with '=' needs 19 to 37 characters, and 38 pass when
// the last is '?': 16 + 1 + 20 makes 37, and the '?' one more. Networks 19 and 163 accept any text
// here, even an empty one, while 251 refuses a well-formed number.
TEST_F(CartaoTest, ValidacaoDoNumero) {
  struct Caso {
    const char* nome;
    std::string cartao;
    int rede;
    bool valido;
  } casos[] = {
      {"19 digitos", std::string(19, '4'), 5, true},
      {"20 digitos", std::string(20, '4'), 5, false},
      {"12 digitos", std::string(12, '4'), 5, true},
      {"11 digitos", std::string(11, '4'), 5, false},
      {"letra", "41111111111x1111", 5, false},
      {"trilha de 37", "4111111111111111=" + std::string(20, '1'), 5, true},
      {"trilha de 38 com '?'", "4111111111111111=" + std::string(20, '1') + "?", 5, true},
      {"trilha de 38 sem '?'", "4111111111111111=" + std::string(21, '1'), 5, false},
      {"trilha de 18", "4111111111111111=1", 5, false},
      {"trilha de 19", "4111111111111111=12", 5, true},
      {"rede 251", "4111111111111111", 251, false},
      {"rede isenta", "x", 19, true},
      {"rede isenta 163", "", 163, true},
      {"capacidade 8 do modulo", "x", 60, true},
  };
  // Has to be set before the loop: this flag is what lets "x" pass for 60, which is not exempt by
  // its number as 19 and 163 are.
  Ctx().flags.Liga(60, kFlagModuloNaoValidaCartao);
  for (const Caso& c : casos)
    EXPECT_EQ(ValidaNumeroCartao(Ctx(), c.cartao, c.rede), c.valido) << c.nome;
}

TEST_F(CartaoTest, BinsBloqueados) {
  EXPECT_FALSE(BinBloqueado(Ctx(), "4576123412341234", 5));  // no blocked ranges
  // Puts the parsed ranges straight into the context, so neither the file nor its switch is
  // needed. "*5" covers 50000000 to 59999999.
  Ctx().bloqueados = InterpretaBloqueioBins("*4576\n*5\n*4580\n");
  EXPECT_TRUE(BinBloqueado(Ctx(), "4576123412341234", 5));
  EXPECT_TRUE(BinBloqueado(Ctx(), "5999999999999999", 5));
  EXPECT_FALSE(BinBloqueado(Ctx(), "4577123412341234", 5));
  EXPECT_FALSE(BinBloqueado(Ctx(), "4576123412341234", 4));  // network 5 only
  EXPECT_FALSE(BinBloqueado(Ctx(), "4576123", 5));           // 7 characters
  // Eight characters are just enough to form the key compared with the ranges; the seven-character
  // card above cannot form one.
  EXPECT_TRUE(BinBloqueado(Ctx(), "45801234", 5));
}

TEST_F(CartaoTest, Visa4ETrilha1) {
  // While link 4 is not up the answer is true for a typed number, with no open entry and no ini
  // file needed. A card with '=' is refused even then.
  EXPECT_TRUE(EmpresaUsaVisa4(Ctx(), "EMP00001", "4111111111111111"));  // link 4 never started
  EXPECT_FALSE(EmpresaUsaVisa4(Ctx(), "EMP00001", "4111111111111111=2512101"));
  // From here the link no longer decides, and the answer depends on the company's open entry and
  // the ini file.
  modulos_.ativos.insert(4);
  EXPECT_FALSE(EmpresaUsaVisa4(Ctx(), "EMP00001", "4111111111111111"));  // no open entry
  // Keeps the shared BIN state of the entry, where the answer is cached, so that the test can look
  // at it below.
  auto e = Empresas().Abre("EMP00001");
  Empresas().Abre("EMP00002");
  raiz_.Escreve("config/EmpresasQueDevemUtilizarVisa4.ini", "[Empresas]\nEMP00001=1\n");
  EXPECT_TRUE(EmpresaUsaVisa4(Ctx(), "EMP00001", "4111111111111111"));
  EXPECT_FALSE(EmpresaUsaVisa4(Ctx(), "EMP00002", "4111111111111111"));
  EXPECT_EQ(e->usaVisa4.load(), 1);
  // The file now says the opposite, but usaVisa4 already holds 1 for this entry and is not read
  // again.
  raiz_.Escreve("config/EmpresasQueDevemUtilizarVisa4.ini", "[Empresas]\nEMP00001=0\n");
  EXPECT_TRUE(EmpresaUsaVisa4(Ctx(), "EMP00001", "4111111111111111"));  // cached

  for (int rede : {5, 57, 64, 125}) EXPECT_TRUE(RedeAceitaTrilha1(Ctx(), rede)) << rede;
  EXPECT_FALSE(RedeAceitaTrilha1(Ctx(), 4));
  EXPECT_FALSE(RedeAceitaTrilha1(Ctx(), 6));
  // Network 4 accepts track 1 just with this setting. The existing context sees the change without
  // being rebuilt.
  cfg_.VersaoVisanet = true;
  EXPECT_TRUE(RedeAceitaTrilha1(Ctx(), 4));
}

// A credit request whose card field is followed by one more field.
std::vector<uint8_t> Pedido(std::string_view cartao, std::string_view empresa = "EMP00001",
                            uint8_t funcao = 0x30) {
  std::string dados = "PARCELAS";
  dados.push_back('\0');
  // The offset counts from the start of the data: "PARCELAS" and its NUL put the card field at 9.
  // It must be taken before the card is appended.
  const int16_t pos = static_cast<int16_t>(dados.size());
  dados.append(cartao);
  dados.push_back('\0');
  // A field after the card makes any shift visible: when the card shrinks, these bytes must move
  // down intact.
  dados.append("FIM");
  dados.push_back('\0');
  return intake_teste::Mensagem(1, funcao, empresa, "00000011", dados, pos);
}

// Reads the field back through the header's offset, so a wrong offset or a lost terminator shows
// up as a wrong text.
std::string CampoCartaoDe(const std::vector<uint8_t>& msg) {
  std::span<const uint8_t> campo;
  EXPECT_TRUE(CampoCartaoMensagem(msg, campo));
  return std::string(campo.begin(), campo.end());
}

// The tail starts at the 0x04. Modules 4, 5 and 6 keep it here without its trailing blanks, while
// 51 loses it whole. For 5 the limit is 105 bytes with the 0x04 and the blanks counted: 1 + 102 +
// 2 stays, 1 + 105 goes. A '$' right after the 0x04 lets 4 keep a much longer tail. Without a 0x04
// nothing is cut, not even blanks.
TEST_F(CartaoTest, CaudaDaTrilha1) {
  const std::string cartao = "5555555555554444=2512101";
  const std::string cauda = "\x04" "B5555555555554444^N^2512101";
  struct Caso {
    const char* nome;
    int modulo;
    std::string campo;
    std::string resultado;
  } casos[] = {
      {"5: so os brancos", 5, cartao + cauda + "   ", cartao + cauda},
      {"5 sem brancos", 5, cartao + cauda, cartao + cauda},
      {"5: cauda de 106", 5, cartao + "\x04" + std::string(105, 'A'), cartao},
      {"5: cauda de 105", 5, cartao + "\x04" + std::string(102, 'A') + "  ", cartao + "\x04" + std::string(102, 'A')},
      {"modulo fora da lista", 51, cartao + cauda + "  ", cartao},
      {"4 com '$'", 4, cartao + "\x04$" + std::string(200, 'A'), cartao + "\x04$" + std::string(200, 'A')},
      {"4 sem '$'", 4, cartao + cauda + " ", cartao + cauda},
      {"6 servido por outro modulo", 6, cartao + cauda + " ", cartao + cauda},
      {"sem 0x04", 51, cartao + "   ", cartao + "   "},
      {"capacidade 4", 61, cartao + cauda + "  ", cartao + cauda + "  "},
  };
  // This flag leaves the field of module 61 entirely untouched, blanks included.
  Ctx().flags.Liga(61, kFlagModuloMantemTrilha);
  for (const Caso& c : casos) {
    std::vector<uint8_t> msg = Pedido(c.campo);
    const size_t antes = msg.size();
    AjustaCampoCartao(Ctx(), msg, c.modulo);
    EXPECT_EQ(CampoCartaoDe(msg), c.resultado) << c.nome;
    // The message must shrink by exactly what the card field lost; any other difference would mean
    // that bytes of neighbouring fields were dropped or left behind.
    const size_t removidos = antes - msg.size();
    EXPECT_EQ(removidos, c.campo.size() - c.resultado.size()) << c.nome;
    // The fields after the card field moved down; the data length follows.
    CabecalhoPdvLeitura cab;
    ASSERT_EQ(CabecalhoPdvLeitura::Abre(msg, cab), kMsgOk);
    EXPECT_EQ(cab.tamDados(), msg.size() - kTamCabecalhoPdv) << c.nome;
    EXPECT_EQ(std::string(msg.end() - 4, msg.end()), std::string("FIM\0", 4)) << c.nome;
  }
  modulos_.redes[6] = 1;  // network 6 served by module 1: the whole tail goes
  std::vector<uint8_t> msg = Pedido(cartao + cauda + " ");
  AjustaCampoCartao(Ctx(), msg, 6);
  EXPECT_EQ(CampoCartaoDe(msg), cartao);

  // A card-field offset beyond the data leaves the request as it is.
  std::vector<uint8_t> semCampo = intake_teste::Mensagem(1, 0x30, "EMP00001", "00000011",
                                                          std::string("A\x04  \0", 5), 40);
  // The data holds a 0x04 and blanks that module 51 would have cut, so an unchanged copy shows
  // that the bad offset stopped the work before any byte moved.
  const std::vector<uint8_t> copia = semCampo;
  AjustaCampoCartao(Ctx(), semCampo, 51);
  EXPECT_EQ(semCampo, copia);
}

TEST_F(CartaoTest, DecisaoCompleta) {
  // Each pair links the network and the module, so a refusal in the cases below is not due to a
  // link being down.
  modulos_.Liga({{4, 4}, {5, 5}, {6, 6}, {125, 125}, {60, 60}});
  // The prefixes 5105 and 4111 are not in this table, so networks 5 and 4 are found by other steps
  // of the decision. 6125 is in both lists, which lets credit and debit be compared on one number.
  auto dinamica = std::make_shared<TabFaixasBin>();
  IncluiFaixaBin(kBinCredito, *dinamica, "6070", 60);
  IncluiFaixaBin(kBinCredito, *dinamica, "6060", 6);
  IncluiFaixaBin(kBinCredito, *dinamica, "6125", 125);
  IncluiFaixaBin(kBinDebito, *dinamica, "6125", 125);
  Ctx().binsDinamicos.Publica(dinamica);
  // All eight digits are given, so a single key is blocked. 5555555555554444 hits it, while
  // 5105105105105100, also of network 5, passes.
  Ctx().bloqueados = InterpretaBloqueioBins("*55555555\n");
  Empresas().Abre("EMP00001");
  raiz_.Escreve("config/EmpresasQueDevemUtilizarVisa4.ini", "[Empresas]\nEMP00001=1\n");

  // A refusal always comes with module 251. The 20-digit number begins with 6070, which has a
  // network, so it fails on its length and not for want of one. For 6125 the network found is 125,
  // which becomes 4; the typed credit card then returns to 125 because the company is listed in
  // the ini file, while debit stays at 4. "CMT:" counts as track 1, which network 5 accepts and 6
  // does not.
  struct Caso {
    const char* nome;
    std::string campo;
    bool debito;
    int modulo;
    RecusaCartao recusa;
  } casos[] = {
      {"Mastercard", "5105105105105100", false, 5, RecusaCartao::Nenhuma},
      {"nenhuma rede", "7777777777777777", false, 251, RecusaCartao::SemRede},
      {"numero de 20 digitos", "60701234567890123456", false, 251, RecusaCartao::CartaoInvalido},
      {"bin bloqueado", "5555555555554444", false, 251, RecusaCartao::BinBloqueado},
      {"digitado da empresa Visa4", "4111111111111111", false, 125, RecusaCartao::Nenhuma},
      {"de tarja fica 4", "4111111111111111=2512101123", false, 4, RecusaCartao::Nenhuma},
      {"125 vira 4 e volta a 125", "6125123456789012", false, 125, RecusaCartao::Nenhuma},
      {"debito: 125 vira 4", "6125123456789012", true, 4, RecusaCartao::Nenhuma},
      {"CMT: na rede 5 passa", "CMT:5105105105105100", false, 5, RecusaCartao::Nenhuma},
      {"CMT: na rede 6 nao", "CMT:6060123456789012", false, 251, RecusaCartao::Trilha1},
      {"trilha 1 na rede 60 nao", "\x04" "B6070123456789012^N^2512101", false, 251,
       RecusaCartao::Trilha1},
  };
  for (const Caso& c : casos) {
    const DecisaoCartao d =
        DecideRedeCartao(Ctx(), wire::ComoBytes(c.campo), "EMP00001", "00000011", c.debito);
    EXPECT_EQ(d.modulo, c.modulo) << c.nome;
    EXPECT_EQ(d.recusa, c.recusa) << c.nome;
  }
}

// ---- Through the dispatch ---------------------------------------------------------------------

// The modules behind the dispatch and the BIN chains: the same stand-in, every send recorded.
class ModulosGravados : public ModulosBin {
 public:
  int EnviaMsgZelto(ContextoRecepcao&, const TravaPedidos&, int m, std::vector<uint8_t>& msg,
                    SessaoPdv*, bool) override {
    // Stores a copy of the message as it reaches the send, so the tests see the card field after
    // its trimming.
    envios.push_back({m, msg});
    return 1;
  }
  std::vector<std::pair<int, std::vector<uint8_t>>> envios;
};

// Runs the real dispatch over a BIN context of its own, not the one BinTest builds. The receiving
// fixture supplies the lock, the version and the transport that collects local replies.
class DespachoCartaoTest : public intake_teste::RecepcaoTest {
 protected:
  void SetUp() override {
    // The base set-up comes first because ctx_ is used on the next line.
    RecepcaoTest::SetUp();
    ctx_->despacho = &despacho_;
    sessao_.conexao = 7;
    binsCtx_.modulos = &modulos_;
    modulos_.Liga({{5, 5}, {6, 6}, {60, 60}});
    // The two prefixes are in different lists, 6060 for credit and 6070 for debit, so the module
    // chosen also tells which list was searched.
    auto t = std::make_shared<TabFaixasBin>();
    IncluiFaixaBin(kBinCredito, *t, "6060", 6);
    IncluiFaixaBin(kBinDebito, *t, "6070", 60);
    binsCtx_.binsDinamicos.Publica(t);
  }
  // Takes the message by value because the dispatch may shorten it, and holds the request lock for
  // the whole call, as Despacha takes the lock as an argument.
  void Despacha(std::vector<uint8_t> msg) {
    TravaPedidos t(mtxPedidos_);
    despacho_.Despacha(*ctx_, t, msg, sessao_);
  }

  // The order of these members matters: they are built from top to bottom, and binsCtx_ and
  // despacho_ receive the ones declared above them.
  ConfigLanvek cfg_;
  ContextoBins binsCtx_{cfg_};
  ModulosGravados modulos_;
  DespachoLanvek despacho_{cfg_, versao_, binsCtx_, modulos_};
  SessaoPdv sessao_;
};

TEST_F(DespachoCartaoTest, CartaoDecideOModuloETrilhaECortada) {
  // Ends in three blanks. Module 5 keeps the tail, so the expected field lacks just those three
  // characters.
  const std::string cauda = "\x04" "B5105105105105100^N^2512101   ";
  Despacha(Pedido("5105105105105100=2512101123" + cauda, "EMP00001", 0x30));
  ASSERT_EQ(modulos_.envios.size(), 1u);
  EXPECT_EQ(modulos_.envios[0].first, 5);
  EXPECT_EQ(CampoCartaoDe(modulos_.envios[0].second),
            "5105105105105100=2512101123" + cauda.substr(0, cauda.size() - 3));

  // Function 0x20 makes this a debit request, and 6070 is in the debit list alone; reaching module
  // 60 shows that the function code selected the list.
  Despacha(Pedido("6070123456789012", "EMP00001", 0x20));  // debit group
  ASSERT_EQ(modulos_.envios.size(), 2u);
  EXPECT_EQ(modulos_.envios[1].first, 60);
  // Both requests went to a module, so the dispatch must not have answered the terminal itself.
  EXPECT_TRUE(transporte_.respostas.empty());
}

TEST_F(DespachoCartaoTest, CartaoRecusadoRecebeARespostaDeErro) {
  // The dispatch answers every refusal of a class-1 card request by its function group.
  for (const std::string& campo : {std::string("7777777777777777"),  // no network
                                   std::string("60601234567890123456"),  // ValidaNumeroCartao
                                   std::string("CMT:6060123456789012")}) {
    // Drops the reply of the previous card, so the size check counts what this one request
    // produced.
    transporte_.respostas.clear();
    Despacha(Pedido(campo));
    ASSERT_EQ(transporte_.respostas.size(), 1u) << campo;
    EXPECT_EQ(transporte_.respostas[0].TextoD(), "Cartao nao configurado") << campo;
    EXPECT_EQ(transporte_.respostas[0].CodigoH(), "S1") << campo;
  }
  // Checked after all three cards: a refused request is answered locally and must not be sent to a
  // module as well.
  EXPECT_TRUE(modulos_.envios.empty());
}

}  // namespace
}  // namespace bin_teste
