// Terminal stand-in: what a point-of-sale terminal does on the wire, for tests, the demo
// and load runs. It builds `MensagemPdv` messages (30-byte header + NUL-separated fields),
// frames them for the main, NAC or MegaNAC port, sends them and reads reply frames with
// time-outs.
//
// Written apart from the terminal manager's own code on purpose: a test that talks to the
// service through this library checks the service against a second reading of the wire
// format, not against itself.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace terminal_pdv {

enum class TipoPorta { Principal = 0, Nac = 1, MegaNac = 2 };

// The fields of a message with the current 30-byte header. Texts of terminal and company
// are cut or NUL-padded to 8 bytes. Each entry of `campos` is followed by a NUL.
struct Mensagem {
  uint16_t versao = 0x200;
  uint8_t classe = 1;
  uint8_t funcao = 0;
  std::string terminal = "00000001";
  std::string empresa = "00000001";
  std::array<uint8_t, 6> reservado{};
  int16_t campoCartao = -1;
  std::vector<std::string> campos;
};

// Header + data, little-endian integers. The data length is cut to 16 bits: a message
// that does not fit is the caller's to avoid (or to send on purpose).
std::vector<uint8_t> MontaMensagem(const Mensagem& m);

// The 5 bytes a NAC/MegaNAC terminal puts first: identifier, 2-byte destination, 2-byte
// origin (as the network writes them; the service swaps the two in its reply).
using CabecalhoNac = std::array<uint8_t, 5>;
constexpr CabecalhoNac kCabecalhoNacPadrao = {0x60, 0x00, 0x01, 0x00, 0x02};

// The transport header a terminal on that port sends before `msg`: nothing on the main
// port; 5 bytes on a NAC port; 21 on a MegaNAC port (the 5 of `nac` then 16 zero
// bytes), except 5 for an enveloped message (one that begins with "[Zelto-").
std::vector<uint8_t> CabecalhoTransporte(TipoPorta tipo, std::span<const uint8_t> msg,
                                         const CabecalhoNac& nac = kCabecalhoNacPadrao);

// One request frame. Main port: u16 LE length + msg. NAC/MegaNAC: u16 BE length of the
// rest, `transporte`, u16 LE length of msg, msg. Lengths are cut to 16 bits (tests send
// bad lengths with EnviaBytes instead).
std::vector<uint8_t> MontaQuadro(TipoPorta tipo, std::span<const uint8_t> msg,
                                 std::span<const uint8_t> transporte);
std::vector<uint8_t> MontaQuadro(TipoPorta tipo, std::span<const uint8_t> msg);

// Outcome of a read.
enum class Leitura {
  Quadro,         // a whole reply frame
  KeepAlive,      // a NAC keep-alive (00 05 00 00 00 00 00)
  TempoEsgotado,  // nothing whole within the time
  Fechada,        // the service closed the connection (or it failed)
  Invalida,       // a frame that does not parse (the bytes read are in `bruto`)
};
const char* NomeLeitura(Leitura l);

// One reply frame as received.
struct Resposta {
  std::vector<uint8_t> bruto;     // every byte of the frame as it came
  CabecalhoNac cabecalhoNac{};    // NAC/MegaNAC: the header the service sent back
  std::vector<uint8_t> mensagem;  // the `MensagemPdv` (without any length word)
};

// One reply item (`ServicoResposta`): tag and data.
struct Item {
  char tag;
  std::vector<uint8_t> dados;
};
// The items of a reply message's data (after its 30-byte header, within the header's data
// length). false when an item runs past the data or the header is short; the items read
// until then are kept.
bool LeItens(std::span<const uint8_t> mensagem, std::vector<Item>& itens);

// One TCP connection of a terminal to one port of the service. Not thread-safe: one
// terminal, one thread.
class ConexaoTerminal {
 public:
  explicit ConexaoTerminal(TipoPorta tipo = TipoPorta::Principal) : tipo_(tipo) {}
  ~ConexaoTerminal();
  ConexaoTerminal(const ConexaoTerminal&) = delete;
  ConexaoTerminal& operator=(const ConexaoTerminal&) = delete;

  // Connects to `host` (dotted IPv4 or a name) and `porta` within `tempoMs`. 0, or -1
  // with `erro` set.
  int Conecta(const std::string& host, uint16_t porta, int tempoMs, std::string& erro);
  // The local address later connections leave from (dotted IPv4, e.g. "127.0.0.5", so a
  // terminal on loopback can look like any address of 127/8); empty: the system's choice.
  void DefineOrigem(std::string enderecoLocal) { origem_ = std::move(enderecoLocal); }

  // Sends every byte (raw: no framing) within `tempoMs`. false on failure.
  bool EnviaBytes(std::span<const uint8_t> bytes, int tempoMs = 5000);
  // Frames `msg` for this connection's port and sends it.
  bool EnviaMensagem(std::span<const uint8_t> msg, int tempoMs = 5000);
  bool EnviaMensagem(std::span<const uint8_t> msg, const CabecalhoNac& nac, int tempoMs = 5000);

  // Reads one reply frame for this port within `tempoMs` as a whole. A NAC keep-alive is
  // reported as such (and not skipped).
  Leitura RecebeQuadro(Resposta& r, int tempoMs);
  // Reads exactly `buffer.size()` raw bytes within `tempoMs`.
  Leitura RecebeBytes(std::span<uint8_t> buffer, int tempoMs);
  // Bytes waiting to be read, without reading them (-1 on failure).
  int BytesDisponiveis() const;
  // true when the service closes the connection within `tempoMs` (pending bytes are read
  // and dropped meanwhile).
  bool AguardaFechamento(int tempoMs);

  void Fecha();
  bool Aberta() const { return socket_ >= 0; }
  int socket() const { return socket_; }
  TipoPorta tipo() const { return tipo_; }

 private:
  TipoPorta tipo_;
  int socket_ = -1;
  std::string origem_;
};

}  // namespace terminal_pdv
