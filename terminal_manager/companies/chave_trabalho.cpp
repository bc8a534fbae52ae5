/*
 * Builds the working-key field of card-query replies, shifts terminal codes by a company's offset
 * and tells which networks carry no brand code. The field starts neutral and is overwritten only
 * by a key of the exact length: networks 4 and 57 stop at their own key, network 5 goes on to the
 * master key when its own gives nothing, and the others use the master key alone. One function
 * reads the offset into a structure and another applies it, both taking an offset of 0 or less as
 * off.
 */
#include "terminal_manager/companies/chave_trabalho.h"

#include <string.h>

#include <cstring>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>

#include "basico/ini.h"
#include "basico/os2/caminho.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/links/links_modulo.h"

namespace {

constexpr int kRedeVisanet = 4, kRedeRedecard = 5, kRede57 = 57;
constexpr int kConfiguracaoMkNenhuma = 0, kConfiguracaoMkPorTerminal = 1;

// Networks whose cards carry no brand code whatever their module announced.
constexpr int kRedesSemBandeira[] = {19,  22,  28,  29,  30,  32,  38,  47,  61,  70,  77,
                                     78,  79,  81,  82,  87,  89,  91,  92,  95,  109, 111,
                                     115, 116, 132, 134, 146, 147, 155, 156, 163};

// Codes may come padded with NULs or run past eight characters: "AB12" followed by four NULs gives
// "AB12", and a ten-character text keeps its first eight.
std::string Ate8(std::string_view codigo) {
  std::string s(codigo.substr(0, std::min<size_t>(codigo.size(), 8)));
  s.resize(std::strlen(s.c_str()));  // up to the first NUL of a padded code
  return s;
}

// Reads the key of `secao`/`chave` (at most 18 characters); with exactly 18, the field
// becomes `codigo` + key. The read buffer is wiped either way.
bool LeChave(std::span<char, kTamChaveTrabalho> campo, const std::string& secao, const char* chave,
             std::string_view codigo) {
  char valor[kTamTextoChaveTrabalho + 1] = {};
  LeIniString(secao.c_str(), chave, "", valor, sizeof valor, kArqChaveTrabalho);
  // The field holds 20 characters, which a 2-character code and 18 of key fill exactly; with any
  // other length the neutral text stays untouched.
  const bool usa = std::strlen(valor) == kTamTextoChaveTrabalho && codigo.size() == 2;
  if (usa) {
    std::copy(codigo.begin(), codigo.end(), campo.begin());
    std::copy_n(valor, kTamTextoChaveTrabalho, campo.begin() + 2);
  }
  // `explicit_bzero` is used because a plain `memset` on a buffer about to go out of scope may be
  // optimised away.
  explicit_bzero(valor, sizeof valor);
  return usa;
}

// The per-terminal rule of the master key: false when it gives no key to this terminal.
bool TerminalUsaMasterKey(const ConfigLanvek& cfg, const std::string& empresa,
                          const std::string& terminal) {
  if (!cfg.ConfiguraPorTerminal) return true;
  // The company code names a directory: only a plain code has a file of its own.
  const bool temArquivo = CodigoEmpresaValido(empresa);
  const std::string arquivo = "/zelto/config/empresas/" + empresa + "/terminais.ini";
  // -1 means the company made no choice of its own, so the global default decides. A type other
  // than 0 and 1 gives the key without asking the terminal's section.
  int tipo = temArquivo ? LeIniInt("Geral", "TipoConfiguracaoMk", -1, arquivo.c_str()) : -1;
  if (tipo == -1) tipo = LeConfiguracaoPadraoPorTerminal();
  if (tipo == kConfiguracaoMkNenhuma) return false;
  if (tipo == kConfiguracaoMkPorTerminal) {
    const int habilita =
        temArquivo && !terminal.empty() ? LeIniInt(terminal.c_str(), "HabilitaMkCv", 1, arquivo.c_str()) : 1;
    if (habilita == 0) return false;
  }
  return true;
}

}  // namespace

void MontaChaveTrabalho(const ConfigLanvek& cfg, std::span<char, kTamChaveTrabalho> campo,
                        int rede, std::string_view empresa, std::string_view terminal) {
  std::copy(kChaveTrabalhoNeutra.begin(), kChaveTrabalhoNeutra.end(), campo.begin());
  const std::string codEmpresa = Ate8(empresa);
  const std::string codTerminal = Ate8(terminal);

  if (rede == kRedeVisanet) {
    LeChave(campo, codEmpresa, "Visanet", "01");
    return;
  }
  if (rede == kRede57) {
    LeChave(campo, codEmpresa, "57", "M1");
    return;
  }
  if (rede == kRedeRedecard) {
    const std::string secao = cfg.VersaoRedecard ? std::string(kEmpresaZeros) : codEmpresa;
    if (LeChave(campo, secao, "Redecard", "02")) return;
  }
  if (cfg.HabilitaMasterKeyCorvane == 0) return;
  if (!TerminalUsaMasterKey(cfg, codEmpresa, codTerminal)) return;
  const std::string chave = std::to_string(rede);
  LeChave(campo, std::string(kEmpresaZeros), chave.c_str(), cfg.IdMasterKeyCorvane);
}

void LeOffsetTerminal(std::string_view empresa, OffsetTerminal& o) {
  const std::string secao = Ate8(empresa);
  o.offset = 0;
  o.dataInicio = LeIniInt(secao.c_str(), "DataInicio", -1, kArqOffsetTerminalEmpresa);
  if (o.dataInicio >= kPrimeiraDataOffset)
    o.offset = LeIniInt(secao.c_str(), "Offset", -1, kArqOffsetTerminalEmpresa);
  else
    o.dataInicio = 0;
  // A missing or non-positive offset clears the date but stays in `offset` as read, for example
  // -1, which AplicaOffsetTerminal takes as off.
  if (o.offset <= 0) o.dataInicio = 0;
}

int AplicaOffsetTerminal(const OffsetTerminal& o, std::span<uint8_t, 8> terminal, int32_t hoje) {
  if (o.offset <= 0) return 0;
  if (o.dataInicio > hoje) return 0;
  if ((terminal[0] != 'U' && terminal[0] != 'u') || (terminal[1] != 'N' && terminal[1] != 'n'))
    return 0;
  // 64 bits hold the sum even for an offset near the 32-bit limit. "UN000123" with offset 500
  // becomes "UN000623"; "UN999900" with offset 100 would need 1000000, a seventh digit, and is
  // left alone.
  const int64_t n = int64_t{ValorDecimalTexto(std::span<const uint8_t>(terminal.subspan(2, 6)))} +
                    o.offset;
  if (n > 999999) return 0;
  char texto[16];
  std::snprintf(texto, sizeof texto, "%06d", static_cast<int>(n));
  if (std::strlen(texto) != 6) return 0;  // cannot happen: six characters hold every n here
  std::copy_n(texto, 6, terminal.begin() + 2);
  return 1;
}

int AplicaOffsetTerminal(const OffsetTerminal& o, std::span<uint8_t, 8> terminal) {
  std::tm agora{};
  int32_t hoje = 0;
  // 7 March 2024 gives 20240307. If the clock cannot be read, 0 stays, which lies before any start
  // date that LeOffsetTerminal leaves with a positive offset, so no shift is made.
  if (HoraLocalAgora(agora)) hoje = (agora.tm_year + 1900) * 10000 + (agora.tm_mon + 1) * 100 + agora.tm_mday;
  return AplicaOffsetTerminal(o, terminal, hoje);
}

int RedeSemBandeira(GanchoModulos& modulos, int rede) {
  if (NumeroModuloValido(rede) && modulos.TestaFlagModulo(rede, kFlagModuloSemValidacao)) return 1;
  return std::find(std::begin(kRedesSemBandeira), std::end(kRedesSemBandeira), rede) !=
                 std::end(kRedesSemBandeira)
             ? 1
             : 0;
}
