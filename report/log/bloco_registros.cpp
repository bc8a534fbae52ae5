#include "report/log/bloco_registros.h"

#include <cerrno>
#include <cstring>

#include "basico/os2/processo.h"

namespace {

// About 1 MiB of whole records: a day file (90,000 records) takes some 20 reads.
constexpr size_t kRegistrosBloco = (size_t{1} << 20) / kTamRegistroLog;
// A failed read is tried again as the single-record read tries it: 5 times, 100 ms apart.
constexpr int kTentativas = 5;
constexpr ULONG kPausaMs = 100;

}  // namespace

int BlocoRegistros::Le(ArquivoLogLeitura& arquivo, uint32_t indice,
                       std::span<uint8_t, kTamRegistroLog> buf) {
  if (!arquivo.Aberto()) return EBADF;
  if (arquivo.TamanhoRegistro() != kTamRegistroLog) return EINVAL;
  if (indice == 0) return 1;
  if (indice < primeiro_ || indice - primeiro_ >= registros_) {
    registros_ = 0;
    bloco_.resize(kRegistrosBloco * kTamRegistroLog);
    int64_t lidos = arquivo.LeRegistros(indice, bloco_);
    for (int tentativa = 1; lidos < 0 && tentativa < kTentativas; ++tentativa) {
      DosSleep(kPausaMs);
      lidos = arquivo.LeRegistros(indice, bloco_);
    }
    if (lidos < 0) return static_cast<int>(-lidos);
    if (lidos == 0) return 1;
    primeiro_ = indice;
    registros_ = static_cast<uint32_t>(lidos);
  }
  std::memcpy(buf.data(), bloco_.data() + size_t{indice - primeiro_} * kTamRegistroLog,
              kTamRegistroLog);
  return 0;
}
