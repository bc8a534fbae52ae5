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

// A program fed on its input: every byte reaches it as given, its exit status counts,
// and one that stops reading early fails the call without ending ours (SIGPIPE).
TEST(ExecutorProgramas, ComEntrada) {
  char modelo[] = "/tmp/executorXXXXXX";
  ASSERT_NE(mkdtemp(modelo), nullptr);
  const std::string dir = modelo;
  auto script = [&](const std::string& nome, const std::string& corpo) {
    const std::string p = dir + "/" + nome;
    std::ofstream(p) << "#!/bin/sh\n" << corpo << "\n";
    std::filesystem::permissions(p, std::filesystem::perms::owner_all);
  };
  script("copia", "cat > \"$1\"");
  script("sai3", "cat > /dev/null; exit 3");
  script("nao_le", "exit 0");
  std::ofstream(dir + "/nao_executavel") << "#!/bin/sh\n";

  // Bytes of every value, more than a pipe holds.
  std::string entrada;
  for (int i = 0; i < 300000; ++i) entrada += static_cast<char>(i * 7);
  ExecutorProgramasSistema exec(dir);  // found by name in the search path given
  EXPECT_TRUE(exec.ExecutaComEntrada("copia", {dir + "/saida"}, entrada));
  EXPECT_EQ(Le(dir + "/saida"), entrada);
  EXPECT_TRUE(exec.ExecutaComEntrada(dir + "/copia", {dir + "/vazia"}, ""));
  EXPECT_EQ(Le(dir + "/vazia"), "");
  EXPECT_FALSE(exec.ExecutaComEntrada("sai3", {}, "abc")) << "exit status 3";
  EXPECT_FALSE(exec.ExecutaComEntrada("nao_le", {}, entrada)) << "the text was not taken";
  EXPECT_FALSE(exec.ExecutaComEntrada("nao_executavel", {}, "abc"));
  EXPECT_FALSE(exec.ExecutaComEntrada("nao_existe", {}, "abc"));
  EXPECT_FALSE(ExecutorProgramasSistema("/nenhum").ExecutaComEntrada("copia", {dir + "/x"}, "abc"))
      << "not on the search path";
  EXPECT_FALSE(std::filesystem::exists(dir + "/x"));
  std::filesystem::remove_all(dir);
}
