// Message table of the terminal manager: every text it shows on the monitor, writes on
// the console for an operator or sends to a terminal as an error text, keyed by names
// that begin with Msg. Each entry has a built-in default; an installation may replace
// any of them through a translation file:
//   "../config/TabTraducao.ini" [Lanvek] NomeArqTraducao = name of the translation file
//       (at most 70 characters), taken relative to "../config/";
//   translation file [TabTraducao] <message key> = replacement text (at most 70
//       characters; an empty or missing value keeps the default).
// The table is filled once, first thing at start-up, and only read afterwards (without
// a lock). Before it is filled every entry reads as its default.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

// The entries in table order.
enum IdMensagem : int {
  MsgVersao,
  MsgRede,
  MsgLimpeza,
  MsgRepeticao,
  MsgErroCriaMalloc,
  MsgRotinaFinalInativa,
  MsgErroCriaSemaforo,
  MsgErroCriaThread,
  MsgErroAcceptLanvek,
  MsgErroAlocMemoria,
  MsgErroCriaQueue,
  MsgErroCriaQueueReent,
  MsgErroLeituraQueue,
  MsgErroLeituraQueueReent,
  MsgErroGravacaoQueue,
  MsgErroGravacaoQueueReent,
  MsgErroLiberaQueue,
  MsgErroLiberaMemoria,
  MsgLanvekAtivado,
  MsgRedePrimInvalida,
  MsgRedeSecInvalida,
  MsgTempoSecInvalido,
  MsgTempoPrimInvalido,
  MsgNumeroTrnTestaPrim,
  MsgErroConectaThread,
  MsgErroConectaThreadReent,
  MsgIpSemEmpresa,
  MsgIpSemTerminal,
  MsgConexaoSemMensagem,
  MsgPDVReservado,
  MsgExcedeuPDVSimult,
  MsgTrancaoInvalida,
  MsgMensagemInvalida,
  MsgNaoExisteConfig,
  MsgCartaoInvalido,
  MsgCartaoNaoConfigurado,
  MsgCartaoRepetido,
  MsgConsultaInvalida,
  MsgRedeInvalida,
  MsgErroAlocacaoParam,
  MsgQueuereconectada,
  MsgFuncaoNaoRetiradaTabela,
  MsgCartaoInvalidoPagto,
  MsgCartaoNaoAceitoPagto,
  MsgNroMaquinetaInvalido,
  MsgSubFuncaoInvalida,
  MsgDataInvalida,
  MsgChaveInvalida,
  MsgSemMemoria,
  MsgSemPendencia,
  MsgEmpresaInvalida,
  MsgCodigoEstabelInvalido,
  MsgFuncaoZeltoInvalida,
  MsgServicoZInvalido,  // used by no routine
  MsgUseTrnDigitada,
  MsgLogNaoEncontrado,  // used by no routine
  MsgErroAlocacaoMemoria,
  MsgErroPermissaoAcesso,
  MsgHabCartaoCredRepete,
  MsgHabCartaoDebRepete,
  MsgMudouServerPrimario,
  MsgMudouServerSecundario,
  MsgErroInterface,
  MsgErroModuloInativo,
  MsgErroModuloMonitorPinpadInativo,
  MsgErroAssinaturaModuloTerminal,
  MsgRecepcaoReestabelecida,
  MsgErroLeituraCartao,
  kNumMensagens
};

constexpr const char* kArquivoTabTraducao = "../config/TabTraducao.ini";
constexpr const char* kDiretorioTraducao = "../config/";
constexpr size_t kMaxTextoTraducao = 70;

// A table of current texts. The service keeps one (MensagensLanvek); tests build their
// own.
class TabelaMensagens {
 public:
  TabelaMensagens();  // every entry at its default

  // Fills the current texts from the translation file (see above). The name of the
  // translation file is read through LeIniStringAudit, so a configured name is recorded
  // in the audit.
  void Carrega();

  const char* Texto(IdMensagem id) const;

 private:
  std::string textos_[kNumMensagens];
};

// The service's table.
TabelaMensagens& MensagensLanvek();

// MensagensLanvek().Carrega().
void CarregaTabelaMensagens();

// Current text of an entry of the service's table; the empty text for an id outside the
// table.
const char* TextoMsg(IdMensagem id);

// The key ("MsgRedeInvalida") and the default text of an entry; null outside the table.
const char* ChaveMsg(IdMensagem id);
const char* TextoPadraoMsg(IdMensagem id);

// The entry of a key (exact spelling); false when no entry has it.
bool IdMsgPorChave(std::string_view chave, IdMensagem& id);
