/*
 * Picks the multi-brand file that applies to a company and reads from such a file which network
 * takes a chip application. The search builds five candidate names from the company code and the
 * profile files, then settles on the first that exists. The name and indicator it yields are what
 * the AID lookup needs, since the indicator decides how a value is split. No state is kept between
 * calls: each one goes back to the files.
 */
#include "terminal_manager/emv/multibandeira.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

#include "basico/os2/busca.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "terminal_manager/audit/audit_lanvek.h"

namespace lanvek {

namespace {

constexpr const char* kArqGrupo = "\\zelto\\config\\empresas\\%s\\grupo.ini";
constexpr const char* kArqPerfil = "\\zelto\\perfil\\perfil.ini";

// Found when a search for the exact name meets an entry that is no directory.
bool Encontrado(const std::string& nome) {
  BuscaAberta busca;
  RegistroBusca reg;
  if (DosFindFirst(nome, busca.Endereco(), 0, &reg) != 0) return false;
  // An entry that is a directory does not end the search; later matches are still tried.
  do {
    if ((reg.atributos & ATRIBUTO_DIRETORIO) == 0) return true;
  } while (DosFindNext(busca.get(), &reg) == 0);
  return false;
}

std::string Valor(const std::string& arquivo, const char* secao, const std::string& chave) {
  std::string v = PerfilLeString(arquivo, secao, chave);
  if (v.size() > kMaxValorMultibandeira) v.resize(kMaxValorMultibandeira);
  return v;
}

// The group profile's file of the company, or "" when a link of the chain is missing.
std::string FonteDoGrupo(const std::string& empresa) {
  // With the caller's cut to 8 characters the path takes at most 41, so the buffer never truncates
  // it.
  char nome[96];
  std::snprintf(nome, sizeof nome, kArqGrupo, empresa.c_str());
  const std::string grupo = Valor(nome, "config", "grupo");
  if (grupo.empty()) return {};
  const std::string perfil = Valor(kArqPerfil, "grupo", grupo);
  if (perfil.empty()) return {};
  const std::string diretorio = Valor(kArqPerfil, "perfil", perfil);
  if (diretorio.empty()) return {};
  // The profile's value goes in as it stands, so it must carry the file name too, not just a
  // directory.
  return "\\zelto\\perfil\\" + diretorio;
}

}  // namespace

int ProcuraFonteMultibandeira(std::string_view empresa, std::string& fonte) {
  fonte.clear();
  const std::string codigo(empresa.substr(0, 8));
  const bool comDiretorio = CodigoEmpresaValido(codigo);
  const std::string diretorio = "\\zelto\\config\\empresas\\" + codigo + "\\";
  // Order is precedence, and indicadores runs parallel to it, so both must change together. An
  // empty name marks a place that does not apply. If only the company's multibandeira.ini and the
  // installation's multibandeiraII.ini exist, index 2 wins over index 3 and the indicator is 2.
  const std::string candidatos[] = {
      comDiretorio ? diretorio + "multibandeiraII.ini" : std::string(),
      comDiretorio ? FonteDoGrupo(codigo) : std::string(),
      "\\zelto\\config\\multibandeiraII.ini",
      comDiretorio ? diretorio + "multibandeira.ini" : std::string(),
      "\\zelto\\config\\multibandeira.ini",
  };
  const int indicadores[] = {kMultibandeiraII, kMultibandeiraII, kMultibandeiraII, kMultibandeira,
                             kMultibandeira};
  for (size_t i = 0; i < std::size(candidatos); ++i) {
    if (candidatos[i].empty() || !Encontrado(candidatos[i])) continue;
    fonte = candidatos[i];
    return indicadores[i];
  }
  return kSemMultibandeira;
}

int ObtemMultibandeira(std::string* fonte, std::string_view empresa) {
  std::string achada;
  const int indicador = ProcuraFonteMultibandeira(empresa, achada);
  // A caller that passes no string gets the indicator alone, without an audit record.
  if (fonte == nullptr) return indicador;
  *fonte = achada;
  if (indicador == kSemMultibandeira) return 0;
  const std::string texto = "Tratando arquivo: " + achada;
  GravaAuditCampos('E', {{texto.data(), texto.size()}});
  return indicador;
}

int QuemProcessaAid(std::string_view aid, const std::string& arquivo, int indicador) {
  if (aid.size() != 32) return 0;
  std::string valor = PerfilLeString(arquivo, "Aid", aid);
  if (valor.size() > 16) valor.resize(16);
  const long n = std::strtol(valor.c_str(), nullptr, 10);
  if (n <= 0) return 0;
  const char* secao = "QuemProcessa";
  // For "12;1;3", n is 12 because strtol stops at the first ';'. Indicator 2 takes the 3 and reads
  // key "12" in QuemProcessaVoucher; indicator 1 takes the 1 and reads it in QuemProcessaCredito.
  // An empty kind, as in "12;", converts to 0 and gives no network.
  const size_t pv = indicador == kMultibandeiraII ? valor.rfind(';') : valor.find(';');
  if (pv != std::string::npos) {
    const long tipo = std::strtol(valor.c_str() + pv + 1, nullptr, 10);
    if (tipo <= 0) return 0;
    if (tipo == 1) secao = "QuemProcessaCredito";
    if (tipo == 2) secao = "QuemProcessaDebito";
    if (tipo == 3) secao = "QuemProcessaVoucher";
  }
  return PerfilLeInt(arquivo, secao, std::to_string(n), 0);
}

}  // namespace lanvek
