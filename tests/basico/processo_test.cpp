#include "basico/os2/processo.h"

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

// Mutex ownership is decided by these ids: two threads, or a forked child and its
// parent, must never share one.
TEST(IdThread, EachThreadAndAForkedChildHaveTheirOwn) {
  const TID principal = ObtemIdThread();
  EXPECT_EQ(principal, static_cast<TID>(syscall(SYS_gettid)));
  EXPECT_EQ(principal, ObtemIdThread());

  TID outra = 0;
  std::thread t([&] { outra = ObtemIdThread(); });
  t.join();
  EXPECT_NE(outra, 0u);
  EXPECT_NE(outra, principal);

  const pid_t filho = fork();
  ASSERT_GE(filho, 0);
  if (filho == 0) {
    const TID noFilho = ObtemIdThread();
    _exit(noFilho == static_cast<TID>(syscall(SYS_gettid)) && noFilho != principal ? 0 : 1);
  }
  int estado = 0;
  ASSERT_EQ(waitpid(filho, &estado, 0), filho);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
}
