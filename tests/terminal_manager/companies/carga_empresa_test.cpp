// The company load step and the table reload request, on a real open-company table and
// mutex, with the module links standing in (which links were ever started, the load
// requests sent, the pauses of the wait); then the same step behind the intake, and the
// service's wiring between the table, the BIN tables and the module links.
#include "terminal_manager/bin/carga_bins.h"
#include "terminal_manager/companies/carga_empresa.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "basico/os2/semaforo.h"
#include "terminal_manager/inicio_passos.h"
#include "terminal_manager/lanvek.h"
#include "tests/comum/monitor_util.h"
#include "tests/comum/processo_util.h"
#include "tests/terminal_manager/intake/intake_util.h"

namespace lanvek {
namespace {

using intake_teste::Codigo;
using intake_teste::Mensagem;
using intake_teste::Texto;

class LinksFalsos : public GanchosCargaEmpresa {
 public:
  struct Pedido {
    int modulo;
    std::string empresa, terminal;
  };
  bool ModuloAtivo(int m) override {
    EXPECT_TRUE(m >= 0 && m <= 249);
    return ativos.count(m) > 0;
  }
  void EnviaPedidoCarga(int m, std::span<const uint8_t, 8> empresa,
                        std::span<const uint8_t> terminal) override {
    // Sends take the request mutex: the company mutex is never held here.
    EXPECT_TRUE(MutexLivre());
    std::lock_guard<std::mutex> g(m_);
    pedidos.push_back({m, Texto(empresa), Texto(terminal)});
  }
  void Pausa(unsigned ms) override {
    EXPECT_EQ(ms, 500u);
    EXPECT_TRUE(MutexLivre());
    int n;
    {
      std::lock_guard<std::mutex> g(m_);
      n = ++pausas;
    }
    if (aoPausar) aoPausar(n);
    std::this_thread::sleep_for(std::chrono::milliseconds(espera));
  }
  // Another thread can take the company mutex now.
  bool MutexLivre() const {
    bool livre = false;
    std::thread([&] {
      // Another worker may hold it for a moment; this thread never may.
      livre = DosRequestMutexSem(mtx, 2000) == 0;
      if (livre) DosReleaseMutexSem(mtx);
    }).join();
    return livre;
  }
  std::vector<Pedido> Pedidos() {
    std::lock_guard<std::mutex> g(m_);
    return pedidos;
  }

  HMTX mtx = 0;
  std::set<int> ativos;
  std::function<void(int)> aoPausar;
  int espera = 0;  // milliseconds each pause really sleeps
  int pausas = 0;
  std::vector<Pedido> pedidos;

 private:
  mutable std::mutex m_;
};

class CargaEmpresaTest : public intake_teste::RecepcaoTest {
 protected:
  void SetUp() override {
    RecepcaoTest::SetUp();
    ASSERT_TRUE(tab_.Cria());
    links_.mtx = mtxEmpresas_;
    links_.ativos = {5, 51, 125};
  }

  ResultadoCargaEmpresa Carrega(std::string_view empresa, std::string& terminal,
                                EmpresaCarregada& e, bool comTerminal = true) {
    CodigoPdv c = Codigo(empresa), t = Codigo(terminal);
    std::string texto;
    ResultadoCargaEmpresa r;
    {
      TravaEmpresas te(mtxEmpresas_);
      r = carga_.CarregaEmpresa(*ctx_, te, c, t, comTerminal, e, texto);
      EXPECT_TRUE(te.Obtida());
    }
    terminal = Texto(t);
    if (r == ResultadoCargaEmpresa::EmpresaSumiu) {
      EXPECT_EQ(texto, "Falta memoria");
    }
    return r;
  }
  ResultadoCargaEmpresa Carrega(std::string_view empresa, std::string terminal = "PDV00011") {
    EmpresaCarregada e;
    return Carrega(empresa, terminal, e);
  }
  uint8_t Estado(std::string_view empresa, std::string_view terminal = {}) {
    GuardaMutex g(mtxEmpresas_);
    const EmpresaAberta* e = tab_.ProcuraChave(empresa, terminal);
    return e ? e->estadoCarga : 99;
  }
  // What a module's table load does to the entry.
  void ModuloResponde(std::string_view empresa, std::string_view terminal = {}) {
    GuardaMutex g(mtxEmpresas_);
    tab_.ProcuraChave(empresa, terminal)->estadoCarga = kCargaConcluida;
  }
  std::vector<std::string> Pedidos() {
    std::vector<std::string> p;
    for (const auto& x : links_.Pedidos())
      p.push_back(std::to_string(x.modulo) + ":" + x.empresa + "/" + x.terminal);
    return p;
  }

  ConfigLanvek cfg_;
  ContextoBins binsTab_{cfg_};
  TabEmpresasAbertas tab_{binsTab_};
  LinksFalsos links_;
  CargaEmpresas carga_{tab_, cfg_, links_};
};

TEST_F(CargaEmpresaTest, PrimeiraMensagemPedeEEsperaAResposta) {
  links_.aoPausar = [&](int n) {
    EXPECT_EQ(Estado("EMP00001"), kCargaPedida);
    if (n == 3) ModuloResponde("EMP00001");
  };
  EXPECT_EQ(Carrega("EMP00001"), ResultadoCargaEmpresa::Carregada);
  // One request to each link ever started, in number order, for the company alone.
  EXPECT_EQ(Pedidos(), (std::vector<std::string>{"5:EMP00001/", "51:EMP00001/", "125:EMP00001/"}));
  EXPECT_EQ(links_.pausas, 3);
  EXPECT_EQ(Estado("EMP00001"), kCargaConcluida);

  // Loaded: later messages neither ask nor wait.
  links_.aoPausar = nullptr;
  EXPECT_EQ(Carrega("EMP00001", "PDV00012"), ResultadoCargaEmpresa::Carregada);
  EXPECT_EQ(links_.pausas, 3);
  EXPECT_EQ(links_.Pedidos().size(), 3u);
}

TEST_F(CargaEmpresaTest, SemRespostaCarregadaApos31Pausas) {
  links_.ativos.clear();  // nothing to ask: the wait is the same
  EXPECT_EQ(Carrega("EMP00002"), ResultadoCargaEmpresa::Carregada);
  EXPECT_EQ(links_.pausas, kMaxPausasCarga);
  EXPECT_TRUE(links_.Pedidos().empty());
  EXPECT_EQ(Estado("EMP00002"), kCargaConcluida);
  EXPECT_EQ(Carrega("EMP00002"), ResultadoCargaEmpresa::Carregada);
  EXPECT_EQ(links_.pausas, kMaxPausasCarga);
}

// Two terminals of a new company at once: one request per module; both wait and both go
// on when the first module answers.
TEST_F(CargaEmpresaTest, DoisTerminaisAoMesmoTempoUmPedidoPorModulo) {
  links_.espera = 2;
  std::atomic<int> esperando{0};
  std::set<std::thread::id> vistos;
  std::mutex mv;
  links_.aoPausar = [&](int) {
    {
      std::lock_guard<std::mutex> g(mv);
      if (vistos.insert(std::this_thread::get_id()).second) ++esperando;
    }
    if (esperando.load() == 2) ModuloResponde("EMP00003");
  };
  ResultadoCargaEmpresa r1{}, r2{};
  std::thread a([&] { r1 = Carrega("EMP00003", "PDV00011"); });
  std::thread b([&] { r2 = Carrega("EMP00003", "PDV00012"); });
  a.join();
  b.join();
  EXPECT_EQ(r1, ResultadoCargaEmpresa::Carregada);
  EXPECT_EQ(r2, ResultadoCargaEmpresa::Carregada);
  EXPECT_EQ(esperando.load(), 2);
  EXPECT_EQ(Pedidos(), (std::vector<std::string>{"5:EMP00003/", "51:EMP00003/", "125:EMP00003/"}));
  EXPECT_LT(links_.pausas, 2 * kMaxPausasCarga);
}

// The wait ends when a module answers, not at the next pause; an answer that came
// between the look and the wait is not slept through; and wakings for other companies do
// not shorten the 15.5 s limit, which counts the time waited.
TEST_F(CargaEmpresaTest, RespostaAcordaAEsperaEOLimiteContaOTempo) {
  struct Acordada : LinksFalsos {
    uint64_t RespostasCarga() override { return aviso.Respostas(); }
    unsigned AguardaResposta(unsigned ms, uint64_t respostas) override {
      ++chamadas;
      return aguarda(ms, respostas);
    }
    AvisoCargaEmpresa aviso;
    std::function<unsigned(unsigned, uint64_t)> aguarda;
    std::vector<unsigned> esperados;
    int chamadas = 0;
  } links;
  links.mtx = mtxEmpresas_;
  links.ativos = {51};
  CargaEmpresas carga(tab_, cfg_, links);
  auto carrega = [&](std::string_view empresa) {
    CodigoPdv c = Codigo(empresa), t = Codigo("PDV00011");
    EmpresaCarregada e;
    std::string texto;
    TravaEmpresas te(mtxEmpresas_);
    return carga.CarregaEmpresa(*ctx_, te, c, t, true, e, texto);
  };

  // A pause far longer than the real one: only the answer can end it early.
  constexpr unsigned kLonga = 20000;
  std::atomic<bool> esperando{false};
  links.aguarda = [&](unsigned, uint64_t r) {
    esperando = true;
    const unsigned ms = links.aviso.Aguarda(kLonga, r);
    links.esperados.push_back(ms);
    return ms;
  };
  std::thread modulo([&] {
    EsperaCondicao([&] { return esperando.load(); }, 10000);
    ModuloResponde("EMP00007");
    links.aviso.Avisa();
  });
  EXPECT_EQ(carrega("EMP00007"), ResultadoCargaEmpresa::Carregada);
  modulo.join();
  ASSERT_EQ(links.esperados.size(), 1u);
  EXPECT_LT(links.esperados[0], kLonga);

  // Answered before the wait began: no wait at all.
  const uint64_t antes = links.aviso.Respostas();
  links.aviso.Avisa();
  EXPECT_LT(links.aviso.Aguarda(kLonga, antes), kLonga);

  // Every waking 1 ms apart (other companies' answers), and never this one's.
  links.chamadas = 0;
  links.aguarda = [](unsigned, uint64_t) { return 1u; };
  EXPECT_EQ(carrega("EMP00008"), ResultadoCargaEmpresa::Carregada);
  EXPECT_EQ(links.chamadas, static_cast<int>(kMaxPausasCarga * kPausaCargaMs));
  EXPECT_EQ(Estado("EMP00008"), kCargaConcluida);
}

TEST_F(CargaEmpresaTest, TerminalIndependenteCarregadoPeloModulo125) {
  raiz_.Escreve("config/empresas/EMP00004/TerminaisIndependentes.ini",
                "[Geral]\r\nHabilitaTratamentoTerminaisIndependentes=1\r\n[125]\r\nPDV00011=\r\n");
  links_.aoPausar = [&](int n) {
    if (n == 1) ModuloResponde("EMP00004");
    if (n == 2) ModuloResponde("EMP00004", "PDV00011");
  };
  std::string terminal = "PDV00011";
  EmpresaCarregada e;
  e.chaveCartao[0] = 9;
  EXPECT_EQ(Carrega("EMP00004", terminal, e), ResultadoCargaEmpresa::Carregada);
  EXPECT_TRUE(e.terminalProprio);
  EXPECT_EQ(e.chaveCartao[0], 0);
  EXPECT_EQ(Pedidos(), (std::vector<std::string>{"5:EMP00004/", "51:EMP00004/", "125:EMP00004/",
                                                 "125:EMP00004/PDV00011"}));
  EXPECT_EQ(Estado("EMP00004", "PDV00011"), kCargaConcluida);

  // Another terminal of the company has no entry of its own and does not wait.
  EXPECT_EQ(Carrega("EMP00004", terminal = "PDV00012", e), ResultadoCargaEmpresa::Carregada);
  EXPECT_FALSE(e.terminalProprio);
  EXPECT_EQ(links_.pausas, 2);
  // Without the independent-terminal check (0x400 layout) the company's entry alone.
  EXPECT_EQ(Carrega("EMP00004", terminal = "PDV00011", e, false), ResultadoCargaEmpresa::Carregada);
  EXPECT_FALSE(e.terminalProprio);
  // Module 125 never started: no terminal request, the wait all the same.
  links_.ativos.erase(125);
  raiz_.Escreve("config/empresas/EMP00005/TerminaisIndependentes.ini",
                "[Geral]\r\nHabilitaTratamentoTerminaisIndependentes=1\r\n[125]\r\nPDV00011=\r\n");
  links_.aoPausar = [&](int n) {
    if (n == 3) ModuloResponde("EMP00005");
  };
  EXPECT_EQ(Carrega("EMP00005", terminal = "PDV00011", e), ResultadoCargaEmpresa::Carregada);
  EXPECT_EQ(Pedidos().back(), "51:EMP00005/");
  EXPECT_EQ(links_.pausas, 3 + kMaxPausasCarga);
}

TEST_F(CargaEmpresaTest, EstadoDaEmpresaEDeslocamentoDoTerminal) {
  cfg_.PermiteAlterarNumeroTerminal = 1;
  raiz_.Escreve("config/offsetterminal.ini",
                "[EMP00006]\r\nDataInicio=20050102\r\nOffset=500\r\n");
  ContextoBins bins(cfg_);
  TabEmpresasAbertas tab(bins);
  ASSERT_TRUE(tab.Cria());
  CargaEmpresas carga(tab, cfg_, links_);
  links_.aoPausar = [&](int) {
    GuardaMutex g(mtxEmpresas_);
    EmpresaAberta* e = tab.ProcuraChave("EMP00006", {});
    e->multiMarca = 1;
    e->estadoCarga = kCargaConcluida;
    e->chaveCartao.fill(0x5A);
  };
  CodigoPdv c = Codigo("EMP00006"), t = Codigo("UN000123");
  EmpresaCarregada e;
  std::string texto;
  {
    TravaEmpresas te(mtxEmpresas_);
    EXPECT_EQ(carga.CarregaEmpresa(*ctx_, te, c, t, true, e, texto), ResultadoCargaEmpresa::Carregada);
  }
  EXPECT_EQ(Texto(t), "UN000623");
  EXPECT_TRUE(e.terminalAlterado);
  EXPECT_EQ(e.flagsEmpresa, 1u);
  EXPECT_EQ(e.chaveCartao[155], 0x5A);
  EXPECT_FALSE(e.temEmpresaPar);
}

// The table cannot grow: the message is refused with the error reply, and the companies
// already loaded go on being served.
TEST_F(CargaEmpresaTest, TabelaCheiaRecusaComS1) {
  struct SemMemoria : RecursosSistemaEmpresas {
    bool AlocaEntradas(std::vector<EmpresaAberta>& bloco, size_t capacidade) override {
      return capacidade <= 2 && RecursosSistemaEmpresas::AlocaEntradas(bloco, capacidade);
    }
  } recursos;
  ContextoBins bins(cfg_);
  TabEmpresasAbertas tab(bins, recursos);
  ASSERT_TRUE(tab.Cria(2));
  CargaEmpresas carga(tab, cfg_, links_);
  ctx_->carga = &carga;
  LigaModulos();
  links_.aoPausar = [&](int) {
    GuardaMutex g(mtxEmpresas_);
    for (size_t i = 0; i < tab.Quantidade(); ++i) tab.Entrada(i).estadoCarga = kCargaConcluida;
  };
  Recebe(Mensagem(kClasseTransacao, 0x05, "EMP00001", "PDV00011"));
  Recebe(Mensagem(kClasseTransacao, 0x05, "EMP00002", "PDV00011"));
  EXPECT_EQ(modulosDespacho_.pedidos.size(), 2u);
  Recebe(Mensagem(kClasseTransacao, 0x05, "EMP00003", "PDV00011"));
  EXPECT_EQ(modulosDespacho_.pedidos.size(), 2u);
  ASSERT_EQ(transporte_.respostas.size(), 1u);
  EXPECT_EQ(transporte_.respostas[0].classe(), 0xFF);
  EXPECT_EQ(transporte_.respostas[0].CodigoH(), "S1");
  EXPECT_EQ(transporte_.respostas[0].TextoD(), "Falta memoria");
  EXPECT_EQ(TextosMonitor(raiz_.raiz()), std::vector<std::string>{"Erro memoria TabEmpresasAbertas"});
  Recebe(Mensagem(kClasseTransacao, 0x05, "EMP00001", "PDV00012"));
  EXPECT_EQ(modulosDespacho_.pedidos.size(), 3u);
  EXPECT_EQ(tab.Quantidade(), 2u);
}

TEST_F(CargaEmpresaTest, RecargaDeTabelas) {
  links_.aoPausar = [&](int) { ModuloResponde("EMP00001"); };
  ASSERT_EQ(Carrega("EMP00001"), ResultadoCargaEmpresa::Carregada);
  {
    GuardaMutex g(mtxEmpresas_);
    tab_.IncluiEmpresaAberta("EMP00002", {})->estadoCarga = kCargaPedida;
  }
  const size_t antes = links_.Pedidos().size();
  auto recarga = [&](const std::string& dados) {
    TravaEmpresas te(mtxEmpresas_);
    carga_.RecarregaTabelas(te, Mensagem(kClasseTransacao, 0xFE, "EMP00001", "PDV00011", dados));
    EXPECT_TRUE(te.Obtida());
  };
  struct Caso {
    const char* nome;
    std::string dados;
    size_t pedidos;
  } casos[] = {
      {"campos de 7 e 9 caracteres", std::string("EMP0000\0EMP000011\0", 18), 0},
      {"empresa que nao carregou", std::string("EMP00002\0", 9), 0},
      {"empresa desconhecida", std::string("EMP00009\0", 9), 0},
      {"menos de 9 bytes restam", "EMP00001", 0},
      {"empresa carregada", std::string("x\0EMP00001\0", 11), 3},
      {"duas vezes", std::string("EMP00001\0EMP00001\0", 18), 6},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const size_t n = links_.Pedidos().size();
    recarga(c.dados);
    EXPECT_EQ(links_.Pedidos().size() - n, c.pedidos);
  }
  EXPECT_EQ(Pedidos()[antes], "5:EMP00001/");
  EXPECT_EQ(Estado("EMP00001"), kCargaConcluida);  // unchanged
  EXPECT_EQ(Estado("EMP00002"), kCargaPedida);
}

// The service's wiring: a module's table load for an open company ends its wait (state 2)
// and puts the module's ranges into that company's entry, where the BIN decision looks;
// the reconnection lists the open entries.
TEST(CargaEmpresaLanvek, TabelaDoModuloConcluiACargaEFicaNaEmpresa) {
  RaizTemporaria raiz;
  ProcessoLanvek p;
  ASSERT_EQ(DosCreateMutexSem(nullptr, &p.mtxPedidos, 0, 0), 0u);
  ASSERT_EQ(DosCreateMutexSem(nullptr, &p.mtxEmpresas, 0, 0), 0u);
  ASSERT_TRUE(CriaTabEmpresasAbertas(p, 1000));
  p.recepcao = std::make_unique<ContextoRecepcao>(p.mtxPedidos, p.mtxEmpresas, p.audit);
  p.modulos = std::make_unique<ContextoModulos>(*p.recepcao, p.cfg, p.versao, p.bins,
                                                p.encerramento);
  p.modulos->DefineModuloAtivo(51);
  // The BIN context reaches the links and the table's mutex as the start-up wires them.
  p.modulosPorLinks = std::make_unique<ModulosPorLinks>(*p.modulos);
  p.bins.modulos = p.modulosPorLinks.get();
  p.bins.mtxEmpresas = p.mtxEmpresas;
  raiz.Escreve("config/empresas/EMP00001/TerminaisIndependentes.ini",
               "[Geral]\r\nHabilitaTratamentoTerminaisIndependentes=1\r\n[125]\r\nPDV00011=\r\n");
  {
    GuardaMutex g(p.mtxEmpresas);
    EmpresaAberta* t = nullptr;
    ASSERT_NE(p.empresasAbertas->AbreEmpresaTerminal(&t, "EMP00001", "PDV00011"), nullptr);
    ASSERT_NE(t, nullptr);
    p.empresasAbertas->ProcuraChave("EMP00001", {})->estadoCarga = kCargaPedida;
    p.empresasAbertas->IncluiEmpresaAberta("EMP00002", {})->estadoCarga = kCargaPedida;
  }
  auto carga = [](std::string_view empresa, std::string_view terminal, std::string_view faixa) {
    std::vector<uint8_t> m = Mensagem(kClasseTransacao, kFuncCargaTabelas, empresa, terminal);
    IncluiServicoResposta(m, 'y', wire::ComoBytes("1;3;"));
    IncluiServicoResposta(m, 'c', wire::ComoBytes(faixa));
    return m;
  };
  {
    GuardaMutex g(p.mtxEmpresas);
    EXPECT_EQ(CarregaBinsDinamicos(p.bins, 51, carga("EMP00001", "Lanvek01", "457600")),
              ResultadoCargaBins::Aplicada);
  }
  {
    GuardaMutex g(p.mtxEmpresas);
    EXPECT_EQ(p.empresasAbertas->ProcuraChave("EMP00001", {})->estadoCarga, kCargaConcluida);
    EXPECT_EQ(p.empresasAbertas->ProcuraChave("EMP00002", {})->estadoCarga, kCargaPedida);
  }
  // The company's own ranges, and (a company-wide load) its independent terminal's.
  EXPECT_EQ(DeterminaRedeCredito(p.bins, "4576001234567890", "EMP00001", "PDV00099"), 51);
  EXPECT_EQ(DeterminaRedeCredito(p.bins, "4576001234567890", "EMP00001", "PDV00011"), 51);
  EXPECT_EQ(DeterminaRedeCredito(p.bins, "4576001234567890", "EMP00002", "PDV00011"), 251);
  // A terminal-wide load: that terminal's entry alone.
  {
    GuardaMutex g(p.mtxEmpresas);
    EXPECT_EQ(CarregaBinsDinamicos(p.bins, 51, carga("EMP00001", "PDV00011", "411111")),
              ResultadoCargaBins::Aplicada);
  }
  EXPECT_EQ(DeterminaRedeCredito(p.bins, "4111111111111111", "EMP00001", "PDV00011"), 51);
  EXPECT_EQ(DeterminaRedeCredito(p.bins, "4111111111111111", "EMP00001", "PDV00099"), 251);

  std::vector<EmpresaAbertaCarga> abertas;
  {
    GuardaMutex g(p.mtxEmpresas);
    p.modulos->EmpresasAbertas(abertas);
  }
  ASSERT_EQ(abertas.size(), 3u);
  EXPECT_EQ(Texto(abertas[0].empresa) + "/" + Texto(abertas[0].terminal),
            std::string("EMP00001/") + std::string(8, '\0'));
  EXPECT_EQ(Texto(abertas[1].terminal), "PDV00011");
  EXPECT_EQ(Texto(abertas[2].empresa), "EMP00002");

  // The start-up step empties the table.
  LiberaTabelasEmpresas(p);
  EXPECT_EQ(p.empresasAbertas->Quantidade(), 0u);
  EXPECT_EQ(DeterminaRedeCredito(p.bins, "4576001234567890", "EMP00001", "PDV00099"), 251);
  p.modulos.reset();
  DosCloseMutexSem(p.mtxEmpresas);
  DosCloseMutexSem(p.mtxPedidos);
}

}  // namespace
}  // namespace lanvek
