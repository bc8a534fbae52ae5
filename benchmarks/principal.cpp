// The entry of every benchmark: a product root of its own under /tmp (nothing a
// benchmark writes, monitor messages included, lands in a real one), the benchmarks run,
// the root removed.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  const std::string nome = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "bench";
  std::string modelo = "/tmp/" + nome + ".XXXXXX";
  const char* base = mkdtemp(modelo.data());
  if (base == nullptr) return 1;
  const std::string raiz = std::string(base) + "/zelto";
  for (const char* d : {"bin", "config", "tmp", "log", "audit"})
    std::filesystem::create_directories(raiz + "/" + d);
  setenv("ZELTO_ROOT", raiz.c_str(), 1);

  benchmark::Initialize(&argc, argv);
  const bool argumentosValidos = !benchmark::ReportUnrecognizedArguments(argc, argv);
  if (argumentosValidos) benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ec;
  std::filesystem::remove_all(base, ec);
  return argumentosValidos ? 0 : 1;
}
