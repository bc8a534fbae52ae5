/*
 * Takes a listing run from the record in the buffer to the lines of the totals panel, with all
 * state held in the ExecucaoListagem passed to each step. AvaliaRegistroLog refreshes Avaliado and
 * the extracted fields and gives the verdict; AcumulaTotais and ProcuraCancelamento then read that
 * same evaluation, so they must run before the next record replaces it. The grid's titles are set
 * before rows are added or columns looked up. trata_totais settles the cancellations that
 * mostra_totais hands to the panel.
 */
#include "report/log/passos_listagem.h"

#include <strings.h>

#include <algorithm>
#include <vector>

#include "report/log/painel_totais.h"
#include "report/log/pesquisa.h"
#include "report/log/tabelas_transacao.h"
#include "report/log/textos.h"

namespace {

bool Contem(const std::vector<std::string>& itens, const std::string& t) {
  return std::find(itens.begin(), itens.end(), t) != itens.end();
}

// Case is ignored; entries that differ only in case keep the order they had.
void OrdenaCombo(std::vector<std::string>& itens) {
  std::stable_sort(itens.begin(), itens.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
}

}  // namespace

// ---- Whether a record is kept --------------------------------------------------------------

bool DentroDoHorario(const ExecucaoListagem& ex) {
  // A record without a readable time lies outside every interval.
  const int t = SegundosHorario(ex.BufferRegistro.Texto(kCampoHoraTransacao));
  // Both ends belong to the interval, and it does not wrap past midnight: a start later than the
  // end keeps no record.
  return t >= 0 && SegundosHorario(ex.HoraInicial) <= t && t <= SegundosHorario(ex.HoraFinal);
}

bool AvaliaRegistroLog(ExecucaoListagem& ex) {
  // A short read is refused before anything is extracted, so Campos still holds the values of an
  // earlier record.
  if (ex.LidosRegistro != kTamRegistroLog) return false;
  const RegistroLog& r = ex.BufferRegistro;
  CamposRegistro& campos = ex.Campos;
  // What the classifiers, the extraction and the totals ask of this record, once.
  ex.Avaliado.Reavalia();
  if (ex.Edicao.nsuZeltoNaAvaliacao) ExtraiNsuZelto(r, campos);
  ExtraiTerminal(r, campos);
  ExtraiNsuHost(r, campos);
  ExtraiValor(r, campos);
  ExtraiHora(r, campos);
  // Tested only after the extractions above, so a record dropped here has already left its
  // terminal, NSU, amount and time in Campos.
  if (r.Bytes()[0] == 0) return false;
  // Must come before CodigoTransacao, which takes the instalment text as an input.
  ExtraiNumParcelas(r, campos, ex.Edicao);
  const std::string_view mnemonico = CodigoTransacao(ex.Avaliado, {campos.TextoParcelas, 0, &ex.Edicao});
  // These two exclusions stand ahead of the search, so even a matching search does not bring such
  // records back. "CONTRAT1" is dropped only with response "000".
  if (mnemonico == "TRN NOVA") return false;
  if (mnemonico == "CONTRAT1" && ex.Avaliado.Resposta() == "000") return false;
  // An active search decides alone: the report-type and selection filters below are not reached.
  if (ex.PesquisaAtiva) {
    if (!Verifica_Pesquisa_Host_Valor(ex.Pesquisa, campos)) return false;
    // Where the records of every company share the logs, a search for one company's NSU
    // or amount would find another's.
    const std::string empresa = MaiusculasAscii(Apara(ex.cb_cod_empresa.texto));
    return !ex.Edicao.pesquisaPelaEmpresa || empresa == "TODAS" || Apara(campos.TextoEmpresa) == empresa;
  }
  // The selection filter, with its hooks, runs only for records the report type accepts.
  return FiltraTipoRelatorio(ex.TipoRelatorio, ex.Avaliado, ex.Extensoes) &&
         FiltraSelecao(ex.Selecionado, r, campos, ex.Ganchos);
}

// ---- The grid and the sort keys ---------------------------------------------------------

void monta_titulos_grade(ExecucaoListagem& ex) {
  ex.Layout = monta_titulos_grade(ex.DiretorioConfig, ex.Edicao);
  TabelaGrade& g = ex.Grade;
  g.ColCount = ex.Layout.ColCount;
  g.LarguraLinha = ex.Layout.LarguraLinha();
  g.larguras = ex.Layout.larguras;
  // Clearing comes before the titles, which are themselves cells of rows 0 and 1; the first record
  // then goes to row 2.
  g.Limpa();
  for (int c = 0; c < ex.Layout.ColCount; ++c) {
    g.Define(0, c, ex.Layout.titulo0[static_cast<size_t>(c)]);
    g.Define(1, c, ex.Layout.titulo1[static_cast<size_t>(c)]);
  }
  ex.ProximaLinha = 2;
}

// Only the first row below the titles is looked at, in its first 20 columns.
bool ver_se_grade_vazia(const ExecucaoListagem& ex) {
  for (int c = 0; c < 20; ++c)
    if (!ex.Grade.Celula(2, c).empty()) return false;
  return true;
}

// Keys follow the order of the list's items, and the loop stops at the shorter of marks and items.
std::string ver_se_classifica(const ExecucaoListagem& ex) {
  std::string chaves;
  for (size_t i = 0; i < ex.ListBox2_marcados.size() && i < ex.ListBox2_itens.size(); ++i)
    if (ex.ListBox2_marcados[i]) chaves += "-" + ex.ListBox2_itens[i];
  return chaves;
}

// This and the two checks below go by the title text in the grid, so monta_titulos_grade must have
// run, and a column titled otherwise counts as absent. Titles that span both rows must match in
// each.
bool VerificaSeTemColAutorizador(const ExecucaoListagem& ex) {
  for (int c = 0; c < ex.Grade.ColCount; ++c)
    if (Apara(ex.Grade.Celula(0, c)) == "Autorizador") return true;
  return false;
}

bool VerificaSeTemColEstadoTrn(const ExecucaoListagem& ex) {
  for (int c = 0; c < ex.Grade.ColCount; ++c)
    if (Apara(ex.Grade.Celula(0, c)) == "Estado" && Apara(ex.Grade.Celula(1, c)) == "transacao") return true;
  return false;
}

bool VerificaSeTemColEmpresa(const ExecucaoListagem& ex) {
  for (int c = 0; c < ex.Grade.ColCount; ++c)
    if (Apara(ex.Grade.Celula(0, c)) == "Codigo" && Apara(ex.Grade.Celula(1, c)) == "empresa") return true;
  return false;
}

// ---- Tables the loop fills --------------------------------------------------------------------

void CarregaTabAutorizador(ExecucaoListagem& ex) {
  // Names are compared without their padding but stored with it.
  const std::string nome = Apara(ex.Campos.NomeAutorizador);
  for (const std::string& i : ex.ListBox4)
    if (Apara(i) == nome) return;
  ex.ListBox4.push_back(ex.Campos.NomeAutorizador);
}

void IncluiProdutoCombo(ExecucaoListagem& ex, const std::string& nome) {
  if (nome.empty() || Contem(ex.cb_produto.itens, nome)) return;
  // The first spelling offered stays: with "Credito" in the combo, "CREDITO " adds nothing.
  // Without this rule only an identical text is a duplicate.
  if (ex.Edicao.produtoComboSemCaixa) {
    const std::string chave = MaiusculasAscii(Apara(nome));
    for (const std::string& item : ex.cb_produto.itens)
      if (MaiusculasAscii(Apara(item)) == chave) return;
  }
  ex.cb_produto.itens.push_back(nome);
  OrdenaCombo(ex.cb_produto.itens);
}

void MontaComboEmpresa(ExecucaoListagem& ex) {
  Combo& empresa = ex.cb_cod_empresa;
  if (empresa.texto == "TODAS") {
    empresa.Limpa();
    empresa.itens.push_back("TODAS");
    empresa.texto = "TODAS";
  }
  // The first mark of the list is the "PDV" key.
  const bool porPdv = ex.list_classifica_marcados[0];
  for (const std::string& entrada : ex.Tabelas.TabEmpresasPdv) {
    if (entrada.empty()) continue;
    if (!porPdv) {
      empresa.itens.push_back(entrada);
      continue;
    }
    // By PDV an entry is company and terminal: the company once.
    const std::string codigo = entrada.substr(0, 8);
    // Only items of eight characters or more can count as the company, so "TODAS" never does.
    const bool ja = std::any_of(empresa.itens.begin(), empresa.itens.end(),
                                [&](const std::string& i) { return i.compare(0, 8, codigo) == 0 && i.size() >= 8; });
    if (!ja) empresa.itens.push_back(codigo);
  }
}

// ---- Totals and cancellations ------------------------------------------------------------

void ZeraTabCancelamentos(ExecucaoListagem& ex) {
  ex.Totais = TotaisListagem{};
  ex.Cancelamentos.Zera();
}

void ZeraVariaveisCancelamento(ExecucaoListagem& ex) {
  // One log directory holds every company: the tables are cleared only when a listing starts.
  if (!ex.Edicao.diretorioUnico) ex.Cancelamentos.FechaEmpresa();
}

void AcumulaTotais(ExecucaoListagem& ex) {
  AcumulaTotais(ex.Totais, ex.TipoRelatorio, ex.Avaliado, ex.Extensoes, ex.Campos.ValorSaqueExtensao);
}

void ProcuraCancelamento(ExecucaoListagem& ex) {
  ProcuraCancelamento(ex.Cancelamentos, ex.Avaliado, ex.Campos.TextoDocCancelado, ex.CaminhoArquivoLog);
}

void trata_totais(ExecucaoListagem& ex) {
  // The summary goes on with an empty grid, since its figures are kept in Resumo and EstadoRes.
  if (ver_se_grade_vazia(ex) && ex.TipoRelatorio != 9) return;
  VerificaCancelamentos(ex.Cancelamentos);
  // Read after the check above, which may change the count.
  if (ex.Edicao.cancelamentosSemCasados && ex.Cancelamentos.QtdeCancelamentos <= 0)
    ex.Cancelamentos.TotalCancelamentosCasados = std::string(1, '0');
  // The summary's own cancellations: those whose purchase is no completed sale leave
  // the figures before they are printed.
  if (ex.TipoRelatorio == 9) trata_totais_resumo(ex.Resumo, ex.EstadoRes);
}

int64_t trata_totais_quebra(ExecucaoListagem& ex) {
  // The purchase is searched as the whole listing's step searches it: in its own file.
  VerificaCancelamentos(ex.Cancelamentos);
  // The count is taken after the check. Unlike trata_totais, a break neither tests for an empty
  // grid nor sets the amount to "0".
  return CancelamentosDaQuebra(ex.Cancelamentos);
}

void mostra_totais(ExecucaoListagem& ex) {
  // The panel object keeps references into `ex` and lives for this statement only; its lines go
  // straight into ListBox_totais.
  PainelTotais(ex.ListBox_totais, ex.Totais, ex.Cancelamentos, ex.Edicao)
      .mostra_totais(ex.TipoRelatorio, ex.QtdeRegistrosInvalidos);
}
