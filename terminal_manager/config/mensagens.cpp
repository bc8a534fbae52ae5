/*
 * Holds the texts shown to operators and terminals, with built-in defaults that a translation file
 * can replace. kEntradas pairs each key with its default and is indexed by IdMensagem, as is
 * textos_ in TabelaMensagens. The constructor puts the defaults in place, Carrega overlays the
 * translated texts, and the free functions work on the one table that MensagensLanvek returns.
 * Carrega rewrites the strings without a lock, so it has to finish before other threads ask for
 * texts.
 */
#include "terminal_manager/config/mensagens.h"

#include <string>

#include "basico/ini.h"
#include "basico/os2/arquivo.h"
#include "terminal_manager/config/leitura_audit.h"

namespace {

// Both pointers refer to string literals, so ChaveMsg and TextoPadraoMsg can return them for as
// long as the program runs.
struct EntradaMensagem {
  const char* chave;
  const char* padrao;
};

// In the order of IdMensagem.
constexpr EntradaMensagem kEntradas[] = {
    {"MsgVersao", "Versao"},
    {"MsgRede", "Rede"},
    {"MsgLimpeza", "Limpeza"},
    {"MsgRepeticao", "Repeticao"},
    {"MsgErroCriaMalloc", "Erro criando semaf. malloc"},
    {"MsgRotinaFinalInativa", "Rotina de finalizacao nao ativada"},
    {"MsgErroCriaSemaforo", "Erro na Criacao do semaforo"},
    {"MsgErroCriaThread", "Nao conseguiu criar thread pdv"},
    {"MsgErroAcceptLanvek", "Erro no accept (Lanvek)"},
    {"MsgErroAlocMemoria", "Falta memoria p/ executar o sistema"},
    {"MsgErroCriaQueue", "Erro na Criacao da QUEUE"},
    {"MsgErroCriaQueueReent", "Erro na Criacao da QUEUE Reentrada"},
    {"MsgErroLeituraQueue", "Erro na leitura QUEUE"},
    {"MsgErroLeituraQueueReent", "Erro na leitura QUEUE Reentrada"},
    {"MsgErroGravacaoQueue", "Erro gravacao QUEUE"},
    {"MsgErroGravacaoQueueReent", "Erro gravacao QUEUE Reentrada"},
    {"MsgErroLiberaQueue", "Erro na liberacao de queue"},
    {"MsgErroLiberaMemoria", "Erro na liberacao de memoria"},
    {"MsgLanvekAtivado", " ativado corretamente..."},
    {"MsgRedePrimInvalida", "Rede Primaria invalida"},
    {"MsgRedeSecInvalida", "Rede Secundaria invalida"},
    {"MsgTempoSecInvalido", "Tempo Entrada Secundario invalido (< 1)"},
    {"MsgTempoPrimInvalido", "TempoTestaPrimario invalido (< 1)"},
    {"MsgNumeroTrnTestaPrim", "NumeroTransacoesTestaPrimario invalido (< 1)"},
    {"MsgErroConectaThread", "Erro ao criar thread ConectaZelto"},
    {"MsgErroConectaThreadReent", "Erro ao criar thread ConectaZeltoReentrada"},
    {"MsgIpSemEmpresa", "Empresa indefinida para"},
    {"MsgIpSemTerminal", "Terminal nao definido para IP"},
    {"MsgConexaoSemMensagem", "Conexao sem msg no IP ="},
    {"MsgPDVReservado", "Numero do PDV reservado (900 a 999)"},
    {"MsgExcedeuPDVSimult", "Excedeu numero de PDV's simultaneos"},
    {"MsgTrancaoInvalida", "* Trn invalida *"},
    {"MsgMensagemInvalida", "* Msg Invalida *"},
    {"MsgNaoExisteConfig", "Nao existe conf."},
    {"MsgCartaoInvalido", "Cartao Invalido"},
    {"MsgCartaoNaoConfigurado", "Cartao nao configurado"},
    {"MsgCartaoRepetido", "Cartao repetido"},
    {"MsgConsultaInvalida", "Consulta invalida"},
    {"MsgRedeInvalida", "Rede Invalida"},
    {"MsgErroAlocacaoParam", "Erro alocacao pParamThread"},
    {"MsgQueuereconectada", "Queue reconectada..."},
    {"MsgFuncaoNaoRetiradaTabela", "Rotina nao retirada da lista de finalizacoes do sistema"},
    {"MsgCartaoInvalidoPagto", "Cartao Invalido (pgto)"},
    {"MsgCartaoNaoAceitoPagto", "Cartao nao aceito pagamento"},
    {"MsgNroMaquinetaInvalido", "Numero maquineta invalido"},
    {"MsgSubFuncaoInvalida", "Sub-funcao invalida"},
    {"MsgDataInvalida", "Data Invalida"},
    {"MsgChaveInvalida", "Chave invalida"},
    {"MsgSemMemoria", "Falta memoria"},
    {"MsgSemPendencia", "Nao existe pendencia"},
    {"MsgEmpresaInvalida", "Numero empresa invalido"},
    {"MsgCodigoEstabelInvalido", "Codigo estab. invalido"},
    {"MsgFuncaoZeltoInvalida", "Funcao Zelto invalida"},
    {"MsgServicoZInvalido", "Servico Z Invalido"},
    {"MsgUseTrnDigitada", "USE TRN DIGITADA"},
    {"MsgLogNaoEncontrado", "Arquivo de Log nao encontrado"},
    {"MsgErroAlocacaoMemoria", "Erro na alocacao de memoria"},
    {"MsgErroPermissaoAcesso", "Erro ao dar permissao de acesso a memoria"},
    {"MsgHabCartaoCredRepete", "Habilitado controle cartao credito repetido"},
    {"MsgHabCartaoDebRepete", "Habilitado controle cartao debito repetido"},
    {"MsgMudouServerPrimario", "Mudou para o servidor primario"},
    {"MsgMudouServerSecundario", "Mudou para o servidor secundario"},
    {"MsgErroInterface", "Interface incompativel"},
    {"MsgErroModuloInativo", "Modulo nao configurado"},
    {"MsgErroModuloMonitorPinpadInativo", "Erro modulo monitor pinpad"},
    {"MsgErroAssinaturaModuloTerminal", "Erro assinatura modulo"},
    {"MsgRecepcaoReestabelecida", "Recepcao re-estabelecida"},
    {"MsgErroLeituraCartao", "Erro leitura cartao"},
};
// Catches a missing or extra row, but not two rows in the wrong order: that would still compile
// and give messages each other's text. A new message goes at the same place in the enum and here.
static_assert(sizeof kEntradas / sizeof kEntradas[0] == kNumMensagens);

// The enum has int as its underlying type, so a cast can bring in a negative or too large number;
// the lookups by id test it here before indexing.
bool Valido(IdMensagem id) { return id >= 0 && id < kNumMensagens; }

}  // namespace

// Makes Texto usable before Carrega has run.
TabelaMensagens::TabelaMensagens() {
  for (int i = 0; i < kNumMensagens; ++i) textos_[i] = kEntradas[i].padrao;
}

void TabelaMensagens::Carrega() {
  char nome[kMaxTextoTraducao + 1] = {};
  // The buffer has one byte more than the 70 characters allowed, for the terminator. With the
  // empty default, a configured name differs from it and leaves an audit record.
  LeIniStringAudit("Lanvek", "NomeArqTraducao", "", nome, sizeof nome, kArquivoTabTraducao);
  std::string arquivo;
  if (nome[0] != '\0') {
    arquivo = std::string(kDiretorioTraducao) + nome;
    // A configured file that does not exist is treated as if none were configured: arquivo becomes
    // empty and the loop below leaves the defaults.
    if (!ExisteArquivo(arquivo)) arquivo.clear();
  }
  for (int i = 0; i < kNumMensagens; ++i) {
    // The default is put back first, so a second Carrega drops a translation that is no longer in
    // the file.
    textos_[i] = kEntradas[i].padrao;
    if (arquivo.empty()) continue;
    char texto[kMaxTextoTraducao + 1] = {};
    // Plain LeIniString: only the name of the translation file is audited, not each replaced text.
    LeIniString("TabTraducao", kEntradas[i].chave, "", texto, sizeof texto, arquivo.c_str());
    if (texto[0] != '\0') textos_[i] = texto;
  }
}

const char* TabelaMensagens::Texto(IdMensagem id) const {
  // The pointer belongs to the string in the table; a later Carrega may free or change it, so it
  // must not be kept across a reload.
  return Valido(id) ? textos_[id].c_str() : "";
}

TabelaMensagens& MensagensLanvek() {
  // Built at the first call, whichever caller comes first, and the language makes that
  // construction happen once even with several threads.
  static TabelaMensagens tabela;
  return tabela;
}

void CarregaTabelaMensagens() { MensagensLanvek().Carrega(); }

const char* TextoMsg(IdMensagem id) { return MensagensLanvek().Texto(id); }

// Answers null outside the table, unlike TextoMsg, which answers an empty text that can be printed
// directly.
const char* ChaveMsg(IdMensagem id) { return Valido(id) ? kEntradas[id].chave : nullptr; }

const char* TextoPadraoMsg(IdMensagem id) { return Valido(id) ? kEntradas[id].padrao : nullptr; }

bool IdMsgPorChave(std::string_view chave, IdMensagem& id) {
  // A linear search with exact case. When no key matches, id keeps the value the caller gave it.
  for (int i = 0; i < kNumMensagens; ++i) {
    if (chave == kEntradas[i].chave) {
      id = static_cast<IdMensagem>(i);
      return true;
    }
  }
  return false;
}
