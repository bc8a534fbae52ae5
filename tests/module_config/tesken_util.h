// The main form on a test installation: recording boxes, a library loaded from a given
// directory (the real one by default), the form shown and its window active.
#pragma once
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QStackedWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest/QTest>

#include <memory>
#include <string>

#include "module_config/form_conf.h"
#include "module_config/ligacao_trevalin.h"
#include "module_config/textos_tesken.h"
#include "tests/module_config/instalacao_util.h"
#include "tests/qt_comum/dialogos_falsos.h"

class TeskenNaTela {
 public:
  explicit TeskenNaTela(const InstalacaoTesken& inst, const std::string& dirTrevalin = DirTrevalinReal())
      : inst_(inst) {
    EXPECT_TRUE(trevalin.carrega_trevalin(dirTrevalin)) << dirTrevalin;
  }
  // Shows the form: its version check and first activation run; boxes they show must be
  // scripted before.
  TF_CONF& Mostra() {
    form = std::make_unique<TF_CONF>(dialogos, trevalin, inst_.DirConfig());
    form->show();
    QApplication::setActiveWindow(form.get());
    EXPECT_TRUE(QTest::qWaitForWindowActive(form.get()));
    return *form;
  }
  void Digita(QLineEdit* campo, const std::string& texto) {
    campo->clear();
    QTest::keyClicks(campo, QString::fromLatin1(texto.c_str()));
  }
  void EntraMono(const std::string& senha) {
    Digita(form->Edit_senha, senha);
    form->BitBtn_senha_ok->click();
  }
  void EntraMulti(const std::string& codigo, const std::string& senha) {
    Digita(form->EDT_CODIGO_EMPRESA, codigo);
    form->BitBtn_empresa_ok->click();
    Digita(form->Edit_senha_atual, senha);
    form->BitBtn_empresa_ok->click();
  }
  // The next box, with the program's caption and an OK button.
  void EsperaAviso(const std::string& texto) {
    dialogos.Espera(kTituloTesken, texto, IconeDialogo::Nenhum, BotoesDialogo::Ok, RespostaDialogo::Ok);
  }
  void EsperaFalhaSistema(const std::string& texto) {
    dialogos.Espera({"FALHA DE SISTEMA", texto, IconeDialogo::Erro, BotoesDialogo::Ok, true},
                    RespostaDialogo::Ok);
  }

  DialogosFalsos dialogos;
  LigacaoTrevalin trevalin{dialogos};
  std::unique_ptr<TF_CONF> form;

 private:
  const InstalacaoTesken& inst_;
};

// A mono-company installation whose company password is SENHA001, with its form.
struct Mono {
  explicit Mono(const std::string& hipercard = "[Geral]\r\nCodigoEstabelecimento=111\r\nBins=606282;\r\n",
                const std::string& dirTrevalin = DirTrevalinReal())
      : t(Prepara(inst, hipercard), dirTrevalin) {}
  // Shows the form and logs in; boxes on the way must be scripted before.
  TF_CONF& Entra() {
    TF_CONF& f = t.Mostra();
    t.EntraMono("SENHA001");
    return f;
  }
  InstalacaoTesken inst;
  TeskenNaTela t;

 private:
  static const InstalacaoTesken& Prepara(const InstalacaoTesken& i, const std::string& hipercard) {
    i.Empresa("00000000", "SENHA001");
    i.Escreve("config/HIPERCARD.INI", hipercard);
    return i;
  }
};

inline constexpr char kSenhaNaoConfere[] = "Senha n\xE3o confere.";
inline constexpr char kVersaoIncorreta[] =
    "Trevalin.dll com Vers\xE3o incorreta.\n\nSolicite a atualiza\xE7\xE3o para usar todos recursos.";
inline constexpr char kConfigModificada[] = "Configura\xE7\xE3o modificada. Grava nova configura\xE7\xE3o?";
