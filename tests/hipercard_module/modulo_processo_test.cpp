// The real mardol executable on a temporary product root, with this test as its terminal
// manager: start-up, the table load, requests answered and refused, the start-up marking
// of interrupted log records, and the start-ups that end the process. Every wait is
// bounded; the module is stopped by its pid.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "basico/os2/tempo.h"
#include "hipercard_module/terminal/link_pdv.h"
#include "txlog/contexto_log.h"
#include "txlog/escritor_log.h"
#include "txlog/leitor_log.h"
#include "txlog/registro_log.h"
#include "tests/comum/monitor_util.h"
#include "tests/comum/processo_util.h"
#include "tests/comum/raiz_util.h"
#include "tests/hipercard_module/modulo_util.h"

namespace {

// One mardol process started by this test; killed by its pid and reaped at the latest
// when the object goes. It also dies with the test process.
class ProcessoMardol : public ProcessoTeste {
 public:
  ProcessoMardol() : ProcessoTeste(0) {
    std::string erro;
    if (!Inicia({std::string(ZELTO_BIN_DIR) + "/hipercard_module/mardol"}, {}, erro))
      ADD_FAILURE() << erro;
  }
};

bool TemMensagem(const RaizTemporaria& raiz, const std::string& texto) {
  for (const auto& m : TextosMonitor(raiz.raiz()))
    if (m == texto) return true;
  return false;
}

// The module's table load for every company: number word 0, 36 bytes.
void ConfereCargaBins(const std::optional<std::vector<uint8_t>>& m) {
  ASSERT_TRUE(m.has_value()) << "no table load";
  const uint8_t esperado[38] = {0, 0, 0, 0, 0, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                '*', '*', '*', '*', '*', '*', '*', '*', 6, 0,
                                5, 'y', '1', ';', '3', ';'};
  ASSERT_EQ(m->size(), sizeof esperado);
  EXPECT_TRUE(std::equal(m->begin(), m->end(), esperado));
}

RespostaLida Responde(GerenteFalso& gerente, const std::vector<uint8_t>& pedido) {
  EXPECT_TRUE(gerente.Envia(pedido));
  auto m = gerente.Proxima();
  EXPECT_TRUE(m.has_value()) << "no reply";
  return m ? LeResposta(*m) : RespostaLida{};
}

TEST(ProcessoMardol, PartidaCargaDeTabelasERecusas) {
  RaizTemporaria raiz;
  ProcessoMardol mardol;

  // Before the terminal manager exists the module makes its request queue and waits.
  {
    const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    bool aberta = false;
    while (!aberta && std::chrono::steady_clock::now() < fim) {
      HQUEUE h = 0;
      PID pid = 0;
      aberta = DosOpenQueue(&pid, &h, "\\queues\\pdvwr.1f") == 0;
      if (aberta) DosCloseQueue(h);
      else std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(aberta) << "the module made no request queue";
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_TRUE(mardol.Vivo());

  GerenteFalso gerente;
  ASSERT_TRUE(gerente.Criada());
  ConfereCargaBins(gerente.Proxima(10000));
  ASSERT_TRUE(gerente.AbrePedidos());

  // A sale for a company no establishment is loaded for.
  RespostaLida r = Responde(gerente, PedidoPdv(1, 48, "EMPRESA1", "4012001234567890=2512"));
  EXPECT_EQ(r.numeroTerminal, 12);
  EXPECT_EQ(r.classe, 255);
  EXPECT_EQ(r.texto, "Nao existe conf.");
  EXPECT_EQ(r.codigo, "S5");
  EXPECT_EQ(r.msg.size(), 16u + 119);

  // Bad requests: nothing for a short one, the designed refusals for the others.
  auto curto = PedidoPdv(1, 48, "EMPRESA1");
  curto.resize(12);
  ASSERT_TRUE(gerente.Envia(curto));
  EXPECT_TRUE(gerente.NadaRecebido());

  auto alem = PedidoPdv(1, 48, "EMPRESA1", "4012001234567890=2512");
  wire::GravaU16(alem, kPosTamDados, 1400);
  r = Responde(gerente, alem);
  EXPECT_EQ(r.texto, "Tamanho Invalido");
  EXPECT_EQ(r.codigo, "S6");

  // Past the request buffer: the data length still runs past what the module kept.
  auto grande = PedidoPdv(1, 48, "EMPRESA1", std::string(1550, '5'));
  r = Responde(gerente, grande);
  EXPECT_EQ(r.texto, "Tamanho Invalido");

  r = Responde(gerente, PedidoPdv(1, 48, "EMP/RES1", "4012001234567890=2512"));
  EXPECT_EQ(r.texto, "Nao existe conf.");
  EXPECT_EQ(r.codigo, "S5");
  EXPECT_FALSE(std::filesystem::exists(raiz.raiz() + "/log/Empresas"));

  ASSERT_TRUE(gerente.Envia(PedidoPdv(0x82, 0, "EMPRESA1")));
  EXPECT_TRUE(gerente.NadaRecebido());

  r = Responde(gerente, PedidoPdv(1, 2, "EMPRESA1", "", "PDV00099", "099"));
  EXPECT_EQ(r.numeroTerminal, 99);
  EXPECT_EQ(r.classe, 0);
  EXPECT_EQ(r.texto, "Terminal Fechado");
  EXPECT_EQ(r.codigo, "00");

  EXPECT_TRUE(mardol.Vivo());
  EXPECT_TRUE(TemMensagem(raiz, "Versao 3.01E17 ativado corretamente..."));
}

// A record of this module left waiting for the host by a previous run is closed at
// start-up as interrupted; other networks and other states are left alone.
TEST(ProcessoMardol, PartidaMarcaRegistrosInterrompidos) {
  RaizTemporaria raiz;
  std::vector<std::string> nsus;
  {
    ContextoLog log;
    ASSERT_EQ(DefineEstrLog(log, DefinicaoLog{"dat", 214, 51, 57, 20}), 0);
    for (auto [rede, estado] : {std::pair{51, 1}, std::pair{52, 1}, std::pair{51, 2}}) {
      RegistroLog r;
      r.DefineTexto(kCampoTerminal, "PDV00012");
      r.DefineByte(kCampoRede, static_cast<uint8_t>(rede));
      r.DefineByte(kCampoEstado, static_cast<uint8_t>(estado));
      r.DefineByte(kCampoCodigoFuncao, 48);
      r.DefineTexto(kCampoEmpresa, "EMPRESA1");
      ASSERT_EQ(GravaLog(log, "EMPRESA1", r, {},
                         {{2, r.Campo(kCampoNsu)}, {4, r.Campo(kCampoDataTransacao)}}),
                0);
      nsus.push_back(r.Texto(kCampoNsu));
    }
  }

  ProcessoMardol mardol;
  GerenteFalso gerente;
  ConfereCargaBins(gerente.Proxima(10000));  // the start-up has run to its end

  ContextoLog log;
  ASSERT_EQ(DefineEstrLog(log, DefinicaoLog{"dat", 214, 51, 57, 20}), 0);
  std::tm hoje{};
  ASSERT_TRUE(HoraLocalAgora(hoje));
  char mmdd[32];
  std::snprintf(mmdd, sizeof mmdd, "%02d%02d", hoje.tm_mon + 1, hoje.tm_mday);
  struct Esperado {
    uint8_t estado;
    std::string resposta;
  };
  const Esperado esperados[] = {{6, "00"}, {1, ""}, {2, ""}};
  for (size_t i = 0; i < nsus.size(); ++i) {
    RegistroLog r;
    ASSERT_EQ(LeRegistroLog(log, "EMPRESA1", r, nsus[i], mmdd), 0);
    EXPECT_EQ(r.Estado(), esperados[i].estado) << i;
    EXPECT_EQ(r.Texto(kCampoCodigoResposta), esperados[i].resposta) << i;
  }
}

TEST(ProcessoMardol, DefinicaoDaLogRejeitadaEncerraCom1) {
  RaizTemporaria raiz;
  raiz.Escreve("config/ConfLog.ini", "[Log]\r\nTipoLog=7\r\n");
  ProcessoMardol mardol;
  EXPECT_EQ(mardol.EsperaFim(10000), 1);
  EXPECT_TRUE(TemMensagem(raiz, "Erro na definicao da Log"));
}

// A second module on the same root cannot make the request queue the first one reads.
TEST(ProcessoMardol, SegundaInstanciaNaoTomaAFila) {
  RaizTemporaria raiz;
  GerenteFalso gerente;
  ProcessoMardol primeiro;
  ConfereCargaBins(gerente.Proxima(10000));
  ProcessoMardol segundo;
  EXPECT_EQ(segundo.EsperaFim(10000), kSaidaFalhaFila);
  EXPECT_TRUE(TemMensagem(raiz, "Erro - DosCreateQueue WR 1"));
  EXPECT_TRUE(primeiro.Vivo());

  ASSERT_TRUE(gerente.AbrePedidos());
  RespostaLida r = Responde(gerente, PedidoPdv(2, 48, "EMPRESA1"));
  EXPECT_EQ(r.texto, "Trn nao existe");
  EXPECT_EQ(r.codigo, "FF");
}

}  // namespace
