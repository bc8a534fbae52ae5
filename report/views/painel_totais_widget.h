// The image of the totals panel (img_totais): the panel's lines painted in a fixed font,
// blue, the valid sales and valid payments lines green. It holds a copy of the lines and
// repaints from it.
#pragma once
#include <QWidget>
#include <string>
#include <vector>

class PainelTotaisWidget : public QWidget {
  Q_OBJECT

 public:
  explicit PainelTotaisWidget(QWidget* pai = nullptr);
  // Draws the lines (CP1252 texts).
  void total_canvas(const std::vector<std::string>& linhas);
  // Erases what was drawn.
  void limpa_canvas();
  const std::vector<std::string>& Linhas() const { return linhas_; }

 protected:
  void paintEvent(QPaintEvent* e) override;

 private:
  std::vector<std::string> linhas_;
};
