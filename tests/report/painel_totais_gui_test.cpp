// The totals panel's image: the valid-sales line is drawn in green from two characters
// before its label, at the left edge, whatever blanks stand before it.
#include <QFont>
#include <QFontMetrics>
#include <QImage>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "report/views/painel_totais_widget.h"

namespace {

// The leftmost column of line `k` holding a pixel of the colour `verde` asks for (green
// well above red and blue, else blue well above both); -1 when there is none.
int PrimeiraColuna(const QImage& img, int k, int passo, bool verde) {
  for (int x = 0; x < img.width(); ++x)
    for (int y = k * passo; y < (k + 1) * passo && y < img.height(); ++y) {
      const QColor c = img.pixelColor(x, y);
      const bool tinta = verde ? c.green() > c.red() + 40 && c.green() > c.blue() + 40
                               : c.blue() > c.red() + 40 && c.blue() > c.green() + 40;
      if (tinta) return x;
    }
  return -1;
}

}  // namespace

TEST(PainelTotaisImagem, VendasValidasDesdeDoisCaracteresAntesDoRotulo) {
  QFont fonte("Courier New", 8, QFont::Bold);
  fonte.setStyleHint(QFont::Monospace);
  const QFontMetrics m(fonte);
  const int passo = std::max(m.height(), 8 + 5);
  const int largura = m.horizontalAdvance('M');
  // The label third in its line, and five blanks before it (the credit-instalment panel
  // of the single-company edition): both drawn from the third character of the image.
  for (const char* validas : {"  VENDAS VALIDAS[         2]      [          200,00]",
                              "     VENDAS VALIDAS[         2]      [          200,00]"}) {
    SCOPED_TRACE(validas);
    PainelTotaisWidget w;
    w.resize(900, 4 * passo);
    w.total_canvas({"  Todas         [         7]      [          700,00]", validas});
    const QImage img = w.grab().toImage();
    const int azul = PrimeiraColuna(img, 0, passo, false);
    const int verde = PrimeiraColuna(img, 1, passo, true);
    ASSERT_GE(azul, 0);
    ASSERT_GE(verde, 0);
    EXPECT_LT(std::abs(verde - azul), largura) << "T at " << azul << ", V at " << verde << ", a character " << largura;
  }
}
