/*
 * Prints text lines at fixed positions through one QPainter. IniciaTrabalho configures the printer
 * and opens the job with its first page; DesenhaLinha and NovaPagina work only while the painter
 * is active, and EncerraTrabalho or the destructor ends it.
 */
#include "report/views/impressora_qt.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetrics>
#include <QPrinter>

#include <cstdlib>

#include "qt_comum/texto_cp1252.h"

namespace {

// The PDF of the next job in `diretorio`: the first free numbered name.
QString ProximoPdf(const QString& diretorio) {
  // Names run impressao_001.pdf, impressao_002.pdf; a gap is filled first, and from 1000 on the
  // number takes four digits.
  const QDir dir(diretorio);
  for (int n = 1;; ++n) {
    const QString nome = dir.filePath(QString("impressao_%1.pdf").arg(n, 3, 10, QChar('0')));
    if (!QFileInfo::exists(nome)) return nome;
  }
}

}  // namespace

ImpressoraQt::ImpressoraQt(QPrinter& impressora) : impressora_(impressora) {}

ImpressoraQt::~ImpressoraQt() {
  if (painter_.isActive()) painter_.end();
}

bool ImpressoraQt::IniciaTrabalho() {
  const char* pdf = std::getenv(kVariavelImpressoraPdf);
  // An unset or empty variable leaves the printer's output as it is.
  if (pdf != nullptr && *pdf != '\0') {
    impressora_.setOutputFormat(QPrinter::PdfFormat);
    impressora_.setOutputFileName(ProximoPdf(QString::fromLocal8Bit(pdf)));
  }
  impressora_.setResolution(kDpiImpressora);
  impressora_.setFullPage(false);
  if (!painter_.begin(&impressora_)) return false;
  painter_.setFont(QFont("Courier New", kTamanhoFonteImpressora));
  painter_.setPen(Qt::black);
  // drawText with a QPoint takes the baseline, so DesenhaLinha adds this ascent, measured in the
  // printer's dots.
  ascendente_ = QFontMetrics(painter_.font(), &impressora_).ascent();
  return true;
}

bool ImpressoraQt::NovaPagina() { return painter_.isActive() && impressora_.newPage(); }

bool ImpressoraQt::DesenhaLinha(int linha, std::string_view texto) {
  if (!painter_.isActive()) return false;
  // The line's top at y, as the report's geometry counts it.
  painter_.drawText(QPoint(kXImpressora, kAlturaLinhaImpressora * linha + ascendente_), DeCp1252(texto));
  return true;
}

bool ImpressoraQt::EncerraTrabalho() { return painter_.isActive() && painter_.end(); }
