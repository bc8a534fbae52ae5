#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <thread>

#include "basico/os2/arquivo.h"
#include "basico/os2/processo.h"
#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "txlog/motor_log.h"
#include "txlog/embaralha.h"
#include "txlog/nsu.h"
#include "tests/comum/processo_util.h"
#include "tests/txlog/txlog_util.h"

// Two processes append to one day file at the same time, both starting before the file
// exists: every record lands whole, at its own number, and none is lost.
TEST_F(TxlogTeste, DoisProcessosNaoIntercalamNemPerdem) {
  DefineRelogioZelto(nullptr);  // the writers run on the real clock; the file is 0205's
  constexpr int kPorEscritor = 400;
  const std::string aux = std::string(ZELTO_AUX_DIR) + "/aux_txlog_escritor";
  // Both wait for the start file; one deadline for both, then they are killed by pid.
  ProcessoTeste a(0), b(0);
  std::string erro;
  ASSERT_TRUE(a.Inicia({aux, "EMPRESA1", "0205", "1", std::to_string(kPorEscritor)}, {}, erro)) << erro;
  ASSERT_TRUE(b.Inicia({aux, "EMPRESA1", "0205", "2", std::to_string(kPorEscritor)}, {}, erro)) << erro;
  raiz_.Escreve("tmp/partida", "");
  const int64_t prazo = RelogioMonotonicoMs() + 120000;
  EXPECT_EQ(a.EsperaFim(prazo - RelogioMonotonicoMs()), 0);
  EXPECT_EQ(b.EsperaFim(std::max<int64_t>(0, prazo - RelogioMonotonicoMs())), 0);

  const std::string arquivo = Le("log/LOG_0205.dat");
  ASSERT_EQ(arquivo.size(), (1u + 2 * kPorEscritor) * 214);
  EXPECT_TRUE(CabecalhoLogValido(std::span(reinterpret_cast<const uint8_t*>(arquivo.data()), 214)));
  std::map<std::string, int> proximo = {{"ESCR0001", 0}, {"ESCR0002", 0}};
  std::string anterior;
  int alternancias = 0;  // how often the file passes from one writer to the other
  for (uint32_t i = 1; i <= 2 * kPorEscritor; ++i) {
    RegistroLog r(std::span<const uint8_t, 214>(
        reinterpret_cast<const uint8_t*>(arquivo.data()) + i * 214, 214));
    DecifraCampoCartao(r.Campo(kCampoCartaoEmbaralhado));
    std::string nsu;
    ASSERT_EQ(GeraNsu(i, 5, nsu), 0);
    ASSERT_EQ(r.Texto(kCampoNsu), nsu) << "record " << i;
    const std::string escritor = r.Texto(kCampoTerminal);
    ASSERT_TRUE(proximo.count(escritor)) << "record " << i << ": " << escritor;
    alternancias += !anterior.empty() && anterior != escritor;
    anterior = escritor;
    // Each writer's records appear once each, in its own order, and whole.
    const int seq = proximo[escritor]++;
    ASSERT_EQ(r.Texto(kCampoValor), std::to_string(seq)) << "record " << i;
    char cartao[24];
    std::snprintf(cartao, sizeof cartao, "606282%c%09d", escritor.back(), seq);
    ASSERT_EQ(r.Texto(kCampoCartao), cartao) << "record " << i;
    ASSERT_EQ(r.Rede(), kRedeHipercard);
  }
  EXPECT_EQ(proximo["ESCR0001"], kPorEscritor);
  EXPECT_EQ(proximo["ESCR0002"], kPorEscritor);
  RecordProperty("alternancias", alternancias);
  std::printf("writers alternated %d times in the file\n", alternancias);
}

namespace {

// True when nobody holds the engine mutex and the byte lock of the day file is free.
void ConfereLivres(ContextoLog& ctx, const std::string& arquivo, const char* caso) {
  const HMTX mutex = ctx.Motor().mutex;
  EXPECT_EQ(TentaMutexSemSemRegra(mutex, 0), 0u) << caso;
  LiberaMutexSemSemRegra(mutex);
  ArquivoAberto outro;
  ASSERT_EQ(AbreArquivo(arquivo, ABRE_EXISTENTE, outro.Endereco()), 0u) << caso;
  TravaArquivo trava(outro.get(), 1, 1, 0);
  EXPECT_TRUE(trava.obtida()) << caso;
}

}  // namespace

TEST_F(TxlogTeste, FalhasLiberamMutexETrava) {
  ConfLog("[Log]\r\nTipoLog=3\r\nDataInicio=01012012\r\n[Geral]\r\nComparaRegistroGravado=1\r\n");
  ContextoLog ctx;
  Define(ctx);
  RegistroLog r = VendaTxlog("PDV00001", "6062821111111111", "100");
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r), 0);
  const std::string arquivo = "\\zelto\\log\\Empresas\\EMPRESA1\\LOG_0205.dat";
  ArquivoTxlogComRegistros(raiz_.raiz() + "/log/Empresas/EMPRESA1/LOG_0105.dat", 90000);

  RegistroLog lido, marcado = VendaTxlog("PDV00002", "k1", "1");
  struct Caso {
    const char* nome;
    std::function<int()> chamada;
    int esperado;
  };
  const Caso casos[] = {
      {"sem NSU", [&] { return GravaTxlog(ctx, "EMPRESA1", r, "0105"); }, kLogSemNsu},
      {"MMDD", [&] { return GravaTxlog(ctx, "EMPRESA1", r, "0230x"); }, -EINVAL},
      {"empresa", [&] { return GravaTxlog(ctx, "EMP/0001", r); }, -EINVAL},
      {"conferencia", [&] { return GravaTxlog(ctx, "EMPRESA1", marcado); }, kConferenciaDiferente},
      {"le alem do fim", [&] { return LeRegistroLog(ctx, "EMPRESA1", lido, "050009", ""); }, 1},
      {"le sem arquivo", [&] { return LeRegistroLog(ctx, "EMPRESA2", lido, "050001", ""); }, 1},
      {"regrava alem do fim", [&] { return RegravaRegistroLog(ctx, "EMPRESA1", r, "050009", ""); },
       1},
      {"regrava cabecalho", [&] { return RegravaRegistroLog(ctx, "EMPRESA1", r, "050000", ""); },
       1},
      {"estabelecimento", [&] { return LeRegistroLogEstab(ctx, "1", lido, "050001", ""); }, 1},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(c.chamada(), c.esperado) << c.nome;
    ConfereLivres(ctx, arquivo, c.nome);
  }
  ASSERT_EQ(LeRegistroLog(ctx, "EMPRESA1", lido, "050001", ""), 0);
  EXPECT_EQ(lido, r);
}

// A writer of another process holding the day file's byte lock makes GravaLog wait for
// it, not fail.
TEST_F(TxlogTeste, GravaLogEsperaATravaDeOutroEscritor) {
  ContextoLog ctx;
  Define(ctx);
  RegistroLog r = VendaTxlog("PDV00001", "", "1");
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r), 0);

  ArquivoAberto outro;
  ASSERT_EQ(AbreArquivo("\\zelto\\log\\LOG_0205.dat", ABRE_EXISTENTE, outro.Endereco()), 0u);
  auto trava = std::make_unique<TravaArquivo>(outro.get(), 1, 1, 0);
  ASSERT_TRUE(trava->obtida());
  std::thread liberador([&] {
    DosSleep(300);
    trava.reset();
  });
  RegistroLog r2 = VendaTxlog("PDV00002", "", "2");
  EXPECT_EQ(GravaTxlog(ctx, "EMPRESA1", r2), 0);
  liberador.join();
  EXPECT_EQ(r2.Texto(kCampoNsu), "050002");
  EXPECT_EQ(Tamanho("log/LOG_0205.dat"), 3 * 214);
}
