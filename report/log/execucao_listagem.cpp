#include "report/log/execucao_listagem.h"

#include <ctime>

#include "basico/os2/caminho.h"
#include "basico/os2/processo.h"
#include "basico/os2/tempo.h"
#include "report/log/textos.h"

ExecucaoListagem::ExecucaoListagem(Dialogos& dialogos, BombaEventos& bomba, const PoliticaEdicao& edicao)
    : Edicao(edicao), Dorme([](int ms) { DosSleep(static_cast<ULONG>(ms)); }), dialogos_(dialogos), bomba_(bomba) {
  LeRegistro = [this](uint32_t indice, std::span<uint8_t, kTamRegistroLog> buf) {
    return BlocoLeitura.Le(ArquivoLog, indice, buf);
  };
  // The extension files of the company and date the listing reads now; where the logs
  // hold every company, of the date only (the company text is then a filter, never a path).
  LeitorExt.Local = [this] {
    if (Edicao.diretorioUnico) return LocalExtensoes{DiretorioLog, "", cb_data_log.texto, false};
    return LocalExtensoes{DiretorioLog, cb_cod_empresa.texto, cb_data_log.texto, true};
  };
  Ganchos.DeterminaNomeProduto = [this](const RegistroLog& r, CamposRegistro& c) {
    ::DeterminaNomeProduto(r, c, RedesBins, LeitorExt, DiretorioConfig);
  };
  Ganchos.Edicao = &Edicao;
  Ganchos.IndicadorParcelamento125 = [this](const RegistroLog& r) {
    return LeitorExt.Le125(r).indicadorParcelamento;
  };
  Ganchos.NomeBandeira = [this](const RegistroLog& r) {
    const std::string nome = LeNomeBandeira(DiretorioConfig, r);
    if (!nome.empty()) AcrescentaProdutoCombo(cb_produto.itens, nome);
    return nome;
  };
}

void ExecucaoListagem::Mensagem(const std::string& texto, IconeDialogo icone) {
  Mensagem(texto, icone, Edicao.tituloMensagens);
}

void ExecucaoListagem::Mensagem(const std::string& texto, IconeDialogo icone, const std::string& titulo) {
  dialogos_.Mensagem({titulo, texto, icone, BotoesDialogo::Ok});
}

std::string ExecucaoListagem::Hoje() const {
  std::tm t{};
  HoraLocalAgora(t);
  return FormataData(t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
}

std::string ExecucaoListagem::DiretorioEmpresa(const std::string& codigo) const {
  // One company's installation: its logs are the log directory's, whatever the combo says
  // (the company text is then a filter, never part of a path).
  if (Edicao.diretorioUnico) return DiretorioLog;
  // No company shown (no company directory): the companies' directory itself.
  if (codigo.empty()) return ResolveAbaixo(DiretorioLog, "empresas");
  // A combo text or directory name names a directory only as a valid company code.
  if (!CodigoEmpresaValido(codigo)) return "";
  return ResolveAbaixo(DiretorioLog, "empresas\\" + codigo);
}
