/*
 * Exercises the reading side of the transaction log against files under a temporary product root:
 * lookup by NSU, rewrite in place, sequential and whole-log scans, the merchant index and the raw
 * day-file reader. A typical test defines a context, sets the clock, writes sales and reads them
 * back. The write comes first for a second reason: it stamps NSU, date and time into the caller's
 * record, which then serves as the expected value. Writer and readers share the test clock, so
 * moving it between calls changes the day file an NSU leads to. Raw bytes are compared where the
 * card must stay scrambled on disk.
 */
#include <cerrno>
#include <map>

#include "basico/os2/arquivo.h"
#include "txlog/embaralha.h"
#include "txlog/nsu.h"
#include "tests/txlog/txlog_util.h"

namespace {

// Three sales of 5 February 2012 in the one file of all companies.
struct TresVendas {
  // Holds each sale as it stands after the write: stamps filled in and the card in clear, so it
  // compares equal to what the readers return.
  RegistroLog v[3];
  // On an empty day file the sales become records 1 to 3, hence NSUs 050001 to 050003; record 0 is
  // the header.
  explicit TresVendas(ContextoLog& ctx) {
    v[0] = VendaTxlog("PDV00001", "6062821111111111", "100");
    v[1] = VendaTxlog("PDV00002", "6062822222222222", "200");
    v[2] = VendaTxlog("PDV00003", "6062823333333333", "300");
    // The reference matters: the write stamps the element itself, and a copy would leave v without
    // NSU, date and time. EXPECT is used because the fatal ASSERT macros cannot be used in a
    // constructor.
    for (auto& r : v) EXPECT_EQ(GravaTxlog(ctx, "EMPRESA1", r), 0);
  }
};

}  // namespace

TEST_F(TxlogTeste, RegistroRegravadoNoLugarReleSeIgual) {
  ContextoLog ctx;
  std::vector<std::pair<int, std::string>> espelho;
  // Only the last entry is looked at later, since the three first writes may feed the mirror too.
  ctx.espelho = [&](const AlimentacaoEspelho& a) { espelho.emplace_back(a.operacao, a.nsu); };
  Define(ctx);
  TresVendas vendas(ctx);
  // Taken after the sales and before the rewrite, so the later comparisons isolate what the
  // rewrite changed.
  const std::string antes = Le("log/LOG_0205.dat");

  RegistroLog r = vendas.v[1];
  r.DefineByte(kCampoEstado, kEstadoAprovado);
  r.DefineTexto(kCampoCodigoResposta, "00");
  r.DefineTexto(kCampoCodigoAutorizacao, "A1B2C3");
  r.DefineTexto(kCampoNsuHost, "987654321");
  // Prefix 05 is the day and 0002 the record; with the clock still on 5 February this leads to
  // LOG_0205.dat. r carries the card in clear, so the rewrite has to scramble it again.
  ASSERT_EQ(RegravaRegistroLog(ctx, "EMPRESA1", r, "050002", ""), 0);

  RegistroLog lido;
  ASSERT_EQ(LeRegistroLog(ctx, "EMPRESA1", lido, "050002", ""), 0);
  EXPECT_EQ(lido, r);
  const std::string depois = Le("log/LOG_0205.dat");
  ASSERT_EQ(depois.size(), antes.size());
  // Record 2 fills bytes 428 to 641 of the file. The two ranges compared, 0 to 427 and 642 to the
  // end, are everything around it.
  EXPECT_EQ(depois.substr(0, 2 * 214), antes.substr(0, 2 * 214));  // header and record 1
  EXPECT_EQ(depois.substr(3 * 214), antes.substr(3 * 214));          // record 3
  EXPECT_TRUE(MarcaCampoCartao(static_cast<uint8_t>(depois[2 * 214 + 57])));  // still scrambled
  EXPECT_EQ(espelho.back(), std::make_pair(1, std::string("050002")));

  // Nothing is written outside the file's whole records: neither the header (record 0)
  // nor past the end.
  EXPECT_EQ(RegravaRegistroLog(ctx, "EMPRESA1", r, "050000", ""), 1);
  // The file has 4 * 214 = 856 bytes, so record 4 would start exactly at its end and a write there
  // would lengthen it.
  EXPECT_EQ(RegravaRegistroLog(ctx, "EMPRESA1", r, "050004", ""), 1);
  EXPECT_EQ(RegravaRegistroLog(ctx, "EMPRESA1", r, "05000x", ""), 1);
  EXPECT_EQ(Le("log/LOG_0205.dat"), depois);

  // A record that is not there leaves the buffer zeroed.
  for (const char* nsu : {"050004", "050000", "060001", "", "950001"}) {
    // Refilled before each lookup, so a zeroed record can only come from the call. The cases are a
    // record past the end, the header, a day without a file, an empty text, and a prefix that
    // names no day with no MMDD to replace it.
    lido = vendas.v[0];
    EXPECT_EQ(LeRegistroLog(ctx, "EMPRESA1", lido, nsu, ""), 1) << nsu;
    EXPECT_EQ(lido, RegistroLog()) << nsu;
  }

  // This context never goes through Define, so both functions refuse it with a code of their own
  // although the file and the record exist.
  ContextoLog semDefinicao;
  EXPECT_EQ(LeRegistroLog(semDefinicao, "EMPRESA1", lido, "050001", ""), kLeLogNaoDefinido);
  EXPECT_EQ(RegravaRegistroLog(semDefinicao, "EMPRESA1", r, "050001", ""), kRegravaLogNaoDefinido);
}

// An NSU carries a day but no month. The reader takes the current month when that day is not after
// today, and the month before otherwise.
TEST_F(TxlogTeste, DiaDoNsuNoMesCorrenteOuAnterior) {
  ContextoLog ctx;
  Define(ctx);
  RegistroLog fev = VendaTxlog("PDV00001", "6062821111111111", "100");
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", fev), 0);  // 5 February 2012
  // The December sale is record 1 of its own file and so gets the same NSU as the February one,
  // 050001. Only the clock tells the two apart in the reads below.
  Agora(2012, 12, 5);
  RegistroLog dez = VendaTxlog("PDV00002", "6062822222222222", "200");
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", dez), 0);

  RegistroLog lido;
  Agora(2012, 3, 3);  // day 5 is after the 3rd: the file of 5 February
  ASSERT_EQ(LeRegistroLog(ctx, "EMPRESA1", lido, "050001", ""), 0);
  EXPECT_EQ(lido, fev);
  Agora(2013, 1, 3);  // January: December of the year before
  ASSERT_EQ(LeRegistroLog(ctx, "EMPRESA1", lido, "050001", ""), 0);
  EXPECT_EQ(lido, dez);
  Agora(2012, 2, 6);
  // Prefix 05 already names the day, so the MMDD of 1 January passed here is ignored.
  ASSERT_EQ(LeRegistroLog(ctx, "EMPRESA1", lido, "050001", "0101"), 0);  // MMDD not needed
  EXPECT_EQ(lido, fev);

  // Prefixes above 93 name no day: the MMDD given decides.
  ArquivoTxlogComRegistros(raiz_.raiz() + "/log/LOG_0107.dat", 30000);
  // The prepared file has 30000 whole records counting the header, so the next one is number
  // 30000. From there on the NSU is the record number plus 910000, which gives 940000.
  Agora(2012, 1, 7);
  RegistroLog alto = VendaTxlog("PDV00003", "6062823333333333", "300");
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", alto), 0);
  ASSERT_EQ(alto.Texto(kCampoNsu), "940000");
  Agora(2012, 2, 6);
  ASSERT_EQ(LeRegistroLog(ctx, "EMPRESA1", lido, "940000", "0107"), 0);
  EXPECT_EQ(lido, alto);
  // With no day in the prefix and no MMDD there is no file to look in, and the result is the same
  // 1 as for a missing record.
  EXPECT_EQ(LeRegistroLog(ctx, "EMPRESA1", lido, "940000", ""), 1);
}

TEST_F(TxlogTeste, ConferenciaDoRegistroGravado) {
  // The settings must be on disk before Define, which reads them.
  ConfLog("[Geral]\r\nComparaRegistroGravado=1\r\n");
  ContextoLog ctx;
  Define(ctx);
  TresVendas vendas(ctx);  // each write read back and compared: 0
  RegistroLog r = vendas.v[0];
  r.DefineByte(kCampoEstado, kEstadoFinalizado);
  EXPECT_EQ(RegravaRegistroLog(ctx, "EMPRESA1", r, "050001", ""), 0);
  // An empty list here means that the messages checked at the end come from the odd card alone.
  EXPECT_TRUE(Mensagens().empty());

  // A card text that begins with a marker letter is taken for a scrambled field when
  // read: what is read back differs from what was written.
  RegistroLog estranho = VendaTxlog("PDV00004", "k123456", "400");
  // The failed comparison does not undo the write: the record is in the file as 050004, since the
  // rewrite below finds it and fails in the same way instead of returning 1.
  EXPECT_EQ(GravaTxlog(ctx, "EMPRESA1", estranho), kConferenciaDiferente);
  EXPECT_EQ(RegravaRegistroLog(ctx, "EMPRESA1", estranho, "050004", ""), kConferenciaDiferente);
  EXPECT_EQ(Mensagens(), (std::vector<std::string>{"I: 1/memcmp", "G: 1/memcmp"}));
}

TEST_F(TxlogTeste, IndiceDeEstabelecimentos) {
  ContextoLog ctx;
  std::string empresa;
  IncluiEstabelecimentoEmpresa(ctx, "EMPRESA1", "123456789012345");  // before the definition
  // Nothing is found in a context that is not yet defined, which is why the same merchant is
  // included again below.
  EXPECT_EQ(ProcuraEmpresaEstabelecimento(ctx, empresa, "123456789012345"), 0);

  Define(ctx);
  TresVendas vendas(ctx);
  IncluiEstabelecimentoEmpresa(ctx, "EMPRESA1", "123456789012345");
  // The codes arrive out of order, one below and one above the first, so the lookup must not
  // depend on the order of inclusion.
  IncluiEstabelecimentoEmpresa(ctx, "EMPRESA3", "000000000000001");
  IncluiEstabelecimentoEmpresa(ctx, "EMPRESA2", "999999999999999");
  ASSERT_EQ(ProcuraEmpresaEstabelecimento(ctx, empresa, "123456789012345"), 1);
  EXPECT_EQ(empresa, "EMPRESA1");
  // The first 15 characters decide, so trailing text does no harm, while a code one digit short is
  // no match.
  EXPECT_EQ(ProcuraEmpresaEstabelecimento(ctx, empresa, "123456789012345 de sobra"), 1);
  EXPECT_EQ(ProcuraEmpresaEstabelecimento(ctx, empresa, "12345678901234"), 0);

  // Including a known code again replaces its company; it adds no second entry and leaves the
  // other merchants as they were.
  IncluiEstabelecimentoEmpresa(ctx, "EMPRESA2", "123456789012345");  // moves
  ASSERT_EQ(ProcuraEmpresaEstabelecimento(ctx, empresa, "123456789012345"), 1);
  EXPECT_EQ(empresa, "EMPRESA2");
  ASSERT_EQ(ProcuraEmpresaEstabelecimento(ctx, empresa, "000000000000001"), 1);
  EXPECT_EQ(empresa, "EMPRESA3");

  RegistroLog lido;
  // Points the merchant back to EMPRESA1, under which the sales were written, before the read that
  // finds the company from the merchant code.
  IncluiEstabelecimentoEmpresa(ctx, "EMPRESA1", "123456789012345");
  ASSERT_EQ(LeRegistroLogEstab(ctx, "123456789012345", lido, "050003", ""), 0);
  EXPECT_EQ(lido, vendas.v[2]);
  // An unknown merchant gives the same 1 as a missing record.
  EXPECT_EQ(LeRegistroLogEstab(ctx, "555555555555555", lido, "050003", ""), 1);
}

TEST_F(TxlogTeste, LeiturasSequenciais) {
  ContextoLog ctx;
  Define(ctx);
  TresVendas vendas(ctx);
  RegistroLog r;
  for (DirecaoLeitura direcao : {DirecaoLeitura::Frente, DirecaoLeitura::Tras}) {
    LeituraLog leitura;
    // The day is given as MMDD. Both directions run over the same file and must stop at its edges:
    // forward after record 3, backward before the header.
    ASSERT_EQ(AbreLeituraLog(ctx, leitura, "EMPRESA1", "0205", direcao), 0);
    std::vector<std::string> terminais;
    while (LeProximoRegistroLog(ctx, leitura, r) == 0) terminais.push_back(r.Texto(kCampoTerminal));
    // The loop ends on any nonzero result, so this call confirms that the reason was the end of
    // the log, code 2, and that asking again repeats it.
    EXPECT_EQ(LeProximoRegistroLog(ctx, leitura, r), 2);
    if (direcao == DirecaoLeitura::Frente) {
      EXPECT_EQ(terminais, (std::vector<std::string>{"PDV00001", "PDV00002", "PDV00003"}));
    } else {
      EXPECT_EQ(terminais, (std::vector<std::string>{"PDV00003", "PDV00002", "PDV00001"}));
    }
    FechaLeituraLog(leitura);
    // A closed reading answers like one at its end.
    EXPECT_EQ(LeProximoRegistroLog(ctx, leitura, r), 2);
  }

  // Rewriting the record last read keeps it scrambled on disk.
  LeituraLog leitura;
  ASSERT_EQ(AbreLeituraLog(ctx, leitura, "EMPRESA1", "0205", DirecaoLeitura::Frente), 0);
  // The rewrite goes to the record last read, so before the first read it has no target and
  // returns 1.
  EXPECT_EQ(RegravaRegistroCorrente(ctx, leitura, r), 1);  // nothing read yet
  ASSERT_EQ(LeProximoRegistroLog(ctx, leitura, r), 0);
  ASSERT_EQ(LeProximoRegistroLog(ctx, leitura, r), 0);
  EXPECT_EQ(leitura.IndiceLido(), 2u);
  // r came out of the read with its card in clear; only the state changes here, and the rewrite
  // takes care of the scrambling.
  r.DefineByte(kCampoEstado, kEstadoFinalizado);
  ASSERT_EQ(RegravaRegistroCorrente(ctx, leitura, r), 0);
  RegistroLog lido;
  ASSERT_EQ(LeRegistroLog(ctx, "EMPRESA1", lido, "050002", ""), 0);
  EXPECT_EQ(lido, r);
  EXPECT_TRUE(MarcaCampoCartao(static_cast<uint8_t>(Le("log/LOG_0205.dat")[2 * 214 + 57])));

  // A day without a file and a text that is not four digits are refused with the same 1.
  EXPECT_EQ(AbreLeituraLog(ctx, leitura, "EMPRESA1", "0206", DirecaoLeitura::Frente), 1);
  EXPECT_EQ(AbreLeituraLog(ctx, leitura, "EMPRESA1", "02/5", DirecaoLeitura::Frente), 1);
}

TEST_F(TxlogTeste, ProcuraCancelamentoEfetuado) {
  ContextoLog ctx;
  Define(ctx);
  // Starts from the common sale and overrides what the search looks at: function, response code
  // and cancelled document. State, card and amount go through VendaTxlog.
  auto cancelamento = [](uint8_t funcao, const char* resposta, uint8_t estado, const char* cartao,
                         const char* documento, const char* valor) {
    RegistroLog r = VendaTxlog("PDV00001", cartao, valor, estado);
    r.DefineByte(kCampoCodigoFuncao, funcao);
    r.DefineTexto(kCampoCodigoResposta, resposta);
    r.DefineTexto(kCampoDocumentoCancelado, documento);
    return r;
  };
  // Records 3 to 5 equal the first except for one condition each. They are newer than the two good
  // ones, so the search has to step over them. States 4 and 132 both count as finished.
  std::vector<RegistroLog> registros = {
      cancelamento(54, "00", 4, "6062821111111111", "123", "1500"),    // 050001: qualifies
      cancelamento(55, "00", 132, "6062821111111111", "000123", "1500"),  // 050002: qualifies
      cancelamento(48, "00", 4, "6062821111111111", "123", "1500"),    // a sale
      cancelamento(58, "05", 4, "6062821111111111", "123", "1500"),    // declined
      cancelamento(35, "00", 2, "6062821111111111", "123", "1500"),    // not finished
  };
  for (auto& r : registros) ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r), 0);

  RegistroLog achado;
  // The newest qualifying record wins; document and amount compare as numbers.
  ASSERT_EQ(ProcuraCancelamentoEfetuado(ctx, "EMPRESA1", "6062821111111111", "0001500",
                                        "000000123", "0502", achado),
            1);
  EXPECT_EQ(achado.Texto(kCampoNsu), "050002");
  // Each case changes one argument of the search that succeeded. The date is DDMM here, day first:
  // 0602 is 6 February, a day with no file, and 05 is too short to be a date.
  struct Caso {
    const char* cartao;
    const char* valor;
    const char* documento;
    const char* ddmm;
  };
  for (const Caso& c : {Caso{"6062829999999999", "1500", "123", "0502"},
                        Caso{"6062821111111111", "1501", "123", "0502"},
                        Caso{"6062821111111111", "1500", "124", "0502"},
                        Caso{"6062821111111111", "1500", "123", "0602"},
                        Caso{"6062821111111111", "1500", "123", "05"}})
    EXPECT_EQ(ProcuraCancelamentoEfetuado(ctx, "EMPRESA1", c.cartao, c.valor, c.documento,
                                          c.ddmm, achado),
              0)
        << c.cartao << " " << c.valor << " " << c.documento << " " << c.ddmm;
}

TEST_F(TxlogTeste, InicioMarcaRegistrosInterrompidos) {
  ContextoLog ctx;
  std::vector<std::string> espelho;
  ctx.espelho = [&](const AlimentacaoEspelho& a) {
    // Keeps rewrites only, operation 1, so the plain writes below leave no entry and the list
    // shows just the records that were marked.
    if (a.operacao == 1) espelho.push_back(a.data + "/" + a.nsu);
  };
  Define(ctx);
  Agora(2012, 2, 4);
  // Also left in the sent state, so it would be marked if the scan reached its file.
  RegistroLog ontem = VendaTxlog("PDV00009", "6062829999999999", "900");  // older file
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", ontem), 0);
  Agora(2012, 2, 5);
  // The first and last sales are in the sent state on the default network. Each of the other two
  // differs in one property, and that alone must keep it from being marked.
  std::vector<RegistroLog> hoje = {
      VendaTxlog("PDV00001", "6062821111111111", "100"),                       // interrupted
      VendaTxlog("PDV00002", "6062822222222222", "200", kEstadoAprovado),      // other state
      VendaTxlog("PDV00003", "6062823333333333", "300", kEstadoEnviadoHost, 4),  // network 4
      VendaTxlog("PDV00004", "6062824444444444", "400"),                       // interrupted
  };
  for (auto& r : hoje) ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r), 0);
  const std::string antes = Le("log/LOG_0205.dat");

  // A later start-up of the module.
  ContextoLog novo;
  // The copied callback still refers to the same vector, so feeds from the new context are
  // collected with the others.
  novo.espelho = ctx.espelho;
  Define(novo);
  std::vector<std::string> vistos;
  // The marking function changes the record in memory and gets no context, so writing it back is
  // left to LeTodoLog, which also feeds the mirror.
  ASSERT_EQ(LeTodoLog(novo, 1,
                      [&](RegistroLog& r, std::string_view mmdd) {
                        vistos.push_back(std::string(mmdd) + ":" + r.Texto(kCampoTerminal));
                        return MarcaRegistroInterrompido(r, mmdd);
                      }),
            0);
  EXPECT_EQ(vistos, (std::vector<std::string>{"0205:PDV00001", "0205:PDV00002",
                                              "0205:PDV00003", "0205:PDV00004"}));
  EXPECT_EQ(espelho, (std::vector<std::string>{"20120205/050001", "20120205/050004"}));

  RegistroLog lido;
  for (size_t i = 0; i < hoje.size(); ++i) {
    const std::string nsu = "05000" + std::to_string(i + 1);
    ASSERT_EQ(LeRegistroLog(novo, "EMPRESA1", lido, nsu, ""), 0);
    RegistroLog esperado = hoje[i];
    if (i == 0 || i == 3) {
      esperado.DefineByte(kCampoEstado, kEstadoDesfeito);
      // Set as raw bytes, not with DefineTexto, because the marking is expected to touch these two
      // characters and nothing else of the field.
      esperado.Campo(kCampoCodigoResposta)[0] = '0';
      esperado.Campo(kCampoCodigoResposta)[1] = '0';
    }
    EXPECT_EQ(lido, esperado) << nsu;
  }
  // Only the state and response bytes changed on disk; the card stays scrambled.
  const std::string depois = Le("log/LOG_0205.dat");
  size_t diferentes = 0;
  for (size_t i = 0; i < antes.size(); ++i) diferentes += antes[i] != depois[i];
  // Two records times three bytes: one of state and two of response code.
  EXPECT_EQ(diferentes, 6u);
  Agora(2012, 2, 4);
  ASSERT_EQ(LeRegistroLog(novo, "EMPRESA1", lido, "040001", ""), 0);
  EXPECT_EQ(lido.Estado(), kEstadoEnviadoHost);  // only the newest file is scanned

  // A callback result of 1 ends the file.
  vistos.clear();
  // Back to the 5th, so that LOG_0205.dat is again the newest file not after today.
  Agora(2012, 2, 5);
  LeTodoLog(novo, 1, [&](RegistroLog& r, std::string_view) {
    vistos.push_back(r.Texto(kCampoTerminal));
    return kLeTodoFimArquivo;
  });
  EXPECT_EQ(vistos, std::vector<std::string>{"PDV00001"});

  ContextoLog semDefinicao;
  EXPECT_EQ(LeTodoLog(semDefinicao, 1, MarcaRegistroInterrompido), kLeTodoLogNaoDefinido);
}

TEST_F(TxlogTeste, LeTodoLogPegaOArquivoMaisNovo) {
  struct Caso {
    int mes, dia;              // today
    std::vector<const char*> arquivos;
    const char* esperado;
  };
  // A file name has no year, so a date after today counts as last year's. On 2 January, LOG_1231
  // is two days old, while LOG_0103 is almost a year old and loses to it.
  const Caso casos[] = {
      {1, 2, {"LOG_1231.dat", "LOG_0102.dat", "LOG_0101.051"}, "0102"},
      {1, 2, {"LOG_1231.dat", "LOG_0101.051"}, "0101"},  // the network's extension counts
      {1, 2, {"LOG_1231.dat", "LOG_0103.dat"}, "1231"},  // 3 January is last year's
      {3, 9, {"LOG_0228.dat", "LOG_0309.DAT", "LOG_0310.004", "log_0309.txt"}, "0309"},
  };
  for (const Caso& c : casos) {
    // A new root for each case keeps the files of the previous one out of the choice.
    RaizTemporaria raiz;
    // Each file carries the header of 5 February, so the date reported can only come from the file
    // name.
    for (const char* a : c.arquivos) raiz.Escreve(std::string("log/") + a, CabecalhoTxlog0502() + std::string(214, 'x'));
    Agora(2013, c.mes, c.dia);
    ContextoLog ctx;
    Define(ctx);
    std::vector<std::string> vistos;
    LeTodoLog(ctx, 1, [&](RegistroLog&, std::string_view mmdd) {
      vistos.emplace_back(mmdd);
      return 0;
    });
    // Each file holds one record, so a single entry also shows that just one file was read.
    EXPECT_EQ(vistos, std::vector<std::string>{c.esperado}) << c.arquivos[0];
  }
}

TEST_F(TxlogTeste, LeTodoLogPorEmpresa) {
  // DataInicio is DDMMYYYY, 3 February 2012. From that day on each company writes to a directory
  // of its own; earlier days stay in the common one.
  ConfLog("[Log]\r\nTipoLog=3\r\nDataInicio=03022012\r\n");
  ContextoLog ctx;
  Define(ctx);
  Agora(2012, 2, 2);  // before DataInicio: the common directory
  RegistroLog comum = VendaTxlog("PDV00001", "", "1");
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", comum), 0);
  Agora(2012, 2, 5);
  for (const char* empresa : {"EMPRESA1", "EMPRESA2"}) {
    // Index 7 is the last character of the company name, so EMPRESA1 gives TERM0001 and the
    // terminal tells which directory a record came from.
    RegistroLog r = VendaTxlog(std::string("TERM000") + empresa[7], "", "1");
    ASSERT_EQ(GravaTxlog(ctx, empresa, r), 0);
  }
  // An empty directory among those of the companies must not disturb the scan.
  std::filesystem::create_directories(raiz_.raiz() + "/log/Empresas/curto");

  std::map<std::string, int> vistos;
  // Counting in a map makes the order of the directories irrelevant and exposes a record visited
  // twice.
  auto conta = [&](RegistroLog& r, std::string_view mmdd) {
    ++vistos[std::string(mmdd) + ":" + r.Texto(kCampoTerminal)];
    return 0;
  };
  LeTodoLog(ctx, 1, conta);  // 2 February is within the five days before today
  EXPECT_EQ(vistos, (std::map<std::string, int>{
                        {"0202:PDV00001", 1}, {"0205:TERM0001", 1}, {"0205:TERM0002", 1}}));
  vistos.clear();
  // The common file is now seven days old and falls outside the five days, while the company files
  // of the 5th are still read.
  Agora(2012, 2, 9);
  LeTodoLog(ctx, 1, conta);
  EXPECT_EQ(vistos, (std::map<std::string, int>{{"0205:TERM0001", 1}, {"0205:TERM0002", 1}}));
}

// What the report programs do with a day file: open it, check the header, read every
// whole record, unscramble the card to show it, and rewrite a record's state.
TEST_F(TxlogTeste, LeitorDeArquivoDosRelatorios) {
  ContextoLog ctx;
  Define(ctx);
  TresVendas vendas(ctx);

  ArquivoLogLeitura arquivo;
  EXPECT_EQ(arquivo.Abre("\\zelto\\log\\LOG_0206.dat"), ENOENT);
  ASSERT_EQ(arquivo.Abre("\\Zelto\\LOG\\log_0205.dat"), 0);  // any letter case
  std::array<uint8_t, 214> buf;
  ASSERT_EQ(arquivo.Cabecalho(buf), 0);
  EXPECT_TRUE(CabecalhoLogValido(buf));
  // The count includes the header, so the valid record numbers are 1 to 3.
  ASSERT_EQ(arquivo.QuantidadeRegistros(), 4);
  EXPECT_EQ(arquivo.LeRegistro(0, buf), 1);
  for (uint32_t i = 1; i < 4; ++i) {
    ASSERT_EQ(arquivo.LeRegistro(i, buf), 0);
    RegistroLog r(buf);
    // This reader hands over the bytes as stored, unlike LeRegistroLog, so the card has to be
    // unscrambled before the comparison.
    DecifraCampoCartao(r.Campo(kCampoCartaoEmbaralhado));
    EXPECT_EQ(r, vendas.v[i - 1]);
  }
  ASSERT_EQ(arquivo.LeRegistro(1, buf), 0);
  // buf still holds the scrambled card as read. Only the state byte changes, so the rewrite puts
  // the card back unaltered.
  buf[29] = kEstadoDesfeito;
  ASSERT_EQ(arquivo.RegravaRegistro(1, buf), 0);
  // Record 4 would lengthen the file and record 0 is the header; both are refused, and the count
  // stays at 4.
  EXPECT_EQ(arquivo.RegravaRegistro(4, buf), 1);
  EXPECT_EQ(arquivo.RegravaRegistro(0, buf), 1);
  EXPECT_EQ(arquivo.QuantidadeRegistros(), 4);
  RegistroLog lido;
  ASSERT_EQ(LeRegistroLog(ctx, "EMPRESA1", lido, "050001", ""), 0);
  RegistroLog esperado = vendas.v[0];
  esperado.DefineByte(kCampoEstado, kEstadoDesfeito);
  EXPECT_EQ(lido, esperado);
}

// Network 21's "bsl" day files: 592-byte records through the same reader, read-only.
TEST_F(TxlogTeste, LeitorDeArquivoBsl) {
  std::string bytes = CabecalhoTxlog0502();
  // Stretches the 214-byte header to a full 592-byte record. The total is 3 * 592 + 100 = 1876
  // bytes, so three whole records are counted.
  bytes.resize(3 * kTamRegistroLogBsl + 100, '\0');  // header, 2 records, a torn tail
  // Record 2 starts at 2 * 592 = 1184; record 1 stays all zero.
  bytes[2 * kTamRegistroLogBsl + kCampoEstado.offset] = static_cast<char>(kEstadoAprovado);
  bytes.replace(2 * kTamRegistroLogBsl + kCampoBslEmpresa.offset, 8, "LOJA0001");
  raiz_.Escreve("log/LOG_0205.bsl", bytes);
  const CaminhoResolvido caminho(raiz_.raiz() + "/log/LOG_0205.bsl");

  ArquivoLogLeitura arquivo;
  ASSERT_EQ(arquivo.Abre(caminho, true, kTamRegistroLogBsl), 0);
  EXPECT_EQ(arquivo.QuantidadeRegistros(), 3);
  std::vector<uint8_t> r(kTamRegistroLogBsl);
  ASSERT_EQ(arquivo.LeRegistro(2, r), 0);
  EXPECT_EQ(r[kCampoEstado.offset], kEstadoAprovado);
  EXPECT_EQ(std::string(r.begin() + kCampoBslEmpresa.offset, r.begin() + kCampoBslEmpresa.offset + 8),
            "LOJA0001");
  EXPECT_EQ(arquivo.LeRegistro(3, r), 1) << "the torn tail is no record";
  EXPECT_EQ(arquivo.LeRegistro(0, r), 1) << "never the header";
  // Many in one read: whole records only, never the header.
  std::vector<uint8_t> bloco(5 * kTamRegistroLogBsl + 7);
  // The buffer has room for five records, but only two exist from record 1 on. Record 2 lands
  // second in the block, at offset 592.
  EXPECT_EQ(arquivo.LeRegistros(1, bloco), 2);
  EXPECT_EQ(bloco[kTamRegistroLogBsl + kCampoEstado.offset], kEstadoAprovado);
  // 593 bytes hold one whole record; the spare byte is not filled with part of the next.
  EXPECT_EQ(arquivo.LeRegistros(2, std::span(bloco).first(kTamRegistroLogBsl + 1)), 1);
  EXPECT_EQ(arquivo.LeRegistros(3, bloco), 0);
  EXPECT_EQ(arquivo.LeRegistros(0, bloco), 0);

  // A 214-byte buffer or rewrite would cut across the 592-byte records.
  RegistroLog curto;
  EXPECT_EQ(arquivo.LeRegistro(1, curto.Bytes()), EINVAL);
  EXPECT_EQ(arquivo.RegravaRegistro(1, curto.Bytes()), EINVAL);
  // Record 2 does hold kEstadoAprovado, so the refusal is not about a state that failed to match.
  EXPECT_EQ(arquivo.TrocaEstado(2, kEstadoAprovado, kEstadoFinalizado), EINVAL);
  EXPECT_EQ(raiz_.Le("log/LOG_0205.bsl"), bytes);

  // A record size of 300 is refused, and the failed call leaves the reader closed even though it
  // was open before.
  EXPECT_EQ(arquivo.Abre(caminho, true, 300), EINVAL);
  EXPECT_FALSE(arquivo.Aberto());
}
