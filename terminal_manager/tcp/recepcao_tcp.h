// The intake behind the TCP transport, and the transport behind the intake's replies.
//
// ReceptorRecepcaoTcp hands every frame of a connection to RecebeMensagemPdv (terminal
// number 0, primary-directory flag 0, re-entry module 0, the codes the address gave) and
// releases the sessions of a connection that ended. Before the first frame it gives the
// connection the company and terminal codes of its address (ip/tabelas_ip.h).
//
// TransporteRecepcaoTcp is the terminals' transport of the intake in TCP mode: it sends
// the replies of sessions that have a connection through the listeners' transport, by
// connection id, and ends connections through it.
#pragma once
#include <span>
#include <vector>

#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/intake/transporte_pdv.h"
#include "terminal_manager/tcp/tcp_transporte.h"

class ReceptorRecepcaoTcp : public ReceptorMensagensPdv {
 public:
  explicit ReceptorRecepcaoTcp(ContextoRecepcao& ctx) : ctx_(ctx) {}
  ConversaoEndereco ConverteEnderecoPdv(DadosConexaoPdv& conexao) override;
  void RecebeMensagemPdv(const DadosConexaoPdv& conexao, const EstadoPortaPdv& porta,
                         std::vector<uint8_t>& mensagem) override;
  void LiberaSessoesConexao(IdConexao conexao) override;

 private:
  ContextoRecepcao& ctx_;
};

class TransporteRecepcaoTcp : public TransportePdv {
 public:
  explicit TransporteRecepcaoTcp(TransporteTcpPdv& tcp) : tcp_(tcp) {}
  void EnviaRespostaPdv(const TravaPedidos& t, SessaoPdv& sessao,
                        std::span<const uint8_t> quadro) override;
  void FechaSocket(IdConexao conexao) override;

 private:
  TransporteTcpPdv& tcp_;
};
