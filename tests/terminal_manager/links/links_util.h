// Fixture of the module-link tests: a temporary product root, the request and
// open-company mutexes, the intake's context with a recording transport and the real
// audit writer, the settings and version texts, the real BIN context and open-company
// table, a recorded end of the process, and fake module processes (aux_modulo_falso)
// started and stopped by pid.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "basico/audit.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/intake/envelope_pdv.h"
#include "terminal_manager/links/despacho.h"
#include "terminal_manager/links/envio_modulo.h"
#include "terminal_manager/links/links_modulo.h"
#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/links/respostas_modulo.h"
#include "terminal_manager/config/versao.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"
#include "tests/comum/modulo_falso_util.h"
#include "tests/comum/monitor_util.h"
#include "tests/comum/processo_util.h"
#include "tests/comum/raiz_util.h"
#include "tests/terminal_manager/contexto_teste.h"
#include "tests/terminal_manager/pdv_teste_util.h"

namespace links_teste {

using pdv_teste::Codigo;
using pdv_teste::Mensagem;
using pdv_teste::Texto;

// A queue message: the 16-bit word, then the message.
inline std::vector<uint8_t> ComPalavra(std::span<const uint8_t> msg, uint16_t palavra = 0) {
  std::vector<uint8_t> q(msg.size() + 2, 0);
  wire::GravaU16(q, 0, palavra);
  std::copy(msg.begin(), msg.end(), q.begin() + 2);
  return q;
}

// The items of a message's data, as (tag, data) in order.
inline std::vector<std::pair<char, std::string>> Itens(std::span<const uint8_t> msg) {
  std::vector<std::pair<char, std::string>> itens;
  std::span<const uint8_t> dados;
  if (DadosMensagemPdv(msg, dados) != kMsgOk) return itens;
  LeitorServicos leitor(dados);
  ServicoResposta s;
  while (leitor.Proximo(s) == 1) itens.emplace_back(static_cast<char>(s.tag), Texto(s.dados));
  return itens;
}

inline std::string Tags(std::span<const uint8_t> msg) {
  std::string t;
  for (auto& [tag, dados] : Itens(msg)) t.push_back(tag);
  return t;
}

// The NUL-separated fields of a message's data.
inline std::vector<std::string> Campos(std::span<const uint8_t> msg) {
  std::vector<std::string> campos;
  std::span<const uint8_t> dados;
  if (DadosMensagemPdv(msg, dados) != kMsgOk) return campos;
  std::string atual;
  for (uint8_t c : dados) {
    if (c == 0) {
      campos.push_back(atual);
      atual.clear();
    } else {
      atual.push_back(static_cast<char>(c));
    }
  }
  if (!atual.empty()) campos.push_back(atual);
  return campos;
}

// Polls `cond` every 10 ms for at most `prazoMs`.
inline bool Espera(const std::function<bool()>& cond, int prazoMs = 10000) {
  return EsperaCondicao(cond, prazoMs);
}

// A fake module process, killed (by its pid) at the latest when the object goes.
class ModuloFalso {
 public:
  ModuloFalso(int modulo, std::string diario, std::vector<std::string> opcoes = {})
      : diario_(std::move(diario)) {
    std::vector<std::string> args = {std::string(ZELTO_AUX_DIR) + "/aux_modulo_falso",
                                     std::to_string(modulo), diario_};
    args.insert(args.end(), opcoes.begin(), opcoes.end());
    std::string erro;
    if (!processo_.Inicia(args, {}, erro)) ADD_FAILURE() << erro;
  }

  void Mata() { processo_.Mata(); }
  // True once the process has ended by itself (reaped).
  bool Terminou() { return !processo_.Vivo(); }

  // The requests the module has read so far.
  std::vector<std::vector<uint8_t>> Pedidos() const {
    std::vector<std::vector<uint8_t>> pedidos;
    for (const std::string& p : PedidosDiarioModulo(diario_)) pedidos.emplace_back(p.begin(), p.end());
    return pedidos;
  }

 private:
  std::string diario_;
  ProcessoTeste processo_{0};
};

// ---- Recording stand-ins (threads of the links write, the test reads) --------------------

struct Quadro {
  IdConexao socket;
  std::vector<uint8_t> msg;  // without the length word
};

class TransporteGravado : public TransportePdv {
 public:
  void EnviaRespostaPdv(const TravaPedidos&, SessaoPdv& sessao,
                        std::span<const uint8_t> quadro) override {
    std::lock_guard<std::mutex> g(m);
    EXPECT_EQ(wire::LeU16(quadro, 0), quadro.size() - 2);
    quadros.push_back({sessao.conexao, {quadro.begin() + 2, quadro.end()}});
  }
  void FechaSocket(IdConexao) override {}
  std::vector<Quadro> Quadros() {
    std::lock_guard<std::mutex> g(m);
    return quadros;
  }
  std::mutex m;
  std::vector<Quadro> quadros;
};

// A reply as the terminal gets it in reply mode `modo`, and back.
inline std::vector<uint8_t> Envelopada(std::vector<uint8_t> msg, int32_t modo) {
  AplicaEnvelopePdv(msg, modo);
  return msg;
}
inline std::vector<uint8_t> SemEnvelope(std::vector<uint8_t> msg) {
  int32_t modo = 0;
  if (RetiraEnvelopePdv(msg, modo) <= 0) return {};
  return msg;
}

// The end of the process as the links ask for it: recorded, and the asking thread ends.
class EncerramentosGravados : public EncerramentoLinks {
 public:
  void Encerra(int codigo) override {
    std::lock_guard<std::mutex> g(m_);
    codigos_.push_back(codigo);
  }
  std::vector<int> Encerramentos() {
    std::lock_guard<std::mutex> g(m_);
    return codigos_;
  }

 private:
  std::mutex m_;
  std::vector<int> codigos_;
};

class LinksTest : public ContextoTeste {
 protected:
  void SetUp() override {
    ContextoTeste::SetUp();
    recepcao_ = NovoContexto(100);
    recepcao_->transporte.store(&transporte_);
    MontaTextosVersao(cfg_, versao_);
  }
  void TearDown() override {
    contextoBins_.modulos = &linksBins_;
    modulosPorLinks_.reset();
    modulos_.reset();
    recepcao_.reset();
    ContextoTeste::TearDown();
  }

  // The module context, made after the test has set up `cfg_`.
  ContextoModulos& Modulos() {
    if (!modulos_) {
      modulos_ = std::make_unique<ContextoModulos>(*recepcao_, cfg_, versao_, contextoBins_,
                                                   encerramentos_);
      reentrada_ = std::make_unique<TransporteReentrada>(*modulos_);
      recepcao_->reentrada = reentrada_.get();
      // The BIN context asks the real links, as in the service.
      modulosPorLinks_ = std::make_unique<ModulosPorLinks>(*modulos_);
      contextoBins_.modulos = modulosPorLinks_.get();
    }
    return *modulos_;
  }

  std::string Diario(int n) const { return raiz_.base() + "/diario." + std::to_string(n); }

  // Starts the link of module m and waits until it has opened the module's queue.
  void Liga(int m) {
    IniciaLinkModulo(Modulos(), m);
    ASSERT_TRUE(Espera([&] { return Modulos().ModuloConectado(m); }));
  }

  // A session for a terminal, as the intake leaves it.
  SessaoPdv& Sessao(std::string_view empresa, std::string_view terminal, IdConexao socket,
                    int32_t reentrada = 0) {
    TravaPedidos t(mtxPedidos_);
    ChaveSessaoPdv chave{Codigo(empresa), Codigo(terminal), reentrada};
    int indice = -1;
    IdConexao fechar = kSemConexao;
    recepcao_->sessoes.ProcuraOuCria(t, chave, socket, false, indice, fechar);
    SessaoPdv& s = recepcao_->sessoes.Entrada(t, indice);
    s.empresa = chave.empresa;
    s.terminal = chave.terminal;
    s.moduloReentrada = reentrada;
    s.conexao = socket;
    s.numeroTerminal = NumeroTerminal(terminal);
    return s;
  }

  int Envia(int m, std::vector<uint8_t>& pedido, SessaoPdv* sessao = nullptr,
            bool semReconexao = false) {
    TravaPedidos t(mtxPedidos_);
    return envia_msg_zelto(Modulos(), t, m, pedido, sessao, semReconexao);
  }

  // The monitor messages written so far, in order.
  std::vector<std::string> Monitor() const { return TextosMonitor(raiz_.raiz()); }
  // A field record of `tipo` holding `parte` was written.
  bool TemCampos(uint8_t tipo, std::string_view parte) const {
    for (const auto& r : audit_.Registros())
      if (r.tipo == tipo && r.texto().find(parte) != std::string::npos) return true;
    return false;
  }
  // An open company's entry (all zero terminal: the company's own), under the table's
  // mutex; the reconnection asks the module for every one again.
  void AbreEmpresa(std::string_view empresa, std::string_view terminal = {}) {
    GuardaMutex g(mtxEmpresas_);
    ASSERT_NE(empresasAbertas_.IncluiEmpresaAberta(empresa, terminal), nullptr);
  }
  bool EmpresaCarregada(std::string_view empresa, std::string_view terminal = {}) {
    GuardaMutex g(mtxEmpresas_);
    const lanvek::EmpresaAberta* e = empresasAbertas_.ProcuraChave(empresa, terminal);
    return e != nullptr && e->estadoCarga == lanvek::kCargaConcluida;
  }

  TransporteGravado transporte_;
  EncerramentosGravados encerramentos_;
  std::unique_ptr<ContextoRecepcao> recepcao_;
  std::unique_ptr<ContextoModulos> modulos_;
  std::unique_ptr<TransporteReentrada> reentrada_;
  std::unique_ptr<ModulosPorLinks> modulosPorLinks_;
};

}  // namespace links_teste
