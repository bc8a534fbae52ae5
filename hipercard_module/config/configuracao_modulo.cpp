/*
 * Reads a company's parameters and switches from the ini files and packs them into the fixed byte
 * block used for the current company. LeParametrosEmpresa fills the numbers and the establishment
 * code, LeTransacoesHabilitadas adds the switches as characters, and BlocoParametros lays out the
 * result. Both readers must have run on the same ParametrosEmpresa before it is packed. The path
 * functions choose the settings file, by mode for a load and by existence for a reload.
 */
#include "hipercard_module/config/configuracao_modulo.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "basico/ini.h"
#include "basico/os2/arquivo.h"
#include "hipercard_module/config/configuracao_inicial.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"

namespace {

// Text buffer of the switch reads: at most 19 characters.
constexpr size_t kTamTextoChave = 20;

// `tamanho` counts the closing NUL, so a caller wanting n characters passes n + 1.
std::string LeTexto(const char* secao, const char* chave, const char* padrao,
                    const std::string& arquivo, size_t tamanho) {
  std::vector<char> buffer(tamanho, 0);
  LeIniString(secao, chave, padrao, buffer.data(), buffer.size(), arquivo.c_str());
  return std::string(buffer.data());
}

// The code becomes a directory name as it stands, so it must have been validated before.
std::string ArquivoProprio(std::string_view empresa, const char* nome) {
  return "\\zelto\\config\\empresas\\" + std::string(empresa) + "\\" + nome;
}

// One [Credito] switch: the company's own file first (multi-company), else the general
// file with the key's default.
std::string LeChaveHabilitada(std::string_view empresa, bool multiEmpresa, const char* chave,
                              const char* padrao) {
  // The company's file is read with an empty default, so that a missing key shows as empty and the
  // general file is asked. With CreditoVista absent from the first and "N" in the second the
  // result is "N"; absent from both, it is the default "S".
  std::string valor;
  if (multiEmpresa)
    valor = LeTexto("Credito", chave, "", ArquivoProprio(empresa, "hipercard.ini"), kTamTextoChave);
  if (valor.empty()) valor = LeTexto("Credito", chave, padrao, kArquivoHipercard, kTamTextoChave);
  return valor;
}

// A numeric switch: right-aligned in the default's width, filled with '0'; a longer text
// keeps its first characters.
template <size_t N>
void Numerico(const std::string& valor, std::array<char, N>& destino) {
  // With two places "6" becomes "06", "123" becomes "12" and an empty text "00". The characters
  // are not checked to be digits.
  destino.fill('0');
  if (valor.size() >= N) {
    std::copy_n(valor.begin(), N, destino.begin());
    return;
  }
  std::copy(valor.begin(), valor.end(), destino.begin() + (N - valor.size()));
}

// Only the first letter counts: "Sim" gives '1', but so does no digit, and "1" gives '0'.
char SimNao(const std::string& valor) {
  return !valor.empty() && (valor[0] == 'S' || valor[0] == 's') ? '1' : '0';
}

// Unlike SimNao this accepts the digit 1 but not a small 's'.
char UmOuS(const std::string& valor) {
  return !valor.empty() && (valor[0] == '1' || valor[0] == 'S') ? '1' : '0';
}

}  // namespace

// The block starts zeroed, so a short establishment code is followed by NUL bytes. The switches
// are copied as characters, '0' or '1', not as numbers.
std::array<uint8_t, kTamParametrosEmpresa> BlocoParametros(const ParametrosEmpresa& p) {
  std::array<uint8_t, kTamParametrosEmpresa> b{};
  b[kParamCodigoMoeda] = p.codigoMoeda;
  b[kParamNumeroParcelas] = p.numeroParcelas;
  wire::GravaU16(b, kParamTaxaServico, p.taxaServico);
  b[4] = p.liberaBloqueioCodigo03;
  b[5] = p.liberaBloqueioTrnDuplicada;
  const auto ticket = static_cast<uint32_t>(p.habilitaTicketReduzido);
  // Low byte first, whatever the machine's order: 1 is stored as 1, 0, 0, 0.
  for (size_t i = 0; i < 4; ++i) b[6 + i] = static_cast<uint8_t>(ticket >> (8 * i));
  for (size_t i = 0; i < kTamEstabelecimento && i < p.codigoEstabelecimento.size(); ++i)
    b[kParamEstabelecimento + i] = static_cast<uint8_t>(p.codigoEstabelecimento[i]);
  b[kParamCapturaTaxaDeServico] = static_cast<uint8_t>(p.capturaTaxaDeServico);
  std::copy(p.taxaServicoTexto.begin(), p.taxaServicoTexto.end(), b.begin() + kParamTaxaServicoTexto);
  std::copy(p.numeroParcelasTexto.begin(), p.numeroParcelasTexto.end(),
            b.begin() + kParamNumeroParcelasTexto);
  b[kParamCreditoVista] = static_cast<uint8_t>(p.creditoVista);
  b[kParamParceladoJurosEstabelecimento] = static_cast<uint8_t>(p.parceladoJurosEstabelecimento);
  b[kParamParceladoJurosEmissor] = static_cast<uint8_t>(p.parceladoJurosEmissor);
  b[kParamCancelamento] = static_cast<uint8_t>(p.cancelamento);
  b[kParamPreAutorizacao] = static_cast<uint8_t>(p.preAutorizacao);
  b[kParamCapturaCodigoSeguranca] = static_cast<uint8_t>(p.capturaCodigoSeguranca);
  return b;
}

// An empty code also counts as null, as all_of is true for an empty range.
bool EstabelecimentoNulo(std::string_view codigo) {
  return std::all_of(codigo.begin(), codigo.end(), [](char c) { return c == '0'; });
}

std::string ArquivoParametrosEmpresa(std::string_view empresa, bool multiEmpresa) {
  if (!multiEmpresa) return kArquivoHipercard;
  return ArquivoProprio(empresa, "hipercard.ini");
}

// The multi-company mode plays no part here: the company's own file is taken whenever it exists.
// The second member is the section LeParametrosEmpresa searches for the ticket setting.
ArquivoRecarga ArquivoParametrosRecarga(std::string_view empresa) {
  std::string proprio = ArquivoProprio(empresa, "hipercard.ini");
  if (ExisteArquivo(proprio) != 0) return {std::move(proprio), std::string(empresa)};
  return {kArquivoHipercard, std::string(kEmpresaZeros)};
}

void LeParametrosEmpresa(const std::string& arquivo, ParametrosEmpresa& p,
                         std::string_view empresa) {
  const char* nome = arquivo.c_str();
  // The casts keep the low bits only: a NumeroParcelas of 300 ends up as 44 in its 8 bits.
  p.codigoMoeda = static_cast<uint8_t>(LeIniInt("Credito", "CodigoMoeda", 0, nome));
  p.taxaServico = static_cast<uint16_t>(LeIniInt("Credito", "TaxaServico", 0, nome));
  p.numeroParcelas = static_cast<uint8_t>(LeIniInt("Credito", "NumeroParcelas", 0, nome));
  p.liberaBloqueioCodigo03 =
      static_cast<uint8_t>(LeIniInt("Geral", "LiberaBloqueioCodigo03", 0, kArquivoZeltoCfg));
  p.liberaBloqueioTrnDuplicada =
      static_cast<uint8_t>(LeIniInt("Geral", "LiberaBloqueioTrnDuplicada", 0, kArquivoHipercard));

  const std::string secao(empresa);
  // Three places are asked in turn: the company's section of the general file, zeltocfg.ini, then
  // `arquivo`. -1 marks a missing key, so a -1 written in the first two is passed over as well,
  // while a 0 there is final.
  int ticket = LeIniInt(secao.c_str(), "HabilitaTicketReduzido", -1, kArquivoHipercard);
  if (ticket == -1) ticket = LeIniInt("Config", "HabilitaTicketReduzido", -1, kArquivoZeltoCfg);
  if (ticket == -1) ticket = LeIniInt("Geral", "HabilitaTicketReduzido", 0, nome);
  p.habilitaTicketReduzido = ticket;

  std::string codigo = LeTexto("Geral", "CodigoEstabelecimento", "", arquivo,
                               kTamEstabelecimento + 1);
  // The zeros must come before the padding: an empty setting filled with spaces would not be
  // recognised by EstabelecimentoNulo. A shorter code is padded on the right, "123" with twelve
  // spaces.
  if (codigo.empty()) codigo.assign(kTamEstabelecimento, '0');
  codigo.resize(kTamEstabelecimento, ' ');
  p.codigoEstabelecimento = codigo;
}

void LeTransacoesHabilitadas(std::string_view empresa, bool multiEmpresa, ParametrosEmpresa& p) {
  auto le = [&](const char* chave, const char* padrao) {
    return LeChaveHabilitada(empresa, multiEmpresa, chave, padrao);
  };
  p.capturaTaxaDeServico = UmOuS(le("CapturaTaxaDeServico", "0"));
  p.capturaCodigoSeguranca = UmOuS(le("CapturaCodigoSeguranca", "0"));
  // NumeroParcelas and TaxaServico are also read as numbers by LeParametrosEmpresa, with other
  // defaults: a NumeroParcelas missing everywhere gives the number 0 but the text "99".
  Numerico(le("NumeroParcelas", "99"), p.numeroParcelasTexto);
  Numerico(le("TaxaServico", "0000"), p.taxaServicoTexto);
  p.creditoVista = SimNao(le("CreditoVista", "S"));
  p.parceladoJurosEmissor = SimNao(le("ParceladoJurosEmissor", "N"));
  p.parceladoJurosEstabelecimento = SimNao(le("ParceladoJurosEstabelecimento", "N"));
  p.cancelamento = SimNao(le("Cancelamento", "S"));
  p.preAutorizacao = SimNao(le("PreAutorizacao", "N"));
}

bool LeEnviaServicoU(std::string_view empresa) {
  std::string arquivo = ArquivoProprio(empresa, "Zelto.ini");
  // The choice is made per file, not per key: a company file without EnviaServicoU gives "NAO"
  // even if the general file says otherwise.
  if (ExisteArquivo(arquivo) == 0) arquivo = "\\zelto\\config\\Zelto.ini";
  std::string valor = LeTexto("Servicos", "EnviaServicoU", "NAO", arquivo, kTamTextoChave);
  // toupper is defined only for unsigned char values and EOF, hence the inner cast for accented
  // letters.
  for (char& c : valor) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Anything but "NAO" in any mix of cases turns the flag on, "0" included.
  return valor != "NAO";
}
