// Company access: the company prompt and the passwords in both modes, with the clock
// injected, and the cycle back to the company prompt.
#include <QImage>
#include <QTimer>
#include <QLabel>
#include <QListWidget>

#include <gtest/gtest.h>

#include <filesystem>

#include "basico/os2/tempo.h"
#include "module_config/acesso.h"
#include "module_config/form_bins.h"
#include "tests/comum/relogio_util.h"
#include "tests/module_config/tesken_util.h"

namespace {

// Clock value shared by the whole suite. The form reads it through Relogio and the expected day
// codes are computed from it directly, so both sides work from the same instant and no test
// depends on the day it runs.
time_t g_agora = 0;
time_t Relogio() { return g_agora; }

// The clock goes in with the constructor, before a test body builds its case table or its form,
// and comes out in the destructor so that later tests get the real one back.
class Acesso : public ::testing::Test {
 protected:
  Acesso() {
    // Mid-morning keeps the instant far from midnight, so taking 86400 seconds off in Ontem()
    // lands on the previous day.
    g_agora = HoraLocalTeste(2026, 12, 17, 10, 30);
    DefineRelogioZelto(Relogio);
  }
  ~Acesso() override { DefineRelogioZelto(nullptr); }
  static std::string Hoje(uint32_t chave = kChaveSenhaDoDiaPadrao) {
    return gera_senha_do_dia(g_agora, chave);
  }
  static std::string Ontem() { return gera_senha_do_dia(g_agora - 86400, kChaveSenhaDoDiaPadrao); }
};

}  // namespace

TEST_F(Acesso, SenhasMonoempresa) {
  struct Caso {
    const char* nome;
    std::string digitada;
    // Appended below the section header; an empty string leaves the section without keys, so the
    // defaults are what is tested.
    const char* tesken;  // [Tesken] of ZELTOCFG.INI
    // The last row computes its expectation: two keys may happen to give the same code on a given
    // day, and then the built-in code is rightly accepted.
    bool aceita;
  } casos[] = {
      {"stored", "SENHA001", "", true},
      {"stored, other case", "senha001", "", false},
      {"today's day code", Hoje(), "", true},
      {"yesterday's day code", Ontem(), "", false},
      {"day code refused by the switch", Hoje(), "SenhaDoDia=0\r\n", false},
      {"stored with the switch off", "SENHA001", "SenhaDoDia=0\r\n", true},
      {"day code of the set key", Hoje(77), "ChaveSenhaDoDia=77\r\n", true},
      {"built-in day code once the key is set", Hoje(), "ChaveSenhaDoDia=77\r\n", Hoje() == Hoje(77)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    // A new installation and form for each row, so no setting or accepted entry carries over to
    // the next.
    InstalacaoTesken inst;
    inst.Empresa("00000000", "SENHA001");
    inst.Escreve("config/ZELTOCFG.INI", std::string("[Tesken]\r\n") + c.tesken);
    TeskenNaTela t(inst);
    TF_CONF& f = t.Mostra();
    EXPECT_TRUE(f.gb_monoempresa->isVisibleTo(&f));
    EXPECT_FALSE(f.gb_multiempresa->isVisibleTo(&f));
    // Registered before the entry, because the notice comes up while the entry is being handled.
    if (!c.aceita) t.EsperaAviso(kSenhaNaoConfere);
    t.EntraMono(c.digitada);
    // The access panel stays up until a password is accepted, so its absence is the sign of
    // acceptance.
    EXPECT_EQ(!f.painel_acesso(), c.aceita);
    EXPECT_TRUE(f.Edit_senha->text().isEmpty()) << "the typed text is not kept";
    if (c.aceita) {
      EXPECT_EQ(f.windowTitle(), "Configurador HiperCard - vers\u00e3o 2.2");
    }
  }
}

// The rules differ from single-company mode: letter case is ignored and the day code is refused.
TEST_F(Acesso, SenhasMultiempresa) {
  struct Caso {
    const char* nome;
    // Rows with an embedded NUL pass the length 8 explicitly; without it the string would stop at
    // "ABC" and hold 3 bytes. The NUL ends the password, so "ABC" matches and the full eight
    // letters do not.
    std::string campo;  // the clear password field, 8 bytes
    std::string digitada;
    bool aceita;
  } casos[] = {
      {"stored", std::string("SENHA001"), "SENHA001", true},
      {"stored, other case", std::string("SENHA001"), "Senha001", true},
      {"day code", std::string("SENHA001"), Hoje(), false},
      {"8 bytes without NUL", std::string("ABCDEFGH"), "abcdefgh", true},
      {"NUL at byte 31", std::string("ABC\0EFGH", 8), "ABC", true},
      {"NUL at byte 31, whole field typed", std::string("ABC\0EFGH", 8), "ABCDEFGH", false},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    InstalacaoTesken inst("MultiEmpresa");
    inst.EmpresaCampo("TST00001", c.campo);
    TeskenNaTela t(inst);
    TF_CONF& f = t.Mostra();
    EXPECT_TRUE(f.EDT_CODIGO_EMPRESA->isVisibleTo(&f));
    EXPECT_EQ(f.pnl_identificacao->text(), "         Identifica\u00e7\u00e3o da Empresa");
    if (!c.aceita) t.EsperaAviso(kSenhaNaoConfere);
    t.EntraMulti("TST00001", c.digitada);
    EXPECT_EQ(!f.painel_acesso(), c.aceita);
    if (c.aceita) {
      EXPECT_EQ(f.windowTitle(), "Configurador HiperCard - vers\u00e3o 2.2 - Empresa [TST00001]");
    } else {
      // A refusal stays at the password step; the company code need not be typed again.
      EXPECT_EQ(f.pnl_identificacao->text(), "         Identifica\u00e7\u00e3o da Senha");
    }
  }
}

// A code names a file and a directory only when it is 8 letters or digits.
TEST_F(Acesso, CodigoDaEmpresa) {
  InstalacaoTesken inst("multiempresa");
  inst.Empresa("LOJA0001", "SENHA001");
  inst.raiz.Escreve("x1.cnf", "outside the config directory");
  struct Caso {
    // "../../x1" and "LOJA 001" are exactly 8 characters long, so only the check on the kind of
    // character can refuse them. "LOJA1" fails on length, and "LOJA9999" is well formed but has no
    // company behind it.
    const char* codigo;
    // Single-byte accented text. The literal is split after \xF3 because the "d" that follows is a
    // hex digit and would be read as part of the escape.
    const char* mensagem;
  } casos[] = {
      {"../../x1", "O c\xF3""digo da empresa deve ter 8 d\xEDgitos."},
      {"LOJA1", "O c\xF3""digo da empresa deve ter 8 d\xEDgitos."},
      {"LOJA 001", "O c\xF3""digo da empresa deve ter 8 d\xEDgitos."},
      {"LOJA9999", "Empresa n\xE3o cadastrada."},
  };
  // One form serves all the rows, so each refusal must also leave the prompt ready for the next
  // code.
  TeskenNaTela t(inst);
  TF_CONF& f = t.Mostra();
  for (const auto& c : casos) {
    t.EsperaAviso(c.mensagem);
    t.Digita(f.EDT_CODIGO_EMPRESA, c.codigo);
    f.BitBtn_empresa_ok->click();
    EXPECT_TRUE(f.EDT_CODIGO_EMPRESA->isVisibleTo(&f)) << c.codigo;
    EXPECT_TRUE(f.EDT_CODIGO_EMPRESA->text().isEmpty());
  }
  // Empty fields are silent.
  f.EDT_CODIGO_EMPRESA->clear();
  f.BitBtn_empresa_ok->click();
  t.Digita(f.EDT_CODIGO_EMPRESA, "LOJA0001");
  f.BitBtn_empresa_ok->click();
  EXPECT_TRUE(f.Edit_senha_atual->isVisibleTo(&f));
  // The same button confirms both steps. With the password still empty it neither warns nor lets
  // the user in.
  f.BitBtn_empresa_ok->click();
  EXPECT_TRUE(f.painel_acesso());
}

// Enter moves the focus, and leaving a field runs its check.
TEST_F(Acesso, EnterPassaAoProximoCampo) {
  InstalacaoTesken inst("multiempresa");
  inst.Empresa("LOJA0001", "SENHA001");
  TeskenNaTela t(inst);
  TF_CONF& f = t.Mostra();
  // The check runs on leaving the field, so the field must hold the focus first or Return would
  // leave nothing.
  ASSERT_TRUE(f.EDT_CODIGO_EMPRESA->hasFocus());
  QTest::keyClicks(f.EDT_CODIGO_EMPRESA, "LOJA0001");
  QTest::keyClick(f.EDT_CODIGO_EMPRESA, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_TRUE(f.Edit_senha_atual->hasFocus());
  EXPECT_FALSE(f.Edit_senha_atual->text().contains('\r'));
  QTest::keyClicks(f.Edit_senha_atual, "SENHA001");
  QTest::keyClick(f.Edit_senha_atual, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_FALSE(f.painel_acesso());
  EXPECT_TRUE(f.mskCodigoEstabelecimento->hasFocus());
}

TEST_F(Acesso, CicloVoltaAoCodigoDaEmpresa) {
  InstalacaoTesken inst("multiempresa");
  inst.Empresa("LOJA0001", "SENHA001");
  inst.Escreve("config/HIPERCARD.INI", "[Geral]\r\nBins=606282;\r\n");
  std::filesystem::create_directories(inst.DirConfig() + "/empresas/LOJA0001");
  TeskenNaTela t(inst);
  TF_CONF& f = t.Mostra();
  EXPECT_EQ(f.Lst_cod_empresa->count(), 1);
  t.EntraMulti("LOJA0001", "SENHA001");
  ASSERT_FALSE(f.painel_acesso());
  EXPECT_EQ(f.Frm_bins().Bins(), std::vector<std::string>{"606282"});
  // Only a directory is added, while the form is open; the count of 2 further down shows that the
  // list is read again on the way back to the prompt.
  std::filesystem::create_directories(inst.DirConfig() + "/empresas/LOJA0002");

  f.Finalizar1->trigger();
  EXPECT_FALSE(f.encerrada());
  EXPECT_TRUE(f.painel_acesso());
  EXPECT_TRUE(f.EDT_CODIGO_EMPRESA->isVisibleTo(&f));
  EXPECT_TRUE(f.EDT_CODIGO_EMPRESA->text().isEmpty());
  // The ranges of the company just left must not show up under the next one.
  EXPECT_TRUE(f.Frm_bins().Bins().empty());
  EXPECT_EQ(f.Lst_cod_empresa->count(), 2) << "a fresh company list";
  EXPECT_FALSE(f.Salvar1->isEnabled());

  f.BitBtn_cancel->click();
  EXPECT_TRUE(f.encerrada());
}

TEST_F(Acesso, MonoempresaTerminaNoFinalizarOuSemArquivoDaEmpresa) {
  {
    // The inner scope destroys this form and its installation before the second one is built.
    Mono m;
    m.Entra().Finalizar1->trigger();
    EXPECT_TRUE(m.t.form->encerrada());
  }
  InstalacaoTesken inst;
  std::filesystem::remove(inst.DirConfig() + "/00000000.cnf");
  inst.raiz.Escreve("bin/00000000.cnf", "in the working directory: never looked at");
  TeskenNaTela t(inst);
  // The notice is expected before Mostra(), since showing the form is what finds the file missing
  // and ends the program.
  t.EsperaAviso("Antes de efetuar a esta configura\xE7\xE3o \xE9 necess\xE1rio efetuar a configura\xE7\xE3o "
                "para o Zelto. Utilizar o configurador Zelto. ");
  EXPECT_TRUE(t.Mostra().encerrada());
}

TEST_F(Acesso, PainelEsquerdoVerdeQueEscureceParaCima) {
  Mono m;
  TF_CONF& f = m.t.Mostra();
  const QImage img = f.img_zelto->grab().toImage();
  // Image rows count downwards, so the last row is the bottom of the panel and row 0 the top.
  const QColor baixo = img.pixelColor(5, img.height() - 1);
  const QColor alto = img.pixelColor(5, 0);
  EXPECT_EQ(baixo.green(), 255);
  EXPECT_EQ(baixo.red(), 0);
  EXPECT_LT(alto.green(), 100);
  EXPECT_EQ(img.width(), 180);
}

// The card-range editor and the About form are modal; returning from them leaves the
// editing state as it was.
TEST_F(Acesso, VoltarDosFormsModaisNaoMudaNada) {
  Mono m;
  TF_CONF& f = m.Entra();
  ASSERT_FALSE(f.painel_acesso());
  QString tituloSobre;
  // Queued before the trigger, which does not return while the modal form is open; the timer fires
  // inside that form's own event loop. If no form appears, the assertion leaves only the lambda,
  // and the empty title then fails the comparison below.
  QTimer::singleShot(0, [&] {
    QWidget* m = QApplication::activeModalWidget();
    ASSERT_NE(m, nullptr);
    tituloSobre = m->windowTitle() + " / " + m->findChild<QLabel*>("lbl_titulo2")->text();
    QTest::keyClick(m, Qt::Key_A);  // any key closes it
  });
  f.Sobre1->trigger();
  EXPECT_EQ(tituloSobre, "Sobre o produto / Vers\u00e3o 2.2");
  QTimer::singleShot(0, [&] {
    if (QWidget* m = QApplication::activeModalWidget()) m->close();
  });
  f.bt_bins->click();
  EXPECT_FALSE(f.painel_acesso());
  EXPECT_FALSE(f.configuracao_modificada());
  EXPECT_TRUE(f.Excluir1->isEnabled());
  EXPECT_FALSE(f.encerrada());
}
