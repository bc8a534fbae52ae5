// The module's settings as the configuration program shows and saves them, without
// widgets. What the form shows for a stored value is what the Hipercard module applies
// to it (its first-character rules, defaults and, in multi-company mode, the general
// file's value when the company's is empty); a save rewrites each file once with all its
// keys, so the module never reads half a save.
#pragma once
#include <string>
#include <string_view>
#include <vector>

// The one mode rule, the module's: "multiempresa" in any case is multi-company.
bool ModoMultiEmpresa(std::string_view tipoConf);

// Files of one installation, as resolved Linux paths below the configuration directory
// (looked up without case; a missing one is spelled as the program names it). Every
// file is looked for there only.
struct ArquivosTesken {
  std::string dirConfig;       // \zelto\config
  std::string dirEmpresas;     // <config>\empresas
  std::string zeltocfg;        // ZELTOCFG.INI
  std::string hipercardGeral;  // HIPERCARD.INI
  std::string comunic;         // COMUNIC.cnf
  // `codigo` must have passed CodigoEmpresaValido.
  std::string ArquivoEmpresa(std::string_view codigo) const;     // <code>.cnf
  std::string DiretorioEmpresa(std::string_view codigo) const;   // empresas\<code>
  std::string HipercardEmpresa(std::string_view codigo) const;   // empresas\<code>\HIPERCARD.INI
};
// Below `dirConfig` (a Linux directory).
ArquivosTesken ArquivosAbaixo(const std::string& dirConfig);

// [Config] TipoConfZelto of ZELTOCFG.INI, "monoempresa" when the file or key is missing,
// cut to 50 characters.
std::string Consulta_ini(const ArquivosTesken& a);

// The subdirectories of the companies' directory whose names are valid company codes, in
// the search's order (by name, without case).
std::vector<std::string> GetDirList(const std::string& diretorio);

// What the settings controls show.
struct ValoresTela {
  std::string codigoEstabelecimento;  // [Geral] CodigoEstabelecimento, at most 25
  bool creditoVista = false;
  bool capturaTaxaServico = false;
  std::string taxaServico;  // the fee field: "01,50"
  bool parcJurosEmissor = false;
  bool parcJurosEstab = false;
  std::string numeroParcelas;  // "99"
  bool cancelamento = false;
  bool codigoSeguranca = false;
  bool preAutorizacao = false;
};

// The company's settings as the module applies them: mono-company from the general file,
// multi-company from the company's file (each [Credito] key falling back on the general
// file when empty there).
ValoresTela LeValoresTela(const ArquivosTesken& a, std::string_view empresa, bool multi);

// [Geral] Bins of the general file split at ";" (empty pieces dropped), in stored order.
std::vector<std::string> LeBinsTela(const ArquivosTesken& a);

// The value [Geral] Bins gets: every entry followed by ";".
std::string JuntaBins(const std::vector<std::string>& bins);
// Largest Bins value the program writes, and the module's number of ranges.
inline constexpr size_t kMaxTamBins = 255;
inline constexpr size_t kMaxFaixasBins = 20;
// True when `novo` can join `bins` without the value passing kMaxTamBins characters or
// the ranges (pieces between ";") passing kMaxFaixasBins.
bool BinCabe(const std::vector<std::string>& bins, std::string_view novo);

enum class ResultadoGravacao { Ok, TaxaInvalida, ErroEscrita };

// Saves: the establishment code always, the [Credito] keys only when `modificada`, and
// Bins in the general file. Mono-company: all in the general file; multi-company: the
// company's file (its directory must exist) and Bins in the general file. Each file is
// rewritten once; nothing is written when the fee is not a number.
ResultadoGravacao GravaValoresTela(const ArquivosTesken& a, std::string_view empresa, bool multi,
                                   const ValoresTela& v, bool modificada,
                                   const std::vector<std::string>& bins);

// Creates a directory when it does not exist; false when it still does not.
bool CriaDiretorio(const std::string& diretorio);

// True when some company of `codigos` has [Credito] CreditoVista in its own file.
bool VerificaSeExisteConfig(const ArquivosTesken& a, const std::vector<std::string>& codigos);
// Removes the [Credito] section of every company's own file (failures skipped).
void ExcluiTransacoesHabilitadas(const ArquivosTesken& a, const std::vector<std::string>& codigos);
// "&Excluir": mono-company, the establishment code of the general file; multi-company, the
// company's own file.
void ExcluiConfiguracaoEmpresa(const ArquivosTesken& a, std::string_view empresa, bool multi);

// Digits as money with two decimals: "150" -> "1,50", "123456" -> "1.234,56".
std::string formata_valor(std::string_view texto);
std::string retira_separadores(std::string_view texto);
