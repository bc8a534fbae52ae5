// The report program's pending maintenance end to end: the road of pendencias_util.h (real
// lanvek, mardol and host stand-in, sales left pending, module 125 when asked) and, on the
// same product root, the report program's main form offscreen with the real client
// library Fenkal.dll of the build. Message boxes go to the recording fake; the link's wait
// runs on a scripted clock, so no test sleeps the 10-second polls: each sleep first waits
// (really, bounded) for what the test says must have happened by then.
//
// For the report programs' maintenance tests (every edition opens its own main form on
// the same road). Header only.
#pragma once
#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qt_comum/bomba_eventos_qt.h"
#include "report/log/manutencao_pendencias.h"
#include "report/log/relatorio.h"
#include "report/log/textos.h"
#include "report/views/biblioteca_fenkal_dll.h"
#include "report/views/controle_manutencao.h"
#include "report/views/espera_enlace.h"
#include "report/views/tf_relat.h"
#include "report/views/tf_zlt_pend.h"
#include "tests/e2e/pendencias_util.h"
#include "tests/qt_comum/dialogos_falsos.h"
#include "tests/report/executor_falso.h"

namespace manutencao {

// The link's clock and sleep: each sleep moves the clock by what was asked. Before the
// first sleep returns, `antes` must hold (waited for really, events served, at most
// kLimiteMs); each later sleep takes `realMs` of real time, for a reply on its way.
class EsperaRoteirizada : public EsperaEnlace {
 public:
  std::chrono::steady_clock::time_point Agora() override { return agora_; }
  bool Dorme(std::chrono::milliseconds tempo) override {
    agora_ += tempo;
    dormidas.push_back(tempo);
    if (dormidas.size() == 1 && antes) {
      if (!e2e::Espera(
              [&] {
                QCoreApplication::processEvents();
                return antes();
              },
              e2e::kLimiteMs))
        ADD_FAILURE() << "the request's effect never came";
    } else if (realMs > 0) {
      QTest::qWait(realMs);
    }
    QCoreApplication::processEvents();
    return true;
  }

  std::function<bool()> antes;
  int realMs = 0;
  std::vector<std::chrono::milliseconds> dormidas;

 private:
  // Far from the epoch, as a real monotonic clock would be.
  std::chrono::steady_clock::time_point agora_ = std::chrono::steady_clock::time_point{} + std::chrono::hours(100);
};

class ManutencaoTeste : public pendencias::PendenciasTeste {
 protected:
  void TearDown() override {
    forma_.reset();
    rel_.reset();
    biblioteca_.reset();
    PendenciasTeste::TearDown();
  }

  // Where the build puts the report program and Fenkal.dll.
  static std::string DiretorioPrograma() { return std::string(ZELTO_BIN_DIR) + "/report/views"; }

  // The main form of `edicao` on the road's root (started in its bin directory), shown
  // with the focus, its link on the real library and the scripted wait.
  Tf_relat& AbreRelatorio(const PoliticaEdicao& edicao = kEdicaoQuorvin) {
    rel_ = std::make_unique<Relatorio>(dialogos_, bomba_, edicao);
    rel_->Dorme = [](int) {};
    forma_ = std::make_unique<Tf_relat>(*rel_, raiz_.raiz() + "/bin", executor_, DiretorioPrograma());
    biblioteca_ = std::make_unique<BibliotecaFenkalDll>(DiretorioPrograma());
    forma_->Manutencao().UsaEnlace(*biblioteca_, espera_);
    forma_->FormCreate();
    forma_->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(forma_.get()));
    forma_->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == forma_->windowHandle(); }));
    return *forma_;
  }

  // "      &Manutenção de Pendências", then "&Listar": today's pending transactions.
  void ListaPendencias() {
    forma_->menuBar()->findChild<QAction*>("ManutenodePendncias1")->trigger();
    QTest::mouseClick(forma_->findChild<QPushButton*>("BitBtn_Listar"), Qt::LeftButton);
  }
  // Every transaction of the day ("&Todas as Transações").
  void ListaTodas() {
    forma_->findChild<QAction*>("Todas1")->trigger();
    QTest::mouseClick(forma_->findChild<QPushButton*>("BitBtn_Listar"), Qt::LeftButton);
  }

  std::string Celula(int linha, int campo) const {
    return Apara(rel_->Grade.Celula(linha, rel_->Layout.coluna[static_cast<size_t>(campo)]));
  }
  // The grid row (titles are rows 0 and 1) of an NSU; 0 when it is not listed.
  int LinhaDoNsu(const std::string& nsu) const {
    for (int l = 2; l < rel_->Grade.RowCount(); ++l)
      if (Celula(l, COL_NSUZELTO) == nsu) return l;
    return 0;
  }
  std::string EstadoNaGrade(const std::string& nsu) const {
    const int l = LinhaDoNsu(nsu);
    return l == 0 ? "" : Celula(l, COL_ESTADO);
  }

  // Selects the row and double-clicks it: the choice form, shown (nullptr otherwise).
  TF_zlt_pend* Escolhe(int linha) {
    auto* grade = forma_->findChild<QTableView*>("StringGrid_relatorio");
    const QModelIndex i = grade->model()->index(linha - 2, 0);
    grade->setCurrentIndex(i);
    QTest::mouseDClick(grade->viewport(), Qt::LeftButton, {}, grade->visualRect(i).center());
    TF_zlt_pend* f = forma_->Manutencao().F_zlt_pend();
    if (!QTest::qWaitFor([&] { return f->isVisible(); }, 2000)) return nullptr;
    return f;
  }
  // A box of the exchange (error icon, OK): its title and text.
  struct Caixa {
    std::string titulo, texto;
  };
  // A button of the choice form; "btoklc" and "btcblc" ask first, answered `resposta`;
  // the boxes `depois` must follow, in order.
  void Clica(TF_zlt_pend* f, const char* botao, RespostaDialogo resposta = RespostaDialogo::Sim,
             const std::vector<Caixa>& depois = {}) {
    const std::string b = botao;
    if (b != "desiste")
      dialogos_.Espera(kTituloManutencaoPendencias, b == "btoklc" ? kConfirmaEfetuadaLocal : kConfirmaCancelamentoLocal,
                       IconeDialogo::Pergunta, BotoesDialogo::SimNao, resposta);
    for (const Caixa& c : depois)
      dialogos_.Espera(c.titulo, c.texto, IconeDialogo::Erro, BotoesDialogo::Ok, RespostaDialogo::Ok);
    QTest::mouseClick(f->findChild<QPushButton*>(botao), Qt::LeftButton);
  }

  DialogosFalsos dialogos_;
  BombaEventosQt bomba_;
  ExecutorFalso executor_;
  EsperaRoteirizada espera_;
  std::unique_ptr<BibliotecaFenkalDll> biblioteca_;
  std::unique_ptr<Relatorio> rel_;
  std::unique_ptr<Tf_relat> forma_;
};

}  // namespace manutencao
