#include "basico/audit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string>

#include "basico/estado_gravacao.h"
#include "basico/mascara_cartao.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "basico/sincronia_grupo.h"

namespace {

constexpr const char* kArqAuditIni = "\\zelto\\config\\audit.ini";
constexpr const char* kDiretorioPadrao = "\\zelto\\audit";
constexpr size_t kMaxDiretorio = 64;
constexpr time_t kIntervaloReabertura = 300;  // seconds between openings while off
constexpr int kRegistrosEntreControles = 1000;
// The crash report's hook must never hold up the report for long.
constexpr ULONG kEsperaQuedaMs = 1000;

std::atomic<int> g_instancia{kInstanciaAuditLanvek};

// Made once, at the first opening; the crash hook is installed right after.
std::mutex g_criacao;
std::atomic<bool> g_mutexFeito{false};
HMTX g_mutex = 0;

enum class Modo { Fechado, Ligado, Desligado };

// Writer state, guarded by the audit mutex.
struct EstadoAudit {
  Modo modo = Modo::Fechado;
  int fd = -1;                  // open file while Ligado
  std::string diretorio;        // as named (Windows form allowed); reused by reopenings
  char mmdd[5] = {};            // date of the open file
  time_t ultimaAbertura = 0;    // last opening attempt that read audit.ini
  int contador = 0;             // records since the last [ControleAudit] check
};
EstadoAudit g_estado;

// The records' sync, shared by every thread that writes: made at the first opening and
// kept for the life of the process (its thread ends with the process).
SincroniaGrupo& Sincronia() {
  static SincroniaGrupo* s = new SincroniaGrupo(::fdatasync);
  return *s;
}

struct Instante {
  time_t segundos;
  std::tm local;
};

Instante Agora() {
  Instante i{AgoraZelto(), {}};
  if (!HoraLocal(i.segundos, i.local)) std::memset(&i.local, 0, sizeof i.local);
  return i;
}

// Two decimal digits of a broken-down time field (always 0-99 there).
void DoisDigitos(char* p, int v) {
  unsigned u = static_cast<unsigned>(v) % 100;
  p[0] = static_cast<char>('0' + u / 10);
  p[1] = static_cast<char>('0' + u % 10);
}

void TextoMMDD(const std::tm& t, char mmdd[5]) {
  DoisDigitos(mmdd, t.tm_mon + 1);
  DoisDigitos(mmdd + 2, t.tm_mday);
  mmdd[4] = '\0';
}

void Console(const char* texto) {
  std::fputs(texto, stdout);
  std::fflush(stdout);
}

void FechaArquivo() {
  if (g_estado.fd < 0) return;
  Sincronia().Adota(-1);  // what was written to it is made durable first
  close(g_estado.fd);
  g_estado.fd = -1;
}

// Every leading part of the path, and the directory itself, made 0700 when missing.
void PreparaDiretorio(const std::string& diretorio) {
  const std::string linux = ResolveCaminho(diretorio);
  for (size_t p = linux.find('/', 1); p != std::string::npos; p = linux.find('/', p + 1)) {
    std::string parte = linux.substr(0, p);
    std::string ultimo = parte.substr(parte.rfind('/') + 1);
    if (ultimo.empty() || ultimo == "." || ultimo == "..") continue;
    mkdir(parte.c_str(), 0700);
  }
  mkdir(linux.c_str(), 0700);
}

bool InstanciaAtiva(int codigo) {
  if (codigo == 0) return true;
  const std::string chave = std::to_string(codigo);
  int padrao = PerfilLeInt(kArqAuditIni, "Geral", "EstadoPadraoAudit", 1);
  return PerfilLeInt(kArqAuditIni, "ControleAudit", chave, padrao) != 0;
}

// Opening, under the audit mutex.
void AbreTravado(std::string padrao, const Instante& agora) {
  FechaArquivo();
  g_estado.modo = Modo::Desligado;
  const int codigo = g_instancia.load();
  if (codigo < 0 || codigo > 999) return;

  std::string dir = PerfilLeString(kArqAuditIni, "Geral", "DiretorioAudit", "");
  if (dir.size() > kMaxDiretorio) dir.resize(kMaxDiretorio);
  g_estado.diretorio = dir.empty() ? padrao : dir;

  const bool ligado = InstanciaAtiva(codigo);
  g_estado.ultimaAbertura = agora.segundos;
  if (!ligado) return;

  PreparaDiretorio(g_estado.diretorio);
  TextoMMDD(agora.local, g_estado.mmdd);
  char hhmm[5];
  DoisDigitos(hhmm, agora.local.tm_hour);
  DoisDigitos(hhmm + 2, agora.local.tm_min);
  hhmm[4] = '\0';
  char nome[32];
  std::snprintf(nome, sizeof nome, "/%s%s.%03d", g_estado.mmdd, hhmm, codigo);
  const std::string caminho = ResolveCaminho(g_estado.diretorio + nome);
  int fd = open(caminho.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    Console("Erro na Criacao do Arquivo AUDIT.\n");
    return;
  }
  g_estado.fd = fd;
  Sincronia().Adota(fd);
  g_estado.modo = Modo::Ligado;
  g_estado.contador = 0;
}

// Appends one whole record or nothing: a short write is cut back off the file, since a
// partial record would make every later one unreadable. Once written, the record is in
// the page cache, so a killed process loses none of it; the group sync makes it durable
// a moment later, outside this mutex and the callers'. A crash report is synced here and
// now: the process is going down.
void EscreveRegistro(const uint8_t* reg, size_t total, const Instante& agora, bool emQueda) {
  struct stat st;
  const off_t antes = fstat(g_estado.fd, &st) == 0 ? st.st_size : -1;
  size_t feito = 0;
  int erro = 0;
  while (feito < total) {
    const ssize_t w = write(g_estado.fd, reg + feito, total - feito);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      erro = w < 0 ? errno : EIO;
      break;
    }
    feito += static_cast<size_t>(w);
  }
  const std::string diretorio = erro != 0 ? ResolveCaminho(g_estado.diretorio) : std::string();
  if (!emQueda) RelataGravacao(TipoGravacao::kAudit, erro, diretorio);
  if (erro == 0) {
    if (emQueda)
      (void)fdatasync(g_estado.fd);
    else
      Sincronia().Avisa();
    return;
  }
  if (feito > 0 && (antes < 0 || ftruncate(g_estado.fd, antes) != 0)) {
    // The file cannot be mended: leave it and start a fresh one at the next opening.
    FechaArquivo();
    g_estado.modo = Modo::Desligado;
    g_estado.ultimaAbertura = agora.segundos;
  }
}

// One record, under the audit mutex. In a crash report (`emQueda`) only an open file is
// used: no reopening, no reading of settings while the process is going down.
void GravaTravado(uint8_t tipo, const uint8_t* dados, size_t n,
                  std::span<const FaixaMascaraAudit> faixas, bool emQueda) {
  const Instante agora = Agora();
  if (g_estado.modo == Modo::Fechado) return;
  if (emQueda) {
    if (g_estado.modo != Modo::Ligado) return;
  } else {
    if (g_estado.modo == Modo::Desligado) {
      if (agora.segundos - g_estado.ultimaAbertura >= kIntervaloReabertura)
        AbreTravado(g_estado.diretorio, agora);
      if (g_estado.modo != Modo::Ligado) return;
    }
    const int codigo = g_instancia.load();
    if (codigo != 0 && ++g_estado.contador >= kRegistrosEntreControles) {
      g_estado.contador = 0;
      if (PerfilLeInt(kArqAuditIni, "ControleAudit", std::to_string(codigo), 1) == 0) {
        FechaArquivo();
        g_estado.modo = Modo::Desligado;
        return;
      }
    }
    char mmdd[5];
    TextoMMDD(agora.local, mmdd);
    if (std::memcmp(mmdd, g_estado.mmdd, 4) != 0) {
      AbreTravado(g_estado.diretorio, agora);  // a new file for the new day
      if (g_estado.modo != Modo::Ligado) return;
    }
  }

  const size_t total = kTamCabecalhoAudit + n;
  std::unique_ptr<uint8_t[]> reg(new (std::nothrow) uint8_t[total]);
  if (!reg) {
    Console("Falta memoria\n");
    return;
  }
  char hora[kTamHoraAudit + 1] = "00:00:00";
  DoisDigitos(hora, agora.local.tm_hour);
  DoisDigitos(hora + 3, agora.local.tm_min);
  DoisDigitos(hora + 6, agora.local.tm_sec);
  const size_t campo = total - kTamCampoTamanhoAudit;
  reg[0] = static_cast<uint8_t>(campo & 0xFF);
  reg[1] = static_cast<uint8_t>(campo >> 8);
  std::memcpy(&reg[kTamCampoTamanhoAudit], hora, kTamHoraAudit);
  reg[kTamCabecalhoAudit - 1] = tipo;
  std::span<uint8_t> copia(reg.get() + kTamCabecalhoAudit, n);
  if (n > 0) std::memcpy(copia.data(), dados, n);
  MascaraAudit(tipo, copia, faixas);
  MascaraCartoesEmClaro(copia, FimJanelasAudit(tipo));
  EmbaralhaAudit(copia, hora);
  EscreveRegistro(reg.get(), total, agora, emQueda);
}

// Crash-report hook of the mutex layer: runs with the mutex table locked, so it takes the
// audit mutex outside the request rule and only briefly. Once a wait has run out, the
// rest of the report is dropped at once rather than waited for record by record.
void GravaRegistroQueda(char tipo, const void* dados, size_t n) {
  static std::atomic<bool> desistiu{false};
  if (desistiu.load() || n > kMaxDadosAudit || (dados == nullptr && n > 0)) return;
  APIRET rc = TentaMutexSemSemRegra(g_mutex, kEsperaQuedaMs);
  if (rc != 0) {
    if (rc == kSemTempoEsgotado) desistiu.store(true);
    return;
  }
  GravaTravado(static_cast<uint8_t>(tipo), static_cast<const uint8_t*>(dados), n, {}, true);
  LiberaMutexSemSemRegra(g_mutex);
}

void GaranteMutex() {
  if (g_mutexFeito.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> trava(g_criacao);
  if (g_mutexFeito.load(std::memory_order_relaxed)) return;
  HMTX h = 0;
  if (DosCreateMutexSem(nullptr, &h, 0, 0) != 0) ErroFatal(9);
  g_mutex = h;
  g_mutexFeito.store(true, std::memory_order_release);
  DefineGravadorQueda(GravaRegistroQueda);
}

void Grava(BYTE tipo, const void* dados, long n, const FaixaMascaraAudit* faixas, int nFaixas) {
  if (!g_mutexFeito.load(std::memory_order_acquire)) return;  // never opened: dropped
  if (n < 0 || n > static_cast<long>(kMaxDadosAudit)) {
    // The length field cannot hold it; wrapping would desynchronise the file.
    Console("Erro na Gravacao de Tamanho no Arquivo AUDIT\n");
    return;
  }
  if (dados == nullptr && n > 0) return;
  std::span<const FaixaMascaraAudit> f;
  if (faixas != nullptr && nFaixas > 0) f = {faixas, static_cast<size_t>(nFaixas)};
  GuardaMutex trava(g_mutex);
  GravaTravado(tipo, static_cast<const uint8_t*>(dados), static_cast<size_t>(n), f, false);
}

}  // namespace

void DefineInstanciaAudit(int codigo) { g_instancia.store(codigo); }

void AbreAudit() { AbreAuditDiretorio(kDiretorioPadrao); }

void AbreAuditDiretorio(const char* diretorioPadrao) {
  GaranteMutex();
  GuardaMutex trava(g_mutex);
  AbreTravado(diretorioPadrao != nullptr ? diretorioPadrao : "", Agora());
}

void FechaAudit() {
  if (!g_mutexFeito.load(std::memory_order_acquire)) return;
  GuardaMutex trava(g_mutex);
  FechaArquivo();
  g_estado.modo = Modo::Fechado;
}

void GravaRegistroAudit(BYTE tipo, USHORT tamanho, const void* dados) {
  Grava(tipo, dados, tamanho, nullptr, 0);
}

void GravaRegistroAuditEspelho(BYTE tipo, USHORT tamanho, const void* dados) {
  Grava(tipo, dados, tamanho, nullptr, 0);
}

void GravaAuditTexto(BYTE tipo, const char* texto) {
  if (texto == nullptr) return;
  Grava(tipo, texto, static_cast<long>(std::strlen(texto)), nullptr, 0);
}

void GravaAuditMascarado(BYTE tipo, const void* dados, int tamanho,
                         const FaixaMascaraAudit* faixas, int nFaixas) {
  Grava(tipo, dados, tamanho, faixas, nFaixas);
}
