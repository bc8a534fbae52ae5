// The sorted listing's steps in a listing run: one sorted pass for the whole listing,
// whatever number of file lists (companies, networks) it reads.
#include <algorithm>

#include "report/log/ganchos_listagem.h"

void OrdenadaAntesDoPrimeiroArquivo(ExecucaoListagem& ex) {
  // A listing of every company (or of every network) starts a file list per company and
  // network: its rows are sorted together, so only the first list prepares.
  if (ex.OrdenadaEmCurso) return;
  ex.OrdenadaEmCurso = true;
  // A sorted listing has no place for invalid records.
  ex.Exibir1 = false;
  ex.Desprezar1 = true;
  std::vector<std::string> marcados;
  for (size_t i = 0; i < ex.ListBox2_marcados.size() && i < ex.ListBox2_itens.size(); ++i)
    if (ex.ListBox2_marcados[i]) marcados.push_back(ex.ListBox2_itens[i]);
  ex.Ordenada.Prepara(marcados, ex.DataEscolhida.empty() ? ex.cb_data_log.texto : ex.DataEscolhida);
  ex.StringGrid_visivel = false;
  ex.pnl_aguarde_visivel = true;
  ex.ProcessaEventos();
}

void OrdenadaLinhaInserida(ExecucaoListagem& ex) {
  if (!ex.OrdenadaEmCurso) return;
  // What the break totals read again is carried with the line: the record, its company,
  // its authorizer and the file it came from.
  OrigemLinha origem;
  origem.indice = ex.IndiceRegistro;
  origem.empresa = ex.Campos.TextoEmpresa;
  origem.autorizador = ex.Campos.NomeAutorizador;
  origem.arquivoLog = ex.CaminhoArquivoLog;
  origem.extensoes = ex.Extensoes;
  origem.valorSaque = ex.Campos.ValorSaqueExtensao;
  ex.Ordenada.grava_tmp(ex.Grade, ex.Grade.RowCount() - 1, ex.Layout, std::move(origem));
}

void OrdenadaDepoisDoUltimoArquivo(ExecucaoListagem& ex) {
  if (!ex.OrdenadaEmCurso) return;
  ex.OrdenadaEmCurso = false;
  if (ex.Ordenada.ordena_arquivo_gerado()) {
    ex.Gauge = 0;
    int ultimo = -1;
    ex.Ordenada.totaliza_tmp({ex.DiretorioLog, ex.TipoRelatorio}, [&](int percentual) {
      if (percentual == ultimo) return;
      ultimo = percentual;
      ex.Gauge = std::min(percentual, ex.GaugeMaximo);
      ex.ProcessaEventos();
    });
  } else if (!ex.Ordenada.Erro.empty()) {
    ex.Mensagem(ex.Ordenada.Erro);
  }
  if (!ex.ResumodeTransaesParceladas1_marcado) ex.Ordenada.exibe_arquivo_na_grade(ex.Grade, ex.Layout);
  ex.pnl_aguarde_visivel = false;
  ex.StringGrid_visivel = true;
}

void elimina_arqs_txt(ExecucaoListagem& ex) {
  ex.OrdenadaEmCurso = false;
  ex.Ordenada.Fecha();
}
