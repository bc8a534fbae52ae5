// Reply items (`ServicoResposta`): the data of a reply is nothing but a run of items.
//
//   short form (n <= 255): n (1 byte), tag, n-1 data bytes            occupies n + 1
//   long form:             1, 'X', n (u16 little-endian), tag, n-1 data bytes  n + 4
//
// n counts the tag and the data. A reader takes the long form whenever the second byte is
// 'X'; writers use it only when n exceeds 255. Items come from modules and are untrusted:
// the reader never steps outside the data it is given and refuses an item that would.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "wire/cabecalho_pdv.h"

// Tags that `Lanvek` writes or reads.
constexpr uint8_t kServicoTexto = 'D';         // text for the operator, no NUL
constexpr uint8_t kServicoResultado = 'H';     // 85-byte result block
constexpr uint8_t kServicoResumo = 'Z';        // date, NSU and network code from 'H'
constexpr uint8_t kServicoVersao = 'v';        // version of `Lanvek`
constexpr uint8_t kServicoComprovante = 'I';   // one receipt line
constexpr uint8_t kServicoSeparador = '/';     // before a repeated receipt
constexpr uint8_t kServicoQ = 'Q';             // "013", "014" or "027" and a value
constexpr uint8_t kServicoMonitorPinPad = '9';
constexpr uint8_t kMarcaServicoLongo = 'X';    // second byte of a long-form item

constexpr size_t kMaxNServicoCurto = 255;
constexpr size_t kMaxNServico = 0xFFFF;

// The 'H' result block.
constexpr size_t kTamServicoH = 85;
constexpr size_t kPosHCodigo = 0;   // 2: reply code, "00" approved
constexpr size_t kPosHData = 2;     // 4: transaction date MMDD
constexpr size_t kPosHCampo = 6;    // 6: transaction field
constexpr size_t kPosHNsu = 77;     // 6
constexpr size_t kPosHRede = 83;    // 2: network code
constexpr std::string_view kCodigoAprovado = "00";

// One item as read. `dados` points into the caller's bytes.
struct ServicoResposta {
  uint8_t tag = 0;
  std::span<const uint8_t> dados;  // the n - 1 data bytes
  size_t posicao = 0;              // offset of the item's first byte in the data read
  size_t tamanho = 0;              // bytes the item occupies (n + 1 or n + 4)
  bool longo = false;
};

// Walks the items of a reply's data, front to back, never past its end.
class LeitorServicos {
 public:
  explicit LeitorServicos(std::span<const uint8_t> dados) : dados_(dados) {}

  // 1 with the next item; 0 at the end of the data; kMsgServicoAlemDosDados when the
  // item's header or its n runs past the end, kMsgServicoInvalido for n = 0. After a
  // refusal every further call repeats it.
  int Proximo(ServicoResposta& item);

 private:
  std::span<const uint8_t> dados_;
  size_t pos_ = 0;
  int erro_ = kMsgOk;
};

// The first item with `tag`: 1 found, 0 absent, or the reader's refusal when a malformed
// item comes before it.
int ProcuraServico(std::span<const uint8_t> dados, uint8_t tag, ServicoResposta& item);

// The data of a current-header message: kMsgCabecalhoCurto below 30 bytes,
// kMsgDadosAlemDoRecebido when the data length runs past the bytes held.
int DadosMensagemPdv(std::span<const uint8_t> msg, std::span<const uint8_t>& dados);

// Appends one item with `tag` and the data `dados` followed by `dados2` to `destino`, in
// the short form when it fits, else the long one. Returns the bytes the item occupies,
// or kMsgSemEspaco when n would exceed 65535 (nothing appended).
int AcrescentaServico(std::vector<uint8_t>& destino, uint8_t tag, std::span<const uint8_t> dados,
                      std::span<const uint8_t> dados2 = {});

// Adds one item at the end of the data of the reply held in `msg` (a current-header
// message; the frame's length word is the vector's size): the header's data length and
// the message grow by the item's size. When fewer than item size + 16 bytes of capacity
// are free, the buffer first becomes ((size + item size) / 256) * 256 + 512 bytes.
// Returns the buffer size (capacity), or, with `msg` unchanged: kMsgCabecalhoCurto,
// kMsgDadosAlemDoRecebido, or kMsgSemEspaco when the item, the data length or the
// message would pass 65535 bytes.
int IncluiServicoResposta(std::vector<uint8_t>& msg, uint8_t tag, std::span<const uint8_t> dados,
                          std::span<const uint8_t> dados2 = {});

// Turns the request held in `msg` into the standard error reply: the request's 30-byte
// header with class `classe` (kClasseRespostaErro unless the caller says otherwise), and
// as data a 'D' item with `texto` and an 'H' item of 85 bytes, zero but for `codigo` in
// bytes 0-1 ("S1", "S5"). Data length = text length + 89. A text longer than a short item
// holds (254 bytes) is cut there. kMsgCabecalhoCurto when `msg` holds fewer than 30 bytes.
int MontaRespostaErro(std::vector<uint8_t>& msg, uint8_t classe, std::string_view codigo,
                      std::string_view texto);
