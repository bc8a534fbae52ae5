// le_audit: prints the records of one audit file, unscrambled, for operators and tests.
//
//   le_audit ARQUIVO
//
// One header line per record (offset in decimal, time, type, data length) and the data as a hex
// dump with the printable characters beside it. Exit code 0 when the file ends cleanly,
// 1 when it is truncated or damaged (the offset where the damage starts is printed),
// 2 when it cannot be opened or read.
#include <cctype>
#include <cstdio>

#include "basico/leitor_audit.h"

namespace {

void Despeja(const std::vector<uint8_t>& d) {
  for (size_t l = 0; l < d.size(); l += 16) {
    std::printf("  %06zx ", l);
    for (size_t k = 0; k < 16; ++k) {
      if (l + k < d.size())
        std::printf(" %02x", d[l + k]);
      else
        std::printf("   ");
    }
    std::printf("  |");
    for (size_t k = 0; k < 16 && l + k < d.size(); ++k)
      std::putchar(d[l + k] >= 0x20 && d[l + k] < 0x7F ? d[l + k] : '.');
    std::printf("|\n");
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: %s ARQUIVO\n", argv[0]);
    return 2;
  }
  LeitorAudit leitor;
  if (!leitor.Abre(argv[1])) {
    std::perror(argv[1]);
    return 2;
  }
  RegistroAuditLido r;
  ResultadoLeituraAudit res;
  unsigned long long n = 0;
  while ((res = leitor.Proximo(r)) == ResultadoLeituraAudit::Registro) {
    ++n;
    if (std::isprint(r.tipo))
      std::printf("%8llu %s tipo '%c' %zu bytes\n", static_cast<unsigned long long>(r.deslocamento),
                  r.hora, r.tipo, r.dados.size());
    else
      std::printf("%8llu %s tipo 0x%02x %zu bytes\n",
                  static_cast<unsigned long long>(r.deslocamento), r.hora, r.tipo, r.dados.size());
    Despeja(r.dados);
  }
  const unsigned long long onde = leitor.ProximoDeslocamento();
  switch (res) {
    case ResultadoLeituraAudit::Fim:
      std::printf("%llu registros, fim em %llu\n", n, onde);
      return 0;
    case ResultadoLeituraAudit::Truncado:
    case ResultadoLeituraAudit::Danificado:
      std::printf("%llu registros; arquivo %s a partir do deslocamento %llu (0x%llx): %s\n", n,
                  TextoResultadoAudit(res), onde, onde, leitor.Motivo());
      return 1;
    default:
      std::printf("%llu registros; erro de leitura no deslocamento %llu: %s\n", n, onde,
                  leitor.Motivo());
      return 2;
  }
}
