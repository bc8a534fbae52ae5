// The real lanvek linked to module processes (the fake module of the link tests, on its
// network in comunic.cnf): requests routed to a module and its replies back to the right
// terminal, the refusal while the module is down and the link coming back when it
// restarts, a table-load request and the module's table data, and the administrative
// request and reply files.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "basico/os2/caminho.h"
#include "comunic/comunic.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"
#include "tests/comum/modulo_falso_util.h"
#include "tests/e2e/e2e_util.h"

namespace {

using e2e::kLimiteMs;
using terminal_pdv::ConexaoTerminal;
using terminal_pdv::Leitura;

constexpr int kModulo = 51;
constexpr int kModuloAdm = 1;  // the module of the .999 set-up requests
const std::string kVersaoResposta = "000000040000019";
// A class-1 request of the group whose module the data names (no card field to check).
constexpr uint8_t kFuncaoModuloDados = 0x40;

// A version-0x300 request for module 51.
std::vector<uint8_t> PedidoAoModulo(const std::string& terminal, uint8_t funcao,
                                    const std::string& dados) {
  return e2e::PedidoAoModulo(kModulo, terminal, funcao, dados);
}

// The requests a fake module journaled.
std::vector<std::vector<uint8_t>> Diario(const std::string& caminho) {
  std::vector<std::vector<uint8_t>> v;
  for (const std::string& p : PedidosDiarioModulo(caminho)) v.emplace_back(p.begin(), p.end());
  return v;
}

using e2e::Item;

class LanvekModulo : public e2e::LanvekFixture {
 protected:
  // comunic.cnf: TCP/IP, networks 1 and 51 each served by its own module.
  void SetUp() override { lanvek_.EscreveComunic(e2e::ComunicRedes({kModuloAdm, kModulo})); }

  void IniciaLanvek() {
    std::string erro;
    ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;
  }

  // Asks until the module's answer comes (the link may still be finding its queue).
  std::vector<uint8_t> PedeAteOModuloResponder(ConexaoTerminal& t, const std::string& terminal) {
    std::vector<uint8_t> r;
    e2e::Espera(
        [&] {
          r = Pede(t, PedidoAoModulo(terminal, kFuncaoModuloDados, "VENDA"));
          return e2e::LeResposta(r).textoD == "APROVADA";
        },
        kLimiteMs);
    return r;
  }

  static void EsperaAprovada(std::span<const uint8_t> r, const std::string& terminal) {
    const e2e::RespostaLida l = e2e::LeResposta(r);
    ASSERT_TRUE(l.valida);
    EXPECT_EQ(l.terminal, terminal);
    EXPECT_EQ(l.textoD, "APROVADA");
    EXPECT_EQ(l.codigoH, "00");
    EXPECT_EQ(Item(r, 'v'), kVersaoResposta);
    EXPECT_EQ(Item(r, 'Z'), "0131000042" "51");  // date, NSU and network of the 'H' item
  }

};

TEST_F(LanvekModulo, RespostaDoModuloVoltaAoTerminalCertoComVeZ) {
  ProcessoTeste modulo;
  // The module answers the company's load: the first request does not wait for it.
  IniciaModuloFalso(modulo, kModulo, "diario.51", {"carga"});
  IniciaLanvek();

  ConexaoTerminal a, b;
  Conecta(a);
  Conecta(b);
  EsperaAprovada(PedeAteOModuloResponder(a, "00000011"), "00000011");

  // Two terminals at once: each gets the reply to its own request.
  std::vector<uint8_t> ra, rb;
  std::thread ta([&] { ra = Pede(a, PedidoAoModulo("00000011", kFuncaoModuloDados, "VENDA A")); });
  std::thread tb([&] { rb = Pede(b, PedidoAoModulo("00000012", kFuncaoModuloDados, "VENDA B")); });
  ta.join();
  tb.join();
  EsperaAprovada(ra, "00000011");
  EsperaAprovada(rb, "00000012");

  // What the module got: the routing fields out, the request version trailer in.
  const auto pedidos = Diario(CaminhoDiario("diario.51"));
  ASSERT_GE(pedidos.size(), 3u);
  const std::string ultimo = e2e::TextoDe(pedidos.back());
  EXPECT_EQ(ultimo.compare(kTamCabecalhoPdv, 6, "VENDA "), 0) << ultimo;
  EXPECT_NE(ultimo.find("ParmsLanvek:040000019;"), std::string::npos);
}

TEST_F(LanvekModulo, ModuloForaRecusadoEOLinkVoltaQuandoReinicia) {
  auto primeiro = std::make_unique<ProcessoTeste>();
  IniciaModuloFalso(*primeiro, kModulo, "diario.51a", {"carga"});
  IniciaLanvek();
  ConexaoTerminal t;
  Conecta(t);
  EsperaAprovada(PedeAteOModuloResponder(t, "00000021"), "00000021");

  // The module stops: the request cannot be written and the terminal is refused, as it
  // is for every request while the module stays down.
  primeiro->Para();
  for (int i = 0; i < 2; ++i) {
    const e2e::RespostaLida r = e2e::LeResposta(Pede(t, PedidoAoModulo("00000021", kFuncaoModuloDados, "VENDA")));
    ASSERT_TRUE(r.valida) << i;
    EXPECT_EQ(r.classe, 0xFF);
    EXPECT_EQ(r.textoD, "Rede Invalida");
    EXPECT_EQ(r.codigoH, "S1");
  }

  // It comes back: the link reopens its queue and the module answers again.
  ProcessoTeste segundo;
  IniciaModuloFalso(segundo, kModulo, "diario.51b", {"carga"});
  EXPECT_TRUE(e2e::EsperaMensagemMonitor(raiz_.raiz(), "Queue reconectada...", kLimiteMs));
  EsperaAprovada(PedeAteOModuloResponder(t, "00000021"), "00000021");
  // The reconnection asked the module again for the tables of the open company. The
  // terminal's retries may reach the new module before that request does: it is looked
  // for among everything the module received.
  auto pediuCarga = [&] {
    const auto pedidos = Diario(CaminhoDiario("diario.51b"));
    return std::any_of(pedidos.begin(), pedidos.end(), [](const auto& p) {
      const std::string texto = e2e::TextoDe(p);
      return texto.size() >= kTamCabecalhoPdv + 14 && texto.substr(kPosEmpresa, 8) == "00000001" &&
             texto.substr(kPosTerminal, 8) == "Lanvek01" &&
             texto.compare(kTamCabecalhoPdv, 14, "SolicitaCarga;") == 0;
    });
  };
  EXPECT_TRUE(e2e::Espera(pediuCarga, kLimiteMs));
}

TEST_F(LanvekModulo, PedidoDeCargaSaiEATabelaDoModuloELida) {
  ProcessoTeste modulo;
  IniciaModuloFalso(modulo, kModulo, "diario.carga", {"carga"});
  IniciaLanvek();
  ConexaoTerminal t;
  Conecta(t);
  PedeAteOModuloResponder(t, "00000031");

  // The company's first message already had the module load its tables (the request
  // of the terminal manager itself, terminal "Lanvek01"). A terminal's own table-load
  // request goes out too; the module's table data (function 0xFE) is read by the link
  // and recorded, never handed to a terminal.
  auto cargas = [&] {
    int n = 0;
    for (const auto& r : Registros('1'))
      n += r.dados.size() > kPosCodigoFuncao && r.dados[kPosCodigoFuncao] == kFuncCargaTabelas &&
           e2e::TextoDe(r.dados).find("400000;499999;") != std::string::npos;
    return n;
  };
  ASSERT_TRUE(e2e::Espera([&] { return cargas() == 1; }, kLimiteMs));
  auto pedidos = Diario(CaminhoDiario("diario.carga"));
  ASSERT_FALSE(pedidos.empty());
  EXPECT_EQ(e2e::TextoDe(pedidos.front()).substr(kPosTerminal, 8), "Lanvek01");
  EXPECT_EQ(e2e::TextoDe(pedidos.front()).compare(kTamCabecalhoPdv, 14, "SolicitaCarga;"), 0);

  ASSERT_TRUE(t.EnviaMensagem(PedidoAoModulo("00000031", kFuncPedidoCarga, "SolicitaCarga;")));
  EXPECT_TRUE(e2e::Espera([&] { return cargas() == 2; }, kLimiteMs));
  pedidos = Diario(CaminhoDiario("diario.carga"));
  ASSERT_FALSE(pedidos.empty());
  EXPECT_EQ(pedidos.back()[kPosCodigoFuncao], kFuncPedidoCarga);
  EXPECT_EQ(e2e::TextoDe(pedidos.back()).substr(kPosTerminal, 8), "00000031");
  EXPECT_EQ(e2e::TextoDe(pedidos.back()).compare(kTamCabecalhoPdv, 14, "SolicitaCarga;"), 0);
  terminal_pdv::Resposta r;
  EXPECT_NE(t.RecebeQuadro(r, 500), Leitura::Quadro);

  // The link goes on serving the terminals.
  EsperaAprovada(Pede(t, PedidoAoModulo("00000031", kFuncaoModuloDados, "VENDA")), "00000031");
}

TEST_F(LanvekModulo, ArquivoAdmServidoERespondidoEmZeltoRx) {
  ProcessoTeste modulo;
  IniciaModuloFalso(modulo, kModuloAdm, "diario.adm");
  IniciaLanvek();

  terminal_pdv::Mensagem m;
  m.versao = 0x205;
  m.classe = kClasseTransacao;
  m.funcao = 0x40;
  m.terminal = "00000999";
  m.campos = {"PARAMETROS"};
  const std::vector<uint8_t> pedido = terminal_pdv::MontaMensagem(m);
  std::string arquivo(2, '\0');
  arquivo[0] = static_cast<char>(pedido.size() & 0xFF);
  arquivo[1] = static_cast<char>(pedido.size() >> 8);
  arquivo += e2e::TextoDe(pedido);
  // As a tool writes it: under another name, then moved into place.
  raiz_.Escreve("tmp/zelto_tx.tmp", arquivo);
  const std::string tmp = raiz_.raiz() + "/tmp/";
  ASSERT_EQ(std::rename((tmp + "zelto_tx.tmp").c_str(), (tmp + "zelto_tx.999").c_str()), 0);

  const std::string rx = tmp + "zelto_rx.999";
  ASSERT_TRUE(e2e::Espera([&] { return std::filesystem::exists(rx); }, kLimiteMs));
  EXPECT_FALSE(std::filesystem::exists(tmp + "zelto_tx.999"));  // taken
  const std::string b = e2e::LeArquivo(rx);
  ASSERT_GE(b.size(), 2u + kTamCabecalhoPdv);
  const size_t tam = static_cast<uint8_t>(b[0]) | (static_cast<size_t>(static_cast<uint8_t>(b[1])) << 8);
  ASSERT_EQ(tam, b.size() - 2);
  const std::vector<uint8_t> resposta(b.begin() + 2, b.end());
  const e2e::RespostaLida l = e2e::LeResposta(resposta);
  ASSERT_TRUE(l.valida);
  EXPECT_EQ(l.terminal, "00000999");
  EXPECT_EQ(l.textoD, "APROVADA");

  const auto pedidos = Diario(CaminhoDiario("diario.adm"));
  ASSERT_EQ(pedidos.size(), 1u);
  EXPECT_EQ(e2e::TextoDe(pedidos[0]).substr(4, 8), "00000999");
}

}  // namespace
