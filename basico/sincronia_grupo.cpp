#include "basico/sincronia_grupo.h"

#include <unistd.h>

#include <chrono>

SincroniaGrupo::SincroniaGrupo(FuncaoSincronia sincroniza)
    : sincroniza_(sincroniza), thread_([this] { Laco(); }) {}

SincroniaGrupo::~SincroniaGrupo() {
  {
    std::lock_guard<std::mutex> g(mtxEstado_);
    parar_ = true;
  }
  cv_.notify_one();
  thread_.join();
  Adota(-1);
}

void SincroniaGrupo::Adota(int fd) {
  std::lock_guard<std::mutex> g(mtxArquivo_);
  if (fd_ >= 0) {
    (void)sincroniza_(fd_);  // nothing of the old file may stay behind unsynced
    close(fd_);
  }
  fd_ = fd >= 0 ? dup(fd) : -1;
}

void SincroniaGrupo::Avisa() {
  {
    std::lock_guard<std::mutex> g(mtxEstado_);
    pendente_ = true;
  }
  cv_.notify_one();
}

void SincroniaGrupo::Laco() {
  for (;;) {
    {
      std::unique_lock<std::mutex> g(mtxEstado_);
      cv_.wait(g, [this] { return pendente_ || parar_; });
      if (!pendente_) return;  // stopping with nothing announced
      // A sale writes several records within a few milliseconds: one sync for them all
      // leaves the disk to the writes the sales wait for.
      if (!parar_) cv_.wait_for(g, std::chrono::milliseconds(kJanelaMs), [this] { return parar_; });
      // Records announced from here on wait for the next sync: this one may have
      // started before they were written.
      pendente_ = false;
    }
    std::lock_guard<std::mutex> g(mtxArquivo_);
    if (fd_ >= 0) (void)sincroniza_(fd_);
  }
}
