// Group sync of an append-only file. The audit trail used to be committed record by
// record inside the writer's mutex, and its callers hold the module's (or the request)
// mutex around it, so every record cost a disk flush on the road of a sale. Now each
// record is written whole with one write(), which a killed process cannot undo (it is
// in the page cache), and this thread makes the records durable a moment later: one
// fdatasync covers every record written before it started, however many threads wrote.
//
// The thread gathers the records of kJanelaMs after the first one, then syncs, so a
// record is durable at most that window plus two flush times after it was written (a
// few milliseconds on a working disk). A power loss can cost the records of that window
// and nothing else; the file never holds half a record because each goes in with one
// write.
#pragma once
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

class SincroniaGrupo {
 public:
  static constexpr int kJanelaMs = 2;

  using FuncaoSincronia = int (*)(int fd);
  // `sincroniza` makes a descriptor's data durable (fdatasync; tests count the calls).
  explicit SincroniaGrupo(FuncaoSincronia sincroniza);
  // What was announced is made durable, then the thread ends.
  ~SincroniaGrupo();
  SincroniaGrupo(const SincroniaGrupo&) = delete;
  SincroniaGrupo& operator=(const SincroniaGrupo&) = delete;

  // The file whose records come next (-1: none). The previous one is synced before it
  // is let go, at once and on the caller's thread. A duplicate of `fd` is kept, so the
  // caller may close its own descriptor whenever it likes.
  void Adota(int fd);
  // A record was written to the adopted file: sync soon. Never waits for the disk.
  void Avisa();

 private:
  void Laco();

  FuncaoSincronia sincroniza_;
  std::mutex mtxEstado_;             // pendente_, parar_
  std::condition_variable cv_;
  bool pendente_ = false;
  bool parar_ = false;
  std::mutex mtxArquivo_;            // fd_: held across a sync, so Adota waits for it
  int fd_ = -1;
  std::thread thread_;
};
