#include "qt_comum/executor_programas_sistema.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string Le(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace

// Arguments reach the program as given: blanks, quotes and shell characters are plain
// bytes of a name, never a command.
TEST(ExecutorProgramas, ArgumentosSemInterpretador) {
  char modelo[] = "/tmp/executorXXXXXX";
  ASSERT_NE(mkdtemp(modelo), nullptr);
  const std::string dir = modelo;
  const std::string origem = dir + "/a b;echo x>y";
  const std::string destino = dir + "/c $(d) 'e'\xE7";
  std::ofstream(origem) << "conteudo";

  ExecutorProgramasSistema exec;
  EXPECT_TRUE(exec.ExecutaEEspera("/bin/cp", {origem, destino}));
  EXPECT_EQ(Le(destino), "conteudo") << "the copy ended before the call returned";
  EXPECT_FALSE(std::filesystem::exists(dir + "/y"));
  EXPECT_TRUE(exec.ExecutaEEspera("/bin/false", {})) << "its exit status does not count";
  EXPECT_FALSE(exec.ExecutaEEspera(dir + "/nao_existe", {}));
  EXPECT_FALSE(exec.ExecutaEEspera("", {}));
  std::filesystem::remove_all(dir);
}
