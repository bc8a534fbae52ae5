// A module process for the module-link tests: the module's side of a link.
//
//   aux_modulo_falso <module> <journal> [options]
//
// Creates "\queues\pdvwr.<n>", opens "\queues\pdvrd.<n>" (every 200 ms until the terminal
// manager has made it), then reads requests. Every request is appended to <journal> as a
// u32 little-endian length and its bytes. Each reply goes out as the 16-bit terminal word
// (decimal value of reply bytes 12-14) and the reply.
//
// Options:
//   silencio   never answer
//   carga      answer a table-load request (function code 3, "SolicitaCarga;") with a
//              table load for the request's company: function code 0xFE, items 'y'
//              "1;3;" and 'c' "400000;499999;"
//   todas      with carga: the load with the ranges is for every company ("********");
//              the request's company then gets a load of its own with the 'y' item
//              alone, which tells the terminal manager that its tables are in
//              (the ranges reach the company through the installation's table)
//   demora     with carga: the answer leaves 1.5 seconds after the request came
//   sai        end (exit code 0) right after journaling the first request, unanswered
//   consultalocal  with carga: the capability item is "3;" (the module leaves card
//              queries to the terminal manager) instead of "1;3;"
//   aprova     replies carry class 0 (an approval) instead of the request's class
//   operadoras with carga: after the load, an operator load for every company: 'r' with
//              0x40 "017" (network 17), then 'r' "001VIVO" and 'r' "002CLARO" (names
//              padded to 20)
// Without options every request other than a table-load request, a module open or a
// module close (class 1, function codes 3 and 4: the copies of a terminal's open and
// close, which a module does not answer) is answered: the request's header, then 'D'
// "APROVADA", 'H' (code "00", date "0131", NSU "000042", network code "51"), 'I'
// "LINHA 1", 'I' "LINHA 2".
//
// It ends itself after a minute whatever happens to the test that started it.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "basico/os2/fila.h"
#include "basico/os2/processo.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"

namespace {

constexpr int kVidaMaximaMs = 60000;

void Diario(const std::string& caminho, const uint8_t* p, size_t n) {
  std::vector<uint8_t> reg(4 + n);
  for (int i = 0; i < 4; ++i) reg[static_cast<size_t>(i)] = static_cast<uint8_t>((n >> (8 * i)) & 0xFF);
  std::memcpy(reg.data() + 4, p, n);
  const int fd = open(caminho.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  if (write(fd, reg.data(), reg.size()) < 0) {
    // the test sees the missing record
  }
  close(fd);
}

bool PedidoCarga(const std::vector<uint8_t>& pedido) {
  std::span<const uint8_t> dados;
  if (DadosMensagemPdv(pedido, dados) != kMsgOk) return false;
  const std::string_view texto(reinterpret_cast<const char*>(dados.data()), dados.size());
  return pedido[kPosCodigoFuncao] == kFuncPedidoCarga && texto.starts_with("SolicitaCarga;");
}

std::vector<uint8_t> Resposta(const std::vector<uint8_t>& pedido, bool aprova) {
  std::vector<uint8_t> r(pedido.begin(), pedido.begin() + kTamCabecalhoPdv);
  if (aprova) r[kPosClasse] = 0;
  AcrescentaServico(r, kServicoTexto, wire::ComoBytes("APROVADA"));
  uint8_t h[kTamServicoH] = {};
  std::memcpy(h + kPosHCodigo, "00", 2);
  std::memcpy(h + kPosHData, "0131", 4);
  std::memcpy(h + kPosHCampo, "777777", 6);
  std::memcpy(h + kPosHNsu, "000042", 6);
  std::memcpy(h + kPosHRede, "51", 2);
  AcrescentaServico(r, kServicoResultado, h);
  AcrescentaServico(r, kServicoComprovante, wire::ComoBytes("LINHA 1"));
  AcrescentaServico(r, kServicoComprovante, wire::ComoBytes("LINHA 2"));
  wire::GravaU16(r, kPosTamDados, static_cast<uint16_t>(r.size() - kTamCabecalhoPdv));
  return r;
}

std::vector<uint8_t> RespostaCarga(const std::vector<uint8_t>& pedido, bool todas, bool faixas,
                                   const char* capacidades) {
  std::vector<uint8_t> r(pedido.begin(), pedido.begin() + kTamCabecalhoPdv);
  r[kPosCodigoFuncao] = kFuncCargaTabelas;
  if (todas) std::memcpy(r.data() + kPosEmpresa, "********", 8);
  AcrescentaServico(r, 'y', wire::ComoBytes(std::string_view(capacidades)));
  if (faixas) AcrescentaServico(r, 'c', wire::ComoBytes("400000;499999;"));
  wire::GravaU16(r, kPosTamDados, static_cast<uint16_t>(r.size() - kTamCabecalhoPdv));
  return r;
}

std::vector<uint8_t> CargaOperadoras(const std::vector<uint8_t>& pedido) {
  std::vector<uint8_t> r(pedido.begin(), pedido.begin() + kTamCabecalhoPdv);
  r[kPosCodigoFuncao] = kFuncCargaTabelas;
  std::memcpy(r.data() + kPosEmpresa, "********", 8);
  AcrescentaServico(r, 'r', wire::ComoBytes(std::string_view("\x40" "017")));
  AcrescentaServico(r, 'r', wire::ComoBytes(std::string_view("001VIVO                ")));
  AcrescentaServico(r, 'r', wire::ComoBytes(std::string_view("002CLARO               ")));
  wire::GravaU16(r, kPosTamDados, static_cast<uint16_t>(r.size() - kTamCabecalhoPdv));
  return r;
}

// The copies of a terminal's open and close.
bool AberturaOuFechamento(const std::vector<uint8_t>& pedido) {
  return pedido[kPosClasse] == kClasseTransacao &&
         (pedido[kPosCodigoFuncao] == kFuncAberturaModulo ||
          pedido[kPosCodigoFuncao] == kFuncFechamentoModulo);
}

bool Envia(HQUEUE fila, const std::vector<uint8_t>& resposta) {
  unsigned terminal = 0;
  for (size_t i = 12; i < 15; ++i)
    if (resposta[i] >= '0' && resposta[i] <= '9') terminal = terminal * 10 + (resposta[i] - '0');
  std::vector<uint8_t> m(2 + resposta.size());
  wire::GravaU16(m, 0, static_cast<uint16_t>(terminal));
  std::memcpy(m.data() + 2, resposta.data(), resposta.size());
  return DosWriteQueue(fila, 0, static_cast<ULONG>(m.size()), m.data(), 0) == 0;
}

}  // namespace

int ModuleMain(int argc, char** argv) {
  if (argc < 3) return 2;
  const unsigned modulo = static_cast<unsigned>(std::stoul(argv[1]));
  const std::string diario = argv[2];
  bool silencio = false, carga = false, todas = false, demora = false;
  int saiApos = 0;  // requests read before the process ends without a reply (0: never)
  bool consultaLocal = false, aprova = false, operadoras = false;
  for (int i = 3; i < argc; ++i) {
    const std::string o = argv[i];
    silencio |= o == "silencio";
    carga |= o == "carga";
    if (o == "sai") saiApos = 1;
    if (o == "sai2") saiApos = 2;
    todas |= o == "todas";
    demora |= o == "demora";
    consultaLocal |= o == "consultalocal";
    aprova |= o == "aprova";
    operadoras |= o == "operadoras";
  }
  // Whatever the test does, this process does not outlive it by long.
  IniciaThread([](void*) { DosSleep(kVidaMaximaMs); DosExit(3); }, nullptr, 0);

  const std::string nomePedido = "\\queues\\pdvwr." + NumeroBase36(modulo);
  const std::string nomeResposta = "\\queues\\pdvrd." + NumeroBase36(modulo);
  HQUEUE leitura = 0, escrita = 0;
  if (DosCreateQueue(&leitura, 0, nomePedido.c_str()) != 0) return 4;
  PID pid = 0;
  while (DosOpenQueue(&pid, &escrita, nomeResposta.c_str()) != 0) DosSleep(200);

  for (;;) {
    REQUESTDATA req{};
    ULONG tamanho = 0;
    void* bloco = nullptr;
    BYTE prio = 0;
    if (DosReadQueue(leitura, &req, &tamanho, &bloco, 0, 0, &prio, 0) != 0) return 5;
    std::vector<uint8_t> pedido(static_cast<uint8_t*>(bloco), static_cast<uint8_t*>(bloco) + tamanho);
    DosFreeMem(bloco);
    Diario(diario, pedido.data(), pedido.size());
    if (saiApos > 0) {
      if (--saiApos == 0) DosExit(0);
      continue;
    }
    if (silencio || pedido.size() < kTamCabecalhoPdv) continue;
    if (PedidoCarga(pedido)) {
      if (!carga) continue;
      if (demora) DosSleep(1500);
      const char* capacidades = consultaLocal ? "3;" : "1;3;";
      Envia(escrita, RespostaCarga(pedido, todas, true, capacidades));
      if (todas) Envia(escrita, RespostaCarga(pedido, false, false, capacidades));
      if (operadoras) Envia(escrita, CargaOperadoras(pedido));
      continue;
    }
    if (AberturaOuFechamento(pedido)) continue;
    Envia(escrita, Resposta(pedido, aprova));
  }
}
