#include "report/views/controle_manutencao.h"

#include <QApplication>
#include <QCursor>

#include <cstdio>
#include <exception>

#include "basico/os2/tempo.h"
#include "qt_comum/dialogos.h"
#include "report/log/param_rel.h"
#include "report/log/relatorio.h"
#include "report/views/biblioteca_fenkal_dll.h"
#include "report/views/enlace_servidor.h"
#include "report/views/espera_enlace_qt.h"
#include "report/views/tf_zlt_pend.h"

namespace {

// The hourglass while the exchange runs, back on every path.
class CursorEspera {
 public:
  CursorEspera() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~CursorEspera() { QApplication::restoreOverrideCursor(); }
  CursorEspera(const CursorEspera&) = delete;
  CursorEspera& operator=(const CursorEspera&) = delete;
};

}  // namespace

ControleManutencao::ControleManutencao(Relatorio& relatorio, Dialogos& dialogos, std::string diretorioPrograma,
                                       QWidget* forma, AcoesForma acoes)
    : QObject(forma),
      rel_(relatorio),
      dialogos_(dialogos),
      diretorioPrograma_(std::move(diretorioPrograma)),
      acoes_(std::move(acoes)),
      motor_(relatorio.Execucao()) {
  forma_ = new TF_zlt_pend(dialogos_, forma);
  connect(forma_, &QDialog::finished, this, &ControleManutencao::Escolheu);
}

ControleManutencao::~ControleManutencao() = default;

void ControleManutencao::UsaEnlace(BibliotecaFenkal& biblioteca, EsperaEnlace& espera) {
  enlace_ = std::make_unique<EnlaceServidor>(biblioteca, espera);
}

EnlaceServidor& ControleManutencao::Enlace() {
  // One link for the program's life: it keeps the sequence between requests.
  if (!enlace_) {
    dll_ = std::make_unique<BibliotecaFenkalDll>(diretorioPrograma_);
    esperaQt_ = std::make_unique<EsperaEnlaceQt>();
    enlace_ = std::make_unique<EnlaceServidor>(*dll_, *esperaQt_);
  }
  return *enlace_;
}

bool ControleManutencao::AguardaServidor() const { return enlace_ && enlace_->Ocupado(); }

void ControleManutencao::Escolhida(int linha) {
  if (emCurso_) return;
  if (motor_.PreparaLinha(linha, AgoraZelto(), lida_) != PreparoPendencia::Pronta) return;
  emCurso_ = true;
  forma_->open();
}

void ControleManutencao::Escolheu() {
  motor_.OpcaoEfetuaLocal = forma_->OpcaoEfetuaLocal;
  motor_.OpcaoCancelaLocal = forma_->OpcaoCancelaLocal;
  // "&Desiste" (or a No) leaves the listing as it was.
  if (motor_.OpcaoEfetuaLocal || motor_.OpcaoCancelaLocal) {
    try {
      ResolvePendencia();
    } catch (const std::exception&) {
      // What fails inside the exchange ends it without a word, as it always did.
    }
  }
  emCurso_ = false;
}

void ControleManutencao::Mensagem(const std::string& texto, const std::string& titulo) {
  rel_.Mensagem(texto, IconeDialogo::Erro, titulo);
}

void ControleManutencao::ResolvePendencia() {
  EnlaceServidor& e = Enlace();
  e.RequisicaoFimTransacao.chave[10] = 0;
  e.RequisicaoFimTransacao.chave[11] = 0;
  rel_.ProcessaEventos();
  e.ServidorConectado = false;
  CursorEspera cursor;

  // A fresh request: terminal, company and key of the chosen record alone.
  if (!motor_.MontaRequisicao(lida_, motor_.OpcaoCancelaLocal)) {
    rel_.Mensagem(kMsgErroLeituraArquivo);
    return;
  }
  const AreaPendencia& a = motor_.Area;
  PedidoFimTransacao& pedido = e.RequisicaoFimTransacao;
  pedido.codigo = a.codigo;
  pedido.funcao = a.funcao;
  pedido.chave = a.ChaveTransacao;
  pedido.tamChave = static_cast<uint16_t>(a.ChaveTransacao.size());
  pedido.empresa = a.empresa;
  pedido.terminal = a.terminal;
  pedido.rede = a.rede;

  // The address read at start-up or confirmed last in the address form.
  e.TipoConexao = rel_.Conexao().TipoConexao;
  e.EnderecoServidor = rel_.Conexao().EnderecoServidor;
  if (e.ConectaViaTCP() != 0) {
    char texto[128];
    std::snprintf(texto, sizeof texto, kMsgSemConexaoZelto, e.EnderecoServidor.c_str());
    Mensagem(texto, rel_.TituloPrograma);
    return;
  }
  e.ServidorConectado = true;

  // The window stays live while the reply is awaited: nothing else may start meanwhile.
  if (acoes_.bloqueia) acoes_.bloqueia(true);
  const int resultado = e.EnviaFimTransacaoViaTCP();
  if (acoes_.bloqueia) acoes_.bloqueia(false);
  // Every network is told when the request did not go out or got no answer (other
  // networks were silent about it).
  if (resultado < 1) Mensagem(kMsgNaoComunicou, rel_.TituloPrograma);
  if (a.rede == 125) {
    if (e.RespostaPendencia.tamanho > 0 && e.TrataResposta()) {
      if (e.RespostaPendencia.status != 0) Mensagem(kMsgTransacaoRejeitada, rel_.TituloPrograma);
      // The text of the item that came ('A' or 'D'), not one kept from an earlier reply.
      const bool itemA = e.RespostaPendencia.buffer[1] == 'A';
      const std::string& texto = itemA ? e.TextoRespostaA : e.TextoRespostaD;
      // An accepted reply of the edition of one company is told without an icon.
      if (e.RespostaPendencia.status == 0 && !rel_.Edicao.resposta125ComIcone)
        rel_.Mensagem(texto, IconeDialogo::Nenhum, kTituloRespostaServidor);
      else
        Mensagem(texto, kTituloRespostaServidor);
    }
    ListaDeNovo();
  } else {
    ListaDeNovo();
    e.DesconectaServidor();
  }
}

void ControleManutencao::ListaDeNovo() {
  // Back from the choice form, the main form's activation runs before the new listing: a
  // search or a time interval of before holds no more. It empties the grid, so it waits
  // until a listing follows (a failed connection leaves the listing as it was).
  if (acoes_.ativa) acoes_.ativa();
  rel_.ZeraTabCancelamentos();
  if (acoes_.lista) acoes_.lista();
}
