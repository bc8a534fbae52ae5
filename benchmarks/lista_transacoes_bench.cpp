// Microbenchmark of one transaction list request through the terminal manager's intake
// over a company's day file of 100,000 records. The whole answer runs under the request
// mutex, so its time is the time every other terminal's request waits behind it:
//  - no record pending: every record read, then the 25 other (missing) files looked for;
//  - the two pending records at the end of the file: the same reading, one page out;
//  - every record pending, count 0: a full reply of 1,110 items.
// The audit writer is off (its file writes are not the list's cost); replies go to a
// sink. Prints figures only; nothing here asserts a speed.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "basico/os2/caminho.h"
#include "benchmarks/modulos_bench.h"
#include "txlog/registro_log.h"
#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/lists/lista_transacoes.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"

namespace {

constexpr int kRegistros = 100000;

enum Cenario { kNenhumPendente = 0, kPendentesNoFim = 1, kTodosPendentes = 2 };
const char* const kNomesCenario[] = {"nenhum pendente", "2 pendentes no fim",
                                     "todos pendentes, contagem 0"};

// The company's day file of 15 March: the header and kRegistros records written as the
// module writes them, finished (state 4) or pending (state 2) as the scenario says.
void EscreveArquivoDia(int cenario) {
  const std::string dir = RaizZelto() + "/log/Empresas/LOJA0001";
  std::filesystem::create_directories(dir);
  std::vector<uint8_t> bytes;
  bytes.reserve((kRegistros + 1) * kTamRegistroLog);
  const auto cabecalho = MontaCabecalhoLog(2026, 3, 15);
  bytes.insert(bytes.end(), cabecalho.begin(), cabecalho.end());
  for (int i = 1; i <= kRegistros; ++i) {
    RegistroLog r;
    r.DefineTexto(kCampoTerminal, "PDV00001");
    r.DefineTexto(kCampoNsu, "150001");
    r.DefineTexto(kCampoDataTransacao, "0315");
    r.DefineByte(kCampoCodigoFuncao, '0');
    r.DefineTexto(kCampoCodigoAutorizacao, "A1B2C3");
    r.DefineByte(kCampoRede, kRedeHipercard);
    r.DefineTexto(kCampoEmpresa, "LOJA0001");
    const bool pendente = cenario == kTodosPendentes ||
                          (cenario == kPendentesNoFim && i > kRegistros - 2);
    r.DefineByte(kCampoEstado, pendente ? kEstadoAprovado : kEstadoFinalizado);
    bytes.insert(bytes.end(), r.Bytes().begin(), r.Bytes().end());
  }
  const std::string caminho = dir + "/LOG_0315.dat";
  const int fd = open(caminho.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
    std::abort();
  close(fd);
}

std::vector<uint8_t> PedidoLista(const std::string& quantidade) {
  const std::string z(1, '\0');
  const std::string dados = "0" + z + z + "20260315" + z + "00000000" + z + quantidade + z;
  CamposCabecalhoPdv c;
  c.versao = kVersao0205;
  c.classe = kClasseTransacao;
  c.codigoFuncao = kFuncListaTransacoes;
  c.terminal = "PDV00009";
  c.empresa = "LOJA0001";
  std::vector<uint8_t> msg;
  if (MontaMensagemPdv(c, wire::ComoBytes(dados), msg) != kMsgOk) std::abort();
  return msg;
}

// Counts the replies and the items of the last one.
class TransporteSumidouro : public TransportePdv {
 public:
  void EnviaRespostaPdv(const TravaPedidos&, SessaoPdv&, std::span<const uint8_t> quadro) override {
    ++respostas;
    classe = quadro.size() > 2 + kPosClasse ? quadro[2 + kPosClasse] : 0xFF;
    const size_t dados = quadro.size() >= 2 + kTamCabecalhoPdv ? quadro.size() - 2 - kTamCabecalhoPdv : 0;
    itens = dados / (kTamItemConsultaTrn + 2);
  }
  void FechaSocket(IdConexao) override {}
  long respostas = 0;
  uint8_t classe = 0;
  size_t itens = 0;
};

void BM_ListaTransacoes(benchmark::State& state) {
  const int cenario = static_cast<int>(state.range(0));
  EscreveArquivoDia(cenario);
  RecepcaoBench base;
  ContextoRecepcao& ctx = *base.ctx;
  TransporteSumidouro transporte;
  ctx.transporte.store(&transporte);
  OrigemMensagemPdv origem;
  origem.enderecoIp = 0x0100007F;
  origem.conexao = 7;
  origem.numeroConexao = 7;
  const std::vector<uint8_t> pedido = PedidoLista(cenario == kTodosPendentes ? "0" : "2");
  std::vector<uint8_t> msg;
  for (auto _ : state) {
    msg = pedido;
    RecebeMensagemPdv(ctx, origem, msg);
  }
  // "Nao existe pendencia" comes as class 1; a page as class 0.
  const bool esperada = cenario == kNenhumPendente
                            ? transporte.classe == kClasseTransacao
                            : transporte.classe == kClasseRespostaLocal &&
                                  transporte.itens == (cenario == kPendentesNoFim ? 2 : kMaxItensLista);
  if (transporte.respostas < static_cast<long>(state.iterations()) || !esperada)
    state.SkipWithError("a lista nao respondeu o esperado");
  state.counters["registros/s"] = benchmark::Counter(
      static_cast<double>(cenario == kTodosPendentes ? kMaxItensLista : kRegistros),
      benchmark::Counter::kIsIterationInvariantRate);
  state.SetLabel(std::string(kNomesCenario[cenario]) + ", arquivo de " +
                 std::to_string(kRegistros) + " registros");
}
BENCHMARK(BM_ListaTransacoes)
    ->DenseRange(kNenhumPendente, kTodosPendentes)
    ->Unit(benchmark::kMillisecond);

}  // namespace
