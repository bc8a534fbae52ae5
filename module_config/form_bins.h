// TFrm_bins: the card-range editor, a small modal form over the main form. Its list lives
// for the whole configuration cycle; the main form fills it when the settings are loaded
// and saves it with them.
#pragma once
#include <QDialog>

#include <functional>
#include <string>
#include <vector>

#include "qt_comum/dialogos.h"

class QLineEdit;
class QListWidget;
class QPushButton;

class TFrm_bins : public QDialog {
 public:
  // `modificada`: called by every add and delete (the main form's modified flag).
  TFrm_bins(Dialogos& dialogos, std::function<void()> modificada, QWidget* dono = nullptr);

  void BitBtn_inclui_binClick();
  void BitBtn_exclui_binClick();
  // True when an entry equals `texto` exactly.
  bool procura_bin(const std::string& texto) const;

  // The list in its order (sorted by bytes, as saved).
  std::vector<std::string> Bins() const;
  void DefineBins(const std::vector<std::string>& bins);
  void LimpaLista();
  void LimpaEntrada();

  QLineEdit* msk_bin;
  QPushButton* BitBtn_inclui_bin;
  QPushButton* BitBtn_exclui_bin;
  QListWidget* ListBox_bins;

 protected:
  bool eventFilter(QObject* alvo, QEvent* e) override;

 private:
  void Insere(const std::string& bin);
  Dialogos& dialogos_;
  std::function<void()> modificada_;
};

// Removes every blank (code 32).
void remove_brancos(std::string& texto);
