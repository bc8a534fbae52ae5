/*
 * Tracks, for each kind of recording, whether it is failing, and reports only the changes. Writers
 * call RelataGravacao with each outcome: the first error opens a period and a later success with
 * enough free space closes it. Both go to the console and, through a short queue, to the monitor.
 * One mutex guards periods and queue.
 */
#include "basico/estado_gravacao.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>

#include "basico/monitor.h"

namespace {

// Periods are indexed by the enum's value, so a new kind needs a larger count.
constexpr int kTipos = 3;
constexpr size_t kMaxLinhasGuardadas = 16;

struct Periodo {
  bool falhando = false;
  // The error that opened the period; later ones only raise `falhas`.
  int erro = 0;
  uint64_t falhas = 0;
  std::string diretorio;
};

struct Estado {
  std::mutex trava;
  Periodo periodos[kTipos];
  std::deque<std::string> guardadas;  // monitor lines not yet published
  std::chrono::steady_clock::time_point ultimaTentativa{};
};

Estado& G() {
  static Estado* e = new Estado;  // lives to the end: writers report until the exit
  return *e;
}

bool TemFolga(const std::string& diretorio) {
  if (diretorio.empty()) return true;
  struct statvfs s{};
  if (statvfs(diretorio.c_str(), &s) != 0) return true;  // nothing to judge by: try
  return uint64_t{s.f_bavail} * s.f_frsize >= kFolgaGravacao;
}

void Console(const std::string& texto) {
  std::fputs((texto + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Publishes the kept lines in order while they go out. Under the state's lock.
void PublicaGuardadas(Estado& e, bool agoraMesmo) {
  if (e.guardadas.empty()) return;
  const auto agora = std::chrono::steady_clock::now();
  // Ordinary reports retry the queue at most once a second; a new message goes at once.
  if (!agoraMesmo && agora - e.ultimaTentativa < std::chrono::seconds(1)) return;
  e.ultimaTentativa = agora;
  // A line leaves the queue only once published, and the first refusal stops the loop, which keeps
  // the order.
  while (!e.guardadas.empty() && PublicaMsgMonitor(e.guardadas.front().c_str()))
    e.guardadas.pop_front();
}

void Avisa(Estado& e, const std::string& texto) {
  Console(texto);
  // With 16 lines waiting, a new one reaches the console only.
  if (e.guardadas.size() < kMaxLinhasGuardadas) e.guardadas.push_back(texto);
  PublicaGuardadas(e, true);
}

}  // namespace

const char* NomeTipoGravacao(TipoGravacao tipo) {
  switch (tipo) {
    case TipoGravacao::kLogDia: return "log do dia";
    case TipoGravacao::kQuadrosHost: return "quadros do host";
    case TipoGravacao::kAudit: return "audit";
  }
  return "?";
}

std::string TextoFalhaGravacao(TipoGravacao tipo, int erro) {
  char texto[200];
  std::snprintf(texto, sizeof texto, "Falha na gravacao de %s: %s (erro %d)",
                NomeTipoGravacao(tipo), std::strerror(erro), erro);
  return texto;
}

std::string TextoGravacaoNormalizada(TipoGravacao tipo, uint64_t falhas) {
  char texto[200];
  std::snprintf(texto, sizeof texto, "Gravacao de %s normalizada apos %llu falha(s)",
                NomeTipoGravacao(tipo), static_cast<unsigned long long>(falhas));
  return texto;
}

bool ErroSemEspaco(int erro) { return erro == ENOSPC || erro == EDQUOT || erro == EFBIG; }

void RelataGravacao(TipoGravacao tipo, int erro, const std::string& diretorio) {
  Estado& e = G();
  std::lock_guard<std::mutex> guarda(e.trava);
  Periodo& p = e.periodos[static_cast<int>(tipo)];
  if (erro != 0) {
    if (!diretorio.empty()) p.diretorio = diretorio;
    ++p.falhas;
    if (!p.falhando) {
      p.falhando = true;
      p.erro = erro;
      // Starts the count afresh: three failures and then a good write report 3.
      p.falhas = 1;
      Avisa(e, TextoFalhaGravacao(tipo, erro));
      return;
    }
  } else if (p.falhando && TemFolga(p.diretorio)) {
    p.falhando = false;
    Avisa(e, TextoGravacaoNormalizada(tipo, p.falhas));
    p.falhas = 0;
    return;
  }
  PublicaGuardadas(e, false);
}

bool GravacaoFalhando(TipoGravacao tipo) {
  Estado& e = G();
  std::lock_guard<std::mutex> guarda(e.trava);
  return e.periodos[static_cast<int>(tipo)].falhando;
}

bool GravacaoPossivel(TipoGravacao tipo) {
  Estado& e = G();
  std::string diretorio;
  {
    std::lock_guard<std::mutex> guarda(e.trava);
    const Periodo& p = e.periodos[static_cast<int>(tipo)];
    // Only errors about space hold a writer back; after others it may try at once.
    if (!p.falhando || !ErroSemEspaco(p.erro)) return true;
    diretorio = p.diretorio;
  }
  // The disk is asked after the lock is released, on a copy of the path.
  return TemFolga(diretorio);
}

void ReiniciaEstadoGravacao() {
  Estado& e = G();
  std::lock_guard<std::mutex> guarda(e.trava);
  for (Periodo& p : e.periodos) p = Periodo{};
  e.guardadas.clear();
  e.ultimaTentativa = {};
}
