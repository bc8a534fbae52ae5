// Console routines of the services: the error line, diagnostic dumps and key reads.
// The console is stdout; texts with accents are code page 850 bytes and are written as
// they are. Monitor messages (EnviaMsgMonitor) live in basico/monitor.h.
#pragma once
#include <cstdint>

// Set by each service at start from its trace switch; when on, MostraErro also writes to
// the console. Off by default.
void DefineModoConsole(bool ligado);
bool ModoConsole();

// With ModoConsole on: blanks row 22, writes ">> ERRO: <texto>. Digite Enter." from column
// 1 and flushes; the line stays until something overwrites it (nothing waits for a key).
// Then, always, the text goes to the monitor. A null text counts as empty.
void MostraErro(const char* texto);

// Prints "\033[<linha>;<coluna>H" and flushes.
void PosicionaCursor(uint8_t linha, uint8_t coluna);

// Prints "Erro Consistencia: <texto>\n", then the n bytes as "%02x  " each and a newline,
// and flushes. The bytes pass the last-pass card mask (mascara_cartao.h) first; still,
// pass no card data on purpose.
void MostraErroConsistencia(const char* texto, uint16_t n, const void* bytes);

// Reads console keys without echo until Enter (carriage return, or a line feed when the
// input is not a terminal) or the end of the input, then prints the bell character.
void AguardaEnter();

// Reads one key without echo and returns it; -1 at the end of the input.
int LeTecla();
