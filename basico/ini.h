// INI files of both services. Plain lookups go through the profile reader
// (basico/os2/perfil.h); the engine below adds subsections written in braces inside a
// section, named ({Credito}) or given as a range ({100-199}), so that one file holds
// settings per value range.
//
// Engine rules (LeIniSubsecao*, LeIniSemSecao, the writers):
//  - lines are read without their line end, cut to 699 characters (the rest of a longer
//    line is dropped) and trimmed of spaces at both ends;
//  - a section line is the trimmed line "[name]" exactly (so "[ Geral ]" is not
//    "Geral"); a subsection line begins with '{': the text up to the first '}' split at
//    the first '-' into bounds from and to (no '}': both empty); a key line is any other
//    line with '=': the key is the trimmed text before the first '=', the value the rest;
//  - names, keys and bounds compare without letter case, as texts: {100-199} matches
//    "150" and also "1500"; {from} (no upper bound) matches only from itself; the first
//    matching subsection wins; names, values and bounds over 126 characters never match;
//  - a missing file, section, subsection or key gives the default; nothing is reported.
// Writers rewrite the whole file in the normalised layout (no blank lines except one
// before each section line, every other line indented by two blanks, lines cut to 699
// characters, CR LF) into a temporary file that replaces the old one, so a failed write
// leaves the old file intact. Files over 262,144 bytes (with the text added) are refused.
// A section, key or value holding CR or LF is refused by the writers.
//
// Buffers: every call that fills a buffer takes its capacity and never writes beyond it;
// a null buffer or a capacity of 0 writes nothing and returns 0. Name lists are NUL-
// separated with one more NUL at the end (buffer cleared first); they return the length
// of the names and their separators and stop at the first name that does not fit.
// File names go through ResolveCaminho. Every call opens, uses and closes its file.
#pragma once
#include <cstddef>

// Largest file the writers accept, counting the text they add.
constexpr size_t kIniTamanhoMaximo = 0x40000;

// Profile reader (Windows rules): the key's leading integer, or `padrao` when missing.
int LeIniInt(const char* secao, const char* chave, int padrao, const char* arquivo);

// Profile reader (Windows rules): the value, or `padrao`, cut to tamanho - 1; a null
// section lists the section names, a null key the key names of the section (cut lists
// end in two NULs). Returns the length as the Windows reader does.
int LeIniString(const char* secao, const char* chave, const char* padrao, char* buffer,
                size_t tamanho, const char* arquivo);

// The key's value in the first subsection of `secao` that matches `valor`, read as a
// decimal integer; `padrao` when anything is missing or the value is empty.
int LeIniSubsecaoInt(const char* secao, const char* valor, const char* chave, int padrao,
                     const char* arquivo);

// The trimmed value cut to tamanho - 1 (an empty value found is returned empty); when not
// found, `padrao` cut likewise, not trimmed. Null secao: the file's section names. Null
// chave: the keys from the matched subsection up to the next section line. Returns the
// length of the buffer's text (of the list for lists).
int LeIniSubsecaoString(const char* secao, const char* valor, const char* chave,
                        const char* padrao, char* buffer, size_t tamanho, const char* arquivo);

// As LeIniSubsecaoString for the keys before the first section or subsection line. Null
// chave: the keys before the first section line.
int LeIniSemSecao(const char* chave, const char* padrao, char* buffer, size_t tamanho,
                  const char* arquivo);

// Writes chave=valor into the section, creating file and section as needed: the first
// key of that name in the section changes wherever it stands (also inside a
// subsection); a new key goes to the end of the section. Null valor removes the key; an
// empty valor changes an existing key to "chave=" but adds none. Null chave removes the
// section with its lines. Returns 1, or 0 when secao is null, the file cannot be read or
// written or would grow past the limit.
int GravaIniString(const char* secao, const char* chave, const char* valor, const char* arquivo);

// GravaIniString with the integer written as "%d".
int GravaIniInt(const char* secao, const char* chave, int valor, const char* arquivo);

// Removes the first line of `chave` in `secao` (blank lines then normalised), or with a
// null chave the section line and every line up to the next section (blank lines kept).
// Other lines are kept as they stand. A missing file or section is left untouched.
// Returns 1 when the file was processed (also when nothing was found), 0 when secao is
// null or empty or the file cannot be read or written.
int ApagaIniChave(const char* secao, const char* chave, const char* arquivo);

// For files without sections: replaces the first line of `chave` anywhere in the file
// or appends chave=valor at the end; a null valor removes the line. 1 or 0 as
// GravaIniString (0 for a null chave).
int GravaIniSemSecao(const char* chave, const char* valor, const char* arquivo);
