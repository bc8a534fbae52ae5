/*
 * Sorts the listing grid by the column whose title was clicked. The cells of the two title rows
 * are joined and looked up in a table of known titles, which yields a field; the layout then tells
 * which grid column holds that field.
 */
#include "report/log/titulos_grade.h"

#include <utility>

namespace {

// Accented letters are CP1252 byte escapes. Titles are matched byte for byte, so a changed blank,
// case or accent here stops that column from sorting.
const std::pair<const char*, IndiceColuna> kTitulos[] = {
    {"Hora", COL_HORA},
    {"Nome produto", COL_NOMEPROD},
    {"Codigo empresa", COL_EMPRESA},
    {"NSU Zelto", COL_NSUZELTO},
    {"NSU Host", COL_NSUHOST},
    {"Codigo transacao", COL_TRANSACAO},
    {"Estado transacao", COL_ESTADO},
    {"Codigo resposta", COL_CODRESP},
    {"Numero_cartao ou Banco Ag\xEAncia Conta", COL_CARTAO},
    {"Valor", COL_VALOR},
    {"Identific. PDV", COL_TERMINAL},
    {"Codigo autoriz.", COL_CODAUTORIZ},
    {"Autorizador", COL_AUTORIZ},
    {"Tit compl trans", COL_TITCOMPLTRN},
    {"Codigo proc.", COL_CODPROCES},
    {"Numero parcelas", COL_NUMPARCELAS},
    {"Data lancamento", COL_DATALANCA},
    {"Documento canc.", COL_DOCCANCEL},
    {"Valor Saque", COL_VALORSAQUE},
    {"Taxa Servi\xE7o", COL_TAXASERVICO},
    {"Taxa Embarque", COL_TAXAEMBARQUE},
    {"Terminal L\xF3gico", COL_TERMLOGICO},
    {"Produto Rendavio", COL_PRODUTO},
    {"Bit_22", COL_BIT22},
    {"Estabelecimento", COL_ESTAB},
    {"Cpf/Cnpj", COL_CPF_CNPJ},
    {"Valor Parcial", COL_VALOR_MIRBELA},
};

}  // namespace

int CampoDoTitulo(const std::string& titulo) {
  for (const auto& [texto, campo] : kTitulos)
    if (titulo == texto) return campo;
  return -1;
}

// The two title cells are joined with nothing between them. Sorting starts at row 2, which keeps
// both title rows in place.
bool OrdenaPeloTitulo(TabelaGrade& grade, const LayoutGrade& layout, int coluna) {
  if (coluna < 0 || coluna >= grade.ColCount || grade.RowCount() < 2) return false;
  const int campo = CampoDoTitulo(grade.Celula(0, coluna) + grade.Celula(1, coluna));
  if (campo < 0) return false;
  OrdenaColunaGrade(grade, layout.coluna[static_cast<size_t>(campo)], 2);
  return true;
}
