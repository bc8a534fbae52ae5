// The host frame files (`QuadroHost`): the module has no connection to the card network;
// each host message goes out as one file in "\zelto\tmp\" and each answer comes back as
// another, carried by the communication process outside the system.
//
// Frame (one per file, no trailer):
//   0  1  type: bit 7 set when the payload is scrambled (CifraMsgHost); otherwise 0 an
//         answer is expected, 1 none; a received 0x7F asks for scrambled payloads
//   1  8  identifier: "00" + NSU, or a terminal code
//   9  n  payload: the ISO 8583 text
//
// Names (module number in base 36, lower case; an optional drive from ZELTO_TMP):
//   up to 35: written "\zelto\tmp\TX<id>-NNNN", read "\zelto\tmp\RX<id>-????"
//   from 36:  written "\zelto\tmp\T-<id>NNNN",  read "\zelto\tmp\R-<id>????" (51: "1f")
// A frame is written under "<PrefixoTx>tmp.<n>" and renamed to its final name only when
// complete, so the peer never sees half a frame; NNNN is ContadorTx, 0000 to 9999 and
// round again, from 0000 at every start (a final name still there is replaced).
//
// Threads: EnviaHost and GravaArquivoTx run under the module mutex; RecebeHost and
// LeArquivoRx on RxHost without it. They share only EnvioEmbaralhado (atomic) and the
// link state, which InicializaLinkHost sets before the threads start.
//
// Nothing fails silently: a frame that cannot be written is reported with the monitor
// message "Erro %d envio Host" and to the write-failure report (basico/estado_gravacao.h,
// where a full disk is told once); a write that found no room is not retried; a frame that cannot be read, or is shorter than its
// 9-byte header, or longer than the caller's buffer allows, is deleted and reported
// with "Erro Recepcao Host..." and never reaches the message processor (nor changes the
// scrambled mode).
//
// Audit: every frame sent is recorded as type '3' (its payload in the clear), every
// frame received as type '4' (header and plain payload); card numbers, security codes
// and PIN data of the ISO elements are masked in both.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "basico/os2/vigia.h"
#include "hipercard_module/host/link_host.h"

inline constexpr size_t kTamCabecalhoQuadro = 9;
inline constexpr size_t kTamIdentificadorQuadro = 8;
inline constexpr uint8_t kBitEmbaralhado = 0x80;
inline constexpr uint8_t kTipoPedeEmbaralhado = 0x7F;
inline constexpr uint32_t kPausaRecepcaoMs = 500;

// Results of GravaArquivoTx (and the monitor message "Erro %d envio Host").
inline constexpr int kGravaSemLink = -1;        // link not initialised / temp file not created
inline constexpr int kGravaErroEscrita = -2;    // the frame could not be written whole
inline constexpr int kGravaErroRenomeia = -3;   // the final name could not be given
inline constexpr int kGravaSemMemoria = -4;     // no memory for the frame

// Frame numbers run from 0000 to 9999 and round again.
inline constexpr int kQuadrosContador = 10000;

// Of the frame files waiting (names ending in their four characters), the one to read
// first: a name whose last four characters are not digits at once, else the oldest by the
// number read with its wrap (with 9990-9999 and 0000-0005 waiting, 9990). -1 when none.
int QuadroMaisAntigo(std::span<const std::string> nomes);

// Results of LeArquivoRx besides the bytes read.
inline constexpr long kLeSemLink = -1;          // link not initialised
inline constexpr long kLeErroLeitura = -2;      // a frame file could not be read (deleted)

// Monitor texts.
inline constexpr char kTextoErroEnvioHost[] = "Erro %d envio Host";
inline constexpr char kTextoErroRecepcaoHost[] = "Erro Recepcao Host";

class QuadrosHost : public LinkHost {
 public:
  // `InicializaLinkHost`: the prefixes for the module number, the link identifier, the
  // temporary-name counter at 0. With the trace switch on, prints both prefixes.
  void InicializaLinkHost(uint16_t numeroModulo) override;

  // `envia_host`: type 0 or 1, the 8-character identifier (shorter ones are padded with
  // blanks, longer ones cut), the payload. Audits, scrambles when the peer asked for it,
  // writes the frame file. 0, or the kGrava* code after its monitor message.
  [[nodiscard]]
  int EnviaHost(uint8_t tipo, std::string_view identificador,
                std::span<const uint8_t> payload) override;

  // `RecebeHost`: waits for the next valid frame (woken when an answer frame lands in
  // the directory; without that, or when no event comes, it looks every 500 ms), unscrambles it,
  // audits it and copies its payload into `buffer`; the payload length (0 for a frame
  // with no payload, such as a bare 0x7F).
  size_t RecebeHost(std::span<uint8_t> buffer) override;

  // One look for a frame, as RecebeHost does between its pauses: the payload length;
  // -1 when none was taken (none there, or it could not be read: reported); -2 when one
  // was taken and discarded (reported), so the next may be looked for at once.
  [[nodiscard]] long RecebeQuadro(std::span<uint8_t> buffer);

  // `GravaArquivoTx`: 0 or kGrava* (never reports by itself).
  [[nodiscard]] int GravaArquivoTx(std::span<const uint8_t> quadro);

  // `LeArquivoRx`: reads the oldest frame file present (QuadroMaisAntigo; at most
  // buffer.size() bytes) and deletes it: the bytes read; 0 when none is there or it could
  // not be opened; kLeSemLink; kLeErroLeitura.
  [[nodiscard]] long LeArquivoRx(std::span<uint8_t> buffer);

  const std::string& PrefixoTx() const { return prefixoTx_; }
  const std::string& PrefixoRx() const { return prefixoRx_; }
  unsigned ContadorTx() const { return contadorTx_; }
  // Moves the frame counter (tests of the 9999 -> 0000 turn; kept below 10000).
  void DefineContadorTx(unsigned n) { contadorTx_ = n % 10000; }
  bool EnvioEmbaralhado() const { return envioEmbaralhado_.load(); }

 private:
  uint16_t idLink_ = 0;  // 0: not initialised
  std::string prefixoTx_, prefixoRx_;
  unsigned contadorTx_ = 0;
  unsigned contadorTmp_ = 0;
  // Follows the last frame received (RxHost) and is read by every send (module mutex).
  std::atomic<bool> envioEmbaralhado_{false};
  // Wakes RxHost when an answer frame lands; used by RxHost only.
  VigiaDiretorio vigiaRx_;
};
