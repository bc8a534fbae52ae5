// Fixture of the intake tests: a temporary product root, the two mutexes, a context with
// the service's audit writer (its records read back from the file), and stand-ins that
// record what leaves the intake (frames and closed connections of the terminals'
// transport, requests the real dispatch sends to the modules' stand-in). The intake is driven directly, without sockets.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "basico/audit.h"
#include "basico/envelope.h"
#include "terminal_manager/intake/envelope_pdv.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/intake/recepcao.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"
#include "tests/comum/raiz_util.h"
#include "tests/terminal_manager/contexto_teste.h"
#include "tests/terminal_manager/pdv_teste_util.h"

namespace intake_teste {

using pdv_teste::Codigo;
using pdv_teste::Mensagem;
using pdv_teste::Texto;

inline std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The working directory the service has ($ZELTO_ROOT/bin) while the object lives: the
// company files are named relative to it ("../config/<company>.cnf").
class DiretorioDoServico {
 public:
  explicit DiretorioDoServico(const std::string& raiz) : anterior_(std::filesystem::current_path()) {
    std::filesystem::current_path(raiz + "/bin");
  }
  ~DiretorioDoServico() {
    std::error_code ec;
    std::filesystem::current_path(anterior_, ec);
  }
  DiretorioDoServico(const DiretorioDoServico&) = delete;
  DiretorioDoServico& operator=(const DiretorioDoServico&) = delete;

 private:
  std::filesystem::path anterior_;
};

// A reply as the terminal receives it, read back from its frame.
struct Resposta {
  IdConexao conexao = 0;
  std::vector<uint8_t> msg;  // without the length word (and without the envelope '0'-'2')
  bool envelopada = false;   // it came in the envelope
  uint8_t classe() const { return msg.size() > 2 ? msg[kPosClasse] : 0; }
  // The 'D' text and the code of the 'H' item (current header only).
  std::string TextoD() const { return Item(kServicoTexto); }
  std::string CodigoH() const { return Item(kServicoResultado).substr(0, 2); }
  std::string Item(uint8_t tag) const {
    std::span<const uint8_t> dados;
    if (DadosMensagemPdv(msg, dados) != kMsgOk) return "?";
    ServicoResposta s;
    if (ProcuraServico(dados, tag, s) != 1) return "";
    return Texto(s.dados);
  }
};

class TransporteGravado : public TransportePdv {
 public:
  void EnviaRespostaPdv(const TravaPedidos&, SessaoPdv& sessao,
                        std::span<const uint8_t> quadro) override {
    ASSERT_GE(quadro.size(), 2u);
    EXPECT_EQ(wire::LeU16(quadro, 0), quadro.size() - 2);  // the length word
    std::vector<uint8_t> msg(quadro.begin() + 2, quadro.end());
    // A reply in the envelope is kept as the terminal reads it.
    const bool envelopada = msg.size() > 7 && std::memcmp(msg.data(), "[Zelto-", 7) == 0;
    if (envelopada) {
      int32_t modo = 0;
      EXPECT_GT(RetiraEnvelopePdv(msg, modo), 0);
    }
    respostas.push_back({sessao.conexao, std::move(msg), envelopada});
  }
  void FechaSocket(IdConexao conexao) override { fechados.push_back(conexao); }

  std::vector<Resposta> respostas;
  std::vector<IdConexao> fechados;
};

// `msg` in the envelope '0' (a CRC pair, nothing enciphered): the form in which a message
// reaches the intake with whatever codes it carries (a plain message whose terminal code
// is not letters, digits and blanks is taken for a scrambled one). Its replies come back
// in the envelope too.
inline std::vector<uint8_t> Envelopado(std::vector<uint8_t> msg) {
  AplicaEnvelopePdv(msg, kModoEnvelope0);
  return msg;
}

// The audit copy of a received terminal message: its card data masked.
inline std::vector<uint8_t> Mascarada(std::vector<uint8_t> msg) {
  MascaraAuditPdv(msg);
  return msg;
}

class RecepcaoTest : public ContextoTeste {
 protected:
  void SetUp() override {
    ContextoTeste::SetUp();
    Contexto(kMaxSessoesPdv);
  }
  void TearDown() override {
    ctx_.reset();
    ContextoTeste::TearDown();
  }

  // A fresh context with the recording transport (no module linked yet).
  void Contexto(int capacidade) {
    ctx_ = NovoContexto(capacidade);
    ctx_->transporte.store(&transporte_);
  }
  // Every module linked and connected: each request the dispatch places reaches its
  // module's stand-in.
  void LigaModulos() { modulosDespacho_.todos = true; }

  OrigemMensagemPdv Origem(IdConexao conexao = 7, int32_t numeroConexao = 3) const {
    OrigemMensagemPdv o;
    o.conexao = conexao;
    o.numeroConexao = numeroConexao;
    o.enderecoIp = Endereco(10, 1, 2, 3);
    return o;
  }

  static uint32_t Endereco(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    const uint8_t bytes[4] = {a, b, c, d};
    uint32_t e;
    std::memcpy(&e, bytes, 4);
    return e;
  }

  void Recebe(std::vector<uint8_t> msg, const OrigemMensagemPdv& origem) {
    RecebeMensagemPdv(*ctx_, origem, msg);
  }
  void Recebe(std::vector<uint8_t> msg) { Recebe(std::move(msg), Origem()); }

  int Sessoes() {
    TravaPedidos t(mtxPedidos_);
    return ctx_->sessoes.Usadas(t);
  }
  SessaoPdv Sessao(int i) {
    TravaPedidos t(mtxPedidos_);
    return ctx_->sessoes.Entrada(t, i);
  }

  // Texts of the monitor messages written so far, in order.
  std::vector<std::string> Monitor() const {
    std::vector<std::string> textos;
    for (int i = 0; i < 100; ++i) {
      char nome[32];
      std::snprintf(nome, sizeof nome, "/tmp/arq_%04d.msg", i);
      std::ifstream f(raiz_.raiz() + nome, std::ios::binary);
      if (!f) break;
      std::string reg((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
      if (reg.size() < 8) break;
      textos.push_back(std::string(reg.c_str() + 8));
    }
    return textos;
  }

  std::unique_ptr<ContextoRecepcao> ctx_;
  TransporteGravado transporte_;
};

}  // namespace intake_teste
