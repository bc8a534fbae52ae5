// Files under their OS/2 names. Every name passes through ResolveCaminho (caminho.h), so
// the Windows spellings the code and the settings use ("..\log\x", "\zelto\config\y")
// land in the product root. An HFILE is a plain file descriptor: the "run-time file
// number" of DosSetFileLocks and the handle of DosOpen are the same thing.
//
// Calls return 0 or the system error code (errno) unless said otherwise; none prints or
// ends the process. New files are created with mode 0600, new directories with 0700:
// most of them can hold card data.
//
// Byte-range locks are open-file-description locks (F_OFD_SETLK): they belong to the
// handle, so two handles of one process conflict as Windows locks do, and closing some
// other descriptor of the same file never drops them. They are always exclusive.
#pragma once
#include "basico/os2/caminho.h"
#include "basico/os2/os2.h"

#include <cstdint>
#include <string_view>

// Opens an existing file for reading and writing (others may read and write too); fails
// when it does not exist. `*acao` is set to 0; the other arguments are ignored.
APIRET DosOpen(std::string_view nome, HFILE* h, ULONG* acao, ULONG tamanho = 0,
               ULONG atributos = 0, ULONG flagsAbertura = 0, ULONG modoAbertura = 0,
               void* eas = nullptr);

// The open forms that DosOpen does not offer (the transaction log, the frame files, the
// mirror and the record files need them). Combine one creation mode with the options.
enum : ULONG {
  ABRE_EXISTENTE = 0x00,       // the file must exist
  ABRE_OU_CRIA = 0x01,         // create it (0600) when it does not exist
  ABRE_SO_NOVO = 0x02,         // create it; fails with EEXIST when it exists
  ABRE_ESCRITA_DIRETA = 0x10,  // written through to disk: every write is O_DSYNC
  ABRE_SO_LEITURA = 0x20,      // read only (default: reading and writing)
};
APIRET AbreArquivo(std::string_view nome, ULONG modo, HFILE* h);
// The same on a resolved Linux path, used as it stands.
APIRET AbreArquivo(const CaminhoResolvido& caminho, ULONG modo, HFILE* h);

// Closes the handle.
APIRET DosClose(HFILE h);

// Reads up to `quantidade` bytes (fewer only at the end of the file). `*lidos` is written
// only on success.
APIRET DosRead(HFILE h, void* buffer, ULONG quantidade, ULONG* lidos);

// Writes all `quantidade` bytes at the current position. `*gravados` is written only on
// success.
APIRET DosWrite(HFILE h, const void* buffer, ULONG quantidade, ULONG* gravados);

// Moves the file position; `origem` is one of the three below. `*nova` (may be null)
// receives the new position.
enum : ULONG { POSICAO_INICIO = 0, POSICAO_ATUAL = 1, POSICAO_FIM = 2 };
APIRET PosicionaArquivo(HFILE h, int64_t deslocamento, ULONG origem, int64_t* nova);

// Commits what was written to disk (fsync).
APIRET DescarregaArquivo(HFILE h);

// Deletes one file (never a directory).
APIRET DosDelete(std::string_view nome);
APIRET DosDelete(const CaminhoResolvido& caminho);

// Creates one directory (0700); its parent must exist. 0, or -1 (errno tells why).
int DosCreateDir(std::string_view caminho, void* eas = nullptr);

// 1 when at least one file or directory matches the name or pattern (* and ?, without
// case, as DosFindFirst), else 0.
int ExisteArquivo(std::string_view nomeOuPadrao);
int ExisteArquivo(const CaminhoResolvido& nomeOuPadrao);

// A byte range of DosSetFileLocks. A null range or a length of 0 means "nothing".
struct FILELOCK {
  int64_t lOffset;  // first byte
  int64_t lRange;   // number of bytes
};

// Unlocks `desbloqueio`, then locks `bloqueio` (exclusively). Each step is tried again
// until it succeeds or `limiteMs` / 1000 whole seconds have passed since its first try,
// so a limit under one second allows exactly one attempt. 0, or 1 when a range could
// not be unlocked or locked in time (errno then holds the reason of the last try).
// An argument that can never succeed (bad handle, negative offset) fails at once.
// `flags` is ignored.
APIRET DosSetFileLocks(HFILE h, const FILELOCK* desbloqueio, const FILELOCK* bloqueio,
                       ULONG limiteMs, ULONG flags = 0);

// Owns an open handle and closes it when it goes out of scope.
class ArquivoAberto {
 public:
  ArquivoAberto() = default;
  explicit ArquivoAberto(HFILE h) : h_(h) {}
  ~ArquivoAberto() { Fecha(); }
  ArquivoAberto(ArquivoAberto&& o) noexcept : h_(o.Solta()) {}
  ArquivoAberto& operator=(ArquivoAberto&& o) noexcept;
  ArquivoAberto(const ArquivoAberto&) = delete;
  ArquivoAberto& operator=(const ArquivoAberto&) = delete;

  HFILE get() const { return h_; }
  bool aberto() const { return h_ >= 0; }
  HFILE* Endereco();  // closes what it holds, then lends its slot to DosOpen/AbreArquivo
  HFILE Solta();      // gives the handle up without closing it
  APIRET Fecha();     // closes now; 0 when nothing was open

 private:
  HFILE h_ = -1;
};

// Holds an exclusive lock on a byte range while it lives (DosSetFileLocks with that
// time limit); unlocks on destruction unless Libera was called.
class TravaArquivo {
 public:
  TravaArquivo(HFILE h, int64_t inicio, int64_t tamanho, ULONG limiteMs);
  ~TravaArquivo() { Libera(); }
  TravaArquivo(const TravaArquivo&) = delete;
  TravaArquivo& operator=(const TravaArquivo&) = delete;

  bool obtida() const { return obtida_; }
  // Unlocks now: 0, or 1 when the unlock failed (the lock is then given up anyway; it
  // goes with the handle's last close). 0 when nothing was held.
  APIRET Libera();

 private:
  HFILE h_;
  FILELOCK faixa_;
  bool obtida_;
};
