// Socket layer of the terminal connections: POSIX sockets where the service was written
// for Windows Sockets. A socket is a descriptor, negative when invalid; descriptor 0 is
// never a socket (the process entry keeps 0-2 open), so callers may treat "0 or less" as
// "no socket". Waits use poll(), never select(): descriptors may pass 1,023.
//
// Nothing here raises SIGPIPE (every send uses MSG_NOSIGNAL), so these calls are safe in
// tests and tools that do not go through the library's process entry.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Results of RecebeSocket.
constexpr int kRecebeFalhou = -1;         // the peer closed, or the receive failed
constexpr int kRecebeTempoEsgotado = -3;  // a wait for data passed its seconds

// The largest piece handed to one send() call.
constexpr size_t kTamPedacoEnvio = 3000;

// "Loading Windows Sockets": there is nothing to load, so it always works. Returns 0 and
// leaves `erro` alone.
int CarregaWinsock(std::string& erro);

// A listening stream socket on every local IPv4 address, port `porta` (0: a free port the
// system picks; PortaLocalSocket tells which), with SO_REUSEADDR and the largest backlog.
// Prints "SOMAXCONN= 2147483647\n". Returns the socket, or -1 with `erro` set to one of
//   "Erro na abertura do socket", "Erro na programacao da re-utilizacao do socket",
//   "Erro n# <errno of bind>", "Erro no listen do socket"
// (the socket made before a later failure is closed). The socket is non-blocking so that
// an accept after a vanished connection returns at once instead of hanging the listener.
int CriaSocketEscuta(uint16_t porta, std::string& erro);

// The local port of a bound socket, in host order; 0 when it cannot be read.
uint16_t PortaLocalSocket(int s);

// Accepts one connection from `escuta`. On success returns the new (blocking) socket with
// SO_LINGER on, 0 seconds; `texto` gets the peer's dotted address and `endereco` its IPv4
// address in network byte order. On failure returns -1 with `endereco` 0 and `texto`
// empty; UltimoErroSocket() then tells why.
int AceitaConexao(int escuta, char (&texto)[16], uint32_t& endereco);

// Sets the send time-out (SO_SNDTIMEO) of a socket: one stalled peer must not block the
// thread that answers it for longer than this. 0 on success, -1 on failure.
int DefineTempoEnvioSocket(int s, int milissegundos);

// Receives exactly `buffer.size()` bytes. With `segundos` > 0 each wait for data is
// limited to that many seconds (the limit applies to each wait, not to the whole
// buffer). Returns the size, kRecebeTempoEsgotado or kRecebeFalhou. Asking for no bytes
// at all counts as a failed receive (a zero-length frame is not a frame).
[[nodiscard]]
int RecebeSocket(int s, std::span<uint8_t> buffer, int segundos);

// The same, resumable: fills `buffer` from `recebidos` on and keeps `recebidos` up to
// date, so a caller that times out in the middle can wait again without losing bytes.
[[nodiscard]]
int RecebeSocketParcial(int s, std::span<uint8_t> buffer, size_t& recebidos, int segundos);

// How EnviaSocket cuts and paces a message.
struct OpcoesEnvio {
  // Simulator mode: before each piece that does not finish the message the sent count
  // is printed and the thread sleeps 750 to 999 ms.
  bool modoSimulador = false;
  // With the simulator mode: pieces of a random 50 to 299 bytes instead of 3000.
  bool fragmentacaoAleatoria = false;
  // The whole send gives up after this long (0: no limit of its own beyond the socket's
  // SO_SNDTIMEO). A peer that takes a few bytes at a time cannot hold the sender longer.
  int tempoLimiteMs = 0;
};

// Sends every byte of `dados`, in pieces of at most 3000 bytes; a partial send() is not a
// failure, the rest follows. Returns the size, or 0 when the connection failed or the
// time-out passed before every byte was taken. `enviados` (optional) gets the number of
// bytes actually written, so a caller can tell a frame cut in the middle from one that
// never started.
[[nodiscard]]
int EnviaSocket(int s, std::span<const uint8_t> dados, const OpcoesEnvio& opcoes,
                size_t* enviados = nullptr);

// Closes a socket: SO_LINGER off, shutdown of both directions, close. Nothing for a
// negative socket. Only the thread that owns a connection calls this; any other thread
// uses shutdown() through the connection registry.
void FechaSocket(int s);

// The last socket error of the calling thread (errno).
int UltimoErroSocket();

// The 16-bit byte swap used for ports and lengths.
constexpr uint16_t TrocaBytes16(uint16_t v) {
  return static_cast<uint16_t>((v >> 8) | (v << 8));
}
