/*
 * Builds the '0'/'1' flag string of a payment query and fills the reply's item in place. The
 * TiposPagamento functions choose a source by network and company, and in one credit case by
 * message version; a Fonte then hides whether it is one network file or the tecban.ini levels.
 * Credito and Debito read flags, fee and instalments through it, and the EMV readers call them
 * with the longer layout before adding their own positions. With no source, the built-in flags are
 * returned and the item is left as the caller prepared it. The return value is the number of flags
 * written.
 */
#include "terminal_manager/cards/tipos_pagamento.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <functional>

#include "basico/ini.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "terminal_manager/cards/bandeira_cartao.h"

namespace {

constexpr int kRedeTecban = 1;
constexpr int kRedeRedecard = 5;
constexpr int kRedeCsu = 58;
constexpr uint16_t kVersaoTiposCompletos = 0x205;
constexpr const char* kSecaoCredito = "Credito";
constexpr const char* kSecaoDebito = "Debito";
constexpr size_t kMaxTextoFlag = 20;
constexpr size_t kMaxTextoTecban = 19;
constexpr size_t kTamData = 8;

// The order is the flag order: index 5, "Cancelamento", sets flag 5. The 8-flag readers use the
// first 8 keys, so those must keep their places.
constexpr const char* kChavesCredito[kFlagsCreditoEmv] = {
    "CreditoVista",     "ParceladoJurosEstabelecimento", "ParceladoJurosEmissor",
    "ProRataAVista",    "ProRataParcelada",              "Cancelamento",
    "PreAutorizacao",   "ConsultaParcelas",              "CancelamentoPreAutorizacao",
    "CapturaPreAutorizacao", "ConsultaAvs"};
constexpr const char* kChavesDebito[kFlagsDebito] = {
    "DebitoVista",         "PreDatado",     "ParceladoPrimeiraVista", "ParceladoSemEntrada",
    "DebitoForcado",       "DebitoCDC",     "ParceladoJurosEmissor",
    "ParceladoJurosEstabelecimento", "Cancelamento", "ConsultaCDC"};

// Where the fee, instalments and dates go in each layout of item '1'.
struct PosicoesItem {
  // `fimTaxa` is the last position of the fee; the other fields are first positions.
  size_t flagTaxa, parcelas, fimTaxa, data, data2, cvv2, garantia;
};
// The zeros stand for positions this layout lacks; the code that writes `data2`, `cvv2` and
// `garantia` uses kItem43. Here the date takes 17 to 24, the end of the 25 characters.
constexpr PosicoesItem kItem25{8, 11, 16, 17, 0, 0, 0};
constexpr PosicoesItem kItem43{15, 18, 23, 24, 32, 40, 41};

// One source of settings: a network file, or the tecban.ini lookup. `texto` gives the
// default when the key is absent.
struct Fonte {
  std::function<std::string(const char* secao, const char* chave, const char* padrao)> texto;
  std::function<int(const char* secao, const char* chave, int padrao)> inteiro;
};

// The lambdas hold their own copy of the path, so a Fonte may outlive the argument it was made
// from.
Fonte FonteArquivo(const std::string& arquivo) {
  return {[arquivo](const char* secao, const char* chave, const char* padrao) {
            char valor[kMaxTextoFlag + 1] = {};
            LeIniString(secao, chave, padrao, valor, sizeof valor, arquivo.c_str());
            return std::string(valor);
          },
          [arquivo](const char* secao, const char* chave, int padrao) {
            return LeIniInt(secao, chave, padrao, arquivo.c_str());
          }};
}

Fonte FonteTecban(std::string_view empresa) {
  // Copied for the lambdas: the view's characters may be gone when they run.
  const std::string e(empresa);
  return {[e](const char* secao, const char* chave, const char* padrao) {
            return LeTecbanTexto(e, secao, chave, padrao);
          },
          [e](const char* secao, const char* chave, int padrao) {
            return LeTecbanInteiro(e, secao, chave, padrao);
          }};
}

bool EhSim(const std::string& v) { return v == "Sim"; }
bool EhSimSemCaso(const std::string& v) {
  return v.size() == 3 && std::tolower(static_cast<unsigned char>(v[0])) == 's' &&
         std::tolower(static_cast<unsigned char>(v[1])) == 'i' &&
         std::tolower(static_cast<unsigned char>(v[2])) == 'm';
}

// `n` flags of `chaves`; where the key is absent the default string's flag stands.
std::string LeFlags(const Fonte& f, const char* secao, const char* const* chaves, int n,
                    const std::string& padrao) {
  std::string flags(static_cast<size_t>(n), '0');
  for (int i = 0; i < n; ++i) {
    // The default flag is handed to the source as a default text, so a key with other text still
    // gives '0'. Past the end of `padrao` the default is '0': the 8 characters of "11100100" leave
    // flags 8 to 10 of an EMV query off unless their keys say "Sim".
    const bool ligado = static_cast<size_t>(i) < padrao.size() && padrao[static_cast<size_t>(i)] == '1';
    flags[static_cast<size_t>(i)] = EhSim(f.texto(secao, chaves[i], ligado ? "Sim" : "")) ? '1' : '0';
  }
  return flags;
}

// The fee ("CapturaTaxaDeServico" 1 and a "TaxaServico" of 1 to 4 characters, right-aligned,
// with its flag) and the instalments ("NumeroParcelas" 1 to 99: two positions hold no more).
void LeTaxaEParcelas(const Fonte& f, const char* secao, std::span<char> item,
                     const PosicoesItem& pos) {
  if (f.inteiro(secao, "CapturaTaxaDeServico", 0) == 1) {
    const std::string taxa = f.texto(secao, "TaxaServico", "");
    // An empty or longer fee leaves both the flag and the fee positions alone; the instalments are
    // still read.
    if (!taxa.empty() && taxa.size() <= 4) {
      // Right-aligned by its length: "250" with `fimTaxa` 16 starts at 14 and fills 14 to 16;
      // position 13 keeps what the caller put there.
      std::copy(taxa.begin(), taxa.end(), item.begin() + static_cast<std::ptrdiff_t>(pos.fimTaxa + 1 - taxa.size()));
      item[pos.flagTaxa] = '1';
    }
  }
  const int parcelas = f.inteiro(secao, "NumeroParcelas", 0);
  if (parcelas >= 1 && parcelas <= 99) {
    char texto[3];
    // 5 becomes "05"; the third character is room for the NUL, which is not copied.
    std::snprintf(texto, sizeof texto, "%02d", parcelas);
    std::copy_n(texto, 2, item.begin() + static_cast<std::ptrdiff_t>(pos.parcelas));
  }
}

// A date key of exactly 8 characters into `inicio`.
void LeData(const Fonte& f, const char* chave, std::span<char> item, size_t inicio) {
  const std::string data = f.texto(kSecaoDebito, chave, "");
  // Another length, absent key included, leaves the caller's characters in place, so a short date
  // cannot overwrite just part of them.
  if (data.size() == kTamData) std::copy(data.begin(), data.end(), item.begin() + static_cast<std::ptrdiff_t>(inicio));
}

int Credito(const Fonte& f, const std::string& padrao, std::string& flags, std::span<char> item,
            const PosicoesItem& pos, int n) {
  flags = LeFlags(f, kSecaoCredito, kChavesCredito, n, padrao);
  LeTaxaEParcelas(f, kSecaoCredito, item, pos);
  return n;
}

int Debito(const Fonte& f, const std::string& padrao, std::string& flags, std::span<char> item,
           const PosicoesItem& pos) {
  flags = LeFlags(f, kSecaoDebito, kChavesDebito, kFlagsDebito, padrao);
  LeTaxaEParcelas(f, kSecaoDebito, item, pos);
  // kItem25 and kItem43 both have this position, so the date limit is read for either query.
  LeData(f, "DataLimitePreDatado", item, pos.data);
  return kFlagsDebito;
}

// The 11 credit flags of the EMV card query, with the CVV2 flag: "CapturaCVV2", or when
// it is empty the magnetic or typed key by the card text's '='.
int CreditoEmv(const Fonte& f, const std::string& padrao, std::string_view cartao,
               std::string& flags, std::span<char> item) {
  Credito(f, padrao, flags, item, kItem43, kFlagsCreditoEmv);
  std::string cvv2 = f.texto(kSecaoCredito, "CapturaCVV2", "");
  // The fallback needs an empty text: a "CapturaCVV2" holding something other than "Sim" settles
  // it, and the magnetic and typed keys are not read.
  if (cvv2.empty())
    cvv2 = f.texto(kSecaoCredito,
                   cartao.find('=') != std::string_view::npos ? "CapturaCVV2Magnetico"
                                                             : "CapturaCVV2Digitado",
                   "");
  if (EhSim(cvv2)) item[kItem43.cvv2] = '1';
  return kFlagsCreditoEmv;
}

// The 10 debit flags of the EMV card query, with both date limits, the CVV2 and the
// guarantee flags ("Sim" in any letter case for those two).
int DebitoEmv(const Fonte& f, const std::string& padrao, std::string& flags, std::span<char> item) {
  // Fills the first date, fee and instalments at the kItem43 positions; what follows exists in the
  // long item alone.
  Debito(f, padrao, flags, item, kItem43);
  LeData(f, "DataLimitePrimParcela", item, kItem43.data2);
  if (EhSimSemCaso(f.texto(kSecaoDebito, "CapturaCVV2", ""))) item[kItem43.cvv2] = '1';
  if (EhSimSemCaso(f.texto(kSecaoDebito, "GarantiaPreDatado", ""))) item[kItem43.garantia] = '1';
  return kFlagsDebito;
}

std::string Ate8(std::string_view codigo) {
  std::string s(codigo.substr(0, std::min<size_t>(codigo.size(), 8)));
  // Cuts at the first NUL, so a code padded with NULs gives the same text as the short one.
  s.resize(std::strlen(s.c_str()));
  return s;
}

// The company's own file below "/zelto/config/empresas/<company>/", only for a plain
// company code (it names a directory).
std::string ArquivoEmpresa(std::string_view empresa, const std::string& nome) {
  const std::string e = Ate8(empresa);
  // An empty path stands for "no company file": Existe answers false for it and ArquivosTecban
  // leaves it out.
  if (!CodigoEmpresaValido(e)) return {};
  return "/zelto/config/empresas/" + e + "/" + nome;
}

bool Existe(const std::string& arquivo) { return !arquivo.empty() && ExisteArquivo(arquivo) != 0; }

// The tecban.ini files in the order they are asked.
std::vector<std::string> ArquivosTecban(std::string_view empresa) {
  std::vector<std::string> arquivos;
  const std::string proprio = ArquivoEmpresa(empresa, "tecban.ini");
  if (!proprio.empty()) arquivos.push_back(proprio);
  arquivos.push_back("/zelto/config/empresas/00000000/tecban.ini");
  return arquivos;
}

// Network 1 has settings when any level of tecban.ini exists (the installation's is the
// network file "TECBAN.ini" itself: names are case-blind).
bool ExisteTecban(std::string_view empresa) {
  // The levels checked are those LeTecbanTexto and LeTecbanInteiro read, so a true answer means
  // the readers have a file to look in.
  for (const std::string& arquivo : ArquivosTecban(empresa))
    if (Existe(arquivo)) return true;
  return Existe("../config/tecban.ini");
}

}  // namespace

const char* NomeArquivoRede(int rede) {
  switch (rede) {
    case 1: return "TECBAN";
    case 4: return "VISANET";
    case 5: return "REDECARD";
    case 6: return "AMEX";
    case 29: return "SOFTWAY";
    default: return "OUTROS";
  }
}

std::string ArquivoIniRede(int rede, std::string_view empresa) {
  const std::string nome = std::string(NomeArquivoRede(rede)) + ".ini";
  const std::string proprio = ArquivoEmpresa(empresa, nome);
  if (Existe(proprio)) return proprio;
  const std::string geral = "/zelto/config/" + nome;
  // The empty string sends the callers to the built-in flags.
  return Existe(geral) ? geral : std::string();
}

std::string TiposCreditoPadrao(int rede) {
  // The difference is position 6, "PreAutorizacao", which network 1 has off.
  return rede == kRedeTecban ? "11100100" : "11100110";
}

std::string TiposDebitoPadrao(int rede) {
  switch (rede) {
    case 1: return "1110100010";
    case 3: return "1100000010";
    case 4: return "1100011111";
    case 5: return "1110010011";
    // An unlisted network gets "DebitoVista" alone.
    default: return "1000000000";
  }
}

std::string LeTecbanTexto(std::string_view empresa, const char* secao, const char* chave,
                          const char* padrao) {
  char valor[kMaxTextoTecban + 1];
  for (const std::string& arquivo : ArquivosTecban(empresa)) {
    std::memset(valor, 0, sizeof valor);
    // Asked with an empty default: with the caller's `padrao` the first level would answer and
    // hide the ones below. It goes into the last read instead.
    LeIniString(secao, chave, "", valor, sizeof valor, arquivo.c_str());
    if (valor[0] != 0) return valor;
  }
  std::memset(valor, 0, sizeof valor);
  LeIniString(secao, chave, padrao, valor, sizeof valor, "../config/tecban.ini");
  return valor;
}

int LeTecbanInteiro(std::string_view empresa, const char* secao, const char* chave, int padrao) {
  for (const std::string& arquivo : ArquivosTecban(empresa)) {
    // -1 is the mark for an absent key, so a company's 0 is an answer and ends the search before
    // the installation's file.
    const int v = LeIniInt(secao, chave, -1, arquivo.c_str());
    if (v != -1) return v;
  }
  return LeIniInt(secao, chave, padrao, "../config/tecban.ini");
}

int TiposCreditoTecban(std::string_view empresa, std::string& flags,
                       std::span<char, kTamItemConsulta> item1) {
  return Credito(FonteTecban(empresa), TiposCreditoPadrao(kRedeTecban), flags, item1, kItem25,
                 kFlagsCredito);
}

int TiposDebitoTecban(std::string_view empresa, std::string& flags,
                      std::span<char, kTamItemConsulta> item1) {
  return Debito(FonteTecban(empresa), TiposDebitoPadrao(kRedeTecban), flags, item1, kItem25);
}

int TiposCreditoTecbanEmv(std::string_view empresa, std::string_view cartao, std::string& flags,
                          std::span<char, kTamItemConsultaEmv> item1) {
  return CreditoEmv(FonteTecban(empresa), TiposCreditoPadrao(kRedeTecban), cartao, flags, item1);
}

int TiposDebitoTecbanEmv(std::string_view empresa, std::string& flags,
                         std::span<char, kTamItemConsultaEmv> item1) {
  return DebitoEmv(FonteTecban(empresa), TiposDebitoPadrao(kRedeTecban), flags, item1);
}

int TiposCreditoPadraoEmv(int rede, std::string& flags) {
  flags = "11100110000";
  if (rede == kRedeTecban) flags[6] = '0';
  // Network 5 becomes "11100110111", network 1 "11100100000".
  if (rede == kRedeRedecard) flags.replace(8, 3, "111");
  return kFlagsCreditoEmv;
}

int TiposPagamentoCreditoEmv(int rede, std::string_view empresa, std::string_view cartao,
                             std::string& flags, std::span<char, kTamItemConsultaEmv> item1) {
  if (rede == kRedeTecban && ExisteTecban(empresa))
    return TiposCreditoTecbanEmv(empresa, cartao, flags, item1);
  // Network 1 gets here when tecban.ini exists at no level; its path stays empty, so it takes the
  // defaults without ArquivoIniRede being asked.
  const std::string arquivo = rede == kRedeTecban ? std::string() : ArquivoIniRede(rede, empresa);
  if (arquivo.empty()) return TiposCreditoPadraoEmv(rede, flags);
  // The empty default string means that, once the network has a file, a missing key is '0';
  // network 1 falls back on its built-in flag instead.
  return CreditoEmv(FonteArquivo(arquivo), "", cartao, flags, item1);
}

int TiposPagamentoDebitoEmv(int rede, std::string_view empresa, std::string& flags,
                            std::span<char, kTamItemConsultaEmv> item1) {
  if (rede == kRedeTecban && ExisteTecban(empresa)) return TiposDebitoTecbanEmv(empresa, flags, item1);
  const std::string arquivo = rede == kRedeTecban ? std::string() : ArquivoIniRede(rede, empresa);
  if (arquivo.empty()) {
    flags = TiposDebitoPadrao(rede);
    return kFlagsDebito;
  }
  return DebitoEmv(FonteArquivo(arquivo), "", flags, item1);
}

int TiposPagamentoCreditoRede(int rede, std::string_view empresa, std::string& flags,
                              std::span<char, kTamItemConsulta> item1) {
  // Network 58 has constant flags here and reads no file.
  if (rede == kRedeCsu) {
    flags = "11100101";
    return kFlagsCredito;
  }
  if (rede == kRedeTecban && ExisteTecban(empresa)) return TiposCreditoTecban(empresa, flags, item1);
  const std::string arquivo = rede == kRedeTecban ? std::string() : ArquivoIniRede(rede, empresa);
  if (arquivo.empty()) {
    flags = TiposCreditoPadrao(rede);
    return kFlagsCredito;
  }
  return Credito(FonteArquivo(arquivo), "", flags, item1, kItem25, kFlagsCredito);
}

int TiposPagamentoCredito(const ContextoBins& bins, uint16_t versao, int rede,
                          std::string_view empresa, std::string_view cartao, std::string& flags,
                          std::span<char, kTamItemConsulta> item1) {
  // An old message version alone does not give 3 flags: without network 58 or a brand file the
  // request goes on to the 8-flag reader. Callers must go by the returned count.
  if (versao < kVersaoTiposCompletos) {
    if (rede == kRedeCsu) {
      flags = "111";
      return kFlagsCreditoAntigo;
    }
    const std::string e = Ate8(empresa);
    const std::string arquivo = "/zelto/config/" + e + ".bin";
    if (CodigoEmpresaValido(e) && Existe(arquivo)) {
      const int indice = IndiceBandeira(bins, cartao);
      const char* nome = NomeBandeira(indice);
      // A card with no brand name is looked up by its first 6 characters, or fewer when the text
      // is shorter.
      const std::string subsecao = nome != nullptr ? std::string(nome) : std::string(cartao.substr(0, 6));
      // The three keys default to 1, so a brand or key missing from the file is allowed; a 0 turns
      // the flag off.
      flags.clear();
      for (const char* chave : {"AVista", "ParceladoJurosEstabelecimento", "ParceladoJurosEmissor"})
        flags += LeIniSubsecaoInt(kSecaoCredito, subsecao.c_str(), chave, 1, arquivo.c_str()) != 0 ? '1' : '0';
      return kFlagsCreditoAntigo;
    }
  }
  return TiposPagamentoCreditoRede(rede, empresa, flags, item1);
}

int TiposPagamentoDebito(int rede, std::string_view empresa, std::string& flags,
                         std::span<char, kTamItemConsulta> item1) {
  // No `versao` comes in here, so debit gives 10 flags whatever the terminal's message version.
  if (rede == kRedeTecban && ExisteTecban(empresa)) return TiposDebitoTecban(empresa, flags, item1);
  const std::string arquivo = rede == kRedeTecban ? std::string() : ArquivoIniRede(rede, empresa);
  if (arquivo.empty()) {
    flags = TiposDebitoPadrao(rede);
    return kFlagsDebito;
  }
  return Debito(FonteArquivo(arquivo), "", flags, item1, kItem25);
}
