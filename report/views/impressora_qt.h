// The graphic printer of "Para Impressora": the engine's printer (Impressora) over a
// QPrinter at a fixed 600 dpi, "Courier New" 8, so that a line at x = 10, y = 88 x n
// falls where the report's layout expects it.
//
// With the environment variable ZELTO_IMPRESSORA_PDF naming a directory, every print job
// becomes a PDF file there, "impressao_001.pdf", "impressao_002.pdf" ... (the first free
// number), instead of going to the printer: a listing printed in two passes gives two
// files. Tests read them back with pdftotext.
#pragma once
#include <QPainter>

#include "report/log/impressao_grafica.h"

class QPrinter;

inline constexpr char kVariavelImpressoraPdf[] = "ZELTO_IMPRESSORA_PDF";
inline constexpr int kDpiImpressora = 600;

class ImpressoraQt : public Impressora {
 public:
  // `impressora` keeps its orientation between printings; it outlives this object.
  explicit ImpressoraQt(QPrinter& impressora);
  ~ImpressoraQt() override;

  bool IniciaTrabalho() override;
  bool NovaPagina() override;
  bool DesenhaLinha(int linha, std::string_view texto) override;
  bool EncerraTrabalho() override;

 private:
  QPrinter& impressora_;
  QPainter painter_;
  int ascendente_ = 0;
};
