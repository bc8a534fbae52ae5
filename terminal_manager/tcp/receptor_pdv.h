// The intake as the TCP transport sees it: what the receiving thread knows of its
// connection, and where every checked frame goes. The service's receiver is
// `ReceptorRecepcaoTcp` (recepcao_tcp.h); the transport's own tests stand in for the
// intake, as the intake's tests stand in for the transport.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "terminal_manager/tcp/tcp_conexoes.h"
#include "terminal_manager/tcp/tcp_quadros.h"

// What the receiving thread knows of its connection.
struct DadosConexaoPdv {
  IdConexao conexao = kSemConexao;    // what sessions keep in place of the socket
  char enderecoTexto[16] = {};         // dotted peer address
  uint32_t endereco = 0;               // peer IPv4 address, network byte order
  uint16_t numeroConexao = 0;          // counted per listener from 1
  int32_t tipoPorta = kPortaPrincipal;
  // Company and terminal codes found from the address (all zero when none); a company
  // "&" tells the intake to take the address from the message.
  std::array<char, 8> empresaEndereco{};
  std::array<char, 8> terminalEndereco{};
};

enum class ConversaoEndereco {
  Aceita,       // go on (with whatever codes were filled in)
  SemEmpresa,   // mandatory company conversion found nothing: MsgIpSemEmpresa, close
  SemTerminal,  // mandatory terminal conversion found nothing: MsgIpSemTerminal, close
};

// The intake, as the transport sees it. Called from the connection's own thread.
class ReceptorMensagensPdv {
 public:
  virtual ~ReceptorMensagensPdv() = default;

  // Once per connection before its first frame: the address conversion of the IP
  // tables (nothing for an address in the no-conversion list). Fills the codes in
  // `conexao`; a refusal makes the transport send its monitor text and close the line.
  virtual ConversaoEndereco ConverteEnderecoPdv(DadosConexaoPdv& conexao) = 0;

  // One received `MensagemPdv` (NAC header already taken off). Its length is
  // `mensagem.size()` and may be anything from 0 up (a NAC body may hold less than a
  // header); the capacity is at least max(1024, size + 128) and the intake may grow the
  // vector as it likes. For TCP the other arguments of the intake are: terminal number
  // 0, primary-directory flag 0, re-entry module 0. `porta` is the connection's port
  // state as of this frame; the session keeps it for the reply.
  virtual void RecebeMensagemPdv(const DadosConexaoPdv& conexao, const EstadoPortaPdv& porta,
                                 std::vector<uint8_t>& mensagem) = 0;

  // The connection has ended and its socket is closed: release the sessions that use
  // it. Called inside the library critical section.
  virtual void LiberaSessoesConexao(IdConexao conexao) = 0;
};
