// Waking on a file that lands in a directory. The frame files between the module and
// the communication process are picked up by looking at the directory; looking every
// 500 ms put half a second into every sale. A `VigiaDiretorio` lets the looking thread
// sleep until a file of the expected name is closed after writing or renamed into the
// directory, and keeps the timed look as its fallback:
//
//   for (;;) {
//     vigia.Descarta();           // events of files the look below will see anyway
//     if (Olha()) return;         // look at the directory itself
//     vigia.Espera(500);          // an event, or the fallback pause
//   }
//
// Events queued between Descarta and Espera wake Espera at once, so a file never waits
// for the pause because it landed just after the look. When inotify cannot be set up
// (no descriptors left, a kernel without it) or an event is lost (queue overflow, the
// directory replaced under the watch), Espera simply sleeps the whole pause, exactly as
// the plain look did; a replaced directory is watched again at the next wait.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

class VigiaDiretorio {
 public:
  VigiaDiretorio() = default;
  ~VigiaDiretorio();
  VigiaDiretorio(const VigiaDiretorio&) = delete;
  VigiaDiretorio& operator=(const VigiaDiretorio&) = delete;

  // Watches `diretorio` (a Linux path, already resolved) for names that begin with
  // `prefixo` (compared without case, as the directory search does) and have exactly
  // `sufixo` characters after it. False when inotify could not be set up: Espera then
  // only pauses. Calling it again replaces the earlier watch.
  bool Abre(const std::string& diretorio, std::string_view prefixo, size_t sufixo);

  bool Ativa() const { return fd_ >= 0 && wd_ >= 0; }

  // Drops every event queued so far without waiting.
  void Descarta();

  enum class Despertar { kEvento, kPrazo, kSemVigia, kSinal };
  // Waits until a matching file lands (kEvento), `ms` passes (kPrazo), a signal cuts the
  // wait (kSinal) or, without a watch, after sleeping `ms` (kSemVigia). Every event read
  // is consumed.
  Despertar Espera(uint32_t ms);

 private:
  // Reads what is queued; true when a matching name, an overflow or the loss of the
  // watch was among it (the caller must look).
  bool LeEventos();
  bool NomeConfere(std::string_view nome) const;
  void Fecha();

  int fd_ = -1;
  int wd_ = -1;
  std::string diretorio_, prefixo_;
  size_t sufixo_ = 0;
};
