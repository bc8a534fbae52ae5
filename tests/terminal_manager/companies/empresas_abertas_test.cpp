// The open-company table: key order and look-ups, independent terminals, growth (and a
// growth that fails), emptying, and the dual-currency pairs. The clock and the block
// allocation are stood in for; the files and monitor messages are real, on a temporary
// product root.
#include "terminal_manager/companies/empresas_abertas.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "basico/os2/semaforo.h"
#include "tests/comum/monitor_util.h"
#include "tests/comum/raiz_util.h"

namespace lanvek {
namespace {

class RecursosTeste : public RecursosSistemaEmpresas {
 public:
  bool AlocaEntradas(std::vector<EmpresaAberta>& bloco, size_t capacidade) override {
    pedidos.push_back(capacidade);
    if (capacidade > limite) return false;
    return RecursosSistemaEmpresas::AlocaEntradas(bloco, capacidade);
  }
  uint32_t AgoraSegundos() override { return agora; }

  size_t limite = SIZE_MAX;         // a bigger block is "out of memory"
  std::vector<size_t> pedidos;      // capacities asked for
  uint32_t agora = 1700000000;
};

class TabEmpresasTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(tab_.Cria()); }

  std::string Chave(size_t i) const {
    const EmpresaAberta& e = tab_.Entrada(i);
    return std::string(e.Empresa()) + "/" + std::string(e.Terminal());
  }
  std::vector<std::string> Chaves() const {
    std::vector<std::string> c;
    for (size_t i = 0; i < tab_.Quantidade(); ++i) c.push_back(Chave(i));
    return c;
  }
  void TerminaisIndependentes(const std::string& empresa, const std::string& conteudo) {
    Escreve("config/empresas/" + empresa + "/TerminaisIndependentes.ini", conteudo);
  }
  // A rewritten file gets a write time of its own even within the clock's granularity.
  void Escreve(const std::string& relativo, const std::string& conteudo) {
    raiz_.Escreve(relativo, conteudo);
    const std::filesystem::path p = raiz_.raiz() + "/" + relativo;
    std::filesystem::last_write_time(p, std::filesystem::last_write_time(p) +
                                            std::chrono::seconds(++escritas_));
  }
  int escritas_ = 0;

  // The monitor messages written since the last `LimpaMonitor`.
  std::vector<std::string> Monitor() const {
    const std::vector<std::string> t = TextosMonitor(raiz_.raiz());
    return {t.begin() + static_cast<std::ptrdiff_t>(std::min(vistos_, t.size())), t.end()};
  }
  void LimpaMonitor() { vistos_ = TextosMonitor(raiz_.raiz()).size(); }

  RaizTemporaria raiz_;
  ConfigLanvek cfg_;
  ContextoBins bins_{cfg_};
  RecursosTeste ganchos_;
  TabEmpresasAbertas tab_{bins_, ganchos_};
  size_t vistos_ = 0;
};

TEST_F(TabEmpresasTest, OrdemDasChavesEBuscas) {
  // Bytes compared as they are: digits before capitals before small letters; the
  // company's own entry (no terminal) before its terminals.
  for (auto [e, t] : std::vector<std::pair<std::string, std::string>>{
           {"b0000001", ""}, {"B0000001", "T2"}, {"B0000001", ""}, {"A0000001", ""},
           {"B0000001", "T1"}, {"10000001", ""}})
    ASSERT_NE(tab_.IncluiEmpresaAberta(e, t), nullptr);
  EXPECT_EQ(Chaves(), (std::vector<std::string>{"10000001/", "A0000001/", "B0000001/",
                                                "B0000001/T1", "B0000001/T2", "b0000001/"}));
  // Inserting an existing key gives that entry back.
  EXPECT_EQ(tab_.IncluiEmpresaAberta("A0000001", ""), &tab_.Entrada(1));
  EXPECT_EQ(tab_.Quantidade(), 6u);
  // A new entry starts new, with the designed initial values.
  const EmpresaAberta& nova = tab_.Entrada(1);
  EXPECT_EQ(nova.estadoCarga, kCargaNova);
  ASSERT_NE(nova.bins, nullptr);
  EXPECT_EQ(nova.bins->usaVisa4.load(), -1);
  EXPECT_EQ(nova.bins->configurada.listas[0].redePadrao, -1);
  EXPECT_EQ(nova.terminaisIndependentes, -1);
  EXPECT_FALSE(nova.listaTerminais.has_value());
  EXPECT_FALSE(nova.TemEmpresaPar());
  EXPECT_EQ(nova.multiMarca, 0);

  // The codes are cut at 8 characters and at a NUL.
  EXPECT_EQ(tab_.ProcuraChave("A0000001XYZ", std::string("\0zz", 3)), &tab_.Entrada(1));
  EXPECT_EQ(tab_.ProcuraChave("B0000001", "T1"), &tab_.Entrada(3));
  EXPECT_EQ(tab_.ProcuraChave("C0000001", ""), nullptr);

  // Without a list, a terminal finds the company's own entry, never a terminal's.
  EXPECT_EQ(tab_.ProcuraEmpresaAberta("B0000001"), &tab_.Entrada(2));
  EXPECT_EQ(tab_.ProcuraEmpresaAberta("B0000001", "T1"), &tab_.Entrada(2));
  // With T1 listed, (company, T1) finds T1's entry; an unlisted terminal the company's;
  // a listed terminal whose entry does not exist yet, nothing.
  tab_.Entrada(2).listaTerminais = "T1;T3;";
  EXPECT_EQ(tab_.ProcuraEmpresaAberta("B0000001", "T1"), &tab_.Entrada(3));
  EXPECT_EQ(tab_.ProcuraEmpresaAberta("B0000001", "T2"), &tab_.Entrada(2));
  EXPECT_EQ(tab_.ProcuraEmpresaAberta("B0000001", "T3"), nullptr);
  EXPECT_EQ(tab_.ProcuraEmpresaAberta("B0000001"), &tab_.Entrada(2));
  EXPECT_EQ(tab_.ProcuraEmpresaAberta("Z0000001", "T1"), nullptr);
}

TEST_F(TabEmpresasTest, TerminaisIndependentesDoArquivoDaEmpresa) {
  TerminaisIndependentes("EMP00001",
                         "[Geral]\r\nHabilitaTratamentoTerminaisIndependentes=1\r\n"
                         "[125]\r\nPDV00011=\r\nPDV00012=1\r\n");
  EmpresaAberta* t = nullptr;
  EmpresaAberta* e = tab_.AbreEmpresaTerminal(&t, "EMP00001", "PDV00012");
  ASSERT_NE(e, nullptr);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(e->Terminal(), "");
  EXPECT_EQ(t->Terminal(), "PDV00012");
  EXPECT_EQ(e->terminaisIndependentes, 1);
  EXPECT_EQ(e->listaTerminais, "PDV00011;PDV00012;");
  EXPECT_EQ(Chaves(), (std::vector<std::string>{"EMP00001/", "EMP00001/PDV00012"}));

  // An unlisted terminal has no entry of its own; part of a listed code matches (the
  // list is searched as text).
  e = tab_.AbreEmpresaTerminal(&t, "EMP00001", "PDV00099");
  EXPECT_EQ(t, nullptr);
  ASSERT_NE(e, nullptr);
  e = tab_.AbreEmpresaTerminal(&t, "EMP00001", "DV00011");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Terminal(), "DV00011");
  // Without the out-parameter no terminal entry is made.
  tab_.AbreEmpresaTerminal(nullptr, "EMP00001", "PDV00011");
  EXPECT_EQ(tab_.ProcuraChave("EMP00001", "PDV00011"), nullptr);

  // The file is looked at again only after 300 seconds, and read again only when it
  // changed.
  TerminaisIndependentes("EMP00001",
                         "[Geral]\r\nHabilitaTratamentoTerminaisIndependentes=1\r\n[125]\r\nPDV00077=\r\n");
  ganchos_.agora += 299;
  tab_.AbreEmpresaTerminal(&t, "EMP00001", "PDV00077");
  EXPECT_EQ(t, nullptr);
  ganchos_.agora += 1;
  tab_.AbreEmpresaTerminal(&t, "EMP00001", "PDV00077");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(tab_.ProcuraEmpresaAberta("EMP00001")->listaTerminais, "PDV00077;");
  // The file removed: file time 0, no list.
  std::filesystem::remove(raiz_.raiz() + "/config/empresas/EMP00001/TerminaisIndependentes.ini");
  ganchos_.agora += 300;
  tab_.AbreEmpresaTerminal(&t, "EMP00001", "PDV00077");
  EXPECT_EQ(t, nullptr);
  EXPECT_FALSE(tab_.ProcuraEmpresaAberta("EMP00001")->listaTerminais.has_value());
}

TEST_F(TabEmpresasTest, TratamentoDesligadoNaoELidoDeNovo) {
  TerminaisIndependentes("EMP00002",
                         "[Geral]\r\nHabilitaTratamentoTerminaisIndependentes=0\r\n[125]\r\nPDV00011=\r\n");
  EmpresaAberta* t = nullptr;
  ASSERT_NE(tab_.AbreEmpresaTerminal(&t, "EMP00002", "PDV00011"), nullptr);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(tab_.ProcuraEmpresaAberta("EMP00002")->terminaisIndependentes, 0);
  TerminaisIndependentes("EMP00002",
                         "[Geral]\r\nHabilitaTratamentoTerminaisIndependentes=1\r\n[125]\r\nPDV00011=\r\n");
  ganchos_.agora += 3600;
  tab_.AbreEmpresaTerminal(&t, "EMP00002", "PDV00011");
  EXPECT_EQ(t, nullptr);
  // "********" names no directory: never independent, no file looked for.
  tab_.AbreEmpresaTerminal(&t, "********", "PDV00011");
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(tab_.ProcuraEmpresaAberta("********")->terminaisIndependentes, 0);
}

TEST_F(TabEmpresasTest, CresceDeMilEmMilGuardandoAsEntradas) {
  auto codigo = [](size_t i) {
    char c[16];
    std::snprintf(c, sizeof c, "E%07zu", i);
    return std::string(c);
  };
  for (size_t i = 0; i < 1000; ++i) {
    EmpresaAberta* e = tab_.IncluiEmpresaAberta(codigo(999 - i), "");
    ASSERT_NE(e, nullptr);
    e->estadoCarga = kCargaConcluida;
    e->chaveCartao[0] = static_cast<uint8_t>(i);
  }
  EXPECT_EQ(tab_.Capacidade(), 1000u);
  EXPECT_TRUE(Monitor().empty());
  const auto antes = tab_.Entrada(500).bins;

  ASSERT_NE(tab_.IncluiEmpresaAberta("E0000500", "PDV1"), nullptr);
  EXPECT_EQ(tab_.Capacidade(), 2000u);
  EXPECT_EQ(Monitor(), std::vector<std::string>{"TabEmpresasAbertas: 2000"});
  ASSERT_EQ(tab_.Quantidade(), 1001u);
  for (size_t i = 0; i < 1000; ++i) {
    const EmpresaAberta* e = tab_.ProcuraChave(codigo(999 - i), "");
    ASSERT_NE(e, nullptr) << i;
    EXPECT_EQ(e->estadoCarga, kCargaConcluida);
    EXPECT_EQ(e->chaveCartao[0], static_cast<uint8_t>(i));
  }
  EXPECT_EQ(tab_.ProcuraChave("E0000500", "")->bins, antes);
  EXPECT_EQ(Chave(501), "E0000500/PDV1");
}

// The bigger block cannot be had: the table keeps every entry it held (the companies
// loaded stay loaded) and only the new entry is refused.
TEST_F(TabEmpresasTest, CrescimentoQueFalhaMantemATabela) {
  ganchos_.limite = 1000;
  for (size_t i = 0; i < 1000; ++i) {
    char c[16];
    std::snprintf(c, sizeof c, "E%07zu", i);
    EmpresaAberta* e = tab_.IncluiEmpresaAberta(c, "");
    ASSERT_NE(e, nullptr);
    e->estadoCarga = kCargaConcluida;
  }
  EXPECT_EQ(tab_.IncluiEmpresaAberta("Z0000001", ""), nullptr);
  EmpresaAberta* t = reinterpret_cast<EmpresaAberta*>(1);
  EXPECT_EQ(tab_.AbreEmpresaTerminal(&t, "Z0000001", "PDV1"), nullptr);
  EXPECT_EQ(t, nullptr);
  EXPECT_EQ(Monitor(), (std::vector<std::string>{"Erro memoria TabEmpresasAbertas",
                                                        "Erro memoria TabEmpresasAbertas"}));
  EXPECT_EQ(ganchos_.pedidos, (std::vector<size_t>{1000, 2000, 2000}));
  EXPECT_EQ(tab_.Capacidade(), 1000u);
  ASSERT_EQ(tab_.Quantidade(), 1000u);
  for (size_t i = 0; i < 1000; ++i) EXPECT_EQ(tab_.Entrada(i).estadoCarga, kCargaConcluida);
  // An entry that exists is still found and opened.
  EXPECT_EQ(tab_.AbreEmpresaTerminal(&t, "E0000007", "PDV1"), &tab_.Entrada(7));

  // With memory again the table grows.
  ganchos_.limite = SIZE_MAX;
  EXPECT_NE(tab_.IncluiEmpresaAberta("Z0000001", ""), nullptr);
  EXPECT_EQ(tab_.Capacidade(), 2000u);
}

TEST_F(TabEmpresasTest, LiberaZeraEstadosOuEsvazia) {
  auto* e = tab_.IncluiEmpresaAberta("EMP00001", "");
  e->estadoCarga = kCargaConcluida;
  const std::weak_ptr<BinsEmpresa> bins = e->bins;
  tab_.IncluiEmpresaAberta("EMP00002", "")->estadoCarga = kCargaPedida;
  tab_.LiberaEmpresasAbertas(false);
  ASSERT_EQ(tab_.Quantidade(), 2u);
  EXPECT_EQ(tab_.Entrada(0).estadoCarga, kCargaNova);
  EXPECT_EQ(tab_.Entrada(1).estadoCarga, kCargaNova);
  tab_.LiberaEmpresasAbertas(true);
  EXPECT_EQ(tab_.Quantidade(), 0u);
  EXPECT_EQ(tab_.Capacidade(), 1000u);
  EXPECT_TRUE(bins.expired());
}

class DuplaMoedaTest : public TabEmpresasTest {
 protected:
  void Pares(const std::string& linhas) {
    Escreve("config/EmpresasDuplaMoeda.ini", "[EmpresasDuplaMoeda]\r\n" + linhas);
  }
  std::vector<std::string> ParesLidos() const {
    std::vector<std::string> p;
    for (const auto& [a, b] : tab_.ParesDuplaMoeda()) p.push_back(a + ":" + b);
    return p;
  }
};

TEST_F(DuplaMoedaTest, ParesAceitosERecusados) {
  struct Caso {
    const char* nome;
    std::string linhas;
    std::vector<std::string> pares;
    std::vector<std::string> monitor;  // between the first and last lines
  } casos[] = {
      {"A=B e depois B=C", "AAAAAAAA=BBBBBBBB\r\nBBBBBBBB=CCCCCCCC\r\n", {"AAAAAAAA:BBBBBBBB"},
       {"EmpresaDuplaMoeda: AAAAAAAA:BBBBBBBB",
        "EmpresaDuplaMoeda: BBBBBBBB ou CCCCCCCC repetida(s)"}},
      {"primeiro par igual aceito, depois recusado",
       "XXXXXXXX=XXXXXXXX\r\nAAAAAAAA=BBBBBBBB\r\nCCCCCCCC=CCCCCCCC\r\n",
       {"XXXXXXXX:XXXXXXXX", "AAAAAAAA:BBBBBBBB"},
       {"EmpresaDuplaMoeda: XXXXXXXX:XXXXXXXX", "EmpresaDuplaMoeda: AAAAAAAA:BBBBBBBB",
        "EmpresaDuplaMoeda: CCCCCCCC ou CCCCCCCC repetida(s)"}},
      {"repeticao sem distinguir caixa", "AAAAAAAA=BBBBBBBB\r\nCCCCCCCC=bbbbbbbb\r\n",
       {"AAAAAAAA:BBBBBBBB"},
       {"EmpresaDuplaMoeda: AAAAAAAA:BBBBBBBB",
        "EmpresaDuplaMoeda: CCCCCCCC ou bbbbbbbb repetida(s)"}},
      {"nomes e valores que nao tem 8 caracteres",
       "AAAAAAA=BBBBBBBB\r\nCCCCCCCCC=DDDDDDDD\r\nEEEEEEEE=FFFFFFF\r\nGGGGGGGG=\r\nHHHHHHHH=IIIIIIII\r\n",
       {"HHHHHHHH:IIIIIIII"},
       {"EmpresaDuplaMoeda: HHHHHHHH:IIIIIIII"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    LimpaMonitor();
    Pares(c.linhas);
    tab_.CarregaEmpresasDuplaMoeda();
    EXPECT_EQ(ParesLidos(), c.pares);
    ASSERT_GE(Monitor().size(), 2u);
    EXPECT_EQ(Monitor().front(), "Iniciou carga EmpresaDuplaMoeda");
    EXPECT_EQ(Monitor().back(), "Finalizou carga EmpresaDuplaMoeda");
    const std::vector<std::string> monitor = Monitor();
    EXPECT_EQ(std::vector<std::string>(monitor.begin() + 1, monitor.end() - 1), c.monitor);
  }
  // Both directions, exact comparison.
  Pares("AAAAAAAA=BBBBBBBB\r\n");
  tab_.CarregaEmpresasDuplaMoeda();
  EXPECT_EQ(tab_.ProcuraEmpresaDuplaMoeda("AAAAAAAA"), "BBBBBBBB");
  EXPECT_EQ(tab_.ProcuraEmpresaDuplaMoeda("BBBBBBBB"), "AAAAAAAA");
  EXPECT_EQ(tab_.ProcuraEmpresaDuplaMoeda("aaaaaaaa"), "");
  // Without the file: no pairs.
  std::filesystem::remove(raiz_.raiz() + "/config/EmpresasDuplaMoeda.ini");
  tab_.CarregaEmpresasDuplaMoeda();
  EXPECT_TRUE(tab_.ParesDuplaMoeda().empty());
}

TEST_F(DuplaMoedaTest, EntradasAcompanhamOsParesERecargaPeriodica) {
  HMTX mtx = 0;
  ASSERT_EQ(DosCreateMutexSem(nullptr, &mtx, 0, 0), 0u);
  Pares("AAAAAAAA=BBBBBBBB\r\n");
  tab_.CarregaEmpresasDuplaMoeda();
  // A new entry takes its partner at creation.
  EXPECT_EQ(tab_.IncluiEmpresaAberta("BBBBBBBB", "")->Empresa(), "BBBBBBBB");
  EXPECT_EQ(TextoCodigoAberto(tab_.ProcuraChave("BBBBBBBB", "")->empresaPar), "AAAAAAAA");
  EmpresaAberta* c = tab_.IncluiEmpresaAberta("CCCCCCCC", "");
  c->tabelasEmv[2].ultimaVerificacao = 99;
  c->tabelasEmv[2].versao = "v1";

  // The first check looks at once, but the file is the one of the last load.
  LimpaMonitor();
  tab_.VerificaEmpresasDuplaMoeda(mtx);
  EXPECT_TRUE(Monitor().empty());

  Pares("CCCCCCCC=DDDDDDDD\r\n");  // B's pair removed, C's added
  ganchos_.agora += 299;
  tab_.VerificaEmpresasDuplaMoeda(mtx);
  EXPECT_TRUE(Monitor().empty());  // not yet: 300 seconds between looks
  ganchos_.agora += 1;
  tab_.VerificaEmpresasDuplaMoeda(mtx);
  EXPECT_EQ(Monitor(),
            (std::vector<std::string>{"Iniciou carga EmpresaDuplaMoeda",
                                      "EmpresaDuplaMoeda: CCCCCCCC:DDDDDDDD",
                                      "Mudou EmpresaDuplaMoeda BBBBBBBB: removida",
                                      "Mudou EmpresaDuplaMoeda CCCCCCCC:DDDDDDDD incluida",
                                      "Finalizou carga EmpresaDuplaMoeda"}));
  EXPECT_FALSE(tab_.ProcuraChave("BBBBBBBB", "")->TemEmpresaPar());
  c = tab_.ProcuraChave("CCCCCCCC", "");
  EXPECT_EQ(TextoCodigoAberto(c->empresaPar), "DDDDDDDD");
  EXPECT_EQ(c->tabelasEmv[2].ultimaVerificacao, 0u);
  EXPECT_EQ(c->tabelasEmv[2].versao, "");

  // The file gone: the check does nothing.
  std::filesystem::remove(raiz_.raiz() + "/config/EmpresasDuplaMoeda.ini");
  LimpaMonitor();
  ganchos_.agora += 300;
  tab_.VerificaEmpresasDuplaMoeda(mtx);
  EXPECT_TRUE(Monitor().empty());
  DosCloseMutexSem(mtx);
}

// An operator may save the pair file while a reload is reading it: the next check must
// still see a change and load the new pairs.
TEST(DuplaMoedaCorrida, ArquivoGravadoDuranteARecargaEhLidoNaProxima) {
  class GanchosCorrida : public RecursosSistemaEmpresas {
   public:
    uint32_t AgoraSegundos() override { return agora; }
    uint32_t HoraArquivo(const std::string&) override {
      if (gravarNaLeitura && ++olhadas == 2) {  // the reload's own look at the file
        raiz->Escreve("config/EmpresasDuplaMoeda.ini", "[EmpresasDuplaMoeda]\nA0000001=C0000001\n");
        hora = 200;
      }
      return hora;
    }
    RaizTemporaria* raiz = nullptr;
    uint32_t agora = 1700000000, hora = 50;
    int olhadas = 0;
    bool gravarNaLeitura = false;
  };
  RaizTemporaria raiz;
  GanchosCorrida g;
  g.raiz = &raiz;
  raiz.Escreve("config/EmpresasDuplaMoeda.ini", "[EmpresasDuplaMoeda]\nA0000001=B0000001\n");
  ConfigLanvek cfg;
  ContextoBins bins(cfg);
  TabEmpresasAbertas tab(bins, g);
  ASSERT_TRUE(tab.Cria());
  tab.CarregaEmpresasDuplaMoeda();
  HMTX mtx = 0;
  ASSERT_EQ(DosCreateMutexSem(nullptr, &mtx, 0, 0), 0u);
  g.hora = 100;  // the file changed: the check reloads, and the file is saved again meanwhile
  g.gravarNaLeitura = true;
  tab.VerificaEmpresasDuplaMoeda(mtx);
  g.gravarNaLeitura = false;
  g.agora += 300;
  tab.VerificaEmpresasDuplaMoeda(mtx);
  EXPECT_EQ(tab.ProcuraEmpresaDuplaMoeda("A0000001"), "C0000001");
  DosCloseMutexSem(mtx);
}

}  // namespace
}  // namespace lanvek
