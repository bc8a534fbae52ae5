// The per-listing tables and the summary's print-out.
#include "report/log/ganchos_listagem.h"
#include "report/log/impressao_resumo.h"

void TabelasRegistroMantido(ExecucaoListagem& ex) { ex.Tabelas.CarregaTabPDV(ex.Campos.TextoTerminal); }

void TabelasRegistroInserido(ExecucaoListagem& ex) {
  // The third argument is false here and true where ResumoRegistroMantido files a record, so the
  // listing and the summary reach the same company table by different routes.
  ex.Tabelas.CarregaTabEmpresas(ex.Campos, ex.ClassificacaoResumo(), false, ex.Resumo);
}

void ImprimeResumo(ExecucaoListagem& ex) {
  const FontesResumo f{ex.Resumo, ex.Tabelas, ex.ClassificacaoResumo(), ex.TitulosResumo, ex.QtdeRegistrosInvalidos};
  // Only the per-network print is given ListBox4 besides the summary's own list.
  if (f.classifica.autorizador)
    mostra_resumo_de_vendas_PorRede(f, ex.ListBox4, ex.ListBox_RESUMO);
  else
    mostra_resumo_de_vendas_PorProduto(f, ex.ListBox_RESUMO);
}

void TabelasInicioListagem(ExecucaoListagem& ex) {
  TabelasResumo& t = ex.Tabelas;
  // What an earlier listing left in `ex` is dropped before a record is read; otherwise its figures
  // would add to this run's.
  ex.Resumo.Limpa();
  ex.EstadoRes.Limpa();
  ex.ListBox_RESUMO.clear();
  t.ZeraValoresConsultaCheque();
  t.ZeraContadoresConsulta();
  t.ZeraValoresTroco();
  t.ZeraQtdesTroco();
  t.ZeraValoresTrocoPendente();
  t.ZeraQtdesTrocoPendente();
  t.ZeraTabChavesResumo();
  t.ZeraTabEmpresasPdv();
  t.ZeraTabPdv();
  t.ExcedeuEmpresas = false;
  t.TabPdvCheia = false;
}

void ResumoFimListagem(ExecucaoListagem& ex) { TabelasResumo::libera_tb_resuvendas(ex.Resumo); }
