// "Para Arquivo" as the operator reaches it: inactive until a listing, then the report
// file in lst (0600) and its name in a box; a file that cannot be made is named in a box
// and an earlier one stays.
#include <QAction>
#include <QMenuBar>
#include <QTest>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "report/log/envio_ftp.h"
#include "report/single_company/edicao_dalbro.h"
#include "tests/report/forma_relatorio_util.h"

namespace {

class SaidaArquivoForma : public FormaRelatorioTeste {
 protected:
  // A listed day: one sale of today's log of LOJA0001.
  QAction* Listado() {
    VendaDeHoje();
    Abre();
    return AtivoAposListar("Arquivo1");
  }
};

}  // namespace

TEST_F(SaidaArquivoForma, GeraArquivoEDizONome) {
  QAction* arquivo = Listado();
  ASSERT_NE(arquivo, nullptr);
  const std::string caminho = lst_ + "/LOG_1217.PRN";
  dialogos_.Espera(kTituloMensagens, " Arquivo gerado [" + caminho + "].", IconeDialogo::Nenhum, BotoesDialogo::Ok,
                   RespostaDialogo::Ok);
  arquivo->trigger();
  EXPECT_TRUE(dialogos_.TodasMostradas());
  struct stat st {};
  ASSERT_EQ(stat(caminho.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string texto = LeArquivo(caminho);
  EXPECT_EQ(texto.rfind("Relatorios de Transa\xE7\xF5" "es do Zelto  - Versao " + MontaVersaoPrograma() +
                            " - pagina [1]\r\n",
                        0),
            0u)
      << texto;
  EXPECT_NE(texto.find("123,45"), std::string::npos) << texto;
  EXPECT_FALSE(QGuiApplication::overrideCursor()) << "the cursor is back";
}

// With CaptArq.ini its `Extensao` chooses RTF and the written file goes to the upload,
// whose box follows (a port that is no port: nothing is sent); no " Arquivo gerado" box.
TEST_F(SaidaArquivoForma, ComCaptArqGeraRtfEEnvia) {
  raiz_.Escreve("config/CaptArq.ini",
                "[Geral]\r\nEnderecoIp=127.0.0.1\r\nPorta=abc\r\nUsuario=U\r\nSenha=P\r\nExtensao=rtf\r\n");
  QAction* arquivo = Listado();
  ASSERT_NE(arquivo, nullptr);
  dialogos_.Espera(kTituloMensagens, std::string(MsgNaoConectouFtp), IconeDialogo::Informacao, BotoesDialogo::Ok,
                   RespostaDialogo::Ok);
  arquivo->trigger();
  EXPECT_TRUE(dialogos_.TodasMostradas());
  const std::string rtf = LeArquivo(lst_ + "/LOG_1217.RTF");
  EXPECT_EQ(rtf.rfind("{\\rtf1\\ansi", 0), 0u) << rtf;
  EXPECT_EQ(rtf.substr(rtf.size() - 8), "\\par }\r\n");
  EXPECT_FALSE(Filho<QWidget>("pnl_enviando")->isVisible());
  EXPECT_FALSE(QGuiApplication::overrideCursor());
}

// A directory where the file goes: the box names the file, the directory stays, no
// " Arquivo gerado" box.
TEST_F(SaidaArquivoForma, FalhaNaoMudaNada) {
  QAction* arquivo = Listado();
  ASSERT_NE(arquivo, nullptr);
  const std::string caminho = lst_ + "/LOG_1217.PRN";
  std::filesystem::create_directories(caminho + "/x");
  dialogos_.Espera(kTituloMensagens, "Erro ao criar arquivo [" + caminho + "].", IconeDialogo::Nenhum,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  arquivo->trigger();
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_TRUE(std::filesystem::is_directory(caminho + "/x"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(lst_), std::filesystem::directory_iterator{}), 1);
  EXPECT_FALSE(QGuiApplication::overrideCursor());
}

// The single-company edition's upload box carries its own caption.
TEST_F(SaidaArquivoForma, EnvioComALegendaDaEdicao) {
  raiz_.Escreve("config/CaptArq.ini",
                "[Geral]\r\nEnderecoIp=127.0.0.1\r\nPorta=abc\r\nUsuario=U\r\nSenha=P\r\nExtensao=rtf\r\n");
  // Today's log where either edition looks for it: a company's directory, the log directory.
  const RegistroLog venda =
      RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", "000000012345", "101500", "LOJA0001");
  g_.Grava("LOJA0001", 2026, 12, 17, {venda});
  g_.Grava("", 2026, 12, 17, {venda});
  Hoje(2026, 12, 17);
  std::filesystem::create_directories(raiz_.raiz() + "/lst");
  Tf_relat& f = Abre(kEdicaoDalbro);
  dialogos_.Espera("Relat\xF3rio do Zelto", std::string(MsgNaoConectouFtp), IconeDialogo::Informacao, BotoesDialogo::Ok,
                   RespostaDialogo::Ok);
  f.Arquivo1Click();
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_FALSE(QGuiApplication::overrideCursor());
}
