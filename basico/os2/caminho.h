// Paths. The services name files the Windows way ("\zelto\config\x.ini",
// "..\log\LOG_0101.dat", "C:\pdv\req"); one resolver turns every such name into a Linux
// path under the product root $ZELTO_ROOT (default /zelto).
//
// Contract of ResolveCaminho:
//  - '\' becomes '/'; a leading drive letter ("C:") is dropped;
//  - a rooted name whose first component is "zelto" in any letter case lands in the
//    product root; any other rooted name lands under the root's parent directory (the
//    same "drive"); a relative name stays relative to the working directory;
//  - each component is looked up exactly, then without case; a component that does not
//    exist is kept as spelled (new files are created as the code names them).
// The resolver trusts its input: values that come from outside (terminal codes, company
// codes, data fields, module messages) must pass ComponenteSeguro or CodigoEmpresaValido
// before they become part of a name.
#pragma once
#include <string>
#include <string_view>
#include <utility>

// $ZELTO_ROOT without trailing '/', or "/zelto".
std::string RaizZelto();

std::string ResolveCaminho(std::string_view nome);

// A name the program itself creates, always spelled the same way, in a directory it
// fills itself (frames, temporary names and monitor files in "\zelto\tmp"): the
// directory is resolved as ResolveCaminho does, and the last component is taken as
// spelled. ResolveCaminho would look a name that does not exist yet up without case,
// reading the whole directory, and these names are looked up before every creation,
// deletion and rename of a busy directory. Names from settings or from peers keep
// ResolveCaminho.
std::string ResolveNomeProprio(std::string_view nome);

// A Windows-style tail ("LOG\empresas\LOJA0001", "config\comunic.cnf") below a Linux
// directory that is already resolved (the report programs' base directory, which may
// lie anywhere). '\' and '/' both separate; empty and "." components are skipped;
// each component is looked up exactly, then without case, as ResolveCaminho does; a
// component that does not exist is kept as spelled, and so are the rest. The tail is
// trusted like ResolveCaminho's input: outside values pass CodigoEmpresaValido first.
std::string ResolveAbaixo(std::string_view diretorio, std::string_view cauda);

// A Linux path that was already resolved (by ResolveCaminho or ResolveAbaixo). The file,
// search and profile calls have a form taking it, which uses the path as it stands
// (ResolveCaminho would re-root an absolute Linux path under the product root's drive).
struct CaminhoResolvido {
  explicit CaminhoResolvido(std::string p) : linux(std::move(p)) {}
  std::string linux;
};

// A single path component taken from outside: not empty, not "." or "..", and without
// '/', '\\', ':' or NUL.
bool ComponenteSeguro(std::string_view componente);

// A company code that may become a file or directory name: exactly 8 characters of
// [0-9A-Za-z]. With `aceitaEspeciais`, "********" and "00000000" are accepted too.
bool CodigoEmpresaValido(std::string_view codigo, bool aceitaEspeciais = false);
