// The plug-in libraries' steps of the start-up and of the reload thread.
#include "terminal_manager/inicio_passos.h"
#include "terminal_manager/plugins/bibliotecas.h"

void CarregaBibliotecaRoteamento(ProcessoLanvek&) {
  // The record the signatures are checked with comes first.
  plugins::LeRegistroChavePublica();
  plugins::Bibliotecas().CarregaDllRoteamento();
}

void IniciaBibliotecaVerificaTransacao(ProcessoLanvek&) {
  plugins::Bibliotecas().CarregaDllVerificaTransacao();
}

void RecarregaAssinaturaPlugins(ProcessoLanvek&) { plugins::Bibliotecas().LeLiberaErroAssinatura(); }
