// The exports of the stand-in library and its configuration dialog.
#include "module_config/trevalin.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QWidget>

#include <cstring>

#include "qt_comum/texto_cp1252.h"
#include "standins/trevalin/arquivo_comunic.h"

namespace {

constexpr uint32_t kVersao = 102;

QString Texto(const char* cp1252) { return DeCp1252(cp1252); }

// The dialog: the host address and link of `rede`, and whether `modulo` serves its
// network. True when the operator confirmed.
bool Dialogo(QWidget* dono, const char* titulo, int rede, int modulo, trevalin::ConfigRede& c) {
  // The widgets are children of d and die with it on return, so their values are copied into c
  // before that. On Cancel c is left as it was.
  QDialog d(dono);
  d.setObjectName("dialogo_trevalin");
  d.setWindowTitle(Texto(titulo != nullptr ? titulo : ""));
  auto* endereco = new QLineEdit(Texto(c.endereco.c_str()), &d);
  endereco->setObjectName("endereco");
  // CP1252 takes one byte per character, so a limit in characters matches the record's limit in
  // bytes.
  endereco->setMaxLength(static_cast<int>(trevalin::kLargEndereco));
  auto* link = new QSpinBox(&d);
  link->setObjectName("link");
  // The full 16-bit range, which makes the cast back to uint16_t below lossless.
  link->setRange(0, 65535);
  link->setValue(c.link);
  // The literal is split after \xF3 because the "d" that follows would be read as another hex
  // digit.
  auto* atende = new QCheckBox(Texto("Rede atendida pelo m\xF3" "dulo"), &d);
  atende->setObjectName("modulo_atende");
  atende->setChecked(c.moduloAtende);
  auto* botoes = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
  QObject::connect(botoes, &QDialogButtonBox::accepted, &d, &QDialog::accept);
  QObject::connect(botoes, &QDialogButtonBox::rejected, &d, &QDialog::reject);
  auto* forma = new QFormLayout(&d);
  forma->addRow(Texto("Endere\xE7o do host (rede %1):").arg(rede), endereco);
  forma->addRow(Texto("Link:"), link);
  forma->addRow(Texto("Rede %1:").arg(modulo), atende);
  forma->addRow(botoes);
  if (d.exec() != QDialog::Accepted) return false;
  c.endereco = ParaCp1252(endereco->text());
  c.link = static_cast<uint16_t>(link->value());
  c.moduloAtende = atende->isChecked();
  return true;
}

}  // namespace

extern "C" {

// Returns 0 both when the file was saved and when the operator cancelled, so 0 does not prove a
// change; 1 means a null name, a refused file or a failed write. janela must be null or a QWidget,
// as it is cast unchecked, and Qt needs a QApplication before the dialog opens.
int ConfigComunicEx(void* janela, const char* titulo, const char* arquivo, int rede,
                    int modulo, int, const char*) {
  if (arquivo == nullptr) return 1;
  const std::string caminho = trevalin::CaminhoArquivo(arquivo);
  auto a = trevalin::ArquivoComunic::Le(caminho);
  if (!a) return 1;
  trevalin::ConfigRede c = a->Config(rede, modulo);
  if (!Dialogo(static_cast<QWidget*>(janela), titulo, rede, modulo, c)) return 0;
  a->Aplica(rede, modulo, c);
  return trevalin::GravaArquivo(caminho, *a) ? 0 : 1;
}

// texto must have room for kTamTextoPegaConfigComunic bytes. It is emptied before arquivo is
// tested, so a null name leaves an empty text while a refused file leaves a message; both return
// 1.
int PegaConfigComunic(void*, const char* arquivo, int rede, int modulo, char* texto) {
  if (texto == nullptr) return 1;
  texto[0] = '\0';
  if (arquivo == nullptr) return 1;
  auto a = trevalin::ArquivoComunic::Le(trevalin::CaminhoArquivo(arquivo));
  const std::string d = a ? trevalin::Descricao(*a, rede, modulo)
                          : std::string("COMUNIC.cnf inv\xE1lido.\n");
  // One byte is held back for the NUL, and a longer description is cut.
  const size_t n = std::min(d.size(), kTamTextoPegaConfigComunic - 1);
  std::memcpy(texto, d.data(), n);
  texto[n] = '\0';
  return a ? 0 : 1;
}

uint32_t Versao(void) { return kVersao; }

int VComunic(void*, const char*, int) { return 1; }
int ConfigComunic(void*, const char*, const char*, int, int, int) { return 1; }
int ExcluirConfigComunic(void*, const char*, int, int) { return 1; }
int IncluirRegistroIf(void*, const char*, int) { return 1; }
int CopiarRegistroIf(void*, const char*, const char*, int, int, int, int, int) { return 1; }
int PegaListaRedeIF(void*, const char*, char*) { return 1; }

}  // extern "C"
