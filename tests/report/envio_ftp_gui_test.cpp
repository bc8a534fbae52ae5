// The main form during an upload: "Enviando o Arquivo..." and the hourglass while it runs
// (also while its box is up), both gone afterwards, whichever way it ended and whatever
// cursor the caller had.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QCursor>
#include <QLabel>

#include <string>

#include "report/log/envio_ftp.h"
#include "tests/report/forma_relatorio_util.h"

namespace {

// Looks at the form when a box comes, then answers through the test's fake.
class CaixasObservadas : public Dialogos {
 public:
  CaixasObservadas(Dialogos& d, QWidget* painel) : d_(d), painel_(painel) {}
  RespostaDialogo Mensagem(const CaixaMensagem& c) override {
    ++caixas;
    painelVisivel = painel_->isVisible();
    const QCursor* cur = QApplication::overrideCursor();
    ampulheta = cur != nullptr && cur->shape() == Qt::WaitCursor;
    return d_.Mensagem(c);
  }
  int caixas = 0;
  bool painelVisivel = false, ampulheta = false;

 private:
  Dialogos& d_;
  QWidget* painel_;
};

class EnvioFtpForma : public FormaRelatorioTeste {};

TEST_F(EnvioFtpForma, PainelECursorVoltamEmCadaFalha) {
  // A loopback port bound and not listening: its connections are refused.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), n), 0);
  ASSERT_EQ(getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n), 0);
  const std::string recusada = std::to_string(ntohs(a.sin_port));

  struct Caso {
    const char* nome;
    std::string porta, extensao;
    std::string_view caixa;
  };
  const Caso casos[] = {
      {"porta invalida", "21x", "rtf", MsgNaoConectouFtp},
      {"conexao recusada", recusada, "rtf", MsgNaoConectouFtp},
      {"extensao invalida", recusada, "a/b", MsgFtpNaoRealizado},
  };
  g_.Grava("LOJA0001", 2026, 12, 17,
           {RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", "000000010000", "101500")});
  Tf_relat& f = Abre();
  auto* pnl_enviando = Filho<QLabel>("pnl_enviando");
  ASSERT_NE(pnl_enviando, nullptr);
  EXPECT_EQ(pnl_enviando->text().toStdString(), "Enviando o Arquivo...");
  const std::string arquivo = raiz_.raiz() + "/RSM_1105.RTF";
  raiz_.Escreve("RSM_1105.RTF", "{\\rtf1 x}");

  for (const auto& c : casos) {
    // With no cursor of the caller's, and under the hourglass "Para Arquivo" puts first.
    for (bool cursorDoChamador : {false, true}) {
      SCOPED_TRACE(std::string(c.nome) + (cursorDoChamador ? ", sob ampulheta" : ""));
      if (cursorDoChamador) QApplication::setOverrideCursor(Qt::WaitCursor);
      CaixasObservadas caixas(dialogos_, pnl_enviando);
      dialogos_.Espera(kTituloMensagens, std::string(c.caixa), IconeDialogo::Informacao,
                       BotoesDialogo::Ok, RespostaDialogo::Ok);
      const DadosCaptura d{"127.0.0.1", c.porta, "U", "P", c.extensao};
      Dados_Ftp(d, arquivo, 9, "05/11/2024", caixas, kTituloMensagens, f.PainelEnviando(), 5000);
      EXPECT_EQ(caixas.caixas, 1);
      EXPECT_TRUE(caixas.painelVisivel);
      EXPECT_TRUE(caixas.ampulheta);
      EXPECT_FALSE(pnl_enviando->isVisible());
      if (cursorDoChamador) {
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        QApplication::restoreOverrideCursor();
      }
      EXPECT_EQ(QApplication::overrideCursor(), nullptr);
      while (QApplication::overrideCursor() != nullptr) QApplication::restoreOverrideCursor();
    }
  }
  close(fd);
}

}  // namespace
