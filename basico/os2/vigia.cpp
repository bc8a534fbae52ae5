#include "basico/os2/vigia.h"

#include <poll.h>
#include <sys/inotify.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <climits>

#include "basico/texto.h"

namespace {

// Files that matter land either whole under their final name (renamed in: IN_MOVED_TO,
// or a hard link: IN_CREATE) or are closed after writing; the loss of the watch itself
// comes as IN_IGNORED / IN_DELETE_SELF / IN_MOVE_SELF.
constexpr uint32_t kMascara =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

int64_t AgoraMs() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

VigiaDiretorio::Despertar Dorme(uint32_t ms) {
  timespec t{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
  return clock_nanosleep(CLOCK_MONOTONIC, 0, &t, nullptr) == EINTR
             ? VigiaDiretorio::Despertar::kSinal
             : VigiaDiretorio::Despertar::kSemVigia;
}

}  // namespace

VigiaDiretorio::~VigiaDiretorio() { Fecha(); }

void VigiaDiretorio::Fecha() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  wd_ = -1;
}

bool VigiaDiretorio::Abre(const std::string& diretorio, std::string_view prefixo,
                          size_t sufixo) {
  Fecha();
  diretorio_ = diretorio;
  prefixo_ = std::string(prefixo);
  sufixo_ = sufixo;
  fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd_ < 0) return false;
  wd_ = inotify_add_watch(fd_, diretorio_.c_str(), kMascara);
  if (wd_ < 0) {
    Fecha();
    return false;
  }
  return true;
}

bool VigiaDiretorio::NomeConfere(std::string_view nome) const {
  return nome.size() == prefixo_.size() + sufixo_ &&
         IguaisSemCaixa(nome.substr(0, prefixo_.size()), prefixo_);
}

bool VigiaDiretorio::LeEventos() {
  bool olhar = false;
  alignas(inotify_event) char buf[8192];
  for (;;) {
    const ssize_t n = read(fd_, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: nothing more queued
    for (ssize_t pos = 0; pos < n;) {
      const auto* ev = reinterpret_cast<const inotify_event*>(buf + pos);
      pos += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      if (ev->mask & IN_Q_OVERFLOW) {
        olhar = true;  // events were dropped: one of them may have been ours
      } else if (ev->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF)) {
        // The watched directory went away or was moved; the path may already name a
        // new one, whose files no event will announce until it is watched. (The end of
        // a watch already replaced is not news.)
        if (ev->wd != wd_) continue;
        if (!(ev->mask & IN_IGNORED)) inotify_rm_watch(fd_, wd_);
        wd_ = -1;
        olhar = true;
      } else if (ev->len > 0 && NomeConfere(ev->name)) {
        olhar = true;
      }
    }
  }
  return olhar;
}

void VigiaDiretorio::Descarta() {
  if (fd_ >= 0) (void)LeEventos();
}

VigiaDiretorio::Despertar VigiaDiretorio::Espera(uint32_t ms) {
  if (fd_ >= 0 && wd_ < 0) {
    wd_ = inotify_add_watch(fd_, diretorio_.c_str(), kMascara);
    // Watched again: what landed while unwatched is for the caller's next look.
    if (wd_ >= 0) return Despertar::kEvento;
  }
  if (!Ativa()) return Dorme(ms);
  const int64_t limite = AgoraMs() + ms;
  for (;;) {
    const int64_t resta = limite - AgoraMs();
    if (resta <= 0) return Despertar::kPrazo;
    pollfd p{fd_, POLLIN, 0};
    const int r = poll(&p, 1, static_cast<int>(std::min<int64_t>(resta, INT_MAX)));
    if (r < 0 && errno == EINTR) return Despertar::kSinal;
    if (r < 0) return Dorme(static_cast<uint32_t>(resta));
    if (r == 0) return Despertar::kPrazo;
    if (LeEventos()) return Despertar::kEvento;
  }
}
