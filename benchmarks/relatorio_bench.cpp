// The report program's record loop on a full day (89,999 records, the most a day file
// can number) beside reading the same file raw, 214 bytes a read, in the same run. The
// loop restores or masks each card, extracts and checks every field, names the codes and
// fills a grid row. Prints records per second of both and their ratio, and the loop's
// ratio to one whole-file read in 1 MiB blocks (what no loop can beat); asserts nothing.
// The process's first listing is shown apart ("primeira_"): it also takes the grid's
// memory (some 350 bytes a row) from the system, which a later listing finds in the
// process; on a virtual machine that first touch can cost more than the loop itself.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "basico/os2/arquivo.h"
#include "txlog/embaralha.h"
#include "txlog/registro_log.h"
#include "report/log/relatorio.h"

namespace {

constexpr int kRegistros = 89999;

struct SemCaixas : Dialogos {
  RespostaDialogo Mensagem(const CaixaMensagem&) override { return RespostaDialogo::Ok; }
};
struct SemBomba : BombaEventos {
  void Processa() override {}
};

// The day file of LOJA0001 under the benchmark's product root, made once.
const std::string& ArquivoDoDia() {
  static const std::string caminho = [] {
    const std::string raiz = std::getenv("ZELTO_ROOT");
    const std::string dir = raiz + "/log/Empresas/LOJA0001";
    std::filesystem::create_directories(dir);
    const std::string c = dir + "/LOG_1215.dat";
    std::ofstream f(c, std::ios::binary);
    const auto cab = MontaCabecalhoLog(2026, 12, 15);
    f.write(reinterpret_cast<const char*>(cab.data()), cab.size());
    for (int i = 1; i <= kRegistros; ++i) {
      RegistroLog r;
      r.DefineTexto(kCampoTerminal, "PDV000" + std::to_string(10 + i % 40));
      r.DefineTexto(kCampoNsu, std::to_string(150000 + i % 10000));
      r.DefineTexto(kCampoNsuHost, std::to_string(100000 + i));
      r.DefineByte(kCampoEstado, i % 7 == 0 ? 6 : 4);
      r.DefineByte(kCampoCodigoFuncao, i % 5 == 0 ? 54 : 48);
      r.DefineTexto(kCampoCodigoProcessamento, "003000");
      r.DefineTexto(kCampoCodigoResposta, "00");
      r.DefineTexto(kCampoHoraTransacao, "101500");
      r.DefineTexto(kCampoCartao, "6062820000000003");
      CifraCampoCartao(r.Campo(kCampoCartaoEmbaralhado));
      r.DefineTexto(kCampoValor, "000000010500");
      r.DefineTexto(kCampoCodigoAutorizacao, "A1B2C3");
      r.DefineByte(kCampoRede, 51);
      r.DefineTexto(kCampoEstabelecimento, "123456789012345");
      r.DefineTexto(kCampoEmpresa, "LOJA0001");
      r.CopiaTexto(kCampoModoEntrada, "021");
      f.write(reinterpret_cast<const char*>(r.Bytes().data()), kTamRegistroLog);
    }
    return c;
  }();
  return caminho;
}

// Seconds to read the file raw, one record a read, as the loop does.
double LeituraCrua(const std::string& caminho) {
  const auto inicio = std::chrono::steady_clock::now();
  ArquivoAberto f;
  if (AbreArquivo(CaminhoResolvido(caminho), ABRE_SO_LEITURA, f.Endereco()) != 0) return 0;
  uint8_t buf[kTamRegistroLog];
  ULONG lidos = 0;
  uint64_t soma = 0;
  while (DosRead(f.get(), buf, sizeof buf, &lidos) == 0 && lidos == sizeof buf) soma += buf[29];
  benchmark::DoNotOptimize(soma);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

// Seconds to read the whole file in 1 MiB reads, looking at one byte of each record.
double LeituraEmBlocos(const std::string& caminho) {
  const auto inicio = std::chrono::steady_clock::now();
  ArquivoAberto f;
  if (AbreArquivo(CaminhoResolvido(caminho), ABRE_SO_LEITURA, f.Endereco()) != 0) return 0;
  std::vector<uint8_t> buf(size_t{1} << 20);
  ULONG lidos = 0;
  uint64_t soma = 0;
  size_t pos = 0;  // file offset of buf[0]
  while (DosRead(f.get(), buf.data(), static_cast<ULONG>(buf.size()), &lidos) == 0 && lidos > 0) {
    for (size_t i = (kTamRegistroLog - pos % kTamRegistroLog) % kTamRegistroLog; i < lidos;
         i += kTamRegistroLog)
      soma += buf[i + 29 < lidos ? i + 29 : i];
    pos += lidos;
  }
  benchmark::DoNotOptimize(soma);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
}

void BM_LacoDeRegistros(benchmark::State& state) {
  const std::string& caminho = ArquivoDoDia();
  const std::string raiz = std::getenv("ZELTO_ROOT");
  SemCaixas caixas;
  SemBomba bomba;
  double laco = 0, crua = 0, blocos = 0, primeira = -1;
  for (auto _ : state) {
    state.PauseTiming();
    Relatorio rel(caixas, bomba);
    rel.DiretorioBase = raiz + "/";
    rel.DiretorioConfig = raiz + "/config";
    rel.DiretorioLog = raiz + "/log";
    rel.cb_data_logChange();
    rel.LeChavesCartao();
    rel.CaminhoArquivoLog = caminho;
    // Every terminal and product, as the form starts (an empty choice picks nothing).
    rel.cb_ident_pdv.texto = "TODOS";
    rel.cb_produto.texto = "TODOS";
    state.ResumeTiming();
    const auto inicio = std::chrono::steady_clock::now();
    rel.Le_Arquivo_de_log(false);
    const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
    if (primeira < 0)
      primeira = t;
    else
      laco += t;
    state.PauseTiming();
    if (rel.Grade.RowCount() != kRegistros + 2) {
      state.SkipWithError("rows missing");
      break;
    }
    crua += LeituraCrua(caminho);
    blocos += LeituraEmBlocos(caminho);
    state.ResumeTiming();
  }
  const double iteracoes = static_cast<double>(state.iterations());
  const double n = static_cast<double>(kRegistros) * iteracoes;
  const double nLaco = static_cast<double>(kRegistros) * (iteracoes - 1);
  state.counters["laco_reg_s"] = nLaco / laco;
  state.counters["crua_reg_s"] = n / crua;
  state.counters["laco_sobre_crua"] = (crua / n) / (laco / nLaco);
  state.counters["blocos_reg_s"] = n / blocos;
  state.counters["laco_sobre_blocos"] = (blocos / n) / (laco / nLaco);
  state.counters["primeira_reg_s"] = kRegistros / primeira;
  state.counters["primeira_sobre_crua"] = (crua / n) / (primeira / kRegistros);
}
BENCHMARK(BM_LacoDeRegistros)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
