// The report on screen written to a file of `lst` ("Para Arquivo"): the listing (grid or
// sorted file) with its totals, or the sales summary, as plain text or RTF. One writer
// serves the six members of the writers' table (text, RTF and dot-matrix, summary and
// listing), driven by the member's row.
//
// The file holds card and document numbers: it is written under a temporary name beside
// its own (mode 0600) and takes its name only when whole, so a failed write leaves the
// earlier file as it was and nothing half-written is ever uploaded.
#pragma once
#include <ctime>
#include <string>
#include <string_view>

#include "report/log/execucao_listagem.h"
#include "report/log/linhas_relatorio.h"

// DiretorioBase + "lst\" + "RSM_" (report type 9) or "LOG_", the month and day of
// `dataLog` ("DD/MM/YYYY"), ".RTF" (CaptArq.ini's `Extensao` "rtf" or "RTF":
// ExtensaoRtf) or ".PRN".
std::string ArquivoSaidaRelatorio(const std::string& diretorioBase, int tipoRelatorio, const std::string& dataLog,
                                  const std::string& extensao);

// A report file being written.
class ArquivoSaida : public SaidaLinhas {
 public:
  ArquivoSaida() = default;
  ~ArquivoSaida() override;  // a file not concluded goes
  ArquivoSaida(const ArquivoSaida&) = delete;
  ArquivoSaida& operator=(const ArquivoSaida&) = delete;

  // A new temporary file (0600) in the directory of `caminho`; false when it could not
  // be made.
  bool Cria(const std::string& caminho);
  bool Aberto() const { return fd_ >= 0; }
  bool imprime_linha(std::string_view linha, bool fimDeLinha) override;
  // The written file takes `caminho` (data on disk first). False when any write failed
  // or the file could not take the name: the temporary file goes, an earlier file of
  // that name stays.
  bool Conclui();
  // The temporary file goes.
  void Descarta();

 private:
  bool Esvazia();
  std::string caminho_, temporario_;
  int fd_ = -1;
  std::string pendente_;
  bool falhou_ = false;
};

// One member of the writers' table.
enum class FormatoSaida { Texto, Rtf };
struct MembroSaida {
  const char* metodo;
  bool resumo;             // the summary (report type 9); else the listing
  FormatoSaida formato;    // RTF: frame, "\par" lines and the RTF header
  int inicio;              // line counter's start, and the page limit
  int limiteTotais;        // the totals' (and "Quantidade" blocks') page limit
  bool brancoAposCelula;   // a column is blank + cell + blank (else blank + cell)
  // The dot-matrix members: their counts are the edition's (PoliticaEdicao's dot-matrix
  // pages), not the row's.
  bool matricial = false;
  bool quebraPorContagem = true;  // a summary page also ends when the counter is back at its start
};
// The member as the edition writes it.
MembroSaida MembroDaEdicao(const MembroSaida& m, const PoliticaEdicao& edicao);
// imprime_linhas_resumo, imprime_linhas_resumo_rtf, imprime_resumo_matricial,
// imprime_linhas_arq, imprime_linhas_arq_rtf, imprime_listagem_matricial.
extern const MembroSaida kMembrosSaida[6];

// The header's texts of the run's screen: version given, today and now from `agora`.
DadosCabecalho MontaDadosCabecalho(const ExecucaoListagem& ex, const std::string& versao, time_t agora);
// The report title of the run's screen.
std::string det_tipo_da_transacao(const ExecucaoListagem& ex);

// The column headings of a grid listing built as the member writes its rows (also the
// line length: TamanhoLinhaTmp).
TitulosColunas TitulosDaGrade(const ExecucaoListagem& ex, const MembroSaida& m, size_t& tamanhoLinha);
// The sorted listing's column headings, as the sort left them in LinhasTituloTmp (lines
// of TamanhoLinhaTmp bytes; a line past its end is empty).
TitulosColunas TitulosDaOrdenada(const ListagemOrdenada& o);

// The member's writer: the summary's lines, the sorted file (when sort keys are chosen)
// or the grid and the totals panel. False when a line failed (the summary stops there;
// a listing goes on to its end).
bool EscreveRelatorio(const ExecucaoListagem& ex, const MembroSaida& m, const DadosCabecalho& d, SaidaLinhas& saida);

inline bool imprime_linhas_resumo(const ExecucaoListagem& ex, const DadosCabecalho& d, SaidaLinhas& s) {
  return EscreveRelatorio(ex, kMembrosSaida[0], d, s);
}
inline bool imprime_linhas_resumo_rtf(const ExecucaoListagem& ex, const DadosCabecalho& d, SaidaLinhas& s) {
  return EscreveRelatorio(ex, kMembrosSaida[1], d, s);
}
inline bool imprime_resumo_matricial(const ExecucaoListagem& ex, const DadosCabecalho& d, SaidaLinhas& s) {
  return EscreveRelatorio(ex, kMembrosSaida[2], d, s);
}
inline bool imprime_linhas_arq(const ExecucaoListagem& ex, const DadosCabecalho& d, SaidaLinhas& s) {
  return EscreveRelatorio(ex, kMembrosSaida[3], d, s);
}
inline bool imprime_linhas_arq_rtf(const ExecucaoListagem& ex, const DadosCabecalho& d, SaidaLinhas& s) {
  return EscreveRelatorio(ex, kMembrosSaida[4], d, s);
}
inline bool imprime_listagem_matricial(const ExecucaoListagem& ex, const DadosCabecalho& d, SaidaLinhas& s) {
  return EscreveRelatorio(ex, kMembrosSaida[5], d, s);
}

// The report file of `caminho` made new, beside its name, for `arquivo` (an earlier file
// stays until the new one is whole); false after "Erro ao criar arquivo [...].".
bool CriaSaidaEmArquivo(ExecucaoListagem& ex, ArquivoSaida& arquivo, const std::string& caminho);
// True when `arquivo` is open for writing; false after "Erro ao abrir arquivo [...].".
bool AbreArqLST(ExecucaoListagem& ex, const ArquivoSaida& arquivo, const std::string& caminho);

// "Para Arquivo" without the upload: the file of ArquivoSaidaRelatorio made
// (CriaSaidaEmArquivo, AbreArqLST), written in the export format of `extensao` and put
// in place. False, after its box ("Erro ao criar arquivo [...]." or "Erro ao abrir
// arquivo [...]."), when the file is not whole in place; `caminho` gets its path.
bool GravaSaidaEmArquivo(ExecucaoListagem& ex, const std::string& extensao, const std::string& versao,
                         std::string& caminho);
