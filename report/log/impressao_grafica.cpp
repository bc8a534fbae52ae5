/*
 * Draws the report page by page through the Impressora interface, and counts its pages by running
 * the same prints on an implementation that only counts. ImprimeRelatorio chooses between the
 * summary, the sorted file and the grid. The two listings run one job per pass through
 * SaidaImpressora, which holds the line counter, the column cuts and the page headers. Setting the
 * counter to the page limit beforehand makes the first line open the first page. The listings
 * gather drawing failures in a flag and carry on, while the summary stops at the first one.
 */
#include "report/log/impressao_grafica.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "report/log/passos_listagem.h"
#include "report/log/saida_arquivo.h"

namespace {

constexpr int kInicioListagem = 52;  // line counter's start and page limit of a listing
constexpr int kLimiteTotais = 44;    // the totals panel goes to a new page from here
constexpr int kInicioResumo = 70;    // the same for the summary
constexpr size_t kCorteResumo = 132;

std::string_view SemCrLf(std::string_view l) {
  while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.remove_suffix(1);
  return l;
}

bool Contem(std::string_view linha, std::string_view texto) { return linha.find(texto) != std::string_view::npos; }

// The printer as the writers' line sink: each line is drawn at the line counter, which
// then moves on; the page headers' column headings come out sliced for the pass.
class SaidaImpressora : public SaidaLinhas {
 public:
  SaidaImpressora(Impressora& impressora, int passe) : impressora_(impressora), passe_(passe) {}

  bool imprime_linha(std::string_view linha, bool) override {
    const bool ok = impressora_.DesenhaLinha(Linha, SemControles(SemCrLf(linha)));
    // The counter moves on even when drawing failed, so the page breaks stay where they would have
    // been.
    ++Linha;
    return ok;
  }
  bool ModoImpressora() const override { return true; }
  std::string FatiaDoPasse(std::string_view linha) const override { return FatiaDaLinha(linha, inicios, passe_); }
  bool Fatia(std::string_view linha) { return imprime_linha(FatiaDoPasse(linha), true); }

  // A page header at the top of a page: a new page first when one was printed already.
  bool Cabecalho(const DadosCabecalho& d, const TitulosColunas& t) {
    // IniciaTrabalho already opened the first page, so only later headers eject one. The counter
    // goes back to 1 before the header is written, because the header's own lines are drawn at it.
    const bool ok = Pagina == 0 || impressora_.NovaPagina();
    Linha = 1;
    return GravaCabecalhoRelat(*this, d, t) && ok;
  }

  std::vector<size_t> inicios;  // where the pass's columns start (FatiaDaLinha)

 private:
  Impressora& impressora_;
  int passe_;
};

// Counts the pages a print would give: a job's first page once something is drawn on
// it, then every new page.
class ImpressoraContadora : public Impressora {
 public:
  bool IniciaTrabalho() override {
    desenhou_ = false;
    return true;
  }
  bool NovaPagina() override {
    ++paginas;
    return true;
  }
  bool DesenhaLinha(int, std::string_view) override {
    // A job's open page counts only once something is drawn on it. A job that draws and then asks
    // for two new pages gives 3.
    if (!desenhou_) ++paginas;
    desenhou_ = true;
    return true;
  }
  bool EncerraTrabalho() override { return true; }
  int paginas = 0;

 private:
  bool desenhou_ = false;
};

DadosCabecalho DadosParaContar(const ExecucaoListagem& ex) {
  DadosCabecalho d;
  // Only the kind of report is set; the other header fields keep their defaults, as the counting
  // printer throws the drawn text away.
  d.resumo = ex.TipoRelatorio == 9;
  return d;
}

// Where columns 13, 25 ... start in a line of the sorted file's layout: its headings
// are built from the layout's titles as a grid row is (the widths are the fields'),
// and column 13 starts where the sorted listing says.
std::vector<size_t> IniciosDaOrdenada(const ExecucaoListagem& ex) {
  std::vector<size_t> inicios;
  size_t tamanho = 0;
  const LayoutGrade& layout = ex.Layout;
  for (int c = 0; c < layout.ColCount; ++c) {
    // Taken before the column's own blank is added, and 1-based: if the first 12 columns fill 100
    // characters, column 13 starts at 101.
    if (c > 0 && c % kColunasPorPasse == 0) inicios.push_back(tamanho + 1);
    const std::string titulo = static_cast<size_t>(c) < layout.titulo0.size() ? layout.titulo0[static_cast<size_t>(c)] : "";
    tamanho += 1 + formata_coluna(layout, c, titulo).size();
  }
  // Only the first cut is replaced by the sorted listing's own figure; later ones stay as computed
  // from the titles.
  if (!inicios.empty() && ex.Ordenada.PosicaoColuna13 > 0) inicios[0] = static_cast<size_t>(ex.Ordenada.PosicaoColuna13);
  return inicios;
}

}  // namespace

int QtdePassesImpressao(const LayoutGrade& layout) {
  // Rounds up: 12 columns give 1 pass, 13 give 2 and 25 give 3. No columns would give 0, which is
  // raised to 1 below.
  const int passes = (layout.ColCount + kColunasPorPasse - 1) / kColunasPorPasse;
  return passes > 0 ? passes : 1;
}

std::string FatiaDaLinha(std::string_view linha, const std::vector<size_t>& inicios, int passe) {
  linha = SemCrLf(linha);
  // 0-based: pass p prints [inicio(p), fim(p)).
  const size_t p = passe > 0 ? static_cast<size_t>(passe) : 1;
  // With starts 101 and 181, pass 1 takes offsets 0 to 99, pass 2 takes 100 to 179 and pass 3 the
  // rest. A pass beyond the last start begins at the line's end and so gets nothing.
  const size_t inicio = p == 1 ? 0 : (p - 2 < inicios.size() ? inicios[p - 2] - 1 : linha.size());
  const size_t fim = p - 1 < inicios.size() ? inicios[p - 1] - 1 : linha.size();
  // A line too short to reach this pass gives an empty text. It is still drawn and counted, which
  // keeps the rows of all passes at the same height on their pages.
  if (inicio >= linha.size() || fim <= inicio) return "";
  return std::string(linha.substr(inicio, fim - inicio));
}

std::string LinhaImpressaoGrade(const ExecucaoListagem& ex, int linha, std::vector<size_t>& inicios) {
  inicios.clear();
  std::string l;
  for (int c = 0; c < ex.Grade.ColCount; ++c) {
    if (c > 0 && c % kColunasPorPasse == 0) inicios.push_back(l.size() + 1);
    l += ' ';
    l += formata_coluna(ex.Layout, c, ex.Grade.Vista(linha, c));
  }
  return l;
}

TitulosColunas monta_cabecalho_impressao(const ExecucaoListagem& ex, size_t& tamanhoLinha) {
  // The text listing's member builds its columns the same way (blank, cell, blank).
  return TitulosDaGrade(ex, kMembrosSaida[3], tamanhoLinha);
}

bool imprime_grade(const ExecucaoListagem& ex, const DadosCabecalho& d, Impressora& impressora) {
  size_t tamanho = 0;
  const TitulosColunas t = monta_cabecalho_impressao(ex, tamanho);
  const int passes = QtdePassesImpressao(ex.Layout);
  bool ok = true;
  for (int passe = 1; passe <= passes; ++passe) {
    if (!impressora.IniciaTrabalho()) return false;
    SaidaImpressora s(impressora, passe);
    s.Linha = kInicioListagem;
    for (int linha = 2; linha < ex.Grade.RowCount(); ++linha) {
      // The row is built before the header test because it also fills s.inicios, which the header
      // needs to slice its column headings.
      const std::string l = LinhaImpressaoGrade(ex, linha, s.inicios);
      // In these chains the call stands before `ok`, so that an earlier failure does not skip it
      // through short-circuiting.
      if (s.Linha >= kInicioListagem) ok = s.Cabecalho(d, t) && ok;
      ok = s.Fatia(l) && ok;
    }
    // A grid without records has opened no page by now, so the header is printed here to put the
    // underline on a proper page.
    if (s.Pagina == 0) ok = s.Cabecalho(d, t) && ok;
    ok = s.Fatia(t.sublinhado) && ok;
    // The totals go out once, in the first pass, and whole: they are not laid out in columns, so
    // imprime_linha is used instead of Fatia.
    if (passe == 1 && !ex.ListBox_totais.empty()) {
      // Tested once before the panel, so no page break is inserted between its lines.
      if (s.Linha >= kLimiteTotais) ok = s.Cabecalho(d, t) && ok;
      for (const std::string& total : ex.ListBox_totais) ok = s.imprime_linha(total, true) && ok;
    }
    ok = impressora.EncerraTrabalho() && ok;
  }
  return ok;
}

bool imprime_arquivo(const ExecucaoListagem& ex, const DadosCabecalho& d, Impressora& impressora) {
  const ListagemOrdenada& o = ex.Ordenada;
  // Having no file or no record length is not a printer failure, hence true.
  if (o.ArquivoListagemOrdenada().empty() || o.TamanhoLinhaTmp <= 0) return true;
  const size_t tamanho = static_cast<size_t>(o.TamanhoLinhaTmp);
  const TitulosColunas t = TitulosDaOrdenada(o);
  const std::vector<size_t> inicios = IniciosDaOrdenada(ex);
  const int passes = QtdePassesImpressao(ex.Layout);
  bool ok = true;
  for (int passe = 1; passe <= passes; ++passe) {
    FILE* f = nullptr;
    // The file is opened anew for each pass, so each reads from its start. O_NOFOLLOW makes the
    // open fail on a symbolic link, and if fdopen fails the descriptor has no stream to close it
    // and is closed by hand.
    const int fd = ::open(o.ArquivoListagemOrdenada().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0 && (f = ::fdopen(fd, "rb")) == nullptr) ::close(fd);
    if (f == nullptr) continue;  // this pass prints nothing
    if (!impressora.IniciaTrabalho()) {
      std::fclose(f);
      return false;
    }
    SaidaImpressora s(impressora, passe);
    s.inicios = inicios;
    s.Linha = kInicioListagem;
    std::string linha(tamanho, '\0');
    size_t lidos;
    // The file is read in records of fixed length, not by line ends. The last may be shorter, so
    // the view takes only the bytes read.
    while ((lidos = std::fread(linha.data(), 1, tamanho, f)) > 0) {
      const std::string_view l(linha.data(), lidos);
      // A record with this text starts a new page even when the current one has room.
      if (s.Linha >= kInicioListagem || Contem(l, "Classificacao por")) ok = s.Cabecalho(d, t) && ok;
      // The underline goes above the quantity line, closing the rows before it.
      if (Contem(l, "Quantidade")) ok = s.Fatia(t.sublinhado) && ok;
      ok = s.Fatia(l) && ok;
    }
    std::fclose(f);
    ok = impressora.EncerraTrabalho() && ok;
  }
  return ok;
}

bool direciona_resumo_para_impressora(const ExecucaoListagem& ex, const DadosCabecalho& d, Impressora& impressora) {
  SaidaImpressora s(impressora, 1);
  const TitulosColunas semTitulos;
  s.Linha = kInicioResumo;
  for (const std::string& linha : ex.ListBox_RESUMO) {
    const std::string_view l = std::string_view(linha).substr(0, kCorteResumo);
    if ((s.Linha == kInicioResumo || Contem(l, "Empresa  Instituicao")) && !s.Cabecalho(d, semTitulos)) return false;
    if (!s.imprime_linha(l, true)) return false;
  }
  return true;
}

bool HaDadosParaImpressao(const ExecucaoListagem& ex) {
  return ex.TipoRelatorio == 9 ? !ex.ListBox_RESUMO.empty() : !ver_se_grade_vazia(ex);
}

bool ImprimeRelatorio(const ExecucaoListagem& ex, const DadosCabecalho& d, Impressora& impressora) {
  if (ex.TipoRelatorio == 9) {
    if (!impressora.IniciaTrabalho()) return false;
    const bool ok = direciona_resumo_para_impressora(ex, d, impressora);
    // The job is closed even after a failed line, which is why EncerraTrabalho stands before `ok`.
    return impressora.EncerraTrabalho() && ok;
  }
  if (!ver_se_classifica(ex).empty()) return imprime_arquivo(ex, d, impressora);
  return imprime_grade(ex, d, impressora);
}

int QtdePaginasImpressao(const ExecucaoListagem& ex) {
  ImpressoraContadora contadora;
  ImprimeRelatorio(ex, DadosParaContar(ex), contadora);
  return contadora.paginas;
}

int calcula_qtd_paginas(const ExecucaoListagem& ex) {
  ImpressoraContadora contadora;
  imprime_arquivo(ex, DadosParaContar(ex), contadora);
  return contadora.paginas;
}

std::string TextoConfirmaImpressao(int paginas) {
  // Each hex escape takes in all hex digits that follow it. Here the next letters (g, o, r) are
  // none, but one from a to f would need the literal split.
  return "Total de p\xE1ginas a imprimir : " + std::to_string(paginas) +
         " . Confirma impress\xE3o do relat\xF3rio?";
}

bool ConfirmaImpressao(ExecucaoListagem& ex) {
  // The count runs the entire print first, reading the sorted file when one is used, so the
  // question comes only after that work.
  const CaixaMensagem caixa{ex.Edicao.tituloMensagens, TextoConfirmaImpressao(QtdePaginasImpressao(ex)),
                            IconeDialogo::Nenhum, BotoesDialogo::SimNao};
  return ex.Mensagem(caixa) == RespostaDialogo::Sim;
}
