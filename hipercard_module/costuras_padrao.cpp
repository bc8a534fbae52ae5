// The safe stand-ins of the module's seams (costuras.h).

#include "basico/monitor.h"
#include "basico/os2/processo.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/carga_bins.h"
#include "hipercard_module/costuras.h"
#include "hipercard_module/resposta_pdv.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"

// ---- Establishments ---------------------------------------------------------------------

int EstabelecimentosPadrao::ProcuraEstabelecimento(std::string_view, int& indice) {
  indice = -1;
  // The index is cleared with the state, so a caller cannot go on with a stale entry number.
  return kEstabNaoCarregado;
}

// No company can be loaded here: the result is 0 with index -1, and the terminal gets the refusal
// only when the caller asked for a reply.
int EstabelecimentosPadrao::CarregaEmpresa(ContextoModulo& ctx, int& indice, bool responde) {
  indice = -1;
  if (responde) MontaRespostaNaoExisteConf(ctx);
  return 0;
}

void EstabelecimentosPadrao::EnviaSignOn(ContextoModulo&, int) {}
void EstabelecimentosPadrao::DefineEstado(int, int) {}
std::string EstabelecimentosPadrao::TextoBloqueio(int) { return std::string(kTextoServicoIndisp); }

// Returning false leaves the caller's establishment data as it was.
bool EstabelecimentosPadrao::TornaCorrente(ContextoModulo&, int, uint16_t, DadosEstabelecimento&) {
  return false;
}

void EstabelecimentosPadrao::EnviaRespostaTerminalAberto(ContextoModulo& ctx, int) {
  MontaRespostaNaoExisteConf(ctx);
}

void EstabelecimentosPadrao::TrataViradaDiaria(ContextoModulo&) {}

// ---- Host messages, frames and answers --------------------------------------------------

int MensagensHostPadrao::MontaMsg(ContextoModulo&, uint8_t, MensagemHost&) {
  return kMontaMsgSemDefinicao;
}

// Keeps a copy of the frame for later inspection, then reports the send as failed, as a link
// without a host would.
int LinkHostPadrao::EnviaHost(uint8_t tipo, std::string_view identificador,
                              std::span<const uint8_t> payload) {
  // At the limit the oldest frame goes first, so the newest kMaxGuardados frames remain.
  if (envios_.size() == kMaxGuardados) envios_.erase(envios_.begin());
  // The identifier and payload are views of the caller's memory, so both are copied.
  envios_.push_back(Envio{tipo, std::string(identificador),
                          std::vector<uint8_t>(payload.begin(), payload.end())});
  EnviaMsgMonitor("Erro -1 envio Host");
  return -1;
}

size_t LinkHostPadrao::RecebeHost(std::span<uint8_t>) {
  // Half a second of sleep keeps a loop that polls for frames from spinning.
  DosSleep(500);
  return 0;
}

void ProcessadorHostPadrao::TrataMsgHost(ContextoModulo&, std::span<const uint8_t>) {}

// ---- Pending table ----------------------------------------------------------------------

std::optional<uint8_t> TabelaPendentesPadrao::FuncaoPendenteTerminal(std::string_view,
                                                                     std::string_view) {
  return std::nullopt;
}

// EnviaSignOn takes 0 as "not entered" and then sends nothing.
int TabelaPendentesPadrao::IncluiPendente(ContextoModulo&, const DadosPendente&) { return 0; }

void TabelaPendentesPadrao::VerificaTimeoutPendentes(ContextoModulo&) {}
