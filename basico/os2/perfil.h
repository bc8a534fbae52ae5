// Settings files with the Windows private-profile rules, and the single-slot profile
// calls of the OS/2 layer.
//
// Reading rules (every reader):
//  - the file name goes through ResolveCaminho; the file is opened read-only;
//  - a missing file, section or key gives the default;
//  - section names ("[name]", blanks inside the brackets ignored) and keys match without
//    letter case; keys and values are trimmed of blanks and tabs;
//  - `key=` gives an empty value; a value enclosed in a pair of equal quotes ('...' or
//    "...") loses the quotes;
//  - the first of duplicate sections or keys wins;
//  - lines starting with ';' and lines without '=' are no keys; a CR at the line end is
//    dropped; a file larger than kPerfilTamanhoMaximo reads as missing.
// Writing rules (PerfilGravaString):
//  - the file and the section are created when missing (a new section goes to the end,
//    a new key after the last line of its section); lines are written with CR LF;
//  - a null value deletes the key, a null key deletes the section with its lines;
//  - the whole file is written to a temporary file in the same directory and renamed
//    over the old one, so a failed write leaves the old file as it was; writers of one
//    directory take turns (an exclusive lock on the directory).
// Every call opens, uses and closes its file; no state is kept between calls, except the
// Prf slot below. All calls are thread-safe.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basico/os2/caminho.h"
#include "basico/os2/os2.h"

constexpr size_t kPerfilTamanhoMaximo = 8u * 1024 * 1024;

// The value of `chave` in `secao`, or `padrao` when absent.
std::string PerfilLeString(std::string_view arquivo, std::string_view secao,
                           std::string_view chave, std::string_view padrao = {});

// The key's leading integer: optional blanks, an optional sign and the leading digits
// ("102abc" is 102, "" and "abc" are 0); `padrao` only when the key is absent.
int PerfilLeInt(std::string_view arquivo, std::string_view secao, std::string_view chave,
                int padrao);

// One key line of a section: key and value as the readers take them (trimmed, quotes
// stripped).
struct LinhaChave {
  std::string chave;
  std::string valor;
};

// The key lines of `secao` (the first section of that name) in file order, repeated keys
// included, for the files whose layout lists the same key more than once. Missing file
// or section: empty.
std::vector<LinhaChave> PerfilLeLinhasSecao(std::string_view arquivo, std::string_view secao);

// Section names (secao == nullptr) or the key names of one section, in file order, each
// name once (as first spelled). Missing file or section: empty.
std::vector<std::string> PerfilListaNomes(std::string_view arquivo, const char* secao);

// The Windows buffer form, for callers with fixed buffers. Never writes more than
// `tamanho` bytes; with `tamanho` == 0 (or a null buffer) writes nothing and returns 0.
//  - secao and chave given: the value (or `padrao`, null meaning ""), cut to
//    tamanho - 1 characters and terminated; returns its length.
//  - secao null: section names; chave null: key names of `secao`. Each name is followed
//    by a NUL and the list by one more NUL; returns the length without that final NUL.
//    When the list does not fit it is cut (the last name shortened) so that it still ends
//    in two NULs, and tamanho - 2 is returned.
uint32_t PerfilLeBuffer(std::string_view arquivo, const char* secao, const char* chave,
                        const char* padrao, char* buffer, size_t tamanho);

// Writes chave=valor in secao (see the writing rules). chave == nullptr deletes the
// section; valor == nullptr deletes the key. A section, key or value holding CR or LF is
// refused (it would forge further lines). Deleting what is not there succeeds without
// touching (or creating) the file. Returns false when the file cannot be read or
// written; the old file is then unchanged.
bool PerfilGravaString(std::string_view arquivo, std::string_view secao, const char* chave,
                       const char* valor);

// The same readers and writer on a resolved Linux path (caminho.h): the name is used as
// it stands.
std::string PerfilLeString(const CaminhoResolvido& arquivo, std::string_view secao,
                           std::string_view chave, std::string_view padrao = {});
int PerfilLeInt(const CaminhoResolvido& arquivo, std::string_view secao,
                std::string_view chave, int padrao);
std::vector<std::string> PerfilListaNomes(const CaminhoResolvido& arquivo, const char* secao);
std::vector<LinhaChave> PerfilLeLinhasSecao(const CaminhoResolvido& arquivo,
                                            std::string_view secao);
bool PerfilGravaString(const CaminhoResolvido& arquivo, std::string_view secao,
                       const char* chave, const char* valor);

// One write of PerfilGravaChaves, with the meaning of PerfilGravaString's arguments: no
// key deletes the section, no value deletes the key.
struct EscritaPerfil {
  std::string secao;
  std::optional<std::string> chave;
  std::optional<std::string> valor;
};

// Applies every write, in order, to the file's text and rewrites the file once, so a
// reader never sees some of the writes without the others. Refused as a whole (the old
// file unchanged) when one entry holds CR or LF or the file cannot be read or written.
// Writes that change nothing leave the file alone and succeed.
bool PerfilGravaChaves(const CaminhoResolvido& arquivo, const std::vector<EscritaPerfil>& escritas);

// --- Whole-file rewrite, shared by the writers of settings files and tables ----------

// Outcome of an edit callback of ReescreveArquivo.
enum class Edicao { Grava, NadaMuda, Falha };

// Read-modify-write of one file under the exclusive lock of its directory. `caminho` is
// a Linux path (already resolved). `edita` receives whether the file exists and its whole
// content (empty when missing) and edits the text in place. Grava writes the text through
// SubstituiArquivo; NadaMuda leaves the file alone and succeeds; Falha fails. A file
// larger than `limite` bytes is not read and fails. Returns true on success.
bool ReescreveArquivo(const std::string& caminho, size_t limite,
                      const std::function<Edicao(bool existe, std::string& texto)>& edita);

// Writes `conteudo` to a new temporary file in the directory of `caminho` (a Linux
// path), flushes it to disk and renames it over `caminho`. An existing file keeps its
// permission bits; a new one gets 0666 less the umask. On any failure the temporary
// file is removed and `caminho` is left as it was.
bool SubstituiArquivo(const std::string& caminho, std::string_view conteudo);

// --- Single-slot profile of the OS/2 layer --------------------------------------------

using HAB = uint32_t;   // anchor block (ignored)
using HINI = uint32_t;  // profile handle

// The only handle that means "the profile in the slot"; any other value means none.
constexpr HINI HINI_PERFIL = 102;

// Remembers `arquivo` in the process's one slot (replacing the earlier name); returns
// HINI_PERFIL.
HINI PrfOpenProfile(HAB anchor, const char* arquivo);

// With HINI_PERFIL, an open slot and a non-empty value for secao/chave: that value cut to
// tamanho - 1 characters. Otherwise `padrao` (null meaning ""), cut likewise. Returns the
// length of the buffer's text plus 1; 0 when `tamanho` is 0 (nothing written).
ULONG PrfQueryProfileString(HINI perfil, const char* secao, const char* chave,
                            const char* padrao, char* buffer, ULONG tamanho);

// With HINI_PERFIL and an open slot: PerfilGravaString on the slot's file; 1 on success,
// else 0.
ULONG PrfWriteProfileString(HINI perfil, const char* secao, const char* chave,
                            const char* valor);

// Empties the slot; returns 1.
ULONG PrfCloseProfile(HINI perfil);
