// What the written and the printed reports share: the line sink the writers put their
// lines on (a report file now, the printer later), the page headers in text and RTF,
// the report title, the RTF frame, and the cleaning of field texts for either output.
// Column formatting (`formata_coluna`, `formata_largura`) lives with the sorted listing,
// whose keys use it too (listagem_ordenada.h).
//
// Texts are CP1252 bytes. A field text may hold any byte a log carries: control bytes
// become blanks before they reach a file or a printer (an ESC would command a dot-matrix
// printer, a CR or LF would break a line), and in RTF "\", "{" and "}" are escaped so that
// a field never writes a control word or a group.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "report/log/listagem_ordenada.h"
#include "report/log/politica_edicao.h"

// Where the writers' lines go. A file sink writes bytes; a printer sink draws each line
// and moves its own line counter. The counters belong to the output being made.
class SaidaLinhas {
 public:
  virtual ~SaidaLinhas() = default;
  // One line; `fimDeLinha` asks for the line end (CR LF in a file). False when writing or
  // drawing failed.
  virtual bool imprime_linha(std::string_view linha, bool fimDeLinha) = 0;
  // Drawing on a printer: the header adds an empty line and slices its column headings
  // for the pass (FatiaDoPasse). Files take the headings whole.
  virtual bool ModoImpressora() const { return false; }
  virtual std::string FatiaDoPasse(std::string_view linha) const { return std::string(linha); }

  int Pagina = 0;  // pages begun in this output (each header adds one)
  int Linha = 0;   // position of the next line on the page
};

// ---- Texts ------------------------------------------------------------------------------------
// Bytes below 0x20 and DEL as blanks: one rule for text files, RTF and the raw printer
// stream.
std::string SemControles(std::string_view texto);
// A text as RTF content: control bytes as blanks, "\", "{" and "}" escaped.
std::string TextoRtf(std::string_view texto);
// "\par" and a text line after it. A line that does not start with a blank gets one, so
// that its first characters (a digit, a lower-case letter) never join the control word;
// the blank after "\par" is the word's delimiter and shows nothing.
std::string LinhaRtf(std::string_view texto);
// The dot-matrix reader takes at most this many characters of a line; files keep whole
// lines.
inline constexpr size_t kMaxLinhaMatricial = 255;
std::string_view CortaLinhaMatricial(std::string_view linha);

// ---- RTF frame ----------------------------------------------------------------------------------
inline constexpr char kPrologoRtf1[] =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\deftab720{\\fonttbl{\\f0\\fmodern\\fprq1 Courier New;}}"
    "{\\colortbl\\red0\\green0\\blue0;}";
inline constexpr char kPrologoRtf2[] =
    "\\deflangfe\\landscape\\paperw15840\\paperh12240\\margl550\\margr550\\margt460\\margb460"
    "\\pard\\plain\\f0\\fs14";
inline constexpr char kFimRtf[] = "\\par }";
// The two prologue lines, each with its line end; false at the first that failed.
bool GravaPrologoRtf(SaidaLinhas& saida);

// ---- Report title -------------------------------------------------------------------------------
// What the title names of the screen's choices.
struct FiltroTitulo {
  int tipo = 1;                 // report type
  std::string empresa;          // cb_cod_empresa ("TODAS": all)
  std::string pdv;              // cb_ident_pdv ("TODOS": all)
  std::string produto;          // cb_produto ("TODOS": all)
  std::string cartao;           // msk_cartao ("": none)
  std::string classificacao;    // the checked sort keys ("-Autorizador-Pdv"; "": none)
};
// The report type's name, then the chosen company, PDV, product and card, then (outside
// the summary) the sort keys.
std::string det_tipo_da_transacao(const FiltroTitulo& f);

// ---- Page headers -------------------------------------------------------------------------------
// The three column-heading lines of a listing, each of `tamanho` bytes ending with CR LF:
// title row 1, title row 2, underline.
struct TitulosColunas {
  std::string linha1, linha2, sublinhado;
};
// What every page header says.
struct DadosCabecalho {
  std::string versao;         // the program's version text
  std::string loja;           // the store code (at most 5 characters are written)
  std::string dataImpressao;  // "DD/MM/YYYY" of today
  std::string horaImpressao;  // "HH:MM:SS" now
  std::string dataMovimento;  // cb_data_log
  bool intervalo = false;     // the listing kept a time interval
  std::string horaInicial, horaFinal;
  bool redes = false;         // the network choice is shown
  std::string rede;           // cb_redes
  std::string titulo;         // det_tipo_da_transacao
  bool resumo = false;        // report type 9: no column headings
  // The edition: the RTF header's first line, and whether the interval is named.
  const PoliticaEdicao* edicao = &kEdicaoQuorvin;
};
// "Loja [...] - Data da impressao ..." (the header's second line, without line end); the
// interval only where the edition names it.
std::string LinhaLojaCabecalho(const DadosCabecalho& d);
// One page header in text: adds a page, writes its lines (the column headings of
// `titulos` for a listing); false at the first line that failed (the rest not written).
bool GravaCabecalhoRelat(SaidaLinhas& saida, const DadosCabecalho& d, const TitulosColunas& titulos);
// Its RTF twin: "\page" before every page but the first.
bool GravaCabecalhoRelat_rtf(SaidaLinhas& saida, const DadosCabecalho& d, const TitulosColunas& titulos);
