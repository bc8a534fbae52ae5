/*
 * Runs the report's reading loop over real log files in a temporary root and checks the resulting
 * grid, dialogs and file bytes. The fixture writes a log, sets the current date and prepares a
 * Relatorio; Le_Arquivo_de_log then reads record by record through the replaceable LeRegistro hook
 * and calls the message pump as it goes. Tests use those two points to fail a read, append records
 * or change a state while the listing is running.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "txlog/embaralha.h"
#include "tests/report/relatorio_util.h"

namespace {

// The generator belongs to the fixture, while the temporary root, the pump, the dialogs and the
// fake date come from RelatorioTeste.
class LacoRegistros : public RelatorioTeste {
 protected:
  // A Relatorio ready to list LOJA0001's log of 15/12/2026 with the default layout.
  Relatorio& Pronto() {
    // The order matters: company and date are chosen before the change handler runs, and the log
    // path is built last because it uses the directory and file name those steps leave in the
    // report.
    Relatorio& r = Novo();
    r.cb_cod_empresa.texto = "LOJA0001";
    r.cb_data_log.itens = {"15/12/2026"};
    r.cb_data_log.texto = "15/12/2026";
    r.cb_data_logChange();
    // Card masking settings are read here, so a test that rewrites an ini file must call Pronto
    // again to see the effect.
    r.LeChavesCartao();
    EXPECT_TRUE(r.valida_data_trata_arquivo(true));
    r.CaminhoArquivoLog = ResolveAbaixo(r.DiretorioLogEmpresa, r.ArquivoLogAtual + ".dat");
    return r;
  }
  std::string Grava(const std::vector<RegistroLog>& regs) {
    // Writes the log for 15/12/2026 and then moves today to the 17th, which makes it a past day's
    // log. The pending listing treats those differently from today's.
    const std::string c = gerador_.Grava("LOJA0001", 2026, 12, 15, regs);
    Hoje(2026, 12, 17);
    return c;
  }
  std::vector<std::string> Coluna(const Relatorio& r, IndiceColuna k) const {
    std::vector<std::string> v;
    // Rows 0 and 1 hold the titles, so data starts at row 2. The field is mapped through the
    // layout because its grid column can move.
    for (int l = 2; l < r.Grade.RowCount(); ++l) v.push_back(r.Grade.Celula(l, r.Layout.coluna[k]));
    return v;
  }
  GeradorLogs gerador_;
};

std::vector<RegistroLog> Dez() {
  std::vector<RegistroLog> v;
  // The modulo keeps the terminal at 8 characters: the tenth record becomes PDV00000.
  for (int i = 1; i <= 10; ++i) v.push_back(RegistroGerado("PDV0000" + std::to_string(i % 10), 48, 4));
  return v;
}

}  // namespace

TEST_F(LacoRegistros, SoCabecalho) {
  GeradorLogs::Escreve("LOJA0001", "log_1215.dat", GeradorLogs::Cabecalho(2026, 12, 15), 0);
  Relatorio& r = Pronto();
  r.Le_Arquivo_de_log(true);
  // Just the two title rows; the gauge must still reach its end and the file must still be closed.
  EXPECT_EQ(r.Grade.RowCount(), 2);
  EXPECT_EQ(r.Gauge, r.GaugeMaximo);
  EXPECT_FALSE(r.ArquivoLog.Aberto());
}

TEST_F(LacoRegistros, TerminalVazioEIndice) {
  std::vector<RegistroLog> regs = Dez();
  // A zero first byte makes the terminal empty. Record 4 is left out of the grid but keeps its
  // number, so the fourth data row shows index 5 and the last shows 10.
  regs[3].Campo(kCampoTerminal)[0] = 0;
  Grava(regs);
  Relatorio& r = Pronto();
  r.Le_Arquivo_de_log(true);
  ASSERT_EQ(r.Grade.RowCount(), 2 + 9);
  EXPECT_EQ(Coluna(r, COL_INDICE).back(), "10");
  EXPECT_EQ(Coluna(r, COL_INDICE)[3], "5");
  EXPECT_EQ(Coluna(r, COL_TERMINAL)[0], "PDV00001");
  EXPECT_EQ(Coluna(r, COL_ESTADO)[0], "EFETUADA ");
  EXPECT_EQ(Coluna(r, COL_VALOR)[0], "          105,00");
  EXPECT_EQ(Coluna(r, COL_NSUZELTO)[0], "150001") << "the NSU GravaLog stamped";
  EXPECT_EQ(r.Grade.cores[2], CorLinha::Branca);
}

// The card is stored scrambled by the module's writer and listed masked (network 51's
// default) or in clear when Hipercard.ini says so.
TEST_F(LacoRegistros, CartaoGravadoPeloModulo) {
  const std::string caminho = Grava({RegistroGerado("PDV00001", 48, 4)});
  std::ifstream f(caminho, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(f)), {});
  // The header takes as much room as a record, so one record makes a file of two units. Record n
  // therefore starts at n times kTamRegistroLog.
  ASSERT_EQ(bytes.size(), 2 * kTamRegistroLog);
  EXPECT_EQ(bytes.find("6062820000000003"), std::string::npos) << "scrambled on disk";

  Relatorio& r = Pronto();
  r.Le_Arquivo_de_log(true);
  EXPECT_EQ(Coluna(r, COL_CARTAO), (std::vector<std::string>{"   606282******0003"}));

  raiz_.Escreve("config/Hipercard.ini", "[Ticket]\r\nMascaraCartao=0\r\n");
  Relatorio& r2 = Pronto();
  r2.Le_Arquivo_de_log(true);
  EXPECT_EQ(Coluna(r2, COL_CARTAO), (std::vector<std::string>{"   6062820000000003"}));
}

TEST_F(LacoRegistros, BlocoFinal) {
  gerador_.Grava("LOJA0001", 2026, 12, 15,
                 {RegistroGerado("PDV00001", 48, 4, 4, "4078001234567890"),
                  RegistroGerado("PDV00001", 48, 4, 4, "4111111111111111")},
                 4);
  Hoje(2026, 12, 17);
  // BlocoFinal sets how many final digits stay visible, but just for the first card: with 5, its
  // 16 digits show 6, hide 5 and show 5. The second card keeps 4, and a value that is no number
  // acts like a missing key.
  struct Caso {
    const char* ini;
    std::vector<std::string> cartoes;
  } casos[] = {
      {"[MascaraCartao]\r\nBlocoFinal=5\r\n", {"   407800*****67890", "   411111******1111"}},
      {"[MascaraCartao]\r\nBlocoFinal=cinco\r\n", {"   407800******7890", "   411111******1111"}},
      {"[MascaraCartao]\r\n", {"   407800******7890", "   411111******1111"}},
  };
  for (const auto& c : casos) {
    raiz_.Escreve("config/ZeltoLiberacao.ini", c.ini);
    Relatorio& r = Pronto();
    r.Le_Arquivo_de_log(true);
    EXPECT_EQ(Coluna(r, COL_CARTAO), c.cartoes) << c.ini;
  }
}

TEST_F(LacoRegistros, RegistroRasgadoEAcrescentadoDuranteALeitura) {
  std::vector<RegistroLog> regs;
  for (int i = 0; i < 150; ++i) regs.push_back(RegistroGerado("PDV00001", 48, 4));
  const std::string caminho = Grava(regs);
  {
    std::ofstream f(caminho, std::ios::binary | std::ios::app);
    f << std::string(100, 'x');  // a writer died mid-record
  }
  Relatorio& r = Pronto();
  r.Le_Arquivo_de_log(true);
  EXPECT_EQ(r.Grade.RowCount(), 2 + 150) << "the torn record is not read";

  // The module appends while the listing runs (the pump lets it): the new record is read
  // when it is whole at its turn.
  std::filesystem::resize_file(caminho, 151 * kTamRegistroLog);
  // The file was just cut back to the header and 150 whole records, so the append below lands on a
  // record boundary as number 151.
  bomba_.chamadas = 0;
  bomba_.aoProcessar = [&] {
    // Acts on the first pump call alone, so a single record is added. That call comes after 100
    // records, and with 151 in total a second one is never due.
    if (bomba_.chamadas == 1) {
      EXPECT_NE(gerador_.Grava("LOJA0001", 2026, 12, 15, {RegistroGerado("PDV00009", 48, 4)}), "");
    }
  };
  Relatorio& r2 = Pronto();
  r2.Le_Arquivo_de_log(true);
  EXPECT_EQ(Coluna(r2, COL_TERMINAL).back(), "PDV00009");
  EXPECT_EQ(r2.Grade.RowCount(), 2 + 151);
  EXPECT_EQ(bomba_.chamadas, 1) << "every 100 records";
}

// Records are read many at a time: a file longer than one read is listed whole, each
// record once, and a record a writer appends after the last read is read when its turn
// comes.
TEST_F(LacoRegistros, ArquivoDeMuitasLeiturasEAcrescimoNoFim) {
  // The file is assembled in memory and written in one go. The sequential NSU in each record lets
  // the final comparison catch a record skipped, repeated or out of order between two reads.
  constexpr int kRegistros = 6000;
  auto registro = [](int i) {
    RegistroLog r = RegistroGerado("PDV00001", 48, 4);
    char nsu[8];
    std::snprintf(nsu, sizeof nsu, "%06d", i);
    r.DefineTexto(kCampoNsu, nsu);
    // These bytes bypass the generator's Grava, so the card field has to be scrambled here to
    // match what the reader expects.
    CifraCampoCartao(r.Campo(kCampoCartaoEmbaralhado));
    return std::string(reinterpret_cast<const char*>(r.Bytes().data()), kTamRegistroLog);
  };
  std::string bytes = GeradorLogs::Cabecalho(2026, 12, 15);
  for (int i = 1; i <= kRegistros; ++i) bytes += registro(i);
  const std::string caminho = GeradorLogs::Escreve("LOJA0001", "log_1215.dat", bytes, InstanteLocal(2026, 12, 15, 12));
  Relatorio& r = Pronto();
  bool acrescentado = false;
  bomba_.aoProcessar = [&] {
    // Waits until record 5900, when the end of the file is near, and fires once. The flag also
    // proves afterwards that the append took place.
    if (acrescentado || r.IndiceRegistro < kRegistros - 100) return;
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the listing goes on.
    std::ofstream(caminho, std::ios::binary | std::ios::app) << registro(kRegistros + 1);
    acrescentado = true;
  };
  r.Le_Arquivo_de_log(true);
  ASSERT_TRUE(acrescentado);
  std::vector<std::string> indices, nsus;
  for (int i = 1; i <= kRegistros + 1; ++i) {
    indices.push_back(std::to_string(i));
    char nsu[8];
    std::snprintf(nsu, sizeof nsu, "%06d", i);
    nsus.push_back(nsu);
  }
  EXPECT_EQ(Coluna(r, COL_INDICE), indices);
  EXPECT_EQ(Coluna(r, COL_NSUZELTO), nsus);
  EXPECT_EQ(r.Totais.Todas.qtde, kRegistros + 1);
}

// A writer makes a record pending after the read that brought it: the pending listing,
// finding the state changed, lists the record as it is now in the file.
TEST_F(LacoRegistros, EstadoMudadoDepoisDaLeitura) {
  const std::string caminho = Grava({RegistroGerado("PDV00001", 48, 1), RegistroGerado("PDV00002", 48, 1)});
  Relatorio& r = Pronto();
  r.TipoRelatorio = 8;
  // Keeps the real reader so that the replacement can delegate to it and add its side effect
  // around a true read.
  const auto original = r.LeRegistro;
  r.LeRegistro = [&](uint32_t indice, std::span<uint8_t, kTamRegistroLog> buf) {
    const int rc = original(indice, buf);
    // Record 2 changes from state 1 to 2 through a second handle, after record 1's read has
    // returned. The loop's own attempt to close record 2 then finds that it no longer holds 1, and
    // the record is listed as pending. Record 1 is closed and does not appear.
    if (indice == 1) {
      ArquivoLogLeitura escritor;
      EXPECT_EQ(escritor.Abre(CaminhoResolvido(caminho), false), 0);
      EXPECT_EQ(escritor.TrocaEstado(2, 1, 2), 0);
    }
    return rc;
  };
  r.Le_Arquivo_de_log(true);
  EXPECT_EQ(Coluna(r, COL_INDICE), (std::vector<std::string>{"2"}));
  EXPECT_EQ(Coluna(r, COL_ESTADO), (std::vector<std::string>{"PENDENTE "}));
}

TEST_F(LacoRegistros, FalhaDeLeituraNoMeio) {
  Grava(Dez());
  Relatorio& r = Pronto();
  const auto original = r.LeRegistro;
  r.LeRegistro = [&](uint32_t indice, std::span<uint8_t, kTamRegistroLog> buf) {
    // Reading stops at the failed record: 1 to 6 stay in the grid, while the message counts 7
    // because the failed one is included.
    return indice == 7 ? EIO : original(indice, buf);
  };
  // The dialog must be expected before the listing starts, since it is raised inside the loop.
  dialogos_.Espera(kTituloMensagens,
                   "Arquivo [" + r.CaminhoArquivoLog + "] corrompido!  N\xE3o foi poss\xEDvel exibir "
                   "todos os registros. (7 lidos) ",
                   IconeDialogo::Nenhum, BotoesDialogo::Ok, RespostaDialogo::Ok);
  r.Le_Arquivo_de_log(true);
  EXPECT_EQ(Coluna(r, COL_INDICE), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
}

TEST_F(LacoRegistros, FiltroDeHorario) {
  // Against 11:00:00 to 13:00:00, the time 080000 is too early, the empty one and "12x000" cannot
  // be compared and are dropped, and 130000 passes because the end of the range is included.
  std::vector<RegistroLog> regs = {RegistroGerado("PDV00001", 48, 4, 51, "6062820000000003", "100", "080000"),
                                   RegistroGerado("PDV00002", 48, 4, 51, "6062820000000003", "100", "120000"),
                                   RegistroGerado("PDV00003", 48, 4, 51, "6062820000000003", "100", ""),
                                   RegistroGerado("PDV00004", 48, 4, 51, "6062820000000003", "100", "12x000"),
                                   RegistroGerado("PDV00005", 48, 4, 51, "6062820000000003", "100", "130000")};
  Grava(regs);
  Relatorio& r = Pronto();
  r.FiltroHorarioAtivo = true;
  r.HoraInicial = "11:00:00";
  r.HoraFinal = "13:00:00";
  r.Exibir1 = true;  // invalid records listed too: the bad time must not end the file
  r.Le_Arquivo_de_log(true);
  EXPECT_EQ(Coluna(r, COL_TERMINAL), (std::vector<std::string>{"PDV00002", "PDV00005"}));
}

TEST_F(LacoRegistros, InvalidosEContrato) {
  std::vector<RegistroLog> regs = Dez();
  // A letter in the processing code makes record 2 invalid. It is hidden and counted, and appears
  // in yellow once Exibir1 is set.
  regs[1].DefineTexto(kCampoCodigoProcessamento, "00X000");
  // Records 3 and 4 share the function code and flag; the response code "01" is what keeps record
  // 4 in the listing. Records 3 and 5 are left out without counting as invalid, so the count stays
  // at 1.
  regs[2].DefineByte(kCampoCodigoFuncao, 103);
  regs[2].DefineByte(kCampoFlag, '1');
  regs[3].DefineByte(kCampoCodigoFuncao, 103);
  regs[3].DefineByte(kCampoFlag, '1');
  regs[3].DefineTexto(kCampoCodigoResposta, "01");
  regs[4].DefineByte(kCampoCodigoFuncao, 250);  // TRN NOVA
  Grava(regs);
  Relatorio& r = Pronto();
  r.Le_Arquivo_de_log(true);
  EXPECT_EQ(Coluna(r, COL_INDICE), (std::vector<std::string>{"1", "4", "6", "7", "8", "9", "10"}));
  EXPECT_EQ(r.QtdeRegistrosInvalidos, 1);
  Relatorio& r2 = Pronto();
  r2.Exibir1 = true;
  r2.Le_Arquivo_de_log(true);
  EXPECT_EQ(Coluna(r2, COL_INDICE)[1], "2");
  EXPECT_EQ(r2.Grade.cores[3], CorLinha::Amarela);
}

// The pending listing of a past day closes the records still open: under the writers'
// lock, only when the record still holds state 1, card field left scrambled.
TEST_F(LacoRegistros, PendentesDeDiaAnterior) {
  const std::string caminho =
      Grava({RegistroGerado("PDV00001", 48, 1), RegistroGerado("PDV00002", 48, 2),
             RegistroGerado("PDV00003", 48, 1)});
  // The bytes are captured before the listing runs, as the reference for the comparison and as the
  // content restored for the second half.
  std::ifstream antes(caminho, std::ios::binary);
  std::string original((std::istreambuf_iterator<char>(antes)), {});
  Relatorio& r = Pronto();
  r.TipoRelatorio = 8;
  r.NomeRelatorio = "Manutencao de Pendencias";
  r.Le_Arquivo_de_log(true);
  EXPECT_EQ(Coluna(r, COL_ESTADO), (std::vector<std::string>{"PENDENTE "})) << "the pending listing keeps state 2";
  EXPECT_EQ(r.Grade.cores[2], CorLinha::Prateada);
  std::ifstream depois(caminho, std::ios::binary);
  std::string agora((std::istreambuf_iterator<char>(depois)), {});
  ASSERT_EQ(agora.size(), original.size());
  for (size_t i = 0; i < agora.size(); ++i) {
    // The state is byte 29 of a record, and the header fills slot 0, so these are the states of
    // records 1 and 3. Both go from 1 to 6; the rest, record 2 included, must stay identical.
    const bool estado = i == kTamRegistroLog + 29 || i == 3 * kTamRegistroLog + 29;
    if (estado)
      EXPECT_EQ(agora[i], 6);
    else
      EXPECT_EQ(agora[i], original[i]) << "byte " << i << " changed";
  }

  // Today's pending listing changes nothing.
  Hoje(2026, 12, 15);
  // Puts the original bytes back, undoing the closed states, so that the same log can be listed as
  // today's.
  const std::string deHoje = GeradorLogs::Escreve("LOJA0001", "log_1215.dat", original, 0);
  Relatorio& r2 = Pronto();
  r2.cb_data_log.texto = "15/12/2026";
  r2.TipoRelatorio = 8;
  r2.Le_Arquivo_de_log(true);
  ASSERT_EQ(r2.CaminhoArquivoLog, deHoje);
  std::ifstream hoje(deHoje, std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(hoje)), {}), original);
}

TEST_F(LacoRegistros, ChavesDoRelzeltoRelidasNaAtivacao) {
  Relatorio& r = Novo();
  r.FormActivate();
  // No ini file exists yet, so these are the defaults.
  EXPECT_FALSE(r.Chaves.MostraCartaoCentralCard);
  EXPECT_TRUE(r.Chaves.MascaraCartaoSysdata);
  EXPECT_EQ(r.Chaves.MascaraCartaoHipercard, 1);
  // Both keys are set to 1, yet one flag turns on and the other off: one says to show the card and
  // the other to mask it.
  raiz_.Escreve("config/RELZELTO.INI", "[ConsultaCartao]\r\n38=1\r\n70=1\r\n");
  raiz_.Escreve("config/Hipercard.ini", "[Ticket]\r\nMascaraCartao=x\r\n");
  r.FormActivate();
  EXPECT_TRUE(r.Chaves.MostraCartaoCentralCard);
  EXPECT_FALSE(r.Chaves.MascaraCartaoSysdata);
  EXPECT_EQ(r.Chaves.MascaraCartaoHipercard, 1) << "no integer: the default";
  EXPECT_TRUE(Relatorio::ComparaPrefixo("606282000", "6062", 4));
  // A text shorter than the compared length does not match, even though it agrees as far as it
  // goes.
  EXPECT_FALSE(Relatorio::ComparaPrefixo("60", "6062", 4));
  r.cb_ident_pdv.texto = "pdv_a1";
  r.converte_pdv_maiusculas();
  EXPECT_EQ(r.cb_ident_pdv.texto, "PDV_A1");
}

TEST(PassoProgresso, TamanhoZeroOuDesconhecidoNaoDivide) {
  // An empty file and a size of -1 both give a step of zero, so the gauge simply does not advance.
  EXPECT_EQ(PassoProgresso(0), 0.0);
  EXPECT_EQ(PassoProgresso(-1), 0.0);
  EXPECT_DOUBLE_EQ(PassoProgresso(214 * 100), 1.0);
}

// A state change that cannot be written is reported, and the listing goes on.
TEST_F(LacoRegistros, PendenteQueNaoSeGravaEAvisado) {
  const std::string caminho = Grava({RegistroGerado("PDV00001", 48, 1), RegistroGerado("PDV00002", 48, 2)});
  Relatorio& r = Pronto();
  r.TipoRelatorio = 8;
  const auto original = r.LeRegistro;
  bool reaberto = false;
  r.LeRegistro = [&](uint32_t indice, std::span<uint8_t, kTamRegistroLog> buf) {
    // The swap happens inside the first read because Le_Arquivo_de_log opens the file itself;
    // reopening it earlier would have no effect.
    if (!reaberto) {  // the file turns read-only under the listing
      reaberto = true;
      EXPECT_EQ(r.ArquivoLog.Abre(CaminhoResolvido(caminho), true), 0);
    }
    return original(indice, buf);
  };
  dialogos_.Espera(kTituloMensagens, " Erro na atualiza\xE7\xE3o do arquivo.", IconeDialogo::Erro,
                   BotoesDialogo::Ok, RespostaDialogo::Ok);
  r.Le_Arquivo_de_log(true);
  // Record 1 meets the failed write, and a row is still listed after the warning, so the error
  // does not end the loop.
  EXPECT_EQ(Coluna(r, COL_ESTADO), (std::vector<std::string>{"PENDENTE "}));
}

TEST_F(LacoRegistros, SelecaoDeHorario) {
  Relatorio& r = Novo();
  EXPECT_FALSE(r.Verifica_Seleciona_horario());
  // The setting is read from the file at each call, so the same report sees the change without
  // being activated again. With no file the answer is false.
  raiz_.Escreve("config/RELZELTO.INI", "[Geral]\r\nSelecionarHorario=sim\r\n");
  EXPECT_FALSE(r.Verifica_Seleciona_horario()) << "exactly \"Sim\"";
  raiz_.Escreve("config/RELZELTO.INI", "[Geral]\r\nSelecionarHorario=Sim\r\n");
  EXPECT_TRUE(r.Verifica_Seleciona_horario());
}
