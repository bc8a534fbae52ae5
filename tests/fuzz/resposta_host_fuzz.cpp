// libFuzzer target: a host frame's payload as the module processes it past the ISO parse
// (TrataMsgHost): 0210 and 0410 answers matched to a waiting sale, 0430, 0810 sign-on
// answers, 0600 inquiries. The company is loaded and signed on and one sale waits for
// the host in the pending table and in the log (state 1), both put back before every
// input, so that answers naming its NSU and establishment reach the record update, the
// receipts and the reply. Whatever goes out (replies on the terminal manager's queue,
// frames to the host) passes the last-pass mask check, and a reply never exceeds its
// buffer. The seeds name the waiting sale's NSU as "999999", put in place per input.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "basico/os2/fila.h"
#include "hipercard_module/companies/estabelecimentos.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/processa_host.h"
#include "txlog/escritor_log.h"
#include "txlog/leitor_log.h"
#include "tests/fuzz/fuzz_util.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"

using fuzz::Confere;

namespace {

const std::string kEmpresa = "LOJA0001";
const std::string kEstab = "123456789012345";

// The host's side: every frame the module sends is checked and dropped.
class HostDescarta : public LinkHost {
 public:
  void InicializaLinkHost(uint16_t) override {}
  int EnviaHost(uint8_t, std::string_view id, std::span<const uint8_t> payload) override {
    fuzz::ConfereMascara(id);
    fuzz::ConfereMascara(payload);
    return 0;
  }
  size_t RecebeHost(std::span<uint8_t>) override { return 0; }
};

// The terminal manager's side: its reply queue, read and checked by a thread of its own.
void LeRespostas(HQUEUE fila) {
  for (;;) {
    ULONG n = 0;
    void* bloco = nullptr;
    REQUESTDATA pedido{};
    BYTE prioridade = 0;
    if (DosReadQueue(fila, &pedido, &n, &bloco, 0, 0, &prioridade, 0) != 0) return;
    Confere(n <= 2 + kTamMaxRespostaHost);
    fuzz::ConfereMascara(std::span<const uint8_t>(static_cast<const uint8_t*>(bloco), n));
    DosFreeMem(bloco);
  }
}

std::string Arquivo(size_t n, const std::string& inicio) {
  std::string b(n, '\0');
  b.replace(0, inicio.size(), inicio);
  return b;
}

struct Ambiente {
  Ambiente() {
    setenv("ZELTO_ROOT", (rascunho.dir() + "/zelto").c_str(), 1);
    for (const char* d : {"/zelto", "/zelto/bin", "/zelto/config", "/zelto/tmp", "/zelto/log"})
      std::filesystem::create_directories(rascunho.dir() + d);
    // ConfEmpresa: format 0x200, a time-out of an hour, the option word.
    std::string conf = Arquivo(688, std::string("\x00\x02", 2));
    conf[16] = '\x10';
    conf[17] = '\x0E';
    conf.replace(18, 8, "0000A000");
    const std::string ini = "[Geral]\r\nCodigoEstabelecimento=" + kEstab + "\r\n[Ticket]\r\nMascaraCartao=1\r\n";
    rascunho.Escreve("zelto/config/" + kEmpresa + ".cnf",
                     std::span(reinterpret_cast<const uint8_t*>(conf.data()), conf.size()));
    rascunho.Escreve("zelto/config/hipercard.ini",
                     std::span(reinterpret_cast<const uint8_t*>(ini.data()), ini.size()));

    HQUEUE respostas = 0;
    Confere(DosCreateQueue(&respostas, QUE_FIFO, "\\queues\\pdvrd.1f") == 0);
    std::thread(LeRespostas, respostas).detach();
    CriaQueue(ctx.link);
    ctx.linkHost = std::make_unique<HostDescarta>();
    Confere(ctx.empresas.CriaTabela());
    Confere(DefineEstrLog(ctx.log, DefinicaoLog{"dat", kTamRegistroLog, kRedeHipercard, 57, 20}) == 0);

    // The company loaded as a terminal's request loads it, then signed on.
    std::vector<uint8_t> pedido(kTamCabecalhoPdv, 0);
    wire::GravaU16(pedido, kPosVersao, 0x205);
    pedido[kPosClasse] = 1;
    pedido[kPosCodigoFuncao] = 48;
    const std::string terminal = "PDV00012";
    std::copy(terminal.begin(), terminal.end(), pedido.begin() + kPosTerminal);
    std::copy(kEmpresa.begin(), kEmpresa.end(), pedido.begin() + kPosEmpresa);
    DefinePedido(ctx, pedido);
    int indice = -1;
    Confere(CarregaEmpresa(ctx, indice, false) == 1);
    ctx.empresas.DefineEstado(indice, kEstabAssinado);
    ctx.pendentes = TabPendentes{};

    // The sale waiting for the host.
    venda.DefineTexto(kCampoTerminal, terminal);
    std::copy_n("012", 3, venda.Campo(kCampoSufixoTerminal).begin());
    venda.DefineByte(kCampoCodigoFuncao, 48);
    venda.DefineByte(kCampoRede, kRedeHipercard);
    venda.DefineByte(kCampoEstado, kEstadoEnviadoHost);
    venda.DefineTexto(kCampoEmpresa, kEmpresa);
    venda.DefineTexto(kCampoEstabelecimento, kEstab);
    venda.DefineTexto(kCampoValor, "10500");
    venda.DefineTexto(kCampoCartao, "6062820000000003");
    Confere(GravaLog(ctx.log, kEmpresa, venda, {},
                     {CarimboLog(2, venda.Campo(kCampoNsu)),
                      CarimboLog(4, venda.Campo(kCampoDataTransacao)),
                      CarimboLog(10, venda.Campo(kCampoHoraTransacao))}) == 0);
    nsu = venda.Texto(kCampoNsu);
    mmdd = venda.Texto(kCampoDataTransacao);
  }

  fuzz::Rascunho rascunho;
  ContextoModulo ctx;
  RegistroLog venda;
  std::string nsu, mmdd;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  if (n > kTamBufferHost) return 0;
  static Ambiente* amb = new Ambiente();  // lives for the whole run
  ContextoModulo& ctx = amb->ctx;

  // The waiting sale, as the flow leaves it, before every input.
  ctx.pendentes = TabPendentes{};
  RegistroLog registro = amb->venda;
  Confere(RegravaRegistroLog(ctx.log, kEmpresa, registro, amb->nsu, amb->mmdd) == 0);
  DadosPendente d{"PDV00012", amb->nsu, 3600, kEmpresa, 48, amb->mmdd, kEstab};
  Confere(ctx.pendentes.IncluiPendente(d, "FULANO DE TAL") == 1);

  // The seeds name the sale's NSU, which the log engine chose, as "999999".
  std::vector<uint8_t> payload(bytes, bytes + n);
  const std::string marca = "999999";
  for (auto it = std::search(payload.begin(), payload.end(), marca.begin(), marca.end());
       it != payload.end(); it = std::search(it, payload.end(), marca.begin(), marca.end()))
    it = std::copy(amb->nsu.begin(), amb->nsu.end(), it);
  TrataMsgHost(ctx, payload);
  Confere(ctx.pendentes.Quantidade() <= TabPendentes::kMaxPendentes);
  return 0;
}
