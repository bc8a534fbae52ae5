// The main form's side of an upload: `pnl_enviando` shown and painted, the hourglass over
// the cursor the form had, both undone when the upload ends.
#pragma once
#include "report/log/envio_ftp.h"

class QWidget;

class PainelEnvioQt : public PainelEnvio {
 public:
  void DefinePainel(QWidget* painel) { painel_ = painel; }
  void MostraEnviando() override;
  void EscondeEnviando() override;

 private:
  QWidget* painel_ = nullptr;
  int cursoresPostos_ = 0;  // hourglasses of ours on Qt's cursor stack
};
