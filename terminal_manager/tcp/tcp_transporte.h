// The TCP transport of the terminal manager: one listener per port (main, NAC, MegaNAC),
// one receiving thread per accepted connection, frames read and checked, NAC headers
// taken off on the way in and put back on the way out, keep-alives on idle NAC/MegaNAC
// connections, and the send of reply frames (in fragments when configured).
//
// What a message means is not decided here: every frame that passes the checks goes to
// the intake (`ReceptorMensagensPdv`, receptor_pdv.h) with its connection id; reports go
// to `AvisosTcp` (avisos_tcp.h). Replies come back by id
// (`EnviaRespostaPdv`), from any thread.
//
// One `TransporteTcpPdv` object holds all of it (settings, listeners, connection
// registry), so tests can build a fresh one; the service builds one at start-up.
#pragma once
#include <array>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "basico/os2/os2.h"
#include "terminal_manager/tcp/avisos_tcp.h"
#include "terminal_manager/tcp/receptor_pdv.h"
#include "terminal_manager/tcp/tcp_conexoes.h"
#include "terminal_manager/tcp/tcp_quadros.h"
#include "terminal_manager/tcp/tcp_socket.h"

// Texts of the message table that the transport shows; the start-up fills them from
// the table (these are the defaults).
struct TextosTcp {
  std::string MsgErroCriaThread = "Nao conseguiu criar thread pdv";
  std::string MsgErroAcceptLanvek = "Erro no accept (Lanvek)";
  std::string MsgRecepcaoReestabelecida = "Recepcao re-estabelecida";
  std::string MsgConexaoSemMensagem = "Conexao sem msg no IP =";
  std::string MsgIpSemEmpresa = "Empresa indefinida para";
  std::string MsgIpSemTerminal = "Terminal nao definido para IP";
};

// The settings the transport uses, filled by the start-up from its configuration.
struct ParametrosTcp {
  uint16_t PortaLanvek = 4096;                       // 0: a free port (tests)
  std::vector<uint16_t> portasNac;                   // from LeListaPortas, in order
  std::vector<uint16_t> portasMegaNac;
  int TempoEsperaMensagemNacMegaNac = 0;             // seconds (the setting is in minutes);
                                                     //   0: wait without limit, no keep-alive
  int TempoMaximoEsperaPrimeiraMensagem = 0;         // seconds; 0: no limit
  int TamanhoMaximoFragmento = 0;                    // bytes per reply piece; 0 or less: whole
  int IntervaloEntreFragmentos = 0;                  // milliseconds between reply pieces
  bool NaoLiberaSocketPdv = false;                   // read by the intake; see below
  bool ModoSimulador = false;
  bool HabilitaFragmentacao = false;                 // random send pieces, simulator only
  bool HabilitaAuditComunicacaoNAC = false;          // raw NAC frames to the audit file
  bool trace = false;                                // the verbose console trace
  int TempoLimiteEnvioMs = 10000;                    // SO_SNDTIMEO and whole-send limit
  HMTX mutexPedidos = 0;                             // the request mutex; 0: none (tests)
  TextosTcp textos;
};

// `NaoLiberaSocketPdv` as the intake must use it: on whenever an extra port exists.
bool NaoLiberaSocketPdvEfetivo(const ParametrosTcp& p);

// Where a reply goes: what the terminal's session holds of its connection.
struct DestinoRespostaPdv {
  IdConexao conexao = kSemConexao;
  EstadoPortaPdv porta;
  std::array<char, 8> empresa{};   // for the slow-send audit record
  std::array<char, 8> terminal{};
  uint32_t endereco = 0;
};

// Results of EnviaRespostaPdv besides the number of bytes sent.
constexpr int kRespostaSemConexao = kEnvioSemConexao;          // -1: nothing sent
constexpr int kRespostaConexaoEncerrada = kEnvioConexaoEncerrada;  // -2: connection gone
constexpr int kRespostaFalhaEnvio = -3;   // the connection failed or stalled
constexpr int kRespostaQuadroInvalido = -4;  // empty, or too long for a NAC frame

// Results of IniciaEscuta besides the bound port.
constexpr int kEscutaFalhaSocket = -1;  // `erro` holds the text of CriaSocketEscuta
constexpr int kEscutaFalhaThread = -2;  // `erro` holds MsgErroCriaThread

class TransporteTcpPdv {
 public:
  // Both objects must outlive this one.
  TransporteTcpPdv(ParametrosTcp parametros, ReceptorMensagensPdv& receptor, AvisosTcp& avisos);
  ~TransporteTcpPdv();  // Para()
  TransporteTcpPdv(const TransporteTcpPdv&) = delete;
  TransporteTcpPdv& operator=(const TransporteTcpPdv&) = delete;

  // Opens the listening socket of one port and starts its listener thread. Returns the
  // port bound (useful with port 0), kEscutaFalhaSocket or kEscutaFalhaThread.
  int IniciaEscuta(int32_t tipoPorta, uint16_t porta, std::string& erro);

  // The service's start-up: a listener for each NAC port, then each MegaNAC port, then
  // the main port `PortaLanvek`. A port that cannot be opened sends its text to the
  // monitor and ends the process with exit code 1; a listener thread that cannot be
  // started only sends MsgErroCriaThread.
  void IniciaEscutasLanvek();

  // Sends a reply frame (u16 little-endian length + `MensagemPdv`) to a terminal's
  // connection, framed for its port: a NAC/MegaNAC terminal gets the swapped 5-byte header
  // and the frame whole; a main-port terminal gets it in pieces of
  // `TamanhoMaximoFragmento` bytes, `IntervaloEntreFragmentos` ms apart. Any thread may
  // call this; replies to one connection never interleave. Returns the bytes sent or a
  // kResposta* code. When the connection fails or stalls after part of the frame went
  // out, it is shut down: the terminal could only misread what would follow. A send that
  // took 3 seconds or more leaves the audit record 'T': seconds, last send result,
  // connection id (4 bytes each, little-endian), company (8), terminal (8), address (4,
  // network order). The caller holds the request mutex.
  [[nodiscard]]
  int EnviaRespostaPdv(const DestinoRespostaPdv& destino, std::span<const uint8_t> quadro);

  // The keep-alive of a NAC/MegaNAC connection (sent by its own thread when idle): audit
  // record '0' with its 7 bytes and, when it took 3 seconds or more, 'T' with seconds,
  // send result and connection id (4 bytes each). Takes the request mutex for them.
  [[nodiscard]]
  int EnviaKeepAliveNac(IdConexao conexao);

  // Asks a connection to end (the intake's "close the socket"); its own thread closes it
  // and releases its sessions. false when the id is not (or no longer) a connection.
  bool EncerraConexao(IdConexao conexao);
  void EncerraTodasConexoes();

  // Stops the listeners, ends every connection and waits for all their threads. The
  // intake's calls in progress finish first. Never called from a transport thread (the
  // intake's callbacks), which it would wait for.
  void Para();

  const ParametrosTcp& parametros() const { return p_; }
  RegistroConexoesPdv& conexoes() { return conexoes_; }

 private:
  struct Escuta;
  struct ConexaoPdv;
  static void ThreadEscuta(void* arg);
  static void ThreadConexao(void* arg);
  void ConectaPdvTcpIp(Escuta& e);
  void RecebeMensagensPdv(ConexaoPdv& c);
  int RecriaSocketEscuta(Escuta& e);
  bool AguardaParada(int ms);  // true when stopping
  void GravaAuditSobMutex(uint8_t tipo, std::span<const uint8_t> dados, IdConexao conexao,
                          int32_t numero);
  void FimThread(bool escuta);
  OpcoesEnvio Opcoes() const;

  ParametrosTcp p_;
  ReceptorMensagensPdv& receptor_;
  AvisosTcp& avisos_;
  RegistroConexoesPdv conexoes_;

  int eventoParada_ = -1;  // eventfd, readable once Para() has begun
  std::mutex mutex_;
  std::condition_variable fimThread_;
  int escutasVivas_ = 0;
  int conexoesVivas_ = 0;
  bool parando_ = false;
};
