// Helpers of the end-to-end tests: the real programs started as processes with a bound
// on every wait and stopped by their own pid, free loopback ports, the monitor messages
// and audit files of a product root, and a lanvek ready to serve on a temporary root.
//
// Header only: the e2e area builds its *_test.cpp files and nothing else.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "basico/leitor_audit.h"
#include "basico/monitor.h"
#include "standins/terminal/terminal_pdv.h"
#include "comunic/comunic.h"
#include "tests/comum/monitor_util.h"
#include "tests/comum/processo_util.h"
#include "tests/comum/raiz_util.h"

namespace e2e {

// Bound of every wait: sanitizer builds start and answer slowly.
constexpr int kLimiteMs = 20000;

// Polls `condicao` every 10 ms until it holds or `ms` have passed; its last answer.
inline bool Espera(const std::function<bool()>& condicao, int ms) { return EsperaCondicao(condicao, ms); }

inline std::string LeArquivo(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Ports for the programs under test. Ports the system hands out (bind to port 0, or any
// outgoing connection) come from its ephemeral range and can be taken by another test's
// connection, or handed to another test, between our pick and the program's own bind; so
// ports come from below that range, and each is reserved across the test processes that
// run at once by a lock file held until this process ends (the lock goes with the
// process, also when it is killed).
namespace detalhe {

inline std::pair<unsigned, unsigned> FaixaReservavel() {
  unsigned baixo = 32768, alto = 60999;
  std::ifstream f("/proc/sys/net/ipv4/ip_local_port_range");
  f >> baixo >> alto;
  if (baixo > 12000) return {baixo - 10000, baixo - 1};
  return {alto + 1, std::min(65535u, alto + 10000)};
}

// True when nothing is bound to `porta` on any local address.
inline bool PortaDesocupada(uint16_t porta) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_ANY);
  a.sin_port = htons(porta);
  const bool livre = bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(s);
  return livre;
}

// The port's lock taken for the life of this process; false when another process holds it.
inline bool ReservaPorta(uint16_t porta) {
  const std::string dir = "/tmp/zelto-portas-" + std::to_string(getuid());
  mkdir(dir.c_str(), 0700);
  const std::string nome = dir + "/" + std::to_string(porta);
  const int fd = open(nome.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    close(fd);
    return false;
  }
  return true;  // fd stays open: the reservation is this process's until it ends
}

}  // namespace detalhe

// `n` distinct TCP ports that nothing listens on now, reserved for this test process.
// Empty on failure.
inline std::vector<uint16_t> PortasLivres(size_t n) {
  static std::mutex mtx;
  const std::lock_guard<std::mutex> guarda(mtx);
  const auto [baixo, alto] = detalhe::FaixaReservavel();
  const unsigned largura = alto - baixo + 1;
  // Processes started together scan from different places.
  unsigned proxima = static_cast<unsigned>(getpid()) * 7919u;
  std::vector<uint16_t> portas;
  for (unsigned tentativas = 0; portas.size() < n && tentativas < largura; ++tentativas) {
    const auto porta = static_cast<uint16_t>(baixo + proxima++ % largura);
    if (detalhe::ReservaPorta(porta) && detalhe::PortaDesocupada(porta)) portas.push_back(porta);
  }
  if (portas.size() != n) portas.clear();
  return portas;
}

// One such port; 0 on failure.
inline uint16_t PortaLivre() {
  const std::vector<uint16_t> p = PortasLivres(1);
  return p.empty() ? 0 : p[0];
}

// A listening socket on every local address, held while the object lives: the port is
// in use for anyone else.
class PortaOcupada {
 public:
  PortaOcupada() {
    s_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    socklen_t n = sizeof a;
    if (s_ >= 0 && bind(s_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        listen(s_, 1) == 0 && getsockname(s_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
      porta_ = ntohs(a.sin_port);
  }
  ~PortaOcupada() {
    if (s_ >= 0) close(s_);
  }
  PortaOcupada(const PortaOcupada&) = delete;
  PortaOcupada& operator=(const PortaOcupada&) = delete;
  uint16_t porta() const { return porta_; }

 private:
  int s_ = -1;
  uint16_t porta_ = 0;
};

// ---- Monitor messages ---------------------------------------------------------------

using ::MensagemMonitor;
using ::MensagensMonitor;
using ::TextosMonitor;

// True when a message holding `parte` is published within `ms`.
inline bool EsperaMensagemMonitor(const std::string& raiz, const std::string& parte, int ms) {
  return Espera(
      [&] {
        for (const MensagemMonitor& m : MensagensMonitor(raiz))
          if (m.texto.find(parte) != std::string::npos) return true;
        return false;
      },
      ms);
}

// ---- Audit files --------------------------------------------------------------------

// Every record of the audit files in `diretorio`, file after file in name order (the
// names begin with MMDDHHMM). A damaged or truncated file adds what came before.
inline std::vector<RegistroAuditLido> RegistrosAudit(const std::string& diretorio) {
  std::vector<std::string> nomes;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(diretorio, ec))
    if (e.is_regular_file()) nomes.push_back(e.path().string());
  std::sort(nomes.begin(), nomes.end());
  std::vector<RegistroAuditLido> registros;
  for (const std::string& nome : nomes) {
    LeitorAudit leitor;
    if (!leitor.Abre(nome)) continue;
    RegistroAuditLido r;
    while (leitor.Proximo(r) == ResultadoLeituraAudit::Registro) registros.push_back(r);
  }
  return registros;
}

inline std::string TextoDe(std::span<const uint8_t> b) {
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

// ---- Terminal messages ----------------------------------------------------------------

// A card sale of `terminal` (version 0x205: never taken for the legacy header).
inline std::vector<uint8_t> VendaPdv(const std::string& terminal,
                                     const std::string& empresa = "00000001") {
  terminal_pdv::Mensagem m;
  m.versao = 0x205;
  m.classe = 1;
  m.funcao = 0x10;
  m.terminal = terminal;
  m.empresa = empresa;
  m.campoCartao = 0;
  m.campos = {"4012888888881881", "0"};
  return terminal_pdv::MontaMensagem(m);
}

// What a test looks at in a reply message.
struct RespostaLida {
  bool valida = false;     // header and items read
  uint8_t classe = 0;
  std::string terminal;    // the 8 bytes of the terminal code
  std::string textoD;      // the first 'D' item
  std::string codigoH;     // the first two bytes of the first 'H' item
};

inline RespostaLida LeResposta(std::span<const uint8_t> mensagem) {
  RespostaLida r;
  std::vector<terminal_pdv::Item> itens;
  if (mensagem.size() < 30 || !terminal_pdv::LeItens(mensagem, itens)) return r;
  r.valida = true;
  r.classe = mensagem[2];
  r.terminal = TextoDe(mensagem.subspan(4, 8));
  for (const terminal_pdv::Item& i : itens) {
    if (i.tag == 'D' && r.textoD.empty()) r.textoD = TextoDe(i.dados);
    if (i.tag == 'H' && r.codigoH.empty() && i.dados.size() >= 2)
      r.codigoH = TextoDe(std::span(i.dados).first(2));
  }
  return r;
}

// The data of the first item `tag` of a reply: "<ausente>" without one, "<sem itens>"
// when the items cannot be read.
inline std::string Item(std::span<const uint8_t> msg, char tag) {
  std::vector<terminal_pdv::Item> itens;
  if (!terminal_pdv::LeItens(msg, itens)) return "<sem itens>";
  for (const auto& i : itens)
    if (i.tag == tag) return TextoDe(i.dados);
  return "<ausente>";
}

// ---- Lanvek on a temporary product root ---------------------------------------------

// comunic.cnf with only the terminal interface record (mode 0: TCP/IP), as the
// configurator writes it.
inline std::vector<uint8_t> ComunicTcpIp() {
  const RegistroComunic interface = MontaRegistroComunic(kComunicInterface)
                                        .Palavra(kOffModoInterface, 0)
                                        .Palavra(kOffEmbaralhaAdm, 1)
                                        .Registro();
  return ImagemComunic(std::span<const RegistroComunic>(&interface, 1));
}

// comunic.cnf with the terminal interface (TCP/IP) and each of `redes` served by the
// module of its own number.
inline std::vector<uint8_t> ComunicRedes(std::initializer_list<uint16_t> redes) {
  std::vector<RegistroComunic> r;
  r.push_back(MontaRegistroComunic(kComunicInterface).Palavra(kOffModoInterface, 0).Registro());
  for (uint16_t rede : redes)
    r.push_back(MontaRegistroComunic(kComunicRede)
                    .Palavra(kOffRedeNumero, rede)
                    .Palavra(kOffRedeValor, rede)
                    .Registro());
  return ImagemComunic(r);
}

// A version-0x300 request whose first field names the module: the dispatch sends it
// there without any card rule, and the send takes the two routing fields out.
inline std::vector<uint8_t> PedidoAoModulo(int modulo, const std::string& terminal, uint8_t funcao,
                                           const std::string& dados) {
  terminal_pdv::Mensagem m;
  m.versao = 0x300;
  m.classe = 1;
  m.funcao = funcao;
  m.terminal = terminal;
  m.campos = {std::to_string(modulo), "0", dados};
  return terminal_pdv::MontaMensagem(m);
}

// The same for a company of the test's choice, with `campoAdm` as the second routing field
// (the store's "Adm:" data, or "0" for none).
inline std::vector<uint8_t> PedidoAoModuloEmpresa(int modulo, const std::string& terminal, uint8_t funcao,
                                                  const std::string& dados, const std::string& empresa,
                                                  const std::string& campoAdm = "0") {
  terminal_pdv::Mensagem m;
  m.versao = 0x300;
  m.classe = 1;
  m.funcao = funcao;
  m.terminal = terminal;
  m.empresa = empresa;
  m.campos = {std::to_string(modulo), campoAdm, dados};
  return terminal_pdv::MontaMensagem(m);
}

// A sanitizer report in a program's output: the program may well have gone on.
inline bool RelatorioSanitizer(const std::string& saida) {
  return saida.find("runtime error:") != std::string::npos ||
         saida.find("Sanitizer") != std::string::npos;
}

// The real lanvek on `raiz`: its settings written by the test, started with the working
// files of the root, ready once its main port accepts a connection. Stopped when the
// object goes; a sanitizer report in its output fails the test.
class LanvekTeste {
 public:
  explicit LanvekTeste(const RaizTemporaria& raiz) : raiz_(raiz) {}
  ~LanvekTeste() {
    processo_.Para();
    const std::string saida = LeArquivo(Saida());
    if (RelatorioSanitizer(saida)) ADD_FAILURE() << "lanvek:\n" << saida;
  }
  LanvekTeste(const LanvekTeste&) = delete;
  LanvekTeste& operator=(const LanvekTeste&) = delete;

  std::string Executavel() const { return std::string(ZELTO_BIN_DIR) + "/terminal_manager/lanvek"; }
  std::string Saida() const { return raiz_.base() + "/lanvek.out"; }
  std::string DiretorioAudit() const { return raiz_.raiz() + "/audit"; }
  uint16_t porta() const { return porta_; }
  ProcessoTeste& processo() { return processo_; }

  void EscreveComunic(const std::vector<uint8_t>& imagem) const {
    raiz_.Escreve("config/comunic.cnf", std::string(imagem.begin(), imagem.end()));
  }

  // lanvek.ini: [Geral] with the main port and the shortest start-up wait, then `extra`
  // (whole sections of the test's own). Port 0: a free one.
  void EscreveLanvekIni(const std::string& extra = "", uint16_t porta = 0) {
    porta_ = porta != 0 ? porta : PortaLivre();
    raiz_.Escreve("config/lanvek.ini", "[Geral]\r\nPortaLanvek=" + std::to_string(porta_) +
                                           "\r\nTempoEsperaInicializacao=1\r\n" + extra);
  }

  // A valid comunic.cnf and lanvek.ini (when none were written), the process started,
  // and the main port accepting within the bound. false with `erro` otherwise.
  bool Inicia(std::string& erro, const std::vector<std::string>& argumentos = {}) {
    if (!std::filesystem::exists(raiz_.raiz() + "/config/comunic.cnf")) EscreveComunic(ComunicTcpIp());
    if (porta_ == 0) EscreveLanvekIni();
    if (!IniciaProcesso(erro, argumentos)) return false;
    if (AguardaPorta(porta_)) return true;
    erro = "lanvek nao atendeu na porta " + std::to_string(porta_) + "; saida:\n" + LeArquivo(Saida());
    return false;
  }

  // The process alone, without waiting for it to serve.
  bool IniciaProcesso(std::string& erro, const std::vector<std::string>& argumentos = {}) {
    std::vector<std::string> args = {Executavel()};
    args.insert(args.end(), argumentos.begin(), argumentos.end());
    return processo_.Inicia(args, Saida(), erro);
  }

  // True once `porta` accepts a connection; false when the bound passes or the process
  // ends first.
  bool AguardaPorta(uint16_t porta) {
    return Espera(
        [&] {
          if (!processo_.Vivo()) return true;
          terminal_pdv::ConexaoTerminal c;
          std::string e;
          return c.Conecta("127.0.0.1", porta, 200, e) == 0;
        },
        kLimiteMs) &&
           processo_.Vivo();
  }

 private:
  const RaizTemporaria& raiz_;
  uint16_t porta_ = 0;
  ProcessoTeste processo_;
};

// ---- The fixture of the lanvek tests ------------------------------------------------------

// A lanvek on a fresh product root (the test writes its settings and starts it), the
// terminals' connections to it, fake modules beside it, and its audit records.
class LanvekFixture : public ::testing::Test {
 protected:
  void Conecta(terminal_pdv::ConexaoTerminal& t, uint16_t porta = 0) {
    std::string erro;
    ASSERT_EQ(t.Conecta("127.0.0.1", porta != 0 ? porta : lanvek_.porta(), kLimiteMs, erro), 0)
        << erro;
  }

  // Sends `msg` and reads the reply frame (empty when none came within `ms`).
  static std::vector<uint8_t> Pede(terminal_pdv::ConexaoTerminal& t, const std::vector<uint8_t>& msg,
                                   int ms = kLimiteMs) {
    if (!t.EnviaMensagem(msg)) return {};
    terminal_pdv::Resposta r;
    if (t.RecebeQuadro(r, ms) != terminal_pdv::Leitura::Quadro) return {};
    return r.mensagem;
  }

  // The journal of a fake module, beside the product root.
  std::string CaminhoDiario(const std::string& nome) const { return raiz_.base() + "/" + nome; }

  // Starts aux_modulo_falso as module `modulo` with its journal `diario` and `opcoes`;
  // stopped by its pid at the latest when `p` goes.
  void IniciaModuloFalso(ProcessoTeste& p, int modulo, const std::string& diario,
                         const std::vector<std::string>& opcoes = {}) {
    std::vector<std::string> args = {std::string(ZELTO_AUX_DIR) + "/aux_modulo_falso",
                                     std::to_string(modulo), CaminhoDiario(diario)};
    args.insert(args.end(), opcoes.begin(), opcoes.end());
    std::string erro;
    ASSERT_TRUE(p.Inicia(args, raiz_.base() + "/modulo.out", erro)) << erro;
  }

  // lanvek's audit records of one type.
  std::vector<RegistroAuditLido> Registros(uint8_t tipo) const {
    std::vector<RegistroAuditLido> v;
    for (const auto& r : RegistrosAudit(lanvek_.DiretorioAudit()))
      if (r.tipo == tipo) v.push_back(r);
    return v;
  }

  RaizTemporaria raiz_;
  LanvekTeste lanvek_{raiz_};
};

}  // namespace e2e
