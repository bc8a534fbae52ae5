#include "report/views/painel_totais_widget.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include "qt_comum/texto_cp1252.h"

namespace {

constexpr int kTamanhoFonte = 8;

}  // namespace

PainelTotaisWidget::PainelTotaisWidget(QWidget* pai) : QWidget(pai) {
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
}

void PainelTotaisWidget::total_canvas(const std::vector<std::string>& linhas) {
  linhas_ = linhas;
  update();
}

void PainelTotaisWidget::limpa_canvas() {
  linhas_.clear();
  update();
}

void PainelTotaisWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont fonte("Courier New", kTamanhoFonte, QFont::Bold);
  fonte.setStyleHint(QFont::Monospace);
  p.setFont(fonte);
  const QFontMetrics m(fonte);
  const int passo = std::max(m.height(), kTamanhoFonte + 5);
  for (size_t k = 0; k < linhas_.size(); ++k) {
    const QString linha = DeCp1252(linhas_[k]);
    const int y = static_cast<int>(k) * passo + m.ascent();
    const int vendas = linha.indexOf("VENDAS VALIDAS");
    if (vendas >= 0) {
      // From two characters before the label, at the left edge: the whole line when the
      // label is third; a label further in ("     VENDAS VALIDAS[") is drawn further left
      // than the lines above it.
      const int inicio = std::max(0, vendas - 2);
      p.setPen(Qt::darkGreen);
      p.drawText(0, y, linha.mid(inicio));
      continue;
    }
    p.setPen(Qt::blue);
    p.drawText(0, y, linha);
    if (linha.contains("PAGTOS VALIDOS")) {
      p.setPen(Qt::darkGreen);
      p.drawText(0, y, linha);
    }
  }
}
