// Heap routines: zero-filled blocks, resizing that keeps the contents, and use from
// several threads under the heap mutex.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "terminal_manager/memoria.h"

TEST(Memoria, BlocoZeradoERealocacao) {
  auto* p = static_cast<uint8_t*>(AlocaMemoria(100));
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0) << i;
  for (int i = 0; i < 100; ++i) p[i] = static_cast<uint8_t>(i + 1);

  auto* maior = static_cast<uint8_t*>(RealocaMemoria(p, 5000));
  ASSERT_NE(maior, nullptr);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(maior[i], i + 1) << i;
  for (int i = 100; i < 5000; ++i) ASSERT_EQ(maior[i], 0) << i;  // the new part is zero

  auto* menor = static_cast<uint8_t*>(RealocaMemoria(maior, 10));
  ASSERT_NE(menor, nullptr);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(menor[i], i + 1) << i;

  // A size of 0 still gives a block, so a non-null result always means the old is gone.
  void* zero = RealocaMemoria(menor, 0);
  ASSERT_NE(zero, nullptr);
  LiberaMemoria(zero);

  void* novo = RealocaMemoria(nullptr, 16);  // a null block allocates
  ASSERT_NE(novo, nullptr);
  EXPECT_EQ(static_cast<uint8_t*>(novo)[15], 0);
  LiberaMemoria(novo);
  LiberaMemoria(nullptr);  // ignored
}

TEST(Memoria, SemMemoriaOBlocoAntigoContinua) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer stops the process on an impossible allocation";
#endif
  auto* p = static_cast<uint8_t*>(AlocaMemoria(8));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abcdefg", 8);
  EXPECT_EQ(AlocaMemoria(SIZE_MAX / 2), nullptr);
  EXPECT_EQ(RealocaMemoria(p, SIZE_MAX / 2), nullptr);
  EXPECT_STREQ(reinterpret_cast<char*>(p), "abcdefg");
  LiberaMemoria(p);
}

TEST(Memoria, VariasThreadsComOMutex) {
  ASSERT_EQ(CriaSemaforoMalloc(), 1);
  ASSERT_EQ(CriaSemaforoMalloc(), 1);  // made once
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) {
        auto* b = static_cast<uint8_t*>(AlocaMemoria(32 + (i % 64)));
        ASSERT_NE(b, nullptr);
        b[0] = static_cast<uint8_t>(t);
        b = static_cast<uint8_t*>(RealocaMemoria(b, 200));
        ASSERT_NE(b, nullptr);
        ASSERT_EQ(b[0], t);
        LiberaMemoria(b);
      }
    });
  }
  for (auto& th : threads) th.join();
}
