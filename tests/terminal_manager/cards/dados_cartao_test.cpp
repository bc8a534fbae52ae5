// The enciphered card field opened with the company's key from its access-key file, and
// the audit copy of received messages.
#include "terminal_manager/cards/dados_cartao.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "standins/terminal/cartao_cifrado.h"
#include "standins/terminal/terminal_pdv.h"
#include "terminal_manager/companies/chave_cartao_empresa.h"
#include "tests/comum/chave_acesso_util.h"
#include "tests/comum/monitor_util.h"
#include "tests/terminal_manager/contexto_teste.h"

namespace {

constexpr uint8_t kChaveLoja[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                    13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};
// Unlike kChaveLoja, so a field that opens shows which of the two files supplied the key.
constexpr uint8_t kChaveGeral[24] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x58, 0x97, 0x93,
                                     0x23, 0x84, 0x62, 0x64, 0x33, 0x83, 0x27, 0x95,
                                     0x02, 0x88, 0x41, 0x97, 0x16, 0x93, 0x99, 0x37};
const std::string kCartao = "6062820000000001";

std::string Texto(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Builds both sides of a comparison: given the enciphered field it makes the input, and given the
// plain card the expected result. The card is the first data field, which is what offset 0 points
// to.
std::vector<uint8_t> Venda(const std::string& campoCartao, const std::string& empresa = "LOJA0001",
                           int16_t offset = 0, uint16_t versao = 0x205) {
  terminal_pdv::Mensagem m;
  m.versao = versao;
  m.funcao = 0x30;
  m.empresa = empresa;
  m.campoCartao = offset;
  m.campos = {campoCartao, "1000", "1"};
  return terminal_pdv::MontaMensagem(m);
}

class CampoCifrado : public ContextoTeste {
 protected:
  bool Abre(std::vector<uint8_t>& msg, EstadoChaveCartaoCopia& estado) {
    return AbreCampoCartaoCifrado(msg, estado, empresasAbertas_, mtxEmpresas_);
  }
  // For tests that look only at the message; the key state is thrown away.
  bool Abre(std::vector<uint8_t>& msg) {
    EstadoChaveCartaoCopia estado{};
    return Abre(msg, estado);
  }
  // `chave` is the file's text for the terminals, separate from the key block. Tests vary it
  // without touching the key.
  void ArquivoLoja(const char* chave = "LOJA-CHAVE") {
    EscreveArquivoChaveAcesso(raiz_, "config/empresas/LOJA0001/AcessoDadosCartaoLoja.cha", chave,
                              terminal_pdv::MontaBlocoChaveCartao(kChaveLoja).c_str());
  }
  void ArquivoGeral() {
    EscreveArquivoChaveAcesso(raiz_, "config/AcessoDadosCartao.cha", "GERAL",
                              terminal_pdv::MontaBlocoChaveCartao(kChaveGeral).c_str());
  }
};

TEST_F(CampoCifrado, CampoTrocadoPeloCartaoEmClaro) {
  ArquivoLoja();
  // The key is kept in the company's open entry, so the entry must exist before the message is
  // opened.
  ASSERT_NE(empresasAbertas_.IncluiEmpresaAberta("LOJA0001", ""), nullptr);
  const std::vector<uint8_t> claro = Venda(kCartao);
  std::vector<uint8_t> msg = Venda(terminal_pdv::CampoCartaoCifrado(kCartao, kChaveLoja));
  // The field takes 26 characters against the card's 16: the ten of "CripZelto:" and 16 of
  // enciphered text.
  ASSERT_EQ(msg.size(), claro.size() + 10);
  EstadoChaveCartaoCopia estado{};
  ASSERT_TRUE(Abre(msg, estado));
  EXPECT_EQ(msg, claro);  // data length included

  // The key went into the company's entry: the next message needs no file.
  EXPECT_EQ(empresasAbertas_.ProcuraEmpresaAberta("LOJA0001")->chaveCartao, estado);
  // With the file gone, the next message can only be opened with the key kept in the entry.
  std::filesystem::remove_all(raiz_.raiz() + "/config/empresas/LOJA0001");
  // The prefix is accepted in lower case, and a 17-digit card opens as well as one of 16.
  msg = Venda("cripzelto:" + terminal_pdv::CifraCartao("41111111111111112", kChaveLoja));
  ASSERT_TRUE(Abre(msg, estado));
  EXPECT_EQ(msg, Venda("41111111111111112"));
}

TEST_F(CampoCifrado, MensagemFicaComoVeio) {
  ArquivoLoja();
  const std::string cifrado = terminal_pdv::CampoCartaoCifrado(kCartao, kChaveLoja);
  struct Caso {
    const char* nome;
    std::vector<uint8_t> msg;
  };
  std::vector<uint8_t> alemDoRecebido = Venda(cifrado, "LOJA0001", 0);
  alemDoRecebido[28] = 0xFF;  // data length past the bytes received
  // Leaves 10 bytes of data after the 30-byte header, fewer than the length field now claims.
  alemDoRecebido.resize(40);
  // Each case breaks one condition for opening the field: its length, its position, its digits,
  // the key or the message's own size. In "outro campo" the offset is 27, just past the 26
  // characters and their NUL, so it points to "1000".
  const Caso casos[] = {
      {"24 caracteres", Venda("CripZelto:" + std::string(14, '1'))},
      {"offset negativo", Venda(cifrado, "LOJA0001", -1)},
      {"offset no fim dos dados", Venda(cifrado, "LOJA0001", static_cast<int16_t>(cifrado.size() + 10))},
      {"outro campo", Venda(cifrado, "LOJA0001", static_cast<int16_t>(cifrado.size() + 1))},
      {"chave de outra loja", Venda(terminal_pdv::CampoCartaoCifrado(kCartao, kChaveGeral))},
      {"nao hexa", Venda("CripZelto:123456789012345X")},
      {"dados alem do recebido", alemDoRecebido},
      {"empresa sem arquivo", Venda(cifrado, "OUTRA001")},
  };
  for (const Caso& c : casos) {
    std::vector<uint8_t> msg = c.msg;
    EXPECT_FALSE(Abre(msg)) << c.nome;
    // Opening works in place, so a failure must leave every byte as it was and not a half-replaced
    // field.
    EXPECT_EQ(msg, c.msg) << c.nome;
  }
}

TEST_F(CampoCifrado, ArquivoGeralServeEmpresaSemOProprio) {
  ArquivoGeral();
  // LOJA0001 has no file of its own yet, so the general key opens the field.
  std::vector<uint8_t> msg = Venda(terminal_pdv::CampoCartaoCifrado(kCartao, kChaveGeral));
  EXPECT_TRUE(Abre(msg));
  EXPECT_EQ(msg, Venda(kCartao));

  // A company with its own file uses its own, even with the general one there.
  ArquivoLoja();
  msg = Venda(terminal_pdv::CampoCartaoCifrado(kCartao, kChaveLoja));
  EXPECT_TRUE(Abre(msg));
  EXPECT_EQ(msg, Venda(kCartao));

  // A code with '*' never names a company directory: only the general file is read.
  raiz_.Escreve("config/empresas/AB**CD12/AcessoDadosCartao.cha", "");
  lanvek::TextosChaveCartao textos;
  // The directory written above does exist, so reading "GERAL" shows that it was not looked into.
  EXPECT_EQ(lanvek::LeArquivoChaveCartao(empresasAbertas_, mtxEmpresas_, "AB**CD12", textos, nullptr), 1);
  EXPECT_EQ(textos.chave, "GERAL");
  EXPECT_EQ(textos.chaveCriptografia, terminal_pdv::MontaBlocoChaveCartao(kChaveGeral));
}

TEST_F(CampoCifrado, ChaveVaziaIgnoraOArquivo) {
  ArquivoLoja("");
  std::vector<uint8_t> msg = Venda(terminal_pdv::CampoCartaoCifrado(kCartao, kChaveLoja));
  const auto original = msg;
  EXPECT_FALSE(Abre(msg));
  EXPECT_EQ(msg, original);
  lanvek::TextosChaveCartao textos;
  // 0 means that nothing usable was found. The file holds a valid key block, but an empty "Chave"
  // discards the whole file.
  EXPECT_EQ(lanvek::LeArquivoChaveCartao(empresasAbertas_, mtxEmpresas_, "LOJA0001", textos, nullptr), 0);

  // "Chave" alone: the text for the terminals, no key.
  EscreveArquivoChaveAcesso(raiz_, "config/empresas/LOJA0001/AcessoDadosCartaoLoja.cha", "SO-TEXTO", nullptr);
  lanvek::TextosChaveCartao so;
  // 1 tells only that the text was read. A caller must still look at chaveCriptografia, which is
  // empty here.
  EXPECT_EQ(lanvek::LeArquivoChaveCartao(empresasAbertas_, mtxEmpresas_, "LOJA0001", so, nullptr), 1);
  EXPECT_EQ(so.chave, "SO-TEXTO");
  EXPECT_EQ(so.chaveCriptografia, "");
}

TEST_F(CampoCifrado, BlocoRuimAvisadoRaramente) {
  // The block is built so that the reader gets no key from it, while the "Chave" text beside it
  // stays good.
  EscreveArquivoChaveAcesso(raiz_, "config/AcessoDadosCartao.cha", "X",
                            terminal_pdv::MontaBlocoChaveCartao(kChaveGeral, 257).c_str());
  // Counts the monitor texts that report the bad block.
  auto avisos = [&] {
    int n = 0;
    for (const auto& t : TextosMonitor(raiz_.raiz())) n += t.find("Chave indefinida no .cha") != std::string::npos;
    return n;
  };
  // One failed read. The result is still 1, because the text is good, and the key comes back
  // empty.
  auto falha = [&] {
    lanvek::TextosChaveCartao textos;
    EXPECT_EQ(lanvek::LeArquivoChaveCartao(empresasAbertas_, mtxEmpresas_, "LOJA0001", textos, nullptr), 1);
    EXPECT_EQ(textos.chaveCriptografia, "");
  };
  // The count is the process's: find the first report, then the quiet stretch after it.
  int ate = 0;
  while (avisos() == 0 && ate++ < 110) falha();
  // Earlier tests in the same process may have advanced the count, so the first report can come at
  // any of the tries above.
  ASSERT_EQ(avisos(), 1);
  // One hundred more failures must stay quiet, and the second report must come on the 101st or
  // 102nd.
  for (int i = 0; i < 100; ++i) falha();
  EXPECT_EQ(avisos(), 1);
  for (int i = 0; i < 2; ++i) falha();
  EXPECT_EQ(avisos(), 2);
}

// ---- Audit copy ------------------------------------------------------------------------

std::vector<uint8_t> Msg(uint16_t versao, uint8_t classe, uint8_t funcao,
                         std::vector<std::string> campos, int16_t offset = -1) {
  // Unlike Venda, this lets the class and function be chosen. The default offset of -1 names no
  // card field, so the masking has to find the card by function or by content.
  terminal_pdv::Mensagem m;
  m.versao = versao;
  m.classe = classe;
  m.funcao = funcao;
  m.campoCartao = offset;
  m.campos = std::move(campos);
  return terminal_pdv::MontaMensagem(m);
}

std::string Mascarada(std::vector<uint8_t> msg) {
  // `msg` is a copy, so the masking in place does not reach the caller's case table.
  MascaraAuditPdv(msg);
  return Texto(msg).substr(30);
}

std::string Campos(std::vector<std::string> c) {
  std::string s;
  // The NUL is added as a character; as the literal "\0" it would count as an empty string and add
  // nothing.
  for (const auto& f : c) s += f + '\0';
  return s;
}

TEST(MascaraAuditPdv, CamposDaMensagem) {
  const std::string trilha = "6062820000000001=29121010000000000";
  struct Caso {
    const char* nome;
    std::vector<uint8_t> msg;
    std::string esperado;
  };
  // A masked field keeps its length. A plain card keeps six digits, and a track also keeps the
  // four before '=' and the seven after it, so 17 digits after '=' become seven and ten asterisks.
  // The texts with "\x04" are joined by '+' because a digit right after it would be read as part
  // of the escape. In the last case the leading digits of each field choose its mask: "04" hides
  // the rest, "09" keeps six more, "05" stays whole.
  const Caso casos[] = {
      {"0x200 funcao 32: campo 2 cartao, campo 3 inteiro",
       Msg(0x200, 1, 32, {"1000", "6062820000000001", "123"}),
       Campos({"1000", "606282**********", "***"})},
      {"0x300: os dois campos de roteamento antes",
       Msg(0x300, 1, 32, {"51", "0", "1000", "6062820000000001", "123"}),
       Campos({"51", "0", "1000", "606282**********", "***"})},
      {"segundo cartao depois de 0x04",
       Msg(0x200, 1, 50, {std::string("6062820000000001\x04") + "4111111111111111"}),
       Campos({std::string("606282**********\x04") + "411111**********"})},
      {"CSEG em classe 1",
       Msg(0x200, 1, 0x10, {"1000", "CSEG:123"}), Campos({"1000", "CSEG:***"})},
      {"CSEG tambem fora das classes 1 e 2",
       Msg(0x200, 5, 0x10, {"cseg:9876"}), Campos({"cseg:****"})},
      {"CSEG numa 0x400", Msg(0x400, 1, 0x10, {"CSEG:123"}), Campos({"CSEG:***"})},
      {"codigo fora da tabela: o campo do offset",
       Msg(0x200, 1, 0x39, {"1000", "6062820000000001"}, 5), Campos({"1000", "606282**********"})},
      {"trilha 2: 4 antes do '=' ficam, discricionario some",
       Msg(0x200, 1, 0x10, {"1000", trilha}),
       Campos({"1000", "606282******0001=2912101" + std::string(10, '*')})},
      {"0x300 com um campo so: trilha mascarada",
       Msg(0x300, 1, 32, {"x" + trilha + "xxxxxx"}),
       Campos({"x606282******0001=2912101" + std::string(10, '*') + "xxxxxx"})},
      {"duas trilhas",
       Msg(0x200, 1, 0x10, {trilha, "4111111111111111=25121010000000"}),
       Campos({"606282******0001=2912101" + std::string(10, '*'),
               "411111******1111=2512101" + std::string(7, '*')})},
      {"servico 125",
       Msg(0x300, 1, 0xF0, {"125", "a", "b", "6062820000000001", "4111111111111111", "04SENHA",
                            "0961234567", "0376062820000000001", "038XYZ", "05LIVRE"}),
       Campos({"125", "a", "b", "606282**********", "411111**********", "04*****",
               "09612345**", "037606282**********", "038***", "05LIVRE"})},
  };
  for (const Caso& c : casos) EXPECT_EQ(Mascarada(c.msg), c.esperado) << c.nome;
}

TEST(MascaraAuditPdv, TrilhaUm) {
  // "B<card>^<name>^<expiry><service><discretionary>": the name's middle becomes 'n'.
  const std::string t1 = "B6062820000000001^SILVA/JOAO MARIA^2912101123456789012";
  const std::string m = Mascarada(Msg(0x200, 1, 0x10, {"1000", t1}));
  // The first 5 bytes are "1000" and its NUL. The 16-character name keeps four at each end around
  // eight 'n'. The 12 discretionary digits become six '@' and six '*'.
  EXPECT_EQ(m.substr(5, t1.size()), "B606282******0001^SILVnnnnnnnnARIA^2912101@@@@@@******");
}

TEST(MascaraAuditPdv, CurtaNaoMudaNada) {
  // 30 bytes are a header without data, the largest message with nothing to mask.
  std::vector<uint8_t> msg(30, 'x');
  MascaraAuditPdv(msg);
  EXPECT_EQ(msg, std::vector<uint8_t>(30, 'x'));
}

}  // namespace
