// The file-based terminal interface (comunic.cnf modes 1 and 2): terminals, or a program
// acting for them, drop each request as a file D + P + "." + NNN into the request
// directory and take the reply from R + P + "." + NNN; in dual-server mode a second pair,
// "/secundar" under each directory, is served too and each reply goes back to the side
// its request came from. Files hold one frame: a 16-bit little-endian length, then the
// message.
//
// Requests are consumed one at a time, in the directory search's order, the primary side
// before the secondary one. A reply is written under a temporary name (P + "tmp." + the
// terminal number's digits as letters) and renamed into place at once, replacing any
// reply the terminal has not taken yet; a sweeper finishes renames that failed.
//
// What the reader will not do to a terminal: take a request that is still being written
// (2 bytes or less, or a length word above what the file holds: it stays for a later
// look); run a request twice when its file cannot be deleted (it is remembered by device,
// inode, size and time and reported once); let one unreadable, incomplete or directory
// match hold up the requests behind it; delete anything but regular files of the request
// directory.
#pragma once
#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "basico/os2/os2.h"
#include "terminal_manager/intake/transporte_pdv.h"

inline constexpr size_t kTamBufferArquivoPdv = 1024;
inline constexpr ULONG kPausaSemPedidoMs = 500;
inline constexpr ULONG kPausaVarreduraMs = 300;
inline constexpr const char* kSubdiretorioSecundario = "/secundar";

// Each digit becomes the letter 17 places later ('0' -> 'A', ..., '9' -> 'J'), the first
// two places exchanged ("012" -> "BAC"). All the digits are encoded, so terminal 1012
// never shares a temporary name with 101. Empty when `digitos` holds anything but digits.
std::string CodificaSufixo(std::string_view digitos);
// The inverse: three or four letters 'A'-'J' or 'a'-'j'; false for anything else.
bool DecodificaSufixo(std::string_view letras, std::string& digitos);

struct ConfigArquivosPdv {
  std::string diretorioRequisicao;  // D, without a trailing separator
  std::string prefixo;              // P, beginning with the separator ("\req")
  std::string diretorioResposta;    // R
  bool dual = false;                // SERVIDOR_DUAL
};

// One request taken from its file.
struct PedidoArquivo {
  std::vector<uint8_t> mensagem;  // the frame without its length word
  int32_t numeroTerminal = 0;     // decimal value of the name's suffix
  std::string sufixo;             // at most 4 characters after the '.'
  bool primario = true;           // from the primary request directory
};

class TransporteArquivosPdv : public TransportePdv {
 public:
  // `mtxArquivos` serialises the reply writes and the sweeper's passes.
  TransporteArquivosPdv(ConfigArquivosPdv cfg, HMTX mtxArquivos);

  // `LeArquivoPdv`: the next request, primary side first; false when none is ready.
  bool LeArquivoPdv(PedidoArquivo& pedido);

  // `GravaArquivoPdv`: the frame as the session's terminal's reply; the bytes written, or
  // 0 when the temporary file could not be written (the reply is lost).
  size_t GravaArquivoPdv(const SessaoPdv& sessao, std::span<const uint8_t> quadro);

  // One pass of `RenomeiaRespostasPendentes` over one side.
  void RenomeiaRespostasPendentes(bool secundario);

  // Thread body: forever, the sides by turns (secondary first in dual mode), 300 ms apart.
  static void Varredura(void* transporte);

  void EnviaRespostaPdv(const TravaPedidos& t, SessaoPdv& sessao,
                        std::span<const uint8_t> quadro) override;
  void FechaSocket(IdConexao) override {}

  const ConfigArquivosPdv& config() const { return cfg_; }

 protected:
  // Deletes a request file once it was read: 0, or the system error. Only a regular file
  // is ever deleted.
  virtual int ApagaPedido(const std::string& caminhoLinux);

 private:
  bool LeLado(bool secundario, PedidoArquivo& pedido);
  std::string DiretorioResposta(bool secundario) const;

  ConfigArquivosPdv cfg_;
  HMTX mtx_;
  // Requests already run whose file could not be deleted: device, inode, size, time.
  std::set<std::tuple<dev_t, ino_t, off_t, time_t>> jaExecutados_;
};

// The loop of the file interface on the start-up thread: the banner to the monitor, the
// sweeper started, then every request handed to the intake (no socket, its terminal
// number and side). Never returns.
class ContextoRecepcao;
[[noreturn]] void LacoInterfaceArquivos(TransporteArquivosPdv& transporte, ContextoRecepcao& ctx,
                                        const std::string& banner);

// One turn of that loop: a request handed to the intake (true), or none ready (false).
bool PassoInterfaceArquivos(TransporteArquivosPdv& transporte, ContextoRecepcao& ctx);
