// libFuzzer target: lanvek's intake as a whole, one frame in on a fresh context (no open
// companies, no modules), as a terminal's TCP connection hands it over: envelope, header
// layouts, codes, session, card field, local answers. Whatever it does, it answers with
// frames whose length word is right, and what it sends passes the last-pass mask.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "terminal_manager/intake/recepcao.h"
#include "tests/fuzz/ambiente_lanvek.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  static fuzz::AmbienteLanvek* amb = new fuzz::AmbienteLanvek();  // lives for the whole run
  ContextoRecepcao ctx(amb->mtxPedidos, amb->mtxEmpresas, amb->audit, 8);
  ctx.transporte.store(&amb->transporte);
  OrigemMensagemPdv origem;
  origem.conexao = 7;
  origem.numeroConexao = 3;
  origem.enderecoIp = 0x0302010A;
  std::vector<uint8_t> msg(bytes, bytes + n);
  RecebeMensagemPdv(ctx, origem, msg);
  return 0;
}
