/*
 * Takes down the link of a module whose request queue has lost its reader. VigiaModulos tests the
 * connected modules between pauses of 100 ms and hands a dead one to DesligaModulo, which runs
 * with the request mutex held. DesligaModulo clears the connected mark first, so a repeated call
 * returns at once, then closes the write handles, sends the refusals through RecusaEspera and
 * starts the reconnection.
 */
#include "terminal_manager/links/queda_modulo.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "basico/os2/fila.h"
#include "basico/os2/processo.h"
#include "terminal_manager/config/mensagens.h"
#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/intake/respostas_locais.h"
#include "terminal_manager/links/envio_modulo.h"
#include "terminal_manager/links/links_modulo.h"
#include "wire/classes_funcao.h"

namespace {

// Fast enough for a waiting terminal to hear within a second, cheap for the idle links.
constexpr unsigned kPausaVigiaMs = 100;

// Builds the refusal from the saved request header with the data length zeroed, since no data
// follows it. A session that is gone or has changed connection gets nothing.
void RecusaEspera(ContextoModulos& ctx, const TravaPedidos& t, const PedidoEmEspera& e) {
  TabSessoesPdv& sessoes = ctx.recepcao.sessoes;
  const int n = sessoes.Usadas(t);
  for (int i = 0; i < n; ++i) {
    SessaoPdv& s = sessoes.Entrada(t, i);
    if (!MesmaSessao(e, s) || s.conexao != e.conexao) continue;
    std::vector<uint8_t> msg(e.cabecalho.begin(), e.cabecalho.end());
    msg[kPosTamDados] = 0;
    msg[kPosTamDados + 1] = 0;
    RespostaErroS1(ctx.recepcao, t, msg, s, kClasseRespostaErro,
                   ctx.recepcao.Texto(MsgRedeInvalida));
    return;
  }
}

void VigiaModulos(void* arg) {
  ContextoModulos& ctx = *static_cast<ContextoModulos*>(arg);
  while (ctx.Aguarda(kPausaVigiaMs)) {
    for (int m = kModuloMinimo; m <= kModuloMaximo; ++m) {
      if (!ctx.ModuloConectado(m) || FilaModuloViva(m)) continue;
      TravaPedidos t(ctx.recepcao.mtxPedidos());
      // The first test runs without the mutex to keep idle passes cheap; the link may have been
      // taken down or replaced since, so both conditions are tested again before anything is
      // closed.
      if (!ctx.ModuloConectado(m) || FilaModuloViva(m)) continue;
      char texto[96];
      std::snprintf(texto, sizeof texto, "Modulo %d sem fila - ligacao desfeita", m);
      ctx.MsgMonitor(texto);
      DesligaModulo(ctx, t, m);
    }
  }
  ctx.FimThread();
}

}  // namespace

bool FilaModuloViva(int modulo) {
  if (!NumeroModuloValido(modulo)) return false;
  return FilaTemLeitor(NomeQueueModulo(kPrefixoQueuePedido, static_cast<unsigned>(modulo)).c_str());
}

void DesligaModulo(ContextoModulos& ctx, const TravaPedidos& t, int modulo) {
  if (!ctx.ModuloConectado(modulo)) return;
  ctx.DefineModuloConectado(modulo, false);
  // The exchange hands the handle to one caller, so it is closed once.
  const HQUEUE velha = ctx.escrita[static_cast<size_t>(modulo)].exchange(0);
  if (velha != 0) DosCloseQueue(velha);
  if (EntradaReentrada* e = ctx.ProcuraReentrada(modulo)) {
    e->aberta.store(false);
    const HQUEUE r = e->escrita.exchange(0);
    if (r != 0) DosCloseQueue(r);
  }
  for (const PedidoEmEspera& e : ctx.espera.RetiraModulo(t, modulo)) RecusaEspera(ctx, t, e);
  IniciaSolicitaCarga(ctx, modulo);
}

bool IniciaVigiaModulos(ContextoModulos& ctx) {
  if (!ctx.RegistraThread()) return false;
  if (IniciaThread(&VigiaModulos, &ctx, kPilhaThreadLanvek) != 0) {
    ctx.FimThread();
    return false;
  }
  return true;
}
