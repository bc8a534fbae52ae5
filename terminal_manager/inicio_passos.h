// Steps of the start-up, in LanvekMain's order; each is defined in the folder of the part
// it starts.
//
// All run on the start-up thread, before the module links (step 20) unless said
// otherwise; none may end the process except where its result says so.
#pragma once

struct ProcessoLanvek;

// Step 2: clear the per-network option flags of the BIN ranges.
void LimpaOpcoesRedes(ProcessoLanvek& p);

// Step 8: the company list of the POS correction (only with
// HabilitaCorrecaoBugPosRedecard), then the BIN list files.
void CarregaEmpresasCorrecaoPos(ProcessoLanvek& p);
void CarregaListasBin(ProcessoLanvek& p);

// Step 9: the open-company table with room for `capacidade` entries; false when it cannot
// be allocated (the start-up then ends with MsgErroAlocMemoria, exit code 1).
bool CriaTabEmpresasAbertas(ProcessoLanvek& p, int capacidade);

// Step 10, TCP mode: LeConversaoIpEmpresa, LeConversaoIpTerminal, LeTabIpSemConversao,
// LeTabIpAbsoluto.
void LeTabelasIp(ProcessoLanvek& p);

// Step 11: the second-copy networks, the per-network BIN files, the dual-currency pairs.
void LeRedesSegundaVia(ProcessoLanvek& p);
void CarregaBinsPorRede(ProcessoLanvek& p);
void CarregaParesMoeda(ProcessoLanvek& p);

// Step 15: settings of the external routing library, and its load.
void CarregaBibliotecaRoteamento(ProcessoLanvek& p);

// Step 17: report the blocked BINs.
void InformaBinsBloqueados(ProcessoLanvek& p);

// Step 19: reset every open-company entry and free its tables.
void LiberaTabelasEmpresas(ProcessoLanvek& p);

// Step 24: the PIN-pad monitor pair, then the transaction check library.
void IniciaMonitorPinPad(ProcessoLanvek& p);
void IniciaBibliotecaVerificaTransacao(ProcessoLanvek& p);

// Step 25 (LeArquivosAdm is the module links' own, the repeated-card purge the card
// rules' own): the pending-directory poller (a thread that cannot start is not reported).
void IniciaLeituraPendencias(ProcessoLanvek& p);

// Step 26: when network 5 is served by module 5, the range "600300-600399" joins network
// 5's ranges in company 0's BIN table.
void AcrescentaFaixaRede5(ProcessoLanvek& p);

// Step 28, file mode: the file-based interface on the start-up thread (the intake's
// transport from then on); never returns.
[[noreturn]] void InterfaceArquivosPdv(ProcessoLanvek& p);

// Main listener, first step: the audit records of the company and terminal conversions
// by IP address, when configured.
void GravaAuditConversoesIp(ProcessoLanvek& p);

// Reload thread: the BIN ranges of company 0 and of every open company (called with the
// open-company mutex held); the plug-in signature switch; the dual-currency pairs file.
void DespejaRangesBin(ProcessoLanvek& p);
void RecarregaAssinaturaPlugins(ProcessoLanvek& p);
void VerificaParesMoeda(ProcessoLanvek& p);
