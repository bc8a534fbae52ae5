// The listing drivers: which files of which companies and networks one "&Listar" reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "tests/report/relatorio_util.h"

namespace {

class Listagem : public RelatorioTeste {
 protected:
  // The day 15/12/2026 of a company, one record per file, the file told by the terminal.
  void Dia(const std::string& empresa, const std::vector<int>& redes, bool pol = true) {
    for (int rede : redes) {
      char term[16];
      std::snprintf(term, sizeof term, "PDV00%03d", rede);
      RegistroLog r = RegistroGerado(term, 48, 4, rede, "6062820000000003", "000000010000", "101500", empresa);
      if (rede == 125) r.CopiaTexto(kCampoResposta125, "000");
      g_.Grava(empresa, 2026, 12, 15, {r}, rede, "dat", true);
    }
    g_.Grava(empresa, 2026, 12, 15, {RegistroGerado("PDVDAT01", 48, 4, 51, "6062820000000003", "000000010000", "101500", empresa)});
    if (pol)
      g_.Grava(empresa, 2026, 12, 15,
               {RegistroGerado("PDVPOL01", 64, 4, 70, "", "000000010000", "101500", empresa)}, 70, "pol");
  }
  Relatorio& Pronto(const std::string& empresa = "LOJA0001") { return NoDiaGerado(empresa); }
  GeradorLogs g_;
};

}  // namespace

// Network VISA chosen on a day with network-4 and network-125 logs: the .004 log, then
// the .125 log, then the general and .pol logs, each once.
TEST_F(Listagem, RedeVisaLeO125UmaVez) {
  Dia("LOJA0001", {4, 125});
  Relatorio& r = Pronto();
  ASSERT_TRUE(r.pnl_redes_visivel);
  EXPECT_TRUE(r.TemRede4);
  EXPECT_TRUE(r.TemRede125);
  r.cb_redes.texto = "VISA";
  EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Terminais(r), (std::vector<std::string>{"PDV00004", "PDV00125", "PDVDAT01", "PDVPOL01"}));
  EXPECT_EQ(r.Totais.Todas.qtde, 4);
  EXPECT_EQ(r.DicaGrade, "Clique em cima do t\xEDtulo da coluna desejada, para ordenar o campo");
}

// Every network of one company: the general and .pol logs once, each network's own log
// in its turn.
TEST_F(Listagem, PorRedeTodosLeCadaArquivoUmaVez) {
  Dia("LOJA0001", {4, 51});
  Relatorio& r = Pronto();
  EXPECT_EQ(r.cb_redes.itens, (std::vector<std::string>{"AMEX", "HIPERCARD", "VISA", "TODOS"}));
  EXPECT_EQ(r.cb_redes.texto, "TODOS");
  EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  std::vector<std::string> t = Terminais(r);
  std::sort(t.begin(), t.end());
  EXPECT_EQ(t, (std::vector<std::string>{"PDV00004", "PDV00051", "PDVDAT01", "PDVPOL01"}));
  EXPECT_EQ(r.Totais.Todas.qtde, 4);
  EXPECT_EQ(r.cb_redes.texto, "TODOS");
}

// Every company: one company's log of a wrong version gives its message; the others are
// listed and totalled. A combo item that is no company code names no directory.
TEST_F(Listagem, TodasAsEmpresasComUmLogRuim) {
  Dia("LOJA0001", {}, false);
  const std::string ruim = GeradorLogs::Escreve("LOJA0002", "LOG_1215.dat", GeradorLogs::Cabecalho(2026, 12, 15, "0100"),
                                                InstanteLocal(2026, 12, 15, 12));
  Dia("LOJA0003", {}, false);
  Relatorio& r = Pronto("TODAS");
  r.cb_cod_empresa.itens.insert(r.cb_cod_empresa.itens.begin(), "../LOJA0001");
  ASSERT_EQ(r.cb_data_log.texto, "15/12/2026");
  dialogos_.Espera(kTituloMensagens, " Vers\xE3o incompat\xEDvel do arquivo [" + ruim + "].  - 010",
                   IconeDialogo::Erro, BotoesDialogo::Ok, RespostaDialogo::Ok);
  EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_TRUE(dialogos_.TodasMostradas());
  EXPECT_EQ(Terminais(r), (std::vector<std::string>{"PDVDAT01", "PDVDAT01"}));
  EXPECT_EQ(r.Totais.Todas.qtde, 2);
  EXPECT_EQ(r.ListBox_totais.back(), "  VENDAS VALIDAS[         2]      [          200,00]");
  EXPECT_EQ(r.cb_cod_empresa.texto, "TODAS");
  EXPECT_EQ(esperas_, (std::vector<int>{2000, 2000, 2000}));
}

// The network scan stops at the first .801 to .803 or general log; names with commas give
// each text before a comma; network 4 brings AMEX.
TEST_F(Listagem, DetectaRedes) {
  Dia("LOJA0001", {4, 51}, false);
  g_.Grava("LOJA0001", 2026, 12, 15, {RegistroGerado("PDV00801", 48, 4, 201)}, 201, "801");
  GeradorLogs::Escreve("LOJA0001", "LOG_1215.850", GeradorLogs::Cabecalho(2026, 12, 15), 0);
  Hoje(2026, 12, 17);
  Relatorio& r = Novo();
  r.NomesRedes[4] = "VISA,ELECTRON,RESTO";
  r.NomesRedes[51] = "HIPERCARD";
  r.NomesRedes[850] = "DEPOIS";
  r.cb_cod_empresa.itens = {"LOJA0001", "TODAS"};
  r.cb_cod_empresa.texto = "LOJA0001";
  r.cb_data_log.texto = "15/12/2026";
  r.Detecta_REDES();
  EXPECT_EQ(r.cb_redes.itens, (std::vector<std::string>{"AMEX", "ELECTRON", "HIPERCARD", "VISA", "TODOS"}));
  EXPECT_TRUE(r.pnl_redes_visivel);
  r.cb_cod_empresa.texto = "../LOJA0001";
  r.cb_redes.Limpa();
  r.pnl_redes_visivel = false;
  r.Detecta_REDES();
  EXPECT_TRUE(r.cb_redes.itens.empty()) << "a text that is no company code names no directory";
  EXPECT_FALSE(r.pnl_redes_visivel);
}

// The time interval holds only for the listing the interval form starts.
TEST_F(Listagem, HorarioSoNaListagemDoFormulario) {
  g_.Grava("LOJA0001", 2026, 12, 15,
           {RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", "000000010000", "090000"),
            RegistroGerado("PDV00002", 48, 4, 51, "6062820000000003", "000000010000", "150000")});
  raiz_.Escreve("config/RELZELTO.INI", "[Geral]\r\nSelecionarHorario=Sim\r\n");
  Relatorio& r = Pronto();
  EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::PedeHorario);
  EXPECT_TRUE(r.FiltroHorarioAtivo);
  // The form confirms 08:00 to 12:00 and lists.
  r.HoraInicial = "08:00:00";
  r.HoraFinal = "12:00:00";
  r.HorarioInformado = true;
  EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Terminais(r), (std::vector<std::string>{"PDV00001"}));
  EXPECT_FALSE(r.FiltroHorarioAtivo);
  // A later listing that asks no interval (the pending and summary types) lists the day.
  r.HorarioInformado = true;
  EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Terminais(r), (std::vector<std::string>{"PDV00001", "PDV00002"}));
  // A form left without listing leaves no interval behind.
  r.HorarioInformado = false;
  EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::PedeHorario);
  r.CancelaHorario();
  EXPECT_FALSE(r.FiltroHorarioAtivo);
}

TEST_F(Listagem, RegistrosInvalidosEColunaObrigatoria) {
  RegistroLog ruim = RegistroGerado("PDV00002", 48, 4);
  ruim.DefineTexto(kCampoNsuHost, "12?4");
  g_.Grava("LOJA0001", 2026, 12, 15, {RegistroGerado("PDV00001", 48, 4), ruim});
  Relatorio& r = Pronto();
  dialogos_.Espera(kTituloMensagens, "Existe(m) 1 registro(s) inv\xE1lido(s).", IconeDialogo::Nenhum,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(r.ListBox_totais.back(), "  Existe(m) 1 registro(s) invalido(s).");

  raiz_.Escreve("config/DALBRO.ini", "[TELA]\r\nCOL_HORA=_\r\nCOL_EMPRESA=_\r\nCOL_INDICE=_\r\n");
  r.ListBox2_marcados[0] = true;
  r.ListBox2_marcados[2] = true;
  EXPECT_EQ(r.ver_se_classifica(), "-Autorizador-Pdv");
  dialogos_.Espera(kTituloMensagens, "A coluna do Autorizador \xE9 obrigat\xF3ria ", IconeDialogo::Nenhum,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::SemColuna);
  raiz_.Escreve("config/DALBRO.ini", "[TELA]\r\nCOL_HORA=_\r\nCOL_AUTORIZ=_\r\nCOL_INDICE=_\r\n");
  dialogos_.Espera(kTituloMensagens, "A coluna Empresa \xE9 obrigat\xF3ria ", IconeDialogo::Nenhum,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::SemColuna);
  EXPECT_TRUE(r.cb_cod_empresa_habilitado);
}

// A read failing in the middle of one company's log ends that file with its message; the
// companies after it are listed and totalled.
TEST_F(Listagem, FalhaNoMeioDeUmLog) {
  Dia("LOJA0001", {}, false);
  g_.Grava("LOJA0002", 2026, 12, 15,
           {RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", "000000010000", "101500", "LOJA0002"),
            RegistroGerado("PDV00002", 48, 4, 51, "6062820000000003", "000000010000", "101500", "LOJA0002")});
  Dia("LOJA0003", {}, false);
  Relatorio& r = Pronto("TODAS");
  const auto original = r.LeRegistro;
  r.LeRegistro = [&](uint32_t indice, std::span<uint8_t, kTamRegistroLog> buf) {
    if (indice == 2 && r.CaminhoArquivoLog.find("LOJA0002") != std::string::npos) return EIO;
    return original(indice, buf);
  };
  dialogos_.Espera(kTituloMensagens,
                   "Arquivo [" + GeradorLogs::DiretorioEmpresa("LOJA0002") + "/LOG_1215.dat] corrompido! " +
                       " N\xE3o foi poss\xEDvel exibir todos os registros. (2 lidos) ",
                   IconeDialogo::Nenhum, BotoesDialogo::Ok, RespostaDialogo::Ok);
  EXPECT_EQ(r.BitBtn_ListarClick(), ResultadoListar::Listado);
  EXPECT_EQ(Terminais(r), (std::vector<std::string>{"PDVDAT01", "PDV00001", "PDVDAT01"}));
  EXPECT_EQ(r.Totais.Todas.qtde, 3);
}

TEST_F(Listagem, CombosEGradeVazia) {
  Dia("LOJA0001", {}, false);
  Relatorio& r = Pronto();
  const std::vector<std::string> datas = r.cb_data_log.itens;
  r.cb_data_log.Limpa();
  r.cb_cod_empresa.texto = "LOJA";  // typed, no item yet: nothing changes
  r.cb_cod_empresaChange();
  EXPECT_TRUE(r.cb_data_log.itens.empty());
  r.cb_cod_empresa.texto = "LOJA0001";
  r.cb_cod_empresaChange();
  EXPECT_EQ(r.cb_data_log.itens, datas);
  EXPECT_TRUE(r.ListBox2_habilitado);

  r.habilita_cartao();
  EXPECT_EQ(r.cb_produto.texto, "TODOS");
  EXPECT_FALSE(r.cb_produto_habilitado);
  EXPECT_TRUE(r.msk_cartao_habilitado);
  r.habilita_produto();
  EXPECT_TRUE(r.cb_produto_habilitado);
  EXPECT_FALSE(r.msk_cartao_habilitado);

  EXPECT_TRUE(r.ver_se_grade_vazia());
  r.Grade.NovaLinha();
  r.Grade.Define(2, 20, "x");
  EXPECT_TRUE(r.ver_se_grade_vazia()) << "data beyond column 19 only";
  r.Grade.Define(2, 19, "x");
  EXPECT_FALSE(r.ver_se_grade_vazia());

  r.Tabelas.CarregaTabPDV("PDV00002");
  r.Tabelas.CarregaTabPDV("PDV00001");
  r.MontaComboPdv();
  EXPECT_EQ(r.cb_ident_pdv.itens, (std::vector<std::string>{"PDV00001", "PDV00002", "TODOS"}));
  EXPECT_EQ(r.cb_ident_pdv.texto, "TODOS");
  r.IncluiProdutoCombo("VISA");
  r.IncluiProdutoCombo("VISA");
  r.IncluiProdutoCombo("");
  EXPECT_EQ(std::count(r.cb_produto.itens.begin(), r.cb_produto.itens.end(), "VISA"), 1);
}
