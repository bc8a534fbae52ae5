/*
 * Turns the bands of an instalment report into pages, the pages into fixed-width text lines, and
 * the lines into a file on disk. ExportaResumoParcelas runs the report, and LinhasTextoParcelas
 * splits its bands with PaginasParcelas, then puts a numbered heading before each page's body. The
 * two placing helpers only append to a line, so a line's fields must be placed from left to right.
 * Pages hold pointers into the band vector, which must therefore outlive them.
 */
#include "report/log/exporta_parcelas.h"

#include "basico/os2/caminho.h"
#include "report/log/saida_arquivo.h"

namespace {

// `texto` from column `col`, one blank after what the line already holds when that
// reaches past the column.
void Coloca(std::string& linha, size_t col, std::string_view texto) {
  if (texto.empty()) return;
  // With `col` 60, a 58-character line is padded to 60 and the text starts there; a 63-character
  // line gets one blank and the text starts at 64, so a long field pushes the next one along
  // instead of being overwritten.
  if (linha.size() < col) linha.resize(col, ' ');
  else if (!linha.empty() && linha.size() > col) linha += ' ';
  linha += texto;
}

// `texto` ending at the line's end (after one blank when the line is already too long).
void ADireita(std::string& linha, std::string_view texto) {
  if (texto.empty()) return;
  const size_t largura = kLarguraParcelas;
  // An 8-character amount on an 80-character line pads it to 92, so the amount ends at 100.
  if (linha.size() + texto.size() < largura) linha.resize(largura - texto.size(), ' ');
  else if (!linha.empty()) linha += ' ';
  linha += texto;
}

std::string SemBrancosNoFim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

}  // namespace

std::vector<PaginaParcelas> PaginasParcelas(const std::vector<BandaParcelas>& bandas) {
  // One page exists from the start, so back() is valid in the loop.
  std::vector<PaginaParcelas> paginas(1);
  for (const BandaParcelas& b : bandas) {
    PaginaParcelas* p = &paginas.back();
    const bool lacuna = b.tipo == TipoBandaParcelas::Cabecalho && !p->empty();
    // A heading and its empty line must fit together: with 35 lines used, 35 + 2 exceeds 36, so
    // the heading opens the next page and the empty line is dropped.
    const size_t ocupa = lacuna ? 2 : 1;
    if (p->size() + ocupa > static_cast<size_t>(kLinhasPaginaParcelas)) {
      paginas.emplace_back();
      // Taken again because emplace_back may move the pages and leave the old pointer dangling.
      p = &paginas.back();
    } else if (lacuna) {
      p->push_back({});
    }
    p->push_back({&b});
  }
  return paginas;
}

std::vector<std::string> CabecalhoPaginaParcelas(int pagina, const std::string& rotuloData, const std::string& hoje) {
  std::string titulo = kTituloResumoParcelas;
  ADireita(titulo, "P\xE1g.: " + std::to_string(pagina));
  std::string datas = rotuloData;
  ADireita(datas, "Data: " + hoje);
  std::string colunas;
  Coloca(colunas, kColEmpresaParcelas, "Empresa");
  Coloca(colunas, kColInstituicaoParcelas, "Institui\xE7\xE3o");
  Coloca(colunas, kColTipoTrnParcelas, "Tipo Trn");
  Coloca(colunas, kColNumParcParcelas, "No. Parcelas");
  Coloca(colunas, kColQtdeParcelas, "Quantidades");
  ADireita(colunas, "Valor");
  // These five entries are what kLinhasCabecalhoParcelas counts; change both together.
  return {titulo, datas, "", colunas, std::string(kLarguraParcelas, '-')};
}

std::string TextoLinhaParcelas(const LinhaPaginaParcelas& linha) {
  if (linha.banda == nullptr) return "";
  const BandaParcelas& b = *linha.banda;
  std::string l;
  switch (b.tipo) {
    case TipoBandaParcelas::Cabecalho:
      Coloca(l, kColEmpresaParcelas, b.qr_empresa);
      Coloca(l, kColInstituicaoParcelas, b.qr_rede);
      break;
    case TipoBandaParcelas::Detalhe:
      Coloca(l, kColTipoTrnParcelas, b.qr_TipoTrn);
      Coloca(l, kColNumParcParcelas, b.qr_num_parc);
      Coloca(l, kColQtdeParcelas, b.qr_QtdeParcelas);
      ADireita(l, b.qr_Vlr_parc);
      break;
    case TipoBandaParcelas::Total:
      Coloca(l, kColTotalParcelas, "Total");
      Coloca(l, kColQtdeParcelas, b.qr_total_qtde_parc);
      ADireita(l, b.qr_total_valor_parc);
      break;
  }
  // Control bytes of a company or product text would break the line apart.
  return SemBrancosNoFim(SemControles(l));
}

std::vector<std::string> LinhasTextoParcelas(const std::vector<BandaParcelas>& bandas,
                                             const std::string& rotuloData, const std::string& hoje) {
  std::vector<std::string> linhas;
  const std::vector<PaginaParcelas> paginas = PaginasParcelas(bandas);
  for (size_t p = 0; p < paginas.size(); ++p) {
    // Heading texts come back raw and are cleaned here, while TextoLinhaParcelas has already
    // cleaned the band lines.
    for (const std::string& l : CabecalhoPaginaParcelas(static_cast<int>(p) + 1, rotuloData, hoje))
      linhas.push_back(SemBrancosNoFim(SemControles(l)));
    for (const LinhaPaginaParcelas& l : paginas[p]) linhas.push_back(TextoLinhaParcelas(l));
  }
  return linhas;
}

std::string CaminhoExportaParcelas(const std::string& diretorioBase, const std::string& dataLog) {
  // "05/11/2024" gives "Log_1105.prn", month first. The size test keeps substr(3, 2) from throwing
  // on a shorter text, which leaves the month empty.
  const std::string dd = dataLog.substr(0, 2), mm = dataLog.size() > 3 ? dataLog.substr(3, 2) : "";
  return ResolveAbaixo(diretorioBase, "lst\\Log_" + mm + dd + ".prn");
}

bool ExportaResumoParcelas(const ExecucaoListagem& ex, std::string& caminho) {
  // Set before anything can fail, so the caller can name the file even when the result is false.
  caminho = CaminhoExportaParcelas(ex.DiretorioBase, ex.cb_data_log.texto);
  // The same run as a preview's, on a report state of its own.
  RelatorioParcelas relatorio;
  const std::vector<BandaParcelas> bandas = relatorio.Executa(ex.grade_parcelas, ex.cb_data_log.texto);
  ArquivoSaida arquivo;
  if (!arquivo.Cria(caminho)) return false;
  for (const std::string& l : LinhasTextoParcelas(bandas, relatorio.QRLabel2, ex.Hoje()))
    if (!arquivo.imprime_linha(l, true)) return false;  // the temporary file goes with `arquivo`
  return arquivo.Conclui();
}
