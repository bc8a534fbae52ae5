// Monitor messages: one 264-byte file per message in the product's scratch directory,
// published as "arq_NNNN.msg" (0000-0099, lowest free number) for the operator's monitor
// program. The record: 8 bytes of program name, 256 bytes of text, NUL-padded.
#pragma once
#include <cstdint>

constexpr int kTamMensagemMonitor = 264;

// "Lanvek" or "Mardol"; set once at start by each service.
void DefineNomePrograma(const char* nome);
const char* NomePrograma();

// Writes and publishes one message; a message that cannot be published is lost.
void EnviaMsgMonitor(const char* texto);
// The same, telling whether the message was published: a message that could not be
// written whole is never published (the monitor would read an empty or cut record).
bool PublicaMsgMonitor(const char* texto);
