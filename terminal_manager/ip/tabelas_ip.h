// IP tables: the company and terminal codes a TCP terminal leaves to the terminal
// manager, derived from its IPv4 address by the tables and bit fields of
// "/zelto/config/tabip.ini". Read once at start-up in TCP mode (CarregaTabelasIp); the
// lookups run on the connection threads and the intake.
//
// Addresses are in network byte order, as accepted. Masks and bit fields work on the
// address as a number with its first byte most significant.
//
// Company codes become file and directory names (config/empresas/<company>, <company>.cnf,
// the company's log directory), so a lookup answers only a code that passes
// CodigoEmpresaValido, whatever its source (bit field, absolute table, subnet table);
// anything else counts as no company. Terminal codes are kept as found, blanks included.
//
// Capacities: no-conversion list 20, absolute table 200 (the rest of the section is
// reported once and left out), subnet cache 1000, terminal cache 20000 (a full cache
// still answers from tabip.ini, without storing). The caches are read and extended under
// the open-company mutex.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "basico/os2/os2.h"
#include "terminal_manager/intake/recepcao.h"

inline constexpr uint16_t kConversaoIpBits = 0x0001;
inline constexpr uint16_t kConversaoIpTabela = 0x0002;
inline constexpr uint16_t kConversaoIpObrigatoria = 0x8000;

inline constexpr size_t kMaxIpSemConversao = 20;
inline constexpr size_t kMaxIpAbsoluto = 200;
inline constexpr size_t kMaxCacheSubRede = 1000;
inline constexpr size_t kMaxCacheTerminal = 20000;

// The settings kept from tabip.ini.
struct ConversoesIp {
  uint16_t tipoEmpresa = 0;  // 0: off
  uint32_t mascaraSubRede = 0;
  uint32_t mascaraSecundaria = 0;
  uint32_t mascaraEmpresa = 0;
  int deslocamentoEmpresa = 0;
  uint16_t tipoTerminal = 0;
  uint32_t mascaraTerminal = 0;
  int deslocamentoTerminal = 0;
  std::string prefixoTerminal;   // two characters at most
  bool podeObterIpCodigoEmpresa = false;
};

// Dotted text to an address in network byte order; "255.255.255.255" is all ones, and
// anything that is not an address is 0.
uint32_t ConverteEnderecoIp(std::string_view texto);

// Number of trailing zero bits of a mask (32 for a zero mask).
int DeslocamentoMascara(uint32_t mascara);

// Start-up, TCP mode: empties the tables, then LeConversaoIpEmpresa, LeConversaoIpTerminal,
// LeTabIpSemConversao, LeTabIpAbsoluto. `*mutexEmpresas` (the open-company mutex, which
// may be made after this call) guards the caches; null: a lock of the tables' own.
void CarregaTabelasIp(const HMTX* mutexEmpresas);
void LeConversaoIpEmpresa();
void LeConversaoIpTerminal();
void LeTabIpSemConversao();
void LeTabIpAbsoluto();

const ConversoesIp& ConversoesIpCarregadas();

bool IpSemConversao(uint32_t enderecoRede);
// The company of an address; false when none (or not a usable company code).
bool EmpresaPorIp(uint32_t enderecoRede, CodigoPdv& empresa);
// The terminal code of an address; false when none.
bool TerminalPorIp(uint32_t enderecoRede, CodigoPdv& terminal);

// The steps of the lookups, on addresses as numbers.
bool EmpresaPorSubRede(uint32_t subRede, CodigoPdv& empresa);
bool EmpresaPorBitsIp(uint32_t numero, CodigoPdv& empresa);
bool TerminalPorTabela(uint32_t numero, CodigoPdv& terminal);
bool TerminalPorBitsIp(uint32_t numero, CodigoPdv& terminal);

// Conversion type of the company code; bit 0x8000: the address's code always wins.
uint16_t TipoConversaoEmpresa();
// The same for the terminal code.
uint16_t TipoConversaoTerminal();

// What a new connection gets from its address (nothing for an address of the
// no-conversion list). A mandatory company conversion that finds nothing refuses the
// connection, unless PodeObterIpCodigoEmpresa lets the intake take the address from the
// message: the company is then "&". A mandatory terminal conversion that finds nothing
// refuses it too.
enum class ResultadoConversaoIp { Aceita, SemEmpresa, SemTerminal };
ResultadoConversaoIp ConverteEnderecoConexao(uint32_t enderecoRede, CodigoPdv& empresa,
                                             CodigoPdv& terminal);

// The audit texts of the configured conversions, written when the main port starts:
// "%x/%lx/%lx/%lx/%d" for the company, "%x/%lx/%d/%s" for the terminal; empty when off.
std::string TextoAuditConversaoEmpresa();
std::string TextoAuditConversaoTerminal();
