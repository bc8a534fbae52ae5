// The server address as the operator meets it: ParamRel.cfg read at start-up, the
// address form "&Configura TCP/IP" opens, and the menu bar of a 1,024-pixel screen.
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "qt_comum/texto_cp1252.h"
#include "report/log/param_rel.h"
#include "report/views/tf_conf_tcpip.h"
#include "tests/comum/limite_util.h"
#include "tests/report/forma_relatorio_util.h"

namespace {

namespace fs = std::filesystem;

// The file as the form writes it: "TCP", a blank, the address, one zero byte, blanks up to
// 154 bytes.
std::string Gravado(const std::string& endereco) {
  std::string b = "TCP " + endereco;
  b += '\0';
  b.resize(154, ' ');
  return b;
}

// What happens to the files of a directory: (event, name) for the closes, renames and
// deletions, to tell a file read from one written, and a rename from a rewrite in place.
class ObservaDiretorio {
 public:
  explicit ObservaDiretorio(const std::string& dir) : fd_(inotify_init1(IN_NONBLOCK)) {
    EXPECT_GE(fd_, 0);
    EXPECT_GE(inotify_add_watch(fd_, dir.c_str(),
                                IN_CLOSE_WRITE | IN_CLOSE_NOWRITE | IN_MODIFY | IN_MOVED_TO | IN_DELETE),
              0);
  }
  ~ObservaDiretorio() { close(fd_); }
  // The events of `nome` so far.
  std::vector<uint32_t> De(const std::string& nome) {
    alignas(inotify_event) char b[8192];
    for (ssize_t n; (n = read(fd_, b, sizeof b)) > 0;) {
      for (char* p = b; p < b + n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(p);
        if (e->len > 0) eventos_.emplace_back(e->mask, std::string(e->name));
        p += sizeof(inotify_event) + e->len;
      }
    }
    std::vector<uint32_t> v;
    for (const auto& [mascara, n] : eventos_)
      if (n == nome) v.push_back(mascara);
    return v;
  }

 private:
  int fd_;
  std::vector<std::pair<uint32_t, std::string>> eventos_;
};

const std::string kTitulo =
    "Relatorios de Transa\xE7\xF5" "es do Zelto Por Empresas - Vers\xE3o " + MontaVersaoPrograma();

// Every top-level item of the menu, in menu order (a menu by its own name).
const char* const kItensTopo[] = {"transacoes",     "ManutenodePendncias1", "Resumodevendas1",
                                  "ResumodeTransaesParceladas1", "ResumodeProdutosRendavio1",
                                  "Pesquisar1",     "Imprimir1",            "Configurar1",
                                  "exibe_reg_invalidos",         "ConfiguraTCPIP1", "Encerra1"};

class EnderecoForma : public FormaRelatorioTeste {
 protected:
  void SetUp() override {
    FormaRelatorioTeste::SetUp();
    g_.Grava("LOJA0001", 2026, 12, 17, {RegistroGerado("PDV00001", 48, 4)});
  }
  std::string Trabalho() const { return raiz_.raiz() + "/bin"; }
  std::string Arquivo() const { return Trabalho() + "/ParamRel.cfg"; }
  void EsperaCaixa(std::string_view texto, IconeDialogo icone = IconeDialogo::Erro,
                   BotoesDialogo botoes = BotoesDialogo::Ok, RespostaDialogo r = RespostaDialogo::Ok) {
    dialogos_.Espera(kTitulo, std::string(texto), icone, botoes, r);
  }
  void EsperaConfirmacao(RespostaDialogo r) {
    EsperaCaixa(MsgConfirmaConfiguracao, IconeDialogo::Pergunta, BotoesDialogo::SimNao, r);
  }

  // A top-level item of the menu bar and the row that shows it.
  std::pair<QAction*, QMenuBar*> ItemTopo(const char* nome) {
    QAction* a = forma_->menuBar()->findChild<QAction*>(nome);
    if (a == nullptr) {
      if (auto* m = forma_->menuBar()->findChild<QMenu*>(nome)) a = m->menuAction();
    }
    EXPECT_NE(a, nullptr) << nome;
    if (a == nullptr) return {nullptr, nullptr};
    for (QObject* o : a->associatedObjects())
      if (auto* barra = qobject_cast<QMenuBar*>(o)) return {a, barra};
    ADD_FAILURE() << nome << " is on no menu bar";
    return {a, nullptr};
  }

  // The operator's click on a top-level item.
  void Clica(const char* nome) {
    auto [a, barra] = ItemTopo(nome);
    ASSERT_NE(barra, nullptr);
    QTest::mouseClick(barra, Qt::LeftButton, {}, barra->actionGeometry(a).center());
  }

  // The address form opened from the menu, with the focus.
  TfrmConf_Tcpip* AbreFormulario() {
    Clica("ConfiguraTCPIP1");
    auto* f = forma_->findChild<TfrmConf_Tcpip*>("frmConf_Tcpip");
    EXPECT_NE(f, nullptr);
    if (f == nullptr) return nullptr;
    EXPECT_TRUE(QTest::qWaitFor([&] { return f->isVisible(); }));
    EXPECT_TRUE(QTest::qWaitForWindowExposed(f));
    f->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == f->windowHandle(); }));
    return f;
  }
  template <typename T>
  T* Em(QWidget* pai, const char* nome) {
    T* w = pai->findChild<T*>(nome);
    EXPECT_NE(w, nullptr) << nome;
    return w;
  }
  // Types `texto` into the emptied edit and clicks "&Confirma".
  void Confirma(TfrmConf_Tcpip* f, const QString& texto) {
    auto* e = Em<QLineEdit>(f, "ed_end_tcpip");
    e->clear();
    QTest::keyClicks(e, texto);
    QTest::mouseClick(Em<QPushButton>(f, "bt_confirma"), Qt::LeftButton);
  }
};

}  // namespace

// What start-up makes of the file it finds: the address the maintenance will connect to,
// the form's edit, and the box when the file is short. A file the program may only read
// is read like any other, and never opened for writing.
TEST_F(EnderecoForma, InicioLeParamRel) {
  struct Caso {
    const char* nome;
    bool existe;
    std::string conteudo;
    bool somenteLeitura;
    std::string_view mensagem;
    std::string endereco;
    std::string edicao;
  };
  const Caso casos[] = {
      {"sem arquivo", false, "", false, "", "127.0.0.1", ""},
      {"vazio", true, "", false, MsgArquivoParametrosVazio, "127.0.0.1", ""},
      {"100 bytes", true, Gravado("10.7.7.7").substr(0, 100), false, MsgArquivoParametrosVazio, "127.0.0.1",
       ""},
      {"gravado", true, Gravado("192.168.10.20"), false, "", "192.168.10.20", "192.168.10.20"},
      {"somente leitura", true, Gravado("10.3.3.3"), true, "", "10.3.3.3", "10.3.3.3"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    fs::remove(Arquivo());
    if (c.existe) {
      raiz_.Escreve("bin/ParamRel.cfg", c.conteudo);
      if (c.somenteLeitura) {
        ASSERT_EQ(chmod(Arquivo().c_str(), 0444), 0);
      }
    }
    ObservaDiretorio observa(Trabalho());
    if (!c.mensagem.empty()) EsperaCaixa(c.mensagem);
    Abre();
    EXPECT_TRUE(dialogos_.TodasMostradas());
    EXPECT_EQ(rel_->Conexao().EnderecoServidor, c.endereco);
    EXPECT_EQ(rel_->Conexao().TipoConexao, "TCP");
    if (c.existe) {
      EXPECT_EQ(raiz_.Le("bin/ParamRel.cfg"), c.conteudo);
      for (uint32_t e : observa.De("ParamRel.cfg")) EXPECT_EQ(e, uint32_t{IN_CLOSE_NOWRITE}) << std::hex << e;
    }

    // The form reads the file again when it shows (the box again for a short one).
    if (!c.mensagem.empty()) EsperaCaixa(c.mensagem);
    TfrmConf_Tcpip* f = AbreFormulario();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(Em<QLineEdit>(f, "ed_end_tcpip")->text().toStdString(), c.edicao);
    EXPECT_TRUE(dialogos_.TodasMostradas());
    // Closed, the main form is active again and reads the file once more.
    if (!c.mensagem.empty()) EsperaCaixa(c.mensagem);
    QTest::mouseClick(Em<QPushButton>(f, "bt_encerra"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !f->isVisible(); }));
    forma_->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == forma_->windowHandle(); }));
    EXPECT_TRUE(dialogos_.TodasMostradas());
    forma_.reset();
  }
}

// The form as the operator uses it: its captions; a confirmed address written whole and
// held at once for the next connection, the form left open; "No" and "&Encerra" leave
// the file as it was; an empty edit stands for the local server; more than 15 characters
// keep the first 15, and what the client library cannot take is refused with its box.
TEST_F(EnderecoForma, ConfirmaGravaOArquivoEOEndereco) {
  raiz_.Escreve("bin/ParamRel.cfg", Gravado("10.1.1.1"));
  Abre();
  fs::create_directories(raiz_.raiz() + "/log/Empresas/LOJA0009");
  TfrmConf_Tcpip* f = AbreFormulario();
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->windowTitle(), DeCp1252("Configura\xE7\xE3o de Comunica\xE7\xE3o "));
  EXPECT_TRUE(f->isModal());
  auto* grupo = f->findChild<QGroupBox*>();
  ASSERT_NE(grupo, nullptr);
  EXPECT_EQ(grupo->title(), DeCp1252("Comunica\xE7\xE3o TCP/IP "));
  EXPECT_EQ(Em<QPushButton>(f, "bt_confirma")->text(), "&Confirma");
  EXPECT_EQ(Em<QPushButton>(f, "bt_encerra")->text(), "&Encerra");
  // The menu item fills the company combo again before the form shows.
  EXPECT_GE(Filho<QComboBox>("cb_cod_empresa")->findText("LOJA0009"), 0);
  EXPECT_EQ(Em<QLineEdit>(f, "ed_end_tcpip")->text(), "10.1.1.1");

  struct Caso {
    const char* digitado;
    RespostaDialogo resposta;
    std::string_view erro;        // box after "Yes"
    std::string endereco;         // address held afterwards and in the file
    const char* edicaoDepois;
  };
  const Caso casos[] = {
      {"192.168.0.20", RespostaDialogo::Sim, "", "192.168.0.20", "192.168.0.20"},
      {"10.9.9.9", RespostaDialogo::Nao, "", "192.168.0.20", "10.9.9.9"},
      {"servidor.loja", RespostaDialogo::Sim, MsgEnderecoInvalido, "192.168.0.20", "servidor.loja"},
      {"10.0.0.256", RespostaDialogo::Sim, MsgEnderecoInvalido, "192.168.0.20", "10.0.0.256"},
      {"", RespostaDialogo::Sim, "", "127.0.0.1", "127.0.0.1"},
      {"192.168.100.1001234", RespostaDialogo::Sim, "", "192.168.100.100", "192.168.100.1001234"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.digitado);
    ObservaDiretorio observa(Trabalho());
    EsperaConfirmacao(c.resposta);
    if (!c.erro.empty()) EsperaCaixa(c.erro);
    Confirma(f, c.digitado);
    const std::vector<uint32_t> eventos = observa.De("ParamRel.cfg");
    EXPECT_TRUE(dialogos_.TodasMostradas());
    EXPECT_EQ(rel_->Conexao().EnderecoServidor, c.endereco);
    EXPECT_EQ(raiz_.Le("bin/ParamRel.cfg"), Gravado(c.endereco));
    EXPECT_EQ(Em<QLineEdit>(f, "ed_end_tcpip")->text(), c.edicaoDepois);
    EXPECT_TRUE(f->isVisible());
    // Written only whole, through a rename: never rewritten in place, never deleted first.
    const bool gravou = c.resposta == RespostaDialogo::Sim && c.erro.empty();
    EXPECT_EQ(eventos, gravou ? std::vector<uint32_t>{IN_MOVED_TO} : std::vector<uint32_t>{});
  }

  // "&Encerra" closes the form and writes nothing; the next start connects to the address
  // confirmed last.
  const std::string antes = raiz_.Le("bin/ParamRel.cfg");
  Em<QLineEdit>(f, "ed_end_tcpip")->setText("10.5.5.5");
  QTest::mouseClick(Em<QPushButton>(f, "bt_encerra"), Qt::LeftButton);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !f->isVisible(); }));
  EXPECT_EQ(raiz_.Le("bin/ParamRel.cfg"), antes);
  forma_.reset();
  Abre();
  EXPECT_EQ(rel_->Conexao().EnderecoServidor, "192.168.100.100");
}

// A new file that cannot be written whole: the box says so and the old file stays for the
// next start (it used to be deleted first, and the next start fell back to 127.0.0.1).
TEST_F(EnderecoForma, GravacaoQueFalhaMantemOArquivo) {
  raiz_.Escreve("bin/ParamRel.cfg", Gravado("10.4.4.4"));
  Abre();
  TfrmConf_Tcpip* f = AbreFormulario();
  ASSERT_NE(f, nullptr);
  EsperaConfirmacao(RespostaDialogo::Sim);
  EsperaCaixa(MsgErroCriacaoParametros);
  {
    LimiteTamanhoArquivo limite(100);
    Confirma(f, "10.8.8.8");
  }
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_EQ(raiz_.Le("bin/ParamRel.cfg"), Gravado("10.4.4.4"));
  int arquivos = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(Trabalho())) ++arquivos;
  EXPECT_EQ(arquivos, 1) << "a temporary file was left behind";
  forma_.reset();
  Abre();
  EXPECT_EQ(rel_->Conexao().EnderecoServidor, "10.4.4.4");
}

// On a 1,024-pixel screen (and the wider one that already hid two items) every top-level
// item shows whole inside the window, in menu order, row by row, with no "more" button:
// one click reaches it.
TEST_F(EnderecoForma, MenuInteiroAMil) {
  Tf_relat& forma = Abre();
  for (int largura : {1024, 1280}) {
    SCOPED_TRACE(largura);
    forma.resize(largura, 768);
    // The form itself fits: its filter area leaves room.
    ASSERT_TRUE(QTest::qWaitFor([&] { return forma.width() == largura; }))
        << forma.width() << ", at least " << forma.minimumSizeHint().width();
    QCoreApplication::processEvents();
    std::vector<std::pair<std::pair<int, int>, std::string>> posicoes;  // (y, x) in the window
    for (const char* nome : kItensTopo) {
      SCOPED_TRACE(nome);
      auto [a, barra] = ItemTopo(nome);
      ASSERT_NE(barra, nullptr);
      EXPECT_TRUE(a->isVisible());
      EXPECT_TRUE(barra->isVisible());
      const QRect r = barra->actionGeometry(a);
      EXPECT_FALSE(r.isEmpty());
      EXPECT_TRUE(barra->rect().contains(r)) << r.x() << "+" << r.width() << " of " << barra->width();
      EXPECT_EQ(barra->actionAt(r.center()), a);
      const QRect naJanela(barra->mapTo(&forma, r.topLeft()), r.size());
      EXPECT_TRUE(forma.rect().contains(naJanela));
      posicoes.push_back({{naJanela.top(), naJanela.left()}, nome});
    }
    std::sort(posicoes.begin(), posicoes.end());
    std::vector<std::string> ordem;
    for (const auto& p : posicoes) ordem.push_back(p.second);
    EXPECT_EQ(ordem, std::vector<std::string>(std::begin(kItensTopo), std::end(kItensTopo)));
    for (QMenuBar* barra : forma.findChildren<QMenuBar*>())
      for (QToolButton* b : barra->findChildren<QToolButton*>()) EXPECT_FALSE(b->isVisible()) << "\"more\" button";
  }
  // The last item of the second row, in one click.
  Clica("Encerra1");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !forma.isVisible(); }));
}
