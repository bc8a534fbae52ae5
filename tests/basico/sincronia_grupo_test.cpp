// Group sync of the audit trail: every record announced is covered by a sync that began
// after it was written, many records share one sync, and a file let go is synced first.
#include "basico/sincronia_grupo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/comum/processo_util.h"

namespace {

// The fake sync notes the file's size when it starts (what it covers) and takes a
// while, as a disk does, so records pile up behind it.
std::mutex g_mtx;
std::vector<std::pair<ino_t, off_t>> g_sincronias;

int SincroniaLenta(int fd) {
  struct stat st {};
  fstat(fd, &st);
  {
    std::lock_guard<std::mutex> g(g_mtx);
    g_sincronias.emplace_back(st.st_ino, st.st_size);
  }
  usleep(5000);
  return 0;
}

// Size covered by the latest sync of file `ino` (-1: none yet), and the sync count.
std::pair<off_t, size_t> Coberto(ino_t ino) {
  std::lock_guard<std::mutex> g(g_mtx);
  off_t tam = -1;
  for (const auto& [i, t] : g_sincronias)
    if (i == ino) tam = t;
  return {tam, g_sincronias.size()};
}

class Sincronia : public ::testing::Test {
 protected:
  void SetUp() override {
    std::lock_guard<std::mutex> g(g_mtx);
    g_sincronias.clear();
  }
  // A scratch file, unlinked at once (the descriptor keeps it).
  static int Arquivo(ino_t& ino) {
    char modelo[] = "/tmp/sincronia_XXXXXX";
    const int fd = mkstemp(modelo);
    unlink(modelo);
    struct stat st {};
    fstat(fd, &st);
    ino = st.st_ino;
    return fd;
  }
};

TEST_F(Sincronia, RegistrosDeVariasThreadsDividemSincronias) {
  ino_t ino = 0;
  const int fd = Arquivo(ino);
  constexpr int kThreads = 8, kRegistros = 50;
  SincroniaGrupo s(SincroniaLenta);
  s.Adota(fd);
  std::vector<std::thread> escritores;
  for (int t = 0; t < kThreads; ++t)
    escritores.emplace_back([&] {
      for (int i = 0; i < kRegistros; ++i) {
        ASSERT_EQ(write(fd, "r", 1), 1);
        s.Avisa();
      }
    });
  for (std::thread& t : escritores) t.join();
  // The last record written is covered by a sync, without anyone asking again.
  EXPECT_TRUE(EsperaCondicao([&] { return Coberto(ino).first == kThreads * kRegistros; }, 10000));
  EXPECT_LT(Coberto(ino).second, static_cast<size_t>(kThreads * kRegistros));
  s.Adota(-1);
  close(fd);
}

// A file replaced (a new day) or closed is synced before it goes, even while the
// thread is busy: nothing written to it waits for a sync that would never come.
TEST_F(Sincronia, ArquivoTrocadoOuFechadoESincronizadoAntes) {
  ino_t ino1 = 0, ino2 = 0;
  const int fd1 = Arquivo(ino1), fd2 = Arquivo(ino2);
  {
    SincroniaGrupo s(SincroniaLenta);
    s.Adota(fd1);
    ASSERT_EQ(write(fd1, "abc", 3), 3);
    s.Avisa();
    s.Adota(fd2);
    close(fd1);  // the writer's own descriptor may go at once
    EXPECT_EQ(Coberto(ino1).first, 3);
    ASSERT_EQ(write(fd2, "de", 2), 2);
    s.Avisa();
  }  // stopping: what was announced is synced
  EXPECT_EQ(Coberto(ino2).first, 2);
  close(fd2);
}

}  // namespace
