/*
 * Checks how EnviaMsgMonitor drops messages as files in the tmp directory of a temporary root: 264
 * bytes, made of an 8-byte program name and 256 bytes of text, both padded with NULs.
 * DefineNomePrograma is called first, since its name fills the start of the record.
 */
#include "basico/monitor.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/comum/raiz_util.h"

TEST(Monitor, RegistroDe264Bytes) {
  RaizTemporaria t;
  DefineNomePrograma("Lanvek");
  EnviaMsgMonitor("");
  std::string r = t.Le("tmp/arq_0000.msg");
  ASSERT_EQ(r.size(), 264u);
  EXPECT_EQ(r.substr(0, 8), std::string("Lanvek\0\0", 8));
  EXPECT_EQ(r.substr(8), std::string(256, '\0'));

  std::string longo(300, 'x');
  EnviaMsgMonitor(longo.c_str());
  r = t.Le("tmp/arq_0001.msg");
  ASSERT_EQ(r.size(), 264u);
  EXPECT_EQ(r.substr(8), std::string(256, 'x'));  // cut, no NUL
}

TEST(Monitor, MenorNumeroLivre) {
  RaizTemporaria t;
  DefineNomePrograma("Mardol");
  EnviaMsgMonitor("a");
  EnviaMsgMonitor("b");
  EnviaMsgMonitor("c");
  // Freeing 0001 while 0002 still exists shows that a new message takes the lowest gap, not the
  // number after the highest.
  std::filesystem::remove(t.raiz() + "/tmp/arq_0001.msg");
  EnviaMsgMonitor("d");
  EXPECT_EQ(t.Le("tmp/arq_0001.msg").substr(8, 2), std::string("d\0", 2));
  EXPECT_EQ(t.Le("tmp/arq_0002.msg").substr(8, 2), std::string("c\0", 2));
}

TEST(Monitor, CemMensagensPendentesPerdemAProxima) {
  RaizTemporaria t;
  DefineNomePrograma("Mardol");
  for (int i = 0; i < 101; ++i) EnviaMsgMonitor("m");
  int n = 0;
  for (auto& e : std::filesystem::directory_iterator(t.raiz() + "/tmp")) {
    (void)e;
    ++n;
  }
  EXPECT_EQ(n, 100);  // the temporary file of the lost message is gone too
}
