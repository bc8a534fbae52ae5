// The sales summary's filing of a record: its entry and key in the tables, its queries and
// function code 192 in the key's counters, its payments, and the record in its block.
#include "report/log/ganchos_listagem.h"
#include "report/log/passos_listagem.h"
#include "report/log/resumo_vendas.h"
#include "report/log/textos.h"

void ResumoRegistroMantido(ExecucaoListagem& ex, bool valido) {
  if (!valido) return;
  if (ex.FiltroHorarioAtivo) {
    if (!DentroDoHorario(ex)) return;
    ex.HorarioInformado = true;
  }
  // The network-4 log carries AMEX besides the other brands and is read once for each in
  // an every-network pass: each reading sums its own brands, as the listing shows them.
  const std::string& atual = ex.ArquivoLogAtual;
  if (ex.TemRede4 && atual.size() > 4 && atual.compare(atual.size() - 4, 4, ".004") == 0) {
    const bool amex = Apara(ex.cb_redes.texto.substr(0, 4)) == "AMEX";
    if (amex != (MaiusculasAscii(Apara(ex.Campos.NomeAutorizador)) == "AMEX")) return;
  }
  const ClassificaResumo classifica = ex.ClassificacaoResumo();
  TabelasResumo& t = ex.Tabelas;
  t.ChaveResumoAtual = t.IncluiChaveResumo(ChaveResumo(ex.Campos, classifica));
  ContextoResumo ctx{ex.Avaliado,   ex.Campos, ex.Extensoes, ex.ExtensaoLogAtual, ex.CaminhoArquivoLog,
                     classifica,    ex.TabDocs, ex.Resumo,   ex.EstadoRes,        0,
                     &ex.LeitorExt, nullptr};
  const GanchoParceladas parceladas = GanchoTabParceladas(ex);
  ctx.IncluiDadosNaTabParceladas = &parceladas;
  // Payments are counted for every record, queries among them.
  AcumulaPreAutorizacao(ctx);
  const int funcao = ex.Avaliado.Funcao();
  if (funcao == 112 || funcao == 22) {
    t.ContaConsultas(ex.Avaliado);
  } else {
    t.CarregaTabEmpresas(ex.Campos, classifica, true, ex.Resumo);
    CarregaTabAutorizador(ex);
    ctx.entradasEmUso = static_cast<size_t>(t.ProxEmpresaPdv() - 1);
    insere_registro_na_grade_resumo(ctx);
  }
  t.ContaTrocoPremiado(ex.Avaliado);
}
