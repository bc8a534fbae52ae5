// Both editions on the same fixtures where their tables, extension files, totals panel,
// page headers and captions differ: each case gives what the multi-company edition
// (Quorvin) and the single-company edition (Dalbro) make of it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "report/log/envio_ftp.h"
#include "report/log/painel_totais.h"
#include "report/log/passos_listagem.h"
#include "report/log/saida_arquivo.h"
#include "report/single_company/edicao_dalbro.h"
#include "tests/report/registro_util.h"
#include "tests/report/relatorio_util.h"

namespace {

const PoliticaEdicao* const kEdicoes[] = {&kEdicaoQuorvin, &kEdicaoDalbro};

bool Dalbro(const PoliticaEdicao* ed) { return ed == &kEdicaoDalbro; }
const char* Nome(const PoliticaEdicao* ed) { return Dalbro(ed) ? "Dalbro" : "Quorvin"; }

template <typename T>
struct Caso {
  const char* caso;
  T quorvin, dalbro;
  const T& De(const PoliticaEdicao* ed) const { return Dalbro(ed) ? dalbro : quorvin; }
};

// A record of `rede` whose extension record is number `numero`.
RegistroLog ComExtensao(int rede, uint16_t numero, int funcao = 48) {
  RegistroLog r = RegistroTeste(rede, funcao);
  r.DefineByte(kCampoComplemento, static_cast<uint8_t>(numero & 0xFF));
  r.Bytes()[kCampoComplemento.offset + 1] = static_cast<uint8_t>(numero >> 8);
  return r;
}

// An extension record of `tamanho` bytes holding `produto` at its start.
std::string Extensao(size_t tamanho, const std::string& produto) {
  std::string r(tamanho, '\0');
  r.replace(0, produto.size(), produto);
  return r;
}

void Escreve(const std::string& caminho, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(caminho).parent_path());
  std::ofstream(caminho, std::ios::binary | std::ios::trunc) << bytes;
}

// The lines a header or writer puts out, as a file would hold them.
class SaidaTexto : public SaidaLinhas {
 public:
  bool imprime_linha(std::string_view linha, bool fimDeLinha) override {
    bytes.append(linha);
    if (fimDeLinha) bytes += "\r\n";
    return true;
  }
  std::string bytes;
};

class PainelFalso : public PainelEnvio {
 public:
  void MostraEnviando() override {}
  void EscondeEnviando() override {}
};

class TabelasEdicao : public RelatorioTeste {
 protected:
  static RegistroLog Compra(const std::string& nsuHost) {
    RegistroLog r = RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", "000000010000");
    r.DefineTexto(kCampoNsuHost, nsuHost);
    return r;
  }
  static RegistroLog Cancela(const std::string& doc) {
    RegistroLog r = RegistroGerado("PDV00001", 54, 4, 51, "6062820000000003", "000000010000");
    r.DefineTexto(kCampoNsuHost, "999000");
    r.DefineTexto(kCampoCodigoProcessamento, "200000");
    r.DefineTexto(kCampoDocumentoCancelado, doc);
    return r;
  }
  // A run of the edition with a grid holding one row (the totals step skips an empty grid).
  Relatorio& ComGrade(const PoliticaEdicao& ed, int tipo) {
    Relatorio& r = Novo(ed);
    r.TipoRelatorio = tipo;
    ::monta_titulos_grade(r);
    r.Grade.Define(r.Grade.NovaLinha(), 0, "x");
    return r;
  }
  // Every record of `arquivo` through the cancellation bookkeeping, as the loop feeds it.
  static void ProcuraEmTodos(ExecucaoListagem& ex, const std::string& arquivo) {
    ex.CaminhoArquivoLog = arquivo;
    ArquivoLogLeitura log;
    ASSERT_EQ(log.Abre(CaminhoResolvido(arquivo), true), 0);
    for (uint32_t i = 1; log.LeRegistro(i, ex.BufferRegistro.Bytes()) == 0; ++i) {
      ex.LidosRegistro = kTamRegistroLog;
      ex.Avaliado.Reavalia();
      ExtraiDocCancelado(ex.BufferRegistro, ex.Campos);
      ::AcumulaTotais(ex);
      ::ProcuraCancelamento(ex);
    }
  }
  GeradorLogs g_;
};

}  // namespace

// The terminal column's built-in title, at the width of the other edition's title.
TEST_F(TabelasEdicao, TituloDaColunaTerminal) {
  const Caso<std::string> titulo{"titulo", "Idendific. ", "Identific. "};
  for (const PoliticaEdicao* ed : kEdicoes) {
    SCOPED_TRACE(Nome(ed));
    std::filesystem::remove(raiz_.raiz() + "/config/DALBRO.ini");
    Relatorio& r = Novo(*ed);
    ::monta_titulos_grade(r);
    const int c = r.Layout.coluna[COL_TERMINAL];
    EXPECT_EQ(r.Grade.Celula(0, c), titulo.De(ed));
    EXPECT_EQ(r.Grade.Celula(1, c), "PDV");
    EXPECT_EQ(r.Layout.larguras[static_cast<size_t>(c)], 4 * 23);
    EXPECT_EQ(TabColunas(*ed)[COL_TERMINAL], "COL_TERMINAL    =_ " + titulo.De(ed) + "PDV");
    // The other edition's spelling is no title of this one.
    EXPECT_EQ(define_width_grade(Dalbro(ed) ? "Idendific. PDV" : "Identific. PDV", *ed), 0);
  }
}

// 400 cancellations of one log, each after its purchase: every one is searched, matched
// and kept by the totals step in both editions (the tables grow; nothing is left out
// past a fixed count).
TEST_F(TabelasEdicao, QuatrocentosCancelamentos) {
  std::vector<RegistroLog> dia;
  for (int i = 0; i < 400; ++i) {
    dia.push_back(Compra(std::to_string(100000 + i)));
    dia.push_back(Cancela(std::to_string(100000 + i)));
  }
  const std::string arquivo = g_.Grava("LOJA0001", 2026, 12, 15, dia);
  ASSERT_FALSE(arquivo.empty());
  for (const PoliticaEdicao* ed : kEdicoes) {
    SCOPED_TRACE(Nome(ed));
    Relatorio& r = ComGrade(*ed, 2);
    ProcuraEmTodos(r, arquivo);
    ::trata_totais(r);
    ::mostra_totais(r);
    EXPECT_EQ(r.Cancelamentos.QtdeCancelamentos, 400);
    ASSERT_EQ(r.Cancelamentos.casados.size(), 400u);
    EXPECT_EQ(r.Cancelamentos.casados.back().doc, "100399");
    EXPECT_EQ(r.Cancelamentos.TotalCancelamentosCasados, "4000000");
    ASSERT_EQ(r.ListBox_totais.size(), 4u);
    EXPECT_EQ(r.ListBox_totais[2], "  Cancelamentos [       400]      [       40.000,00]");
    EXPECT_EQ(r.ListBox_totais[3], "  VENDAS VALIDAS[         0]      [            0,00]");
  }
}

// No cancellation left counted while an amount is still noted: the single-company
// edition's totals step makes their amount "0", so the panels' "Cancelamentos" line
// reads a count of 0 and 0,00.
TEST_F(TabelasEdicao, QtdeCancelamentosEmZero) {
  const Caso<std::string> total{"TotalCancelamentosCasados", "5000", "0"};
  const Caso<std::string> linha{"Cancelamentos", "  Cancelamentos [         0]      [           50,00]",
                                "  Cancelamentos [         0]      [            0,00]"};
  for (const PoliticaEdicao* ed : kEdicoes) {
    for (int tipo : {2, 3, 4, 16, 17}) {
      SCOPED_TRACE(std::string(Nome(ed)) + " tipo " + std::to_string(tipo));
      Relatorio& r = ComGrade(*ed, tipo);
      r.Cancelamentos.casados.push_back({"000123456", "5000", "", 0, true});
      r.Cancelamentos.QtdeCancelamentos = 0;
      ::trata_totais(r);
      EXPECT_EQ(r.Cancelamentos.TotalCancelamentosCasados, total.De(ed));
      ::mostra_totais(r);
      EXPECT_NE(std::find(r.ListBox_totais.begin(), r.ListBox_totais.end(), linha.De(ed)), r.ListBox_totais.end());
    }
  }
}

// Before each company of an every-company listing the multi-company edition closes the
// company's cancellations; one log directory of every company keeps them to the end.
TEST_F(TabelasEdicao, CancelamentosPorEmpresa) {
  const Caso<size_t> casados{"casados", 0, 1};
  const Caso<std::string> anteriores{"TotalAnteriores", "10000", "0"};
  for (const PoliticaEdicao* ed : kEdicoes) {
    SCOPED_TRACE(Nome(ed));
    Relatorio& r = Novo(*ed);
    r.Cancelamentos.casados.push_back({"000123456", "10000", "", 0, true});
    r.Cancelamentos.QtdeCancelamentos = 1;
    ::ZeraVariaveisCancelamento(r);
    EXPECT_EQ(r.Cancelamentos.casados.size(), casados.De(ed));
    EXPECT_EQ(r.Cancelamentos.TotalAnteriores, anteriores.De(ed));
    EXPECT_EQ(r.Cancelamentos.QtdeCancelamentos, 1);
  }
}

// Where the extension files lie and how they read: by company, or in the log directory
// itself for the date alone (the company text never names a path there); the .v41 file
// stands in for a missing .125 only in the multi-company edition; the single-company
// edition reads 2,312 bytes of a .125 record and names an empty .005 text "REDECARD".
TEST_F(TabelasEdicao, ArquivosDeExtensao) {
  const std::string log = raiz_.raiz() + "/log";
  const std::string empresa = log + "/Empresas/LOJA0001";
  for (const std::string& dir : {log, empresa})
    Escreve(dir + "/EXT_1215.V41", Extensao(745, "DO V41"));
  const Caso<std::string> semO125{".125 ausente, .v41 presente", "DO V41", "Cielo"};
  const Caso<std::string> caminho125{"caminho", empresa + "/ext_1215.125", log + "/ext_1215.125"};
  const Caso<std::string> cortado{"registro inteiro so nos 745 bytes", "CORTADO", ""};
  const Caso<std::string> todas{"empresa TODAS", "Cielo", "PRIMEIRO"};
  const Caso<std::string> vazio005{".005 de texto vazio", "", "REDECARD"};
  for (const PoliticaEdicao* ed : kEdicoes) {
    SCOPED_TRACE(Nome(ed));
    for (const std::string& dir : {log, empresa}) {
      std::filesystem::remove(dir + "/ext_1215.125");
      std::filesystem::remove(dir + "/ext_1215.005");
    }
    Relatorio& r = Novo(*ed);
    r.cb_cod_empresa.texto = "LOJA0001";
    r.cb_data_log.texto = "15/12/2026";
    LeitorExtensoes& l = r.LeitorExt;
    CamposRegistro c;
    l.NovoRegistro(ComExtensao(51, 0), c);
    EXPECT_EQ(l.NomeProdutoExt125(ComExtensao(125, 0), c), semO125.De(ed)) << semO125.caso;

    const std::string dir = Dalbro(ed) ? log : empresa;
    Escreve(dir + "/ext_1215.125", Extensao(2314, "PRIMEIRO") + Extensao(2314, "CORTADO").substr(0, 2000));
    l.NovoRegistro(ComExtensao(51, 0), c);
    EXPECT_EQ(l.NomeProdutoExt125(ComExtensao(125, 0), c), "PRIMEIRO");
    EXPECT_EQ(l.ArquivoExtensao, caminho125.De(ed));
    l.NovoRegistro(ComExtensao(51, 0), c);
    EXPECT_EQ(l.NomeProdutoExt125(ComExtensao(125, 1), c), cortado.De(ed)) << cortado.caso;

    r.cb_cod_empresa.texto = "TODAS";
    l.NovoRegistro(ComExtensao(51, 0), c);
    EXPECT_EQ(l.NomeProdutoExt125(ComExtensao(125, 0), c), todas.De(ed)) << todas.caso;

    r.cb_cod_empresa.texto = "LOJA0001";
    Escreve(dir + "/ext_1215.005", Extensao(324, "") + Extensao(324, "ELO") + Extensao(324, ""));
    EXPECT_EQ(l.NomeProdutoExt005(ComExtensao(5, 1)), "ELO");
    EXPECT_EQ(l.NomeProdutoExt005(ComExtensao(5, 2)), vazio005.De(ed)) << vazio005.caso;
  }
}

// Without CSU.INI a network-58 record's authorizer and product read "CSU" in both.
TEST_F(TabelasEdicao, SemCsuIni) {
  for (const PoliticaEdicao* ed : kEdicoes) {
    SCOPED_TRACE(Nome(ed));
    Relatorio& r = Novo(*ed);
    CamposRegistro c;
    r.Ganchos.DeterminaNomeProduto(RegistroTeste(58, 48), c);
    EXPECT_EQ(c.NomeAutorizador, "CSU");
    EXPECT_EQ(c.NomeProduto, "CSU");
  }
}

// The company/PDV table: the edition's last entry is still taken and sets
// ExcedeuEmpresas; a further company is refused (its block too).
TEST_F(TabelasEdicao, UltimaEntradaDeEmpresas) {
  const Caso<bool> cheia2709{"2.709 entradas", false, false};
  const Caso<bool> cheia2710{"2.710 entradas", false, true};
  const Caso<int32_t> entrada2711{"2.711a empresa", 2711, 0};
  const Caso<size_t> blocos{"blocos", 2711, 2710};
  for (const PoliticaEdicao* ed : kEdicoes) {
    SCOPED_TRACE(Nome(ed));
    TabelasResumo t(*ed);
    ResumoVendas resumo;
    CamposRegistro c;
    char codigo[16];
    auto nota = [&](int i) {
      std::snprintf(codigo, sizeof codigo, "E%07d", i);
      c.TextoEmpresa = codigo;
      return t.CarregaTabEmpresas(c, {}, true, resumo);
    };
    for (int i = 1; i <= 2709; ++i) ASSERT_EQ(nota(i), i);
    EXPECT_EQ(t.ExcedeuEmpresas, cheia2709.De(ed));
    EXPECT_EQ(nota(2710), 2710);
    EXPECT_EQ(t.ExcedeuEmpresas, cheia2710.De(ed));
    EXPECT_EQ(nota(2711), entrada2711.De(ed));
    EXPECT_EQ(resumo.blocos.size(), blocos.De(ed));
    EXPECT_EQ(nota(5), 5) << "an entry met before is found, full or not";
  }
}

// 3,000 distinct terminals: the single-company table keeps the first 2,710, full at the
// last, and the PDV combo (entries below ProxPdv) gets the first 2,709.
TEST_F(TabelasEdicao, TresMilTerminais) {
  const Caso<size_t> guardados{"terminais guardados", 3000, 2710};
  const Caso<bool> cheia{"TabPdvCheia", false, true};
  const Caso<int32_t> prox{"ProxPdv", 3001, 2710};
  for (const PoliticaEdicao* ed : kEdicoes) {
    SCOPED_TRACE(Nome(ed));
    TabelasResumo t(*ed);
    char pdv[16];
    for (int i = 0; i < 3000; ++i) {
      std::snprintf(pdv, sizeof pdv, "P%07d", i);
      t.CarregaTabPDV(pdv);
      t.CarregaTabPDV("P0000000");  // met again: noted once
    }
    ASSERT_EQ(t.TabPdv.size(), guardados.De(ed));
    EXPECT_EQ(t.TabPdvCheia, cheia.De(ed));
    EXPECT_EQ(t.ProxPdv, prox.De(ed));
    EXPECT_EQ(t.TabPdv.front(), "P0000000");
    std::snprintf(pdv, sizeof pdv, "P%07zu", guardados.De(ed) - 1);
    EXPECT_EQ(t.TabPdv.back(), pdv) << "the first ones met, in order";
  }
}

// The summary keys take the indexes 0 to 2,701 in the order first met, in both editions;
// a further key still gets its counters.
TEST_F(TabelasEdicao, ChavesDoResumo) {
  for (const PoliticaEdicao* ed : kEdicoes) {
    SCOPED_TRACE(Nome(ed));
    TabelasResumo t(*ed);
    for (int i = 0; i < 2702; ++i) ASSERT_EQ(t.IncluiChaveResumo("LOJA0001P" + std::to_string(10000000 + i)), i);
    EXPECT_EQ(t.IncluiChaveResumo("LOJA0001P10000007"), 7);
    EXPECT_EQ(t.IncluiChaveResumo("LOJA0002P10000000"), 2702);
    t.ChaveResumoAtual = 2702;
    t.ContaConsultas(RegistroTeste(51, 112));
    EXPECT_EQ(t.ContadoresDaChave("LOJA0002P10000000").QtdeConsultaCheque, 1);
  }
}

// A summary cell of the single-company blocks sums past 16 digits exactly.
TEST_F(TabelasEdicao, ValorDeCelulaNaoSeCorta) {
  TabelasResumo t(kEdicaoDalbro);
  ResumoVendas resumo;
  CamposRegistro c;
  c.TextoEmpresa = "LOJA0001";
  ASSERT_EQ(t.CarregaTabEmpresas(c, {}, true, resumo), 1);
  BlocoResumoEmpresa& b = *resumo.blocos.at(0);
  const size_t slot = localiza_rede_no_resumo(b, "HiperCard");
  soma_trn_no_resumo(b, slot, 1, 'C', 1, 4, "9999999999999999");
  soma_trn_no_resumo(b, slot, 1, 'C', 1, 4, "9999999999999999");
  const CelulaResumo& cel = b.produtos[slot].colunas.at({1, 4}).completas;
  EXPECT_EQ(cel.qtde, 2);
  EXPECT_EQ(cel.valor, "19999999999999998");
}

// The panel's lines that the editions word differently, and whether a second panel
// replaces the first.
TEST_F(TabelasEdicao, LinhasDoPainel) {
  TotaisListagem t;
  t.CreditoParc.qtde = 2;
  t.CreditoParc.valor = "3000";
  t.Inicializacao.qtde = 3;
  TabCancelamentos c;
  const Caso<std::vector<std::string>> casos[] = {
      {"invalidos",
       {"  Existe(m) 12 registro(s) invalido(s)."},
       {"  Existe(m) 12 registro(s) inv\xE1lido(s)."}},
      {"tipo 16",
       {"                 Quantidades            Valores", "  Todas         [         0]      [            0,00]",
        "  Vendas        [         2]      [           30,00]", "  Cancelamentos [         0]      [            0,00]",
        "  VENDAS VALIDAS[         2]      [           30,00]"},
       {"                 Quantidades            Valores", "  Todas         [         0]      [            0,00]",
        "  Vendas        [         2]      [           30,00]", "  Cancelamentos [         0]      [            0,00]",
        "     VENDAS VALIDAS[         2]      [           30,00]"}},
      {"tipo 24",
       {"                               Quantidades", "  Inicializa\xE7\xE3o             [         3    ]"},
       {"                               QuantidadeS", "  Inicializa\xE7\xE3o             [         3   ]"}},
      {"tipo 17, duas vezes",
       {"                 Quantidades            Valores", "  VENDAS VALIDAS[         0]      [            0,00]",
        "                 Quantidades            Valores", "  VENDAS VALIDAS[         0]      [            0,00]"},
       {"                 Quantidades            Valores", "  VENDAS VALIDAS[         0]      [            0,00]"}},
  };
  for (const PoliticaEdicao* ed : kEdicoes) {
    auto painel = [&](int tipo, int64_t invalidos) {
      std::vector<std::string> linhas;
      PainelTotais(linhas, t, c, *ed).mostra_totais(tipo, invalidos);
      return linhas;
    };
    SCOPED_TRACE(Nome(ed));
    EXPECT_EQ(painel(0, 12), casos[0].De(ed)) << casos[0].caso;
    EXPECT_EQ(painel(16, 0), casos[1].De(ed)) << casos[1].caso;
    EXPECT_EQ(painel(24, 0), casos[2].De(ed)) << casos[2].caso;
    // Twice over the same lines (no log opened between): the heading and the last line.
    std::vector<std::string> linhas;
    PainelTotais(linhas, t, c, *ed).mostra_totais(17, 0);
    PainelTotais(linhas, t, c, *ed).mostra_totais(17, 0);
    std::vector<std::string> pontas;
    for (size_t i = 0; i < linhas.size(); i += 5) pontas.insert(pontas.end(), {linhas[i], linhas[i + 4]});
    EXPECT_EQ(pontas, casos[3].De(ed)) << casos[3].caso;
  }
}

// The page headers of a listing kept to a time interval, text and RTF, byte for byte.
TEST_F(TabelasEdicao, CabecalhosDePagina) {
  const std::string linha2 = "Loja [12345] - Data da impressao 17/12/2026 - 09:30:05 - Data do movimento 15/12/2026";
  const std::string hora = " - Hora - 08:00:00 \xE0s 12:00:00";
  const std::string titulo = "Resumo de Movimento - Empresa [LOJA0001]\r\n";
  const Caso<std::string> texto{
      "texto",
      "Relatorios de Transa\xE7\xF5" "es do Zelto  - Versao 1.2.3.4 - pagina [1]\r\n" + linha2 + hora + "\r\n" +
          titulo + "\r\n",
      "Relatorios de Transa\xE7\xF5" "es do Zelto  - Versao 1.2.3.4 - pagina [1]\r\n" + linha2 + "\r\n" + titulo +
          "\r\n"};
  auto rtf = [&](const std::string& nome, const std::string& fimLinha2) {
    std::string s;
    for (const char* inicio : {"\\par ", "\\par \\page "}) {
      const std::string pagina = s.empty() ? "1" : "2";
      s += inicio + nome + " - Vers\xE3o 1.2.3.4 - pagina [" + pagina + "]\r\n\\par " + linha2 + fimLinha2 +
           "\r\n\\par " + titulo + "\\par\r\n";
    }
    return s;
  };
  const Caso<std::string> rtfs{"RTF", rtf("Relat\xF3rios de Transa\xE7\xF5" "es do Zelto Por Empresas", hora),
                               rtf("Relat\xF3rios de Transa\xE7\xF5" "es do Zelto ", "")};
  for (const PoliticaEdicao* ed : kEdicoes) {
    SCOPED_TRACE(Nome(ed));
    Relatorio& r = Novo(*ed);
    r.TipoRelatorio = 9;
    r.NumeroLoja = "12345";
    r.cb_cod_empresa.texto = "LOJA0001";
    r.cb_ident_pdv.texto = "TODOS";
    r.cb_produto.texto = "TODOS";
    r.cb_data_log.texto = "15/12/2026";
    r.HorarioDaListagem = true;
    r.HoraInicial = "08:00:00";
    r.HoraFinal = "12:00:00";
    const DadosCabecalho d = MontaDadosCabecalho(r, "1.2.3.4", InstanteLocal(2026, 12, 17, 9, 30, 5));
    SaidaTexto t, f;
    ASSERT_TRUE(GravaCabecalhoRelat(t, d, {}));
    EXPECT_EQ(t.bytes, texto.De(ed));
    ASSERT_TRUE(GravaCabecalhoRelat_rtf(f, d, {}));
    ASSERT_TRUE(GravaCabecalhoRelat_rtf(f, d, {}));
    EXPECT_EQ(f.bytes, rtfs.De(ed));
  }
}

// The boxes of the report file and of its upload carry the edition's caption.
TEST_F(TabelasEdicao, LegendasDoArquivoEDoEnvio) {
  const Caso<std::string> legenda{"legenda", "Relat\xF3rios do Zelto Por Empresas", "Relat\xF3rio do Zelto"};
  for (const PoliticaEdicao* ed : kEdicoes) {
    SCOPED_TRACE(Nome(ed));
    Relatorio& r = Novo(*ed);
    r.TipoRelatorio = 1;
    r.cb_data_log.texto = "15/12/2026";
    // No lst directory: the file cannot be made.
    std::string caminho = ArquivoSaidaRelatorio(r.DiretorioBase, 1, "15/12/2026", "txt");
    dialogos_.Espera(legenda.De(ed), "Erro ao criar arquivo [" + caminho + "].", IconeDialogo::Nenhum,
                     BotoesDialogo::Ok, RespostaDialogo::Ok);
    EXPECT_FALSE(GravaSaidaEmArquivo(r, "txt", "1.2.3.4", caminho));
    // A port that is no port: nothing is sent, the box says so.
    PainelFalso painel;
    dialogos_.Espera(legenda.De(ed), std::string(MsgNaoConectouFtp), IconeDialogo::Informacao, BotoesDialogo::Ok,
                     RespostaDialogo::Ok);
    EXPECT_EQ(Dados_Ftp({"127.0.0.1", "abc", "U", "P", "txt"}, caminho, 1, "15/12/2026", r.Caixas(),
                        r.Edicao.tituloMensagens, painel),
              ResultadoFtp::NaoConectou);
    EXPECT_TRUE(dialogos_.TodasMostradas());
  }
}
