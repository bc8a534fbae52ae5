// Directory search under its OS/2 names. A pattern is a directory part (resolved by
// ResolveCaminho, no wildcards there) and a last component where '*' and '?' match
// without case, as Windows file names do; "*.*" matches every name and a pattern ending
// in ".*" also matches the name without any extension. Files and directories are both
// returned ("." and ".." never), sorted by name without case (equal names then in byte
// order), so "the first file found" is the same on every machine. A trailing separator
// is ignored: "dir\" finds the directory itself.
//
// The matches are taken when the search starts; DosFindNext walks that list.
#pragma once
#include "basico/os2/caminho.h"
#include "basico/os2/os2.h"

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

enum : ULONG {
  ATRIBUTO_SOMENTE_LEITURA = 0x01,  // the owner may not write it
  ATRIBUTO_DIRETORIO = 0x10,
  ATRIBUTO_NORMAL = 0x80,  // a file with none of the others
};

// One match: the find-data record of the platform, without the 8.3 short name (Linux
// has none).
struct RegistroBusca {
  ULONG atributos = 0;       // ATRIBUTO_* bits
  time_t criacao = 0;        // status change time: Linux keeps no creation time
  time_t ultimoAcesso = 0;
  time_t ultimaEscrita = 0;
  uint64_t tamanho = 0;      // bytes; 0 for directories
  std::string nome;          // the name as it is on disk, without the directory
};

// Starts a search: 0 with the first match in `*reg` and a new handle in `*h`, or 1 when
// nothing matches or the directory cannot be read (then `*h` is 0). The attribute does
// not filter; the record size and information level are ignored; `*quantidade` (may be
// null) receives the number of matches returned (1 or 0).
APIRET DosFindFirst(std::string_view padrao, HDIR* h, ULONG atributo, RegistroBusca* reg,
                    ULONG tamanhoReg = 0, ULONG* quantidade = nullptr, ULONG nivel = 0);

// The same on a resolved pattern: its directory part is a Linux path used as it stands;
// its last component matches as above.
APIRET DosFindFirst(const CaminhoResolvido& padrao, HDIR* h, ULONG atributo,
                    RegistroBusca* reg, ULONG tamanhoReg = 0, ULONG* quantidade = nullptr,
                    ULONG nivel = 0);

// Next match: 0, or 1 at the end (or for an unknown handle).
APIRET DosFindNext(HDIR h, RegistroBusca* reg, ULONG tamanhoReg = 0,
                   ULONG* quantidade = nullptr);

// Ends the search; 0, or 1 for an unknown handle.
APIRET DosFindClose(HDIR h);

// Ends a search when it goes out of scope.
class BuscaAberta {
 public:
  BuscaAberta() = default;
  ~BuscaAberta() {
    if (h_ != 0) DosFindClose(h_);
  }
  BuscaAberta(const BuscaAberta&) = delete;
  BuscaAberta& operator=(const BuscaAberta&) = delete;
  HDIR* Endereco() {  // ends what it holds, then lends its slot to DosFindFirst
    if (h_ != 0) DosFindClose(h_);
    h_ = 0;
    return &h_;
  }
  HDIR get() const { return h_; }

 private:
  HDIR h_ = 0;
};
