#include "terminal_manager/pending/pendencias.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <vector>

#include "basico/os2/arquivo.h"
#include "basico/os2/busca.h"
#include "basico/os2/caminho.h"
#include "basico/os2/processo.h"
#include "terminal_manager/cards/dados_cartao.h"
#include "terminal_manager/intake/envelope_pdv.h"
#include "terminal_manager/links/despacho.h"
#include "terminal_manager/links/links_modulo.h"
#include "wire/cabecalho_antigo.h"
#include "wire/cabecalho_pdv.h"

namespace {

// The checks the intake makes before any module sees a message, on the message of a
// pending file: the envelope off, the legacy header converted, a current header whose
// data lies within the bytes read, codes the intake takes from a terminal it serves.
bool AbrePendencia(std::vector<uint8_t>& msg) {
  int32_t modo = 0;
  const int n = RetiraEnvelopePdv(msg, modo);
  if (n <= 0 || static_cast<size_t>(n) > msg.size()) return false;
  msg.resize(static_cast<size_t>(n));
  uint16_t versao = 0;
  if (LeVersaoPdv(msg, versao) != kMsgOk || versao >= kVersao0400) return false;
  if (ConverteCabecalhoAntigo(msg, versao) < 0 || msg.size() < kTamCabecalhoPdv) return false;
  if (wire::LeU16(msg, kPosTamDados) > msg.size() - kTamCabecalhoPdv) return false;
  if (!CodigosPdvAceitos(msg)) return false;
  return !TerminalReservado(
      NumeroTerminal(std::span<const uint8_t, kTamCodigoTerminal>(msg.data() + kPosTerminal,
                                                                  kTamCodigoTerminal)));
}

// The session the dispatch decides on: the message's own codes, no connection.
SessaoPdv SessaoDaPendencia(std::span<const uint8_t> msg) {
  SessaoPdv s;
  std::copy_n(msg.begin() + kPosTerminal, kTamCodigoTerminal, s.terminal.begin());
  std::copy_n(msg.begin() + kPosEmpresa, kTamCodigoEmpresa, s.empresa.begin());
  s.numeroTerminal = NumeroTerminal(std::span<const uint8_t, kTamCodigoTerminal>(s.terminal));
  s.versaoPedido = wire::LeU16(msg, kPosVersao);
  return s;
}

}  // namespace

bool NomeArquivoPendencia(std::string_view nome) {
  if (nome.empty() || nome == "." || nome == "..") return false;
  const size_t ponto = nome.find('.');
  return ponto == std::string_view::npos || strcasecmp(std::string(nome.substr(ponto + 1)).c_str(), "tmp") != 0;
}

LeitorPendencias::~LeitorPendencias() { Para(); }

bool LeitorPendencias::ProximaPendencia(std::string& caminho) {
  // The names found are joined to the directory as they are: a '\' in one is no separator.
  const std::string diretorio = ResolveCaminho(kDiretorioPendencias);
  BuscaAberta busca;
  RegistroBusca reg;
  for (APIRET rc = DosFindFirst(CaminhoResolvido(diretorio + "/*.*"), busca.Endereco(), 0, &reg);
       rc == 0; rc = DosFindNext(busca.get(), &reg)) {
    if ((reg.atributos & ATRIBUTO_DIRETORIO) != 0 || !NomeArquivoPendencia(reg.nome)) {
      if (!Aguarda(kPausaNomeRecusadoMs)) return false;
      continue;
    }
    std::string achado = diretorio + "/" + reg.nome;
    if (passados_.count(achado) != 0) continue;
    caminho = std::move(achado);
    return true;
  }
  return false;
}

ResultadoPendencia LeitorPendencias::TrataPendencia(const std::string& caminho) {
  std::vector<uint8_t> lido(kMaxArquivoPendencia);
  size_t tamanho = 0;
  Identidade identidade;
  {
    // Not blocking on a FIFO, not following a link: only a file dropped here is read.
    ArquivoAberto f(open(caminho.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st;
    if (!f.aberto() || fstat(f.get(), &st) != 0 || !S_ISREG(st.st_mode))
      return ResultadoPendencia::Ilegivel;
    identidade = {st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
    if (jaEnviadas_.count(identidade) != 0) {
      vistas_.insert(identidade);
      return ResultadoPendencia::JaEnviada;
    }
    while (tamanho < lido.size()) {
      const ssize_t n = read(f.get(), lido.data() + tamanho, lido.size() - tamanho);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return ResultadoPendencia::Ilegivel;
      if (n == 0) break;
      tamanho += static_cast<size_t>(n);
    }
  }
  if (tamanho < kMinArquivoPendencia) return ResultadoPendencia::Curta;
  lido.resize(tamanho);

  std::vector<uint8_t> msg = lido;
  const bool integra = AbrePendencia(msg);
  ResultadoPendencia resultado = ResultadoPendencia::Descartada;
  {
    TravaPedidos t(recepcao_.mtxPedidos());
    int modulo = kSemModulo;
    if (integra && !CampoCartaoInvalido(msg)) {
      SessaoPdv sessao = SessaoDaPendencia(msg);
      modulo = recepcao_.despacho->ObtemNumeroModulo(recepcao_, t, sessao, msg);
    }
    if (msg.size() >= kTamCabecalhoPdv && NumeroModuloValido(modulo) &&
        modulos_.ModuloConectado(modulo)) {
      GravaAudit(kAuditPendenciaEnviada, msg);
      // A failed write is reported by the sender; nobody waits for an answer.
      (void)modulos_.EnviaMsgZelto(recepcao_, t, modulo, msg, nullptr, false);
      resultado = ResultadoPendencia::Enviada;
    } else {
      GravaAudit(kAuditPendenciaDescartada, integra ? msg : lido);
    }

    const int rc = ApagaPendencia(caminho);
    if (rc != 0) {
      jaEnviadas_.insert(identidade);
      vistas_.insert(identidade);
      char texto[64];
      const int n = std::snprintf(texto, sizeof texto, "Falha no DosDelete: rc = %d", rc);
      recepcao_.audit.GravaMensagem(kAuditPendenciaEnviada,
                                    std::span(reinterpret_cast<const uint8_t*>(texto), static_cast<size_t>(n)),
                                    kSemConexao, 0, 0, 0);
      std::printf("%s\n", texto);
      std::fflush(stdout);
    }
  }
  explicit_bzero(lido.data(), lido.size());
  explicit_bzero(msg.data(), msg.size());
  return resultado;
}

unsigned LeitorPendencias::Passo(bool* fimDaPassada) {
  std::string caminho;
  const bool fim = !ProximaPendencia(caminho);
  if (fimDaPassada != nullptr) *fimDaPassada = fim;
  if (fim) {
    // The directory was gone through: what was passed over is looked at again, and a
    // remembered file that is no longer there is forgotten (its inode may come back).
    const unsigned pausa = curta_ ? kPausaPendenciaMs : kPausaSemPendenciaMs;
    passados_.clear();
    curta_ = false;
    std::erase_if(jaEnviadas_, [this](const Identidade& i) { return vistas_.count(i) == 0; });
    vistas_.clear();
    return pausa;
  }
  switch (TrataPendencia(caminho)) {
    case ResultadoPendencia::Enviada:
    case ResultadoPendencia::Descartada:
      return kPausaPendenciaMs;
    case ResultadoPendencia::Curta:
      curta_ = true;
      break;
    case ResultadoPendencia::Ilegivel:
    case ResultadoPendencia::JaEnviada:
      break;
  }
  passados_.insert(caminho);
  return 0;
}

void LeitorPendencias::VerificaPendencias() {
  struct stat st;
  if (stat(ResolveCaminho(kDiretorioPendencias).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  while (Aguarda(Passo())) {
  }
}

int LeitorPendencias::Inicia() {
  {
    std::lock_guard<std::mutex> g(m_);
    if (executando_) return 0;
    executando_ = true;
    parar_ = false;
  }
  const int rc = IniciaThread(&LeitorPendencias::Thread, this, kPilhaThreadLanvek);
  if (rc != 0) {
    std::lock_guard<std::mutex> g(m_);
    executando_ = false;
    cv_.notify_all();
  }
  return rc;
}

void LeitorPendencias::Para() {
  std::unique_lock<std::mutex> g(m_);
  parar_ = true;
  cv_.notify_all();
  cv_.wait(g, [this] { return !executando_; });
}

int LeitorPendencias::ApagaPendencia(const std::string& caminho) {
  return unlink(caminho.c_str()) == 0 ? 0 : errno;
}

void LeitorPendencias::GravaAudit(uint8_t tipo, std::span<const uint8_t> msg) {
  recepcao_.audit.GravaMensagem(tipo, msg, kSemConexao, 0, 0, 0, MascaraAuditPdv);
}

bool LeitorPendencias::Aguarda(unsigned ms) {
  std::unique_lock<std::mutex> g(m_);
  return !cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return parar_; });
}

void LeitorPendencias::Thread(void* leitor) {
  auto& l = *static_cast<LeitorPendencias*>(leitor);
  l.VerificaPendencias();
  // Under the lock: once Para sees the thread gone, the object may go at once.
  std::lock_guard<std::mutex> g(l.m_);
  l.executando_ = false;
  l.cv_.notify_all();
}
