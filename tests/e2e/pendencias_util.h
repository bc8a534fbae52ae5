// The pending maintenance end to end: the road of estrada_util.h (real lanvek, mardol and
// host stand-in on a fresh product root), sales approved and left unconfirmed (state 2),
// the request a maintenance makes of a pending log record, and the client library Fenkal,
// loaded by path as the report program loads it and pointed at lanvek's main port. With
// `aux_modulo_falso` as module 125 beside them when a test asks for it.
//
// For the tests of the library here and, later, of the report program's maintenance form
// on the same road. Header only; every wait is bounded.
#pragma once
#include <unistd.h>

#include <array>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/comum/fenkal_util.h"
#include "tests/comum/modulo_falso_util.h"
#include "tests/e2e/estrada_util.h"
#include "wire/codigo_rede.h"

namespace pendencias {

using e2e::kLimiteMs;
using estrada::RespostaPdv;
using estrada::Terminal;

constexpr uint8_t kEfetuaPendente = 134;
constexpr uint8_t kCancelaPendente = 135;
constexpr uint16_t kRede125 = 125;
// The terminal the maintenance names for network 125, whatever the record holds.
inline const std::string kTerminal125 = "AF505003";

// What a maintenance takes from a pending record for its request.
struct Pendencia {
  std::string terminal;  // record bytes 0-8, up to the first zero byte
  uint8_t funcao = 0;    // record byte 30
  std::string empresa;   // record bytes 185-193, up to the first zero byte
  std::string chave;     // MMDD, NSU (record bytes 12-17), network code of byte 140
  std::string nsu;
  std::string mmdd;
};

inline std::string TextoAteZero(std::span<const uint8_t> campo) {
  std::string s;
  for (uint8_t b : campo) {
    if (b == 0) break;
    s += static_cast<char>(b);
  }
  return s;
}

// The request of the record of day `mmdd`: the key's network code as the program writes
// it ("51", "AP" for 125).
inline Pendencia PendenciaDoRegistro(const RegistroLog& r, const std::string& mmdd) {
  Pendencia p;
  p.terminal = TextoAteZero(r.Campo(kCampoTerminal));
  p.funcao = r.Byte(kCampoCodigoFuncao);
  p.empresa = TextoAteZero(r.Campo(kCampoEmpresa));
  p.nsu = TextoAteZero(r.Campo(kCampoNsu));
  p.mmdd = mmdd;
  std::array<char, 3> rede{};
  FormataCodigoRede(r.Rede(), rede);
  p.chave = mmdd + p.nsu;
  p.chave.resize(10, '\0');
  p.chave += std::string(rede.data(), 2);
  return p;
}

// What came of one request through the library.
struct ResultadoFenkal {
  int32_t conecta = 1;
  int32_t envia = -100;
  int32_t recebe = 0;  // the last receive's result
  int recepcoes = 0;   // receives made
  uint16_t status = kSemStatus;
  uint16_t sequencia = 0;
  std::vector<uint8_t> itens;

  static constexpr uint16_t kSemStatus = 0xFFFF;
  bool Reconhecida() const { return recebe == 0 && status != kSemStatus; }
  // The first reply item: its type and data ("" / 0 when there is none).
  char TipoPrimeiro() const { return itens.size() >= 2 ? static_cast<char>(itens[1]) : 0; }
  std::string TextoPrimeiro() const {
    if (itens.size() < 2 || itens[0] == 0 || itens[0] > itens.size() - 1) return "";
    return std::string(itens.begin() + 2, itens.begin() + 1 + itens[0]);
  }
};

class PendenciasTeste : public estrada::EstradaTeste {
 protected:
  void TearDown() override {
    fenkal_.Desconecta();
    unsetenv("ZELTO_PORTA_LANVEK");
    modulo125_.Para();
    EstradaTeste::TearDown();
  }

  std::string DiarioModulo125() const { return raiz_.base() + "/diario.125"; }
  std::vector<std::string> PedidosModulo125() const {
    return PedidosDiarioModulo(DiarioModulo125());
  }
  // The requests of class `classe` with `chave` as their data that module 125 received
  // (lanvek's own requests to it, such as table loads, come in between at any time).
  std::vector<std::string> PedidosModulo125(uint8_t classe, const std::string& chave) const {
    std::vector<std::string> v;
    for (const std::string& m : PedidosModulo125())
      if (m.size() >= 30 + chave.size() && static_cast<uint8_t>(m[2]) == classe &&
          m.compare(30, chave.size(), chave) == 0)
        v.push_back(m);
    return v;
  }

  // The road up, `terminal_` connected and open. With `opcoes125`, aux_modulo_falso serves
  // network 125 with those options (started first, so that lanvek links it at start) and
  // has received its copy of the terminal open before this returns.
  void IniciaEstrada(const std::vector<std::string>* opcoes125 = nullptr) {
    ASSERT_TRUE(fenkal_.Carregada()) << fenkal_.erro();
    if (opcoes125 != nullptr) {
      cenario_.redesExtras.push_back(kRede125);
      std::vector<std::string> args = {std::string(ZELTO_AUX_DIR) + "/aux_modulo_falso",
                                       std::to_string(kRede125), DiarioModulo125()};
      args.insert(args.end(), opcoes125->begin(), opcoes125->end());
      std::string erro;
      ASSERT_TRUE(modulo125_.Inicia(args, raiz_.base() + "/modulo125.out", erro)) << erro;
    }
    ASSERT_NO_FATAL_FAILURE(Inicia());
    ASSERT_NO_FATAL_FAILURE(Conecta(terminal_));
    ASSERT_NO_FATAL_FAILURE(AbreTerminal(terminal_));
    if (opcoes125 != nullptr) {
      ASSERT_TRUE(e2e::Espera([&] { return !PedidosModulo125().empty(); }, kLimiteMs)) << Saidas();
    }
    setenv("ZELTO_PORTA_LANVEK", std::to_string(lanvek_.porta()).c_str(), 1);
  }

  // An approved sale of `terminal_` left without its confirmation: the record in state 2.
  Pendencia VendaPendente(const std::string& valor) {
    const RespostaPdv venda = VendaAprovada(terminal_, valor);
    const std::string mmdd = venda.Mmdd();
    EXPECT_EQ(EsperaEstado(venda.Nsu(), mmdd, kEstadoAprovado), kEstadoAprovado) << Saidas();
    const auto r = Registro(venda.Nsu(), mmdd);
    EXPECT_TRUE(r.has_value());
    return r ? PendenciaDoRegistro(*r, mmdd) : Pendencia{};
  }

  // Connects as the maintenance does (terminal `terminal`, or the record's), sends `codigo`
  // for `p`, then receives every 10 ms until something other than "nothing yet" comes or
  // `esperaMs` pass (the caller's deadline). The link stays open.
  ResultadoFenkal Resolve(const Pendencia& p, uint8_t codigo, int esperaMs,
                          const std::string& terminal = "") {
    ResultadoFenkal r;
    const std::string t = terminal.empty() ? p.terminal : terminal;
    r.conecta = fenkal_.Conecta("127.0.0.1", t.c_str());
    if (r.conecta != 0) return r;
    r.envia = fenkal_.Envia(codigo, p.funcao, sequencia_, p.chave, p.empresa.c_str());
    if (r.envia != 0) return r;
    const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(esperaMs);
    do {
      r.recebe = fenkal_.Recebe(r.itens, r.status, r.sequencia);
      ++r.recepcoes;
      if (r.recebe != 0 || r.Reconhecida()) break;
      usleep(10000);
    } while (std::chrono::steady_clock::now() < limite);
    if (r.status != ResultadoFenkal::kSemStatus) sequencia_ = r.sequencia;
    return r;
  }

  // Journal lines of the host stand-in for one message type and NSU.
  size_t Mensagens(const std::string& mti, const std::string& nsu = "") {
    std::map<std::string, std::string> f = {{"mti", mti}};
    if (!nsu.empty()) f["nsu"] = nsu;
    return Eventos("rx", f).size();
  }

  Terminal terminal_{"00000001", cenario_.empresa};
  ClienteFenkal fenkal_;
  ProcessoTeste modulo125_;
  uint16_t sequencia_ = 0;  // as the program keeps it between requests
};

}  // namespace pendencias
