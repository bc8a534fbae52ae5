// The main form on a generated product root, as the form tests open it: the store number
// in comunic.cnf, the form created and shown with the focus, its widgets by name.
#pragma once
#include <QAction>
#include <QGuiApplication>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "report/views/painel_totais_widget.h"
#include "report/views/tf_relat.h"
#include "tests/report/executor_falso.h"
#include "tests/report/relatorio_util.h"

class FormaRelatorioTeste : public RelatorioTeste {
 protected:
  void SetUp() override {
    RelatorioTeste::SetUp();
    Comunic("12345");
  }
  Tf_relat& Abre(const PoliticaEdicao& edicao = kEdicaoQuorvin) {
    rel_ = std::make_unique<Relatorio>(dialogos_, bomba_, edicao);
    rel_->Dorme = [](int) {};
    rel_->NomesRedes[4] = "VISA";
    rel_->NomesRedes[51] = "HIPERCARD";
    forma_ = std::make_unique<Tf_relat>(*rel_, raiz_.raiz() + "/bin", executor_, raiz_.raiz() + "/bin");
    forma_->FormCreate();
    forma_->show();
    // The window system hands the form the focus in its own time (without a window
    // manager, only when asked).
    EXPECT_TRUE(QTest::qWaitForWindowExposed(forma_.get()));
    forma_->activateWindow();
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == forma_->windowHandle(); }));
    return *forma_;
  }
  template <typename T>
  T* Filho(const char* nome) {
    T* w = forma_->findChild<T*>(nome);
    EXPECT_NE(w, nullptr) << nome;
    return w;
  }
  void Lista() { QTest::mouseClick(Filho<QPushButton>("BitBtn_Listar"), Qt::LeftButton); }
  // One sale in today's log of LOJA0001; the report files' directory made.
  void VendaDeHoje() {
    g_.Grava("LOJA0001", 2026, 12, 17,
             {RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", "000000012345", "101500", "LOJA0001")});
    Hoje(2026, 12, 17);
    lst_ = raiz_.raiz() + "/lst";
    std::filesystem::create_directories(lst_);
  }
  // The menu item `nome` of the form shown: off until "&Listar" lists, on after.
  QAction* AtivoAposListar(const char* nome) {
    QAction* a = forma_->menuBar()->findChild<QAction*>(nome);
    EXPECT_NE(a, nullptr) << nome;
    if (a == nullptr) return nullptr;
    EXPECT_FALSE(a->isEnabled()) << "nothing listed yet";
    Lista();
    EXPECT_TRUE(a->isEnabled());
    return a;
  }
  std::vector<std::string> Totais() { return Filho<PainelTotaisWidget>("img_totais")->Linhas(); }

  GeradorLogs g_;
  ExecutorFalso executor_;
  std::unique_ptr<Tf_relat> forma_;
  std::string lst_;  // the report files' directory (VendaDeHoje)
};
