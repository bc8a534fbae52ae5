// File mode of the terminal stand-in, for a terminal manager that serves message files
// instead of ports: the request is written under a name the service's poller does not
// match ("_" + prefix + ...) and renamed into place as <prefix>.<NNN> once whole; the
// reply <prefix>.<NNN> is awaited in the reply directory, read and deleted. Both files
// hold one frame: a 16-bit little-endian length, then the message.
//
// Directories are plain Linux paths.
#pragma once
#include <cstdint>
#include <span>
#include <string>

#include "standins/terminal/terminal_pdv.h"

namespace terminal_pdv {

struct ArquivosTerminal {
  std::string dirRequisicao;
  std::string dirResposta;
  std::string prefixo = "req";  // the file name part of the service's prefix
};

// "%03u" of the terminal number, as the service names its files.
std::string NumeroArquivo(unsigned terminal);

// Writes the request; waits up to `tempoMs` while an earlier request of the same
// terminal is still there (it is never replaced). false with `erro` on failure.
bool EnviaPorArquivo(const ArquivosTerminal& a, unsigned terminal, std::span<const uint8_t> msg,
                     int tempoMs, std::string& erro);

// Waits up to `tempoMs` for the terminal's reply, reads it whole and deletes it.
// Quadro with `r.mensagem` and `r.bruto`; TempoEsgotado; Invalida when the length word
// does not match the file.
Leitura RecebePorArquivo(const ArquivosTerminal& a, unsigned terminal, int tempoMs, Resposta& r);

}  // namespace terminal_pdv
