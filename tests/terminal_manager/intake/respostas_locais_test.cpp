// Local replies: the exact bytes the terminal receives from the two builders and from the
// local acknowledgement, and the rule that decides the acknowledgement.
#include "terminal_manager/intake/respostas_locais.h"

#include <set>

#include "basico/envelope.h"
#include "terminal_manager/intake/envelope_pdv.h"
#include "terminal_manager/links/despacho.h"

#include "tests/terminal_manager/intake/intake_util.h"
#include "tests/terminal_manager/links/modulos_parados.h"

namespace intake_teste {
namespace {

// The expected messages are put together from pieces. A braced piece such as {16, 'D'} is a vector
// of two bytes, not sixteen copies of 'D', so it stands for an item's length byte and tag.
std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> partes) {
  std::vector<uint8_t> v;
  for (const auto& p : partes) v.insert(v.end(), p.begin(), p.end());
  return v;
}

std::vector<uint8_t> Zeros(size_t n) { return std::vector<uint8_t>(n, 0); }

// A reply as the terminal gets it in reply mode `modo`.
std::vector<uint8_t> Envelopada(std::vector<uint8_t> msg, int32_t modo) {
  AplicaEnvelopePdv(msg, modo);
  return msg;
}

// Calls the reply builders directly with a session held by the fixture, so no terminal message has
// to pass through the intake first. What they send is read back from transporte_ and audit_.
class RespostasLocaisTest : public RecepcaoTest {
 protected:
  void SetUp() override {
    RecepcaoTest::SetUp();
    sessao_.conexao = 9;
    sessao_.numeroConexao = 4;
  }

  // The explicit length 17 keeps the zero byte after the 16 digits; without it the string would
  // end at that zero.
  std::vector<uint8_t> Pedido() {
    return Mensagem(1, 0x10, "00000001", "00000011", std::string("4012888888881881\0", 17), 0);
  }

  // Takes the request lock the builder asks for and releases it on return. The leading :: reaches
  // the function under test, since the plain name would find this member again.
  void MontaResposta(uint8_t classe, std::span<const uint8_t> pedido,
                     std::initializer_list<ItemResposta> itens) {
    TravaPedidos t(mtxPedidos_);
    ::MontaResposta(*ctx_, t, classe, pedido, sessao_,
                             std::span<const ItemResposta>(itens.begin(), itens.size()));
  }

  // The header a reply should carry: the request's own, with only the class and the data length
  // replaced. `pedido` must hold at least kTamCabecalhoPdv bytes.
  std::vector<uint8_t> Cabecalho(const std::vector<uint8_t>& pedido, uint8_t classe, uint16_t tam) {
    std::vector<uint8_t> c(pedido.begin(), pedido.begin() + kTamCabecalhoPdv);
    c[kPosClasse] = classe;
    wire::GravaU16(c, kPosTamDados, tam);
    return c;
  }

  // Not an entry of the context's session table. Each test gets a new fixture, so the modes set
  // here do not carry over to the next one.
  SessaoPdv sessao_;
};

TEST_F(RespostasLocaisTest, RespostaErroS1BytesExatos) {
  auto msg = Pedido();
  // The call gets `msg` itself, so the expected header is taken from a copy made beforehand.
  const auto pedido = msg;
  {
    TravaPedidos t(mtxPedidos_);
    RespostaErroS1(*ctx_, t, msg, sessao_, kClasseRespostaErro, "Cartao Invalido");
  }
  // The data of the 'H' item: the two-character code first, then zeros up to 85 bytes.
  std::vector<uint8_t> h = Zeros(85);
  h[0] = 'S';
  h[1] = '1';
  // An item's length byte counts the tag and the text but not itself. The 15 characters of the
  // text give 16 and take 17 bytes; the 85 of 'H' give 86 and take 87; together they make the data
  // length of 104.
  const auto esperado = Concat({Cabecalho(pedido, 0xFF, 104), {16, 'D'}, Bytes("Cartao Invalido"),
                                {86, 'H'}, h});
  const Resposta r = transporte_.respostas.at(0);
  EXPECT_EQ(r.msg, esperado);
  EXPECT_EQ(r.conexao, 9);
  // The terminal-bound audit record, with the session's connection and its number.
  ASSERT_EQ(audit_.Registros().size(), 1u);
  EXPECT_EQ(audit_.Registros()[0].tipo, '1');
  EXPECT_EQ(audit_.Registros()[0].dados, esperado);
  EXPECT_EQ(audit_.Registros()[0].conexao, 9);
  EXPECT_EQ(audit_.Registros()[0].numeroConexao, 4);
}

TEST_F(RespostasLocaisTest, MontaRespostaBytesExatos) {
  const auto pedido = Pedido();
  MontaResposta(0, pedido,
                {{'D', wire::ComoBytes("Terminal Fechado")}, {'9', wire::ComoBytes("1")}});
  // 16 characters make an 18-byte item and one character a 3-byte item, hence 21. With '9'
  // disabled further down, 18 remain.
  const auto esperado =
      Concat({Cabecalho(pedido, 0, 21), {17, 'D'}, Bytes("Terminal Fechado"), {2, '9', '1'}});
  EXPECT_EQ(transporte_.respostas.at(0).msg, esperado);

  // Without items: the header alone, data length 0.
  MontaResposta(0, pedido, {});
  // The recorder keeps every reply of the test, so the index follows the order of the calls.
  EXPECT_EQ(transporte_.respostas.at(1).msg, Cabecalho(pedido, 0, 0));

  // Items that geral.002 disables are taken off before the send.
  ctx_->servicosDesabilitados.desabilitado['9'] = true;
  ctx_->servicosDesabilitados.carregados = true;
  MontaResposta(0, pedido,
                {{'D', wire::ComoBytes("Terminal Fechado")}, {'9', wire::ComoBytes("1")}});
  EXPECT_EQ(transporte_.respostas.at(2).msg,
            Concat({Cabecalho(pedido, 0, 18), {17, 'D'}, Bytes("Terminal Fechado")}));
}

TEST_F(RespostasLocaisTest, MontaRespostaGuardaOsItensQueCabem) {
  const auto pedido = Pedido();
  const std::string a(200, 'a'), b(60, 'b'), c(10, 'c'), longo(255, 'x');
  // 202 + 62 would pass the room of 260: the second item and all after it stay out.
  MontaResposta(0, pedido,
                {{'A', wire::ComoBytes(a)}, {'B', wire::ComoBytes(b)}, {'C', wire::ComoBytes(c)}});
  // 'C' alone would still have fitted (202 + 12 = 214). Its absence shows that the builder stops
  // at the first item that does not fit instead of trying the later ones.
  EXPECT_EQ(transporte_.respostas.at(0).msg,
            Concat({Cabecalho(pedido, 0, 202), {201, 'A'}, Bytes(a)}));
  // 258 bytes fit exactly.
  MontaResposta(0, pedido, {{'A', wire::ComoBytes(a)}, {'B', wire::ComoBytes(std::string(54, 'b'))}});
  // 200 + 2 for the first item and 54 + 2 for the second.
  EXPECT_EQ(wire::LeU16(transporte_.respostas.at(1).msg, kPosTamDados), 258);
  // An item too long for the short form is never written.
  MontaResposta(0, pedido, {{'L', wire::ComoBytes(longo)}});
  // With its tag the item counts 256, one more than a length byte can hold. Its 257 bytes would
  // have been within the room of 260, so it is the length byte that keeps it out.
  EXPECT_EQ(transporte_.respostas.at(2).msg, Cabecalho(pedido, 0, 0));
}

TEST_F(RespostasLocaisTest, SessaoLegadaRecebeCabecalhoDe22Bytes) {
  sessao_.legado = 1;
  sessao_.versaoPedido = kVersaoAntiga0105;
  auto msg = Mensagem(1, 0x10, "00000000", "00000011", "x", -1, kVersao0205);
  const auto pedido = msg;
  {
    TravaPedidos t(mtxPedidos_);
    RespostaErroS1(*ctx_, t, msg, sessao_, kClasseRespostaErro, "Rede Invalida");
  }
  const auto& r = transporte_.respostas.at(0).msg;
  // The 'D' item is 13 characters plus 2, and the 'H' item is 87 bytes, hence 13 + 89.
  ASSERT_EQ(r.size(), kTamCabecalhoAntigo + 13 + 89);
  // The version comes from the session, not from the request header, which was built with
  // kVersao0205.
  EXPECT_EQ(wire::LeU16(r, 0), kVersaoAntiga0105);
  EXPECT_EQ(r[kPosClasse], 0xFF);
  EXPECT_TRUE(std::equal(r.begin() + 3, r.begin() + 20, pedido.begin() + 3));
  EXPECT_EQ(wire::LeU16(r, kPosTamDadosAntigo), 13 + 89);
  EXPECT_EQ(r[kPosDadosAntigo], 14);
  EXPECT_EQ(r[kPosDadosAntigo + 1], 'D');

  MontaResposta(0, pedido, {{'D', wire::ComoBytes("ok")}});
  EXPECT_EQ(transporte_.respostas.at(1).msg.size(), kTamCabecalhoAntigo + 4);
}

TEST_F(RespostasLocaisTest, EnvelopeSoParaTerminais) {
  sessao_.modoResposta = kModoEnvelope0;
  const auto pedido = Pedido();
  MontaResposta(0, pedido, {});
  EXPECT_TRUE(transporte_.respostas.at(0).envelopada);
  EXPECT_EQ(transporte_.respostas.at(0).msg, Cabecalho(pedido, 0, 0));
  // The audit record holds the plain message.
  EXPECT_EQ(audit_.Registros().at(0).dados, Cabecalho(pedido, 0, 0));

  // A re-entry module's reply goes plain, on its own transport.
  TransporteGravado reentrada;
  ctx_->reentrada = &reentrada;
  // A nonzero module number moves the reply to the other transport, although modoResposta still
  // asks for the envelope.
  sessao_.moduloReentrada = 46;
  MontaResposta(0, pedido, {});
  EXPECT_EQ(transporte_.respostas.size(), 1u);
  EXPECT_FALSE(reentrada.respostas.at(0).envelopada);
  EXPECT_EQ(reentrada.respostas.at(0).msg, Cabecalho(pedido, 0, 0));
}

TEST_F(RespostasLocaisTest, EnviaConfirmacaoLocalDevolveOCabecalhoSemDados) {
  sessao_.modoResposta = kModoEmbaralhado;
  sessao_.legado = 1;  // the acknowledgement is never converted back
  sessao_.versaoPedido = kVersaoAntiga0105;
  const auto pedido = Mensagem(0x82, 0x10, "********", "00000011", "030112345605");
  // Only the header is handed over, so the request's data cannot reach the reply.
  std::array<uint8_t, kTamCabecalhoPdv> cabecalho;
  std::copy_n(pedido.begin(), kTamCabecalhoPdv, cabecalho.begin());
  {
    TravaPedidos t(mtxPedidos_);
    EnviaConfirmacaoLocal(*ctx_, t, cabecalho, sessao_);
  }
  const auto semDados = Cabecalho(pedido, 0x82, 0);
  EXPECT_EQ(transporte_.respostas.at(0).msg, Envelopada(semDados, kModoEmbaralhado));
  // Guards the comparison above, which would also pass if the scrambling left the message
  // unchanged.
  EXPECT_NE(transporte_.respostas.at(0).msg, semDados);
  ASSERT_EQ(audit_.Registros().size(), 1u);
  EXPECT_EQ(audit_.Registros()[0].tipo, '1');
  EXPECT_EQ(audit_.Registros()[0].dados, semDados);
}

class ModulosComFlags : public ModulosParados {
 public:
  // Answers only for the one flag the rule needs; a test of other bits gives false for every
  // module.
  bool TestaFlagModulo(int m, uint32_t bits) override {
    return semConfirmacao.count(m) > 0 && (bits & kFlagModuloSemConfirmacaoLocal);
  }
  std::set<int> semConfirmacao;
};

// Each row is one request with the class expected afterwards. When acknowledged, 0x82 becomes 0x80
// and 0x83 becomes 0x81, while 2 and 0x86 stay; a refused request keeps its class.
TEST(ConfirmacaoLocal, Regras) {
  ModulosComFlags modulos;
  modulos.semConfirmacao = {12};
  ConfigLanvek cfg;
  struct Caso {
    const char* nome;
    uint8_t classe, funcao;
    int modulo;
    bool esperado;
    uint8_t classeDepois;
  } casos[] = {
      {"consulta p", 2, 'p', 5, true, 2},
      {"consulta x modulo 1", 2, 'x', 1, false, 2},
      {"consulta q", 2, 'q', 5, false, 2},
      {"0x82", 0x82, 0x10, 5, true, 0x80},
      {"0x83", 0x83, 0x10, 5, true, 0x81},
      {"0x86", 0x86, 0x10, 5, true, 0x86},
      {"0x87 125", 0x87, 0x10, 125, false, 0x87},
      {"0x82 125", 0x82, 0x10, 125, true, 0x80},
      {"0x80", 0x80, 0x10, 5, false, 0x80},
      {"capacidade 16", 0x82, 0x10, 12, false, 0x82},
      {"modulo 8 sem rede 8", 0x82, 0x10, 8, true, 0x80},
      {"modulo 28", 0x82, 0x10, 28, false, 0x82},
      {"modulo 55", 0x83, 0x10, 55, false, 0x83},
      {"modulo 67", 0x82, 0x10, 67, false, 0x82},
      {"modulo 106", 0x82, 0x10, 106, false, 0x82},
      {"modulo 148", 0x82, 0x10, 148, false, 0x82},
  };
  for (const Caso& c : casos) {
    auto msg = Mensagem(c.classe, c.funcao, "********", "00000011", "x");
    EXPECT_EQ(ConfirmacaoLocal(modulos, cfg, c.modulo, msg), c.esperado) << c.nome;
    EXPECT_EQ(msg[kPosClasse], c.classeDepois) << c.nome;
    // The confirmation family trades "********" for "00000000"; queries keep it.
    const std::string empresa = Texto(std::span<const uint8_t>(msg).subspan(kPosEmpresa, 8));
    // The company is rewritten even when the acknowledgement is refused, as for module 28; class
    // 0x80 keeps it, like the queries.
    EXPECT_EQ(empresa, c.classe == 2 || c.classe == 0x80 ? "********" : "00000000") << c.nome;
  }

  // The same class and module were acknowledged in the table above, while this entry was not set.
  cfg.TabRedeComunic[8] = 8;  // network 8 configured
  auto msg = Mensagem(0x82, 0x10, "00000001", "00000011", "x");
  EXPECT_FALSE(ConfirmacaoLocal(modulos, cfg, 8, msg));
  EXPECT_EQ(msg[kPosClasse], 0x82);
  // A short message is never acknowledged.
  std::vector<uint8_t> curta(20, 0x82);
  EXPECT_FALSE(ConfirmacaoLocal(modulos, cfg, 5, curta));
}

}  // namespace
}  // namespace intake_teste
