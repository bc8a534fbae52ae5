// Both editions on the same fixtures where the listing drivers, the filter combos, the sort
// keys, the report menu, the pending maintenance and the search differ; then what only
// the edition of one company does: its logs straight in the log directory, every company
// in them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "report/log/manutencao_pendencias.h"
#include "report/log/textos.h"
#include "report/single_company/edicao_dalbro.h"
#include "tests/report/relatorio_util.h"

namespace {

const PoliticaEdicao* const kEdicoes[] = {&kEdicaoQuorvin, &kEdicaoDalbro};

bool EhDalbro(const PoliticaEdicao& ed) { return &ed == &kEdicaoDalbro; }

class ListagemEdicao : public RelatorioTeste {
 protected:
  // The day 15/12/2026 chosen, today 17/12/2026, every company and terminal: the screen
  // as the edition's start-up leaves it for the day's logs. Quorvin shows `empresa`.
  Relatorio& NoDia(const PoliticaEdicao& ed, const std::string& empresa = "LOJA0001") {
    Hoje(2026, 12, 17);
    Relatorio& r = Novo(ed);
    r.NomesRedes[4] = "VISANET";
    r.NomesRedes[51] = "HIPERCARD";
    r.NomesRedes[125] = "VISANET";
    const std::string e = EhDalbro(ed) ? "TODAS" : empresa;
    r.cb_cod_empresa = {{e, "TODAS"}, e};
    r.cb_ident_pdv = {{"TODOS"}, "TODOS"};
    r.cb_produto = {{"TODOS"}, "TODOS"};
    r.cb_data_log = {{"15/12/2026"}, "15/12/2026"};
    return r;
  }
  // The edition's place of the day's logs: a company's directory, or the log directory.
  std::string Grava(const PoliticaEdicao& ed, const std::vector<RegistroLog>& registros,
                    const std::string& extensao = "dat", int rede = kRedeHipercard, bool porRede = false) {
    return g_.Grava(EhDalbro(ed) ? "" : "LOJA0001", 2026, 12, 15, registros, rede, extensao, porRede);
  }
  static std::string Celula(const Relatorio& r, int linha, int campo) {
    return Apara(r.Grade.Celula(linha, r.Layout.coluna[static_cast<size_t>(campo)]));
  }
  static std::vector<std::string> Coluna(const Relatorio& r, int campo) {
    std::vector<std::string> v;
    for (int l = 2; l < r.Grade.RowCount(); ++l) v.push_back(Celula(r, l, campo));
    return v;
  }
  static RegistroLog Venda(const std::string& terminal, const std::string& hora,
                           const std::string& empresa = "LOJA0001", int estado = 4) {
    return RegistroGerado(terminal, 48, estado, kRedeHipercard, "6062820000000003", "000000010500", hora, empresa);
  }

  GeradorLogs g_;
};

// What the operator reads and chooses: the sort keys, the menu's captions and the report
// name they give, the search heading.
TEST_F(ListagemEdicao, ChavesLegendasEPesquisa) {
  const struct {
    const char* caso;
    std::vector<std::string> quorvin, dalbro;
  } casos[] = {
      {"chaves", {"Autorizador", "Produto", "Pdv", "C\xF3" "d. transa\xE7\xE3o"},
       {"Empresa", "Produto", "Autorizador", "Pdv", "C\xF3" "d. transa\xE7\xE3o"}},
      {"chaves habilitadas", {"0"}, {"1"}},
      {"menu", {"Transa\xE7\xF5" "es", "&Todas as Transa\xE7\xF5" "es", "Cance&lamentos", "Co&nsulta AVS",
                "&Pr\xE9-Autoriza\xE7\xE3o", "&Compras com  &Saque", "Canc&elamentos com Saque", "&Configura TCP/IP",
                "&Negadas"},
       {"&Transa\xE7\xF5" "es", "Toda&s as Transa\xE7\xF5" "es", "Cancelament&os", "Consulta &AVS",
        "Pr\xE9-Autori&za\xE7\xE3o", "Co&mpras com Saque", "Cancelamentos com &Saque", "  Configura TCP/IP",
        "&Negadas"}},
      {"nome do relatorio", {"Co&nsulta AVS"}, {"Consulta &AVS"}},
      {"pesquisa", {"Pesquisa por NsuHost ou Valor"}, {"Pesquisa por NsuHost, Valor ou Hor\xE1rio"}},
  };
  const std::pair<const char*, const char*> itens[] = {
      {"transacoes", "Transa\xE7\xF5" "es"},      {"Todas1", "&Todas as Transa\xE7\xF5" "es"},
      {"Cancelamentos1", "Cance&lamentos"},       {"ConsultaAVS1", "Co&nsulta AVS"},
      {"PrAutorizao1", "&Pr\xE9-Autoriza\xE7\xE3o"}, {"ComprascomSaque1", "&Compras com  &Saque"},
      {"CancelamentocomSaque1", "Canc&elamentos com Saque"}, {"ConfiguraTCPIP1", "&Configura TCP/IP"},
      {"Negadas1", "&Negadas"}};
  for (const PoliticaEdicao* ed : kEdicoes) {
    const bool dalbro = EhDalbro(*ed);
    Relatorio& r = Novo(*ed);
    std::vector<std::string> menu;
    for (const auto& [nome, caption] : itens) menu.push_back(LegendaMenuEdicao(*ed, nome, caption));
    r.EscolheTipoRelatorio(12);
    const std::vector<std::string> obtidos[] = {
        r.ListBox2_itens, {r.ListBox2_habilitado ? "1" : "0"}, menu, {r.NomeRelatorio}, {ed->tituloPesquisa}};
    for (size_t i = 0; i < std::size(casos); ++i)
      EXPECT_EQ(obtidos[i], dalbro ? casos[i].dalbro : casos[i].quorvin) << casos[i].caso << (dalbro ? " Dalbro" : " Quorvin");
    EXPECT_EQ(r.ItemMarcado, 12);
  }
}

// The summary's company table full: the box of each edition, nothing changed.
TEST_F(ListagemEdicao, ResumoExcedeuEmpresas) {
  for (const PoliticaEdicao* ed : kEdicoes) {
    Relatorio& r = Novo(*ed);
    r.Tabelas.ExcedeuEmpresas = true;
    dialogos_.Espera(ed->tituloMensagens,
                     EhDalbro(*ed) ? "Excedeu numero de empresas" : "Excedeu n\xFAmero de empresas",
                     IconeDialogo::Nenhum, BotoesDialogo::Ok, RespostaDialogo::Ok);
    EXPECT_FALSE(r.Resumodevendas1Click());
    EXPECT_NE(r.TipoRelatorio, 9);
    EXPECT_TRUE(dialogos_.TodasMostradas());
  }
}

// ParamRel.cfg that cannot be written: Quorvin's box carries the program's title, Dalbro's
// the file's path.
TEST_F(ListagemEdicao, ParamRelNaoGravado) {
  for (const PoliticaEdicao* ed : kEdicoes) {
    Relatorio& r = Novo(*ed);
    r.TituloPrograma = "programa";
    r.DiretorioTrabalho = raiz_.raiz() + "/nao_existe";
    r.ed_end_tcpip = "10.0.0.1";
    dialogos_.Espera("programa", std::string(MsgConfirmaConfiguracao), IconeDialogo::Pergunta, BotoesDialogo::SimNao,
                     RespostaDialogo::Sim);
    dialogos_.Espera(EhDalbro(*ed) ? raiz_.raiz() + "/nao_existe/ParamRel.cfg" : "programa",
                     std::string(MsgErroCriacaoParametros), IconeDialogo::Erro, BotoesDialogo::Ok, RespostaDialogo::Ok);
    EXPECT_FALSE(r.bt_confirmaClick());
    EXPECT_TRUE(dialogos_.TodasMostradas());
  }
}

// A product name the listing meets again in another case or with blanks: Quorvin offers
// it once more, Dalbro does not.
TEST_F(ListagemEdicao, ProdutoNoComboUmaVez) {
  for (const PoliticaEdicao* ed : kEdicoes) {
    Relatorio& r = Novo(*ed);
    r.cb_produto.itens = {"TODOS", "HIPERCARD"};
    for (const char* nome : {"Hipercard ", "HIPERCARD", "VISA"}) r.IncluiProdutoCombo(nome);
    const std::vector<std::string> quorvin = {"HIPERCARD", "Hipercard ", "TODOS", "VISA"};
    const std::vector<std::string> dalbro = {"HIPERCARD", "TODOS", "VISA"};
    EXPECT_EQ(r.cb_produto.itens, EhDalbro(*ed) ? dalbro : quorvin);
  }
}

// The maintenance's column checks in order: Dalbro asks for the Autorizador column before
// it looks at the row, so a row that is not pending gets the box; Quorvin ignores it.
TEST_F(ListagemEdicao, PendenciaSemColunaAutorizador) {
  for (const PoliticaEdicao* ed : kEdicoes) {
    SCOPED_TRACE(ed->tituloMensagens);
    raiz_.Escreve("config/DALBRO.ini",
                  "[TELA]\r\nCOL_TERMINAL=_\r\nCOL_ESTADO=_\r\nCOL_EMPRESA=_\r\nCOL_INDICE=_\r\n");
    Grava(*ed, {Venda("PDV00001", "101500", "LOJA0001", 2)});
    Relatorio& r = NoDia(*ed);
    r.ManutenodePendncias1Click();
    ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
    ASSERT_EQ(Celula(r, 2, COL_ESTADO), "PENDENTE");
    r.Grade.Define(2, r.Layout.coluna[COL_ESTADO], "EFETUADA");
    if (EhDalbro(*ed))
      dialogos_.Espera(ed->tituloMensagens, kMsgColunaAutorizadorObrigatoria, IconeDialogo::Nenhum,
                       BotoesDialogo::Ok, RespostaDialogo::Ok);
    ManutencaoPendencias m(r);
    PendenciaLida lida;
    EXPECT_EQ(m.PreparaLinha(2, g_relogioGerador, lida),
              EhDalbro(*ed) ? PreparoPendencia::Recusada : PreparoPendencia::Ignorada);
    EXPECT_TRUE(dialogos_.TodasMostradas());
  }
}

// The networks of the day's logs: Quorvin adds "CIELO" once and offers "TODOS" (the
// listing network by network); Dalbro adds its "VISANET" once, has no "TODOS" and shows
// the last network.
TEST_F(ListagemEdicao, RedesDoDia) {
  for (const PoliticaEdicao* ed : kEdicoes) {
    SCOPED_TRACE(ed->tituloMensagens);
    const bool dalbro = EhDalbro(*ed);
    for (int rede : {4, 125, 51}) Grava(*ed, {Venda("PDV00001", "101500")}, "dat", rede, true);
    Grava(*ed, {Venda("PDV00001", "101500")});
    Relatorio& r = NoDia(*ed);
    r.Detecta_REDES();
    const std::vector<std::string> quorvin = {"AMEX", "HIPERCARD", "VISANET", "VISANET", "TODOS"};
    const std::vector<std::string> dalbroItens = {"AMEX", "HIPERCARD", "VISANET"};
    EXPECT_EQ(r.cb_redes.itens, dalbro ? dalbroItens : quorvin);
    EXPECT_EQ(r.cb_redes.texto, dalbro ? "VISANET" : "TODOS");
    EXPECT_TRUE(r.pnl_redes_visivel);
  }
}

// The PDV combo after a listing that met 3,000 terminals: Quorvin's table holds them all;
// Dalbro's holds 2,710 and the combo offers the entries below the next free one.
TEST_F(ListagemEdicao, TerminaisNoComboPdv) {
  for (const PoliticaEdicao* ed : kEdicoes) {
    Relatorio& r = NoDia(*ed);
    for (int i = 1; i <= 3000; ++i) {
      char t[16];
      std::snprintf(t, sizeof t, "P%07d", i);
      r.Tabelas.CarregaTabPDV(t);
    }
    r.MontaComboPdv();
    const size_t esperados = EhDalbro(*ed) ? 2709 : 3000;
    ASSERT_EQ(r.cb_ident_pdv.itens.size(), esperados + 1);
    EXPECT_EQ(r.cb_ident_pdv.texto, "TODOS");
    // Dalbro: "TODOS" first, the terminals in the order met; Quorvin: sorted, "TODOS" last.
    const std::vector<std::string>& v = r.cb_ident_pdv.itens;
    EXPECT_EQ(EhDalbro(*ed) ? v.front() : v.back(), "TODOS");
    EXPECT_EQ(EhDalbro(*ed) ? v.back() : v[v.size() - 2], EhDalbro(*ed) ? "P0002709" : "P0003000");
  }
}

// A day whose .pol log holds sales between those of the general log, listed without sort
// keys: Quorvin shows each file in turn; Dalbro ends in time order. With a sort key Dalbro
// keeps the key's order.
TEST_F(ListagemEdicao, DiaComPolEmOrdemDeHorario) {
  for (const PoliticaEdicao* ed : kEdicoes) {
    SCOPED_TRACE(ed->tituloMensagens);
    Grava(*ed, {Venda("PDV00010", "101500"), Venda("PDV00012", "121500")});
    Grava(*ed, {Venda("PDV00011", "111500"), Venda("PDV00013", "131500")}, "pol");
    Relatorio& r = NoDia(*ed);
    r.HorarioInformado = true;
    ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
    const std::vector<std::string> quorvin = {"PDV00010", "PDV00012", "PDV00011", "PDV00013"};
    const std::vector<std::string> dalbro = {"PDV00010", "PDV00011", "PDV00012", "PDV00013"};
    EXPECT_EQ(Coluna(r, COL_TERMINAL), EhDalbro(*ed) ? dalbro : quorvin);
    EXPECT_TRUE(dialogos_.TodasMostradas());
  }
}

// Without a .pol log of the day, nothing is sorted: the general log's order stays.
TEST_F(ListagemEdicao, DalbroSemPolFicaNaOrdemDoLog) {
  Grava(kEdicaoDalbro, {Venda("PDV00012", "121500"), Venda("PDV00010", "101500")});
  Relatorio& r = NoDia(kEdicaoDalbro);
  r.HorarioInformado = true;
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Coluna(r, COL_TERMINAL), (std::vector<std::string>{"PDV00012", "PDV00010"}));
}

// A day without logs: the network combo emptied, its panel hidden, the company combo
// back to "TODAS" alone.
TEST_F(ListagemEdicao, DalbroDiaSemLogs) {
  std::filesystem::create_directories(raiz_.raiz() + "/log");
  Relatorio& r = NoDia(kEdicaoDalbro);
  r.cb_redes = {{"HIPERCARD", "VISANET"}, "VISANET"};
  r.pnl_redes_visivel = true;
  r.cb_cod_empresa = {{"TODAS", "LOJA0001"}, "LOJA0001"};
  r.list_classifica_marcados[0] = true;
  r.cb_data_logChange();
  EXPECT_TRUE(r.cb_redes.itens.empty());
  EXPECT_EQ(r.cb_redes.texto, "");
  EXPECT_FALSE(r.pnl_redes_visivel);
  EXPECT_EQ(r.cb_cod_empresa.itens, std::vector<std::string>{"TODAS"});
  EXPECT_EQ(r.cb_cod_empresa.texto, "TODAS");
  EXPECT_FALSE(r.list_classifica_marcados[0]);
  EXPECT_TRUE(dialogos_.TodasMostradas());
}

// The arrow buttons: the selected key one place up or down, its check mark with it; the
// first goes last, the last first; up without a selection takes the first, down does
// nothing.
TEST_F(ListagemEdicao, DalbroOrdemDasChaves) {
  Relatorio& r = Novo(kEdicaoDalbro);
  const std::string cod = "C\xF3" "d. transa\xE7\xE3o";
  r.ListBox2_marcados[0] = true;  // "Empresa"
  const struct {
    const char* caso;
    int selecionado;
    bool sobe;
    std::vector<std::string> itens;
    int marcado;  // where "Empresa"'s check mark is
    int depois;
  } passos[] = {
      {"primeira sobe: vai ao fim", 0, true, {"Produto", "Autorizador", "Pdv", cod, "Empresa"}, 4, 4},
      {"sobe", 4, true, {"Produto", "Autorizador", "Pdv", "Empresa", cod}, 3, 3},
      {"desce", 3, false, {"Produto", "Autorizador", "Pdv", cod, "Empresa"}, 4, 4},
      {"ultima desce: vai ao inicio", 4, false, {"Empresa", "Produto", "Autorizador", "Pdv", cod}, 0, 0},
      {"desce sem selecao", -1, false, {"Empresa", "Produto", "Autorizador", "Pdv", cod}, 0, -1},
      {"sobe sem selecao: a primeira", -1, true, {"Produto", "Autorizador", "Pdv", cod, "Empresa"}, 4, 4},
  };
  for (const auto& p : passos) {
    r.ListBox2_selecionado = p.selecionado;
    if (p.sobe)
      r.BitBtn1Click();
    else
      r.BitBtn2Click();
    EXPECT_EQ(r.ListBox2_itens, p.itens) << p.caso;
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.ListBox2_marcados[static_cast<size_t>(i)], i == p.marcado) << p.caso << i;
    EXPECT_EQ(r.ListBox2_selecionado, p.depois) << p.caso;
  }
  // The keys in their new order make the sorted listing's key.
  r.ListBox2_marcados[0] = true;  // "Produto"
  EXPECT_EQ(r.ver_se_classifica(), "-Produto-Empresa");
}

// Sorted by "Empresa" over the log directory: one break per company; each break's totals
// read its lines' records from the file each line came from (the .pol log was read last).
TEST_F(ListagemEdicao, DalbroClassificadaPorEmpresa) {
  Grava(kEdicaoDalbro, {Venda("PDV00001", "101500", "LOJA0002"), Venda("PDV00002", "102000", "LOJA0001")});
  Grava(kEdicaoDalbro, {Venda("PDV00003", "103000", "LOJA0001")}, "pol");
  Relatorio& r = NoDia(kEdicaoDalbro);
  r.HorarioInformado = true;
  r.ListBox2_marcados[0] = true;  // "Empresa"
  ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  std::vector<std::string> cabecalhos, debitos;
  for (int l = 2; l < r.Grade.RowCount(); ++l) {
    const std::string t = r.Grade.Celula(l, 0);
    if (t.find("Classificacao por") != std::string::npos) cabecalhos.push_back(Apara(t));
    if (t.find("Todas ") != std::string::npos) debitos.push_back(Apara(t));
  }
  EXPECT_EQ(cabecalhos, (std::vector<std::string>{"Classificacao por -Empresa :   LOJA0001",
                                                  "Classificacao por -Empresa :   LOJA0002"}));
  ASSERT_EQ(debitos.size(), 2u);
  EXPECT_EQ(debitos[0].substr(0, 31), "Todas                         2");
  EXPECT_EQ(debitos[1].substr(0, 31), "Todas                         1");
  // The company combo offers the companies read, the terminals the PDV combo.
  EXPECT_EQ(r.cb_cod_empresa.itens, (std::vector<std::string>{"TODAS", "LOJA0002", "LOJA0001"}));
}

// The company combo from the companies noted: with "PDV" ticked in "Classifica Por" each
// entry is company and terminal, and a company is offered once.
TEST_F(ListagemEdicao, DalbroComboEmpresa) {
  Relatorio& r = NoDia(kEdicaoDalbro);
  r.Tabelas.TabEmpresasPdv = {"LOJA0001PDV00001", "LOJA0001PDV00002", "", "LOJA0002PDV00001"};
  r.list_classifica_marcados[0] = true;
  r.MontaComboEmpresa();
  EXPECT_EQ(r.cb_cod_empresa.itens, (std::vector<std::string>{"TODAS", "LOJA0001", "LOJA0002"}));
  EXPECT_EQ(r.cb_cod_empresa.texto, "TODAS");
  r.list_classifica_marcados[0] = false;
  r.Tabelas.TabEmpresasPdv = {"LOJA0001", "LOJA0002"};
  r.MontaComboEmpresa();
  EXPECT_EQ(r.cb_cod_empresa.itens, (std::vector<std::string>{"TODAS", "LOJA0001", "LOJA0002"}));
}

// The pending maintenance of a row listed without an Empresa column: refused by Quorvin
// with its box; Dalbro reads the record from the row's own log and checks it is the row's
// (its company is the row's hidden cell).
TEST_F(ListagemEdicao, PendenciaSemColunaEmpresa) {
  for (const PoliticaEdicao* ed : kEdicoes) {
    SCOPED_TRACE(ed->tituloMensagens);
    const bool dalbro = EhDalbro(*ed);
    raiz_.Escreve("config/DALBRO.ini",
                  "[TELA]\r\nCOL_TERMINAL=_\r\nCOL_NSUZELTO=_\r\nCOL_ESTADO=_\r\nCOL_AUTORIZ=_\r\nCOL_INDICE=_\r\n");
    Grava(*ed, {Venda("PDV00001", "101500", "LOJA0001", 4), Venda("PDV00002", "102000", "LOJA0001", 2)});
    Relatorio& r = NoDia(*ed);
    r.ManutenodePendncias1Click();
    ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
    int linha = 0;
    for (int l = 2; l < r.Grade.RowCount(); ++l)
      if (Celula(r, l, COL_TERMINAL) == "PDV00002") linha = l;
    ASSERT_GE(linha, 2);
    ASSERT_EQ(Celula(r, linha, COL_ESTADO), "PENDENTE");
    if (!dalbro)
      dialogos_.Espera(ed->tituloMensagens, kMsgColunaEmpresaObrigatoria, IconeDialogo::Nenhum, BotoesDialogo::Ok,
                       RespostaDialogo::Ok);
    ManutencaoPendencias m(r);
    PendenciaLida lida;
    EXPECT_EQ(m.PreparaLinha(linha, g_relogioGerador, lida),
              dalbro ? PreparoPendencia::Pronta : PreparoPendencia::Recusada);
    EXPECT_TRUE(dialogos_.TodasMostradas());
    if (!dalbro) continue;
    EXPECT_EQ(TextoAte(lida.registro.Campo(kCampoTerminal), 8), "PDV00002");
    EXPECT_EQ(lida.caminho, r.Grade.ArquivoDaLinha(linha));
    ASSERT_TRUE(m.MontaRequisicao(lida, false));
    EXPECT_EQ(m.Area.empresa, "LOJA0001");

    // The same row whose log now holds another company's record at that place is refused.
    {
      std::fstream f(lida.caminho, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(lida.indice * kTamRegistroLog + kCampoEmpresa.offset));
      f.write("LOJA0009", 8);
    }
    dialogos_.Espera(ed->tituloMensagens, kMsgErroLeituraArquivo, IconeDialogo::Nenhum, BotoesDialogo::Ok,
                     RespostaDialogo::Ok);
    EXPECT_EQ(m.PreparaLinha(linha, g_relogioGerador, lida), PreparoPendencia::Recusada);
    // A log whose header is of another version is never settled from.
    {
      std::fstream f(lida.caminho, std::ios::in | std::ios::out | std::ios::binary);
      f.seekp(static_cast<std::streamoff>(lida.indice * kTamRegistroLog + kCampoEmpresa.offset));
      f.write("LOJA0001", 8);
      f.seekp(static_cast<std::streamoff>(kOffVersaoLog));
      f.write("021", 3);
    }
    dialogos_.Espera(ed->tituloMensagens, kMsgErroLeituraArquivo, IconeDialogo::Nenhum, BotoesDialogo::Ok,
                     RespostaDialogo::Ok);
    EXPECT_EQ(m.PreparaLinha(linha, g_relogioGerador, lida), PreparoPendencia::Recusada);
    EXPECT_TRUE(dialogos_.TodasMostradas());
  }
}

// A search by host NSU with a company chosen: Dalbro keeps only that company's records
// (its logs hold every company's), "TODAS" finds every one; Quorvin's search is the
// company directory's.
TEST_F(ListagemEdicao, DalbroPesquisaPelaEmpresa) {
  RegistroLog a = Venda("PDV00001", "101500", "LOJA0001");
  RegistroLog b = Venda("PDV00002", "102000", "LOJA0002");
  a.DefineTexto(kCampoNsuHost, "123456789");
  b.DefineTexto(kCampoNsuHost, "123456789");
  Grava(kEdicaoDalbro, {a, b});
  const struct {
    const char* empresa;
    std::vector<std::string> terminais;
  } casos[] = {
      {"LOJA0001", {"PDV00001"}},
      {"loja0002", {"PDV00002"}},  // upper-cased by "&Listar"
      {"LOJA0003", {}},
      {"TODAS", {"PDV00001", "PDV00002"}},
  };
  for (const auto& c : casos) {
    Relatorio& r = NoDia(kEdicaoDalbro);
    r.HorarioInformado = true;
    r.Pesquisar1Click();
    r.Pesquisa.Tipo = TipoPesquisa::NsuHost;
    r.Pesquisa.NsuHost = "123456789";
    r.cb_cod_empresa.texto = c.empresa;
    ASSERT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
    EXPECT_EQ(Coluna(r, COL_TERMINAL), c.terminais) << c.empresa;
  }
}

}  // namespace
