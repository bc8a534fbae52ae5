/*
 * Fills the transport's parameter block from the configuration, the request mutex handle and the
 * message table. The texts are fetched while the block is being built, so the table must be loaded
 * by then.
 */
#include "terminal_manager/tcp/tcp_parametros.h"

#include "terminal_manager/config/mensagens.h"

TextosTcp TextosTcpDaTabela() {
  TextosTcp t;
  t.MsgErroCriaThread = TextoMsg(MsgErroCriaThread);
  t.MsgErroAcceptLanvek = TextoMsg(MsgErroAcceptLanvek);
  t.MsgRecepcaoReestabelecida = TextoMsg(MsgRecepcaoReestabelecida);
  t.MsgConexaoSemMensagem = TextoMsg(MsgConexaoSemMensagem);
  t.MsgIpSemEmpresa = TextoMsg(MsgIpSemEmpresa);
  t.MsgIpSemTerminal = TextoMsg(MsgIpSemTerminal);
  return t;
}

ParametrosTcp ParametrosTcpDaConfiguracao(const ConfigLanvek& cfg, HMTX mutexPedidos) {
  ParametrosTcp p;
  p.PortaLanvek = cfg.PortaLanvek;
  // Bounded twice: by the configured count and by kMaxPortasExtras. Ports past the limit are left
  // out without a report, and a count of 0 gives an empty list.
  for (int i = 0; i < cfg.QtdPortasNac && i < kMaxPortasExtras; ++i)
    p.portasNac.push_back(cfg.PortasNac[static_cast<size_t>(i)]);
  for (int i = 0; i < cfg.QtdPortasMegaNac && i < kMaxPortasExtras; ++i)
    p.portasMegaNac.push_back(cfg.PortasMegaNac[static_cast<size_t>(i)]);
  p.TempoEsperaMensagemNacMegaNac = cfg.TempoEsperaMensagemNacMegaNac;
  p.TempoMaximoEsperaPrimeiraMensagem = cfg.TempoMaximoEsperaPrimeiraMensagem;
  p.TamanhoMaximoFragmento = cfg.TamanhoMaximoFragmento;
  p.IntervaloEntreFragmentos = cfg.IntervaloEntreFragmentos;
  // Any non-zero value switches this on, so 2 counts the same as 1.
  p.NaoLiberaSocketPdv = cfg.NaoLiberaSocketPdv != 0;
  p.ModoSimulador = cfg.ModoSimulador;
  p.HabilitaFragmentacao = cfg.HabilitaFragmentacao != 0;
  p.HabilitaAuditComunicacaoNAC = cfg.HabilitaAuditComunicacaoNAC != 0;
  p.trace = cfg.Trace;
  p.mutexPedidos = mutexPedidos;
  p.textos = TextosTcpDaTabela();
  return p;
}
