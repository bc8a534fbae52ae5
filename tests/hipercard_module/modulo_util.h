// Fixture pieces of the module tests: a stand-in for the terminal manager's side of the
// module queues, request builders, a reader of the module's replies, a company file, and
// a module context on a temporary product root with the clock fixed.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "basico/monitor.h"
#include "basico/os2/fila.h"
#include "basico/os2/processo.h"
#include "basico/os2/tempo.h"
#include "hipercard_module/companies/estabelecimentos.h"
#include "hipercard_module/config/empresa_corrente.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/link_host.h"
#include "hipercard_module/host/mensagens_host.h"
#include "hipercard_module/pending/pendentes.h"
#include "hipercard_module/terminal/desfechos.h"
#include "hipercard_module/terminal/despacho.h"
#include "hipercard_module/terminal/link_pdv.h"
#include "txlog/contexto_log.h"
#include "tests/comum/cabecalho_pdv_util.h"
#include "tests/comum/raiz_util.h"
#include "tests/comum/relogio_util.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"

// The terminal manager's end of module 51's link: it creates and reads the reply queue
// "\queues\pdvrd.1f" (on a reader thread, so every wait is bounded) and writes requests
// to "\queues\pdvwr.1f" once the module has created it.
class GerenteFalso {
 public:
  GerenteFalso() { Cria(); }
  ~GerenteFalso() {
    Fecha();
    if (temPedidos_) DosCloseQueue(pedidos_);
  }
  GerenteFalso(const GerenteFalso&) = delete;
  GerenteFalso& operator=(const GerenteFalso&) = delete;

  // The reply queue exists and is being read.
  bool Criada() const { return leitor_.joinable(); }

  void Cria() {
    if (DosCreateQueue(&respostas_, 0, "\\queues\\pdvrd.1f") != 0) return;
    leitor_ = std::thread([this] { Le(); });
  }
  // Removes the reply queue (a module's open handle to it then fails on its next write).
  void Fecha() {
    if (!leitor_.joinable()) return;
    DosCloseQueue(respostas_);
    leitor_.join();
  }

  // Opens the module's request queue, waiting up to `prazoMs` for the module to make it.
  bool AbrePedidos(long prazoMs = 5000) {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::milliseconds(prazoMs);
    while (!temPedidos_) {
      PID pid = 0;
      if (DosOpenQueue(&pid, &pedidos_, "\\queues\\pdvwr.1f") == 0) {
        temPedidos_ = true;
        break;
      }
      if (std::chrono::steady_clock::now() > fim) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }

  bool Envia(const std::vector<uint8_t>& msg) {
    return temPedidos_ &&
           DosWriteQueue(pedidos_, 0, static_cast<ULONG>(msg.size()), msg.data(), 0) == 0;
  }

  // The next message of the module (terminal number word and reply), or nothing within
  // `prazoMs`.
  std::optional<std::vector<uint8_t>> Proxima(long prazoMs = 5000) {
    std::unique_lock<std::mutex> g(trava_);
    if (!cv_.wait_for(g, std::chrono::milliseconds(prazoMs), [this] { return !fila_.empty(); }))
      return std::nullopt;
    auto m = std::move(fila_.front());
    fila_.pop_front();
    return m;
  }

  // Everything the module has sent until now, in order: a marker written to the reply
  // queue now comes out after it (one queue keeps its writers' order). Nothing when the
  // marker does not come back.
  std::optional<std::vector<std::vector<uint8_t>>> AteAgora() {
    HQUEUE h = 0;
    PID pid = 0;
    if (DosOpenQueue(&pid, &h, "\\queues\\pdvrd.1f") != 0) return std::nullopt;
    const uint8_t marca[] = {0xEE, 0xEE, 'M', 'A', 'R', 'C', 'A'};
    DosWriteQueue(h, 0, sizeof marca, marca, 0);
    DosCloseQueue(h);
    std::vector<std::vector<uint8_t>> recebidas;
    for (;;) {
      auto m = Proxima();
      if (!m) return std::nullopt;
      if (m->size() == sizeof marca && std::memcmp(m->data(), marca, sizeof marca) == 0)
        return recebidas;
      recebidas.push_back(std::move(*m));
    }
  }

  // True when the module sent nothing before this call.
  bool NadaRecebido() {
    const auto recebidas = AteAgora();
    return recebidas && recebidas->empty();
  }

 private:
  void Le() {
    for (;;) {
      ULONG n = 0;
      void* bloco = nullptr;
      REQUESTDATA pedido{};
      BYTE prioridade = 0;
      if (DosReadQueue(respostas_, &pedido, &n, &bloco, 0, 0, &prioridade, 0) != 0) return;
      std::vector<uint8_t> m(static_cast<uint8_t*>(bloco), static_cast<uint8_t*>(bloco) + n);
      DosFreeMem(bloco);
      std::lock_guard<std::mutex> g(trava_);
      fila_.push_back(std::move(m));
      cv_.notify_all();
    }
  }

  HQUEUE respostas_ = 0;
  HQUEUE pedidos_ = 0;
  bool temPedidos_ = false;
  std::thread leitor_;
  std::mutex trava_;
  std::condition_variable cv_;
  std::deque<std::vector<uint8_t>> fila_;
};

// The host's side of the link as a test stands in for it: every frame the module writes
// is kept (the last kMaxGuardados) and answered with `resultado` (0: taken; otherwise as a
// frame file that could not be written); nothing is ever received (RecebeHost sleeps
// 500 ms and answers 0).
class HostQueGuarda : public LinkHost {
 public:
  struct Envio {
    uint8_t tipo;
    std::string identificador;
    std::vector<uint8_t> payload;
  };
  static constexpr size_t kMaxGuardados = 16;

  void InicializaLinkHost(uint16_t numeroModulo) override { numeroModulo_ = numeroModulo; }
  int EnviaHost(uint8_t tipo, std::string_view identificador,
                std::span<const uint8_t> payload) override {
    if (aoEnviar) aoEnviar(identificador);
    if (envios_.size() == kMaxGuardados) envios_.erase(envios_.begin());
    envios_.push_back(Envio{tipo, std::string(identificador),
                            std::vector<uint8_t>(payload.begin(), payload.end())});
    return resultado;
  }
  size_t RecebeHost(std::span<uint8_t>) override {
    DosSleep(500);
    return 0;
  }

  uint16_t NumeroModulo() const { return numeroModulo_; }
  const std::vector<Envio>& Envios() const { return envios_; }
  // Called with each frame's identifier as it is written: what the log holds then.
  std::function<void(std::string_view identificador)> aoEnviar;
  int resultado = 0;

 private:
  uint16_t numeroModulo_ = 0;
  std::vector<Envio> envios_;
};

// A request with the current header. `sufixo` goes to header bytes 12-14, `sequencia`
// to byte 15.
inline std::vector<uint8_t> PedidoPdv(uint8_t classe, uint8_t funcao, std::string_view empresa,
                                      std::string_view dados = {},
                                      std::string_view terminal = "PDV00012",
                                      std::string_view sufixo = "012", uint8_t sequencia = 7,
                                      uint16_t versao = kVersao0200) {
  CamposCabecalhoPdv c = CamposPdv(classe, funcao, empresa, terminal, versao);
  for (size_t i = 0; i < 3 && i < sufixo.size(); ++i) c.reservado[i] = static_cast<uint8_t>(sufixo[i]);
  c.reservado[3] = sequencia;
  std::vector<uint8_t> msg;
  MontaMensagemPdv(c, wire::ComoBytes(dados), msg);
  return msg;
}

// The data of a credit sale of R$ 100,00 read from the stripe (a card valid until
// December 2029), one instalment, no fee: what a terminal sends with function code 48.
inline std::string DadosVendaCartao() {
  const std::string campos[] = {"10000", "4012001234567890=2912101123456789", "1", "0"};
  std::string d;
  for (const std::string& c : campos) d += c + '\0';
  return d;
}

// One reply as the module builds its refusals: class, 'D' text, 'H' code.
struct RespostaLida {
  uint16_t numeroTerminal = 0;
  std::vector<uint8_t> msg;  // the reply without the number word
  uint8_t classe = 0;
  std::string texto;
  std::string codigo;
  bool valida = false;
};

inline RespostaLida LeResposta(const std::vector<uint8_t>& recebida) {
  RespostaLida r;
  if (recebida.size() < 2 + kTamCabecalhoPdv) return r;
  r.numeroTerminal = static_cast<uint16_t>(recebida[0] | (recebida[1] << 8));
  r.msg.assign(recebida.begin() + 2, recebida.end());
  r.classe = r.msg[kPosClasse];
  std::span<const uint8_t> dados;
  if (DadosMensagemPdv(r.msg, dados) != kMsgOk) return r;
  ServicoResposta item;
  if (ProcuraServico(dados, kServicoTexto, item) == 1)
    r.texto.assign(item.dados.begin(), item.dados.end());
  if (ProcuraServico(dados, kServicoResultado, item) == 1 && item.dados.size() >= 2)
    r.codigo.assign(item.dados.begin(), item.dados.begin() + 2);
  r.valida = true;
  return r;
}

// A company file (`ConfEmpresa`, 688 bytes): the format word, the time-out for host
// answers and the option word "0000000A"; the rest zero.
inline std::string ConfEmpresaArquivo(uint16_t timeout, uint16_t formato = kTamConfEmpresa) {
  std::string b(kTamConfEmpresa, '\0');
  b[0] = static_cast<char>(formato & 0xFF);
  b[1] = static_cast<char>(formato >> 8);
  b[16] = static_cast<char>(timeout & 0xFF);
  b[17] = static_cast<char>(timeout >> 8);
  std::memcpy(&b[18], "0000000A", 8);
  return b;
}

// The same with what a terminal open copies into its reply: the password at 28, the date
// rule "30" at 88 (30 days from today) and the block bytes at 92 and 512.
inline std::string ConfEmpresaAbertura(uint16_t timeout, const std::string& senha,
                                       uint16_t formato = kTamConfEmpresa) {
  std::string b = ConfEmpresaArquivo(timeout, formato);
  b.replace(28, senha.size(), senha);
  std::memcpy(&b[88], "30", 2);
  std::memcpy(&b[92], "\x01\x02\x03\x04\x05\x06\x07\x08", 8);
  std::memcpy(&b[512], "\x0A\x0B\x0C\x0D\x0E\x0F\x10", 7);
  return b;
}

// A sale as the message builder leaves it before the log stamps it: "0200", then fields
// 7 (10), 11 (6), 12 (6) and 13 (4), all blanks, with their places.
inline void MensagemVendaEmBranco(MensagemHost& msg) {
  const std::string texto = "0200" + std::string(26, ' ');
  msg.bytes.assign(texto.begin(), texto.end());
  msg.posCampo7 = 4;
  msg.posCampo11 = 14;
  msg.posCampo12 = 20;
  msg.posCampo13 = 26;
}

// A module context on a temporary product root, this test as its terminal manager (the
// reply queue read, the module's request queue made), the product's clock fixed at
// 2024-03-05 13:45:00 local time; tests move `relogio_`.
class ModuloTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    relogio_ = HoraLocalTeste(2024, 3, 5, 13, 45, 0);
    DefineRelogioZelto(Relogio);
    ASSERT_TRUE(gerente_.Criada());
    CriaQueue(ctx_.link);
    ctx_.desfazimento = EnviaDesfazimento;
  }
  void TearDown() override { DefineRelogioZelto(nullptr); }

  // What most module tests run on: the open-company table made, and the host's side of
  // the link kept in this process.
  void PreparaTabelaEHost() {
    ASSERT_TRUE(ctx_.empresas.CriaTabela());
    ctx_.linkHost = std::make_unique<HostQueGuarda>();
  }
  // The log of network 51.
  void DefineLog() { ASSERT_EQ(DefineEstrLog(ctx_.log, DefinicaoLog{"dat", 214, 51, 57, 20}), 0); }

  TabEmpresasAbertas& Tabela() { return ctx_.empresas; }
  TabPendentes& Pendentes() { return ctx_.pendentes; }
  HostQueGuarda& Host() { return static_cast<HostQueGuarda&>(*ctx_.linkHost); }

  // A company's file (with the blocks a terminal open copies) and the general settings
  // file naming its establishment.
  void EscreveEmpresa(const std::string& empresa, const std::string& estab = "123456789012345",
                      uint16_t timeout = 40) {
    raiz_.Escreve("config/" + empresa + ".cnf", ConfEmpresaAbertura(timeout, "SENHA123"));
    raiz_.Escreve("config/hipercard.ini", "[Geral]\r\nCodigoEstabelecimento=" + estab + "\r\n");
  }
  // The entry of a company whose files are written, open in the table in `estado` (no
  // sign-on sent), for requests of version `versao`; its index.
  int AbreEmpresa(const std::string& empresa, int estado = kEstabAssinado,
                  uint16_t versao = kVersao0200) {
    const int i = ctx_.empresas.AbreEntrada(empresa, versao, false, ctx_.pendentes);
    EXPECT_GE(i, 0) << empresa;
    ctx_.empresas.DefineEstado(i, estado);
    return i;
  }

  // Nothing but table-load messages (function 0xFE: the module's capabilities, a
  // company's BIN list) came from the module.
  bool SoListasDeBins() {
    const auto recebidas = gerente_.AteAgora();
    if (!recebidas) return false;
    for (const std::vector<uint8_t>& m : *recebidas) {
      RespostaLida r = LeResposta(m);
      if (r.msg.size() <= kPosCodigoFuncao || r.msg[kPosCodigoFuncao] != kFuncCargaTabelas)
        return false;
    }
    return true;
  }

  // The state of the company's entry (kEstabNaoCarregado when it has none).
  int Estado(const std::string& empresa) {
    int i = -1;
    return Tabela().ProcuraEstabelecimento(empresa, i);
  }

  // The request handed to the dispatch as RxPdv hands it.
  void Despacha(const std::vector<uint8_t>& pedido) {
    DefinePedido(ctx_, pedido);
    DespachaPedido(ctx_);
  }

  // The next reply of the module; fails the test when none comes.
  RespostaLida Resposta() {
    auto m = gerente_.Proxima();
    EXPECT_TRUE(m.has_value());
    return m ? LeResposta(*m) : RespostaLida{};
  }

  static time_t Relogio() { return relogio_; }
  static inline time_t relogio_ = 0;

  RaizTemporaria raiz_;
  GerenteFalso gerente_;
  ContextoModulo ctx_;
};
