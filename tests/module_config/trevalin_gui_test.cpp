// The communication library: its binding (fakes built by the tests), the real library's
// dialog, and what the services then read from the file it wrote.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <fstream>

#include "module_config/tesken.h"
#include "tests/module_config/leitores_servicos.h"
#include "tests/module_config/tesken_util.h"

namespace {

constexpr char kGeralDemo[] = "[Geral]\r\nCodigoEstabelecimento=1\r\n";

// Searches Qt's list of top-level widgets, hidden ones included, by object name, so a form made
// inside ExecutaTesken is found without a pointer to it.
bool HaFormPrincipal() {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "F_CONF") return true;
  return false;
}

}  // namespace

TEST(Trevalin, SemBibliotecaTerminaCom255AntesDeQualquerForm) {
  InstalacaoTesken inst;
  inst.Empresa("00000000", "SENHA001");
  for (const std::string& dir : {DirTrevalinFalsa("nenhuma"), std::string("build/module_config"),
                                std::string()}) {
    // A new fake for each directory: its destructor fails the test if the scripted box did not
    // appear, so each pass must show its own.
    DialogosFalsos d;
    d.Espera({"FALHA DE SISTEMA", "Trevalin.dll n\xE3o esta dispon\xEDvel.", IconeDialogo::Erro,
              BotoesDialogo::Ok, true},
             RespostaDialogo::Ok);
    // Raised by the callback passed to ExecutaTesken; it must still be false when the call returns
    // 255.
    bool criou = false;
    EXPECT_EQ(ExecutaTesken(d, dir, inst.DirConfig(), [&](QWidget*) { criou = true; }), 255) << dir;
    EXPECT_FALSE(criou);
    EXPECT_FALSE(HaFormPrincipal());
  }
}

TEST(Trevalin, VersaoAbaixoDe102EncerraOPrograma) {
  InstalacaoTesken inst;
  inst.Empresa("00000000", "SENHA001");
  struct Caso {
    const char* variante;
    bool semVersao;
  } casos[] = {{"versao101", false}, {"sem_versao", true}};
  // The library without a version shows two boxes in this order, the general warning and then the
  // fatal one; version 101 shows only the second.
  for (const auto& c : casos) {
    DialogosFalsos d;
    if (c.semVersao)
      d.Espera({"FALHA DE SISTEMA", kVersaoIncorreta, IconeDialogo::Erro, BotoesDialogo::Ok, true},
               RespostaDialogo::Ok);
    d.Espera({"FALHA DE SISTEMA", "Trevalin.dll n\xE3o esta com a vers\xE3o correta.",
              IconeDialogo::Erro, BotoesDialogo::Ok, true},
             RespostaDialogo::Ok);
    // The exit code is 0 here, unlike the 255 of a library that could not be loaded.
    EXPECT_EQ(ExecutaTesken(d, DirTrevalinFalsa(c.variante), inst.DirConfig()), 0) << c.variante;
    EXPECT_TRUE(d.TodasMostradas());
    EXPECT_FALSE(HaFormPrincipal()) << "the program ended";
  }
  // 102 passes: the password prompt follows.
  TeskenNaTela t(inst, DirTrevalinFalsa("versao102"));
  // TeskenNaTela loads the library in its constructor, so the version is known before the form
  // exists.
  EXPECT_EQ(t.trevalin.versao_carga(), 102);
  TF_CONF& f = t.Mostra();
  EXPECT_TRUE(f.painel_acesso());
  EXPECT_FALSE(f.encerrada());
}

TEST(Trevalin, SemPegaConfigComunicOAvisoEOMemoVazio) {
  Mono m(kGeralDemo, DirTrevalinFalsa("sem_pega"));
  TeskenNaTela& t = m.t;
  const InstalacaoTesken& inst = m.inst;
  // Must be scripted before Entra, which shows the form and logs in. The fake answers at once, and
  // an unscripted box would fail the test. The box scripted further down belongs to the button
  // click.
  t.EsperaFalhaSistema(kVersaoIncorreta);
  TF_CONF& f = m.Entra();
  EXPECT_FALSE(f.painel_acesso()) << "the rest works";
  EXPECT_TRUE(f.Excluir1->isEnabled());
  EXPECT_TRUE(f.Memo1->toPlainText().isEmpty());

  t.EsperaFalhaSistema(kVersaoIncorreta);
  f.botao_configura_transacoes_fin->click();
  // The fake library leaves the arguments of its call in this file next to comunic.cnf.
  EXPECT_EQ(inst.Le("config/comunic.cnf.chamada"), "46 51 2 R6") << "the library got its arguments";
  EXPECT_TRUE(f.configuracao_modificada());
}

TEST(Trevalin, TextoSemNulTomaSoOBuffer) {
  Mono m(kGeralDemo, DirTrevalinFalsa("pega_sem_nul"));
  // The fake returns text with no terminating NUL, so the length has to come from the buffer:
  // exactly 1024 characters, nothing read after them.
  EXPECT_EQ(m.Entra().Memo1->toPlainText(), QString(1024, 'A'));
}

// The operator edits the configuration in the real library's dialog; the services then
// read what was typed, and the records it did not edit stay as they were.
TEST(Trevalin, DialogoDaBibliotecaGravaOQueOsServicosLeem) {
  InstalacaoTesken inst;
  inst.Empresa("00000000", "SENHA001");
  // Network 51 not configured yet (251): the dialog configures it.
  std::string antes = ComunicDemo("00000042");
  // Offset 136: 2 leading bytes, the 130 of the interface record, then byte 4 of the network
  // record.
  antes[2 + 130 + 4] = static_cast<char>(251);
  inst.Escreve("config/comunic.cnf", antes);
  TeskenNaTela t(inst);
  TF_CONF& f = t.Mostra();
  t.EntraMono("SENHA001");
  EXPECT_TRUE(f.Memo1->toPlainText().contains("00000042")) << f.Memo1->toPlainText().toStdString();
  EXPECT_EQ(LeVistaLanvek().redes, std::vector<int>{}) << "network 51 not configured before";

  bool viu = false;
  // The click below does not return while the modal dialog is open. The timer is therefore queued
  // first and fires inside the dialog's own event loop, where it can fill the fields and accept.
  QTimer::singleShot(0, [&] {
    auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    ASSERT_NE(d, nullptr);
    viu = true;
    EXPECT_EQ(d->windowTitle(), "Configurador HiperCard");
    EXPECT_EQ(d->parentWidget(), &f) << "over the main form";
    auto* endereco = d->findChild<QLineEdit*>("endereco");
    EXPECT_EQ(endereco->text(), "00000042");
    endereco->setText("10.1.2.3");
    // The file only has link 7, so choosing 9 makes the library add a record: from 4 to 5, or 652
    // bytes in all.
    d->findChild<QSpinBox*>("link")->setValue(9);
    d->findChild<QCheckBox*>("modulo_atende")->setChecked(true);
    d->accept();
  });
  f.botao_configura_transacoes_fin->click();
  // Shows that the lambda got hold of the dialog; an ASSERT inside it only leaves the lambda, not
  // the test.
  ASSERT_TRUE(viu);
  EXPECT_TRUE(f.configuracao_modificada());

  // Read again from disk through the services' readers, so the checks cover the bytes written and
  // not the form's own state.
  const VistaLanvek lanvek = LeVistaLanvek();
  EXPECT_TRUE(lanvek.aceito);
  EXPECT_EQ(lanvek.redes, std::vector<int>{51});
  EXPECT_EQ(EnderecoHostDoModulo(), "10.1.2.3");
  const std::string depois = inst.Le("config/comunic.cnf");
  ASSERT_EQ(depois.size(), 2 + 5 * 130u) << "a record for the new link";
  EXPECT_EQ(depois.substr(0, 2 + 130), antes.substr(0, 2 + 130)) << "interface record kept";
  // Record 3 counting from 0, at offset 392, is the old link 7; the new link must not replace it.
  EXPECT_EQ(depois.substr(2 + 3 * 130, 130), antes.substr(2 + 3 * 130, 130)) << "link 7 kept";
  // On a case-sensitive file system the upper-case name would be a second file, which the services
  // would not read.
  EXPECT_FALSE(inst.Existe("config/COMUNIC.cnf")) << "the services' file was rewritten";
  EXPECT_TRUE(f.Memo1->toPlainText().contains("10.1.2.3"));

  // A double click on the text opens the same dialog; Cancel writes nothing.
  QTimer::singleShot(0, [&] {
    if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
  });
  // The viewport is the widget that receives a QPlainTextEdit's mouse events, so the double click
  // is sent there.
  QTest::mouseDClick(f.Memo1->viewport(), Qt::LeftButton);
  EXPECT_EQ(inst.Le("config/comunic.cnf"), depois);
}

TEST(Trevalin, ArquivoDeComunicacaoVazioOuAusenteEncerra) {
  struct Caso {
    const char* nome;
    const char* conteudo;  // null: no file
    bool passa;
  } casos[] = {{"2 bytes", "\x38\x01", true}, {"empty", "", false}, {"missing", nullptr, false}};
  for (const auto& c : casos) {
    InstalacaoTesken inst;
    inst.Empresa("00000000", "SENHA001");
    // The installation starts with a communication file of its own, which has to go for the
    // missing case.
    std::filesystem::remove(inst.DirConfig() + "/comunic.cnf");
    if (c.conteudo != nullptr) inst.Escreve("config/comunic.cnf", c.conteudo);
    TeskenNaTela t(inst);
    TF_CONF& f = t.Mostra();
    if (!c.passa)
      t.EsperaAviso("Antes de efetuar esta configura\xE7\xE3o \xE9 necess\xE1rio efetuar a configura\xE7\xE3o "
                    "da comunica\xE7\xE3o. Utilizar o Configurador de Comunica\xE7\xE3o. ");
    t.EntraMono("SENHA001");
    // The program ends at login, not when the form is shown, and only in the cases that do not
    // pass.
    EXPECT_EQ(f.encerrada(), !c.passa) << c.nome;
    if (c.passa) {
      EXPECT_EQ(f.registros_comunic(), 0u);
    }
  }
}

// A file the services would refuse is never rewritten by the library: no dialog, the
// description says so.
TEST(Trevalin, ArquivoMalformadoNaoEReescrito) {
  InstalacaoTesken inst;
  inst.Empresa("00000000", "SENHA001");
  // One byte past the last whole record: 2 + 4 * 130 + 1 = 523 bytes.
  const std::string malformado = ComunicDemo("00000042") + "x";
  inst.Escreve("config/comunic.cnf", malformado);
  TeskenNaTela t(inst);
  TF_CONF& f = t.Mostra();
  t.EntraMono("SENHA001");
  EXPECT_EQ(f.Memo1->toPlainText(), QString::fromUtf8("COMUNIC.cnf inválido.\n"));
  bool dialogo = false;
  // No dialog is expected; if one did open, closing it here keeps the click below from blocking
  // for good.
  QTimer::singleShot(0, [&] {
    if (QWidget* m = QApplication::activeModalWidget()) {
      dialogo = true;
      m->close();
    }
  });
  f.botao_configura_transacoes_fin->click();
  // With no modal loop to run it, the timer may still be pending. It has to fire before the flag
  // is checked, and while the local it refers to still exists.
  QCoreApplication::processEvents();
  EXPECT_FALSE(dialogo);
  EXPECT_EQ(inst.Le("config/comunic.cnf"), malformado);
}
