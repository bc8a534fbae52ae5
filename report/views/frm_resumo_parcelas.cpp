#include "report/views/frm_resumo_parcelas.h"

#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QWidget>

#include "qt_comum/texto_cp1252.h"

namespace {

constexpr int kDpi = 600;

// Columns on the page, in dots from the left margin (the printable width is 6,543).
constexpr int kXEmpresa = 0, kXInstituicao = 900, kXTipoTrn = 2700, kXNumParc = 3500, kXQtde = 4400,
              kXTotal = 3500, kFimValor = 6400;

QString T(const std::string& cp1252) { return DeCp1252(cp1252); }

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
    linha_ = QFontMetrics(negrito_, &impressora_).lineSpacing() * 6 / 5;
  }

  int paginas() const { return paginas_; }

  void Banda(const BandaParcelas& b) {
    // A group's heading keeps some room above it, except at the top of a page.
    const int antes = b.tipo == TipoBandaParcelas::Cabecalho && y_ > topo_ ? linha_ / 2 : 0;
    if (paginas_ == 0 || y_ + antes + linha_ > impressora_.height()) NovaPagina();
    else y_ += antes;
    switch (b.tipo) {
      case TipoBandaParcelas::Cabecalho:
        p_.setFont(negrito_);
        Texto(kXEmpresa, b.qr_empresa);
        Texto(kXInstituicao, b.qr_rede);
        break;
      case TipoBandaParcelas::Detalhe:
        p_.setFont(normal_);
        Texto(kXTipoTrn, b.qr_TipoTrn);
        Texto(kXNumParc, b.qr_num_parc);
        Texto(kXQtde, b.qr_QtdeParcelas);
        ADireita(kFimValor, b.qr_Vlr_parc);
        break;
      case TipoBandaParcelas::Total:
        p_.setFont(negrito_);
        Texto(kXTotal, "Total");
        Texto(kXQtde, b.qr_total_qtde_parc);
        ADireita(kFimValor, b.qr_total_valor_parc);
        break;
    }
    y_ += linha_;
  }

  // The page heading (a report printed even when empty has one page).
  void Fim() {
    if (paginas_ == 0) NovaPagina();
  }

 private:
  void NovaPagina() {
    if (paginas_ > 0) impressora_.newPage();
    ++paginas_;
    y_ = 0;
    const int largura = impressora_.width();
    p_.setFont(titulo_);
    const int alto = QFontMetrics(titulo_, &impressora_).lineSpacing();
    p_.drawText(QRect(0, y_, largura, alto), Qt::AlignLeft | Qt::AlignVCenter, T(kTituloResumoParcelas));
    p_.setFont(normal_);
    p_.drawText(QRect(0, y_, largura, alto), Qt::AlignRight | Qt::AlignVCenter,
                T("P\xE1g.: ") + QString::number(paginas_));
    y_ += alto;
    Texto(0, rel_.QRLabel2);
    ADireita(largura, "Data: " + hoje_);
    y_ += linha_ * 2;
    p_.setFont(negrito_);
    Texto(kXEmpresa, "Empresa");
    Texto(kXInstituicao, "Institui\xE7\xE3o");
    Texto(kXTipoTrn, "Tipo Trn");
    Texto(kXNumParc, "No. Parcelas");
    Texto(kXQtde, "Quantidades");
    ADireita(kFimValor, "Valor");
    y_ += linha_;
    p_.drawLine(0, y_, largura, y_);
    y_ += linha_ / 2;
    topo_ = y_;
  }
  void Texto(int x, const std::string& t) {
    p_.drawText(QRect(x, y_, impressora_.width() - x, linha_), Qt::AlignLeft | Qt::AlignVCenter, T(t));
  }
  void ADireita(int fim, const std::string& t) {
    p_.drawText(QRect(0, y_, fim, linha_), Qt::AlignRight | Qt::AlignVCenter, T(t));
  }

  QPainter& p_;
  QPrinter& impressora_;
  const RelatorioParcelas& rel_;
  std::string hoje_;
  QFont normal_, negrito_, titulo_;
  int linha_ = 0, y_ = 0, topo_ = 0, paginas_ = 0;
};

}  // namespace

void ConfiguraImpressoraParcelas(QPrinter& impressora) {
  impressora.setResolution(kDpi);
  impressora.setFullPage(false);
  impressora.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                       QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
}

TFrmResumo_Parcelas::TFrmResumo_Parcelas(QObject* pai) : QObject(pai) {
  setObjectName("FrmResumo_Parcelas");
  relatorio_.FormCreate();
}

TFrmResumo_Parcelas::~TFrmResumo_Parcelas() = default;

void TFrmResumo_Parcelas::Prepara(const TabelaGrade& grade_parcelas, const std::string& dataLog,
                                  const std::string& hoje) {
  grade_ = grade_parcelas;
  dataLog_ = dataLog;
  hoje_ = hoje;
}

QPrintPreviewDialog* TFrmResumo_Parcelas::ResumoParcelasPreview(QWidget* pai) {
  impressora_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
  ConfiguraImpressoraParcelas(*impressora_);
  auto* previa = new QPrintPreviewDialog(impressora_.get(), pai);
  previa->setObjectName("ResumoParcelas");
  previa->setAttribute(Qt::WA_DeleteOnClose);
  // A page of A4 landscape wants the room of the main form.
  if (pai != nullptr) previa->resize(pai->size());
  connect(previa, &QPrintPreviewDialog::paintRequested, this, &TFrmResumo_Parcelas::ResumoParcelasPrint);
  previa->open();
  return previa;
}

void TFrmResumo_Parcelas::ResumoParcelasPrint(QPrinter* impressora) {
  bandas_ = relatorio_.Executa(grade_, dataLog_);
  QPainter p;
  if (!p.begin(impressora)) {
    paginas_ = 0;
    return;
  }
  Pagina pagina(p, *impressora, relatorio_, hoje_);
  for (const BandaParcelas& b : bandas_) pagina.Banda(b);
  pagina.Fim();
  paginas_ = pagina.paginas();
  p.end();
}
