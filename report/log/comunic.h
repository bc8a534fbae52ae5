// The store number from the communication configuration file (comunic.cnf, laid out in
// comunic/comunic.h): the type-5 record's text at offset 2.
#pragma once
#include <string>

#include "basico/os2/caminho.h"

// Fills `numeroLoja` with the text of the last type-5 record (at most 5 characters, up
// to its NUL); a short last record counts only with the bytes it has. False when the
// file is missing or a read fails (`numeroLoja` keeps what was read so far); true
// otherwise, also when no type-5 record is found.
bool LeArquivoComunic(const CaminhoResolvido& arquivo, std::string& numeroLoja);
