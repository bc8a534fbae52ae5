// Microbenchmark of the terminal manager's intake on a card sale as a terminal sends it
// (version 0x205, class 1, function code 0x30, amount, track 2, instalments, fee): the
// header checks, the company-code check, the envelope taken off in each of its forms,
// and the whole of `RecebeMensagemPdv` through the real dispatch up to the module's queue,
// with the real envelope, the real company load and the session table holding 1, 50 or
// 1000 terminals. No sockets: the transport and the modules' queues are sinks, the audit
// writer is off (its file writes are not the intake's cost). Prints figures only; nothing here asserts a speed.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "basico/envelope.h"
#include "basico/os2/caminho.h"
#include "basico/os2/semaforo.h"
#include "benchmarks/contexto_recepcao_bench.h"
#include "benchmarks/venda_pdv.h"
#include "terminal_manager/companies/carga_empresa.h"
#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/links/despacho.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_antigo.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"

namespace {

std::vector<uint8_t> Venda(const std::string& terminal) { return VendaPdvBench(terminal, 6); }

// The sale in one of the forms a terminal may send it.
enum Forma { kPlana = 0, kEnvelope0 = 1, kEnvelope1 = 2, kEmbaralhada = 3 };
const char* const kNomesForma[] = {"plana", "envelope '0'", "envelope '1' (DES)", "embaralhada"};

std::vector<uint8_t> NaForma(std::vector<uint8_t> msg, int forma) {
  const ModoResposta modos[] = {kModoPlano, kModoEnvelope0, kModoEnvelope1, kModoEmbaralhado};
  const size_t n = msg.size();
  msg.resize(n + kTamPrefixoEnvelope);
  const int r = AplicaModoEnvelope(msg.data(), n, msg.size(), modos[forma]);
  if (r < 0) std::abort();
  msg.resize(static_cast<size_t>(r));
  return msg;
}

// ---- Header and codes ----------------------------------------------------------------

void BM_CabecalhoPdv(benchmark::State& state) {
  const std::vector<uint8_t> venda = Venda("00000101");
  std::vector<uint8_t> msg;
  for (auto _ : state) {
    msg = venda;
    uint16_t versao = 0;
    int antigo = ConverteCabecalhoAntigo(msg, versao);
    CabecalhoPdvLeitura cab;
    int r = CabecalhoPdvLeitura::Abre(msg, cab);
    std::span<const uint8_t> dados;
    if (r == kMsgOk) r = cab.Dados(dados);
    benchmark::DoNotOptimize(antigo);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(dados.data());
  }
}
BENCHMARK(BM_CabecalhoPdv);

void BM_CodigoEmpresaValido(benchmark::State& state) {
  const std::string empresa = "LOJA0001", especial = "********";
  for (auto _ : state) {
    bool a = CodigoEmpresaValido(empresa);
    bool b = CodigoEmpresaValido(especial, true);
    benchmark::DoNotOptimize(a);
    benchmark::DoNotOptimize(b);
  }
}
BENCHMARK(BM_CodigoEmpresaValido);

// ---- Envelope ------------------------------------------------------------------------

void BM_DecifraMensagemPdv(benchmark::State& state) {
  const int forma = static_cast<int>(state.range(0));
  const std::vector<uint8_t> recebida = NaForma(Venda("00000101"), forma);
  std::vector<uint8_t> buf;
  for (auto _ : state) {
    buf = recebida;
    ModoResposta modo = 0;
    int n = DecifraMensagemPdv(buf.data(), buf.size(), &modo);
    if (n <= 0) state.SkipWithError("envelope nao conferiu");
    benchmark::DoNotOptimize(n);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetLabel(kNomesForma[forma]);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * recebida.size()));
}
BENCHMARK(BM_DecifraMensagemPdv)->DenseRange(kPlana, kEmbaralhada);

// ---- The whole intake ------------------------------------------------------------------

// Every module linked, each network served by the module of its own number, every send
// taken and counted: the sale's whole road through the intake and the dispatch, up to its
// module's queue.
class ModulosSumidouro : public GanchoModulos {
 public:
  bool ModuloAtivo(int) override { return true; }
  bool ModuloConectado(int) override { return true; }
  int TabRedeModulo(int rede) override { return rede; }
  bool TestaFlagModulo(int, uint32_t) override { return false; }
  int EnviaMsgZelto(ContextoRecepcao&, const TravaPedidos&, int, std::vector<uint8_t>& msg,
                    SessaoPdv*, bool) override {
    ++enviadas;
    benchmark::DoNotOptimize(msg.data());
    return 1;
  }
  int EnviaMsgZelto0400(ContextoRecepcao&, const TravaPedidos&, int, std::vector<uint8_t>&,
                        SessaoPdv&, bool) override {
    return 0;
  }
  long enviadas = 0;
};

// The module links as the company load sees them: none was ever started, so the load of
// the company ends on its first message, and the wait's pauses take no time.
struct LinksParados : lanvek::GanchosCargaEmpresa {
  bool ModuloAtivo(int) override { return false; }
  void EnviaPedidoCarga(int, std::span<const uint8_t, 8>, std::span<const uint8_t>) override {}
  void Pausa(unsigned) override {}
};

// RecebeMensagemPdv of one terminal's sale, in the form of range(0), with range(1)
// terminals in the session table (the sale's terminal is the last one to have come).
void BM_RecebeMensagemPdv(benchmark::State& state) {
  const int forma = static_cast<int>(state.range(0));
  const int terminais = static_cast<int>(state.range(1));
  {
    ContextoRecepcaoBench base;
    ConfigLanvek& cfg = base.cfg;
    TextosVersao& versao = base.versao;
    ContextoRecepcao& ctx = *base.ctx;
    // The sale's card range names network 5.
    ModulosSumidouro modulos;
    ContextoBins bins(cfg);
    bins.modulos = &modulos;
    auto faixas = std::make_shared<TabFaixasBin>();
    IncluiFaixaBin(kBinCredito, *faixas, "6062", 5);
    bins.binsDinamicos.Publica(faixas);
    lanvek::TabEmpresasAbertas tab(bins);
    if (!tab.Cria()) std::abort();
    LinksParados links;
    lanvek::CargaEmpresas carga(tab, cfg, links);
    ctx.carga = &carga;
    DespachoLanvek despacho(cfg, versao, bins, modulos);
    ctx.despacho = &despacho;

    OrigemMensagemPdv origem;
    origem.enderecoIp = 0x0100007F;
    for (int i = 1; i < terminais; ++i) {
      char codigo[16];
      std::snprintf(codigo, sizeof codigo, "%08d", 10000 + i);
      std::vector<uint8_t> outra = Venda(codigo);
      origem.conexao = static_cast<IdConexao>(i + 100);
      origem.numeroConexao = i + 100;
      RecebeMensagemPdv(ctx, origem, outra);
    }
    origem.conexao = 7;
    origem.numeroConexao = 7;
    const std::vector<uint8_t> recebida = NaForma(Venda("00000101"), forma);
    std::vector<uint8_t> msg;
    msg.reserve(recebida.size() + 1024);
    for (auto _ : state) {
      msg = recebida;
      RecebeMensagemPdv(ctx, origem, msg);
    }
    if (modulos.enviadas < static_cast<long>(state.iterations()))
      state.SkipWithError("a venda nao chegou ao modulo");
    state.SetLabel(std::string(kNomesForma[forma]) + ", " + std::to_string(terminais) + " terminais");
  }
}
BENCHMARK(BM_RecebeMensagemPdv)
    ->Args({kPlana, 1})
    ->Args({kEnvelope1, 1})
    ->Args({kPlana, 50})
    ->Args({kPlana, 1000});

}  // namespace
