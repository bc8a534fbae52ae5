// Settings the module reads once at start-up. Paths are written from the product root
// ("\zelto\config\..."), which names the same directory as the "../config/" form of the
// service's working directory.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "comunic/comunic.h"  // kArquivoComunic

inline constexpr char kArquivoZeltoCfg[] = "\\zelto\\config\\zeltocfg.ini";
inline constexpr char kArquivoHipercard[] = "\\zelto\\config\\hipercard.ini";

// [Config] TipoConfZelto of zeltocfg.ini (at most 20 characters, default empty).
std::string LeTipoConfZelto();
// True when TipoConfZelto is "multiempresa", ignoring case.
bool MultiEmpresa(const std::string& tipoConfZelto);

// [Ticket] MascaraCartao of hipercard.ini, default 1, kept in 16 bits.
uint16_t LeMascaraCartao();

// LeEndRenp: the host address from comunic.cnf (a 16-bit header 312 and 130-byte
// records): the text at byte 32 of the first record of type 1 for network 46, when the
// record of type 0 that it names has 0 in its word at byte 4. At most 16 characters.
// Leaves `endereco` alone when the file is missing or malformed or names nothing.
void LeEndRenp(std::string& endereco);

// LeBins: [Geral] Bins of hipercard.ini (at most 499 characters) split at ';'; each piece
// keeps its digits and '-' (at most 15); empty pieces and pieces beginning with '-' are
// dropped; at most 20 stay, in their order.
std::vector<std::string> LeBins();
// The same rule applied to a given value.
std::vector<std::string> SeparaBins(const std::string& valor);

// The trace switch: ZLTRACE exists and is not exactly "OFF".
bool TraceLigado();
