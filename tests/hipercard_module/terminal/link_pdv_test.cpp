// The module's link to the terminal manager: queue names, the wait for the reply queue,
// reading one request, the terminal-number word and the reopen after a failed write.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "hipercard_module/terminal/link_pdv.h"
#include "tests/comum/raiz_util.h"
#include "tests/hipercard_module/modulo_util.h"

namespace {

std::vector<uint8_t> Resposta(std::string_view sufixo, std::string_view texto = "ok") {
  return PedidoPdv(0, 48, "EMPRESA1", texto, "PDV00012", sufixo);
}

TEST(LinkPdv, NomesDasFilasDoModulo51) {
  LinkPdv link;
  EXPECT_EQ(link.NomeFilaPedidos(), "\\queues\\pdvwr.1f");
  EXPECT_EQ(link.NomeFilaRespostas(), "\\queues\\pdvrd.1f");
}

TEST(LinkPdv, NumeroDoTerminalDosBytes12a14) {
  struct Caso {
    std::string_view sufixo;
    uint16_t numero;
  };
  for (const Caso& c : {Caso{"007", 7}, Caso{"abc", 0}, Caso{"123", 123}, Caso{"12a", 12},
                        Caso{" 42", 42}, Caso{std::string_view("\0\0\0", 3), 0}}) {
    EXPECT_EQ(NumeroTerminalResposta(Resposta(c.sufixo)), c.numero) << c.sufixo;
  }
  EXPECT_EQ(NumeroTerminalResposta(std::vector<uint8_t>(14, '9')), 0);  // no whole field
}

// Started before the terminal manager, the module waits for the reply queue.
TEST(LinkPdv, CriaQueueEsperaAFilaDeRespostas) {
  RaizTemporaria raiz;
  LinkPdv link;
  std::atomic<bool> pronto{false};
  std::thread t([&] {
    CriaQueue(link);
    pronto = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(pronto);
  GerenteFalso gerente;
  const auto fim = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!pronto && std::chrono::steady_clock::now() < fim)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(pronto);
  t.join();

  // Both ends work: a request in, a reply out with its terminal number.
  ASSERT_TRUE(gerente.AbrePedidos());
  const auto pedido = PedidoPdv(1, 48, "EMPRESA1", "abc");
  ASSERT_TRUE(gerente.Envia(pedido));
  std::vector<uint8_t> buffer(1500, 0xCC);
  ASSERT_EQ(LeMsgPdv(link, buffer), pedido.size());
  EXPECT_TRUE(std::equal(pedido.begin(), pedido.end(), buffer.begin()));
  EXPECT_TRUE(std::all_of(buffer.begin() + pedido.size(), buffer.end(), [](uint8_t b) { return b == 0; }));

  auto resposta = Resposta("007");
  const auto copia = resposta;
  EnviaMsgPdv(link, resposta);
  auto m = gerente.Proxima();
  ASSERT_TRUE(m);
  ASSERT_EQ(m->size(), copia.size() + 2);
  EXPECT_EQ((*m)[0], 7);
  EXPECT_EQ((*m)[1], 0);
  EXPECT_TRUE(std::equal(copia.begin(), copia.end(), m->begin() + 2));
  EXPECT_TRUE(std::all_of(resposta.begin(), resposta.end(), [](uint8_t b) { return b == 0; }));
}

TEST(LinkPdv, PedidoMaiorQueOBufferECortado) {
  RaizTemporaria raiz;
  GerenteFalso gerente;
  LinkPdv link;
  CriaQueue(link);
  ASSERT_TRUE(gerente.AbrePedidos());
  std::vector<uint8_t> pedido(1600);
  for (size_t i = 0; i < pedido.size(); ++i) pedido[i] = static_cast<uint8_t>(i * 7 + 1);
  ASSERT_TRUE(gerente.Envia(pedido));
  std::vector<uint8_t> buffer(1500);
  ASSERT_EQ(LeMsgPdv(link, buffer), 1500u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.end(), pedido.begin()));
}

// The terminal manager went away and came back: the first write fails, the queue is
// opened again and the reply arrives once.
TEST(LinkPdv, FalhaDeEscritaReabreEEnviaUmaVez) {
  RaizTemporaria raiz;
  GerenteFalso gerente;
  LinkPdv link;
  CriaQueue(link);
  gerente.Fecha();
  gerente.Cria();
  ASSERT_TRUE(gerente.Criada());

  auto resposta = Resposta("005", "depois da volta");
  const auto copia = resposta;
  EnviaMsgPdv(link, resposta);
  EXPECT_FALSE(link.reabrir);
  EXPECT_TRUE(std::all_of(resposta.begin(), resposta.end(), [](uint8_t b) { return b == 0; }));
  auto m = gerente.Proxima();
  ASSERT_TRUE(m);
  EXPECT_TRUE(std::equal(copia.begin(), copia.end(), m->begin() + 2));
  EXPECT_TRUE(gerente.NadaRecebido());  // once only
  EXPECT_EQ(link.nivel, 0);
}

// With nobody reading, the reply is lost after the reopen attempts; the next send tries
// again and gets through once the reader is back.
TEST(LinkPdv, SemLeitorARespostaSePerdeEAProximaTentaDeNovo) {
  RaizTemporaria raiz;
  GerenteFalso gerente;
  LinkPdv link;
  CriaQueue(link);
  gerente.Fecha();

  auto perdida = Resposta("001", "perdida");
  const auto t0 = std::chrono::steady_clock::now();
  EnviaMsgPdv(link, perdida);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_TRUE(link.reabrir);
  EXPECT_TRUE(std::all_of(perdida.begin(), perdida.end(), [](uint8_t b) { return b == 0; }));

  gerente.Cria();
  auto seguinte = Resposta("002", "seguinte");
  const auto copia = seguinte;
  EnviaMsgPdv(link, seguinte);
  EXPECT_FALSE(link.reabrir);
  auto m = gerente.Proxima();
  ASSERT_TRUE(m);
  EXPECT_TRUE(std::equal(copia.begin(), copia.end(), m->begin() + 2));
  EXPECT_TRUE(gerente.NadaRecebido());
}

}  // namespace
