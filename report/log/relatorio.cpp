/*
 * Drives the report form, from start-up and the choice of a report type to the filter combos and
 * the listing. FormCreate derives the directories from the working directory and has to run before
 * FormActivate, which reads its settings through them. The menu handlers set TipoRelatorio, and
 * that value decides which panels show and which route BitBtn_ListarClick takes. The combo
 * handlers reload dates and networks and decide whether the sort list may be used. Edicao steers
 * many of these steps: with a single log directory there is no company loop and no per-network
 * listing.
 */
#include "report/log/relatorio.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <ctime>

#include "basico/os2/arquivo.h"
#include "basico/os2/busca.h"
#include "basico/os2/caminho.h"
#include "basico/os2/processo.h"
#include "basico/os2/tempo.h"
#include "report/log/comunic.h"
#include "report/log/exporta_parcelas.h"
#include "report/log/ganchos_listagem.h"
#include "report/log/textos.h"

#ifndef ZELTO_VERSAO_RELATORIO
#error "the build gives the program's version"
#endif

std::string MontaVersaoPrograma() { return ZELTO_VERSAO_RELATORIO; }

// Cuts after the last separator of either kind and keeps that separator: "a/b" gives "a/", while a
// name without one gives an empty string. A path that already ends in a separator comes back
// unchanged, so the working directory must come without one for its parent to be found.
std::string DiretorioPai(const std::string& caminho) {
  const size_t p = caminho.find_last_of("\\/");
  return p == std::string::npos ? std::string() : caminho.substr(0, p + 1);
}

void Relatorio::LeCodRedeIni() {
  // FormActivate can run more than once, so the table is emptied before the file is read into it
  // again.
  RedesBins.Limpa();
  RedesBins.LeCodRedeIni(ResolveAbaixo(DiretorioConfig, "RELZELTO.INI"));
}

// Needs RedesBins already loaded, so LeCodRedeIni goes first. The combo is not emptied here: the
// names join the items that Carrega_produtos put there.
void Relatorio::MontaComboNomeCartao() {
  for (const std::string& nome : RedesBins.NomesCombo()) AcrescentaProdutoCombo(nome);
}

// The leading :: is needed in these wrappers. Without it the name would resolve to the member
// itself, which takes other arguments, and the free function would stay hidden.
void Relatorio::Carrega_produtos() { ::Carrega_produtos(cb_produto.itens, Edicao); }
void Relatorio::InicializaTabProdutos() { ::InicializaTabProdutos(NomesRedes, Edicao); }
void Relatorio::AcrescentaProdutoCombo(const std::string& nome) {
  ::AcrescentaProdutoCombo(cb_produto.itens, nome);
}

// ---- Start-up -----------------------------------------------------------------------------

void Relatorio::FormCreate(const std::string& diretorioTrabalho) {
  Grade = TabelaGrade{};
  grade_parcelas = NovaGradeParcelas();
  ParaArquivoResumodeTrnsParceladas1_habilitado = false;
  TituloPrograma = std::string(Edicao.nomeTitulo) + " - Vers\xE3o " + MontaVersaoPrograma();
  // Paths are never cut: a cut path would name another file.
  DiretorioTrabalho = diretorioTrabalho;
  // The order matters from here: the base comes from the working directory, and the config, log
  // and comunic paths below come from the base.
  DiretorioBase = DiretorioPai(DiretorioTrabalho);
  ArquivoLayoutColunas = ResolveAbaixo(DiretorioBase, "config\\DALBRO.ini");
  DiretorioConfig = ResolveAbaixo(DiretorioBase, "config");
  DiretorioLog = ResolveAbaixo(DiretorioBase, "LOG");
  ArquivoComunic = ResolveAbaixo(DiretorioBase, "config\\comunic.cnf");

  // Emptied first so that no earlier shop number survives a failed read. A failure only shows a
  // box, and start-up goes on.
  NumeroLoja.clear();
  if (!LeArquivoComunic(CaminhoResolvido(ArquivoComunic), NumeroLoja))
    Mensagem("Problemas ao acessar arquivo de configura\xE7\xE3o", IconeDialogo::Nenhum,
             TituloPrograma);
  // Built after the file is read, because it copies the shop number as it stands at this moment.
  CabecalhoLoja = "Loja [" + NumeroLoja + "] - Data da impressao " + Hoje();
  // The literal is split because a hex escape takes in every hex digit that follows it: the "e" of
  // "es" would otherwise become part of \xF5.
  NomeRelatorio = "&Todas as Transa\xE7\xF5" "es";
  TipoRelatorio = 1;
  Exibir1 = false;
  Desprezar1 = true;

  cb_ident_pdv.Limpa();
  cb_produto.Limpa();
  msk_cartao.clear();
  cb_ident_pdv.itens.push_back("TODOS");
  cb_ident_pdv.texto = "TODOS";
  if (Edicao.inicioSemEmpresas) {
    // One company's logs: no company directory to list, the dates of the log directory.
    cb_cod_empresa.Limpa();
    cb_cod_empresa.itens.push_back("TODAS");
    cb_cod_empresa.texto = "TODAS";
    cb_data_log.Limpa();
    Carrega_Datas_Log(false);
    Carrega_produtos();
    cb_produto.texto = "TODOS";
  } else {
    Carrega_produtos();  // "TODOS" is one of its items
    cb_produto.texto = "TODOS";
    // The company combo is filled before the dates, since Carrega_Datas_Log works on the company
    // that is current in it.
    CarregaComboDirEmpresas(ResolveAbaixo(DiretorioLog, "EMPRESAS"));
    cb_data_log.Limpa();
    Carrega_Datas_Log(false);
    ResumodeProdutosRendavio1_habilitado = false;
  }

  static const char* const kTitulos[27] = {
      "",          "\xC0 vista ", "Parcel. ",   "Pr\xE9-dat.", "\xC0 vista ", "Parc.Est",
      "Parc.Adm",  "Prorat.V",    "Prorat.P",   "Parc.CDC",    "Fin.V.Vi",   "Fin.V.Pr",
      "Fin.V.Pa",  "Fin.S.Vi",    "Fin.S.Pa",   "Cancel. ",    "Resu.Pen",   "Canc.Pag.",
      "Capturav  ", ("Pr\xE9" "Dat.V"), "Rotativo", "Crediario",   "RotParc.",   "Diferida",
      "Comp&Saq",  "Canc.Saq",    "V.Pontos"};
  // The loop runs to the size of TitulosResumo but reads kTitulos with the same index, so
  // TitulosResumo may not grow beyond the 27 titles given here.
  for (size_t i = 0; i < TitulosResumo.size(); ++i) TitulosResumo[i] = kTitulos[i];
  // Has to follow the loop, which has just written the general title into this slot; the edition's
  // own title replaces it.
  TitulosResumo[18] = Edicao.tituloCapturavel;
  InicializaTabProdutos();
  if (Edicao.inicioSemEmpresas) {
    // The screen of the first report type and the networks of the date shown.
    prepara_tela();
    Detecta_REDES();
  }
}

void Relatorio::FormClose() { elimina_arqs_txt(*this); }

void Relatorio::FormActivate() {
  // One company's edition has no all-companies listing and prepared its screen at
  // start-up; its sort list stays as the operator left it.
  const bool umaEmpresa = Edicao.inicioSemEmpresas;
  if (!umaEmpresa) {
    ListandoTodas = false;
    cb_data_logChange();
  }
  ResumodeProdutosRendavio1_habilitado = false;
  LeParamRel();
  LeChavesCartao();
  LeCodRedeIni();
  MontaComboNomeCartao();
  // With this flag down, the next BitBtn_ListarClick may ask for a time interval before it lists.
  HorarioInformado = false;
  PesquisaAtiva = false;
  ListBox2_habilitado = Edicao.chavesSempreHabilitadas ||
                        !(Apara(cb_cod_empresa.texto) == "TODAS" ||
                          (pnl_redes_visivel && Apara(cb_redes.texto) == "TODOS"));
}

void Relatorio::LeParamRel() {
  const ResultadoParamRel r = ::LeParamRel(DiretorioTrabalho, conexao_, ed_end_tcpip);
  if (!r.mensagem.empty()) Mensagem(r.mensagem, IconeDialogo::Erro, TituloPrograma);
}

void Relatorio::ConfiguraTCPIP1Click() {
  if (!Edicao.diretorioUnico) CarregaComboDirEmpresas(ResolveAbaixo(DiretorioLog, "EMPRESAS"));
}

// Returns true only when the parameters were written. Answering no and failing to write both give
// false, but only the failure shows a box.
bool Relatorio::bt_confirmaClick() {
  const CaixaMensagem pergunta{TituloPrograma, std::string(MsgConfirmaConfiguracao), IconeDialogo::Pergunta,
                               BotoesDialogo::SimNao};
  if (Mensagem(pergunta) != RespostaDialogo::Sim) return false;
  const ResultadoParamRel r = GravaParamRel(DiretorioTrabalho, conexao_, ed_end_tcpip);
  // The edition of one company names the file it could not write in the box's title.
  const bool comCaminho = Edicao.erroParamRelComCaminho && r.mensagem == MsgErroCriacaoParametros;
  // A failure that brings no message of its own is reported as an invalid address.
  if (!r.ok)
    Mensagem(r.mensagem.empty() ? std::string(MsgEnderecoInvalido) : r.mensagem, IconeDialogo::Erro,
             comCaminho ? ResolveAbaixo(DiretorioTrabalho, std::string(kNomeParamRel)) : TituloPrograma);
  return r.ok;
}

// Refills the combo and also changes the current company, so callers lose the operator's earlier
// choice. Only directories whose name passes CodigoEmpresaValido get in.
void Relatorio::CarregaComboDirEmpresas(const std::string& diretorio) {
  cb_cod_empresa.Limpa();
  BuscaAberta busca;
  RegistroBusca reg;
  if (DosFindFirst(CaminhoResolvido(diretorio + "/*"), busca.Endereco(), 0, &reg) == 0) {
    do {
      if ((reg.atributos & ATRIBUTO_DIRETORIO) && CodigoEmpresaValido(reg.nome))
        cb_cod_empresa.itens.push_back(reg.nome);
    } while (DosFindNext(busca.get(), &reg) == 0);
  }
  // The current company is chosen before "TODAS" is added and before the sort, so it is the first
  // directory the search returned, not the first in the list. If the search gives B2 and then A1,
  // and both are valid, the text is B2 and the list reads A1, B2, TODAS. With no company found, no
  // text is set here.
  if (!cb_cod_empresa.itens.empty()) cb_cod_empresa.texto = cb_cod_empresa.itens.front();
  cb_cod_empresa.itens.push_back("TODAS");
  // The sort ignores case and gives "TODAS" no special place: it stands where the alphabet puts
  // it, so a company code beginning with Z comes after it.
  std::sort(cb_cod_empresa.itens.begin(), cb_cod_empresa.itens.end(),
            [](const std::string& a, const std::string& b) {
              return strcasecmp(a.c_str(), b.c_str()) < 0;
            });
}

// ---- Report types and menu -----------------------------------------------------------------

const ItemMenuRelatorio kItensTransacoes[22] = {
    {1, "Todas1", "&Todas as Transa\xE7\xF5" "es", false, true},
    {2, "TodasdeCompraTotal1", "&Compras (D\xE9" "bito e Cr\xE9" "dito)", true, true},
    {3, "ComprasDbito1", "Compras - &D\xE9" "bito", true, true},
    {4, "ComprasCrdito1", "Compras - C&r\xE9" "dito", true, true},
    {5, "Cancelamentos1", "Cance&lamentos", true, true},
    {6, "ComprasnoValidadas1", "Compras n\xE3o &Validadas", true, true},
    {7, "Negadas1", "&Negadas", true, true},
    {10, "Garantias", "&Garantias", true, true},
    {11, "ConsultaCheque1", "C&onsulta Cheque", true, true},
    {12, "ConsultaAVS1", "Co&nsulta AVS", true, true},
    {13, "Pagamentos1", "&Pagamentos", true, true},
    {14, "PrAutorizao1", "&Pr\xE9-Autoriza\xE7\xE3o", true, true},
    {15, "EstornoPrAutorizao1", "&Estorno Pr\xE9-Autoriza\xE7\xE3o", true, true},
    {16, "ComprasParceladasCrdito1", "Co&mpras Parceladas Cr\xE9" "dito", true, false},
    {17, "ComprasParceladasDbito1", "Compras Parceladas D\xE9" "b&ito", true, false},
    {18, "ComprascomSaque1", "&Compras com  &Saque", true, false},
    {19, "CancelamentocomSaque1", "Canc&elamentos com Saque", true, false},
    {20, "EfetuadaLocal1", "Efetuada Local", true, false},
    {21, "CanceladaLocal1", "Cancelada Local", true, false},
    {22, "EfetuadaAdm1", "Efetuada Adm", true, false},
    {23, "CanceladaAdm1", "Cancelada Adm", true, false},
    {24, "Inicializao1", "&Inicializa\xE7\xE3o", true, false},
};

// Looks the item up by its internal name, not by its caption, and the first match wins. An item
// the edition does not list keeps the caption passed in.
const char* LegendaMenuEdicao(const PoliticaEdicao& edicao, std::string_view nome, const char* caption) {
  for (const LegendaMenu& l : edicao.legendasMenu)
    if (nome == l.nome) return l.caption;
  return caption;
}

void Relatorio::MostraPaineisDoTipo() {
  // A screen left by another type keeps none of its panels: the summary list would share
  // the height with the grid, a grouping or sort list would offer what the type ignores.
  const bool resumo = TipoRelatorio == 9;
  ListBox_RESUMO_visivel = resumo;
  StringGrid_visivel = !resumo;
  pnl_tot_geral_visivel = !resumo;
  Group_Class_Pdv_visivel = resumo;
  // Type 8 shows the grid but not the sort list, type 9 shows neither, and the other types show
  // both.
  gb_classifica_visivel = !resumo && TipoRelatorio != 8;
}

void Relatorio::prepara_tela() {
  ModoImpressora = false;
  gb_parametros_visivel = true;
  // The name follows ItemMarcado, not TipoRelatorio. When no entry of the table matches,
  // NomeRelatorio keeps what the caller put there, which is how a name set just before this call
  // can survive.
  for (const ItemMenuRelatorio& item : kItensTransacoes)
    if (item.tipo == ItemMarcado)
      NomeRelatorio = std::string(LegendaMenuEdicao(Edicao, item.nome, item.caption)).substr(0, 100);
  monta_titulos_grade();
  ListBox_RESUMO.clear();
}

// Switches to one of the transaction listings in kItensTransacoes. Types 8 and 9 are not in that
// table and have handlers of their own; a number not found there returns before anything has
// changed.
void Relatorio::EscolheTipoRelatorio(int tipo) {
  const ItemMenuRelatorio* item = nullptr;
  for (const ItemMenuRelatorio& i : kItensTransacoes)
    if (i.tipo == tipo) item = &i;
  if (item == nullptr) return;
  // One company's logs: no company combo to refill or enable.
  const bool empresas = !Edicao.diretorioUnico;
  if (empresas && item->recarregaEmpresas) CarregaComboDirEmpresas(ResolveAbaixo(DiretorioLog, "EMPRESAS"));
  // The cheque total is reset whole, while for AVS only the count goes back to zero.
  if (tipo == 11) Totais.ConsultaCheque = Total{};
  if (tipo == 12) Totais.ConsultaAVS.qtde = 0;
  TipoRelatorio = tipo;
  desabilita_opcoes();
  // The instalment summary's tick would keep a sorted listing out of the grid.
  ResumodeTransaesParceladas1_marcado = false;
  // Must be set before prepara_tela, which looks up the report's name by it.
  ItemMarcado = tipo;
  MostraPaineisDoTipo();
  prepara_tela();
  // Types without this mark leave the combo as the earlier steps left it; they do not disable it
  // here.
  if (empresas && item->habilitaEmpresa) cb_cod_empresa_habilitado = true;
}

void Relatorio::ManutenodePendncias1Click() {
  // Counts the time interval as already given, so BitBtn_ListarClick lists without asking for one.
  HorarioInformado = true;
  TipoRelatorio = 8;
  ResumodeTransaesParceladas1_marcado = false;
  MostraPaineisDoTipo();
  desabilita_opcoes();
  NomeRelatorio = "Manutencao de Pendencias";
  prepara_tela();
  // The combo is not refilled here, so the current company stays; "TODAS" is added only when it is
  // absent, to avoid a second entry.
  if (!Edicao.diretorioUnico && !ExisteEmpresaCombo("TODAS")) cb_cod_empresa.itens.push_back("TODAS");
}

bool Relatorio::Resumodevendas1Click() {
  Resumodevendas1_marcado = true;
  ResumodeTransaesParceladas1_marcado = false;
  if (!Edicao.diretorioUnico) cb_cod_empresa_habilitado = true;
  HorarioInformado = true;
  // The counters of function code 192 start again with the summary.
  Tabelas.ZeraValoresTroco();
  Tabelas.ZeraQtdesTroco();
  Tabelas.ZeraValoresTrocoPendente();
  Tabelas.ZeraQtdesTrocoPendente();
  // Leaving here keeps the report type, the name, the grid and the panels as they were. The menu
  // ticks, HorarioInformado and the counters above have already changed by then.
  if (Tabelas.ExcedeuEmpresas) {
    Mensagem(Edicao.msgExcedeuEmpresas);
    return false;
  }
  TipoRelatorio = 9;
  desabilita_opcoes();
  NomeRelatorio = "Resumo de movimento";
  limpa_grade();
  ListBox_RESUMO.clear();
  MostraPaineisDoTipo();
  // No sort key stays ticked from an earlier listing when the summary is chosen.
  ListBox2_marcados.fill(false);
  // One company's logs are listed at once: no company loop to switch on.
  if (Edicao.diretorioUnico) return true;
  if (!ExisteEmpresaCombo("TODAS")) cb_cod_empresa.itens.push_back("TODAS");
  if (cb_cod_empresa.texto == "TODAS") ListandoTodas = true;
  return true;
}

void Relatorio::ResumodeTransaesParceladas1Click() {
  // Set here as well because Resumodevendas1Click returns before setting the type when the company
  // table has overflowed.
  TipoRelatorio = 9;
  // A company table that overflowed keeps the sales summary's screen as it was (its box
  // was shown); the instalment summary is chosen all the same.
  Resumodevendas1Click();
  if (!Edicao.diretorioUnico) CarregaComboDirEmpresas(ResolveAbaixo(DiretorioLog, "EMPRESAS"));
  // The name and the two ticks come after Resumodevendas1Click, which sets them for the sales
  // summary; set any earlier, they would be overwritten.
  NomeRelatorio = "Resumo de Transa\xE7\xF5" "es Parceladas";
  ResumodeTransaesParceladas1_marcado = true;
  Resumodevendas1_marcado = false;
}

void Relatorio::ResumodeProdutosRendavio1Click() {
  if (!Edicao.diretorioUnico) CarregaComboDirEmpresas(ResolveAbaixo(DiretorioLog, "EMPRESAS"));
}

void Relatorio::Imprimir1Click() {
  // The export to a file belongs to the instalment summary, so printing any other report switches
  // that option off.
  if (!ResumodeTransaesParceladas1_marcado) ParaArquivoResumodeTrnsParceladas1_habilitado = false;
}

bool Relatorio::ParaArquivoResumodeTrnsParceladas1Click() {
  std::string caminho;
  // A failure (no "lst" directory, a full disk, a path too long) is silent and leaves no file.
  if (!ExportaResumoParcelas(*this, caminho)) return false;
  Mensagem("Arquivo  " + caminho + " criado com sucesso.");
  return true;
}

void Relatorio::Exibir1Click() {
  // Showing invalid records and sorting exclude each other. With a sort key ticked, the method
  // returns with both flags untouched; otherwise Exibir1 and Desprezar1 are kept as opposites.
  if (!ver_se_classifica().empty()) {
    Mensagem("Os registros inv\xE1lidos n\xE3o s\xE3o apresent\xE1veis na classifica\xE7\xE3o.");
    return;
  }
  Exibir1 = true;
  Desprezar1 = false;
  prepara_tela();
}

void Relatorio::Desprezar1Click() {
  Exibir1 = false;
  Desprezar1 = true;
  prepara_tela();
}

void Relatorio::ListBox2Click() {
  limpa_totalizacoes();
  if (Edicao.diretorioUnico || cb_cod_empresa.texto != "TODAS") {
    const std::string dir = Edicao.diretorioUnico ? DiretorioLog : DiretorioEmpresa(cb_cod_empresa.texto);
    if (!dir.empty()) {
      const std::vector<std::string> nomes = ListaArquivos(dir, kMascaraArquivosLog);
      // Only the count matters here: a leap year keeps every 29/02 name in it.
      const size_t n = Trata_arquivos_da_log(nomes, [](const std::string&) { return 2000; }).size();
      // Reloading empties the date combo and with it the date chosen, so it is done only when the
      // number of log files differs from the one known.
      if (n != QtdeArquivosLog) {
        cb_data_log.Limpa();
        Carrega_Datas_Log(false);
      }
    }
    // The reverse of the check in Exibir1Click: here the sort key wins and invalid records go back
    // to being discarded. The box appears only if they were being shown.
    if (!ver_se_classifica().empty()) {
      if (Exibir1) Mensagem("Os registros inv\xE1lidos n\xE3o s\xE3o apresent\xE1veis na classifica\xE7\xE3o.");
      Exibir1 = false;
      Desprezar1 = true;
    }
  }
  prepara_tela();
}

void Relatorio::transacoesClick() {
  if (Edicao.diretorioUnico) {
    HorarioInformado = false;
    return;
  }
  ResumodeProdutosRendavio1_habilitado = false;
  prepara_tela();
  Detecta_REDES();
  HorarioInformado = false;
}

// Moves the selected key up one place, and from the top round to the bottom: of four keys, place 2
// goes to 1 and place 0 goes to 3. With no valid selection the first key is taken, so it goes
// last.
void Relatorio::BitBtn1Click() {
  const int n = static_cast<int>(ListBox2_itens.size());
  if (n == 0) return;
  if (ListBox2_selecionado < 0 || ListBox2_selecionado >= n) ListBox2_selecionado = 0;
  MoveChave(ListBox2_selecionado, ListBox2_selecionado == 0 ? n - 1 : ListBox2_selecionado - 1);
}

void Relatorio::BitBtn2Click() {
  const int n = static_cast<int>(ListBox2_itens.size());
  if (ListBox2_selecionado < 0 || ListBox2_selecionado >= n) return;  // nothing to move down
  // The last key wraps round to the top. An empty list has already returned above, since no
  // selection is valid in it.
  MoveChave(ListBox2_selecionado, ListBox2_selecionado == n - 1 ? 0 : ListBox2_selecionado + 1);
}

// Both places must lie between 0 and n - 1, which the two buttons ensure. The target counts places
// after the key has been taken out: with A B C D, moving 0 to 3 leaves B C D and then gives B C D
// A.
void Relatorio::MoveChave(int de, int para) {
  // The key leaves its place and takes the new one with its check mark; the others close
  // up behind it (the first key going last, or the last first, passes over them all).
  const size_t n = ListBox2_itens.size();
  std::vector<std::pair<std::string, bool>> chaves;
  // There may be fewer marks than keys; a key beyond the marks counts as unticked.
  for (size_t i = 0; i < n; ++i) chaves.emplace_back(ListBox2_itens[i], i < ListBox2_marcados.size() && ListBox2_marcados[i]);
  auto chave = chaves[static_cast<size_t>(de)];
  chaves.erase(chaves.begin() + de);
  chaves.insert(chaves.begin() + para, chave);
  for (size_t i = 0; i < n; ++i) {
    ListBox2_itens[i] = chaves[i].first;
    if (i < ListBox2_marcados.size()) ListBox2_marcados[i] = chaves[i].second;
  }
  ListBox2_selecionado = para;
}

void Relatorio::exibe_reg_invalidosClick() { CarregaComboDirEmpresas(ResolveAbaixo(DiretorioLog, "EMPRESAS")); }

// ---- The listing and its filter combos ---------------------------------------------------

void Relatorio::habilita_cartao() {
  cb_produto.texto = "TODOS";
  cb_produto_habilitado = false;
  msk_cartao_habilitado = true;
  msk_cartao.clear();
  rb_produto = false;
}

void Relatorio::habilita_produto() {
  cb_produto_habilitado = true;
  msk_cartao_habilitado = false;
  msk_cartao.clear();
  rb_produto = true;
}

void Relatorio::Configurar1Click(ExecutorProgramas& executor, const std::string& diretorioPrograma) {
  if (!Edicao.diretorioUnico) CarregaComboDirEmpresas(ResolveAbaixo(DiretorioLog, "EMPRESAS"));
  std::string programa = diretorioPrograma;
  // The separator is added only to a directory that lacks one; an empty directory leaves the bare
  // program name.
  if (!programa.empty() && programa.back() != '/') programa += '/';
  programa += "Pelmor.exe";
  const char kSem[] = "N\xE3o ser\xE1 poss\xEDvel configurar campos do relat\xF3rio.";
  if (ExisteArquivo(CaminhoResolvido(programa)) == 0)
    Mensagem("Programa [" + programa + "] inexistente! " + kSem);
  else if (!ExecutaPrograma(executor, programa, {}))
    Mensagem("Problemas ao acessar [" + programa + "]! " + kSem);
}

// Runs one listing: checks the columns, clears what the last listing left, may hand back to the
// form for a time interval, reads the logs by the route of the report type, then sorts and sets
// the menus and the hint. SemColuna and PedeHorario mean that nothing was listed.
ResultadoListar Relatorio::BitBtn_ListarClick() {
  // One company's logs straight in the log directory: no company loop, no per-network
  // listing; every type reads the day's logs through ExibeTransacoes.
  const bool unico = Edicao.diretorioUnico;
  if (!unico) monta_titulos_grade();
  const bool todas = !unico && cb_cod_empresa.texto == "TODAS";
  // The combo is locked while all companies are listed. It is enabled again at the end, or at once
  // when a required column is missing.
  if (todas) cb_cod_empresa_habilitado = false;
  // Sorting across companies needs both the authoriser and the company columns. Only the first one
  // missing is named.
  if (!unico && !ver_se_classifica().empty()) {
    const char* falta = nullptr;
    if (!VerificaSeTemColAutorizador())
      falta = "A coluna do Autorizador \xE9 obrigat\xF3ria ";
    else if (!VerificaSeTemColEmpresa())
      falta = "A coluna Empresa \xE9 obrigat\xF3ria ";
    if (falta != nullptr) {
      Mensagem(falta);
      cb_cod_empresa_habilitado = true;
      return ResultadoListar::SemColuna;
    }
  }
  QtdeRegistrosInvalidos = 0;
  ZeraTabCancelamentos();
  LimpaAlignGrid(grade_parcelas);
  PreviaResumoParcelas = false;
  // The flag is tested first, so Verifica_Seleciona_horario is not called once the interval counts
  // as given. Returning here happens before the grid and totals are cleared.
  if (!HorarioInformado && Verifica_Seleciona_horario()) {
    // The interval holds for the listing the form starts, and for no other.
    FiltroHorarioAtivo = true;
    return ResultadoListar::PedeHorario;
  }

  if (unico) {
    IndiceRegistro = 0;
    converte_empresa_maiusculas();
    converte_pdv_maiusculas();
  }
  limpa_totalizacoes();
  limpa_grade();
  {
    std::tm t{};
    HoraLocalAgora(t);
    char b[16];
    std::snprintf(b, sizeof b, "%02d:%02d:%02d", t.tm_hour, t.tm_min, t.tm_sec);
    InicioListagem = b;
  }
  TabelasInicioListagem(*this);
  ListBox4.clear();
  const bool porRede = !unico && pnl_redes_visivel && cb_redes.texto == "TODOS";
  if (unico) {
    if (TipoRelatorio == 9) TabDocs.ZeraTabDocumentos();
    ExibeTransacoes();
    if (TipoRelatorio == 9) {
      TabDocs.ZeraTabDocumentos();
      ResumoFimListagem(*this);
    }
  } else switch (TipoRelatorio) {
    case 8:
      cb_produto.texto = "TODOS";
      if (porRede) ExibeTransacoesPorRede();
      else ::ExibeTransacoesPendResumo(*this);
      break;
    case 9:
      // The document table is emptied before the files are read, so that no earlier listing
      // counts, and again afterwards, before the closing summary is written.
      TabDocs.ZeraTabDocumentos();
      if (porRede) ExibeTransacoesPorRede();
      else ::ExibeTransacoesPendResumo(*this);
      TabDocs.ZeraTabDocumentos();
      ResumoFimListagem(*this);
      break;
    default:
      if (porRede) ExibeTransacoesPorRede();
      else ExibeTransacoes();
      break;
  }
  // The sorted listing is sorted once, after every company's and network's files.
  OrdenadaDepoisDoUltimoArquivo(*this);
  ParcelasFimListagem(*this);
  // The interval is copied before the filter is dropped on the next line; in the other order the
  // headers would find none.
  HorarioDaListagem = FiltroHorarioAtivo;  // the report files' headers name the interval
  FiltroHorarioAtivo = false;
  // The edition of one company refills the PDV combo after every file.
  if (!unico && cb_ident_pdv.texto == "TODOS") MontaComboPdv();
  if (!unico) cb_cod_empresa_habilitado = true;
  if (QtdeRegistrosInvalidos > 0)
    Mensagem("Existe(m) " + std::to_string(QtdeRegistrosInvalidos) + " registro(s) inv\xE1lido(s).");
  Imprimir1_habilitado = !DataInvalida;
  // The loyalty summary needs the product column and a listing that ended on the
  // programme's network.
  ResumodeProdutosRendavio1_habilitado =
      VerificaSeTemColProdutoRendavio() && BufferRegistro.Rede() == kRedeRendavio;
  if (NomeRelatorio.find("Manutencao de Pendencias") != std::string::npos)
    DicaGrade = ver_se_grade_vazia() ? ""
                                     : "Duplo clique na transa\xE7\xE3o desejada para efetuar a "
                                       "Manuten\xE7\xE3o de Pend\xEAncias";
  else if (Edicao.ordenaPeloTitulo)
    DicaGrade = ver_se_grade_vazia() ? "" : "Clique em cima do t\xEDtulo da coluna desejada, para ordenar o campo";
  else
    DicaGrade.clear();
  if (Edicao.ordenaHoraComPol) OrdenaDiaComPol();
  return ResultadoListar::Listado;
}

void Relatorio::OrdenaDiaComPol() {
  // The general log and the .pol log are listed one after the other; without sort keys
  // the operator reads the day in time order.
  if (!ver_se_classifica().empty() || ver_se_grade_vazia() || cb_data_log.texto.size() < 5) return;
  // The date shown is day first, the file name month first: "25/12" gives "log_1225.pol". The
  // length check above guarantees the five characters read here.
  const std::string pol = "log_" + cb_data_log.texto.substr(3, 2) + cb_data_log.texto.substr(0, 2) + ".pol";
  // Without a .pol log only one log was listed, so the grid keeps the order in which it was read.
  if (ExisteArquivo(CaminhoResolvido(ResolveAbaixo(DiretorioLog, pol))) == 0) return;
  OrdenaColunaGrade(Grade, Layout.coluna[COL_HORA], 2);
}

// Choosing a single network while the company is "TODAS" changes nothing: the sort list stays as
// it was.
void Relatorio::cb_redesChange() {
  if (cb_redes.texto == "TODOS")
    ListBox2_habilitado = false;
  else if (cb_cod_empresa.texto != "TODAS")
    ListBox2_habilitado = true;
}

void Relatorio::cb_cod_empresaChange() {
  // Text that matches no item of the combo is ignored, and the screen stays as it is.
  if (!ExisteEmpresaCombo(cb_cod_empresa.texto)) return;
  ListandoTodas = false;
  pnl_redes_visivel = false;
  const bool todas = cb_cod_empresa.texto == "TODAS";
  const bool resumo = TipoRelatorio == 8 || TipoRelatorio == 9;
  if (!todas) {
    cb_data_log.Limpa();
    Carrega_Datas_Log(resumo);
  } else {
    if (resumo) {
      ListBox2_habilitado = false;
      ListandoTodas = true;
    }
    // Emptied once, before the loop, so that the dates of all the companies gather in the same
    // combo.
    cb_data_log.Limpa();
    const std::vector<std::string> empresas = cb_cod_empresa.itens;
    for (const std::string& empresa : empresas) {
      if (empresa == "TODAS") continue;
      // Carrega_Datas_Log takes the company from the combo's text, so each one is made current in
      // turn. "TODAS" has to be put back after the loop, or the last company would stay selected.
      cb_cod_empresa.texto = empresa;
      Carrega_Datas_Log(true);
    }
    cb_cod_empresa.texto = "TODAS";
  }
  ResumodeProdutosRendavio1_habilitado = false;
  prepara_tela();
  Detecta_REDES();
  // Decided last because Detecta_REDES may show the network panel, which was hidden at the start
  // and is tested here.
  if (todas)
    ListBox2_habilitado = false;
  else
    ListBox2_habilitado = !(pnl_redes_visivel && cb_redes.texto == "TODOS");
}

void Relatorio::cb_data_logChange() {
  if (Edicao.diretorioUnico) {
    // One directory: the company combo only filters the records read, "TODAS" again.
    list_classifica_marcados[0] = false;
    ResumodeProdutosRendavio1_habilitado = false;
    cb_cod_empresa.Limpa();
    cb_cod_empresa.itens.push_back("TODAS");
    cb_cod_empresa.texto = "TODAS";
    cb_ident_pdv.Limpa();
    cb_ident_pdv.itens.push_back("TODOS");
    cb_ident_pdv.texto = "TODOS";
    pnl_redes_visivel = false;
    limpa_totalizacoes();
    const std::vector<std::string> nomes = ListaArquivos(DiretorioLog, kMascaraArquivosLog);
    // Only the count matters here: a leap year keeps every 29/02 name in it.
    if (Trata_arquivos_da_log(nomes, [](const std::string&) { return 2000; }).size() != QtdeArquivosLog) {
      cb_data_log.Limpa();
      Carrega_Datas_Log(false);
    }
    prepara_tela();
    Detecta_REDES();
    return;
  }
  cb_ident_pdv.Limpa();
  cb_ident_pdv.itens.push_back("TODOS");
  cb_ident_pdv.texto = "TODOS";
  pnl_redes_visivel = false;
  limpa_totalizacoes();
  prepara_tela();
  if (cb_cod_empresa.texto != "TODAS") {
    DiretorioLogEmpresa = DiretorioEmpresa(cb_cod_empresa.texto);
    // Stays zero when the company has no directory; dates still held from another company then
    // differ from it and are reloaded.
    size_t n = 0;
    if (!DiretorioLogEmpresa.empty()) {
      const std::vector<std::string> nomes = ListaArquivos(DiretorioLogEmpresa, kMascaraArquivosLog);
      // Only the count matters here: a leap year keeps every 29/02 name in it.
      n = Trata_arquivos_da_log(nomes, [](const std::string&) { return 2000; }).size();
    }
    if (n != QtdeArquivosLog) {
      cb_data_log.Limpa();
      Carrega_Datas_Log(false);
    }
  } else if (TipoRelatorio == 8 || TipoRelatorio == 9) {
    ListandoTodas = true;
  }
  Detecta_REDES();
  // When Detecta_REDES has shown the network panel, the sort list is left as it was, and
  // cb_redesChange settles it once a network is chosen.
  if (!pnl_redes_visivel) ListBox2_habilitado = true;
}
