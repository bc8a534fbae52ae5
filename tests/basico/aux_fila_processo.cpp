// Helper process of the queue tests. Modes:
//   eco <module> <delay ms>   the module's side of a link: creates "\queues\pdvwr.<n>",
//                             opens "\queues\pdvrd.<n>", waits <delay ms>, then answers
//                             every request with the terminal word and the request's
//                             header and data carried back in 'I' reply items.
//   cria <name> <hold ms>     DosCreateQueue; holds the queue <hold ms>; exit code = rc.
//   escreve <name> <count> <size> <writer>
//                             writes <count> self-checking messages of <size> bytes
//                             (MensagemEscritor, fila_mensagens.h); exit 0 if all went.
// Every mode ends itself after a minute, whatever happens to the test that started it.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "basico/os2/fila.h"
#include "basico/os2/processo.h"
#include "tests/basico/fila_mensagens.h"

namespace {

void AcrescentaU16(std::string& s, unsigned v) {
  s.push_back(static_cast<char>(v & 0xFF));
  s.push_back(static_cast<char>((v >> 8) & 0xFF));
}

bool AbreComEspera(const char* nome, HQUEUE& h, int tentativas) {
  PID pid = 0;
  for (int i = 0; i < tentativas; ++i) {
    if (DosOpenQueue(&pid, &h, nome) == 0) return true;
    DosSleep(200);
  }
  return false;
}

// Reply on the reply queue: terminal word, the request's header (data length set to the
// items), then the request's data in 'I' items (short form up to 254 bytes, else long).
std::string MontaResposta(const std::string& pedido) {
  constexpr size_t kCab = 30;
  if (pedido.size() < kCab) return std::string(2, '\0') + pedido;
  unsigned terminal = 0;
  for (size_t i = 12; i < 15; ++i) {
    char c = pedido[i];
    if (c >= '0' && c <= '9') terminal = terminal * 10 + static_cast<unsigned>(c - '0');
  }
  std::string r;
  AcrescentaU16(r, terminal);
  r.append(pedido, 0, kCab);
  const size_t inicioDados = r.size();
  for (size_t pos = kCab; pos < pedido.size();) {
    const size_t parte = std::min<size_t>(pedido.size() - pos, 65534);
    const size_t n = parte + 1;
    if (n <= 255) {
      r.push_back(static_cast<char>(n));
    } else {
      r.push_back(1);
      r.push_back('X');
      AcrescentaU16(r, static_cast<unsigned>(n));
    }
    r.push_back('I');
    r.append(pedido, pos, parte);
    pos += parte;
  }
  PoeU16(r, 2 + 28, static_cast<unsigned>(std::min<size_t>(r.size() - inicioDados, 0xFFFF)));
  return r;
}

int Eco(unsigned modulo, unsigned atrasoMs) {
  const std::string n = NumeroBase36(modulo);
  const std::string nomePedidos = "\\queues\\pdvwr." + n;
  const std::string nomeRespostas = "\\queues\\pdvrd." + n;
  HQUEUE pedidos = 0, respostas = 0;
  if (DosCreateQueue(&pedidos, QUE_FIFO, nomePedidos.c_str()) != 0) return 2;
  if (!AbreComEspera(nomeRespostas.c_str(), respostas, 75)) return 3;
  DosSleep(atrasoMs);
  for (;;) {
    REQUESTDATA req{};
    ULONG tam = 0;
    void* bloco = nullptr;
    BYTE prio = 0;
    if (DosReadQueue(pedidos, &req, &tam, &bloco, 0, DCWW_WAIT, &prio, 0) != 0) return 4;
    std::string pedido(static_cast<const char*>(bloco), tam);
    DosFreeMem(bloco);

    std::string resposta = MontaResposta(pedido);
    void* saida = nullptr;
    if (DosAllocSharedMem(&saida, nullptr, static_cast<ULONG>(resposta.size()),
                          PAG_COMMIT | OBJ_GIVEABLE | PAG_READ | PAG_WRITE) != 0)
      return 5;
    DosGiveSharedMem(saida, 0, 0);
    std::memcpy(saida, resposta.data(), resposta.size());
    APIRET rc = DosWriteQueue(respostas, 0, static_cast<ULONG>(resposta.size()), saida, 0);
    DosFreeMem(saida);
    if (rc != 0) return 6;
  }
}

int Escreve(const char* nome, unsigned quantas, size_t tam, unsigned escritor) {
  HQUEUE h = 0;
  if (!AbreComEspera(nome, h, 50)) return 2;
  int rc = 0;
  for (unsigned i = 0; i < quantas; ++i) {
    std::string m = MensagemEscritor(escritor, i, tam);
    if (DosWriteQueue(h, 0, static_cast<ULONG>(m.size()), m.data(), 0) != 0) rc = 1;
  }
  DosCloseQueue(h);
  return rc;
}

}  // namespace

int ModuleMain(int argc, char** argv) {
  alarm(60);
  if (argc >= 4 && std::strcmp(argv[1], "eco") == 0)
    return Eco(static_cast<unsigned>(std::atoi(argv[2])),
               static_cast<unsigned>(std::atoi(argv[3])));
  if (argc >= 4 && std::strcmp(argv[1], "cria") == 0) {
    HQUEUE h = 0;
    APIRET rc = DosCreateQueue(&h, QUE_FIFO, argv[2]);
    if (rc == 0) DosSleep(static_cast<ULONG>(std::atoi(argv[3])));
    return static_cast<int>(rc);
  }
  if (argc >= 6 && std::strcmp(argv[1], "escreve") == 0)
    return Escreve(argv[2], static_cast<unsigned>(std::atoi(argv[3])),
                   static_cast<size_t>(std::atol(argv[4])),
                   static_cast<unsigned>(std::atoi(argv[5])));
  std::fprintf(stderr, "uso: aux_fila_processo eco|cria|escreve ...\n");
  return 64;
}
