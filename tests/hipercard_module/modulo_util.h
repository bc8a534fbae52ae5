// Fixture pieces of the module tests: a stand-in for the terminal manager's side of the
// module queues, request builders and a reader of the module's replies.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "basico/os2/fila.h"
#include "basico/os2/processo.h"
#include "terminal_manager/wire/cabecalho_pdv.h"
#include "terminal_manager/wire/servico_resposta.h"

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

  // True when the module sent nothing before this call: a marker written to the reply
  // queue now comes out first (one queue keeps its writers' order).
  bool NadaRecebido() {
    HQUEUE h = 0;
    PID pid = 0;
    if (DosOpenQueue(&pid, &h, "\\queues\\pdvrd.1f") != 0) return false;
    const uint8_t marca[] = {0xEE, 0xEE, 'M', 'A', 'R', 'C', 'A'};
    DosWriteQueue(h, 0, sizeof marca, marca, 0);
    DosCloseQueue(h);
    auto m = Proxima();
    return m && m->size() == sizeof marca && std::memcmp(m->data(), marca, sizeof marca) == 0;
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

// A request with the current header. `sufixo` goes to header bytes 12-14, `sequencia`
// to byte 15.
inline std::vector<uint8_t> PedidoPdv(uint8_t classe, uint8_t funcao, std::string_view empresa,
                                      std::string_view dados = {},
                                      std::string_view terminal = "PDV00012",
                                      std::string_view sufixo = "012", uint8_t sequencia = 7,
                                      uint16_t versao = kVersao0200) {
  CamposCabecalhoPdv c;
  c.versao = versao;
  c.classe = classe;
  c.codigoFuncao = funcao;
  c.terminal = terminal;
  c.empresa = empresa;
  for (size_t i = 0; i < 3 && i < sufixo.size(); ++i) c.reservado[i] = static_cast<uint8_t>(sufixo[i]);
  c.reservado[3] = sequencia;
  std::vector<uint8_t> msg;
  MontaMensagemPdv(c, wire::ComoBytes(dados), msg);
  return msg;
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
