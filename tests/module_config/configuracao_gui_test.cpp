// Settings on the main form: the fee field, the modified flag, saves, the end of a cycle,
// the deletions and the card-range editor; and what the module reads after a save.
#include <gtest/gtest.h>

#include <filesystem>

#include "basico/os2/perfil.h"
#include "module_config/form_bins.h"
#include "tests/module_config/leitores_servicos.h"
#include "tests/module_config/tesken_util.h"

namespace {

// Whole file expected after a save with nothing changed. It has no [Credito] section, so a credit
// key written by mistake breaks the comparison.
constexpr char kGeralSemCredito[] = "[Geral]\r\nCodigoEstabelecimento=111\r\nBins=606282;\r\n";

}  // namespace

TEST(Configuracao, TaxaDigitadaComoValor) {
  Mono m;
  TF_CONF& f = m.Entra();
  f.TabSet_trnClick(1);
  EXPECT_EQ(f.ed_taxa_servico->text(), "00,00") << "the module's default";
  f.ed_taxa_servico->clear();
  f.ed_taxa_servico->setFocus();
  const char* esperado[] = {"0,01", "0,15", "1,50"};
  int i = 0;
  // Digits enter from the right, the last two being the decimals: 1 shows 0,01, then 5 shows 0,15,
  // then 0 shows 1,50.
  for (char tecla : {'1', '5', '0'}) {
    QTest::keyClick(f.ed_taxa_servico, tecla);
    EXPECT_EQ(f.ed_taxa_servico->text().toStdString(), esperado[i++]);
  }
  QTest::keyClick(f.ed_taxa_servico, 'x');
  EXPECT_EQ(f.ed_taxa_servico->text(), "1,50") << "only digits";
  EXPECT_TRUE(f.configuracao_modificada());
  f.Gravaconfigurao1->trigger();
  EXPECT_FALSE(f.configuracao_modificada());
  // The file holds four digits without the comma, so 1,50 is stored as 0150; loading it back
  // splits it two and two, hence 01,50 below.
  EXPECT_EQ(PerfilLeString(CaminhoResolvido(m.inst.DirConfig() + "/HIPERCARD.INI"), "Credito",
                           "TaxaServico"),
            "0150");
  EXPECT_EQ(f.ed_taxa_servico->text(), "01,50") << "loaded back";
  f.ed_taxa_servico->setText("99,99");
  // Another 9 would make 999,99, six characters, so the key is ignored and the text stays as it
  // was.
  QTest::keyClick(f.ed_taxa_servico, '9');
  EXPECT_EQ(f.ed_taxa_servico->text(), "99,99") << "five characters at most";
}

TEST(Configuracao, GravarSemMudarEscreveSoCodigoEBins) {
  Mono m;
  TF_CONF& f = m.Entra();
  EXPECT_FALSE(f.configuracao_modificada());
  // While the modified flag is down a save leaves the credit values out, so defaults merely shown
  // on screen do not turn into stored keys.
  f.Gravaconfigurao1->trigger();
  EXPECT_EQ(m.inst.Le("config/HIPERCARD.INI"), kGeralSemCredito);
}

TEST(Configuracao, PassarPelasCaixasMarcaModificado) {
  Mono m("[Geral]\r\nCodigoEstabelecimento=111\r\n[Credito]\r\nCreditoVista=S\r\n");
  TF_CONF& f = m.Entra();
  EXPECT_TRUE(f.cb_credito_vista->isChecked()) << "what the module applies";
  EXPECT_TRUE(f.cb_canc->isChecked()) << "missing key: the module's default";
  EXPECT_EQ(f.ed_num_parc->text(), "99");
  // The page is brought up first, because setFocus takes effect only once the widget is visible.
  f.TabSet_trnClick(1);
  f.cb_credito_vista->setFocus();
  // Leaving the box with Tab raises the flag although its value did not change. The save that
  // follows then writes the values as shown, defaults included.
  QTest::keyClick(f.cb_credito_vista, Qt::Key_Tab);
  EXPECT_TRUE(f.configuracao_modificada());
  // The expected question and its answer are registered before the action, since the dialog opens
  // while trigger() is still running.
  m.t.dialogos.Espera(kTituloTesken, kConfigModificada, IconeDialogo::Pergunta,
                      BotoesDialogo::SimNaoCancela, RespostaDialogo::Sim);
  f.Finalizar1->trigger();
  EXPECT_TRUE(f.encerrada());
  const VistaModulo v = LeVistaModulo("00000000", false);
  EXPECT_EQ(v.creditoVista, '1') << "saving what was shown keeps credit sales on";
  EXPECT_EQ(v.cancelamento, '1');
  EXPECT_EQ(v.numeroParcelas, "99");
}

// Sim stores 222 and ends the cycle, Nao ends it with 111 kept, and Cancela keeps the form open
// with the edit still pending.
TEST(Configuracao, PerguntaAoFinalizar) {
  struct Caso {
    RespostaDialogo resposta;
    bool encerra;
    const char* estabelecimento;  // as stored afterwards
  } casos[] = {{RespostaDialogo::Cancela, false, "111"},
               {RespostaDialogo::Nao, true, "111"},
               {RespostaDialogo::Sim, true, "222"}};
  for (const auto& c : casos) {
    // A new installation for each case, so the 222 saved by one cannot reach another.
    Mono m;
    TF_CONF& f = m.Entra();
    m.t.Digita(f.mskCodigoEstabelecimento, "222");
    m.t.dialogos.Espera(kTituloTesken, kConfigModificada, IconeDialogo::Pergunta,
                        BotoesDialogo::SimNaoCancela, c.resposta);
    f.Finalizar1->trigger();
    EXPECT_EQ(f.encerrada(), c.encerra);
    EXPECT_EQ(PerfilLeString(CaminhoResolvido(m.inst.DirConfig() + "/HIPERCARD.INI"), "Geral",
                             "CodigoEstabelecimento"),
              c.estabelecimento);
    // After Cancela the edit is still unsaved, so closing the window goes through the same
    // question: Cancela keeps the window visible, Nao lets it close without saving.
    if (!c.encerra) {  // closing the window asks again
      m.t.dialogos.Espera(kTituloTesken, kConfigModificada, IconeDialogo::Pergunta,
                          BotoesDialogo::SimNaoCancela, RespostaDialogo::Cancela);
      f.close();
      EXPECT_TRUE(f.isVisible());
      m.t.dialogos.Espera(kTituloTesken, kConfigModificada, IconeDialogo::Pergunta,
                          BotoesDialogo::SimNaoCancela, RespostaDialogo::Nao);
      f.close();
      EXPECT_FALSE(f.isVisible());
    }
  }
}

TEST(Configuracao, EstabelecimentoVazioOuTaxaInvalidaNaoGrava) {
  // The unusable fee comes from the file, not from typing: it is loaded into the form and only
  // stops the save later.
  Mono m("[Geral]\r\nCodigoEstabelecimento=111\r\n[Credito]\r\nTaxaServico=ab\r\n");
  TF_CONF& f = m.Entra();
  const std::string antes = m.inst.Le("config/HIPERCARD.INI");
  f.mskCodigoEstabelecimento->clear();
  m.t.EsperaAviso("O c\xF3""digo do estabelecimento deve ser diferente de brancos. ");
  f.Gravaconfigurao1->trigger();
  EXPECT_EQ(f.Notebook1->currentIndex(), 0);
  // A valid code gets past the first check, so the second save reaches the fee and fails there.
  // The typing also marks the form as modified, and without that mark the fee would not be
  // examined.
  m.t.Digita(f.mskCodigoEstabelecimento, "333");
  m.t.EsperaAviso("Erro na grava\xE7\xE3o da configura\xE7\xE3o.");
  f.Gravaconfigurao1->trigger();
  EXPECT_EQ(m.inst.Le("config/HIPERCARD.INI"), antes) << "a failed save leaves the file";
  // The flag stays up after the failure, so the typed code still counts as unsaved.
  EXPECT_TRUE(f.configuracao_modificada());
}

TEST(Configuracao, ExcluirNosDoisModos) {
  {
    // Single-company mode has one shared file, so deleting removes just the CodigoEstabelecimento
    // key; the ranges and the [Credito] section stay.
    Mono m("[Geral]\r\nCodigoEstabelecimento=111\r\nBins=4;\r\n[Credito]\r\nCreditoVista=Sim\r\n");
    TF_CONF& f = m.Entra();
    m.t.dialogos.Espera(kTituloTesken, "Elimina configura\xE7\xE3o da empresa 00000000 ?",
                        IconeDialogo::Pergunta, BotoesDialogo::SimNao, RespostaDialogo::Sim);
    f.Excluir1->trigger();
    EXPECT_TRUE(f.encerrada());
    EXPECT_EQ(m.inst.Le("config/HIPERCARD.INI"), "[Geral]\r\nBins=4;\r\n[Credito]\r\nCreditoVista=Sim\r\n");
  }
  InstalacaoTesken inst("multiempresa");
  inst.Empresa("LOJA0001", "SENHA001");
  // In multi-company mode the company's own file is deleted whole, while its directory and the
  // general file with the ranges remain.
  inst.Escreve("config/empresas/LOJA0001/HIPERCARD.INI", "[Geral]\r\nCodigoEstabelecimento=1\r\n");
  inst.Escreve("config/HIPERCARD.INI", "[Geral]\r\nBins=4;\r\n");
  TeskenNaTela t(inst);
  TF_CONF& f = t.Mostra();
  t.EntraMulti("LOJA0001", "SENHA001");
  t.dialogos.Espera(kTituloTesken, "Elimina configura\xE7\xE3o da empresa LOJA0001 ?",
                    IconeDialogo::Pergunta, BotoesDialogo::SimNao, RespostaDialogo::Sim);
  f.Excluir1->trigger();
  EXPECT_TRUE(f.encerrada());
  EXPECT_FALSE(inst.Existe("config/empresas/LOJA0001/HIPERCARD.INI"));
  EXPECT_TRUE(inst.Existe("config/empresas/LOJA0001"));
  EXPECT_EQ(inst.Le("config/HIPERCARD.INI"), "[Geral]\r\nBins=4;\r\n");
}

TEST(Configuracao, ExcluirTransacoesDeTodasAsEmpresas) {
  InstalacaoTesken inst("multiempresa");
  inst.Empresa("LOJA0001", "SENHA001");
  inst.Escreve("config/empresas/LOJA0001/HIPERCARD.INI", "[Geral]\r\nCodigoEstabelecimento=1\r\n");
  // The lower-case file name checks that the search ignores case. Only this company has a
  // [Credito] section, so it alone accounts for the menu entry being enabled after the login of
  // LOJA0001.
  inst.Escreve("config/empresas/LOJA0002/hipercard.ini",
               "[Geral]\r\nCodigoEstabelecimento=2\r\n[Credito]\r\nCreditoVista=Sim\r\n");
  TeskenNaTela t(inst);
  TF_CONF& f = t.Mostra();
  EXPECT_FALSE(f.Excluirconfigurao1->isEnabled());
  t.EntraMulti("LOJA0001", "SENHA001");
  ASSERT_TRUE(f.Excluirconfigurao1->isEnabled()) << "LOJA0002 has enabled transactions";
  t.dialogos.Espera(kTituloTesken,
                    "Deseja excluir a configura\xE7\xE3o das trns habilitadas de TODAS as empresas ?",
                    IconeDialogo::Aviso, BotoesDialogo::SimNao, RespostaDialogo::Sim);
  // A second question follows the first, and both need Sim; they are registered in the order they
  // appear.
  t.dialogos.Espera(kTituloTesken, "Deseja Confirmar ? ", IconeDialogo::Pergunta,
                    BotoesDialogo::SimNao, RespostaDialogo::Sim);
  f.Excluirconfigurao1->trigger();
  EXPECT_TRUE(f.encerrada());
  // The whole [Credito] section goes and [Geral] stays, even though the logged-in company is
  // another one.
  EXPECT_EQ(inst.Le("config/empresas/LOJA0002/hipercard.ini"), "[Geral]\r\nCodigoEstabelecimento=2\r\n");
}

// A multi-company save creates the company's directory and file; the module reads every
// value from there and the ranges from the general file.
TEST(Configuracao, GravacaoMultiempresaPeloFormEOQueOModuloLe) {
  InstalacaoTesken inst("multiempresa");
  inst.Empresa("LOJA0003", "SENHA001");
  // Without the parent directory the save has to create both levels, empresas and LOJA0003, before
  // it can write the file.
  std::filesystem::remove_all(inst.DirConfig() + "/empresas");
  TeskenNaTela t(inst);
  TF_CONF& f = t.Mostra();
  t.EntraMulti("LOJA0003", "SENHA001");
  // Fatal check: if the access panel were still up, the login would have failed and the edits
  // below would mean nothing.
  ASSERT_FALSE(f.painel_acesso());
  t.Digita(f.mskCodigoEstabelecimento, "123456789012345");
  f.cb_credito_vista->setChecked(false);
  f.cb_cod_seg->setChecked(true);
  // One digit is padded on the way to the module: 6 is read back as 06, just as 2,50 becomes 0250.
  f.ed_num_parc->setText("6");
  f.cb_captura_tx_servico->setChecked(true);
  f.ed_taxa_servico->setText("2,50");
  // Given out of order on purpose; the module reads them back sorted, 4 before 62.
  f.Frm_bins().DefineBins({"62", "4"});
  f.Gravaconfigurao1->trigger();
  ASSERT_TRUE(inst.Existe("config/empresas/LOJA0003/HIPERCARD.INI"));
  const VistaModulo v = LeVistaModulo("LOJA0003", true);
  EXPECT_EQ(v.estabelecimento, "123456789012345");
  EXPECT_EQ(v.creditoVista, '0');
  EXPECT_EQ(v.codigoSeguranca, '1');
  EXPECT_EQ(v.capturaTaxa, '1');
  EXPECT_EQ(v.taxaServico, "0250");
  EXPECT_EQ(v.numeroParcelas, "06");
  EXPECT_EQ(v.bins, (std::vector<std::string>{"4", "62"}));
}

TEST(Bins, EditorDeFaixas) {
  Mono m;
  TF_CONF& f = m.Entra();
  TFrm_bins& b = f.Frm_bins();
  // Saving first puts the flag down, so its later rise can only come from the range editor.
  f.Gravaconfigurao1->trigger();
  EXPECT_FALSE(f.configuracao_modificada());
  auto inclui = [&](const char* texto) {
    b.msk_bin->setText(texto);
    b.BitBtn_inclui_bin->click();
  };
  // Blanks are dropped, which makes this 606282 and the next entry a duplicate that is not added
  // twice. The order is that of text, not of numbers, so 606282 comes before 62.
  inclui(" 60 6282 ");
  inclui("606282");
  inclui("62");
  inclui("4");
  inclui("60");
  EXPECT_EQ(b.Bins(), (std::vector<std::string>{"4", "60", "606282", "62"}));
  EXPECT_TRUE(f.configuracao_modificada());
  m.t.EsperaAviso("Bin inv\xE1lido.");
  inclui("   ");
  // Four ranges are already listed; 70 to 79 and 710 to 715 add sixteen distinct ones and reach
  // the limit of 20, so 99 gets the same notice as a blank entry.
  for (int i = 0; i < 16; ++i) inclui(("7" + std::to_string(i)).c_str());
  EXPECT_EQ(b.Bins().size(), 20u);
  m.t.EsperaAviso("Bin inv\xE1lido.");
  inclui("99");
  EXPECT_EQ(b.Bins().size(), 20u) << "the module reads 20 ranges";

  b.ListBox_bins->clearSelection();
  // Clearing the selection still leaves a current row, so that is reset too before the delete
  // button is tried.
  b.ListBox_bins->setCurrentRow(-1);
  b.BitBtn_exclui_bin->click();
  EXPECT_EQ(b.Bins().size(), 20u) << "nothing selected";
  // Row 0 holds 4, the first in text order. The Delete key removes it, 60 moves to the front, and
  // 19 ranges are left for the module to read after the save.
  b.ListBox_bins->setCurrentRow(0);
  QTest::keyClick(b.ListBox_bins, Qt::Key_Delete);
  EXPECT_EQ(b.Bins().front(), "60");
  f.Gravaconfigurao1->trigger();
  EXPECT_EQ(LeVistaModulo("00000000", false).bins.size(), 19u);
  EXPECT_EQ(LeVistaModulo("00000000", false).bins.front(), "60");
}
