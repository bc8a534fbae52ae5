// The module's own table-load messages to the terminal manager (function code 0xFE):
//   EnviaPedidoCargaBins: company "********", one item 'y' "1;3;" (the module's
//     capability bits): 36 bytes.
//   EnviaListaBins(company): the company's code, item 'y' "1;3;" and one item 'c' per BIN
//     of the module's list (LeBins).
// The header is zero but for the function code, the company and the data length.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class ContextoModulo;

inline constexpr std::string_view kCapacidadesModulo = "1;3;";

// Builds the table-load message of `empresa` with the given BINs.
std::vector<uint8_t> MontaCargaBins(std::string_view empresa, std::span<const std::string> bins);

void EnviaPedidoCargaBins(ContextoModulo& ctx);
void EnviaListaBins(ContextoModulo& ctx, std::string_view empresa);
