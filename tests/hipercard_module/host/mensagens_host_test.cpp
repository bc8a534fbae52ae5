// Host request messages: every definition built by montamsg and MontaMsgConfirmacao,
// read back with the module's codec, checked element by element, and handed to the
// host stand-in, which must accept each of them. Sales and cancellations read the
// terminal's request data; cancellations find their sale in the real transaction log.
#include "hipercard_module/host/mensagens_host.h"

#include <algorithm>
#include <ctime>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basico/os2/tempo.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/expiracao_pendentes.h"
#include "hipercard_module/host/quadros_host.h"
#include "hipercard_module/iso8583/codec_iso.h"
#include "hipercard_module/terminal/fluxo.h"
#include "txlog/escritor_log.h"
#include "txlog/leitor_log.h"
#include "tests/comum/raiz_util.h"
#include "tests/comum/relogio_util.h"
#include "tests/txlog/grava_log_util.h"
#include "tests/hipercard_module/host_processo.h"
#include "tests/hipercard_module/modulo_util.h"
#include "wire/servico_resposta.h"

namespace {

using teste_host::Ambiente;
using teste_host::HostProcesso;
using teste_host::V;

const std::string kEmpresa = "EMPRESA1";
const std::string kEstab = "123456789012345";
const std::string kPan = "4123456789012345";
// Track 2 data: the card number, '=', then the expiry as YYMM, so 2912 is December 2029 and lies
// well after the fixed clock of March 2024. Typed sales send the same expiry as MMYY, "1229", and
// the cases expect it turned round to "2912" in element 14.
const std::string kTrilha = kPan + "=2912101123456789";

// Kept outside the fixture because Relogio, the function handed to DefineRelogioZelto, takes no
// argument through which the time could reach it. SetUp sets it again before each test.
time_t g_relogio = 0;
time_t Relogio() { return g_relogio; }

// NUL-terminated request fields.
std::string Dados(const std::vector<std::string>& campos) {
  std::string d;
  // An empty field still adds its NUL, so the fields after it keep their positions: {"", "1"}
  // becomes NUL, '1', NUL. Leaving empty fields out would shift the rest of the request.
  for (const std::string& c : campos) d += c + '\0';
  return d;
}

// A message read back with the module's codec.
struct Lida {
  // Stays false when the codec cannot split the message, and then the other members keep their
  // empty defaults. Tests check it first, so that a broken message is not reported as a long list
  // of absent elements.
  bool valida = false;
  std::string mti;
  bool secundario = false;
  size_t restantes = 0;
  std::map<int, std::string> campos;  // 2-128

  // Gives the exact set of elements, so a comparison fails on one too many as well as on one
  // missing. Element 1, the secondary bitmap, is not in it because Le starts at 2; the member
  // secundario tells whether it is there.
  std::set<int> Numeros() const {
    std::set<int> n;
    for (const auto& [c, v] : campos) n.insert(c);
    return n;
  }
  // Unlike the operator of std::map it inserts nothing, and it tells an absent element from one
  // that is present and empty. The cancellation by NSU depends on this: its element 32 must be
  // present with the value "".
  std::string operator[](int c) const {
    const auto i = campos.find(c);
    return i == campos.end() ? "<ausente>" : i->second;
  }
};

// Returns at the first failure with valida still false. The MTI and the elements are copied into
// strings of their own, because texto and m end with this function while the result lives on in
// the test.
Lida Le(const MensagemHost& msg) {
  Lida l;
  const std::string texto(msg.bytes.begin(), msg.bytes.end());
  MensagemRecebidaIso m;
  if (SeparaMensagemIso(texto, m) != FalhaIso::kNenhuma) return l;
  l.valida = true;
  l.mti = std::string(m.Mti());
  l.secundario = m.BitmapSecundario();
  l.restantes = m.BytesRestantes();
  for (int c = 2; c <= 128; ++c)
    if (m.Presente(c)) l.campos[c] = std::string(m.Campo(c));
  return l;
}

// Reads the raw bytes at a position the builder recorded. kSemCampoHost marks an element the
// message does not have; it is tested before the addition, and it and ranges past the end give
// "<fora>" instead of a read outside the vector.
std::string Texto(const MensagemHost& m, size_t pos, size_t n) {
  if (pos == kSemCampoHost || pos + n > m.bytes.size()) return "<fora>";
  return std::string(m.bytes.begin() + pos, m.bytes.begin() + pos + n);
}

// Common ground of the message tests: a fresh product root, a module context, a fixed clock and
// one current company. A typical test puts a request in the context with Pedido, builds through
// Monta or MontaLida, and then checks both the bytes read back by Le and what the builder left in
// ctx_.
class MensagensParaHost : public ::testing::Test {
 protected:
  void SetUp() override {
    // 5 March 2024, 13:45:00 local time. The expected values follow from it: "0305134500" in
    // element 7, "134500" in 12, "0305" in 13, and the month against which card expiries are
    // judged.
    g_relogio = HoraLocalTeste(2024, 3, 5, 13, 45, 0);
    DefineRelogioZelto(Relogio);
    ASSERT_EQ(DefineEstrLog(ctx_.log, DefinicaoLog{"dat", 214, 51, 57, 20}), 0);
    ctx_.enderecoHost = "51";
    // The undo message takes its element 11 from this counter, while sales and cancellations leave
    // that to the log. The value has six digits already, so the tests can compare it with
    // std::to_string without padding.
    ctx_.contadorStan = 980825;
    DefineEmpresa(kEmpresa, 0, 500);
  }
  // Takes the fixed clock out again; otherwise a test that runs later in the same process would
  // start with the time set here.
  void TearDown() override { DefineRelogioZelto(nullptr); }

  // The company's blocks made current: currency, fee limit, establishment, option word.
  void DefineEmpresa(const std::string& empresa, uint8_t moeda, uint16_t taxaServico) {
    // Both blocks are written by offset, as the module keeps them, and start at zero. What is not
    // set here therefore reads as zero, including the byte after the 15 characters of the
    // establishment.
    std::vector<uint8_t> conf(kTamConfEmpresa, 0);
    conf[kConfTimeout] = 45;
    const std::string opcoes = "12AB34CD";
    std::copy(opcoes.begin(), opcoes.end(), conf.begin() + kConfPalavraOpcoes);
    std::vector<uint8_t> params(kTamParametrosEmpresa, 0);
    params[kParamCodigoMoeda] = moeda;
    // Low byte first: the usual limit of 500 is 0x01F4 and is stored as F4 01. Swapping the two
    // lines' offsets would give another limit and change which fees are accepted.
    params[kParamTaxaServico] = static_cast<uint8_t>(taxaServico & 0xFF);
    params[kParamTaxaServico + 1] = static_cast<uint8_t>(taxaServico >> 8);
    std::copy(kEstab.begin(), kEstab.end(), params.begin() + kParamEstabelecimento);
    ctx_.empresaCorrente.Define(empresa, conf, params);
  }

  // A request of the terminal in the request buffer, with a fresh record, as the flow
  // leaves them before the build.
  void Pedido(uint8_t funcao, const std::string& dados, const std::string& empresa = kEmpresa) {
    DefinePedido(ctx_, PedidoPdv(1, funcao, empresa, dados));
    // Many tests build several messages with one context. Without clearing the record, the
    // cardholder name and the cancellation block, a value left by the case before could pass for
    // one the current build was expected to write.
    ctx_.registro.Limpa();
    ctx_.nomePortador.clear();
    ctx_.blocoCancelamento.fill(0);
  }

  // Hands the return code to the caller without judging it, so this is the helper for requests
  // that must be refused; MontaLida is the one for requests that must succeed.
  int Monta(uint8_t funcao, const std::string& dados, MensagemHost& msg) {
    Pedido(funcao, dados);
    return montamsg(ctx_, funcao, FontesMsgHost{}, msg);
  }
  Lida MontaLida(uint8_t funcao, const std::string& dados) {
    MensagemHost msg;
    const int rc = Monta(funcao, dados, msg);
    // EXPECT and not ASSERT, since the fatal form of GoogleTest returns without a value and cannot
    // be used in a function that returns one. After a failed build the caller still gets a Lida,
    // which is why tests check valida.
    EXPECT_EQ(rc, kMontaMsgOk) << int(funcao);
    return Le(msg);
  }

  // A logged transaction of network 51 (NSU, MMDD and time stamped by the log).
  RegistroLog Loga(uint8_t codigoTransacao, const std::string& referencia, const std::string& valor,
                   const std::string& taxa = "", uint8_t estado = kEstadoFinalizado,
                   const std::string& documento = "") {
    RegistroLog r;
    r.DefineTexto(kCampoTerminal, "PDV00012");
    r.DefineByte(kCampoCodigoFuncao, codigoTransacao);
    r.DefineByte(kCampoRede, kRedeHipercard);
    r.DefineByte(kCampoEstado, estado);
    r.DefineTexto(kCampoCodigoProcessamento, "003000");
    r.DefineTexto(kCampoCodigoResposta, "00");
    // The host reference is logged with nine digits, "000000123", while the terminal's
    // cancellation requests give it as "123". The lookup has to match the two.
    r.DefineTexto(kCampoNsuHost, referencia);
    r.DefineTexto(kCampoCartao, kPan);
    r.DefineTexto(kCampoValor, valor);
    r.DefineTexto(kCampoTaxaServico, taxa);
    r.DefineTexto(kCampoValidade, "2912");
    r.DefineTexto(kCampoParcelas, "01");
    r.DefineTexto(kCampoCodigoAutorizacao, "654321");
    // Filled for records that are themselves cancellations: it holds the host reference of the
    // sale they cancel. That link is what makes a second cancellation of the same sale
    // recognisable.
    r.DefineTexto(kCampoDocumentoCancelado, documento);
    r.DefineTexto(kCampoCodigoCampo32, "4123");
    r.DefineTexto(kCampoEstabelecimento, kEstab);
    r.DefineTexto(kCampoEmpresa, kEmpresa);
    r.CopiaTexto(kCampoModoEntrada, "021");
    EXPECT_EQ(GravaTxlog(ctx_.log, kEmpresa, r), 0);
    // The record comes back with the NSU the log gave it. Tests need that number to write the
    // request of function 58 and to work out element 90, so they must not assume a fixed one.
    return r;
  }

  // Declared before ctx_ on purpose: members are built in this order and destroyed in reverse, so
  // the product root exists for the whole life of the context that works in it.
  RaizTemporaria raiz_;
  ContextoModulo ctx_;
};

// ---- Sign-on ------------------------------------------------------------------------------

TEST_F(MensagensParaHost, SignOnComOsSeteElementos) {
  Pedido(48, "");
  MensagemHost msg;
  ASSERT_EQ(MontaMsgSignOn(ctx_, msg), kMontaMsgOk);
  const Lida l = Le(msg);
  ASSERT_TRUE(l.valida);
  EXPECT_EQ(l.mti, "0800");
  // Element 70 lies beyond 64, so the message needs the secondary bitmap. That bitmap is element
  // 1, which the set on the next line does not show.
  EXPECT_TRUE(l.secundario);
  EXPECT_EQ(l.Numeros(), (std::set<int>{7, 11, 42, 48, 60, 70}));
  EXPECT_EQ(l[42], kEstab);
  EXPECT_EQ(l[48], "*51000000");
  EXPECT_EQ(l[60], "CVX199911");
  EXPECT_EQ(l[70], "001");
  const std::string texto(msg.bytes.begin(), msg.bytes.end());
  // The codec strips the length of a variable element, so the prefix has to be looked for in the
  // raw bytes: "CVX199911" has 9 characters, hence "009" before it.
  EXPECT_NE(texto.find("009CVX199911"), std::string::npos);
  // Zeros where the log writer stamps the date-time and the NSU.
  EXPECT_EQ(Texto(msg, msg.posCampo7, 10), "0000000000");
  EXPECT_EQ(Texto(msg, msg.posCampo11, 6), "000000");
  // The sign-on has no elements 12 and 13. The positions must say so, or a later stamp of time and
  // date would overwrite other bytes of the message.
  EXPECT_EQ(msg.posCampo12, kSemCampoHost);
  EXPECT_EQ(msg.posCampo13, kSemCampoHost);
}

// ---- Sales --------------------------------------------------------------------------------

TEST_F(MensagensParaHost, VendaAVistaSemBitmapSecundario) {
  // Function 48 sends amount, track 2, number of instalments and fee, in that order. One
  // instalment and no fee leave out elements 67 and 82, so nothing lies beyond 64 and the
  // secondary bitmap must be missing.
  const Lida l = MontaLida(48, Dados({"10000", kTrilha, "1", "0"}));
  ASSERT_TRUE(l.valida);
  EXPECT_EQ(l.mti, "0200");
  EXPECT_FALSE(l.secundario);
  EXPECT_EQ(l.Numeros(),
            (std::set<int>{3, 4, 7, 11, 12, 13, 22, 32, 35, 41, 42, 48, 49, 61}));
  EXPECT_EQ(l[3], "003000");
  EXPECT_EQ(l[4], "000000010000");
  EXPECT_EQ(l[22], "021");
  EXPECT_EQ(l[32], "4123");
  EXPECT_EQ(l[35], kTrilha);
  EXPECT_EQ(l[41], "PDV00012");
  EXPECT_EQ(l[49], "986");
  EXPECT_EQ(l[61], "12AB34CD");
  EXPECT_EQ(l.restantes, 0u);

  // Building also fills the record that the flow logs later. The track is split at '=' into card
  // number and expiry, and the amount is kept as the terminal sent it, "10000", while element 4
  // pads it to twelve digits.
  const RegistroLog& r = ctx_.registro;
  EXPECT_EQ(r.Texto(kCampoCartao), kPan);
  EXPECT_EQ(r.Texto(kCampoValidade), "2912");
  EXPECT_EQ(r.Texto(kCampoValor), "10000");
  EXPECT_EQ(r.Texto(kCampoCodigoProcessamento), "003000");
  EXPECT_EQ(r.Byte(kCampoCodigoFuncao), '0');
  EXPECT_EQ(r.Texto(kCampoCodigoCampo32), "4123");
  EXPECT_EQ(r.Texto(kCampoModoEntrada), "021");
  EXPECT_EQ(r.Texto(kCampoTerminal), "PDV00012");
}

TEST_F(MensagensParaHost, VendasParceladasEDigitadas) {
  struct Caso {
    const char* nome;
    uint8_t funcao;
    std::string dados;
    std::set<int> campos;
    std::map<int, std::string> valores;
    char codigoTransacao;
  };
  // Function 56 sends entry mode (1 read, 2 typed), plan, card, amount, instalments, fee and
  // expiry. Plan 1 gives "003020" and plan 2 "003010"; function 48 in three instalments gives
  // "003010" too. Element 67 is padded, "2" to "03"'s width as "02". With type 9 one more field
  // comes second, which moves the others along, and an empty amount is sent as twelve zeros.
  const std::vector<Caso> casos = {
      {"48 em 3 parcelas", 48, Dados({"10000", kTrilha, "3", "0"}),
       {3, 4, 7, 11, 12, 13, 22, 32, 35, 41, 42, 48, 49, 61, 67},
       {{3, "003010"}, {67, "03"}},
       '0'},
      {"50 digitada", 50, Dados({kPan, "2500", "1229", "1", "0"}),
       {2, 3, 4, 7, 11, 12, 13, 14, 22, 32, 41, 42, 48, 49, 61},
       {{2, kPan}, {14, "2912"}, {22, "011"}, {4, "000000002500"}},
       '2'},
      {"56 digitada, plano da loja", 56,
       Dados({"2", "1", kPan, "30000", "03", "0", "1229", "", ""}),
       {2, 3, 4, 7, 11, 12, 13, 14, 22, 32, 41, 42, 48, 49, 61, 67},
       {{3, "003020"}, {14, "2912"}, {22, "011"}, {67, "03"}},
       '9'},
      {"56 lida, plano do emissor", 56, Dados({"1", "2", kTrilha, "30000", "2", "", "", "", ""}),
       {3, 4, 7, 11, 12, 13, 22, 32, 35, 41, 42, 48, 49, 61, 67},
       {{3, "003010"}, {22, "021"}, {35, kTrilha}, {67, "02"}},
       '0'},
      {"56 tipo 9 numa parcela", 56,
       Dados({"9", "0123456789", "4", kPan, "", "1", "", "1229", "", ""}),
       {2, 3, 4, 7, 11, 12, 13, 14, 22, 32, 41, 42, 48, 49, 61},
       {{3, "003000"}, {4, "000000000000"}},
       '2'},
  };
  for (const Caso& c : casos) {
    const Lida l = MontaLida(c.funcao, c.dados);
    ASSERT_TRUE(l.valida) << c.nome;
    EXPECT_EQ(l.Numeros(), c.campos) << c.nome;
    // Of the elements used in these cases, 67 is the one beyond 64, so the secondary bitmap has to
    // appear exactly when the instalments do.
    EXPECT_EQ(l.secundario, c.campos.count(67) > 0) << c.nome;
    for (const auto& [campo, valor] : c.valores)
      EXPECT_EQ(l[campo], valor) << c.nome << " " << campo;
    EXPECT_EQ(ctx_.registro.Byte(kCampoCodigoFuncao), c.codigoTransacao) << c.nome;
  }
}

// The fee: with "TRAT:2" it comes out of the amount; it must stay below the amount and
// within the company's limit (TaxaServico / 10000 of the amount).
TEST_F(MensagensParaHost, TaxaDeServicoRegraELimite) {
  struct Caso {
    const char* nome;
    std::vector<std::string> campos;
    uint16_t taxaServico;
    int rc;
    std::string valorRegistro, campo4, campo82;
  };
  // With "TRAT:2" the 10000 already contains the fee of 500: the record keeps 9500 and element 4
  // stays 10000. Without it the record keeps 10000 and element 4 becomes 10500. A limit of 500
  // allows 10000 x 500 / 10000 = 500, so a fee equal to the limit passes, while 400 allows just
  // 400 and refuses it. A fee equal to the amount gives 34 even under the highest limit.
  const std::vector<Caso> casos = {
      {"TRAT:2", {"10000", kTrilha, "1", "500", "TRAT:2"}, 1000, 0, "9500", "000000010000",
       "000000000500"},
      {"sem TRAT", {"10000", kTrilha, "1", "500"}, 500, 0, "10000", "000000010500", "000000000500"},
      {"taxa igual ao valor", {"10000", kTrilha, "1", "10000", "TRAT:2"}, 65535, 34, "", "", ""},
      {"acima do limite", {"10000", kTrilha, "1", "500"}, 400, kMontaMsgExcedeTaxa, "", "", ""},
      // Amounts beyond 32 bits keep their exact limit: 5,000,000,000 x 5% = 250,000,000.
      {"limite acima de 32 bits", {"5000000000", kTrilha, "1", "250000000"}, 500, 0,
       "5000000000", "005250000000", "000250000000"},
      {"um centavo acima", {"5000000000", kTrilha, "1", "250000001"}, 500, kMontaMsgExcedeTaxa,
       "", "", ""},
  };
  for (const Caso& c : casos) {
    // The limit is part of the company's block, so the company is defined again for each case
    // before the request is built.
    DefineEmpresa(kEmpresa, 0, c.taxaServico);
    MensagemHost msg;
    ASSERT_EQ(Monta(48, Dados(c.campos), msg), c.rc) << c.nome;
    if (c.rc != 0) {
      EXPECT_TRUE(msg.bytes.empty()) << c.nome;
      continue;
    }
    const Lida l = Le(msg);
    EXPECT_TRUE(l.secundario) << c.nome;
    EXPECT_EQ(l[4], c.campo4) << c.nome;
    EXPECT_EQ(l[82], c.campo82) << c.nome;
    EXPECT_EQ(l.Numeros().count(67), 0u) << c.nome;  // one instalment: "003000"
    EXPECT_EQ(ctx_.registro.Texto(kCampoValor), c.valorRegistro) << c.nome;
    const std::string taxaRegistro = c.campo82.empty() ? "" : c.campos[3];
    EXPECT_EQ(ctx_.registro.Texto(kCampoTaxaServico), taxaRegistro) << c.nome;
  }
}

TEST_F(MensagensParaHost, DadosDaVendaRecusados) {
  struct Caso {
    const char* nome;
    uint8_t funcao;
    std::string dados;
    int rc;
  };
  const std::string trilha41(41, '4');
  // Wrong lengths, missing fields and an unknown entry mode give 10, an expired card 16, a plan
  // that does not exist 2. The typed expiry "0224" is February 2024, one month before the fixed
  // clock, so it checks the nearest expired month; the track with 2401 is two months behind.
  const std::vector<Caso> casos = {
      {"valor vazio", 48, Dados({"", kTrilha, "1", "0"}), 10},
      {"valor de 13 digitos", 48, Dados({"1234567890123", kTrilha, "1", "0"}), 10},
      {"faltam campos", 48, Dados({"10000", kTrilha}), 10},
      {"trilha de 41", 48, Dados({"10000", trilha41, "1", "0"}), 10},
      {"trilha sem separador", 48, Dados({"10000", kPan, "1", "0"}), 10},
      {"cartao vencido", 48, Dados({"10000", kPan + "=2401101", "1", "0"}), 16},
      {"cartao de 20 digitos", 50, Dados({kPan + "1234", "2500", "1229", "1", "0"}), 10},
      {"digitado vencido", 50, Dados({kPan, "2500", "0224", "1", "0"}), 16},
      {"plano 5", 56, Dados({"2", "5", kPan, "30000", "03", "0", "1229", "", ""}), 2},
      {"tres digitos de parcelas", 56,
       Dados({"2", "1", kPan, "30000", "003", "0", "1229", "", ""}), 10},
      {"entrada 3", 56, Dados({"3", "1", kPan, "30000", "03", "0", "1229", "", ""}), 10},
      {"taxa de 10 digitos", 56,
       Dados({"2", "1", kPan, "30000", "03", "1234567890", "1229", "", ""}), 10},
      {"validade de 3", 56, Dados({"2", "1", kPan, "30000", "03", "0", "129", "", ""}), 10},
      {"codigo de seguranca com letra", 48, Dados({"10000", kTrilha, "1", "0", "", "CSEG:12A"}), 5},
      // 12-digit amount and fee add up to 13 digits: too long for element 4, never cut.
      {"soma de 13 digitos", 48, Dados({"999999999999", kTrilha, "1", "1"}), 6},
  };
  for (const Caso& c : casos) {
    MensagemHost msg;
    EXPECT_EQ(Monta(c.funcao, c.dados, msg), c.rc) << c.nome;
    // A refusal must leave no bytes behind, because a caller holding a partly built message could
    // still send it. The message is new in each turn, so whatever is found here was written by
    // this build.
    EXPECT_TRUE(msg.bytes.empty()) << c.nome;
  }
}

// Amounts, instalments, fees, typed card numbers and expiries that are not all digits are
// refused as inconsistent data (5) before anything is built: read up to their first
// non-digit they reached the host as another amount than the one logged.
TEST_F(MensagensParaHost, CamposNumericosSoComDigitos) {
  Loga('0', "000000123", "10000");  // the sale the valid cancellation finds
  struct Caso {
    const char* nome;
    uint8_t funcao;
    std::string dados;
    int rc;
  };
  // The lengths here are acceptable, which separates 5 from the 10 given for wrong lengths: the
  // expiry "12/9" gives 5, "129" gives 10. Empty instalments and fee are accepted, unlike an empty
  // amount. The valid cases make sure the digit check does not refuse good requests.
  const std::vector<Caso> casos = {
      {"valor com letra", 48, Dados({"99x999999999", kTrilha, "1", "0"}), 5},
      {"valor com sinal de igual", 48, Dados({"=100", kTrilha, "1", "0"}), 5},
      {"valor com espaco", 48, Dados({"1 00", kTrilha, "1", "0"}), 5},
      {"parcelas com letra", 48, Dados({"10000", kTrilha, "1a", "0"}), 5},
      {"taxa negativa", 48, Dados({"10000", kTrilha, "1", "-1"}), 5},
      {"parcelas e taxa vazias", 48, Dados({"10000", kTrilha, "", ""}), 0},
      {"digitado com espaco", 50, Dados({"4012 001234567890", "2500", "1229", "1", "0"}), 5},
      {"valor com virgula", 50, Dados({kPan, "25,00", "1229", "1", "0"}), 5},
      {"validade com barra", 50, Dados({kPan, "2500", "12/9", "1", "0"}), 5},
      {"parcelado valor com letra", 56, Dados({"2", "1", kPan, "3000x", "03", "0", "1229", "", ""}), 5},
      {"parcelado parcelas com letra", 56, Dados({"2", "1", kPan, "30000", "0x", "0", "1229", "", ""}), 5},
      {"parcelado taxa com ponto", 56, Dados({"2", "1", kPan, "30000", "03", "1.5", "1229", "", ""}), 5},
      {"parcelado validade com letra", 56, Dados({"2", "1", kPan, "30000", "03", "0", "1a29", "", ""}), 5},
      {"parcelado digitado com letra", 56, Dados({"2", "1", "40120012345678x0", "30000", "03", "0", "1229", "", ""}), 5},
      {"parcelado lido", 56, Dados({"1", "1", kTrilha, "30000", "03", "0", "", "", ""}), 0},
      {"cancelamento valor com espaco", 54, Dados({kTrilha, "10 000", "123"}), 5},
      {"cancelamento cartao com letra", 55, Dados({"4012x01234567890", "10000", "123"}), 5},
      {"cancelamento trilha com letra", 54, Dados({"4012x01234567890=2912101", "10000", "123"}), 5},
      {"cancelamento valido", 54, Dados({kTrilha, "10000", "123"}), 0},
  };
  for (const Caso& c : casos) {
    MensagemHost msg;
    EXPECT_EQ(Monta(c.funcao, c.dados, msg), c.rc) << c.nome;
    // Checks both directions at once: a refused request leaves the message empty, and an accepted
    // one must have produced bytes.
    EXPECT_EQ(msg.bytes.empty(), c.rc != 0) << c.nome;
  }
}

TEST_F(MensagensParaHost, CodigoDeSegurancaEMoeda) {
  struct Caso {
    std::string cseg;
    std::string campo53;
  };
  // The code is the sixth field of function 48, after the place of "TRAT:2". It is cut to three
  // digits and padded with zeros to sixteen, so "1234" gives the same element as "123". "N", "1"
  // and an empty tag give no element 53, though another single digit such as "7" does.
  for (const Caso& c : std::vector<Caso>{{"CSEG:123", "0000000000000123"},
                                         {"CSEG:1234", "0000000000000123"},
                                         {"CSEG:7", "0000000000000007"},
                                         {"CSEG:N", "<ausente>"},
                                         {"CSEG:1", "<ausente>"},
                                         {"CSEG:", "<ausente>"}}) {
    const Lida l = MontaLida(48, Dados({"10000", kTrilha, "1", "0", "", c.cseg}));
    EXPECT_EQ(l[53], c.campo53) << c.cseg;
  }
  // Tags in the fields an instalment sale passes over are not looked at.
  EXPECT_EQ(MontaLida(56, Dados({"2", "1", kPan, "30000", "03", "0", "1229", "CSEG:123", ""}))[53],
            "<ausente>");

  struct Moeda {
    const char* ambiente;
    uint8_t codigoMoeda;
    std::string campo49;
  };
  // These are ISO 4217 numbers, 986 for the real and 840 for the US dollar. The dollar is chosen
  // by ZLTMOEDA being "DOLAR" in capitals or by currency code 1 of the company; lower case does
  // not count.
  for (const Moeda& m : std::vector<Moeda>{{nullptr, 0, "986"},
                                           {"DOLAR", 0, "840"},
                                           {"dolar", 0, "986"},
                                           {nullptr, 1, "840"}}) {
    Ambiente amb("ZLTMOEDA", m.ambiente);
    DefineEmpresa(kEmpresa, m.codigoMoeda, 500);
    EXPECT_EQ(MontaLida(48, Dados({"10000", kTrilha, "1", "0"}))[49], m.campo49)
        << (m.ambiente ? m.ambiente : "-") << " " << int(m.codigoMoeda);
  }
}

// Track 1 after an EOT gives the cardholder name, cut to what the pending entry keeps.
TEST_F(MensagensParaHost, NomeDoPortadorDaTrilha1) {
  struct Caso {
    std::string nome;
    std::string esperado;
  };
  const std::string nome40 = "SILVA/JOAO DA COSTA PEREIRA DOS SANTOS X";
  ASSERT_EQ(nome40.size(), 40u);
  // Three lengths around the limits: a short name is kept whole, one of 40 characters is cut to
  // kMaxNomePortador, and one of 41 is dropped altogether instead of being cut.
  for (const Caso& c : std::vector<Caso>{{"SILVA/JOAO", "SILVA/JOAO"},
                                         {nome40, nome40.substr(0, kMaxNomePortador)},
                                         {nome40 + "Y", ""}}) {
    // "\x04" and "B" must stay separate literals: a hex escape takes in all hex digits that
    // follow, so "\x04B" would be the single character 0x4B. The cancellation dates after
    // "123\x04" are appended separately for the same reason.
    const std::string cartao = kTrilha + "\x04" + "B" + kPan + "^" + c.nome + "^2912101";
    const Lida l = MontaLida(48, Dados({"10000", cartao, "1", "0"}));
    // What follows the EOT serves the cardholder name alone; the host gets track 2 without it.
    EXPECT_EQ(l[35], kTrilha);
    EXPECT_EQ(ctx_.nomePortador, c.esperado);
  }
}

TEST_F(MensagensParaHost, FuncaoSemDefinicaoOuEmpresaQueNaoECorrente) {
  for (uint8_t funcao : {uint8_t{0}, uint8_t{49}, uint8_t{99}}) {
    MensagemHost msg;
    // The capture has to begin before the build and be collected in the same turn, because
    // GoogleTest allows one capture of stdout at a time.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Monta(funcao, Dados({"10000", kTrilha, "1", "0"}), msg), kMontaMsgSemDefinicao);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("TRN INDEFINIDA"), std::string::npos);
    EXPECT_TRUE(msg.bytes.empty());
  }
  MensagemHost msg;
  ctx_.empresaCorrente.Limpa();
  EXPECT_EQ(Monta(48, Dados({"10000", kTrilha, "1", "0"}), msg), kMontaMsgSemEmpresa);
  // A current company is not enough, it must be the one named in the request. The establishment,
  // limit and option word come from the current blocks, so a mismatch would put one company's data
  // in another's message. The sign-on follows the same rule.
  DefineEmpresa("EMPRESA2", 0, 500);
  EXPECT_EQ(Monta(48, Dados({"10000", kTrilha, "1", "0"}), msg), kMontaMsgSemEmpresa);
  EXPECT_EQ(MontaMsgSignOn(ctx_, msg), kMontaMsgSemEmpresa);
}

// ---- Cancellations ------------------------------------------------------------------------

TEST_F(MensagensParaHost, CancelamentoDaVendaLidaDigitadaEPorNsu) {
  const RegistroLog venda = Loga('0', "000000123", "10000");
  const std::string nsu = venda.Texto(kCampoNsu);
  // Element 90 names the original sale in 42 digits: its MTI (4), NSU (6), MMDD (4), time (6) and
  // two groups of 11. The first group is the sale's "4123" filled with zeros on the right, the
  // second is all zeros.
  const std::string original = "0200" + nsu + "0305" "134500" "41230000000" "00000000000";
  struct Caso {
    const char* nome;
    uint8_t funcao;
    std::string dados;
    std::map<int, std::string> valores;
    char codigoTransacao;
  };
  // Function 54 takes a track, here with its leading ';', and 55 a typed number. The optional date
  // after the EOT is day first: "0503" is 5 March and must match the logged "0305". Function 58
  // sends MMDD, NSU and network in 12 characters, with no card and no amount.
  const std::vector<Caso> casos = {
      {"54", 54, Dados({";" + kTrilha, "10000", "123"}),
       {{2, kPan}, {4, "000000010000"}, {22, "021"}, {32, "4123"}},
       '6'},
      {"55 com data", 55, Dados({kPan, "10000", std::string("123\x04") + "0503"}),
       {{2, kPan}, {4, "000000010000"}, {22, "011"}, {32, "4123"}},
       '7'},
      {"58", 58, Dados({"0305" + nsu + "51"}),
       {{2, kPan}, {4, "000000010000"}, {22, "011"}, {32, ""}},
       ':'},
  };
  // The three cases can share one sale because building a cancellation does not log it, so the
  // sale remains open to the next case.
  for (const Caso& c : casos) {
    const Lida l = MontaLida(c.funcao, c.dados);
    ASSERT_TRUE(l.valida) << c.nome;
    EXPECT_EQ(l.mti, "0400") << c.nome;
    EXPECT_EQ(l.Numeros(), (std::set<int>{2, 3, 4, 7, 11, 13, 14, 22, 32, 38, 39, 41, 42, 48, 49,
                                          61, 90, 125}))
        << c.nome;
    for (const auto& [campo, valor] : c.valores)
      EXPECT_EQ(l[campo], valor) << c.nome << " " << campo;
    EXPECT_EQ(l[3], "200030");
    EXPECT_EQ(l[14], "2912");
    EXPECT_EQ(l[38], "654321");
    EXPECT_EQ(l[39], "00");
    EXPECT_EQ(l[90], original) << c.nome;
    EXPECT_EQ(l[125], "000000123");

    // For function 58 the card number and the amount are not in the request, so the values checked
    // here can come from nowhere but the logged sale.
    const RegistroLog& r = ctx_.registro;
    EXPECT_EQ(r.Byte(kCampoCodigoFuncao), c.codigoTransacao) << c.nome;
    EXPECT_EQ(r.Texto(kCampoCartao), kPan) << c.nome;
    EXPECT_EQ(r.Texto(kCampoDocumentoCancelado), "000000123");
    EXPECT_EQ(r.Texto(kCampoCodigoAutorizacao), "654321");
    EXPECT_EQ(r.Texto(kCampoValor), "10000");
    // The block keeps what identifies the cancelled sale, its NSU and its day, apart from the
    // record, whose own NSU will be that of the cancellation.
    EXPECT_EQ(TextoBlocoCancelamento(ctx_.blocoCancelamento, kBlocoCancNsu), nsu);
    EXPECT_EQ(TextoBlocoCancelamento(ctx_.blocoCancelamento, kBlocoCancMmdd), "0305");
    EXPECT_EQ(TextoBlocoCancelamento(ctx_.blocoCancelamento, kBlocoCancCodigoProcessamento),
              "003000");
  }
}

// A sale logged with its fee taken out ("TRAT:2"): the cancellation gives the amount with
// the fee and the same rule, and carries the sale's fee.
TEST_F(MensagensParaHost, CancelamentoComTaxaDaVenda) {
  Loga('0', "000000124", "9500", "500");
  // The log holds 9500 and 500. Under "TRAT:2" the requested 10000 is compared with their sum and
  // matches; without the rule the same request is refused, as the last line of the test shows.
  const Lida l = MontaLida(54, Dados({kTrilha, "10000", "124", "TRAT:2"}));
  EXPECT_EQ(l[4], "000000010000");
  EXPECT_EQ(l[82], "000000000500");
  EXPECT_EQ(TextoBlocoCancelamento(ctx_.blocoCancelamento, kBlocoCancTaxa), "500");
  MensagemHost msg;
  EXPECT_EQ(Monta(54, Dados({kTrilha, "10000", "124"}), msg), 10);  // without the rule
}

TEST_F(MensagensParaHost, CancelamentosRecusados) {
  const RegistroLog venda = Loga('0', "000000123", "10000");
  Loga('6', "000000777", "10000");  // itself a cancellation
  const std::string nsu = venda.Texto(kCampoNsu);
  struct Caso {
    const char* nome;
    uint8_t funcao;
    std::string dados;
    int rc;
  };
  // 9 means that no such sale was found: unknown document, other day, other network or unknown
  // NSU. 10 means that the sale was found but amount or card differ, or that the request is
  // malformed, such as 11 characters where 58 needs 12. 32 is for a document that is itself a
  // cancellation.
  const std::vector<Caso> casos = {
      {"documento inexistente", 54, Dados({kTrilha, "10000", "999"}), 9},
      {"outra data", 55, Dados({kPan, "10000", std::string("123\x04") + "0403"}), 9},
      {"data invalida", 55, Dados({kPan, "10000", std::string("123\x04") + "05/3"}), 10},
      {"outro valor", 54, Dados({kTrilha, "10001", "123"}), 10},
      {"outro cartao", 55, Dados({"4123456789012346", "10000", "123"}), 10},
      {"cartao vencido", 54, Dados({kPan + "=2401", "10000", "123"}), 16},
      {"cancelamento de cancelamento", 54, Dados({kTrilha, "10000", "777"}), 32},
      {"nsu de outra rede", 58, Dados({"0305" + nsu + "52"}), 9},
      {"nsu inexistente", 58, Dados({"0305" "999999" "51"}), 9},
      {"campo de 11", 58, Dados({"0305" + nsu + "5"}), 10},
      {"faltam campos", 54, Dados({kTrilha, "10000"}), 10},
  };
  for (const Caso& c : casos) {
    MensagemHost msg;
    EXPECT_EQ(Monta(c.funcao, c.dados, msg), c.rc) << c.nome;
    EXPECT_TRUE(msg.bytes.empty()) << c.nome;
  }
}

// A cancellation already approved is answered at once: "CANCELAMENTO OK ", the receipt
// lines of the earlier cancellation (from its company's settings) and its 'H' item;
// nothing for the host.
TEST_F(MensagensParaHost, CancelamentoJaEfetuadoRespondeSemHost) {
  // The settings files have to be there before the company's entry is opened and the receipt is
  // built from them.
  raiz_.Escreve("config/" + kEmpresa + ".cnf", ConfEmpresaArquivo(45));
  raiz_.Escreve("config/hipercard.ini", "[Geral]\r\nCodigoEstabelecimento=" + kEstab + "\r\n");
  ASSERT_TRUE(ctx_.empresas.CriaTabela());
  ASSERT_GE(ctx_.empresas.AbreEntrada(kEmpresa, kVersao0200, false, ctx_.pendentes), 0);
  Loga('0', "000000123", "10000");
  // What marks the sale as cancelled is this second record: its cancelled document "000000123" is
  // the host reference of the sale logged just before.
  const RegistroLog anterior = Loga('6', "000000456", "10000", "", kEstadoFinalizado, "000000123");
  Pedido(54, Dados({kTrilha, "10000", "123"}));
  MensagemHost msg;
  ASSERT_EQ(montamsg(ctx_, 54, FontesMsgHost{}, msg), kMontaMsgRespostaPronta);
  EXPECT_TRUE(msg.bytes.empty());

  const std::vector<uint8_t>& r = ctx_.resposta;
  ASSERT_GE(r.size(), kTamCabecalhoPdv);
  EXPECT_EQ(r[kPosClasse], 0);
  // The length in the header must account for all the bytes after it, or the terminal would wait
  // for more data or leave some unread.
  EXPECT_EQ(r.size(), kTamCabecalhoPdv + wire::LeU16(r, kPosTamDados));
  std::span<const uint8_t> dados;
  ASSERT_EQ(DadosMensagemPdv(r, dados), kMsgOk);
  ServicoResposta item;
  ASSERT_EQ(ProcuraServico(dados, kServicoTexto, item), 1);
  EXPECT_EQ(std::string(item.dados.begin(), item.dados.end()), "CANCELAMENTO OK ");
  size_t linhas = 0, naoVazias = 0;
  // ProcuraServico stops at the first item of a tag, so the receipt lines are counted by walking
  // through all items. Empty lines are valid in a receipt; hence the separate count, which proves
  // that some of them carry text.
  LeitorServicos leitor(dados);
  while (leitor.Proximo(item) == 1) {
    if (item.tag != 'I') continue;
    ++linhas;
    if (!item.dados.empty()) ++naoVazias;
  }
  EXPECT_GT(linhas, 1u);  // the receipt of the earlier cancellation
  EXPECT_GT(naoVazias, 0u);
  ASSERT_EQ(ProcuraServico(dados, kServicoResultado, item), 1);
  const std::string h(item.dados.begin(), item.dados.end());
  // The layout checked below adds up to 85: response code 2, date 4, time 6, reference 9,
  // establishment 15, zeros 6, cancelled document 9, zeros 10, name 16, NSU 6 and network 2.
  // Reference and NSU are those of the earlier cancellation, not of the sale.
  ASSERT_EQ(h.size(), 85u);
  EXPECT_EQ(h.substr(0, 12), "00" "0305" "134500");
  EXPECT_EQ(h.substr(12, 9), "000000456");
  EXPECT_EQ(h.substr(21, 15), kEstab);
  EXPECT_EQ(h.substr(36, 6), "000000");
  EXPECT_EQ(h.substr(42, 9), "000000123");
  EXPECT_EQ(h.substr(51, 10), "0000000000");
  EXPECT_EQ(h.substr(61, 16), "HIPERCARD       ");
  EXPECT_EQ(h.substr(77, 6), anterior.Texto(kCampoNsu));
  EXPECT_EQ(h.substr(83, 2), "51");
}

// ---- Undo, inquiry answer, confirmation ----------------------------------------------------

RegistroLog RegistroDesfeito(uint8_t codigo) {
  // A record as if read from the log, dated 4 March, one day before the fixed clock. This shows
  // which source an element uses: 13 must be "0304" from the record, 7 must be "0305134500" from
  // the clock. The original date and time that element 90 takes are not set, so zeros are expected
  // there.
  RegistroLog r;
  r.DefineTexto(kCampoTerminal, "PDV00099");
  r.DefineTexto(kCampoNsu, "050042");
  r.DefineByte(kCampoCodigoFuncao, codigo);
  r.DefineByte(kCampoRede, kRedeHipercard);
  r.DefineByte(kCampoEstado, kEstadoDesfeito);
  r.DefineTexto(kCampoCodigoProcessamento, "003000");
  r.DefineTexto(kCampoCodigoResposta, "00");
  r.DefineTexto(kCampoDataTransacao, "0304");
  r.DefineTexto(kCampoCartao, kPan);
  r.DefineTexto(kCampoValor, "10000");
  r.DefineTexto(kCampoValidade, "2912");
  r.DefineTexto(kCampoCodigoCampo32, "4123");
  r.DefineTexto(kCampoEstabelecimento, kEstab);
  r.DefineTexto(kCampoEmpresa, kEmpresa);
  r.DefineTexto(kCampoNsuHost, "000000321");
  r.CopiaTexto(kCampoModoEntrada, "021");
  return r;
}

TEST_F(MensagensParaHost, DesfazimentoDoRegistro) {
  struct Caso {
    uint8_t codigo;
    std::set<int> campos;
    std::string inicio90;
  };
  // Codes '0' and '8' send the card as a track (35), '2' as number and expiry (2 and 14), the
  // cancellations '6' and '7' as number alone. Element 90 starts with the MTI of what is undone:
  // "0200" for a sale, "0400" for a cancellation.
  const std::vector<Caso> casos = {
      {'0', {3, 4, 7, 11, 13, 22, 32, 35, 39, 41, 42, 48, 49, 61, 90}, "0200"},
      {'2', {2, 3, 4, 7, 11, 13, 14, 22, 32, 39, 41, 42, 48, 49, 61, 90}, "0200"},
      {'8', {3, 4, 7, 11, 13, 22, 32, 35, 39, 41, 42, 48, 49, 61, 90}, "0200"},
      {'6', {2, 3, 4, 7, 11, 13, 22, 32, 39, 41, 42, 48, 49, 61, 90}, "0400"},
      {'7', {2, 3, 4, 7, 11, 13, 22, 32, 39, 41, 42, 48, 49, 61, 90}, "0400"},
  };
  for (const Caso& c : casos) {
    // Read before the build, because the message must carry the old value and the counter must
    // move on by one afterwards. Here the builder fills elements 7 and 11 itself instead of
    // leaving zeros to be stamped.
    const uint32_t stan = ctx_.contadorStan;
    MensagemHost msg;
    ASSERT_EQ(MontaMsgDesfazimento(ctx_, RegistroDesfeito(c.codigo), msg), kMontaMsgOk) << c.codigo;
    const Lida l = Le(msg);
    EXPECT_EQ(l.mti, "0420");
    EXPECT_EQ(l.Numeros(), c.campos) << c.codigo;
    EXPECT_EQ(l[4], "000000010000");
    EXPECT_EQ(l[7], "0305134500");
    EXPECT_EQ(l[11], std::to_string(stan));
    EXPECT_EQ(ctx_.contadorStan, stan + 1);
    EXPECT_EQ(l[13], "0304");
    EXPECT_EQ(l[41], "PDV00099");
    EXPECT_EQ(l[90], c.inicio90 + "050042" "0000" "000000" "41230000000" "00000000000");
    if (c.campos.count(35)) {
      // The record has the card number but no track, so one is made up: 16 digits, '=' and 20
      // zeros, 37 characters in all. The zeros also stand where the expiry would be.
      EXPECT_EQ(l[35], kPan + "=" + std::string(20, '0')) << c.codigo;
    }
    if (c.campos.count(14)) {
      EXPECT_EQ(l[14], "2912");
    }
  }
  // With fee and authorisation code: elements 82 and 38, and 4 adds them up.
  RegistroLog r = RegistroDesfeito('0');
  r.DefineTexto(kCampoTaxaServico, "500");
  r.DefineTexto(kCampoCodigoAutorizacao, "A1B2C3");
  MensagemHost msg;
  ASSERT_EQ(MontaMsgDesfazimento(ctx_, r, msg), kMontaMsgOk);
  Lida l = Le(msg);
  EXPECT_EQ(l[4], "000000010500");
  EXPECT_EQ(l[38], "A1B2C3");
  EXPECT_EQ(l[82], "000000000500");

  // ContadorStan turns from 999999 to 980000.
  ctx_.contadorStan = 999999;
  // The message still carries 999999 and the counter turns afterwards, so element 11 never needs a
  // seventh digit.
  ASSERT_EQ(MontaMsgDesfazimento(ctx_, r, msg), kMontaMsgOk);
  EXPECT_EQ(Le(msg)[11], "999999");
  EXPECT_EQ(ctx_.contadorStan, 980000u);

  // The record's company must be the current one.
  r.DefineTexto(kCampoEmpresa, "EMPRESA2");
  EXPECT_EQ(MontaMsgDesfazimento(ctx_, r, msg), kMontaMsgSemEmpresa);
}

TEST_F(MensagensParaHost, RespostaDaConsultaEcoaA0600) {
  struct Caso {
    const char* nome;
    // The inquiry is MTI, two bitmaps in hex and the elements. In "A228000000C00000", A sets 1 and
    // 3, the next digits 7, 11 and 13, and C sets 41 and 42; the 8 ending the second bitmap sets
    // 125. "8020000000000000" sets 1 and 11 alone. Element 125 has a three-digit length, so
    // "009000000123" is nine characters.
    std::string consulta;
    std::set<int> campos;
  };
  // 0600 with 3, 7, 11, 13, 41, 42, 125 (no 12); and one with only 11, 13, 125.
  const std::vector<Caso> casos = {
      {"completa",
       "0600" "A228000000C00000" "0000000000000008" "003000" "0305101010" "000123" "0305"
       "PDV00099" + kEstab + "009000000123",
       {3, 7, 11, 13, 39, 41, 42, 125}},
      {"sem 7 e 42", "0600" "8020000000000000" "0000000000000008" "000123" "009000000123",
       {3, 7, 11, 39, 42, 125}},
  };
  const RegistroLog lido = RegistroDesfeito('0');
  for (const Caso& c : casos) {
    MensagemRecebidaIso m0600;
    ASSERT_EQ(SeparaMensagemIso(c.consulta, m0600), FalhaIso::kNenhuma) << c.nome;
    MensagemHost msg;
    ASSERT_EQ(MontaMsgRespostaConsulta(ctx_, m0600, lido, "90", msg), kMontaMsgOk) << c.nome;
    const Lida l = Le(msg);
    EXPECT_EQ(l.mti, "0610");
    EXPECT_EQ(l.Numeros(), c.campos) << c.nome;
    // The second inquiry has no element 3, yet the answer must give "003000", which is the
    // processing code of the logged record.
    EXPECT_EQ(l[3], "003000");
    EXPECT_EQ(l[11], "000123");
    EXPECT_EQ(l[39], "90");
    EXPECT_EQ(l[125], "000000123");
    if (std::string(c.nome) == "sem 7 e 42") {
      // Elements 7 and 42 are sent even when the inquiry lacks them, filled with zeros and with 15
      // spaces. Elements 13 and 41 are different: they appear in the answer when the inquiry had
      // them.
      EXPECT_EQ(l[7], "0000000000");
      EXPECT_EQ(l[42], std::string(15, ' '));
    } else {
      EXPECT_EQ(l[7], "0305101010");
      EXPECT_EQ(l[42], kEstab);
    }
  }
}

TEST_F(MensagensParaHost, ConfirmacaoDoRegistro) {
  struct Caso {
    uint8_t estado;
    std::string resposta, campo39;
  };
  // Approved, finished and EfetuadoAdm pass on the response code of the record, whatever it is, as
  // "51" shows. Timeout, undone and CanceladoAdm replace it by "86", so the host is not told "00"
  // for a transaction that did not stand.
  for (const Caso& c : std::vector<Caso>{{kEstadoAprovado, "00", "00"},
                                         {kEstadoFinalizado, "51", "51"},
                                         {kEstadoTimeoutHost, "00", "86"},
                                         {kEstadoDesfeito, "00", "86"},
                                         {kEstadoCanceladoAdm, "00", "86"},
                                         {kEstadoEfetuadoAdm, "00", "00"}}) {
    RegistroLog r = RegistroDesfeito('0');
    // Tracing is switched on so that the empty output checked below means something; with it off,
    // silence would prove nothing.
    ctx_.trace = true;
    r.DefineByte(kCampoEstado, c.estado);
    r.DefineTexto(kCampoCodigoResposta, c.resposta);
    MensagemHost msg;
    testing::internal::CaptureStdout();
    ASSERT_EQ(MontaMsgConfirmacao(ctx_, r, msg), kMontaMsgOk);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no trace of montamsg
    const Lida l = Le(msg);
    EXPECT_EQ(l.mti, "0202");
    EXPECT_TRUE(l.secundario);
    EXPECT_EQ(l.Numeros(), (std::set<int>{3, 4, 7, 11, 22, 32, 39, 41, 42, 48, 49, 127}));
    // The confirmation repeats the NSU of the transaction it confirms and does not draw a new
    // number from the counter; 127 adds the host's own reference to it.
    EXPECT_EQ(l[11], "050042");
    EXPECT_EQ(l[39], c.campo39) << int(c.estado);
    EXPECT_EQ(l[127], "000000321");
  }
}

// ---- The whole way: stamps of the log, frames read by the host ------------------------------

// A sale through the flow: the log stamps its NSU, date and time into the zeros the
// builder left, and the frame goes out with identifier "00" + NSU.
TEST_F(MensagensParaHost, VendaPeloFluxoLevaNsuDataEHoraDaLog) {
  // The company open and signed on.
  raiz_.Escreve("config/" + kEmpresa + ".cnf", ConfEmpresaArquivo(45));
  raiz_.Escreve("config/hipercard.ini", "[Geral]\r\nCodigoEstabelecimento=" + kEstab + "\r\n");
  ASSERT_TRUE(ctx_.empresas.CriaTabela());
  const int indice = ctx_.empresas.AbreEntrada(kEmpresa, kVersao0200, false, ctx_.pendentes);
  ASSERT_GE(indice, 0);
  // Set by hand to take the sign-on out of the way, so that the frame found below is the sale's.
  ctx_.empresas.DefineEstado(indice, kEstabAssinado);
  // Must come before TrataTransacao, which sends its frame through this link.
  ctx_.linkHost->InicializaLinkHost(kNumeroModulo);
  Pedido(48, Dados({"10000", kTrilha, "1", "0"}));
  TrataTransacao(ctx_);

  const std::string nsu = ctx_.registro.Texto(kCampoNsu);
  ASSERT_EQ(nsu.size(), 6u);
  const std::string quadro = raiz_.Le("tmp/T-1f0000");
  ASSERT_GT(quadro.size(), 9u);
  // One zero byte, "00" and the six digits of the NSU make nine bytes; the message begins right
  // after them. The zero is built as a string of length 1 because a literal starting with NUL
  // would count as empty.
  EXPECT_EQ(quadro.substr(0, 9), std::string(1, '\0') + "00" + nsu);
  MensagemHost msg;
  msg.bytes.assign(quadro.begin() + 9, quadro.end());
  const Lida l = Le(msg);
  EXPECT_EQ(l[11], nsu);
  // The same moment in three forms: MMDDhhmmss in 7, hhmmss in 12 and MMDD in 13. The three must
  // agree, since they come from one stamp of the log.
  EXPECT_EQ(l[7], "0305134500");
  EXPECT_EQ(l[12], "134500");
  EXPECT_EQ(l[13], "0305");
  EXPECT_EQ(l[35], kTrilha);

  RegistroLog logado;
  // Read back from the log by NSU and day rather than taken from ctx_.registro, so it proves that
  // the transaction frame and the stored record share the same key.
  ASSERT_EQ(LeRegistroLog(ctx_.log, kEmpresa, logado, nsu, "0305"), 0);
  EXPECT_EQ(logado.Texto(kCampoCartao), kPan);
  EXPECT_EQ(logado.Texto(kCampoValor), "10000");
  EXPECT_EQ(logado.Texto(kCampoCodigoCampo32), "4123");
}

// Every message montamsg and MontaMsgConfirmacao build is read back by the module's
// codec without a byte left over, and is accepted by the host stand-in, which answers
// the ones that expect an answer.
TEST_F(MensagensParaHost, TodasAsMensagensSaoAceitasPeloHost) {
  // Functions 54, 55 and 58 below all cancel this sale, so it has to be logged before they are
  // built.
  const RegistroLog venda = Loga('0', "000000123", "10000");
  const std::string nsu = venda.Texto(kCampoNsu);
  struct Envio {
    std::string mti;
    uint8_t tipo;
    MensagemHost msg;
  };
  std::vector<Envio> envios;
  auto pedido = [&](uint8_t funcao, const std::string& dados) {
    Envio e{"", kQuadroComResposta, {}};
    EXPECT_EQ(Monta(funcao, dados, e.msg), kMontaMsgOk) << int(funcao);
    // The MTI is taken from the built message here, so for these requests it is the host's own
    // reading further down that gives the independent check.
    e.mti = Le(e.msg).mti;
    envios.push_back(std::move(e));
  };
  {
    Pedido(48, "");
    Envio e{"0800", kQuadroComResposta, {}};
    EXPECT_EQ(MontaMsgSignOn(ctx_, e.msg), kMontaMsgOk);
    envios.push_back(std::move(e));
  }
  // Instalments, fee and security code together put elements 53, 67 and 82 in one message. The fee
  // of 150 is within the limit of 500 that SetUp gives for this amount.
  pedido(48, Dados({"10000", kTrilha, "3", "150", "", "CSEG:123"}));
  pedido(50, Dados({kPan, "2500", "1229", "1", "0"}));
  pedido(56, Dados({"1", "2", kTrilha, "30000", "2", "", "", "", ""}));
  pedido(54, Dados({kTrilha, "10000", "123"}));
  pedido(55, Dados({kPan, "10000", "123"}));
  pedido(58, Dados({"0305" + nsu + "51"}));
  {
    Envio e{"0420", kQuadroComResposta, {}};
    EXPECT_EQ(MontaMsgDesfazimento(ctx_, RegistroDesfeito('0'), e.msg), kMontaMsgOk);
    envios.push_back(std::move(e));
  }
  {
    // Goes out as a frame without answer, like the 0202 below; this choice has to agree with the
    // answers counted at the end.
    Envio e{"0610", kQuadroSemResposta, {}};
    const std::string consulta =
        "0600" "8020000000000000" "0000000000000008" "000123" "009000000123";
    MensagemRecebidaIso m0600;
    EXPECT_EQ(SeparaMensagemIso(consulta, m0600), FalhaIso::kNenhuma);
    EXPECT_EQ(MontaMsgRespostaConsulta(ctx_, m0600, RegistroDesfeito('0'), "77", e.msg),
              kMontaMsgOk);
    envios.push_back(std::move(e));
  }
  {
    Envio e{"0202", kQuadroSemResposta, {}};
    EXPECT_EQ(MontaMsgConfirmacao(ctx_, RegistroDesfeito('0'), e.msg), kMontaMsgOk);
    envios.push_back(std::move(e));
  }

  QuadrosHost link;
  link.InicializaLinkHost(kNumeroModulo);
  std::map<std::string, std::string> mtiPorId;
  for (size_t i = 0; i < envios.size(); ++i) {
    const Lida l = Le(envios[i].msg);
    ASSERT_TRUE(l.valida) << i;
    EXPECT_EQ(l.mti, envios[i].mti) << i;
    EXPECT_EQ(l.restantes, 0u) << envios[i].mti;
    char id[24];
    // The position becomes an identifier of eight characters, the same width as "00" plus an NSU.
    // The events of the host are matched through it, so the check does not depend on the order in
    // which frames are read.
    std::snprintf(id, sizeof id, "%08zu", i);
    mtiPorId[id] = envios[i].mti;
    ASSERT_EQ(link.EnviaHost(envios[i].tipo, id, envios[i].msg.bytes), 0);
  }

  // Started after the frames are written: it works on the same product root and finds them waiting
  // there.
  HostProcesso host(raiz_);
  ASSERT_TRUE(host.Inicia({"--responde-0420"}));
  const auto rx = host.EsperaEventos("rx", envios.size());
  ASSERT_EQ(rx.size(), envios.size());
  for (const auto& linha : rx) {
    const std::string id = V(linha, "id");
    EXPECT_EQ(V(linha, "erro"), "<ausente>") << mtiPorId[id] << " " << id;
    EXPECT_EQ(V(linha, "mti"), mtiPorId[id]) << id;
  }
  // 0800, the six requests and the 0420 are answered; 0610 and 0202 expect nothing.
  const auto tx = host.EsperaEventos("tx", 8);
  ASSERT_EQ(tx.size(), 8u);
  // A multiset, because the order of the answers does not matter but their number does: three 0210
  // for the sales and three 0410 for the cancellations.
  std::multiset<std::string> respostas;
  for (const auto& linha : tx) respostas.insert(V(linha, "mti"));
  EXPECT_EQ(respostas, (std::multiset<std::string>{"0810", "0210", "0210", "0210", "0410", "0410",
                                                   "0410", "0430"}));
}

}  // namespace
