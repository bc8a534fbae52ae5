/*
 * Loads and saves the card settings edited on a configuration screen, in one general INI file or
 * in one per company. ArquivosAbaixo fixes the paths, and ModoMultiEmpresa, given the text from
 * Consulta_ini, tells which layout applies. LeValoresTela turns stored text into screen values and
 * GravaValoresTela turns them back, so the two must agree on formats. The card ranges stay in the
 * general file in both layouts. Nothing is cached: each call goes back to the disk.
 */
#include "module_config/configuracao_hipercard.h"

#include <unistd.h>
#include <sys/stat.h>

#include <cctype>
#include <cstdio>
#include <optional>
#include <strings.h>

#include "basico/os2/arquivo.h"
#include "basico/os2/busca.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"

namespace {

std::string Le(const std::string& arquivo, const char* secao, const char* chave) {
  return PerfilLeString(CaminhoResolvido(arquivo), secao, chave, "");
}

bool Existe(const std::string& caminho) { return access(caminho.c_str(), F_OK) == 0; }

// The module's two switch rules.
bool PrimeiraSouS(const std::string& v) { return !v.empty() && (v[0] == 'S' || v[0] == 's'); }
// Only '1' or a capital 'S' turns the switch on; unlike PrimeiraSouS, a lowercase 's' leaves it
// off.
bool PrimeiraUmOuS(const std::string& v) { return !v.empty() && (v[0] == '1' || v[0] == 'S'); }

// The module's numeric switches: right-aligned in `n` with '0'; a longer text keeps its
// first `n` characters.
std::string Alinha(const std::string& v, size_t n) {
  // With n = 4, "12345" becomes "1234" and "50" becomes "0050".
  if (v.size() >= n) return v.substr(0, n);
  return std::string(n - v.size(), '0') + v;
}

// A key of [Credito] and the value taken when no file gives one.
struct Chave {
  const char* nome;
  const char* padrao;
};
constexpr Chave kCreditoVista{"CreditoVista", "S"};
constexpr Chave kCapturaTaxa{"CapturaTaxaDeServico", "0"};
constexpr Chave kTaxaServico{"TaxaServico", "0000"};
constexpr Chave kCodSeg{"CapturaCodigoSeguranca", "0"};
constexpr Chave kJurosEmissor{"ParceladoJurosEmissor", "N"};
constexpr Chave kJurosEstab{"ParceladoJurosEstabelecimento", "N"};
constexpr Chave kNumParcelas{"NumeroParcelas", "99"};
constexpr Chave kPreAut{"PreAutorizacao", "N"};
constexpr Chave kCancelamento{"Cancelamento", "S"};

const char* SimNao(bool b) { return b ? "Sim" : "Nao"; }
const char* UmZero(bool b) { return b ? "1" : "0"; }

}  // namespace

bool ModoMultiEmpresa(std::string_view tipoConf) {
  // The size is tested first because a string_view need not end in NUL; it also refuses longer
  // texts that merely begin with the word.
  return tipoConf.size() == 12 && strncasecmp(tipoConf.data(), "multiempresa", 12) == 0;
}

std::string ArquivosTesken::ArquivoEmpresa(std::string_view codigo) const {
  return ResolveAbaixo(dirConfig, std::string(codigo) + ".cnf");
}
std::string ArquivosTesken::DiretorioEmpresa(std::string_view codigo) const {
  return ResolveAbaixo(dirEmpresas, codigo);
}
std::string ArquivosTesken::HipercardEmpresa(std::string_view codigo) const {
  return ResolveAbaixo(DiretorioEmpresa(codigo), "HIPERCARD.INI");
}

ArquivosTesken ArquivosAbaixo(const std::string& dirConfig) {
  ArquivosTesken a;
  a.dirConfig = dirConfig;
  a.dirEmpresas = ResolveAbaixo(dirConfig, "empresas");
  a.zeltocfg = ResolveAbaixo(dirConfig, "ZELTOCFG.INI");
  a.hipercardGeral = ResolveAbaixo(dirConfig, "HIPERCARD.INI");
  a.comunic = ResolveAbaixo(dirConfig, "COMUNIC.cnf");
  return a;
}

std::string Consulta_ini(const ArquivosTesken& a) {
  // A missing key gives "monoempresa", which ModoMultiEmpresa answers with false.
  std::string tipo = PerfilLeString(CaminhoResolvido(a.zeltocfg), "CONFIG", "TipoConfZelto",
                                    "monoempresa");
  if (tipo.size() > 50) tipo.resize(50);
  return tipo;
}

std::vector<std::string> GetDirList(const std::string& diretorio) {
  std::vector<std::string> codigos;
  BuscaAberta busca;
  RegistroBusca r;
  // A failed search and an empty directory look the same to the caller: an empty list.
  if (DosFindFirst(CaminhoResolvido(diretorio + "/*"), busca.Endereco(), 0, &r) != 0)
    return codigos;
  do {
    if ((r.atributos & ATRIBUTO_DIRETORIO) != 0 && CodigoEmpresaValido(r.nome))
      codigos.push_back(r.nome);
  } while (DosFindNext(busca.get(), &r) == 0);
  return codigos;
}

ValoresTela LeValoresTela(const ArquivosTesken& a, std::string_view empresa, bool multi) {
  const std::string arquivo = multi ? a.HipercardEmpresa(empresa) : a.hipercardGeral;
  // Looks in the company's file, then the general one, then takes the default. An empty value
  // counts as missing, so a company key left blank inherits the general setting. In single-company
  // mode the first step is skipped, as both would read the same file.
  auto le = [&](const Chave& c) {
    std::string v;
    if (multi) v = Le(arquivo, "Credito", c.nome);
    if (v.empty()) v = PerfilLeString(CaminhoResolvido(a.hipercardGeral), "Credito", c.nome, c.padrao);
    return v;
  };
  ValoresTela v;
  // Read from the one file only: a company without its own code shows it empty instead of
  // inheriting the general one.
  v.codigoEstabelecimento = Le(arquivo, "Geral", "CodigoEstabelecimento").substr(0, 25);
  v.codigoSeguranca = PrimeiraUmOuS(le(kCodSeg));
  v.capturaTaxaServico = PrimeiraUmOuS(le(kCapturaTaxa));
  const std::string taxa = Alinha(le(kTaxaServico), 4);
  // The four digits are hundredths: "250" is aligned to "0250" and shown as "02,50".
  v.taxaServico = taxa.substr(0, 2) + "," + taxa.substr(2);
  v.creditoVista = PrimeiraSouS(le(kCreditoVista));
  v.parcJurosEmissor = PrimeiraSouS(le(kJurosEmissor));
  v.parcJurosEstab = PrimeiraSouS(le(kJurosEstab));
  v.preAutorizacao = PrimeiraSouS(le(kPreAut));
  v.numeroParcelas = Alinha(le(kNumParcelas), 2);
  v.cancelamento = PrimeiraSouS(le(kCancelamento));
  return v;
}

std::vector<std::string> LeBinsTela(const ArquivosTesken& a) {
  std::vector<std::string> bins;
  const std::string valor = Le(a.hipercardGeral, "Geral", "Bins");
  size_t inicio = 0;
  // Empty pieces are skipped, so "A;;B;" gives A and B. At the end of the text find returns npos,
  // fim becomes the size, and inicio then passes it and ends the loop.
  while (inicio <= valor.size()) {
    size_t fim = valor.find(';', inicio);
    if (fim == std::string::npos) fim = valor.size();
    if (fim > inicio) bins.push_back(valor.substr(inicio, fim - inicio));
    inicio = fim + 1;
  }
  return bins;
}

std::string JuntaBins(const std::vector<std::string>& bins) {
  std::string v;
  // The ';' follows the last entry too; BinCabe depends on that.
  for (const std::string& b : bins) v += b + ";";
  return v;
}

// Tests the limits on the very text that would be saved, separators included, without changing the
// caller's list. Ranges are counted in the joined text, so a new entry holding a ';' counts as the
// several ranges it would be read back as.
bool BinCabe(const std::vector<std::string>& bins, std::string_view novo) {
  std::vector<std::string> todos = bins;
  todos.emplace_back(novo);
  const std::string valor = JuntaBins(todos);
  size_t faixas = 0, inicio = 0;
  while (inicio < valor.size()) {
    // Always finds one, since JuntaBins ends each entry with ';'. An npos here would make fim + 1
    // wrap to 0 and the loop start over for ever.
    const size_t fim = valor.find(';', inicio);
    if (fim > inicio) ++faixas;
    inicio = fim + 1;
  }
  return valor.size() <= kMaxTamBins && faixas <= kMaxFaixasBins;
}

// The fee is checked before the first write, so TaxaInvalida leaves the disk as it was. With
// `modificada` false only the establishment code and the card ranges are written, and the
// [Credito] keys are not touched.
ResultadoGravacao GravaValoresTela(const ArquivosTesken& a, std::string_view empresa, bool multi,
                                   const ValoresTela& v, bool modificada,
                                   const std::vector<std::string>& bins) {
  std::vector<EscritaPerfil> proprio{{"Geral", "CodigoEstabelecimento", v.codigoEstabelecimento}};
  if (modificada) {
    const std::string taxa = retira_separadores(v.taxaServico);
    // An empty fee is written as an empty value, which LeValoresTela treats as missing and
    // replaces with the general value or the default.
    std::optional<std::string> taxaGravada = std::string();
    if (!taxa.empty()) {
      // Digits only, and at most 9 of them, keep std::stoul from throwing and the result within t.
      if (taxa.size() > 9 || taxa.find_first_not_of("0123456789") != std::string::npos)
        return ResultadoGravacao::TaxaInvalida;
      char t[16];
      // "2,50" arrives here as "250" and is stored as "0250", the four-digit form LeValoresTela
      // splits.
      std::snprintf(t, sizeof t, "%04lu", std::stoul(taxa));
      taxaGravada = t;
    }
    // An empty instalment field leaves the key out: the module then applies its default
    // (or the general file's value), where an empty value would mean "00".
    std::optional<std::string> parcelas;
    if (!v.numeroParcelas.empty()) parcelas = v.numeroParcelas;
    const std::vector<EscritaPerfil> credito{
        {"Credito", kCreditoVista.nome, SimNao(v.creditoVista)},
        {"Credito", kCapturaTaxa.nome, UmZero(v.capturaTaxaServico)},
        {"Credito", kTaxaServico.nome, taxaGravada},
        {"Credito", kCodSeg.nome, UmZero(v.codigoSeguranca)},
        {"Credito", kJurosEmissor.nome, SimNao(v.parcJurosEmissor)},
        {"Credito", kJurosEstab.nome, SimNao(v.parcJurosEstab)},
        {"Credito", kNumParcelas.nome, parcelas},
        {"Credito", kPreAut.nome, SimNao(v.preAutorizacao)},
        {"Credito", kCancelamento.nome, SimNao(v.cancelamento)},
    };
    proprio.insert(proprio.end(), credito.begin(), credito.end());
  }
  // Bound for the general file in both modes, because LeBinsTela reads the ranges only there.
  const EscritaPerfil valorBins{"Geral", "Bins", JuntaBins(bins)};
  if (!multi) {
    proprio.push_back(valorBins);
    return PerfilGravaChaves(CaminhoResolvido(a.hipercardGeral), proprio)
               ? ResultadoGravacao::Ok
               : ResultadoGravacao::ErroEscrita;
  }
  // The company's file goes first; if that write fails, the general file is not attempted.
  if (!PerfilGravaChaves(CaminhoResolvido(a.HipercardEmpresa(empresa)), proprio) ||
      !PerfilGravaChaves(CaminhoResolvido(a.hipercardGeral), {valorBins}))
    return ResultadoGravacao::ErroEscrita;
  return ResultadoGravacao::Ok;
}

bool CriaDiretorio(const std::string& diretorio) {
  struct stat st{};
  // An existing path succeeds only if it is a directory; a plain file of that name gives false.
  if (stat(diretorio.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  // Creates one level only, so the parent must already exist; the umask narrows the mode.
  return mkdir(diretorio.c_str(), 0777) == 0;
}

bool VerificaSeExisteConfig(const ArquivosTesken& a, const std::vector<std::string>& codigos) {
  for (const std::string& c : codigos) {
    const std::string arq = a.HipercardEmpresa(c);
    // One company with a non-empty CreditoVista is enough. GravaValoresTela writes that key
    // whenever it saves the credit settings, so it serves as the mark of a configured company.
    if (Existe(arq) && !Le(arq, "Credito", "CreditoVista").empty()) return true;
  }
  return false;
}

void ExcluiTransacoesHabilitadas(const ArquivosTesken& a, const std::vector<std::string>& codigos) {
  for (const std::string& c : codigos) {
    const std::string arq = a.HipercardEmpresa(c);
    // Companies without a file are passed over, and the general file is not touched.
    if (Existe(arq)) PerfilGravaChaves(CaminhoResolvido(arq), {{"Credito", std::nullopt, std::nullopt}});
  }
}

void ExcluiConfiguracaoEmpresa(const ArquivosTesken& a, std::string_view empresa, bool multi) {
  // The general file also holds the credit settings and card ranges, so only the establishment
  // code is dropped; a company's own file is deleted whole.
  if (!multi) {
    PerfilGravaChaves(CaminhoResolvido(a.hipercardGeral),
                      {{"Geral", "CodigoEstabelecimento", std::nullopt}});
    return;
  }
  unlink(a.HipercardEmpresa(empresa).c_str());
}

std::string retira_separadores(std::string_view texto) {
  std::string r;
  for (char c : texto)
    if (c != '.' && c != ',') r.push_back(c);
  return r;
}

// Reads the digits as hundredths, whatever separators were typed: "1234567" becomes "12.345,67"
// and "5" becomes "0,05".
std::string formata_valor(std::string_view texto) {
  const std::string s = retira_separadores(texto);
  const size_t zeros = s.find_first_not_of('0');
  // Empty text and text of zeros alone both give an empty result, not "0,00".
  if (zeros == std::string::npos) return {};
  const std::string d = s.substr(zeros);
  const size_t n = d.size();
  if (n == 1) return "0,0" + d;
  if (n == 2) return "0," + d;
  const std::string inteiro = d.substr(0, n - 2);
  std::string r;
  for (size_t i = 0; i < inteiro.size(); ++i) {
    // A dot goes in where the digits still to come are a multiple of three: in "12345", at i = 2,
    // three remain, giving "12.345". The i > 0 test keeps "123" from starting with a dot.
    if (i > 0 && (inteiro.size() - i) % 3 == 0) r.push_back('.');
    r.push_back(inteiro[i]);
  }
  return r + "," + d.substr(n - 2);
}
