// The pending maintenance's engine, no widgets: which rows of the pending listing can be
// settled or cancelled, the row's record read back from its log file, the network-4 age
// test, and the request the client library sends for it (work area, key, terminal and
// company). The form (TF_zlt_pend) and the exchange with the server live in
// report/views; they call this with the run's state.
#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>

#include "report/log/execucao_listagem.h"
#include "txlog/registro_log.h"

// Messages of the maintenance (CP1252). The column messages end with a blank.
inline constexpr char kMsgColunaEstadoObrigatoria[] =
    "A coluna do Estado da Transa\xE7\xE3o \xE9 obrigat\xF3ria ";
inline constexpr char kMsgColunaAutorizadorObrigatoria[] = "A coluna do Autorizador \xE9 obrigat\xF3ria ";
inline constexpr char kMsgColunaEmpresaObrigatoria[] = "A coluna Empresa \xE9 obrigat\xF3ria ";
inline constexpr char kMsgErroLeituraArquivo[] = "Ocorreu algum erro na leitura do arquivo.";
inline constexpr char kMsgErroNaLeitura[] = "Erro na leitura do arquivo.";
inline constexpr char kMsgConsulteAutorizador[] = "Consulte o Autorizador";
inline constexpr char kMsgSemConexaoZelto[] = "N\xE3o conseguiu conex\xE3o com o Zelto. IP:%s";
inline constexpr char kMsgNaoComunicou[] = "N\xE3o comunicou com o Zelto";
inline constexpr char kMsgTransacaoRejeitada[] = "Transa\xE7\xE3o Rejeitada";
inline constexpr char kTituloRespostaServidor[] = "Mensagem";
// The maintenance form's confirmations (Yes/No).
inline constexpr char kTituloManutencaoPendencias[] = "Manuten\xE7\xE3o de pend\xEAncias do Zelto";
inline constexpr char kConfirmaEfetuadaLocal[] = "Confirma EFETUADA LOCAL?";
inline constexpr char kConfirmaCancelamentoLocal[] = "Confirma CANCELAMENTO LOCAL?";

// The terminal a network-125 request names, whatever its record holds.
inline constexpr char kTerminalRede125[] = "AF505003";
inline constexpr uint8_t kCodigoEfetuaPendente = 134;
inline constexpr uint8_t kCodigoCancelaPendente = 135;
inline constexpr size_t kTamChavePendencia = 12;

// A row of the pending listing may be settled or cancelled: its Estado begins with
// "PENDENTE", or it is a "PENDCONF" of the authorizer ACCORSERVICES (any letter case).
bool LinhaPendenteQualifica(std::string_view estado, std::string_view autorizador);

// The two-character code of a network number: "04" below 100, then "A0" for 100 on
// ("AP" = 125, "B0" = 136). "" for a number that has none (below 0 or above 1035).
std::string ConverteRedeParaAscii(int rede);

// The row's log file by the name rules, for a row that does not carry its file: the
// company directory `diretorio` (resolved), the listing's `arquivoLogAtual`
// ("log_MMDD.ext", cut to its first 8 characters when a name is built from them, as the
// program did), the all-networks listing (`todasRedes`), the Autorizador cell and the
// network number of that authorizer ("" when unknown). `existe` tells whether a path is
// there (the CIELO rule).
std::string CaminhoLogPorNome(const std::string& diretorio, std::string& arquivoLogAtual, bool todasRedes,
                              std::string_view autorizador, const std::string& rede,
                              const std::function<bool(const std::string&)>& existe);

// Network 4 (byte 166 not "1"): a log of three days before `agora` or older must be
// settled with the authorizer, not here. `dataLog` is "DD/MM/YYYY"; a date that is not
// one counts as old.
bool PrazoRede4Vencido(const RegistroLog& registro, const std::string& dataLog, time_t agora);

// The record the maintenance works on, read back from the row's log file.
struct PendenciaLida {
  int linha = 0;
  uint32_t indice = 0;     // record number in the file (the header is 0)
  std::string caminho;     // the log file (resolved)
  RegistroLog registro;    // as stored
};

// The request's work area. Emptied before every request: nothing of a previous request
// is left in the texts the key is built from.
struct AreaPendencia {
  uint8_t codigo = 0;    // 134 settle, 135 cancel
  uint8_t funcao = 0;    // record byte 30
  int rede = 0;          // record byte 140
  std::string terminal;  // 8 characters ("AF505003" for network 125)
  std::string empresa;   // record bytes 185-193 up to the first zero byte
  std::string data;      // the log date "DD/MM/YYYY"
  std::string dia, mes;  // its day and month
  std::string nsu;       // record bytes 12-17 up to the first zero byte
  std::array<uint8_t, kTamChavePendencia> ChaveTransacao{};  // MMDD, NSU, network code

  // Numbers zero, texts empty.
  void Inicializa_Variaveis() { *this = AreaPendencia{}; }
  // The texts the key is built from emptied again.
  void LimpaDadosPendencia() {
    data.clear();
    nsu.clear();
    dia.clear();
    mes.clear();
    ChaveTransacao.fill(0);
  }
};

// The checks and the read of one row, before the operator chooses.
enum class PreparoPendencia {
  Ignorada,  // not the pending maintenance, no row, or a row that does not qualify: nothing shown
  Recusada,  // a box was shown; nothing is sent
  Pronta,    // `lida` holds the row's record: the choice form may open
};

class ManutencaoPendencias {
 public:
  explicit ManutencaoPendencias(ExecucaoListagem& ex) : ex_(ex) {}

  // Row `linha` of the grid (titles are rows 0 and 1): the columns it needs, whether it
  // qualifies, its record read read-only from the file the row was listed from (by the
  // name rules only when the row carries none) and checked to be the row's own (company
  // and NSU), and the network-4 age test on `agora`. Boxes through the run's
  // Mensagem (the program's caption).
  PreparoPendencia PreparaLinha(int linha, time_t agora, PendenciaLida& lida);

  // The request for `lida`: settle, or cancel when `cancela`. The work area is emptied
  // first, then filled (terminal, company, key). False when the record's company is no
  // company code: nothing may be sent then.
  bool MontaRequisicao(const PendenciaLida& lida, bool cancela);

  AreaPendencia Area;
  // The operator's choice in TF_zlt_pend (both false when it opens).
  bool OpcaoEfetuaLocal = false, OpcaoCancelaLocal = false;

 private:
  ExecucaoListagem& ex_;
};
