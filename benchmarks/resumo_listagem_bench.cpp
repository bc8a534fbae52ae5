// "Resumo de Movimento" of N companies x M products through the whole engine: the menu
// item and "&Listar" on one day file, so the record loop, the tables, the filing and the
// print-out into ListBox_RESUMO all run. Each company and product has a credit sale and a
// debit sale (products by BIN ranges of RELZELTO.INI). Prints records per second, the
// summary's lines, and the process's peak resident size after the pass; by product and
// by network. Asserts nothing.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "txlog/embaralha.h"
#include "txlog/registro_log.h"
#include "report/log/relatorio.h"

namespace {

struct SemCaixas : Dialogos {
  RespostaDialogo Mensagem(const CaixaMensagem&) override { return RespostaDialogo::Ok; }
};
struct SemBomba : BombaEventos {
  void Processa() override {}
};

double PicoResidenteMiB() {
  struct rusage u {};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / 1024.0;  // KiB on Linux
}

// Today's day file of company directory DIA0001, its records of `empresas` company codes
// and `produtos` products; RELZELTO.INI naming the products. Returns today's date text.
std::string Prepara(int empresas, int produtos) {
  const std::string raiz = std::getenv("ZELTO_ROOT");
  const std::time_t agora = std::time(nullptr);
  std::tm t{};
  localtime_r(&agora, &t);
  char data[32], nome[32];
  std::snprintf(data, sizeof data, "%02d/%02d/%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
  std::snprintf(nome, sizeof nome, "LOG_%02d%02d.dat", t.tm_mon + 1, t.tm_mday);
  const std::string dir = raiz + "/log/Empresas/DIA00001";
  std::filesystem::remove_all(raiz + "/log/Empresas");
  std::filesystem::create_directories(dir);
  {
    std::ofstream ini(raiz + "/config/RELZELTO.INI", std::ios::binary);
    ini << "[51]\r\n";
    // Each product's BIN range as a credit and as a debit card type.
    for (int k = 1; k <= 2 * produtos; ++k) {
      const int m = (k - 1) % produtos + 1;
      char linha[128];
      std::snprintf(linha, sizeof linha, "Tipo_%03d=%c\r\nNome_%03d=PRODUTO %03d\r\nBins_%03d=60%04d\r\n", k,
                    k <= produtos ? 'C' : 'D', k, m, k, m);
      ini << linha;
    }
  }
  std::ofstream f(dir + "/" + nome, std::ios::binary);
  const auto cab = MontaCabecalhoLog(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
  f.write(reinterpret_cast<const char*>(cab.data()), cab.size());
  int n = 0;
  for (int e = 0; e < empresas; ++e) {
    char empresa[16];
    std::snprintf(empresa, sizeof empresa, "L%07d", e);
    for (int m = 1; m <= produtos; ++m) {
      char cartao[32];
      std::snprintf(cartao, sizeof cartao, "60%04d0000000003", m);
      for (int funcao : {48, 32}) {
        ++n;
        RegistroLog r;
        r.DefineTexto(kCampoTerminal, "PDV00001");
        r.DefineTexto(kCampoNsu, std::to_string(100000 + n % 80000));
        r.DefineTexto(kCampoNsuHost, std::to_string(100000 + n));
        r.DefineByte(kCampoEstado, 4);
        r.DefineByte(kCampoCodigoFuncao, static_cast<uint8_t>(funcao));
        r.DefineTexto(kCampoCodigoProcessamento, funcao == 48 ? "003000" : "002000");
        r.DefineTexto(kCampoCodigoResposta, "00");
        r.DefineTexto(kCampoHoraTransacao, "101500");
        r.DefineTexto(kCampoCartao, cartao);
        CifraCampoCartao(r.Campo(kCampoCartaoEmbaralhado));
        r.DefineTexto(kCampoValor, "000000010500");
        r.DefineTexto(kCampoCodigoAutorizacao, "A1B2C3");
        r.DefineByte(kCampoRede, 51);
        r.DefineTexto(kCampoEstabelecimento, "123456789012345");
        r.DefineTexto(kCampoEmpresa, empresa);
        r.CopiaTexto(kCampoModoEntrada, "021");
        f.write(reinterpret_cast<const char*>(r.Bytes().data()), kTamRegistroLog);
      }
    }
  }
  return data;
}

void BM_ResumoListagem(benchmark::State& state) {
  const int empresas = static_cast<int>(state.range(0)), produtos = static_cast<int>(state.range(1));
  const bool porRede = state.range(2) != 0;
  const std::string data = Prepara(empresas, produtos);
  const std::string raiz = std::getenv("ZELTO_ROOT");
  SemCaixas caixas;
  SemBomba bomba;
  double segundos = 0;
  size_t linhas = 0;
  for (auto _ : state) {
    state.PauseTiming();
    {
      Relatorio rel(caixas, bomba);
      rel.DiretorioBase = raiz + "/";
      rel.DiretorioConfig = raiz + "/config";
      rel.DiretorioLog = raiz + "/log";
      rel.LeCodRedeIni();
      rel.CarregaComboDirEmpresas(raiz + "/log/Empresas");
      rel.cb_cod_empresa.texto = "DIA00001";
      rel.cb_cod_empresaChange();
      rel.cb_data_log.texto = data;
      rel.cb_data_logChange();
      rel.Resumodevendas1Click();
      for (size_t c = 1; c < rel.TitulosResumo.size(); ++c) rel.TitulosResumo[c] = "Col" + std::to_string(c);
      rel.cb_ident_pdv.texto = "TODOS";
      rel.cb_produto.texto = "TODOS";
      rel.list_classifica_marcados = {false, false, porRede};
      state.ResumeTiming();
      const auto inicio = std::chrono::steady_clock::now();
      rel.BitBtn_ListarClick();
      segundos += std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count();
      state.PauseTiming();
      linhas = rel.ListBox_RESUMO.size();
      // Each entry prints at least its heading, label, one product line and totals.
      if (linhas < static_cast<size_t>(empresas) * static_cast<size_t>(produtos)) {
        state.SkipWithError("summary lines missing");
        break;
      }
    }
    state.ResumeTiming();
  }
  state.counters["registros_s"] =
      2.0 * empresas * produtos * static_cast<double>(state.iterations()) / segundos;
  state.counters["linhas_resumo"] = static_cast<double>(linhas);
  state.counters["pico_residente_MiB"] = PicoResidenteMiB();
}
// N companies, M products, by network (1) or by product (0).
BENCHMARK(BM_ResumoListagem)
    ->Args({1000, 20, 0})
    ->Args({1000, 20, 1})
    ->Args({10000, 4, 0})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

}  // namespace
