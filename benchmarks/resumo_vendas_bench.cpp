// The sales summary's accumulation of N companies x M products through the filing
// routines, as a summary pass files them (a new block per new entry key, as the
// company/PDV table makes them). Each company and product gets a credit sale, a pending
// credit sale and a debit purchase with a withdrawal (a cell of group 1 with both cells,
// one of group 2, a withdrawal row); each company a payment row. Prints records per
// second, the heap the figures hold when the pass ends (their peak: nothing is freed
// before the print-out) per entry, and the process's peak resident size; asserts nothing.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include "report/log/resumo_vendas.h"

namespace {

struct Passo {
  ResumoVendas resumo;
  EstadoResumo estado;
  TabDocumentos docs;
  ClassificaResumo classifica;
  std::unordered_set<std::string> chaves;  // the company/PDV table's part: one block per new key
  ExtensoesRegistro ext;
  int64_t registros = 0;

  void Arquiva(const RegistroLog& reg, CamposRegistro& c) {
    RegistroAvaliado a(reg);
    if (chaves.insert(ChaveResumo(c, classifica)).second) resumo.blocos.push_back(NovoBlocoResumo());
    ContextoResumo ctx{a, c, ext, "dat", "", classifica, docs, resumo, estado, resumo.blocos.size()};
    insere_registro_na_grade_resumo(ctx);
    AcumulaPreAutorizacao(ctx);
    ++registros;
  }
};

RegistroLog Registro(int funcao, int rede, int estado, const char* proc) {
  RegistroLog r;
  r.DefineTexto(kCampoTerminal, "PDV00001");
  r.DefineTexto(kCampoNsu, "150001");
  r.DefineTexto(kCampoNsuHost, "123456");
  r.DefineByte(kCampoEstado, static_cast<uint8_t>(estado));
  r.DefineByte(kCampoCodigoFuncao, static_cast<uint8_t>(funcao));
  r.DefineTexto(kCampoCodigoProcessamento, proc);
  r.DefineTexto(kCampoCodigoResposta, "00");
  r.DefineByte(kCampoRede, static_cast<uint8_t>(rede));
  r.CopiaTexto(kCampoModoEntrada, "021");
  return r;
}

void Acumula(Passo& p, int empresas, int produtos) {
  RegistroLog credito = Registro(48, 51, 4, "003000");
  RegistroLog pendente = Registro(48, 51, 2, "003000");
  RegistroLog saque = Registro(32, 5, 4, "090000");
  // Network 5's withdrawal text lies before the amount.
  const char* textoSaque = "0000000002000";
  for (int i = 0; textoSaque[i] != 0; ++i) saque.Bytes()[kCampoValorSaque.offset + static_cast<size_t>(i)] = textoSaque[i];
  RegistroLog pagamento = Registro(64, 51, 4, "003000");
  CamposRegistro c;
  c.TextoTerminal = "PDV00001";
  c.TextoValor = "          105,00";
  char empresa[16], produto[32];
  for (int e = 0; e < empresas; ++e) {
    std::snprintf(empresa, sizeof empresa, "L%07d", e);
    c.TextoEmpresa = empresa;
    for (int m = 0; m < produtos; ++m) {
      std::snprintf(produto, sizeof produto, "PRODUTO %03d", m);
      c.NomeProduto = produto;
      c.NomeAutorizador = "REDE";
      p.Arquiva(credito, c);
      p.Arquiva(pendente, c);
      p.Arquiva(saque, c);
    }
    p.Arquiva(pagamento, c);
  }
}

size_t HeapEmUso() { return mallinfo2().uordblks; }

double PicoResidenteMiB() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // KiB on Linux
}

void BM_ResumoVendas(benchmark::State& state) {
  const int empresas = static_cast<int>(state.range(0)), produtos = static_cast<int>(state.range(1));
  double segundos = 0, bytes = 0, linhasSaque = 0;
  int64_t registros = 0;
  for (auto _ : state) {
    const size_t antes = HeapEmUso();
    auto inicio = std::chrono::steady_clock::now();
    {
      Passo p;
      Acumula(p, empresas, produtos);
      segundos += std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
      state.PauseTiming();
      bytes = static_cast<double>(HeapEmUso() - antes);
      registros += p.registros;
      linhasSaque = static_cast<double>(p.resumo.TSaque.size());
      if (p.resumo.blocos.size() != static_cast<size_t>(empresas) ||
          p.resumo.blocos.back()->produtos.size() != static_cast<size_t>(produtos)) {
        state.SkipWithError("figures missing");
        break;
      }
      state.ResumeTiming();
    }
  }
  state.counters["registros_s"] = static_cast<double>(registros) / segundos;
  state.counters["MiB_figuras"] = bytes / (1024.0 * 1024.0);
  state.counters["KiB_por_entrada"] = bytes / 1024.0 / empresas;
  state.counters["linhas_saque"] = linhasSaque;
  state.counters["pico_residente_MiB"] = PicoResidenteMiB();
}
BENCHMARK(BM_ResumoVendas)->Args({1000, 20})->Args({10000, 5})->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
