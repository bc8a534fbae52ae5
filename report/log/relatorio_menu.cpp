// The report types: what the menu's items set before a listing.
#include <algorithm>

#include "basico/os2/caminho.h"
#include "report/log/relatorio.h"

// Puts the report screen into the state a chosen menu item asks for, before anything is listed.
// The table ties each transaction type to its caption and two switches, and EscolheTipoRelatorio
// looks a type up there, while pending maintenance (8) and the sales summary (9) have their own
// handlers because the table skips those numbers. The handlers share TipoRelatorio, NomeRelatorio
// and the visibility flags, and all but the summary and the company reload finish through
// prepara_tela.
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

// NomeRelatorio is replaced only when ItemMarcado matches a table entry; otherwise the name set by
// the caller stays. ItemMarcado must therefore be set before this call.
void Relatorio::prepara_tela() {
  ModoImpressora = false;
  gb_parametros_visivel = true;
  for (const ItemMenuRelatorio& item : kItensTransacoes)
    if (item.tipo == ItemMarcado) NomeRelatorio = std::string(item.caption).substr(0, 100);
  monta_titulos_grade();
  ListBox_RESUMO.clear();
}

void Relatorio::EscolheTipoRelatorio(int tipo) {
  const ItemMenuRelatorio* item = nullptr;
  for (const ItemMenuRelatorio& i : kItensTransacoes)
    if (i.tipo == tipo) item = &i;
  // A type outside the table, such as 8 or 9, returns here with nothing changed.
  if (item == nullptr) return;
  if (item->recarregaEmpresas) CarregaComboDirEmpresas(ResolveAbaixo(DiretorioLog, "EMPRESAS"));
  // The cheque total is replaced whole, while for AVS only the count goes back to zero.
  if (tipo == 11) Totais.ConsultaCheque = Total{};
  if (tipo == 12) Totais.ConsultaAVS.qtde = 0;
  TipoRelatorio = tipo;
  desabilita_opcoes();
  ItemMarcado = tipo;
  pnl_tot_geral_visivel = true;
  prepara_tela();
  if (item->habilitaEmpresa) cb_cod_empresa_habilitado = true;
}

void Relatorio::ManutenodePendncias1Click() {
  HorarioInformado = true;
  TipoRelatorio = 8;
  ListBox_RESUMO_visivel = false;
  StringGrid_visivel = true;
  pnl_tot_geral_visivel = true;
  desabilita_opcoes();
  NomeRelatorio = "Manutencao de Pendencias";
  prepara_tela();
  // The test keeps a second click from adding "TODAS" twice.
  if (!ExisteEmpresaCombo("TODAS")) cb_cod_empresa.itens.push_back("TODAS");
}

bool Relatorio::Resumodevendas1Click() {
  Resumodevendas1_marcado = true;
  ResumodeTransaesParceladas1_marcado = false;
  cb_cod_empresa_habilitado = true;
  HorarioInformado = true;
  // A refusal comes after the menu marks, the company combo and HorarioInformado were set, so
  // those stay changed while TipoRelatorio, the grid and the list keep their earlier state.
  if (ExcedeuEmpresas) {
    Mensagem("Excedeu n\xFAmero de empresas");
    return false;
  }
  TipoRelatorio = 9;
  desabilita_opcoes();
  NomeRelatorio = "Resumo de movimento";
  limpa_grade();
  ListBox_RESUMO.clear();
  ListBox_RESUMO_visivel = true;
  StringGrid_visivel = false;
  pnl_tot_geral_visivel = false;
  ListBox2_marcados.fill(false);
  if (!ExisteEmpresaCombo("TODAS")) cb_cod_empresa.itens.push_back("TODAS");
  if (cb_cod_empresa.texto == "TODAS") ListandoTodas = true;
  return true;
}

void Relatorio::Exibir1Click() {
  // A non-empty result from ver_se_classifica refuses the change, and both flags keep their
  // values. Otherwise Exibir1 and Desprezar1 are set as opposites, as Desprezar1Click also does.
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

void Relatorio::exibe_reg_invalidosClick() { CarregaComboDirEmpresas(ResolveAbaixo(DiretorioLog, "EMPRESAS")); }
