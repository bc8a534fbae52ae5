/*
 * Builds the lines of a report page and hands them one by one to a SaidaLinhas, which decides
 * whether they are written or drawn. The texts are composed first, then cleaned by SemControles or
 * TextoRtf, and only then sent. Each page header advances the sink's page counter itself, and
 * stops at the first line the sink refuses.
 */
#include "report/log/linhas_relatorio.h"

namespace {

// Takes an unsigned char because a signed one would make bytes from 0x80 up negative, and accented
// letters would be blanked as controls.
bool Controle(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A type without a name gives an empty text, not null, because the result initialises a
// std::string.
const char* NomeTipo(int tipo) {
  switch (tipo) {
    case 1: return "Todas as transacoes";
    case 2: return "Compras (debito e credito)";
    case 3: return "Compras Debito";
    case 4: return "Compras Credito";
    case 5: return "Cancelamentos";
    case 6: return "Nao validadas";
    case 7: return "Negadas";
    case 8: return "Manutencao de pendencias";
    case 9: return "Resumo de Movimento";
    case 13: return "Pagamentos";
    default: return "";
  }
}

// Headings carry their own CR LF. It is removed where the sink is asked for the line end, which
// would otherwise come twice.
std::string SemFimDeLinha(std::string_view l) {
  while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
  return std::string(l);
}

// The four heading lines of a listing page: underline, title rows, underline. A file
// takes each whole (its CR LF included); a printer its pass's slice, as a line.
bool GravaTitulos(SaidaLinhas& saida, const TitulosColunas& t, bool rtf) {
  for (const std::string* l : {&t.sublinhado, &t.linha1, &t.linha2, &t.sublinhado}) {
    bool ok;
    if (rtf)
      ok = saida.imprime_linha(LinhaRtf(SemFimDeLinha(*l)), true);
    else if (saida.ModoImpressora())
      ok = saida.imprime_linha(saida.FatiaDoPasse(SemFimDeLinha(*l)), true);
    else
      ok = saida.imprime_linha(*l, false);
    if (!ok) return false;
  }
  return true;
}

}  // namespace

// One byte is replaced by one byte, so the length and the column alignment stay as they were.
std::string SemControles(std::string_view texto) {
  std::string s(texto);
  for (char& c : s)
    if (Controle(static_cast<unsigned char>(c))) c = ' ';
  return s;
}

std::string TextoRtf(std::string_view texto) {
  std::string s;
  s.reserve(texto.size());
  for (char c : texto) {
    if (Controle(static_cast<unsigned char>(c))) c = ' ';
    // "a{b" becomes "a\{b". Bytes from 0x80 up pass unescaped, as the prologue declares code page
    // 1252.
    if (c == '\\' || c == '{' || c == '}') s += '\\';
    s += c;
  }
  return s;
}

std::string LinhaRtf(std::string_view texto) {
  std::string s = "\\par";
  // "abc" gives "\par abc"; an empty text gives "\par " and never reaches front().
  if (texto.empty() || texto.front() != ' ') s += ' ';
  return s + TextoRtf(texto);
}

// The result is a view of the caller's bytes and lives no longer than they do.
std::string_view CortaLinhaMatricial(std::string_view linha) { return linha.substr(0, kMaxLinhaMatricial); }

bool GravaPrologoRtf(SaidaLinhas& saida) {
  return saida.imprime_linha(kPrologoRtf1, true) && saida.imprime_linha(kPrologoRtf2, true);
}

std::string det_tipo_da_transacao(const FiltroTitulo& f) {
  std::string t = NomeTipo(f.tipo);
  if (f.empresa != "TODAS") t += " - Empresa [" + f.empresa + "]";
  if (f.pdv != "TODOS") t += " - PDV [" + f.pdv + "]";
  if (f.produto != "TODOS") t += " - Produto [" + f.produto + "]";
  if (!f.cartao.empty()) t += " - Cartao [" + f.cartao + "]";
  if (f.tipo != 9 && !f.classificacao.empty()) t += " Classificacao por " + f.classificacao;
  return t;
}

std::string LinhaLojaCabecalho(const DadosCabecalho& d) {
  std::string l = "Loja [" + d.loja.substr(0, 5) + "] - Data da impressao " + d.dataImpressao + " - " +
                  d.horaImpressao + " - Data do movimento " + d.dataMovimento;
  if (d.intervalo && d.edicao->horaNoCabecalho) l += " - Hora - " + d.horaInicial + " \xE0s " + d.horaFinal;
  if (d.redes) l += " - Roteamento por : " + d.rede;
  return l;
}

bool GravaCabecalhoRelat(SaidaLinhas& saida, const DadosCabecalho& d, const TitulosColunas& titulos) {
  // Counted before anything is written: the first header shows page 1, and a header that fails has
  // still used its number.
  ++saida.Pagina;
  const std::string pagina = " - pagina [" + std::to_string(saida.Pagina) + "]";
  // The literal is split after \xF5 because the "e" that follows is a hex digit and would be read
  // as part of the escape.
  if (!saida.imprime_linha(SemControles("Relatorios de Transa\xE7\xF5" "es do Zelto  - Versao " + d.versao + pagina),
                           true) ||
      !saida.imprime_linha(SemControles(LinhaLojaCabecalho(d)), true) ||
      !saida.imprime_linha(SemControles(d.titulo), true))
    return false;
  if (d.resumo) return saida.imprime_linha("", true);
  if (saida.ModoImpressora() && !saida.imprime_linha("", true)) return false;
  return GravaTitulos(saida, titulos, false);
}

bool GravaCabecalhoRelat_rtf(SaidaLinhas& saida, const DadosCabecalho& d, const TitulosColunas& titulos) {
  ++saida.Pagina;
  // The control words stay outside TextoRtf, which would escape their backslashes and print them
  // as text.
  const std::string inicio = saida.Pagina == 1 ? "\\par " : "\\par \\page ";
  if (!saida.imprime_linha(inicio + TextoRtf(d.edicao->cabecalhoRtf + d.versao + " - pagina [" +
                                             std::to_string(saida.Pagina) + "]"),
                           true) ||
      !saida.imprime_linha("\\par " + TextoRtf(LinhaLojaCabecalho(d)), true) ||
      !saida.imprime_linha("\\par " + TextoRtf(d.titulo), true) || !saida.imprime_linha("\\par", true))
    return false;
  if (d.resumo) return true;
  return GravaTitulos(saida, titulos, true);
}
