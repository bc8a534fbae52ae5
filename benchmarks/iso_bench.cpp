// Microbenchmark of the ISO 8583 codec on the module's busiest pair: building a 0200
// sale request (read card, track data with its expiry check) and splitting the host's
// 0210 answer, both by the codec alone and, for the 0200, by `montamsg` from a terminal's
// sale request as the module's flow calls it; and the other side of the pair (the 0210
// packed, the 0200 split), as the network's end does it. Prints figures only; nothing
// here asserts a speed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "benchmarks/venda_pdv.h"
#include "hipercard_module/config/empresa_corrente.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/mensagens_host.h"
#include "hipercard_module/iso8583/codec_iso.h"

namespace {

struct Elemento {
  int campo;
  std::string valor;
};

const std::string kOpcao = std::string("\x12\x34\xAB\xCD", 4);

// A sale of function code 48 with three instalments: secondary bitmap, fields 67 and 82.
const std::vector<Elemento> kVenda = {
    {3, "003000"}, {4, "10500"}, {7, "0"}, {11, "0"}, {12, "0"}, {13, "0"}, {22, "021"},
    {32, "6062"}, {35, ";6062820000000001=49121010000000000?"}, {41, "PDV00001"},
    {42, "123456789"}, {48, "*00000042"}, {49, "986"}, {53, "123"}, {61, kOpcao},
    {67, "03"}, {82, "500"},
};

const std::vector<Elemento> kResposta = {
    {2, "6062820000000001"}, {3, "003000"}, {4, "000000010500"}, {7, "0615123045"},
    {11, "000123"}, {12, "123050"}, {13, "0615"}, {15, "0616"}, {32, "6062"},
    {38, "A1B2C3"}, {39, "00"}, {41, "PDV00001"}, {42, "000001234567890"}, {49, "986"},
    {62, "FHIPERCARD\x01" "COMPROVANTE DE VENDA\x01" "VALOR 105,00\x01" "3 PARCELAS"},
    {127, "000045678"},
};

int Monta(MensagemIso& msg, const char* mti, const std::vector<Elemento>& elementos) {
  int r = msg.Inicia(mti);
  if (r == kIsoOk) r = msg.ReservaBitmapSecundario();
  for (const auto& e : elementos) {
    if (r != kIsoOk) break;
    msg.MarcaCampo(e.campo);
    r = FormataCampoIso(msg, e.valor, static_cast<size_t>(e.campo - 1));
  }
  if (r == kIsoOk) r = MontaBitmap(msg);
  return r;
}

std::string Texto(const char* mti, const std::vector<Elemento>& elementos) {
  std::vector<char> buf(kTamMaxMsgIso);
  MensagemIso msg(buf);
  if (Monta(msg, mti, elementos) != kIsoOk) std::abort();
  return std::string(msg.Texto().begin(), msg.Texto().end());
}

void BM_MontaPedido0200(benchmark::State& state) {
  std::vector<char> buf(kTamMaxMsgIso);
  MensagemIso msg(buf);
  for (auto _ : state) {
    int r = Monta(msg, "0200", kVenda);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * msg.Tamanho()));
}
BENCHMARK(BM_MontaPedido0200);

void BM_SeparaResposta0210(benchmark::State& state) {
  const std::string texto = Texto("0210", kResposta);
  MensagemRecebidaIso r;
  for (auto _ : state) {
    FalhaIso f = SeparaMensagemIso(texto, r);
    benchmark::DoNotOptimize(f);
    benchmark::DoNotOptimize(r.Campo(39).data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texto.size()));
}
BENCHMARK(BM_SeparaResposta0210);

// One transaction's worth of codec work: the request built, the answer split and the
// fields the processor reads taken out.
void BM_Par0200E0210(benchmark::State& state) {
  const std::string resposta = Texto("0210", kResposta);
  std::vector<char> buf(kTamMaxMsgIso);
  MensagemIso msg(buf);
  MensagemRecebidaIso r;
  for (auto _ : state) {
    int m = Monta(msg, "0200", kVenda);
    FalhaIso f = SeparaMensagemIso(resposta, r);
    benchmark::DoNotOptimize(m);
    benchmark::DoNotOptimize(f);
    benchmark::DoNotOptimize(ValorDecimal(r.Campo(11)));
    benchmark::DoNotOptimize(r.Campo(42).data());
  }
}
BENCHMARK(BM_Par0200E0210);

// The network's side of the pair: the 0200 split, the 0210 packed.
void BM_SeparaPedido0200(benchmark::State& state) {
  const std::string texto = Texto("0200", kVenda);
  MensagemRecebidaIso r;
  for (auto _ : state) {
    FalhaIso f = SeparaMensagemIso(texto, r);
    benchmark::DoNotOptimize(f);
    benchmark::DoNotOptimize(r.Campo(35).data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * texto.size()));
}
BENCHMARK(BM_SeparaPedido0200);

void BM_MontaResposta0210(benchmark::State& state) {
  std::vector<char> buf(kTamMaxMsgIso);
  MensagemIso msg(buf);
  for (auto _ : state) {
    int r = Monta(msg, "0210", kResposta);
    benchmark::DoNotOptimize(r);
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * msg.Tamanho()));
}
BENCHMARK(BM_MontaResposta0210);

// `montamsg` of a terminal's credit sale (function code 48: amount, track 2, one
// instalment, no fee), with the company current, as TrataTransacao runs it after
// clearing the record: the request data read, the record filled, the 0200 packed.
void BM_Montamsg0200DoPedido(benchmark::State& state) {
  const std::vector<uint8_t> pedido = VendaPdvBench("00000101");

  ContextoModulo ctx;
  ctx.enderecoHost = "00000042";
  std::vector<uint8_t> conf(kTamConfEmpresa, 0), params(kTamParametrosEmpresa, 0);
  conf[kConfTimeout] = 30;
  const std::string opcoes = "0000A000", estab = "123456789012345";
  std::copy(opcoes.begin(), opcoes.end(), conf.begin() + kConfPalavraOpcoes);
  std::copy(estab.begin(), estab.end(), params.begin() + kParamEstabelecimento);
  ctx.empresaCorrente.Define("LOJA0001", conf, params);
  DefinePedido(ctx, pedido);

  MensagemHost msg;
  for (auto _ : state) {
    ctx.registro.Limpa();
    ctx.nomePortador.clear();
    ctx.blocoCancelamento.fill(0);
    int r = montamsg(ctx, 48, FontesMsgHost{}, msg);
    if (r != kMontaMsgOk) {
      state.SkipWithError("montamsg recusou a venda");
      break;
    }
    benchmark::DoNotOptimize(msg.bytes.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * msg.bytes.size()));
}
BENCHMARK(BM_Montamsg0200DoPedido);

}  // namespace
