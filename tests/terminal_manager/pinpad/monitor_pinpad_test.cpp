// The PIN-pad monitor link in-process, with the test playing the monitor program on the
// real queues of a temporary root: what the buffer takes, the capture switch and its
// re-reading on the process clock, the link surviving the monitor's outages, the
// monitor's replies back to the terminals, the copy of PIN-pad data messages and the
// open reply's capture item.
#include "terminal_manager/pinpad/monitor_pinpad.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "basico/os2/fila.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/links/encerramento_links.h"
#include "terminal_manager/links/links_modulo.h"
#include "tests/comum/processo_util.h"
#include "tests/terminal_manager/intake/intake_util.h"

namespace {

using intake_teste::Mensagem;
using intake_teste::Texto;

const std::string kVersaoResposta = "000000040000019";

// Data fields, each ended by its NUL.
std::string Campos(std::initializer_list<std::string> campos) {
  std::string s;
  for (const std::string& c : campos) s.append(c).push_back('\0');
  return s;
}
const std::string kTextoErroMonitor = "Erro modulo monitor pinpad";
constexpr int kLimiteMs = 15000;

// The monitor program's side: it makes the request queue and reads it on a thread of its
// own, and writes replies (with their leading word) to the terminal manager's queue.
class MonitorDaFila {
 public:
  ~MonitorDaFila() { Fecha(); }

  void Cria() {
    ASSERT_EQ(DosCreateQueue(&leitura_, QUE_FIFO,
                             NomeQueueModulo(kPrefixoQueuePedido, kModuloAdm901).c_str()),
              0u);
    leitor_ = std::thread([this, fila = leitura_] {
      for (;;) {
        REQUESTDATA r{};
        ULONG n = 0;
        void* bloco = nullptr;
        BYTE prio = 0;
        if (DosReadQueue(fila, &r, &n, &bloco, 0, DCWW_WAIT, &prio, 0) != 0) return;
        const auto* p = static_cast<const uint8_t*>(bloco);
        std::lock_guard<std::mutex> g(m_);
        recebidas_.emplace_back(p, p + n);
        DosFreeMem(bloco);
      }
    });
  }
  // The monitor goes away: its queue closes, what it read stays.
  void Fecha() {
    if (leitura_ != 0) DosCloseQueue(leitura_);
    leitura_ = 0;
    if (leitor_.joinable()) leitor_.join();
  }
  std::vector<std::vector<uint8_t>> Recebidas() {
    std::lock_guard<std::mutex> g(m_);
    return recebidas_;
  }
  bool EsperaRecebidas(size_t n) {
    return EsperaCondicao([&] { return Recebidas().size() >= n; }, kLimiteMs);
  }
  // Writes `fila` to "\queues\pdvrd.p1" as it stands (the leading word is the caller's).
  bool EscreveFila(const std::vector<uint8_t>& fila) {
    HQUEUE h = 0;
    PID pid = 0;
    const std::string nome = NomeQueueModulo(kPrefixoQueueResposta, kModuloAdm901);
    if (!EsperaCondicao([&] { return DosOpenQueue(&pid, &h, nome.c_str()) == 0; }, kLimiteMs))
      return false;
    const bool ok = DosWriteQueue(h, 0, static_cast<ULONG>(fila.size()), fila.data(), 0) == 0;
    DosCloseQueue(h);
    return ok;
  }
  bool Responde(const std::vector<uint8_t>& resposta) {
    std::vector<uint8_t> fila = {0, 0};
    fila.insert(fila.end(), resposta.begin(), resposta.end());
    return EscreveFila(fila);
  }

 private:
  HQUEUE leitura_ = 0;
  std::thread leitor_;
  std::mutex m_;
  std::vector<std::vector<uint8_t>> recebidas_;
};

struct FimGravado : EncerramentoLinks {
  void Encerra(int codigo) override { codigos.push_back(codigo); }
  std::vector<int> codigos;
};

// The process clock, moved by the tests.
std::atomic<time_t> g_agora{1700000000};
time_t Relogio() { return g_agora.load(); }

class MonitorPinPadTest : public intake_teste::RecepcaoTest {
 protected:
  void SetUp() override {
    RecepcaoTest::SetUp();
    versao_.VersaoResposta = kVersaoResposta;
    DefineRelogioZelto(&Relogio);
    Captura(1);
  }
  void TearDown() override {
    if (link_) link_->Para();
    monitor_.Fecha();
    link_.reset();
    DefineRelogioZelto(nullptr);
    EXPECT_TRUE(fim_.codigos.empty());
    RecepcaoTest::TearDown();
  }

  void Captura(int valor) {
    raiz_.Escreve("config/CtrlPinPad.ini",
                  "[Geral]\r\nHabilitaCapturaDadosPinPad=" + std::to_string(valor) + "\r\n");
  }
  // The link started, and the intake reaching it; with `esperaLink` it returns once the
  // monitor's queue is open.
  void Inicia(bool esperaLink = true) {
    link_ = std::make_unique<MonitorPinPad>(*ctx_, versao_, fim_);
    ASSERT_TRUE(link_->Inicia());
    ctx_->pinpad.store(link_.get());
    if (esperaLink) {
      ASSERT_TRUE(EsperaLink(true));
    }
  }
  bool EsperaLink(bool ligado) {
    return EsperaCondicao([&] { return link_->CapturaPinPadAtiva(0) == ligado; }, kLimiteMs);
  }
  size_t MensagensMonitor(const std::string& texto) {
    const auto m = Monitor();
    return static_cast<size_t>(std::count(m.begin(), m.end(), texto));
  }
  // A version-0x300 request that the dispatch gives to the monitor.
  static std::vector<uint8_t> PedidoMonitor(const std::string& terminal, const std::string& dados) {
    return Mensagem(kClasseTransacao, 0x40, "00000001", terminal,
                    std::string("901\0" "0\0", 6) + dados, -1, kVersao0300);
  }

  MonitorDaFila monitor_;
  FimGravado fim_;
  std::unique_ptr<MonitorPinPad> link_;
};

TEST(BufferPinPad, EntradasEmOrdemEOEspacoLiberadoLimpo) {
  BufferPinPad b;
  const std::vector<uint8_t> a(100, 'A'), c(16384 - 102 - 2, 'C');
  ASSERT_TRUE(b.Acrescenta(a));
  ASSERT_TRUE(b.Acrescenta(c));
  EXPECT_EQ(b.Usado(), 16384u);
  EXPECT_FALSE(b.Acrescenta(std::vector<uint8_t>(1, 'X')));  // full
  std::vector<uint8_t> primeira;
  ASSERT_TRUE(b.Primeira(primeira));
  EXPECT_EQ(primeira, a);
  b.RetiraPrimeira();
  EXPECT_EQ(b.Usado(), 16384u - 102);
  ASSERT_TRUE(b.Primeira(primeira));
  EXPECT_EQ(primeira, c);
  // Room again exactly for what left.
  EXPECT_TRUE(b.Acrescenta(std::vector<uint8_t>(100, 'B')));
  b.RetiraPrimeira();
  ASSERT_TRUE(b.Primeira(primeira));
  EXPECT_EQ(primeira, std::vector<uint8_t>(100, 'B'));
  b.RetiraPrimeira();
  EXPECT_FALSE(b.Primeira(primeira));
  EXPECT_EQ(b.Usado(), 0u);
}

// 16,383 bytes need 16,385 with their length word; 16,382 fill an empty buffer exactly
// and reach the monitor whole.
TEST_F(MonitorPinPadTest, DezesseisMilTrezentosEOitentaEDoisCabemNoBufferVazio) {
  monitor_.Cria();
  Inicia();
  const std::vector<uint8_t> grande(16383, 'g'), cabe(16382, 'c');
  EXPECT_EQ(GuardaMsgPinPad(*ctx_, grande), 1);
  EXPECT_EQ(GuardaMsgPinPad(*ctx_, cabe), 0);
  ASSERT_TRUE(monitor_.EsperaRecebidas(1));
  const auto recebidas = monitor_.Recebidas();
  ASSERT_EQ(recebidas.size(), 1u);
  EXPECT_EQ(recebidas[0], cabe);
  EXPECT_EQ(MensagensMonitor("Erro criacao queue TxZltPinPad"), 0u);
}

// The switch as read at start holds until more than 300 seconds have passed; the next
// message after that sees the file as it is then. While it is off the terminal gets the
// monitor's error and a copy is simply not made.
TEST_F(MonitorPinPadTest, ChaveDeCapturaRelidaSoDepoisDeTrezentosSegundos) {
  Captura(0);
  monitor_.Cria();
  Inicia(false);
  const std::vector<uint8_t> msg(40, 'm');
  EXPECT_EQ(GuardaMsgPinPad(*ctx_, msg), 1);

  Recebe(PedidoMonitor("PDV00001", "DADOS"));
  ASSERT_EQ(transporte_.respostas.size(), 1u);
  const intake_teste::Resposta& r = transporte_.respostas[0];
  EXPECT_EQ(r.classe(), kClasseTransacao);
  EXPECT_EQ(r.CodigoH(), "S1");
  EXPECT_EQ(r.TextoD(), kTextoErroMonitor);

  Captura(1);
  g_agora += kIntervaloLeituraCapturaPinPad;
  EXPECT_EQ(GuardaMsgPinPad(*ctx_, msg), 1);
  g_agora += 1;
  ASSERT_TRUE(EsperaLink(true));
  EXPECT_EQ(GuardaMsgPinPad(*ctx_, msg), 0);
  ASSERT_TRUE(monitor_.EsperaRecebidas(1));

  Captura(0);
  g_agora += 10;
  EXPECT_EQ(GuardaMsgPinPad(*ctx_, msg), 0);  // read 10 seconds ago: still on
  // A clock set back reads the file again.
  g_agora -= 3600;
  EXPECT_EQ(GuardaMsgPinPad(*ctx_, msg), 1);
  EXPECT_FALSE(link_->CapturaPinPadAtiva(0));
}

// The monitor goes away: the entry being written stays, new ones are refused once its
// writes have failed, the operator hears of it once; when the monitor is back the link
// opens again by itself and the kept entry goes first. The next outage is told again.
TEST_F(MonitorPinPadTest, MonitorForaGuardaAEntradaEAvisaUmaVezPorQueda) {
  monitor_.Cria();
  Inicia();
  const std::vector<uint8_t> a(50, 'a'), b(50, 'b'), c(50, 'c');
  const std::string aviso = "Erro criacao queue TxZltPinPad";

  monitor_.Fecha();
  EXPECT_EQ(GuardaMsgPinPad(*ctx_, a), 0);  // the link does not know yet
  ASSERT_TRUE(EsperaLink(false));
  EXPECT_EQ(GuardaMsgPinPad(*ctx_, b), 1);
  ASSERT_TRUE(EsperaCondicao([&] { return MensagensMonitor(aviso) == 1; }, kLimiteMs));
  // Another attempt to open the queue goes by without a second message.
  std::this_thread::sleep_for(std::chrono::milliseconds(kPausaReaberturaPinPadMs + 500));
  EXPECT_EQ(MensagensMonitor(aviso), 1u);

  MonitorDaFila volta;
  volta.Cria();
  ASSERT_TRUE(EsperaLink(true));
  EXPECT_EQ(GuardaMsgPinPad(*ctx_, c), 0);
  ASSERT_TRUE(volta.EsperaRecebidas(2));
  const auto recebidas = volta.Recebidas();
  ASSERT_EQ(recebidas.size(), 2u);
  EXPECT_EQ(recebidas[0], a);
  EXPECT_EQ(recebidas[1], c);

  volta.Fecha();
  EXPECT_EQ(GuardaMsgPinPad(*ctx_, a), 0);
  ASSERT_TRUE(EsperaLink(false));
  EXPECT_TRUE(EsperaCondicao([&] { return MensagensMonitor(aviso) == 2; }, kLimiteMs));
}

// A terminal's request reaches the monitor as it was sent; the monitor's reply reaches
// the terminal of its company and terminal code with the 'v' item and an audit record of
// module 901.
TEST_F(MonitorPinPadTest, PedidoChegaAoMonitorERespostaVoltaAoTerminalComV) {
  monitor_.Cria();
  Inicia();
  const std::vector<uint8_t> pedido = PedidoMonitor("PDV00001", "LEITURA");
  Recebe(pedido);
  EXPECT_TRUE(transporte_.respostas.empty());
  ASSERT_TRUE(monitor_.EsperaRecebidas(1));
  ASSERT_EQ(monitor_.Recebidas()[0], pedido);

  std::vector<uint8_t> resposta(pedido.begin(), pedido.begin() + kTamCabecalhoPdv);
  resposta[kPosClasse] = 0;
  AcrescentaServico(resposta, kServicoTexto, wire::ComoBytes("PINPAD OK"));
  wire::GravaU16(resposta, kPosTamDados, static_cast<uint16_t>(resposta.size() - kTamCabecalhoPdv));
  ASSERT_TRUE(monitor_.Responde(resposta));
  ASSERT_TRUE(EsperaCondicao([&] { return !transporte_.respostas.empty(); }, kLimiteMs));
  const intake_teste::Resposta& r = transporte_.respostas[0];
  EXPECT_EQ(r.conexao, 7);
  EXPECT_EQ(r.TextoD(), "PINPAD OK");
  EXPECT_EQ(r.Item(kServicoVersao), kVersaoResposta);

  const auto registros = audit_.Registros();
  ASSERT_FALSE(registros.empty());
  EXPECT_EQ(registros.back().tipo, '1');
  EXPECT_EQ(registros.back().modulo, kModuloAdm901);
  EXPECT_EQ(registros.back().conexao, 7);
}

// What the monitor sends that cannot go to a terminal is dropped with a trace record;
// a header that claims more data than came is held to what came.
TEST_F(MonitorPinPadTest, RespostasDoMonitorQueNaoChegamAoTerminal) {
  monitor_.Cria();
  Inicia();
  Recebe(PedidoMonitor("PDV00001", "LEITURA"));  // the session
  ASSERT_TRUE(monitor_.EsperaRecebidas(1));
  const std::vector<uint8_t> cabecalho = Mensagem(0, 0x40, "00000001", "PDV00001");

  struct Caso {
    const char* nome;
    std::vector<uint8_t> fila;  // as written to the queue, leading word included
    std::string traco;          // in the 'G' record; empty: the reply reaches the terminal
  };
  std::vector<uint8_t> curta = {0, 0};
  curta.insert(curta.end(), cabecalho.begin(), cabecalho.begin() + 29);
  std::vector<uint8_t> semSessao = {0, 0};
  const std::vector<uint8_t> outro = Mensagem(0, 0x40, "00000001", "PDV00099", "X");
  semSessao.insert(semSessao.end(), outro.begin(), outro.end());
  std::vector<uint8_t> longa = {0, 0};
  longa.insert(longa.end(), cabecalho.begin(), cabecalho.end());
  longa.insert(longa.end(), {5, 'D', 'A', 'B', 'C', 'D'});
  wire::GravaU16(longa, 2 + kPosTamDados, 900);
  const Caso casos[] = {
      {"curta", curta, "RxZltPinPad|Mensagem curta do monitor pinpad: 31 bytes|"},
      {"sem sessao", semSessao, "RxZltPinPad|Resposta sem sessao do monitor pinpad: 00000001/PDV00099|"},
      {"dados alem do recebido", longa, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    transporte_.respostas.clear();
    const size_t antes = audit_.Registros().size();
    ASSERT_TRUE(monitor_.EscreveFila(c.fila));
    if (c.traco.empty()) {
      ASSERT_TRUE(EsperaCondicao([&] { return !transporte_.respostas.empty(); }, kLimiteMs));
      EXPECT_EQ(transporte_.respostas[0].TextoD(), "ABCD");
      EXPECT_EQ(transporte_.respostas[0].Item(kServicoVersao), kVersaoResposta);
      continue;
    }
    ASSERT_TRUE(EsperaCondicao([&] { return audit_.Registros().size() > antes; }, kLimiteMs));
    const auto registros = audit_.Registros();
    EXPECT_EQ(registros.back().tipo, 'G');
    EXPECT_EQ(registros.back().texto(), c.traco);
    EXPECT_TRUE(transporte_.respostas.empty());
  }
}

// A PIN-pad data message (class 1, 0xF0, version 0x300, first field 125, third 39) is
// copied to the monitor and goes on to its module; others like it are not copied. With
// HabilitaEnvioDPinMonitPinPad a class-1 request for module 5 is copied too.
TEST_F(MonitorPinPadTest, CopiasParaOMonitor) {
  monitor_.Cria();
  Inicia();
  LigaModulos();
  struct Caso {
    const char* nome;
    std::string campos;
    uint16_t versao;
    bool copia;
    int modulo;  // where the message goes on (0: the version-0x205 service has none)
  } casos[] = {
      {"dados do pinpad", Campos({"125", "0", "39", "00", "PP"}), kVersao0300, true, 125},
      {"terceiro campo 38", Campos({"125", "0", "38", "00"}), kVersao0300, false, 125},
      {"primeiro campo 124", Campos({"124", "0", "39", "00"}), kVersao0300, false, 124},
      {"versao 0x205", Campos({"125", "0", "39", "00"}), kVersao0205, false, 0},
  };
  size_t copias = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    modulosDespacho_.pedidos.clear();
    const std::vector<uint8_t> msg = Mensagem(kClasseTransacao, 0xF0, "00000001", "PDV00001",
                                              c.campos, -1, c.versao);
    Recebe(msg);
    if (c.modulo != 0) {
      ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
      EXPECT_EQ(modulosDespacho_.pedidos[0].modulo, c.modulo);
    }
    if (c.copia) {
      ++copias;
      ASSERT_TRUE(monitor_.EsperaRecebidas(copias));
      EXPECT_EQ(monitor_.Recebidas().back(), msg);
    }
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(3 * kPausaBufferVazioPinPadMs));
  EXPECT_EQ(monitor_.Recebidas().size(), copias);

  cfg_.HabilitaEnvioDPinMonitPinPad = 1;
  modulosDespacho_.pedidos.clear();
  const std::vector<uint8_t> aoCinco = Mensagem(kClasseTransacao, 0x40, "00000001", "PDV00001",
                                                std::string("5\0" "0\0" "DADOS", 9), -1, kVersao0300);
  Recebe(aoCinco);
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
  EXPECT_EQ(modulosDespacho_.pedidos[0].modulo, 5);
  ASSERT_TRUE(monitor_.EsperaRecebidas(copias + 1));
  EXPECT_EQ(monitor_.Recebidas().back(), aoCinco);
}

// The open reply's "Monit:" option answers the capture state: on only with the switch on
// and the link up.
TEST_F(MonitorPinPadTest, AberturaComMonitRespondeOEstadoDaCaptura) {
  intake_teste::DiretorioDoServico bin(raiz_.raiz());
  raiz_.Escreve("config/00000001.cnf", std::string(688, '\0'));
  monitor_.Cria();
  Inicia();
  auto abre = [&](const std::string& campos) {
    transporte_.respostas.clear();
    Recebe(Mensagem(kClasseTransacao, 0x01, "00000001", "PDV00001", campos, -1, kVersao0300));
    EXPECT_EQ(transporte_.respostas.size(), 1u);
    return transporte_.respostas.empty() ? std::string("<nada>")
                                         : transporte_.respostas[0].Item(kServicoMonitorPinPad);
  };
  const std::string comMonit("0\0" "0\0" "Monit:", 10), semMonit("0\0" "0\0" "Outro", 9);
  EXPECT_EQ(abre(comMonit), "1");
  EXPECT_EQ(abre(semMonit), "");
  EXPECT_EQ(abre(std::string("0\0" "0\0" "monit:", 10)), "1");  // letter case ignored

  Captura(0);
  g_agora += kIntervaloLeituraCapturaPinPad + 1;
  EXPECT_EQ(abre(comMonit), "0");
}

}  // namespace
