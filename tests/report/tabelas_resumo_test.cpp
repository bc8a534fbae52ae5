// The company/PDV, PDV and summary-key tables of a listing: entries and their summary
// blocks, the table limits of both editions, and the per-key counters of queries and of
// function code 192.
#include "report/log/tabelas_resumo.h"
#include "report/single_company/edicao_dalbro.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/report/registro_util.h"

namespace {

CamposRegistro Campos(const std::string& empresa, const std::string& terminal = "PDV00001") {
  CamposRegistro c;
  c.TextoEmpresa = empresa;
  c.TextoTerminal = terminal;
  return c;
}

std::string Codigo(const char* prefixo, int n) {
  char b[16];
  std::snprintf(b, sizeof b, "%s%06d", prefixo, n);
  return b;
}

TEST(TabEmpresasPdv, EntradasPorEmpresaOuPorEmpresaEPdv) {
  TabelasResumo t;
  ResumoVendas rv;
  // Companies A, B, A in a summary pass: two entries, two blocks, A found again.
  EXPECT_EQ(t.CarregaTabEmpresas(Campos("LOJA0001", "PDV00001"), ClassificaResumo{}, true, rv), 1);
  EXPECT_EQ(t.CarregaTabEmpresas(Campos("LOJA0002"), ClassificaResumo{}, true, rv), 2);
  EXPECT_EQ(t.CarregaTabEmpresas(Campos("LOJA0001", "PDV00002"), ClassificaResumo{}, true, rv), 1);
  EXPECT_EQ(t.TabEmpresasPdv, (std::vector<std::string>{"LOJA0001", "LOJA0002"}));
  EXPECT_EQ(t.ProxEmpresaPdv(), 3);
  ASSERT_EQ(rv.blocos.size(), 2u);
  EXPECT_TRUE(rv.blocos[0]->chave.empty());
  EXPECT_TRUE(rv.blocos[1]->produtos.empty());
  // A company text the extraction marked invalid is not noted.
  EXPECT_EQ(t.CarregaTabEmpresas(Campos("????????"), ClassificaResumo{}, true, rv), 0);
  EXPECT_EQ(t.ProxEmpresaPdv(), 3);

  // By PDV: one company with two terminals makes two entries; a listing pass (not a
  // summary) allocates no block.
  TabelasResumo p;
  ResumoVendas vazio;
  EXPECT_EQ(p.CarregaTabEmpresas(Campos("LOJA0001", "PDV00001"), ClassificaResumo{true}, false, vazio), 1);
  EXPECT_EQ(p.CarregaTabEmpresas(Campos("LOJA0001", "PDV00002"), ClassificaResumo{true}, false, vazio), 2);
  EXPECT_EQ(p.CarregaTabEmpresas(Campos("LOJA0001", "PDV00001"), ClassificaResumo{true}, false, vazio), 1);
  EXPECT_EQ(p.TabEmpresasPdv[1], "LOJA0001PDV00002");
  EXPECT_TRUE(vazio.blocos.empty());

  p.ZeraTabEmpresasPdv();
  EXPECT_EQ(p.ProxEmpresaPdv(), 1);
  EXPECT_EQ(p.CarregaTabEmpresas(Campos("LOJA0009"), ClassificaResumo{true}, false, vazio), 1);
}

// The last entry the edition allows is still taken and sets the flag; later new entries
// are refused and leave that entry and its block alone.
TEST(TabEmpresasPdv, UltimaEntradaMarcaExcedeuEmpresasEAsSeguintesSaoRecusadas) {
  for (const PoliticaEdicao& ed : {kEdicaoQuorvin, kEdicaoDalbro}) {
    SCOPED_TRACE(ed.entradasEmpresasPdv);
    const int limite = static_cast<int>(ed.entradasEmpresasPdv);
    TabelasResumo t(ed);
    ResumoVendas rv;
    for (int i = 1; i < limite; ++i) ASSERT_EQ(t.CarregaTabEmpresas(Campos(Codigo("LJ", i)), ClassificaResumo{}, true, rv), i);
    EXPECT_FALSE(t.ExcedeuEmpresas);
    EXPECT_EQ(t.CarregaTabEmpresas(Campos(Codigo("LJ", limite)), ClassificaResumo{}, true, rv), limite);
    EXPECT_TRUE(t.ExcedeuEmpresas);
    rv.blocos.back()->chave = Codigo("LJ", limite);

    EXPECT_EQ(t.CarregaTabEmpresas(Campos("OUTRA001"), ClassificaResumo{}, true, rv), 0);
    EXPECT_EQ(t.CarregaTabEmpresas(Campos("OUTRA002"), ClassificaResumo{}, true, rv), 0);
    EXPECT_EQ(t.EntradasRecusadas(), 2);
    EXPECT_EQ(t.TabEmpresasPdv.back(), Codigo("LJ", limite));
    ASSERT_EQ(rv.blocos.size(), static_cast<size_t>(limite));
    EXPECT_EQ(rv.blocos.back()->chave, Codigo("LJ", limite));
    // Companies already noted are still found.
    EXPECT_EQ(t.CarregaTabEmpresas(Campos(Codigo("LJ", 7)), ClassificaResumo{}, true, rv), 7);

    TabelasResumo::libera_tb_resuvendas(rv);
    EXPECT_TRUE(rv.blocos.empty());
  }
}

// The PDV combo offers the entries below ProxPdv: the last terminal the table takes sets
// TabPdvCheia and is not offered; later ones are not noted.
TEST(TabPdv, UltimoTerminalMarcaTabelaCheia) {
  for (const PoliticaEdicao& ed : {kEdicaoQuorvin, kEdicaoDalbro}) {
    SCOPED_TRACE(ed.entradasPdv);
    const int limite = static_cast<int>(ed.entradasPdv);
    TabelasResumo t(ed);
    t.CarregaTabPDV("PDV_0001");
    t.CarregaTabPDV("PDV_0001");
    t.CarregaTabPDV("????????");  // invalid terminal text
    EXPECT_EQ(t.ProxPdv, 2);
    for (int i = 2; i < limite; ++i) t.CarregaTabPDV(Codigo("PD", i));
    EXPECT_FALSE(t.TabPdvCheia);
    EXPECT_EQ(t.ProxPdv, limite);
    t.CarregaTabPDV(Codigo("PD", limite));
    EXPECT_TRUE(t.TabPdvCheia);
    EXPECT_EQ(t.TabPdv.size(), static_cast<size_t>(limite));
    EXPECT_EQ(t.TabPdv.back(), Codigo("PD", limite));
    EXPECT_EQ(t.ProxPdv, limite);
    t.CarregaTabPDV("DEPOIS01");
    EXPECT_EQ(t.TabPdv.size(), static_cast<size_t>(limite));

    t.ZeraTabPdv();
    t.TabPdvCheia = false;
    t.CarregaTabPDV("DEPOIS01");
    EXPECT_EQ(t.TabPdv, std::vector<std::string>{"DEPOIS01"});
    EXPECT_EQ(t.ProxPdv, 2);
  }
}

TEST(TabChavesResumo, ChaveReencontradaGuardaSeuIndiceEContadores) {
  TabelasResumo t;
  for (int i = 0; i < 50; ++i) EXPECT_EQ(t.IncluiChaveResumo(Codigo("LJ", i)), i);
  EXPECT_EQ(t.IncluiChaveResumo(Codigo("LJ", 3)), 3);
  EXPECT_EQ(t.IncluiChaveResumo(Codigo("LJ", 41)), 41);
  EXPECT_EQ(t.TabChavesResumo.size(), 50u);

  // The 42nd key (index 41) has counters of its own, apart from every other key's.
  RegistroLog consulta = RegistroTeste(51, 112, 4);
  t.ChaveResumoAtual = t.IncluiChaveResumo(Codigo("LJ", 41));
  t.ContaConsultas(consulta);
  RegistroLog troco = RegistroTeste(51, 192, 4);
  t.ContaTrocoPremiado(troco);
  t.ChaveResumoAtual = t.IncluiChaveResumo(Codigo("LJ", 40));
  t.ContaConsultas(RegistroTeste(51, 22, 4));
  const ContadoresChave& k41 = t.ContadoresDaChave(Codigo("LJ", 41));
  EXPECT_EQ(k41.QtdeConsultaCheque, 1);
  EXPECT_EQ(k41.ValorConsultaCheque, "10500");
  EXPECT_EQ(k41.QtdeConsultaAVS, 0);
  EXPECT_EQ(k41.QtdeTroco, 1);
  EXPECT_EQ(k41.ValorTroco, "10500");
  EXPECT_EQ(t.ContadoresDaChave(Codigo("LJ", 40)).QtdeConsultaAVS, 1);
  EXPECT_EQ(t.ContadoresDaChave(Codigo("LJ", 40)).QtdeConsultaCheque, 0);
  EXPECT_EQ(t.ContadoresDaChave("NUNCAVISTA").QtdeTroco, 0);

  t.ZeraTabChavesResumo();
  EXPECT_EQ(t.IncluiChaveResumo(Codigo("LJ", 41)), 0);
  EXPECT_EQ(t.ContadoresDaChave(Codigo("LJ", 41)).QtdeTroco, 0);
}

// Function code 192 and queries, record by record, under the current key.
TEST(ContadoresChave, ConsultasETrocoPremiado) {
  struct Caso {
    const char* nome;
    int rede, funcao, estado;
    const char* valor;  // offset 112; "" = empty
    int64_t cheque, avs, troco, trocoPend;
    const char *valorCheque, *valorTroco, *valorTrocoPend;
    bool semValor;
  } casos[] = {
      {"consulta de cheque", 51, 112, 4, "0000000012345", 1, 0, 0, 0, "12345", "0", "0", false},
      {"cheque sem valor: 1 consulta, 0 centavos", 51, 112, 4, "", 1, 0, 0, 0, "0", "0", "0", true},
      {"consulta AVS", 51, 22, 4, "0000000012345", 0, 1, 0, 0, "0", "0", "0", false},
      {"192 completa", 51, 192, 4, "0000000000700", 0, 0, 1, 0, "0", "700", "0", false},
      {"192 em 135", 51, 192, 135, "0000000000700", 0, 0, 1, 0, "0", "700", "0", false},
      {"192 pendente", 51, 192, 2, "0000000000700", 0, 0, 0, 1, "0", "0", "700", false},
      {"192 sem valor conta sem somar", 51, 192, 4, "", 0, 0, 1, 0, "0", "0", "0", false},
      {"rede 41 em 33, qualquer funcao", 41, 48, 33, "0000000000900", 0, 0, 0, 1, "0", "0", "900", false},
      {"192 em 33 noutra rede: nada", 51, 192, 33, "0000000000900", 0, 0, 0, 0, "0", "0", "0", false},
      {"13 digitos", 51, 192, 4, "9999999999999", 0, 0, 1, 0, "0", "9999999999999", "0", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    TabelasResumo t;
    t.ChaveResumoAtual = t.IncluiChaveResumo("LOJA0001");
    RegistroLog r = RegistroTeste(c.rede, c.funcao, c.estado);
    Poe(r, 112, std::string(13, '\0'));
    Poe(r, 112, c.valor);
    if (c.funcao == 112 || c.funcao == 22) t.ContaConsultas(r);
    t.ContaTrocoPremiado(r);
    const ContadoresChave& k = t.Contadores[0];
    EXPECT_EQ(k.QtdeConsultaCheque, c.cheque);
    EXPECT_EQ(k.QtdeConsultaAVS, c.avs);
    EXPECT_EQ(k.QtdeTroco, c.troco);
    EXPECT_EQ(k.QtdeTrocoPendente, c.trocoPend);
    EXPECT_EQ(k.ValorConsultaCheque, c.valorCheque);
    EXPECT_EQ(k.ValorTroco, c.valorTroco);
    EXPECT_EQ(k.ValorTrocoPendente, c.valorTrocoPend);
    EXPECT_EQ(t.ConsultaChequeSemValor, c.semValor);
  }
}

// Amounts beyond 32 bits are summed whole; the resets clear their own counters only.
TEST(ContadoresChave, SomasInteirasEZeramentos) {
  TabelasResumo t;
  t.ChaveResumoAtual = t.IncluiChaveResumo("LOJA0001");
  RegistroLog grande = RegistroTeste(51, 192, 4);
  Poe(grande, 112, "9999999999999");
  for (int i = 0; i < 3; ++i) t.ContaTrocoPremiado(grande);
  RegistroLog pend = RegistroTeste(51, 192, 2);
  t.ContaTrocoPremiado(pend);
  RegistroLog cheque = RegistroTeste(51, 112, 4);
  Poe(cheque, 112, std::string(13, '\0'));
  t.ContaConsultas(cheque);
  t.ContaConsultas(RegistroTeste(51, 22, 4));
  EXPECT_EQ(t.Contadores[0].ValorTroco, "29999999999997");
  EXPECT_EQ(t.Contadores[0].QtdeTroco, 3);

  t.ZeraValoresTroco();
  t.ZeraQtdesTroco();
  EXPECT_EQ(t.Contadores[0].ValorTroco, "0");
  EXPECT_EQ(t.Contadores[0].QtdeTroco, 0);
  EXPECT_EQ(t.Contadores[0].QtdeTrocoPendente, 1);
  t.ZeraValoresTrocoPendente();
  t.ZeraQtdesTrocoPendente();
  EXPECT_EQ(t.Contadores[0].ValorTrocoPendente, "0");
  EXPECT_EQ(t.Contadores[0].QtdeTrocoPendente, 0);
  EXPECT_EQ(t.Contadores[0].QtdeConsultaAVS, 1);
  t.ZeraContadoresConsulta();
  EXPECT_EQ(t.Contadores[0].QtdeConsultaAVS, 0);
  EXPECT_EQ(t.Contadores[0].QtdeConsultaCheque, 0);
  EXPECT_TRUE(t.ConsultaChequeSemValor);
  t.ZeraValoresConsultaCheque();
  EXPECT_FALSE(t.ConsultaChequeSemValor);
}

}  // namespace
