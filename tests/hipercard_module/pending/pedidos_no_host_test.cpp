// The file of the requests sent to the host, which the next start-up reads: what is
// written comes back, a torn or foreign line is passed over, a rewrite keeps only what it
// is given, and the file is private to the module.
#include "hipercard_module/pending/pedidos_no_host.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/comum/raiz_util.h"

namespace {

TEST(PedidosNoHost, RegistraLeEReescreve) {
  RaizTemporaria raiz;
  PedidosNoHost arquivo(51);
  EXPECT_TRUE(arquivo.Le().empty());  // no file yet
  EXPECT_EQ(arquivo.Caminho(), raiz.raiz() + "/tmp/PedidosHost.1f");

  const ChavePedidoHost a{"LOJA0001", "1217", "000123"}, b{"LOJA0002", "1217", "000124"};
  ASSERT_TRUE(arquivo.Registra(a));
  ASSERT_TRUE(arquivo.Registra(b));
  ASSERT_TRUE(arquivo.Registra(a));  // the same request twice counts once
  // Keys that would not fit a line are refused rather than written torn.
  EXPECT_FALSE(arquivo.Registra({"LOJA01", "1217", "000125"}));
  EXPECT_FALSE(arquivo.Registra({"LOJA\n001", "1217", "000125"}));
  {
    // A kill in the middle of a line, and a line of something else.
    std::ofstream f(arquivo.Caminho(), std::ios::app | std::ios::binary);
    f << "LOJA00031217\n" << "uma linha qualquer de outro tamanho\n" << "LOJA0003121700";
  }
  EXPECT_EQ(arquivo.Le(), (std::set<ChavePedidoHost>{a, b}));
  struct stat st {};
  ASSERT_EQ(stat(arquivo.Caminho().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  ASSERT_TRUE(arquivo.Reescreve({b}));
  EXPECT_EQ(arquivo.Le(), (std::set<ChavePedidoHost>{b}));
  ASSERT_TRUE(arquivo.Reescreve({}));
  EXPECT_TRUE(arquivo.Le().empty());
}

TEST(PedidosNoHost, ReescritaDepoisDeMuitasLinhas) {
  RaizTemporaria raiz;
  PedidosNoHost arquivo(51);
  for (size_t i = 0; i + 1 < PedidosNoHost::kLinhasAteReescrita; ++i)
    ASSERT_TRUE(arquivo.Registra({"LOJA0001", "1217", "000001"}));
  EXPECT_FALSE(arquivo.DeveReescrever());
  ASSERT_TRUE(arquivo.Registra({"LOJA0001", "1217", "000002"}));
  EXPECT_TRUE(arquivo.DeveReescrever());
  ASSERT_TRUE(arquivo.Reescreve({{"LOJA0001", "1217", "000002"}}));
  EXPECT_FALSE(arquivo.DeveReescrever());
}

}  // namespace
