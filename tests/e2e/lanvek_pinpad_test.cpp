// The real lanvek with the PIN-pad monitor stood in for by the fake module as module 901:
// a terminal's request reaches the monitor and the monitor's reply comes back with the
// 'v' item, capture off refuses and the open reply says so, and the link outlives the
// monitor stopping and starting again, with the entry it held delivered.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"
#include "tests/comum/modulo_falso_util.h"
#include "tests/e2e/e2e_util.h"

namespace {

using e2e::kLimiteMs;
using terminal_pdv::ConexaoTerminal;

constexpr int kMonitor = 901;
constexpr int kModulo = 51;  // answers the company's load, so no request waits for it
const std::string kVersaoResposta = "000000040000019";
const std::string kErroMonitor = "Erro modulo monitor pinpad";
const std::string kAvisoQueda = "Erro criacao queue TxZltPinPad";
// A request a terminal's reply can be waited for without the fake's answer arriving.
constexpr int kEsperaSemRespostaMs = 1500;

std::vector<uint8_t> PedidoMonitor(const std::string& terminal, const std::string& dados) {
  return e2e::PedidoAoModulo(kMonitor, terminal, 0x40, dados);
}

std::vector<uint8_t> AberturaMonit(const std::string& terminal) {
  terminal_pdv::Mensagem m;
  m.versao = 0x300;
  m.classe = kClasseTransacao;
  m.funcao = kFuncAberturaTerminal;
  m.terminal = terminal;
  m.campos = {"0", "0", "Monit:"};
  return terminal_pdv::MontaMensagem(m);
}

class LanvekPinPad : public e2e::LanvekFixture {
 protected:
  // comunic.cnf with module 51 (the fake answers the loads), the company file, the
  // capture switch; module 51 and the monitor first, so that both find their queues.
  void Inicia(bool captura) {
    lanvek_.EscreveComunic(e2e::ComunicRedes({kModulo}));
    raiz_.Escreve("config/00000001.cnf", std::string(688, '\0'));
    raiz_.Escreve("config/CtrlPinPad.ini", std::string("[Geral]\r\nHabilitaCapturaDadosPinPad=") +
                                               (captura ? "1" : "0") + "\r\n");
    ASSERT_NO_FATAL_FAILURE(IniciaModuloFalso(modulo_, kModulo, "diario.51", {"carga"}));
    monitor_ = std::make_unique<ProcessoTeste>();
    ASSERT_NO_FATAL_FAILURE(IniciaModuloFalso(*monitor_, kMonitor, "diario.901"));
    std::string erro;
    ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;
    Conecta(t_);
  }

  // Asks until the monitor's answer comes back.
  std::vector<uint8_t> PedeAteOMonitorResponder(const std::string& dados) {
    std::vector<uint8_t> r;
    e2e::Espera(
        [&] {
          r = Pede(t_, PedidoMonitor("00000011", dados), 2000);
          return e2e::LeResposta(r).textoD == "APROVADA";
        },
        kLimiteMs);
    return r;
  }

  std::vector<std::string> Diario(const std::string& nome) const {
    return PedidosDiarioModulo(CaminhoDiario(nome));
  }

  size_t AvisosQueda() const {
    size_t n = 0;
    for (const std::string& texto : e2e::TextosMonitor(raiz_.raiz())) n += texto == kAvisoQueda;
    return n;
  }

  ProcessoTeste modulo_;
  std::unique_ptr<ProcessoTeste> monitor_;
  ConexaoTerminal t_;
};

TEST_F(LanvekPinPad, PedidoChegaAoMonitorERespostaVoltaComV) {
  ASSERT_NO_FATAL_FAILURE(Inicia(true));
  const std::vector<uint8_t> r = PedeAteOMonitorResponder("LEITURA PINPAD");
  const e2e::RespostaLida l = e2e::LeResposta(r);
  ASSERT_TRUE(l.valida);
  EXPECT_EQ(l.terminal, "00000011");
  EXPECT_EQ(e2e::Item(r, 'v'), kVersaoResposta);

  // The monitor got the request as the terminal sent it.
  const std::vector<uint8_t> pedido = PedidoMonitor("00000011", "LEITURA PINPAD");
  const auto diario = Diario("diario.901");
  ASSERT_FALSE(diario.empty());
  EXPECT_EQ(diario.back(), std::string(pedido.begin(), pedido.end()));

  // The reply's audit record names module 901.
  bool achou = false;
  for (const auto& reg : Registros('1'))
    achou |= e2e::TextoDe(reg.dados).find("R=901]") != std::string::npos;
  EXPECT_TRUE(achou);

  EXPECT_EQ(e2e::Item(Pede(t_, AberturaMonit("00000011")), '9'), "1");
  EXPECT_EQ(AvisosQueda(), 0u);
}

TEST_F(LanvekPinPad, CapturaDesligadaRecusaEAberturaDizDesligado) {
  ASSERT_NO_FATAL_FAILURE(Inicia(false));
  const e2e::RespostaLida l = e2e::LeResposta(Pede(t_, PedidoMonitor("00000011", "LEITURA")));
  ASSERT_TRUE(l.valida);
  EXPECT_EQ(l.classe, kClasseTransacao);
  EXPECT_EQ(l.codigoH, "S1");
  EXPECT_EQ(l.textoD, kErroMonitor);
  EXPECT_EQ(e2e::Item(Pede(t_, AberturaMonit("00000011")), '9'), "0");
  EXPECT_TRUE(Diario("diario.901").empty());
}

TEST_F(LanvekPinPad, MonitorParadoRecusaEReiniciadoRecebeAEntradaGuardada) {
  ASSERT_NO_FATAL_FAILURE(Inicia(true));
  ASSERT_EQ(e2e::LeResposta(PedeAteOMonitorResponder("ANTES")).textoD, "APROVADA");

  monitor_->Para();
  // Taken while the link does not know yet; kept when its writes fail.
  ASSERT_TRUE(t_.EnviaMensagem(PedidoMonitor("00000011", "GUARDADA")));
  // Once they have failed, every request for the monitor is refused at once.
  e2e::RespostaLida recusa;
  EXPECT_TRUE(e2e::Espera(
      [&] {
        recusa = e2e::LeResposta(Pede(t_, PedidoMonitor("00000011", "RECUSADA"), kEsperaSemRespostaMs));
        return recusa.textoD == kErroMonitor;
      },
      kLimiteMs));
  EXPECT_EQ(recusa.codigoH, "S1");
  EXPECT_TRUE(e2e::Espera([&] { return AvisosQueda() == 1; }, kLimiteMs));

  ProcessoTeste volta;
  ASSERT_NO_FATAL_FAILURE(IniciaModuloFalso(volta, kMonitor, "diario.901b"));
  ASSERT_TRUE(e2e::Espera([&] { return !Diario("diario.901b").empty(); }, kLimiteMs));
  const std::string primeiro = Diario("diario.901b").front();
  EXPECT_NE(primeiro.find("GUARDADA"), std::string::npos);
  EXPECT_EQ(e2e::LeResposta(PedeAteOMonitorResponder("DEPOIS")).textoD, "APROVADA");
  EXPECT_EQ(AvisosQueda(), 1u);
}

}  // namespace
