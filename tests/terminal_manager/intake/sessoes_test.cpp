#include "terminal_manager/intake/sessoes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <vector>

namespace {

CodigoPdv Codigo(std::string_view texto) {
  CodigoPdv c{};
  std::copy_n(texto.begin(), std::min(texto.size(), c.size()), c.begin());
  return c;
}

ChaveSessaoPdv Chave(std::string_view empresa, std::string_view terminal, int32_t reentrada = 0) {
  return {Codigo(empresa), Codigo(terminal), reentrada};
}

class SessoesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(DosCreateMutexSem(nullptr, &mtx_, 0, 0), 0u); }
  void TearDown() override { DosCloseMutexSem(mtx_); }

  // Looks a terminal up the way the intake does and gives the entry its socket.
  int Usa(TabSessoesPdv& tab, const ChaveSessaoPdv& chave, IdConexao conexao,
          ResultadoSessao esperado = ResultadoSessao::Nova, IdConexao fecharEsperado = kSemConexao,
          bool mantem = false) {
    TravaPedidos t(mtx_);
    int indice = -1;
    IdConexao fechar = 0;
    EXPECT_EQ(tab.ProcuraOuCria(t, chave, conexao, mantem, indice, fechar), esperado);
    EXPECT_EQ(fechar, fecharEsperado);
    if (indice >= 0) {
      SessaoPdv& s = tab.Entrada(t, indice);
      s.empresa = chave.empresa;
      s.terminal = chave.terminal;
      s.moduloReentrada = chave.moduloReentrada;
      s.conexao = conexao;
    }
    return indice;
  }

  HMTX mtx_ = 0;
};

TEST_F(SessoesTest, MesmaIdentidadeReusaEntradaOutrasGanhamEntradaPropria) {
  TabSessoesPdv tab(mtx_);
  EXPECT_EQ(tab.Capacidade(), kMaxSessoesPdv);
  const int a = Usa(tab, Chave("00000001", "00000011"), 5);
  const int b = Usa(tab, Chave("00000001", "00000012"), 6);
  const int c = Usa(tab, Chave("00000002", "00000011"), 7);
  // A re-entry request with the same codes as a terminal is a session of its own.
  const int d = Usa(tab, Chave("00000001", "00000011", 40), kSemConexao);
  EXPECT_EQ((std::vector<int>{a, b, c, d}), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(Usa(tab, Chave("00000001", "00000011"), 5, ResultadoSessao::Encontrada), a);
  EXPECT_EQ(Usa(tab, Chave("00000001", "00000011", 40), kSemConexao, ResultadoSessao::Encontrada), d);
  TravaPedidos t(mtx_);
  EXPECT_EQ(tab.Usadas(t), 4);
}

TEST_F(SessoesTest, NovaConexaoDoMesmoTerminalFechaAAntigaSalvoExcecoes) {
  TabSessoesPdv tab(mtx_);
  const ChaveSessaoPdv k = Chave("00000001", "00000011");
  Usa(tab, k, 5);
  // Back on connection 9: connection 5 must be closed.
  Usa(tab, k, 9, ResultadoSessao::Encontrada, 5);
  // Old sockets stay open (file mode, NaoLiberaSocketPdv).
  Usa(tab, k, 12, ResultadoSessao::Encontrada, kSemConexao, true);
  // Same connection again, or an entry that had lost its connection: nothing to close.
  Usa(tab, k, 12, ResultadoSessao::Encontrada);
  tab.LiberaSessoesConexao(12);
  Usa(tab, k, 13, ResultadoSessao::Encontrada);
}

TEST_F(SessoesTest, TabelaCheiaReusaOPrimeiroLivreOuRecusa) {
  TabSessoesPdv tab(mtx_, 3);
  Usa(tab, Chave("00000001", "00000001"), 1);
  Usa(tab, Chave("00000001", "00000002"), 2);
  Usa(tab, Chave("00000001", "00000003"), 3);
  {
    TravaPedidos t(mtx_);
    tab.Entrada(t, 2).salvos.data[0] = '1';
  }
  tab.LiberaSessoesConexao(3);
  tab.LiberaSessoesConexao(2);
  // Full: the first free entry found (1) is cleared and taken; the count stays.
  EXPECT_EQ(Usa(tab, Chave("00000001", "00000004"), 4), 1);
  {
    TravaPedidos t(mtx_);
    EXPECT_EQ(tab.Usadas(t), 3);
  }
  EXPECT_EQ(Usa(tab, Chave("00000001", "00000005"), 5), 2);
  {
    TravaPedidos t(mtx_);
    EXPECT_TRUE(tab.Entrada(t, 2).salvos.Vazio());  // cleared before reuse
  }
  // No free entry left: not served.
  EXPECT_EQ(Usa(tab, Chave("00000001", "00000006"), 6, ResultadoSessao::TabelaCheia), -1);
  // A known terminal is still found.
  EXPECT_EQ(Usa(tab, Chave("00000001", "00000001"), 1, ResultadoSessao::Encontrada), 0);
}

TEST_F(SessoesTest, EntradaDeArquivoSemSocketContaComoLivreSoQuandoSemReentrada) {
  TabSessoesPdv tab(mtx_, 2);
  Usa(tab, Chave("00000001", "00000001"), kSemConexao);      // file interface: free by the rule
  Usa(tab, Chave("00000001", "00000002", 7), kSemConexao);   // re-entry module: in use
  EXPECT_EQ(Usa(tab, Chave("00000001", "00000003"), 3), 0);
  EXPECT_EQ(Usa(tab, Chave("00000001", "00000004"), 4, ResultadoSessao::TabelaCheia), -1);
}

TEST_F(SessoesTest, SessaoDaRespostaDeModulo) {
  TabSessoesPdv tab(mtx_);
  const ChaveSessaoPdv terminal = Chave("00000001", "00000011");
  Usa(tab, terminal, 5);                                      // 0
  Usa(tab, Chave("00000001", "00000011", 40), kSemConexao);    // 1
  Usa(tab, Chave("00000002", "00000011"), 6);                 // 2
  TravaPedidos t(mtx_);
  const auto& e = terminal.empresa;
  const auto& n = terminal.terminal;
  EXPECT_EQ(tab.ProcuraSessaoResposta(t, e, n, false, false), 0);  // no re-entry reader
  EXPECT_EQ(tab.ProcuraSessaoResposta(t, e, n, true, false), 1);   // re-entry candidate
  EXPECT_EQ(tab.ProcuraSessaoResposta(t, e, n, true, true), 0);    // class 0 / 0x0F: own
  EXPECT_EQ(tab.ProcuraPrimeira(t, e, n), 0);
  const CodigoPdv outro = Codigo("00000099");
  EXPECT_EQ(tab.ProcuraSessaoResposta(t, e, outro, true, false), -1);
  EXPECT_EQ(tab.ProcuraPrimeira(t, e, outro), -1);

  LiberaSessaoReentrada(t, tab.Entrada(t, 1));
  EXPECT_TRUE(tab.Entrada(t, 1).Livre());
  EXPECT_EQ(tab.Entrada(t, 1).terminal[0], 0);
  EXPECT_EQ(tab.ProcuraSessaoResposta(t, e, n, true, false), 0);
}

// The lookups go through an index: changes made through the references the table
// hands out (the establishment reply's "********", a re-entry release, a closed
// connection) must reach it, in the same scope and in later ones.
TEST_F(SessoesTest, IndiceSegueMudancasFeitasPelasReferencias) {
  TabSessoesPdv tab(mtx_);
  EXPECT_EQ(Usa(tab, Chave("EMP00001", "PDV00001"), 7), 0);
  EXPECT_EQ(Usa(tab, Chave("EMP00001", "PDV00002"), 7), 1);
  EXPECT_EQ(Usa(tab, Chave("EMP00002", "PDV00001"), 8), 2);
  {
    TravaPedidos t(mtx_);
    tab.Entrada(t, 0).empresa = Codigo("********");
  }
  {
    TravaPedidos t(mtx_);
    EXPECT_EQ(tab.ProcuraPrimeira(t, Codigo("********"), Codigo("PDV00001")), 0);
    EXPECT_EQ(tab.ProcuraPrimeira(t, Codigo("EMP00001"), Codigo("PDV00001")), -1);
    EXPECT_EQ(tab.ProcuraSessaoResposta(t, Codigo("EMP00002"), Codigo("PDV00001"), false, false), 2);
  }
  // The terminal's next message no longer matches the rewritten entry.
  EXPECT_EQ(Usa(tab, Chave("EMP00001", "PDV00001"), 9), 3);

  tab.LiberaSessoesConexao(7);
  {
    TravaPedidos t(mtx_);
    EXPECT_EQ(tab.Entrada(t, 0).conexao, kSemConexao);
    EXPECT_EQ(tab.Entrada(t, 1).conexao, kSemConexao);
    EXPECT_EQ(tab.Entrada(t, 2).conexao, 8);
  }
  // Back on a new connection: its entry again, and nothing left to close.
  EXPECT_EQ(Usa(tab, Chave("EMP00001", "PDV00002"), 10, ResultadoSessao::Encontrada), 1);
  tab.LiberaSessoesConexao(7);  // a number already released touches nothing
  {
    TravaPedidos t(mtx_);
    EXPECT_EQ(tab.Entrada(t, 1).conexao, 10);
  }

  // Many terminals, each finds its own entry; a walk over all of them (more than the
  // table keeps a list of) still reaches the index.
  for (int i = 0; i < 300; ++i) {
    char terminal[9];
    std::snprintf(terminal, sizeof terminal, "T%07d", i);
    EXPECT_EQ(Usa(tab, Chave("EMP00003", terminal), 100 + i), 4 + i);
  }
  {
    TravaPedidos t(mtx_);
    for (int i = 4; i < tab.Usadas(t); ++i) tab.Entrada(t, i).empresa = Codigo("EMP00004");
  }
  TravaPedidos t(mtx_);
  for (int i = 0; i < 300; i += 37) {
    char terminal[9];
    std::snprintf(terminal, sizeof terminal, "T%07d", i);
    EXPECT_EQ(tab.ProcuraPrimeira(t, Codigo("EMP00004"), Codigo(terminal)), 4 + i);
    EXPECT_EQ(tab.ProcuraPrimeira(t, Codigo("EMP00003"), Codigo(terminal)), -1);
  }
}

TEST_F(SessoesTest, TravaDeOutroMutexEFalhaDoPrograma) {
  HMTX outro = 0;
  ASSERT_EQ(DosCreateMutexSem(nullptr, &outro, 0, 0), 0u);
  TabSessoesPdv tab(mtx_);
  EXPECT_DEATH(
      {
        TravaPedidos t(outro);
        tab.Usadas(t);
      },
      "");
  DosCloseMutexSem(outro);
}

}  // namespace
