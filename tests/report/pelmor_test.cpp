/*
 * Checks how a list of columns becomes the [TELA] section of an INI text, then applies the same
 * rules to a file that is read, saved and compared byte for byte.
 */
#include "standins/pelmor/tela_dalbro.h"

#include <gtest/gtest.h>

#include "report/log/layout_colunas.h"
#include "tests/comum/raiz_util.h"

TEST(Pelmor, ReescreveSoATela) {
  const std::string texto =
      "; layout\r\n[TELA]\r\nCOL_HORA=_\r\nCOL_VALOR=_\r\nCOL_INDICE=_\r\n[IMPRESSORA]\r\nIMPRESSAO=GRAFICA\r\n";
  // COL_INDICE is given first but written last, and COL_HORA goes because the new list lacks it.
  EXPECT_EQ(TextoComTela(texto, {"COL_INDICE", "COL_VALOR", "COL_AUTORIZ"}),
            "; layout\r\n[TELA]\r\nCOL_VALOR=_\r\nCOL_AUTORIZ=_\r\nCOL_INDICE=_\r\n[IMPRESSORA]\r\nIMPRESSAO=GRAFICA\r\n");
  // The last line has no line end, so one is added before the appended section.
  EXPECT_EQ(TextoComTela("[IMPRESSORA]\r\nIMPRESSAO=GRAFICA", {"COL_HORA"}),
            "[IMPRESSORA]\r\nIMPRESSAO=GRAFICA\r\n[TELA]\r\nCOL_HORA=_\r\nCOL_INDICE=_\r\n");
}

TEST(Pelmor, LeEGrava) {
  RaizTemporaria raiz;
  raiz.Escreve("config/DALBRO.INI", "[TELA]\r\nCOL_VALOR=_\r\nCOL_XYZ=_\r\nCOL_HORA=_\r\n");
  const std::string arquivo = raiz.raiz() + "/config/DALBRO.INI";
  const ColunasTela t = LeColunasTela(arquivo);
  // COL_XYZ is skipped and the file's order is kept.
  EXPECT_EQ(t.mostradas, (std::vector<std::string>{"COL_VALOR", "COL_HORA"}));
  EXPECT_EQ(t.ocultas.size(), static_cast<size_t>(kQtdeColunas - 2));
  ASSERT_TRUE(GravaColunasTela(arquivo, {"COL_HORA", "COL_VALOR"}));
  EXPECT_EQ(raiz.Le("config/DALBRO.INI"), "[TELA]\r\nCOL_HORA=_\r\nCOL_VALOR=_\r\nCOL_INDICE=_\r\n");
}
