// The pending-directory poller in-process, on a temporary root, with the real dispatch
// and the modules stood in for: what reaches a module, what is dropped with its audit
// record, a file whose delete fails (made to fail through the poller's delete), and the
// thread without its directory.
#include "terminal_manager/pending/pendencias.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <vector>

#include "basico/cripto.h"
#include "basico/mascara_cartao.h"
#include "tests/terminal_manager/intake/intake_util.h"

namespace {

namespace fs = std::filesystem;
using intake_teste::Envelopado;
using intake_teste::Mascarada;
using pdv_teste::Mensagem;

constexpr const char* kCartao = "4012888888881881";

// A request the dispatch sends to the module its first field names (function group
// 0x40), with a card number at its card-field offset.
std::vector<uint8_t> PedidoAoModulo(const std::string& modulo,
                                    const std::string& terminal = "00000031",
                                    const std::string& empresa = "00000001") {
  return Mensagem(kClasseTransacao, 0x40, empresa, terminal,
                  modulo + std::string(1, '\0') + kCartao + std::string(1, '\0'),
                  static_cast<int16_t>(modulo.size() + 1));
}

// The envelope '0' around `msg` whatever its length (the service never wraps a short one).
std::vector<uint8_t> EnvelopeCrc(const std::vector<uint8_t>& msg) {
  const size_t metade = msg.size() / 2;
  const uint16_t a = CalculaCrc16(msg.data(), metade);
  const uint16_t b = CalculaCrc16(msg.data() + metade, msg.size() - metade);
  std::vector<uint8_t> e(13 + msg.size());
  std::memcpy(e.data(), "[Zelto-0]", 9);
  wire::GravaU16(e, 9, a);
  wire::GravaU16(e, 11, b);
  std::copy(msg.begin(), msg.end(), e.begin() + 13);
  return e;
}

// The poller whose delete fails with `falha` (0: it deletes).
class LeitorTeste : public LeitorPendencias {
 public:
  using LeitorPendencias::LeitorPendencias;
  int falha = 0;

 protected:
  int ApagaPendencia(const std::string& caminho) override {
    return falha != 0 ? falha : LeitorPendencias::ApagaPendencia(caminho);
  }
};

class PendenciasTest : public ContextoTeste {
 protected:
  void SetUp() override {
    ContextoTeste::SetUp();
    ctx_ = NovoContexto(kMaxSessoesPdv);
    fs::create_directories(Diretorio());
    modulosDespacho_.ligados = {51};
  }
  void TearDown() override {
    leitor_.reset();
    ctx_.reset();
    ContextoTeste::TearDown();
  }

  std::string Diretorio() const { return raiz_.raiz() + "/pendencia"; }
  void Grava(const std::string& nome, const std::vector<uint8_t>& conteudo) {
    std::ofstream(Diretorio() + "/" + nome, std::ios::binary)
        .write(reinterpret_cast<const char*>(conteudo.data()), static_cast<std::streamsize>(conteudo.size()));
  }
  bool Existe(const std::string& nome) const { return fs::exists(Diretorio() + "/" + nome); }

  std::vector<audit_teste::RegistroLido> Registros(uint8_t tipo) const {
    std::vector<audit_teste::RegistroLido> v;
    for (const auto& r : audit_.Registros())
      if (r.tipo == tipo) v.push_back(r);
    return v;
  }

  // Turns of the poller until a pass through the directory ends.
  void Passada() {
    bool fim = false;
    for (int i = 0; i < 100 && !fim; ++i) (void)leitor_->Passo(&fim);
    ASSERT_TRUE(fim);
  }

  intake_teste::DiretorioDoServico servico_{raiz_.raiz()};
  std::unique_ptr<ContextoRecepcao> ctx_;
  std::unique_ptr<LeitorTeste> leitor_ = nullptr;
  void NovoLeitor() { leitor_ = std::make_unique<LeitorTeste>(*ctx_, modulosDespacho_); }
};

TEST_F(PendenciasTest, MensagemVaiAoModuloSemSessaoEOArquivoSai) {
  NovoLeitor();
  const std::vector<uint8_t> pedido = PedidoAoModulo("51");
  Grava("venda", pedido);
  Passada();

  ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
  EXPECT_EQ(modulosDespacho_.pedidos[0].modulo, 51);
  EXPECT_EQ(modulosDespacho_.pedidos[0].sessao, nullptr);
  EXPECT_EQ(modulosDespacho_.pedidos[0].msg, pedido);  // the module gets the card in clear
  EXPECT_FALSE(Existe("venda"));
  const auto p = Registros(kAuditPendenciaEnviada);
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].dados, Mascarada(pedido));  // the audit copy does not
  EXPECT_FALSE(TemCartaoEmClaro(p[0].dados));
  EXPECT_TRUE(Registros(kAuditPendenciaDescartada).empty());
}

// What the intake would not hand a module is recorded 'p' and deleted, never sent.
TEST_F(PendenciasTest, MensagensQueOModuloNaoRecebeSaoDescartadas) {
  std::vector<uint8_t> danificado = Envelopado(PedidoAoModulo("51"));
  danificado[9] ^= 0xFF;  // CRC A
  std::vector<uint8_t> alemDoLido = PedidoAoModulo("51");
  wire::GravaU16(alemDoLido, kPosTamDados, static_cast<uint16_t>(alemDoLido.size() - 29));
  std::vector<uint8_t> versao0400 = PedidoAoModulo("51");
  wire::GravaU16(versao0400, kPosVersao, kVersao0400);
  struct Caso {
    const char* nome;
    std::vector<uint8_t> conteudo;
  } casos[] = {
      {"envelope danificado", danificado},
      {"cabecalho cortado", EnvelopeCrc(std::vector<uint8_t>(20, 0))},
      {"dados alem do lido", alemDoLido},
      {"layout 0x400", versao0400},
      {"empresa recusada", Envelopado(PedidoAoModulo("51", "00000031", "LOJA/../"))},
      {"terminal recusado", Envelopado(PedidoAoModulo("51", "0000*031"))},
      {"terminal reservado", PedidoAoModulo("51", "00000950")},
      {"modulo sem link", PedidoAoModulo("52")},
      {"nenhum modulo", PedidoAoModulo("0")},
  };
  NovoLeitor();
  for (const Caso& c : casos) {
    ASSERT_GE(c.conteudo.size(), kMinArquivoPendencia) << c.nome;
    const size_t antes = Registros(kAuditPendenciaDescartada).size();
    Grava("pendente", c.conteudo);
    Passada();
    EXPECT_FALSE(Existe("pendente")) << c.nome;
    EXPECT_EQ(Registros(kAuditPendenciaDescartada).size(), antes + 1) << c.nome;
  }
  EXPECT_TRUE(modulosDespacho_.pedidos.empty());
  EXPECT_TRUE(Registros(kAuditPendenciaEnviada).empty());
  // A message that was whole is recorded as it was taken, masked.
  EXPECT_EQ(Registros(kAuditPendenciaDescartada).back().dados, Mascarada(PedidoAoModulo("0")));
}

// A file that cannot be deleted was still sent: it goes once, the failure is reported
// once, and the file is passed over (a short file before it too) until it changes.
TEST_F(PendenciasTest, ArquivoQueNaoSaiEEnviadoUmaVez) {
  NovoLeitor();
  leitor_->falha = EACCES;
  Grava("0curto", std::vector<uint8_t>(20, '0'));
  Grava("venda", PedidoAoModulo("51"));
  for (int i = 0; i < 3; ++i) Passada();

  EXPECT_EQ(modulosDespacho_.pedidos.size(), 1u);
  const auto p = Registros(kAuditPendenciaEnviada);
  ASSERT_EQ(p.size(), 2u);
  EXPECT_EQ(p[1].texto(), "Falha no DosDelete: rc = 13");
  EXPECT_TRUE(Existe("0curto"));
  EXPECT_TRUE(Existe("venda"));

  // Written again (another size): another message, sent.
  Grava("venda", PedidoAoModulo("051"));
  Passada();
  EXPECT_EQ(modulosDespacho_.pedidos.size(), 2u);
  EXPECT_EQ(Registros(kAuditPendenciaEnviada).size(), 4u);
}

TEST_F(PendenciasTest, NomesQueSeguemParaOModulo) {
  const struct {
    const char* nome;
    bool segue;
  } casos[] = {{"a.tmp", false}, {"a.TMP", false}, {".tmp", false},    {"..", false},
               {"a.tmp.x", true}, {"a", true},      {"a.b.tmp", true}, {"a.", true}};
  for (const auto& c : casos) EXPECT_EQ(NomeArquivoPendencia(c.nome), c.segue) << c.nome;
}

// Without the directory the thread ends at once and never looks again.
TEST_F(PendenciasTest, SemDiretorioOLeitorTermina) {
  fs::remove_all(Diretorio());
  NovoLeitor();
  auto fim = std::async(std::launch::async, [this] { leitor_->VerificaPendencias(); });
  const bool terminou = fim.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!terminou) leitor_->Para();
  EXPECT_TRUE(terminou);
}

}  // namespace
