// libFuzzer target: what the audit writer does to every record before it is scrambled
// (the layout's ranges, the track masking of type '3', then the last pass), and lanvek's
// hex dump of a message. Neither leaves a card number in clear.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "basico/registro_audit.h"
#include "terminal_manager/audit/audit_lanvek.h"
#include "tests/fuzz/fuzz_util.h"

using fuzz::Confere;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  if (n < 1) return 0;
  const uint8_t tipo = bytes[0] % 2 == 0 ? '3' : '2';
  std::vector<uint8_t> registro(bytes + 1, bytes + n);
  const FaixaMascaraAudit faixas[] = {{30, static_cast<uint16_t>(registro.size() > 30 ? registro.size() - 30 : 0)}};
  MascaraAudit(tipo, registro, tipo == '2' ? std::span(faixas) : std::span<const FaixaMascaraAudit>());
  MascaraCartoesEmClaro(registro);
  Confere(!TemCartaoEmClaro(registro));
  fuzz::ConfereMascara(registro);

  char* buf = nullptr;
  size_t tam = 0;
  std::FILE* f = open_memstream(&buf, &tam);
  Confere(f != nullptr);
  EscreveDumpHex(f, std::span<const uint8_t>(bytes + 1, n - 1), 1);
  std::fclose(f);
  // The character column of each 79-character line: what a reader sees in clear.
  const std::string dump(buf, tam);
  std::free(buf);
  for (size_t p = dump.find('\n') + 1; p + 79 <= dump.size(); p += 80)
    fuzz::ConfereMascara(dump.substr(p + 60, 16));
  return 0;
}
