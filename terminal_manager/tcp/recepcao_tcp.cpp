/*
 * Joins the TCP transport and the intake in both directions. Inbound, the codes found from the
 * peer address are stored in the connection's data and copied, with its id and port state, into
 * the origin record of each frame. Outbound, the session supplies that id and port state again, so
 * a reply is framed for the port its message came on.
 */
#include "terminal_manager/tcp/recepcao_tcp.h"

#include <algorithm>

#include "terminal_manager/ip/tabelas_ip.h"

ConversaoEndereco ReceptorRecepcaoTcp::ConverteEnderecoPdv(DadosConexaoPdv& conexao) {
  CodigoPdv empresa{}, terminal{};
  const ResultadoConversaoIp r = ConverteEnderecoConexao(conexao.endereco, empresa, terminal);
  // Copied before the result is looked at, so a refusal also leaves in `conexao` whatever codes
  // the conversion filled in.
  std::copy(empresa.begin(), empresa.end(), conexao.empresaEndereco.begin());
  std::copy(terminal.begin(), terminal.end(), conexao.terminalEndereco.begin());
  switch (r) {
    case ResultadoConversaoIp::SemEmpresa: return ConversaoEndereco::SemEmpresa;
    case ResultadoConversaoIp::SemTerminal: return ConversaoEndereco::SemTerminal;
    case ResultadoConversaoIp::Aceita: break;
  }
  return ConversaoEndereco::Aceita;
}

void ReceptorRecepcaoTcp::RecebeMensagemPdv(const DadosConexaoPdv& conexao,
                                            const EstadoPortaPdv& porta,
                                            std::vector<uint8_t>& mensagem) {
  OrigemMensagemPdv o;
  o.conexao = conexao.conexao;
  std::copy(conexao.empresaEndereco.begin(), conexao.empresaEndereco.end(), o.empresaEndereco.begin());
  std::copy(conexao.terminalEndereco.begin(), conexao.terminalEndereco.end(),
            o.terminalEndereco.begin());
  o.enderecoIp = conexao.endereco;
  o.numeroConexao = conexao.numeroConexao;
  // The `::` on the call below is needed: without it the name would find this method, which hides
  // the intake's free function.
  o.estadoPorta = porta;
  ::RecebeMensagemPdv(ctx_, o, mensagem);
}

void ReceptorRecepcaoTcp::LiberaSessoesConexao(IdConexao conexao) {
  LiberaSessoesSocket(ctx_, conexao);
}

void TransporteRecepcaoTcp::EnviaRespostaPdv(const TravaPedidos&, SessaoPdv& sessao,
                                             std::span<const uint8_t> quadro) {
  // Sessions of a re-entry module or without a connection have no line here, so their reply is
  // dropped without a report.
  if (sessao.moduloReentrada > 0 || sessao.conexao <= 0) return;
  DestinoRespostaPdv d;
  d.conexao = sessao.conexao;
  d.porta = sessao.estadoPorta;
  std::copy(sessao.empresa.begin(), sessao.empresa.end(), d.empresa.begin());
  std::copy(sessao.terminal.begin(), sessao.terminal.end(), d.terminal.begin());
  d.endereco = sessao.enderecoIp;
  // A failed send has shut the connection down and left its record; the terminal asks
  // again on a new one.
  (void)tcp_.EnviaRespostaPdv(d, quadro);
}

void TransporteRecepcaoTcp::FechaSocket(IdConexao conexao) {
  if (conexao > 0) tcp_.EncerraConexao(conexao);
}
