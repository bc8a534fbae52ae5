// The module's global state: one `ContextoModulo` per process, created at start and
// living until the process ends (tests build a fresh one each). Everything in it except
// the flags marked otherwise is read and changed only under the module mutex.
//
// Lock order: the module mutex, then the log engine's mutex, then the audit mutex.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basico/os2/os2.h"
#include "hipercard_module/companies/tabela_empresas.h"
#include "hipercard_module/config/empresa_corrente.h"
#include "hipercard_module/host/link_host.h"
#include "hipercard_module/pending/avisos_devidos.h"
#include "hipercard_module/pending/pedidos_no_host.h"
#include "hipercard_module/pending/pedidos_retidos.h"
#include "hipercard_module/pending/pendentes.h"
#include "hipercard_module/plataforma_modulo.h"
#include "hipercard_module/terminal/link_pdv.h"
#include "txlog/contexto_log.h"
#include "txlog/registro_log.h"

// Number of this module on the queues, in the log records and in frame-file names.
inline constexpr uint16_t kNumeroModulo = 51;

inline constexpr size_t kTamBufferPedido = 1500;  // request buffer of RxPdv
inline constexpr size_t kTamBufferHost = 2048;    // host receive buffer of RxHost
inline constexpr size_t kMaxBins = 20;
inline constexpr size_t kMaxTamBin = 15;
inline constexpr size_t kMaxEnderecoHost = 16;
// Built-in network address of the host until comunic.cnf gives one.
inline constexpr char kEnderecoHostPadrao[] = "00000051";

class ContextoModulo {
 public:
  ContextoModulo();
  ~ContextoModulo();  // closes the queues and the module mutex
  ContextoModulo(const ContextoModulo&) = delete;
  ContextoModulo& operator=(const ContextoModulo&) = delete;

  // ---- Locks and links ----------------------------------------------------------------
  HMTX mutex = 0;  // the module mutex; 0 before the start-up made it
  bool temMutex = false;
  LinkPdv link;    // terminal manager queues
  ContextoLog log; // transaction-log engine
  PlataformaModulo plataforma;

  // ---- Buffers of the unit of work in hand ---------------------------------------------
  // The request being handled and the number of bytes received (at most 1,500).
  std::array<uint8_t, kTamBufferPedido> pedido{};
  uint16_t tamPedido = 0;
  std::span<const uint8_t> Pedido() const { return {pedido.data(), tamPedido}; }
  // The reply being built; EnviaMsgPdv zero-fills it after each send.
  std::vector<uint8_t> resposta;
  RegistroLog registro;       // the record of the transaction being handled
  // Filled by the host request builder for the pending table.
  std::string nomePortador;   // at most 38 characters
  std::array<uint8_t, kTamBlocoCancelamento> blocoCancelamento{};
  // The company whose ConfEmpresa and parameter block are current (empresa_corrente.h):
  // set from the table of open companies, read by the host message builder.
  EmpresaCorrente empresaCorrente;

  // ---- Tables ---------------------------------------------------------------------------
  TabEmpresasAbertas empresas;   // open companies and their establishments
  TabPendentes pendentes;        // messages whose host answer is awaited
  TabPedidosRetidos retidos;     // requests waiting for their company's sign-on
  PedidosNoHost pedidosNoHost{kNumeroModulo};  // requests sent, for the next start-up
  AvisosDevidos avisosDevidos{kNumeroModulo};  // advices owed to the host
  int faseVirada = 0;            // the 06:00 roll-over (estabelecimentos.h)

  // ---- Settings and switches ----------------------------------------------------------
  bool trace = false;            // ZLTRACE exists and is not "OFF"
  bool multiEmpresa = false;     // TipoConfZelto is "multiempresa"
  uint16_t mascaraCartao = 1;    // [Ticket] MascaraCartao
  std::string enderecoHost = kEnderecoHostPadrao;
  uint32_t contadorStan = 0;
  std::string dataTexto;         // MM/DD/YY
  bool bandeiraHabilitada = false;
  std::vector<std::string> bins; // LeBins: at most 20 texts of at most 15 characters

  // Written by one thread and polled by another (no mutex).
  std::atomic<int> flagInicio{0};   // start flag of TabEstab
  std::atomic<int> tabEstabPronta{0};

  // ---- The undo of a logged request (terminal/desfechos.h: EnviaDesfazimento), which the
  // company's sign-on needs for a request it supersedes while the undo loads companies
  // itself: set at start-up (InicializaModulo; tests set their own), so the company load
  // calls no file above it. Null: nothing is undone.
  using Desfazimento = int (*)(ContextoModulo& ctx, std::string_view nsu,
                               std::string_view empresa, std::string_view mmdd,
                               uint8_t estadoDe, uint8_t estadoPara);
  Desfazimento desfazimento = nullptr;

  // ---- The host link (never null): the frame files (quadros_host.h); tests put a
  // stand-in of the host's side here.
  std::unique_ptr<LinkHost> linkHost;
};

// Puts a request into the request buffer: zeroes the 1,500 bytes and copies at most
// that many. Used by RxPdv and by whoever runs a retained request again.
void DefinePedido(ContextoModulo& ctx, std::span<const uint8_t> pedido);

// Refreshes the date text (MM/DD/YY, local time of AgoraZelto).
void AtualizaDataTexto(ContextoModulo& ctx);
