// The sorted listing of 100,000 rows of the full 28-column layout, sorted by every key:
// the rows written as they are inserted, sorted in process, read again record by record
// for the break totals (a day file of 89,999 records, rows naming its records in turn)
// and shown in the grid (every fifth record a cancellation of the record before it). Prints the seconds of each step and of the whole, and the
// process's peak resident memory before and after; asserts nothing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "txlog/nsu.h"
#include "txlog/registro_log.h"
#include "report/log/listagem_ordenada.h"

namespace {

// Fewer records than rows, so the rows run past the last record and start naming the first ones
// again: 10,001 rows repeat records 1 to 10001.
constexpr int kRegistros = 89999;
constexpr int kLinhas = 100000;

// ru_maxrss is in KiB on Linux, so the division gives MiB. It is a high-water mark that does not
// fall when memory is freed, so only a reading taken before the work can serve as its base.
double PicoRssMb() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// Writes the header, then records numbered from 1, and returns the path that each listing row
// later carries. The stream closes on return, so the file is flushed before a reader opens it.
std::string ArquivoDoDia(const std::string& raiz) {
  const std::string dir = raiz + "/log/Empresas/LOJA0001";
  std::filesystem::create_directories(dir);
  const std::string c = dir + "/LOG_1215.dat";
  std::ofstream f(c, std::ios::binary);
  const auto cab = MontaCabecalhoLog(2026, 12, 15);
  f.write(reinterpret_cast<const char*>(cab.data()), static_cast<std::streamsize>(cab.size()));
  for (int i = 1; i <= kRegistros; ++i) {
    RegistroLog r;
    // 10 + i % 40 stays within 10 to 49, which keeps the code at eight characters.
    r.DefineTexto(kCampoTerminal, "PDV000" + std::to_string(10 + i % 40));
    std::string nsu;
    GeraNsu(static_cast<uint32_t>(i), 15, nsu);
    r.DefineTexto(kCampoNsu, nsu);
    r.DefineTexto(kCampoNsuHost, std::to_string(100000 + i));
    r.DefineByte(kCampoEstado, 4);
    r.DefineByte(kCampoCodigoFuncao, i % 5 == 0 ? 54 : 48);
    r.DefineTexto(kCampoCodigoProcessamento, "003000");
    r.DefineTexto(kCampoCodigoResposta, "00");
    r.DefineTexto(kCampoHoraTransacao, "101500");
    r.DefineTexto(kCampoValor, "000000010500");
    // Names the host number of the record before: record 5, a cancellation, carries 100004, which
    // is record 4's kCampoNsuHost.
    r.DefineTexto(kCampoDocumentoCancelado, std::to_string(100000 + i - 1));
    r.DefineByte(kCampoRede, 51);
    r.DefineTexto(kCampoEmpresa, "LOJA0001");
    f.write(reinterpret_cast<const char*>(r.Bytes().data()), kTamRegistroLog);
  }
  return c;
}

void BM_ListagemOrdenada(benchmark::State& state) {
  // Needs ZELTO_ROOT set, as main does before running the benchmarks; a null here cannot become a
  // string.
  const std::string raiz = std::getenv("ZELTO_ROOT");
  const std::string log = ArquivoDoDia(raiz);
  const LayoutGrade layout = monta_titulos_grade(raiz + "/config");
  // The literal is split after \xF3 because a hex escape takes every hex digit that follows, and
  // the "d" would join it.
  const std::vector<std::string> chaves = {"Autorizador", "Produto", "Pdv", "C\xF3" "d. transa\xE7\xE3o"};
  const double rssAntes = PicoRssMb();
  double grava = 0, ordena = 0, totaliza = 0, exibe = 0;
  using Relogio = std::chrono::steady_clock;
  auto s = [](Relogio::time_point a) { return std::chrono::duration<double>(Relogio::now() - a).count(); };
  for (auto _ : state) {
    // Each iteration gets a fresh grid with its two heading rows and room for all the rows, kept
    // out of the measured time.
    state.PauseTiming();
    TabelaGrade grade;
    grade.ColCount = layout.ColCount;
    grade.LarguraLinha = layout.LarguraLinha();
    grade.Limpa(2);
    for (int c = 0; c < layout.ColCount; ++c) {
      grade.Define(0, c, layout.titulo0[static_cast<size_t>(c)]);
      grade.Define(1, c, layout.titulo1[static_cast<size_t>(c)]);
    }
    grade.Reserva(kLinhas + 2);
    state.ResumeTiming();
    ListagemOrdenada l(raiz + "/tmp");
    l.Prepara(chaves, "15/12/2026");
    // The step clock starts after Prepara, so total_s leaves out the listing's construction and
    // preparation, which the benchmark's own time includes.
    auto t = Relogio::now();
    for (int i = 0; i < kLinhas; ++i) {
      const int linha = grade.NovaLinha();
      // Record numbers start at 1: i = 89998 gives 89999, and i = 89999 wraps to 1.
      const uint32_t indice = static_cast<uint32_t>(i % kRegistros) + 1;
      const auto& col = layout.coluna;
      grade.Define(linha, col[COL_HORA], "10:15:00");
      // The cycles of 3, 7 and 40 share no factor, and i % 5 follows from i % 40, so product,
      // authorizer, terminal and transaction make 2 x 2 x 40 = 160 combinations, arriving
      // interleaved.
      grade.Define(linha, col[COL_NOMEPROD], i % 3 == 0 ? "HiperCard" : "Visa");
      grade.Define(linha, col[COL_EMPRESA], "LOJA0001");
      grade.Define(linha, col[COL_TERMINAL], "PDV000" + std::to_string(10 + i % 40));
      grade.Define(linha, col[COL_AUTORIZ], i % 7 == 0 ? "HiperCard" : "Rede");
      grade.Define(linha, col[COL_TRANSACAO], i % 5 == 0 ? "CANCREDM" : "CMPCTCRM");
      grade.Define(linha, col[COL_VALOR], "105,00");
      grade.Define(linha, col[COL_NSUHOST], std::to_string(100000 + i));
      grade.Define(linha, col[COL_TITCOMPLTRN], "Compra credito a vista");
      grade.Define(linha, col[COL_INDICE], std::to_string(indice));
      // Comes after the row's last Define, since it takes the row from the grid; grava_s therefore
      // counts filling the cells too.
      l.grava_tmp(grade, linha, layout, {indice, "LOJA0001", "HiperCard", log, {}, ""});
    }
    grava += s(t);
    t = Relogio::now();
    // The result is kept and checked only after the last step, outside the step timings.
    const bool ok = l.ordena_arquivo_gerado();
    ordena += s(t);
    t = Relogio::now();
    l.totaliza_tmp({raiz + "/log", 1});
    totaliza += s(t);
    t = Relogio::now();
    l.exibe_arquivo_na_grade(grade, layout);
    exibe += s(t);
    // A lower bound, since the grid holds heading rows besides the listing's. SkipWithError does
    // not leave the loop by itself, hence the break.
    if (!ok || grade.RowCount() < kLinhas) {
      state.SkipWithError("listing incomplete");
      break;
    }
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["grava_s"] = grava / n;
  state.counters["ordena_s"] = ordena / n;
  state.counters["totaliza_s"] = totaliza / n;
  state.counters["exibe_s"] = exibe / n;
  state.counters["total_s"] = (grava + ordena + totaliza + exibe) / n;
  state.counters["pico_rss_antes_MB"] = rssAntes;
  state.counters["pico_rss_MB"] = PicoRssMb();
}
// A fixed count keeps the library from choosing its own number of repetitions; the step figures
// are means over these three.
BENCHMARK(BM_ListagemOrdenada)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
