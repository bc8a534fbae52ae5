/*
 * Checks at compile time that the runs in kFaixas give DicionarioIso one entry per field, and
 * turns a field number into its index there.
 */
#include "hipercard_module/iso8583/dicionario_iso.h"

namespace {

// The runs must cover every field exactly once, in order.
constexpr bool DicionarioCompleto() {
  int esperado = 1;
  for (const auto& f : detalhe_iso::kFaixas) {
    // After the run {4, 6} the next must start at 7; a gap or overlap fails the build.
    if (f.primeiro != esperado || f.ultimo < f.primeiro) return false;
    esperado = f.ultimo + 1;
  }
  if (esperado != static_cast<int>(kCamposIso) + 1) return false;
  for (size_t i = 0; i < kCamposIso; ++i)
    if (DicionarioIso[i].campo != i + 1) return false;
  return true;
}
static_assert(DicionarioCompleto(), "the field dictionary must hold fields 1 to 128 in order");

}  // namespace

bool ProcuraCampoDicionario(int campo, size_t* indice) {
  if (campo < 1 || campo > static_cast<int>(kCamposIso)) return false;
  if (indice != nullptr) *indice = static_cast<size_t>(campo - 1);
  return true;
}
