// The instalment summary's table during a listing: filled by the sales summary's filing,
// sorted after each file, and shown once the listing is over.
#include "report/log/ganchos_listagem.h"
#include "report/log/resumo_parcelas.h"

GanchoParceladas GanchoTabParceladas(ExecucaoListagem& ex) {
  return [&ex](const ContextoResumo& ctx, int coluna0, int grupo) {
    IncluiDadosNaTabParceladas(ex.grade_parcelas, ctx.registro.Registro(), ctx.campos, coluna0, grupo);
  };
}

void ParcelasFimArquivo(ExecucaoListagem& ex) { OrdenaGradeParcelas(ex.grade_parcelas); }

namespace {

bool MostraResumoParcelas(const ExecucaoListagem& ex) {
  return ex.TipoRelatorio == 9 && ex.ResumodeTransaesParceladas1_marcado && TemResumoParcelas(ex.grade_parcelas);
}

}  // namespace

void ParcelasDepoisDoArquivo(ExecucaoListagem& ex) {
  if (!ex.Edicao.previaParcelasPorArquivo || !MostraResumoParcelas(ex)) return;
  ex.ParaArquivoResumodeTrnsParceladas1_habilitado = true;
  if (ex.MostraPreviaParcelas) ex.MostraPreviaParcelas();
}

void ParcelasFimListagem(ExecucaoListagem& ex) {
  // Once for the whole listing, after the last file of every company and network.
  ex.PreviaResumoParcelas = !ex.Edicao.previaParcelasPorArquivo && MostraResumoParcelas(ex);
}
