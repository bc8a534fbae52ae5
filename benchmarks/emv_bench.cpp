// The EMV tables' cost: a terminal open with "Emv" through the whole intake (company load,
// dispatch with its broadcast copies, the open reply with the version and hash items),
// with the tables' check inside its minute (the usual open) and with the check of every
// source's write time on each open; and one generation of a company's consolidated file
// with all 14 networks' sources (4 applications, 6 keys and 2 revocations each), its
// write, backup rotation and the load of its hashes. Prints figures only.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "basico/os2/caminho.h"
#include "benchmarks/modulos_bench.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/companies/carga_empresa.h"
#include "terminal_manager/emv/consolidado_emv.h"
#include "terminal_manager/emv/tabelas_emv.h"
#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/links/despacho.h"
#include "tests/comum/fontes_emv_util.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"

namespace {

const std::string kEmpresa = "LOJA0001";

// Sources of every network for the company, under the benchmark's own product root.
void EscreveFontes() {
  fontes_emv::FontesEmv fontes(RaizZelto());
  int n = 0;
  for (int rede : lanvek::kRedesEmv) {
    std::vector<std::string> aids, chaves, revogacoes;
    for (int i = 0; i < 4; ++i) {
      char aid[16];
      std::snprintf(aid, sizeof aid, "A00000%04d%02d", rede, i);
      aids.push_back(fontes_emv::RegistroAid(aid, static_cast<char>('a' + n % 26)));
    }
    char provedor[16];
    std::snprintf(provedor, sizeof provedor, "A00000%04d", rede);
    for (int i = 0; i < 6; ++i) chaves.push_back(fontes_emv::RegistroChave(provedor, static_cast<char>('0' + i)));
    for (int i = 0; i < 2; ++i) revogacoes.push_back(fontes_emv::RegistroRevogacao(provedor, static_cast<char>('0' + i)));
    fontes.Tabela(kEmpresa, rede, aids, chaves, revogacoes);
    ++n;
  }
  fontes_emv::FontesEmv::Escreve(RaizZelto() + "/config/" + kEmpresa + ".cnf", std::string(688, '\0'));
}

// The system's clock and file times, with the clock moved on by `passo` seconds at each
// reading (61: every open checks the sources).
class RelogioBench : public lanvek::RecursosEmpresasAbertas {
 public:
  bool AlocaEntradas(std::vector<lanvek::EmpresaAberta>& b, size_t c) override {
    return lanvek::RecursosDoSistema().AlocaEntradas(b, c);
  }
  uint32_t AgoraSegundos() override { return agora += passo; }
  uint32_t HoraArquivo(const std::string& nome) override { return lanvek::RecursosDoSistema().HoraArquivo(nome); }
  uint32_t agora = 1700000000;
  uint32_t passo = 0;
};

// Counts the replies and keeps the size of the last one.
class TransporteContado : public TransportePdv {
 public:
  void EnviaRespostaPdv(const TravaPedidos&, SessaoPdv&, std::span<const uint8_t> quadro) override {
    ++respostas;
    tamanho = quadro.size();
  }
  void FechaSocket(IdConexao) override {}
  long respostas = 0;
  size_t tamanho = 0;
};

std::vector<uint8_t> AberturaEmv() {
  CamposCabecalhoPdv c;
  c.versao = kVersao0300;
  c.classe = kClasseTransacao;
  c.codigoFuncao = kFuncAberturaTerminal;
  c.terminal = "00000101";
  c.empresa = kEmpresa;
  std::vector<uint8_t> msg;
  if (MontaMensagemPdv(c, wire::ComoBytes(std::string("0\0" "0\0" "Emv\0", 8)), msg) != kMsgOk) std::abort();
  return msg;
}

void BM_AberturaComEmv(benchmark::State& state) {
  EscreveFontes();
  const std::string bin = RaizZelto() + "/bin";
  if (chdir(bin.c_str()) != 0) {
    state.SkipWithError("bin");
    return;
  }
  {
    RelogioBench relogio;
    RecepcaoBench r(relogio);
    ContextoRecepcao& ctx = *r.ctx;
    ContextoTabelasEmv emv(r.cfg, r.tab);
    ctx.emv = &emv;
    TransporteContado transporte;
    ctx.transporte.store(&transporte);

    OrigemMensagemPdv origem;
    origem.conexao = 7;
    origem.numeroConexao = 7;
    const std::vector<uint8_t> abertura = AberturaEmv();
    std::vector<uint8_t> msg = abertura;
    RecebeMensagemPdv(ctx, origem, msg);  // the first open generates the file
    relogio.passo = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
      msg = abertura;
      RecebeMensagemPdv(ctx, origem, msg);
    }
    if (transporte.respostas < static_cast<long>(state.iterations()) || transporte.tamanho < 900)
      state.SkipWithError("abertura sem os itens EMV");
    state.SetLabel(std::string(state.range(0) == 0 ? "dentro do minuto" : "conferindo as fontes") +
                   ", resposta de " + std::to_string(transporte.tamanho) + " bytes");
  }
}
BENCHMARK(BM_AberturaComEmv)->Arg(0)->Arg(61)->Unit(benchmark::kMicrosecond);

void BM_GeracaoEmv14Redes(benchmark::State& state) {
  EscreveFontes();
  RelogioBench relogio;
  lanvek::AmbienteEmv amb{relogio, false};
  lanvek::LocalEmv local;
  if (!lanvek::LocalEmvDe(kEmpresa, {}, local)) std::abort();
  lanvek::EstadoTabelaEmv estado;
  for (auto _ : state) {
    std::string carimbos;
    (void)lanvek::ConfereConsolidadoEmv(amb, local, estado, lanvek::kTipoConsolidado, carimbos);
    if (!lanvek::GeraConsolidadoEmv(amb, local, carimbos, 0, lanvek::kTipoConsolidado))
      state.SkipWithError("geracao falhou");
    lanvek::CarregaHashesEmv(amb, estado, local, lanvek::kTipoConsolidado);
  }
  if (estado.hashes.size() != lanvek::kNumRedesEmv) state.SkipWithError("redes faltando");
  state.SetLabel("14 redes");
}
BENCHMARK(BM_GeracaoEmv14Redes)->Unit(benchmark::kMillisecond);

}  // namespace
