#include "basico/os2/semaforo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "basico/monitor.h"
#include "tests/comum/processo_util.h"
#include "tests/comum/raiz_util.h"

namespace {

namespace fs = std::filesystem;

// Texts of the monitor files in publication order (arq_0000.msg upwards).
std::vector<std::string> MensagensMonitor(const RaizTemporaria& t) {
  std::vector<std::string> nomes;
  for (auto& e : fs::directory_iterator(t.raiz() + "/tmp")) {
    std::string n = e.path().filename().string();
    if (n.rfind("arq_", 0) == 0) nomes.push_back(n);
  }
  std::sort(nomes.begin(), nomes.end());
  std::vector<std::string> textos;
  for (const std::string& n : nomes) {
    std::string r = t.Le("tmp/" + n);
    EXPECT_EQ(r.size(), 264u) << n;
    if (r.size() != 264u) continue;
    EXPECT_EQ(r.substr(0, 8), std::string("Mardol\0\0", 8));
    std::string texto = r.substr(8);
    textos.push_back(texto.substr(0, texto.find('\0')));
  }
  return textos;
}

struct Fim {
  bool terminou = false;  // false: it hung and was killed
  int codigo = -1;        // exit code
  std::string saida;      // its stdout
};

// Runs one scenario of aux_semaforo under the current ZELTO_ROOT and waits at most 30 s;
// a process that does not end by then is killed by its pid.
Fim Roda(const RaizTemporaria& t, const std::string& cenario) {
  Fim fim;
  const int r = ExecutaProcesso({std::string(ZELTO_AUX_DIR) + "/aux_semaforo", cenario},
                                SaidaProcesso(t.base() + "/saida.txt", false, false), 30000);
  fim.terminou = r >= 0;
  if (fim.terminou) fim.codigo = r;
  fim.saida = t.Le("../saida.txt");
  return fim;
}

const std::string kQueda = "Ocorreu queda, avisar Corvane";

struct CasoRegra {
  const char* cenario;
  int codigo;
  std::vector<std::string> mensagens;
  std::vector<std::string> noConsole = {};  // pieces its stdout must hold
};

void PrintTo(const CasoRegra& c, std::ostream* os) { *os << c.cenario; }

class RegraMutex : public ::testing::TestWithParam<CasoRegra> {};

TEST_P(RegraMutex, TerminaComCodigoERelatoNoMonitor) {
  const CasoRegra& caso = GetParam();
  RaizTemporaria t;
  Fim fim = Roda(t, caso.cenario);
  ASSERT_TRUE(fim.terminou) << "hung";
  EXPECT_EQ(fim.codigo, caso.codigo);
  EXPECT_EQ(MensagensMonitor(t), caso.mensagens);
  for (const std::string& trecho : caso.noConsole)
    EXPECT_NE(fim.saida.find(trecho), std::string::npos) << trecho;
  // No audit file was opened in the process: the report is only the monitor messages.
  EXPECT_TRUE(fs::is_empty(t.raiz() + "/audit"));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RegraMutex,
    ::testing::Values(
        CasoRegra{"sem_falha", 0, {}},
        CasoRegra{"v1", 4, {kQueda, "V1"}},
        CasoRegra{"criado_possuido", 4, {kQueda, "V1"}},
        CasoRegra{"p2", 3, {kQueda, "P2"}},
        CasoRegra{"p2_com_prazo", 3, {kQueda, "P2"}},
        CasoRegra{"p1_nunca_criado", 2, {kQueda, "P1"}},
        CasoRegra{"p1_fechado", 2, {kQueda, "P1"}},
        // the tenth mutex, and one made after a close, work; the eleventh is "P3"
        CasoRegra{"tabela", 3, {kQueda, "P3"}, {"ok\n"}},
        CasoRegra{"v2_outro_dono", 5, {kQueda, "V2"}},
        CasoRegra{"v2_nunca_criado", 5, {kQueda, "V2"}},
        CasoRegra{"fatal9",
                  9,
                  {"ERRO: Criacao do Semaforo"},
                  {"\033[22;0H" + std::string(80, ' '),
                   "\033[22;1H>> ERRO: ERRO: Criacao do Semaforo. Digite Enter."}},
        CasoRegra{"fatal1", 1,
                  {"ERRO: Open do arquivo de log de transa\x87\x94"
                   "es"}}),
    [](const ::testing::TestParamInfo<CasoRegra>& i) { return std::string(i.param.cenario); });

TEST(ErroFatal, Textos) {
  EXPECT_STREQ(TextoErroFatal(0), " ");
  EXPECT_STREQ(TextoErroFatal(2),
               "ERRO: Cria\x87\x84o do arquivo de log de transa\x87\x94"
               "es");
  EXPECT_STREQ(TextoErroFatal(8), "ERRO: Gravacao do arquivo de erros");
  EXPECT_STREQ(TextoErroFatal(9), "ERRO: Criacao do Semaforo");
  EXPECT_STREQ(TextoErroFatal(10), " ");
}

// ---- Crash report with the audit writer's hook --------------------------------------

struct RegistroQueda {
  char tipo;
  std::string dados;
};

std::vector<RegistroQueda> LeRegistros(const RaizTemporaria& t) {
  std::string b = t.Le("audit/queda.bin");
  std::vector<RegistroQueda> rs;
  size_t p = 0;
  while (p + 5 <= b.size()) {
    uint32_t n = static_cast<unsigned char>(b[p + 1]) |
                 static_cast<unsigned char>(b[p + 2]) << 8 |
                 static_cast<unsigned char>(b[p + 3]) << 16 |
                 static_cast<uint32_t>(static_cast<unsigned char>(b[p + 4])) << 24;
    if (p + 5 + n > b.size()) break;
    rs.push_back({b[p], b.substr(p + 5, n)});
    p += 5 + n;
  }
  EXPECT_EQ(p, b.size()) << "truncated record";
  return rs;
}

uint32_t Le32(const std::string& s, size_t o) {
  return static_cast<unsigned char>(s[o]) | static_cast<unsigned char>(s[o + 1]) << 8 |
         static_cast<unsigned char>(s[o + 2]) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(s[o + 3])) << 24;
}

TEST(RelatoQueda, RegistrosDeAuditComArgumentosEmVezDaPilha) {
  RaizTemporaria t;
  Fim fim = Roda(t, "gancho_p2");
  ASSERT_TRUE(fim.terminou);
  EXPECT_EQ(fim.codigo, 3);
  EXPECT_EQ(MensagensMonitor(t), (std::vector<std::string>{kQueda, "P2"}));

  std::vector<RegistroQueda> rs = LeRegistros(t);
  ASSERT_EQ(rs.size(), 7u);
  const char tipos[] = "SSSSsss";
  const size_t tamanhos[] = {2, 4, 4, 256, 4, 40, 40};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(rs[i].tipo, tipos[i]) << i;
    EXPECT_EQ(rs[i].dados.size(), tamanhos[i]) << i;
  }
  ASSERT_EQ(rs[3].dados.size(), 256u);
  EXPECT_EQ(rs[0].dados, "P2");
  uint32_t h = Le32(rs[1].dados, 0);
  EXPECT_EQ(Le32(rs[2].dados, 0), 2u);  // request count after the second request
  EXPECT_EQ(rs[3].dados.substr(0, 4), std::string("P2\0\0", 4));
  EXPECT_EQ(Le32(rs[3].dados, 4), h);
  EXPECT_EQ(Le32(rs[3].dados, 8), 2u);
  EXPECT_EQ(rs[3].dados.substr(12), std::string(244, '\0'));
  // The table: the audit mutex (never counted: the hook takes it outside the rule) and
  // the failing mutex.
  EXPECT_EQ(Le32(rs[4].dados, 0), 2u);
  EXPECT_NE(Le32(rs[5].dados, 0), 0u);
  EXPECT_EQ(Le32(rs[5].dados, 4), h);
  EXPECT_EQ(rs[5].dados.substr(8), std::string(32, '\0'));
  EXPECT_EQ(Le32(rs[6].dados, 0), 0u);
  EXPECT_EQ(Le32(rs[6].dados, 4), 2u);
  EXPECT_EQ(rs[6].dados.substr(8), std::string(32, '\0'));
}

// The report must never hang the process on the audit mutex: whoever holds it, the
// process still ends with the fault's own code, and the records are dropped.
struct CasoGancho {
  const char* cenario;
  int codigo;
  const char* rotulo;
};

void PrintTo(const CasoGancho& c, std::ostream* os) { *os << c.cenario; }

class QuedaSemTravar : public ::testing::TestWithParam<CasoGancho> {};

TEST_P(QuedaSemTravar, TerminaComOCodigoDaFalha) {
  RaizTemporaria t;
  Fim fim = Roda(t, GetParam().cenario);
  ASSERT_TRUE(fim.terminou) << "hung";
  EXPECT_EQ(fim.codigo, GetParam().codigo);
  EXPECT_EQ(MensagensMonitor(t), (std::vector<std::string>{kQueda, GetParam().rotulo}));
  EXPECT_TRUE(LeRegistros(t).empty());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, QuedaSemTravar,
    ::testing::Values(
        // another thread holds the audit mutex
        CasoGancho{"gancho_ocupado", 4, "V1"},
        // the failing thread itself holds it (a nested request by the writer)
        CasoGancho{"gancho_ocupado_mesma_thread", 3, "P2"},
        // the hook breaks the rule during the report: no second report, first code
        CasoGancho{"gancho_falha", 3, "P2"}),
    [](const ::testing::TestParamInfo<CasoGancho>& i) { return std::string(i.param.cenario); });

// ---- In-process behaviour without faults ---------------------------------------------

class Mutex : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(DosCreateMutexSem(nullptr, &h_, 0, 0), 0u); }
  void TearDown() override { EXPECT_EQ(DosCloseMutexSem(h_), 0u); }
  HMTX h_ = 0;
  RaizTemporaria t_;
};

TEST_F(Mutex, PedidoELiberacaoAlternadosSemRelato) {
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(DosRequestMutexSem(h_, -1), 0u);
    EXPECT_EQ(DosReleaseMutexSem(h_), 0u);
  }
  EXPECT_TRUE(fs::is_empty(t_.raiz() + "/tmp"));
}

TEST_F(Mutex, PrazoEsgotadoNaoContaPedido) {
  std::atomic<bool> segura{false}, solta{false};
  std::thread dono([&] {
    GuardaMutex g(h_);
    segura = true;
    while (!solta) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  while (!segura) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(DosRequestMutexSem(h_, 50), kSemTempoEsgotado);
  EXPECT_EQ(DosRequestMutexSem(h_, 0), kSemTempoEsgotado);
  {
    GuardaMutex g(h_, 20);
    EXPECT_FALSE(g.Obtido());
    EXPECT_EQ(g.Codigo(), kSemTempoEsgotado);
  }  // nothing released here
  solta = true;
  dono.join();
  // Had the expired waits been counted, this request would be a fault ("P2").
  EXPECT_EQ(DosRequestMutexSem(h_, 1000), 0u);
  EXPECT_EQ(DosReleaseMutexSem(h_), 0u);
  EXPECT_TRUE(fs::is_empty(t_.raiz() + "/tmp"));
}

TEST_F(Mutex, ExclusaoEntreThreads) {
  long contador = 0;
  std::vector<std::thread> ts;
  for (int i = 0; i < 4; ++i) {
    ts.emplace_back([&] {
      for (int j = 0; j < 2000; ++j) {
        GuardaMutex g(h_);
        long v = contador;
        if (j % 100 == 0) std::this_thread::yield();
        contador = v + 1;
      }
    });
  }
  for (auto& th : ts) th.join();
  EXPECT_EQ(contador, 8000);
}

TEST_F(Mutex, TentativaSemRegra) {
  EXPECT_EQ(TentaMutexSemSemRegra(h_, 0), 0u);
  EXPECT_EQ(TentaMutexSemSemRegra(h_, 0), kSemJaDoChamador);  // never re-entered
  std::thread outra([&] {
    EXPECT_EQ(TentaMutexSemSemRegra(h_, 30), kSemTempoEsgotado);
    EXPECT_EQ(LiberaMutexSemSemRegra(h_), static_cast<APIRET>(EPERM));
  });
  outra.join();
  EXPECT_EQ(LiberaMutexSemSemRegra(h_), 0u);
  // The rule's count was never touched: a ruled request and release still pass.
  EXPECT_EQ(DosRequestMutexSem(h_, -1), 0u);
  EXPECT_EQ(DosReleaseMutexSem(h_), 0u);
  EXPECT_EQ(TentaMutexSemSemRegra(0x7FFFFFF0, 0), kSemHandleInvalido);
}

TEST_F(Mutex, AbandonadoPorThreadQueTerminou) {
  std::thread([&] { EXPECT_EQ(TentaMutexSemSemRegra(h_, 0), 0u); }).join();
  EXPECT_EQ(TentaMutexSemSemRegra(h_, 1000), 0u);
  EXPECT_EQ(LiberaMutexSemSemRegra(h_), 0u);
}

TEST(MutexCriacao, PossuidoPeloCriadorENomeCompartilhado) {
  RaizTemporaria t;
  HMTX a = 0, b = 0;
  ASSERT_EQ(DosCreateMutexSem("\\SEM32\\teste", &a, 0, 1), 0u);
  ASSERT_EQ(DosCreateMutexSem("\\SEM32\\teste", &b, 0, 1), 0u);
  EXPECT_NE(a, b);
  std::thread([&] {
    EXPECT_EQ(DosRequestMutexSem(a, 20), kSemTempoEsgotado);
    EXPECT_EQ(DosRequestMutexSem(b, 20), kSemTempoEsgotado);  // same mutex, by name
  }).join();
  EXPECT_EQ(DosReleaseMutexSem(a), 0u);  // the creator releases before requesting
  std::thread([&] {
    GuardaMutex g(b, 1000);
    EXPECT_TRUE(g.Obtido());
  }).join();
  EXPECT_EQ(DosCloseMutexSem(a), 0u);
  EXPECT_EQ(DosCloseMutexSem(b), 0u);
  EXPECT_EQ(DosCloseMutexSem(b), kSemHandleInvalido);
  EXPECT_TRUE(fs::is_empty(t.raiz() + "/tmp"));
}

TEST(SecaoCritica, ReentranteEExclusiva) {
  ASSERT_EQ(DosEnterCritSec(), 0u);
  ASSERT_EQ(DosEnterCritSec(), 0u);
  std::atomic<bool> entrou{false};
  std::thread outra([&] {
    GuardaSecaoCritica g;
    entrou = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entrou);
  EXPECT_EQ(DosExitCritSec(), 0u);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(entrou);  // still held once
  EXPECT_EQ(DosExitCritSec(), 0u);
  outra.join();
  EXPECT_TRUE(entrou);
  EXPECT_NE(DosExitCritSec(), 0u);  // not held
}

TEST(Evento, PulsoSemEsperaSePerdeEComEsperaAcorda) {
  HEV e = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &e, 0, 1), 0u);
  EXPECT_EQ(DosPostEventSem(e), 0u);
  EXPECT_EQ(DosWaitEventSem(e, 30), kSemTempoEsgotado);  // the post was lost

  std::atomic<bool> acordou{false};
  std::thread espera([&] {
    EXPECT_EQ(DosWaitEventSem(e, 10000), 0u);
    acordou = true;
  });
  // The waiter may not be waiting yet; posts before that are lost, so keep pulsing.
  for (int i = 0; i < 2000 && !acordou; ++i) {
    DosPostEventSem(e);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  espera.join();
  EXPECT_TRUE(acordou);
  EXPECT_EQ(DosWaitEventSem(e, 20), kSemTempoEsgotado);  // auto-reset: nothing left over
  ULONG n = 0;
  EXPECT_EQ(DosResetEventSem(e, &n), 0u);
  EXPECT_EQ(DosCloseEventSem(e), 0u);
  EXPECT_EQ(DosPostEventSem(e), kSemHandleInvalido);
  EXPECT_EQ(DosCloseEventSem(e), kSemHandleInvalido);
}

}  // namespace
