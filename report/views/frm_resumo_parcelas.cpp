/*
 * Lays out and paints the instalment report. Prepara stores the input, ResumoParcelasPreview opens
 * the dialog, and each paintRequested runs ResumoParcelasPrint, which has the engine build the
 * bands afresh, splits them into pages and gives these to Pagina. Pagina keeps a vertical position
 * y_ that Cabecalho and Pinta advance slot by slot; the other drawing helpers only read it.
 * Prepara must come before the preview, or there is no data to print.
 */
#include "report/views/frm_resumo_parcelas.h"

#include <QFont>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QWidget>

#include "qt_comum/texto_cp1252.h"
#include "report/log/exporta_parcelas.h"

namespace {

constexpr int kDpi = 600;

QString T(const std::string& cp1252) { return DeCp1252(cp1252); }

// The engine's pages painted: the page's lines in slots of one height (heading and body
// together fill the printable height), the columns at the text file's character positions
// spread over the printable width.
class Pagina {
 public:
  Pagina(QPainter& p, QPrinter& impressora, const RelatorioParcelas& rel, const std::string& hoje)
      : p_(p), impressora_(impressora), rel_(rel), hoje_(hoje) {
    normal_ = QFont("Courier New");
    normal_.setPointSizeF(9);
    negrito_ = normal_;
    negrito_.setBold(true);
    titulo_ = negrito_;
    titulo_.setPointSizeF(12);
    // Integer division leaves the remainder blank at the foot: 4488 dots over 45 slots would give
    // 99 each and 33 unused.
    linha_ = impressora_.height() / (kLinhasCabecalhoParcelas + kLinhasPaginaParcelas);
  }

  void Pinta(int numero, const PaginaParcelas& pagina) {
    // QPainter::begin has already opened the first page, so page 1 asks for none.
    if (numero > 1) impressora_.newPage();
    y_ = 0;
    Cabecalho(numero);
    for (const LinhaPaginaParcelas& l : pagina) {
      if (l.banda != nullptr) Banda(*l.banda);
      // The slot is used up even when it has no band, which keeps the blank lines of the page.
      y_ += linha_;
    }
  }

 private:
  // Multiplying first keeps the rounding error under one dot; dividing first would lose a fraction
  // of a dot for each column.
  int X(int coluna) const { return impressora_.width() * coluna / kLarguraParcelas; }

  void Banda(const BandaParcelas& b) {
    switch (b.tipo) {
      case TipoBandaParcelas::Cabecalho:
        p_.setFont(negrito_);
        Texto(kColEmpresaParcelas, b.qr_empresa);
        Texto(kColInstituicaoParcelas, b.qr_rede);
        break;
      case TipoBandaParcelas::Detalhe:
        p_.setFont(normal_);
        Texto(kColTipoTrnParcelas, b.qr_TipoTrn);
        Texto(kColNumParcParcelas, b.qr_num_parc);
        Texto(kColQtdeParcelas, b.qr_QtdeParcelas);
        ADireita(b.qr_Vlr_parc);
        break;
      case TipoBandaParcelas::Total:
        p_.setFont(negrito_);
        Texto(kColTotalParcelas, "Total");
        Texto(kColQtdeParcelas, b.qr_total_qtde_parc);
        ADireita(b.qr_total_valor_parc);
        break;
    }
  }

  // Uses five slots: title with page number, caption with date, a blank, column titles, rule.
  // kLinhasCabecalhoParcelas enters the slot height, so a heading of another length has to be
  // matched there.
  void Cabecalho(int numero) {
    const int largura = impressora_.width();
    p_.setFont(titulo_);
    // TextDontClip because the 12 pt title may be taller than its slot.
    p_.drawText(QRect(0, y_, largura, linha_), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextDontClip,
                T(kTituloResumoParcelas));
    p_.setFont(normal_);
    p_.drawText(QRect(0, y_, largura, linha_), Qt::AlignRight | Qt::AlignVCenter,
                T("P\xE1g.: ") + QString::number(numero));
    y_ += linha_;
    Texto(0, rel_.QRLabel2);
    ADireita("Data: " + hoje_);
    y_ += linha_ * 2;
    p_.setFont(negrito_);
    Texto(kColEmpresaParcelas, "Empresa");
    Texto(kColInstituicaoParcelas, "Institui\xE7\xE3o");
    Texto(kColTipoTrnParcelas, "Tipo Trn");
    Texto(kColNumParcParcelas, "No. Parcelas");
    Texto(kColQtdeParcelas, "Quantidades");
    ADireita("Valor");
    y_ += linha_;
    p_.drawLine(0, y_ + linha_ / 2, largura, y_ + linha_ / 2);
    y_ += linha_;
  }
  void Texto(int coluna, const std::string& t) {
    const int x = X(coluna);
    p_.drawText(QRect(x, y_, impressora_.width() - x, linha_), Qt::AlignLeft | Qt::AlignVCenter, T(t));
  }
  void ADireita(const std::string& t) {
    p_.drawText(QRect(0, y_, impressora_.width(), linha_), Qt::AlignRight | Qt::AlignVCenter, T(t));
  }

  QPainter& p_;
  QPrinter& impressora_;
  const RelatorioParcelas& rel_;
  std::string hoje_;
  QFont normal_, negrito_, titulo_;
  int linha_ = 0, y_ = 0;
};

}  // namespace

void ConfiguraImpressoraParcelas(QPrinter& impressora) {
  impressora.setResolution(kDpi);
  // Without full page, the origin and width()/height() refer to the area inside the margins, which
  // Pagina relies on.
  impressora.setFullPage(false);
  impressora.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                       QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}

TFrmResumo_Parcelas::TFrmResumo_Parcelas(QObject* pai) : QObject(pai) {
  setObjectName("FrmResumo_Parcelas");
  relatorio_.FormCreate();
}

// Defined here, where QPrinter is complete: the header only declares it, and unique_ptr needs the
// full type to delete it.
TFrmResumo_Parcelas::~TFrmResumo_Parcelas() = default;

void TFrmResumo_Parcelas::Prepara(const TabelaGrade& grade_parcelas, const std::string& dataLog,
                                  const std::string& hoje) {
  grade_ = grade_parcelas;
  dataLog_ = dataLog;
  hoje_ = hoje;
}

QPrintPreviewDialog* TFrmResumo_Parcelas::ResumoParcelasPreview(QWidget* pai) {
  // A preview still open (the single-company edition previews after every file of a
  // listing) shows the report again: one window, and its printer stays its own.
  if (previa_ != nullptr && previa_->isVisible()) {
    // Updating emits paintRequested again, so the open window takes up what Prepara stored last.
    if (auto* pagina = previa_->findChild<QPrintPreviewWidget*>(); pagina != nullptr) pagina->updatePreview();
    return previa_;
  }
  // The dialog does not own the printer it is given, so this member has to keep it alive.
  impressora_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  ConfiguraImpressoraParcelas(*impressora_);
  auto* previa = new QPrintPreviewDialog(impressora_.get(), pai);
  previa->setObjectName("ResumoParcelas");
  previa->setAttribute(Qt::WA_DeleteOnClose);
  // A page of A4 landscape wants the room of the main form.
  if (pai != nullptr) previa->resize(pai->size());
  // Connected before open(), since showing the preview already asks for the pages.
  connect(previa, &QPrintPreviewDialog::paintRequested, this, &TFrmResumo_Parcelas::ResumoParcelasPrint);
  previa->open();
  // The QPointer turns null when WA_DeleteOnClose destroys the dialog, so the next call builds a
  // new one.
  previa_ = previa;
  return previa;
}

void TFrmResumo_Parcelas::ResumoParcelasPrint(QPrinter* impressora) {
  // Runs before the painter begins, so Bandas() is current even when begin fails and Paginas() is
  // 0.
  bandas_ = relatorio_.Executa(grade_, dataLog_);
  QPainter p;
  if (!p.begin(impressora)) {
    paginas_ = 0;
    return;
  }
  const std::vector<PaginaParcelas> paginas = PaginasParcelas(bandas_);
  Pagina pagina(p, *impressora, relatorio_, hoje_);
  for (size_t n = 0; n < paginas.size(); ++n) pagina.Pinta(static_cast<int>(n) + 1, paginas[n]);
  paginas_ = static_cast<int>(paginas.size());
  p.end();
}
