// libFuzzer target: a message on a module's reply queue as lanvek's reader hands it over
// (16-bit word, then the MensagemPdv): table loads, replies of the administrative
// pseudo-terminals, replies for a terminal's session (its items, the legacy header, the
// envelope), on a fresh context with one waiting session. Every frame sent to the
// terminal has its length word right and passes the last-pass mask.
#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <vector>

#include "terminal_manager/bin/decisao_bin.h"
#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/links/links_modulo.h"
#include "terminal_manager/links/respostas_modulo.h"
#include "tests/fuzz/ambiente_lanvek.h"

namespace {

CodigoPdv Codigo(std::string_view s) {
  CodigoPdv c{};
  std::copy_n(s.begin(), std::min(s.size(), c.size()), c.begin());
  return c;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  if (n < 1) return 0;
  static fuzz::AmbienteLanvek* amb = new fuzz::AmbienteLanvek();  // lives for the whole run
  ContextoRecepcao recepcao(amb->mtxPedidos, amb->mtxEmpresas, amb->audit, 8);
  recepcao.transporte.store(&amb->transporte);
  // No queue of the target's breaks: nothing asks for the end of the process.
  struct SemFim : EncerramentoLinks {
    void Encerra(int) override {}
  } fim;
  ContextoBins bins(amb->cfg);
  ContextoModulos modulos(recepcao, amb->cfg, amb->versao, bins, fim);
  {
    // The terminal whose request is waiting for the reply (the seeds' codes).
    TravaPedidos t(amb->mtxPedidos);
    ChaveSessaoPdv chave{Codigo("LOJA0001"), Codigo("00000012"), 0};
    int indice = -1;
    IdConexao fechar = kSemConexao;
    recepcao.sessoes.ProcuraOuCria(t, chave, 7, false, indice, fechar);
    if (indice >= 0) {
      SessaoPdv& s = recepcao.sessoes.Entrada(t, indice);
      s.empresa = chave.empresa;
      s.terminal = chave.terminal;
      s.conexao = 7;
      s.numeroTerminal = 12;
      s.legado = bytes[0] & 1;
      s.modoResposta = (bytes[0] & 2) != 0 ? 0x80 : 0;
    }
  }
  // The first byte picks the module (1-249) and the session's form; the rest is the queue
  // message.
  const int modulo = 1 + bytes[0] % 249;
  std::vector<uint8_t> mensagem(bytes + 1, bytes + n);
  TrataMensagemModulo(modulos, modulo, mensagem, 12);
  return 0;
}
