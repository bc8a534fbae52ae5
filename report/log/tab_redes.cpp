/*
 * Loads the sections of an INI file into two flat arrays tied by index, then finds which product
 * name fits a log record's card and function code. LeCodRedeIni appends a section's types as one
 * unbroken run through IncluiDadosTabBins, which has VerificaQtdeBins cut the pattern text, so a
 * network reaches its types with a first index and a count. ProcuraBinRede walks that run and
 * takes a type when NomeProdutoCartao accepts the card and TipoBinConfere the function code. The
 * loading methods share the cursors proximaRede_ and proximoTipo_, so a second load without Limpa
 * appends after the first.
 */
#include "report/log/tab_redes.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "report/log/textos.h"

namespace {

// Pads to three digits, 4 giving "004". Loader and lookup both build network codes here, so the
// codes can be compared as text.
std::string TresDigitos(unsigned n) {
  char b[16];
  std::snprintf(b, sizeof b, "%03u", n);
  return b;
}

// A section names a network only as a decimal number of a network byte: "1004" would
// otherwise be cut into another network's code.
bool NumeroRede(const std::string& secao, unsigned& n) {
  if (secao.empty() || !SoDigitos(secao)) return false;
  n = 0;
  for (char ch : secao) {
    n = n * 10 + static_cast<unsigned>(ch - '0');
    // Testing after each digit keeps n at 2559 or less, so a long run of digits cannot wrap round
    // into a valid number.
    if (n > 255) return false;
  }
  return true;
}

// The value of a key of the section's lines, as the profile reader gives it: the first
// line of that key (without letter case) wins; a missing key is "".
std::string Valor(const std::vector<LinhaChave>& linhas, const std::string& chave) {
  for (const LinhaChave& l : linhas)
    if (strcasecmp(l.chave.c_str(), chave.c_str()) == 0) return l.valor;
  return "";
}

}  // namespace

TabelaRedesBins::TabelaRedesBins(const PoliticaEdicao& politica) : politica_(politica) { Limpa(); }

void TabelaRedesBins::Limpa() {
  // One element more than the maximum, because entries are numbered from 1 and index kMaxRedes
  // must exist.
  redes_.assign(kMaxRedes + 1, EntradaRede{});
  EntradaBins branca;
  branca.nome.assign(politica_.larguraNomeCartao, ' ');
  branca.padroes.assign(politica_.slotsPadroes, std::string());
  bins_.assign(kMaxTipos + 1, branca);
  proximaRede_ = proximoTipo_ = 1;
  RedesRecusadas = TiposRecusados = PadroesRecusados = 0;
}

void TabelaRedesBins::LeCodRedeIni(const std::string& arquivo) {
  const CaminhoResolvido ini(arquivo);
  if (ExisteArquivo(ini) == 0) return;
  for (const std::string& secao : PerfilListaNomes(ini, nullptr)) {
    if (secao == "Geral" || secao == "ConsultaCartao") continue;
    unsigned numero;
    // `numero` has no value until NumeroRede returns true, so the test must stay ahead of its use.
    if (!NumeroRede(secao, numero)) continue;
    if (proximaRede_ > kMaxRedes) {
      // Going on instead of stopping lets each further network section be counted as refused.
      ++RedesRecusadas;
      continue;
    }
    // One read of the section; its keys are then looked up as the profile reader would.
    const std::vector<LinhaChave> linhas = PerfilLeLinhasSecao(ini, secao);
    EntradaRede& rede = redes_[proximaRede_];
    rede.codigo = TresDigitos(numero);
    // Taken before the section's types are stored: if the first network has 3 types, it holds 1
    // and 3, and the next one starts at 4.
    rede.primeiroTipo = static_cast<int32_t>(proximoTipo_);
    int32_t tipos = 0;
    for (unsigned nnn = 1;; ++nnn) {
      const std::string sufixo = TresDigitos(nnn);
      const std::string tipo = Valor(linhas, "Tipo_" + sufixo);
      // Types must be numbered from 001 without a gap: a missing or empty Tipo_003 ends the
      // section even when Tipo_004 exists.
      if (tipo.empty()) break;
      if (IncluiDadosTabBins(tipo, Valor(linhas, "Nome_" + sufixo), Valor(linhas, "Bins_" + sufixo)))
        ++tipos;
    }
    rede.qtdeTipos = tipos;
    ++proximaRede_;
  }
}

bool TabelaRedesBins::IncluiDadosTabBins(std::string_view tipo, std::string_view nome,
                                         std::string_view bins) {
  if (proximoTipo_ > kMaxTipos) {
    ++TiposRecusados;
    return false;
  }
  EntradaBins& e = bins_[proximoTipo_];
  e.tipo = tipo.empty() ? ' ' : tipo[0];
  e.nome = std::string(nome.substr(0, politica_.larguraNomeCartao));
  e.nome.resize(politica_.larguraNomeCartao, ' ');
  e.qtdePadroes = VerificaQtdeBins(bins.substr(0, kTamBins), e);
  ++proximoTipo_;
  return true;
}

int TabelaRedesBins::VerificaQtdeBins(std::string_view bins, EntradaBins& entrada) {
  entrada.padroes.assign(politica_.slotsPadroes, std::string());
  size_t n = 0, i = 0;
  // Each ';' ends a piece; the text after the last one is a piece unless it is empty.
  while (i < bins.size()) {
    size_t j = bins.find(';', i);
    if (j == std::string_view::npos) j = bins.size();
    if (n < entrada.padroes.size())
      entrada.padroes[n++] = std::string(bins.substr(i, std::min(j - i, kTamPadrao)));
    else
      ++PadroesRecusados;
    // Steps over the ';', or past the end after the last piece. "12;34;" gives two pieces, while
    // "12;;34" gives three, the middle one empty.
    i = j + 1;
  }
  return static_cast<int>(n);
}

bool TabelaRedesBins::NomeProdutoCartao(std::string_view cartaoBruto, std::string_view padrao) {
  const std::string cartao = Apara(cartaoBruto);
  if (const size_t traco = padrao.rfind('-'); traco != std::string_view::npos) {
    const std::string_view baixo = padrao.substr(0, traco), alto = padrao.substr(traco + 1);
    if (cartao.size() < baixo.size()) return false;
    const std::string_view inicio = std::string_view(cartao).substr(0, baixo.size());
    // Compared as text, which is numeric order when both limits have the same number of digits:
    // for "4000-4999", a card starting 4512 matches.
    return inicio >= baixo && inicio <= alto;
  }
  if (const size_t asterisco = padrao.find('*'); asterisco != std::string_view::npos) {
    // The lengths are checked first because taking the last two characters of a shorter text would
    // start before its beginning. "4512***89" needs 4512 in front and 89 at the end; the card's
    // length in between is not compared.
    if (cartao.size() < 2 || padrao.size() < 2 || cartao.size() < asterisco) return false;
    return cartao.compare(0, asterisco, padrao.substr(0, asterisco)) == 0 &&
           cartao.compare(cartao.size() - 2, 2, padrao.substr(padrao.size() - 2)) == 0;
  }
  return cartao.size() >= padrao.size() && cartao.compare(0, padrao.size(), padrao) == 0;
}

bool TabelaRedesBins::TipoBinConfere(size_t k, int f) const {
  if (k < 1 || k > kMaxTipos) return false;
  switch (bins_[k].tipo) {
    case 'C': return (f >= 0x30 && f <= 0x3F) || f == 29 || f == 64 || f == 65;
    case 'D': return f >= 0x20 && f <= 0x2F;
    case 'P': return f >= 0xA0 && f <= 0xAF;
    default: return false;
  }
}

bool TabelaRedesBins::ProcuraBinRede(const RegistroLog& r, CamposRegistro& c) const {
  const std::string codigo = TresDigitos(r.Rede());
  size_t fim = 1;  // entries in use: 1 .. fim - 1
  bool temRede = false;
  // Entries are filled without gaps, so the first blank code ends the table. The scan does not
  // stop at a match because the search below needs `fim`.
  for (; fim <= kMaxRedes && !Apara(redes_[fim].codigo).empty(); ++fim) temRede |= redes_[fim].codigo == codigo;
  // Most records' networks have no section: their card is not worked out here.
  if (!temRede) return false;
  ExtraiCartao(r, c);
  const std::string cartao = Apara(c.CartaoAlinhado);
  if (cartao.empty()) return false;
  const int funcao = r.Byte(kCampoCodigoFuncao);
  bool achou = false;
  for (size_t i = 1; i < fim; ++i) {
    const EntradaRede& rede = redes_[i];
    // Sections "4" and "004" both become code "004", so the search goes on through later entries
    // of the same code.
    if (rede.codigo != codigo) continue;
    for (int32_t t = 0; t < rede.qtdeTipos; ++t) {
      const size_t k = static_cast<size_t>(rede.primeiroTipo + t);
      if (k < 1 || k > kMaxTipos) break;
      const EntradaBins& tipo = bins_[k];
      const size_t padroes = std::min(static_cast<size_t>(tipo.qtdePadroes), tipo.padroes.size());
      for (size_t p = 0; p < padroes; ++p)
        if (NomeProdutoCartao(cartao, tipo.padroes[p]) && TipoBinConfere(k, funcao)) {
          c.NomeProduto = tipo.nome;
          achou = true;
        }
    }
  }
  return achou;
}

std::vector<std::string> TabelaRedesBins::NomesCombo() const {
  std::vector<std::string> nomes;
  for (size_t k = 1; k <= politica_.entradasComboNomes && k <= kMaxTipos; ++k) {
    // A type stored with an empty name ends the list here, even if named types follow it.
    if (Apara(bins_[k].nome).empty()) break;
    nomes.push_back(bins_[k].nome);
  }
  return nomes;
}
