/*
 * Drives appends to the transaction log's day files and checks the bytes on disk, with a clock the
 * tests set. A day file is a run of 214-byte slots: slot 0 holds the header, slot n holds record
 * n, and the slot number with the day gives the NSU. Tests put configuration on disk first, define
 * a ContextoLog from it, then call GravaTxlog, which picks the file, adds a missing header, stamps
 * the caller's record and appends it with the card scrambled. Sizes are therefore compared with
 * multiples of 214.
 */
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "basico/estado_gravacao.h"
#include "basico/os2/arquivo.h"
#include "txlog/embaralha.h"
#include "txlog/motor_log.h"
#include "txlog/nsu.h"
#include "tests/comum/limite_util.h"
#include "tests/txlog/txlog_util.h"

// Follows one record through the whole append: stamps in the caller's copy, scrambled card on
// disk, and the same stored bytes handed to the mirror callback.
TEST_F(TxlogTeste, NovoArquivoComecaPeloCabecalho) {
  ContextoLog ctx;
  std::vector<AlimentacaoEspelho> espelho;
  std::vector<std::string> espelhados;
  ctx.espelho = [&](const AlimentacaoEspelho& a) {
    espelho.push_back(a);
    // The record's bytes are copied during the callback, so the comparison further down does not
    // depend on how long the writer keeps its buffer.
    espelhados.emplace_back(a.registro.begin(), a.registro.end());
  };
  Define(ctx);

  RegistroLog r = VendaTxlog("PDV00001", "6062821234567890123", "1500");
  // Kept to prove at the end that GravaTxlog changed the caller's record by stamping it.
  const RegistroLog antes = r;
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r), 0);

  const std::string arquivo = Le("log/LOG_0205.dat");
  // Two slots: the header, which the first write of the day creates, and record 1.
  ASSERT_EQ(arquivo.size(), 2u * 214);
  EXPECT_EQ(arquivo.substr(0, 214), CabecalhoTxlog0502());

  // The stamps went into the caller's record before it was written.
  EXPECT_EQ(r.Texto(kCampoNsu), "050001");
  EXPECT_EQ(r.Texto(kCampoDataTransacao), "0205");
  EXPECT_EQ(r.Texto(kCampoHoraTransacao), "101112");
  EXPECT_EQ(r.Texto(kCampoCartao), "6062821234567890123");  // the caller's copy stays plain

  // On disk: the same record with only the card field scrambled.
  std::string gravado = arquivo.substr(214);
  RegistroLog esperado = r;
  // The caller's record stays plain, so the expected disk image is that record with this one field
  // scrambled; any other difference between the two would fail the comparison.
  CifraCampoCartao(esperado.Campo(kCampoCartaoEmbaralhado));
  EXPECT_EQ(gravado, std::string(esperado.Bytes().begin(), esperado.Bytes().end()));
  EXPECT_EQ(gravado.find("234567"), std::string::npos);
  EXPECT_NE(antes, r);

  // One call for two slots written: the header is not mirrored, only the record.
  ASSERT_EQ(espelho.size(), 1u);
  EXPECT_EQ(espelho[0].operacao, 0);
  EXPECT_EQ(espelho[0].rede, 51);
  EXPECT_EQ(espelho[0].data, "20120205");
  EXPECT_EQ(espelho[0].empresa, "EMPRESA1");
  EXPECT_EQ(espelho[0].nsu, "050001");
  EXPECT_EQ(espelhados[0], gravado);  // the mirror gets the stored (scrambled) form

  // The file now has its header, so the second write adds a single slot and takes the next number.
  RegistroLog r2 = VendaTxlog("PDV00002", "", "100");
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r2), 0);
  EXPECT_EQ(r2.Texto(kCampoNsu), "050002");
  EXPECT_EQ(Tamanho("log/LOG_0205.dat"), 3 * 214);
}

// With the offset on, numbering in a new file starts after 15,000 unused records, which really
// occupy space in the file.
TEST_F(TxlogTeste, OffsetNsuPreEstendeONovoArquivo) {
  ConfLog("[Log]\r\nHabilitaOffsetNsu=1\r\nOffsetNsu=15000\r\n");
  ContextoLog ctx;
  Define(ctx);
  RegistroLog r = VendaTxlog("PDV00001", "6062821234567890", "1500");
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r), 0);
  EXPECT_EQ(r.Texto(kCampoNsu), "365001");  // record 15,001 of the 5th: 5 + 31, then 5001
  // Header plus 15,000 empty slots is 15,001 * 214 = 3,210,214 bytes, which is also where record
  // 15,001 begins; the new record adds the last 214.
  EXPECT_EQ(Tamanho("log/LOG_0205.dat"), 3210214 + 214);
  const std::string arquivo = Le("log/LOG_0205.dat");
  EXPECT_EQ(arquivo.substr(0, 214), CabecalhoTxlog0502());
  EXPECT_EQ(arquivo.find_first_not_of('\0', 214), 3210214u);  // zero records up to 15,000
}

TEST_F(TxlogTeste, NsuDoRegistroPelaPosicaoNoArquivo) {
  ContextoLog ctx;
  Define(ctx);
  struct Caso {
    int64_t registrosNoArquivo;  // the next record gets this number
    int dia;
    const char* nsu;
  };
  // Below 30,000 the last four digits are the number modulo 10,000, and the first two are the day
  // plus 31 for each full 10,000: 25,000 on day 31 gives 31 + 62 = 93, then 5000. From 30,000 on
  // the day drops out and the NSU is 940000 plus the number less 30,000, so 89,999 gives 999999,
  // the last one six digits can hold.
  const Caso casos[] = {{10000, 5, "360000"}, {25000, 31, "935000"}, {30000, 7, "940000"},
                        {89999, 1, "999999"}};
  for (const Caso& c : casos) {
    Agora(2012, 1, c.dia);
    char nome[64];
    std::snprintf(nome, sizeof nome, "/log/LOG_01%02d.dat", c.dia);
    // The count includes the header's slot, so a file of 10,000 slots ends with record 9,999 and
    // the next append is record 10,000.
    ArquivoTxlogComRegistros(raiz_.raiz() + nome, c.registrosNoArquivo);
    RegistroLog r = VendaTxlog("PDV00001", "", "1");
    ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r), 0) << c.nsu;
    EXPECT_EQ(r.Texto(kCampoNsu), c.nsu);
    // The number must also come back from the NSU alone, since readers are given an NSU and have
    // to find the slot.
    EXPECT_EQ(NumeroRegistroNsu(c.nsu), c.registrosNoArquivo);
  }

  // Record 90,000 has no NSU: nothing is written, and the engine's mutex and the file's
  // byte lock are free again (the next write of this thread would otherwise end the
  // process with "P2").
  Agora(2012, 1, 9);
  ArquivoTxlogComRegistros(raiz_.raiz() + "/log/LOG_0109.dat", 90000);
  RegistroLog r = VendaTxlog("PDV00001", "", "1");
  EXPECT_EQ(GravaTxlog(ctx, "EMPRESA1", r), kLogSemNsu);
  EXPECT_EQ(Tamanho("log/LOG_0109.dat"), 90000 * 214);
  // The refusal comes before any stamping, so the caller is not left with a number that no record
  // in the file has.
  EXPECT_EQ(r.Texto(kCampoNsu), "");
  {
    // A second handle asks for the byte lock the writer uses; getting it shows that the failed
    // write let go of it.
    ArquivoAberto outro;
    ASSERT_EQ(AbreArquivo("\\zelto\\log\\LOG_0109.dat", ABRE_EXISTENTE, outro.Endereco()), 0u);
    TravaArquivo trava(outro.get(), 1, 1, 0);
    EXPECT_TRUE(trava.obtida());
  }
  // A new day means a new file with free numbers, and the same context goes on working after the
  // refusal.
  Agora(2012, 1, 10);
  EXPECT_EQ(GravaTxlog(ctx, "EMPRESA1", r), 0);
}

// Checks the value and width of each stamp GravaLog can place in a caller's buffer, with the
// shifted clock switched on.
TEST_F(TxlogTeste, CarimbosDeGravaLog) {
  raiz_.Escreve("config/zeltocfg.ini", "[HorarioGMT]\r\nPermiteHorarioGMT=1\r\nTimeZone=-3\r\n");
  ContextoLog ctx;
  Define(ctx);
  std::tm utc{};
  // The configured zone is -3, so the expected shifted time is the clock less three hours, broken
  // down as UTC to keep the machine's own zone out of it. Only tags 13 to 15 carry it; the others
  // keep the unshifted date and 10:11:12.
  const time_t t = g_relogioTxlog - 3 * 3600;
  gmtime_r(&t, &utc);
  char g[16];
  std::strftime(g, sizeof g, "%m%d%H%M%S", &utc);
  const std::string deslocado = g;

  struct Caso {
    int tag;
    std::string esperado;
  };
  const std::string nul(1, '\0');
  // Many tags come in pairs, the same text without and then with a closing NUL. Tags 16 to 19 pack
  // two digits into a byte, so NSU 050001 becomes 05 00 01. A literal with a zero byte inside
  // needs its length given, or the string would end there.
  const Caso casos[] = {
      {1, "050001"},
      {2, "050001" + nul},
      {3, "0205"},
      {4, "0205" + nul},
      {5, "120205"},
      {6, "120205" + nul},
      {7, "20120205"},
      {8, "20120205" + nul},
      {9, "101112"},
      {10, "101112" + nul},
      {11, "0205101112"},
      {12, "2012" + nul},
      {13, deslocado.substr(4)},
      {14, deslocado.substr(4) + nul},
      {15, deslocado},
      {16, std::string("\x05\x00\x01", 3)},
      {17, "\x02\x05"},
      {18, "\x10\x11\x12"},
      {19, std::string("\x02\x05\x10\x11\x12", 5)},
  };
  // The widest stamp takes 10 bytes, so each 16-byte buffer keeps some 0xEE filler after it, and a
  // changed filler byte reveals a write past the width. All buffers exist before spans to them are
  // taken, so none moves later.
  std::vector<std::array<uint8_t, 16>> destinos(std::size(casos));
  for (auto& d : destinos) d.fill(0xEE);
  RegistroLog r = VendaTxlog("PDV00001", "", "1");
  std::vector<CarimboLog> lista;
  for (size_t i = 0; i < std::size(casos); ++i)
    lista.emplace_back(casos[i].tag, std::span<uint8_t>(destinos[i]));
  // The extra last entry has a null destination: the call must put up with it and still return 0.
  ASSERT_EQ(GravaLog(ctx, "EMPRESA1", r, "",
                     {lista[0], lista[1], lista[2], lista[3], lista[4], lista[5], lista[6],
                      lista[7], lista[8], lista[9], lista[10], lista[11], lista[12], lista[13],
                      lista[14], lista[15], lista[16], lista[17], lista[18],
                      CarimboLog(2, nullptr)}),
            0);
  for (size_t i = 0; i < std::size(casos); ++i) {
    const size_t n = TamanhoCarimboLog(casos[i].tag);
    ASSERT_EQ(casos[i].esperado.size(), n) << casos[i].tag;
    EXPECT_EQ(std::string(destinos[i].begin(), destinos[i].begin() + n), casos[i].esperado)
        << "tag " << casos[i].tag;
    EXPECT_EQ(destinos[i][n], 0xEE) << "tag " << casos[i].tag << " wrote past its width";
  }
  // One past the last tag in the table: an unknown tag has no width.
  EXPECT_EQ(TamanhoCarimboLog(20), 0u);
}

// A caller may give only MMDD, so the year has to be inferred from the clock; the header's date
// shows which year was chosen.
TEST_F(TxlogTeste, DataDadaSegueARegraDoAno) {
  ContextoLog ctx;
  Define(ctx);
  Agora(2012, 12, 30);
  RegistroLog r = VendaTxlog("PDV00001", "", "1");
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r, "0102"), 0);  // January while in December: next year
  EXPECT_EQ(Le("log/LOG_0102.dat").substr(0, 8), "02/01/13");
  Agora(2012, 3, 1);
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r, "1231"), 0);  // a later month: last year
  EXPECT_EQ(Le("log/LOG_1231.dat").substr(0, 8), "31/12/11");
  // The NSU takes its day from the date given, 31, and not from the clock, which says the 1st.
  EXPECT_EQ(r.Texto(kCampoNsu), "310001");

  // A date that cannot name a day file reaches no file.
  for (const char* mmdd : {"13/1", "1301", "0100", "..\\x", "02051"})
    EXPECT_EQ(GravaTxlog(ctx, "EMPRESA1", r, mmdd), -EINVAL) << mmdd;
}

// Where the four organisations put their files.
TEST_F(TxlogTeste, TiposDeLogNomeiamEColocamOsArquivos) {
  struct Caso {
    const char* conf;
    int ano, mes, dia;
    const char* arquivo;
  };
  // Types 1 and 2 share one directory, and types 3 and 4 add one per company; types 2 and 4 use
  // the network number as the extension. DataInicio is DDMMYYYY and is the first day of the
  // company layout: on 31 January, one day before it, type 3 still writes where type 1 would and
  // type 4 where type 2 would.
  const Caso casos[] = {
      {"[Log]\r\nTipoLog=1\r\n", 2012, 2, 1, "log/LOG_0201.dat"},
      {"[Log]\r\nTipoLog=2\r\n", 2012, 2, 1, "log/LOG_0201.051"},
      {"[Log]\r\nTipoLog=3\r\nDataInicio=01022012\r\n", 2012, 1, 31, "log/LOG_0131.dat"},
      {"[Log]\r\nTipoLog=3\r\nDataInicio=01022012\r\n", 2012, 2, 1,
       "log/Empresas/EMPRESA1/LOG_0201.dat"},
      {"[Log]\r\nTipoLog=4\r\nDataInicio=01022012\r\n", 2012, 2, 1,
       "log/Empresas/EMPRESA1/LOG_0201.051"},
      {"[Log]\r\nTipoLog=4\r\nDataInicio=01022012\r\n", 2012, 1, 31, "log/LOG_0131.051"},
      // The network's own section wins over [Log]; its DataInicio goes with it.
      {"[Log]\r\nTipoLog=1\r\n[LogRede_051]\r\nTipoLog=3\r\nDataInicio=01012012\r\n", 2012, 2,
       1, "log/Empresas/EMPRESA1/LOG_0201.dat"},
      // Geral.001 decides only when ConfLog.ini has no TipoLog.
      {"", 2012, 2, 1, "log/LOG_0201.051"},
  };
  for (const Caso& c : casos) {
    // Each case gets its own root, so a day file left by one case cannot steer where the next one
    // writes.
    RaizTemporaria raiz;
    raiz.Escreve("config/ConfLog.ini", c.conf);
    raiz.Escreve("config/Geral.001", "[Log]\r\nTipoLog=2\r\n");
    Agora(c.ano, c.mes, c.dia);
    ContextoLog ctx;
    ASSERT_EQ(DefineEstrLog(ctx, DefinicaoModulo()), 0) << c.conf;
    RegistroLog r = VendaTxlog("PDV00001", "", "1");
    ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r), 0) << c.conf;
    EXPECT_EQ(raiz.Le(c.arquivo).size(), 2u * 214) << c.conf << " -> " << c.arquivo;
    EXPECT_EQ(r.Texto(kCampoNsu), (c.dia == 1 ? "010001" : "310001"));
  }
}

// Type 2 would name this file LOG_0205.051, but a .dat already there for the day is continued, so
// one day's records are not split over two files.
TEST_F(TxlogTeste, PorRedeUsaODatQueJaExiste) {
  ConfLog("[Log]\r\nTipoLog=2\r\n");
  raiz_.Escreve("log/log_0205.DAT", CabecalhoTxlog0502());  // any letter case
  ContextoLog ctx;
  Define(ctx);
  RegistroLog r = VendaTxlog("PDV00001", "", "1");
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r), 0);
  EXPECT_EQ(Tamanho("log/log_0205.DAT"), 2 * 214);
  EXPECT_FALSE(Existe("log/LOG_0205.051"));
}

TEST_F(TxlogTeste, EmpresaInvalidaNaoChegaAoDiretorio) {
  ConfLog("[Log]\r\nTipoLog=3\r\nDataInicio=01012012\r\n");
  ContextoLog ctx;
  Define(ctx);
  // A usable code such as EMPRESA1 has eight characters. The list has codes of the wrong length
  // and eight-character ones with separators or asterisks, which must not become part of a path.
  for (const char* empresa : {"..", "../../x", "EMP/0001", "EMPRESA", "EMPRESA12", "********",
                              "EMP\\0001"}) {
    RegistroLog r = VendaTxlog("PDV00001", "", "1");
    EXPECT_EQ(GravaTxlog(ctx, empresa, r), -EINVAL) << empresa;
    RegistroLog lido;
    // A read with a refused code answers 1, the same as for a record that is not there, while a
    // write answers -EINVAL.
    EXPECT_EQ(LeRegistroLog(ctx, empresa, lido, "050001", ""), 1) << empresa;
  }
  // Only the Empresas directory exists: nothing was created for the refused codes.
  std::vector<std::string> nomes;
  for (auto& e : std::filesystem::recursive_directory_iterator(raiz_.base()))
    if (e.is_regular_file() && e.path().string().find("LOG_") != std::string::npos)
      nomes.push_back(e.path().string());
  // front() is evaluated only when the check fails, and then the list has at least one name.
  EXPECT_TRUE(nomes.empty()) << nomes.front();
}

TEST_F(TxlogTeste, ConfiguracaoInvalidaRejeitaADefinicao) {
  struct Caso {
    const char* conf;
    const char* geral001;
    const char* mensagem;
  };
  // Types 3 and 4 cannot work without a usable DataInicio: missing, day 32 and month 13 are
  // refused, and so is the 2001 date, although it exists in the calendar.
  const Caso casos[] = {
      {"[Log]\r\nTipoLog=5\r\n", "", "TipoLog invalido"},
      {"", "[Log]\r\nTipoLog=3\r\n", "TipoLog invalido"},  // Geral.001 only gives 1 or 2
      {"[Log]\r\nTipoLog=3\r\n", "", "Data config log invalida"},
      {"[Log]\r\nTipoLog=3\r\nDataInicio=32012012\r\n", "", "Data config log invalida"},
      {"[Log]\r\nTipoLog=4\r\nDataInicio=01132012\r\n", "", "Data config log invalida"},
      {"[Log]\r\nTipoLog=4\r\nDataInicio=01012001\r\n", "", "Data config log invalida"},
      // DataInicio belongs to the section that gave TipoLog.
      {"[Log]\r\nDataInicio=01012012\r\n[LogRede_051]\r\nTipoLog=3\r\n", "",
       "Data config log invalida"},
  };
  for (const Caso& c : casos) {
    RaizTemporaria raiz;
    raiz.Escreve("config/ConfLog.ini", c.conf);
    raiz.Escreve("config/Geral.001", c.geral001);
    ContextoLog ctx;
    EXPECT_EQ(DefineEstrLog(ctx, DefinicaoModulo()), 1) << c.conf;
    EXPECT_FALSE(ctx.Definido());
    const auto mensagens = MensagensTxlog(raiz);
    ASSERT_FALSE(mensagens.empty()) << c.conf;
    EXPECT_EQ(mensagens.back(), c.mensagem) << c.conf;
    RegistroLog r;
    // A context whose definition failed must refuse writes instead of falling back to some default
    // layout.
    EXPECT_EQ(GravaTxlog(ctx, "EMPRESA1", r), kLogNaoDefinido);
  }

  // A definition other than the log's own record is refused too.
  ContextoLog ctx;
  EXPECT_EQ(DefineEstrLog(ctx, DefinicaoLog{"dat", 200, 51, 57, 20}), 1);
  EXPECT_EQ(DefineEstrLog(ctx, DefinicaoLog{"../x", 214, 51, 57, 20}), 1);
  EXPECT_EQ(DefineEstrLog(ctx, DefinicaoLog{"dat", 214, 51, 200, 20}), 1);
  // The same context was refused three times just before, so this also shows that a failed
  // definition does not block a later good one.
  EXPECT_EQ(DefineEstrLog(ctx, DefinicaoLog{"dat", 214, 51, 57, 36}), 0);  // counts as 20
}

// A bad time zone is not fatal: it is reported, the shifted clock stays off and the definition
// goes on.
TEST_F(TxlogTeste, MensagensDaDefinicao) {
  ConfLog("[Log]\r\nTipoLog=4\r\nDataInicio=01022012\r\n");
  raiz_.Escreve("config/zeltocfg.ini", "[HorarioGMT]\r\nPermiteHorarioGMT=1\r\nTimeZone=13\r\n");
  ContextoLog ctx;
  Define(ctx);
  EXPECT_EQ(Mensagens(), (std::vector<std::string>{"TimeZone errado= 13", "Log por empresa/rede"}));
  EXPECT_FALSE(ctx.Configuracao().horarioDeslocado);
  // The file's DDMMYYYY is kept as YYYYMMDD, a form in which comparing texts also compares dates.
  EXPECT_EQ(ctx.Configuracao().dataInicio, "20120201");
  // The directory is made by the definition itself; no record has been written yet.
  EXPECT_TRUE(Existe("log/Empresas"));
}

TEST_F(TxlogTeste, RegistroTruncadoIgnoradoEProximoNaFronteira) {
  ContextoLog ctx;
  Define(ctx);
  RegistroLog r1 = VendaTxlog("PDV00001", "6062821111111111", "100");
  RegistroLog r2 = VendaTxlog("PDV00002", "6062822222222222", "200");
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r1), 0);
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r2), 0);

  // A writer died after 100 bytes of record 3.
  const std::string caminho = raiz_.raiz() + "/log/LOG_0205.dat";
  RegistroLog r3 = VendaTxlog("PDV00003", "6062823333333333", "300");
  {
    // The torn bytes go in through a plain descriptor, past the log engine, as a process that died
    // halfway would leave them.
    int fd = open(caminho.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, r3.Bytes().data(), 100), 100);
    close(fd);
  }

  // Readers see the two whole records only.
  ArquivoLogLeitura arquivo;
  ASSERT_EQ(arquivo.Abre("\\zelto\\log\\LOG_0205.dat"), 0);
  // The count includes the header and drops the incomplete tail: (3 * 214 + 100) / 214 gives 3, so
  // 2 is the last number that can be read.
  EXPECT_EQ(arquivo.QuantidadeRegistros(), 3);
  std::array<uint8_t, 214> buf;
  EXPECT_EQ(arquivo.LeRegistro(2, buf), 0);
  EXPECT_EQ(arquivo.LeRegistro(3, buf), 1);
  // A rewrite must not complete or extend the torn record either; the size checked next stays as
  // it was.
  EXPECT_EQ(arquivo.RegravaRegistro(3, buf), 1);
  EXPECT_EQ(Tamanho("log/LOG_0205.dat"), 3 * 214 + 100);
  RegistroLog lido;
  EXPECT_EQ(LeRegistroLog(ctx, "EMPRESA1", lido, "050003", ""), 1);
  EXPECT_EQ(lido, RegistroLog());
  EXPECT_EQ(RegravaRegistroLog(ctx, "EMPRESA1", r3, "050003", ""), 1);
  int vistos = 0;
  // The callback's 0 lets the scan go on. It sees two records, so neither the header nor the torn
  // tail reaches it.
  EXPECT_EQ(LeTodoLog(ctx, 1, [&](RegistroLog&, std::string_view) { return ++vistos, 0; }), 0);
  EXPECT_EQ(vistos, 2);

  // The next write cuts the torn bytes off and takes their number: no zero record is left
  // for readers to meet, and the number was never handed to anyone.
  RegistroLog r4 = VendaTxlog("PDV00004", "6062824444444444", "400");
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r4), 0);
  EXPECT_EQ(r4.Texto(kCampoNsu), "050003");
  EXPECT_EQ(Tamanho("log/LOG_0205.dat"), 4 * 214);
  for (auto [nsu, esperado] : {std::pair{"050001", &r1}, {"050002", &r2}, {"050003", &r4}}) {
    ASSERT_EQ(LeRegistroLog(ctx, "EMPRESA1", lido, nsu, ""), 0) << nsu;
    // Equality with the callers' plain records also shows that reading unscrambles the card.
    EXPECT_EQ(lido, *esperado) << nsu;
  }
}

// A record that does not fit (the device has no room: here a file-size limit) is not left
// cut in the file: the append fails with the system's error and the file keeps its whole
// records, so the next write, with room again, takes that number.
TEST_F(TxlogTeste, GravacaoSemEspacoNaoDeixaRegistroCortado) {
  ContextoLog ctx;
  Define(ctx);
  RegistroLog r1 = VendaTxlog("PDV00001", "6062821111111111", "100");
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r1), 0);
  const int64_t antes = Tamanho("log/LOG_0205.dat");
  ASSERT_EQ(antes, 2 * 214);
  RegistroLog r2 = VendaTxlog("PDV00002", "6062822222222222", "200");
  {
    // Room for only 100 of the record's 214 bytes, so the write can begin but not finish. The
    // limit ends with this block, before the retry.
    LimiteTamanhoArquivo limite(static_cast<rlim_t>(antes + 100));
    EXPECT_EQ(GravaTxlog(ctx, "EMPRESA1", r2), EFBIG);
  }
  EXPECT_EQ(Tamanho("log/LOG_0205.dat"), antes);
  // The failure is also kept as a state for this kind of write, and the next successful append
  // clears it.
  EXPECT_TRUE(GravacaoFalhando(TipoGravacao::kLogDia));
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r2), 0);
  EXPECT_EQ(r2.Texto(kCampoNsu), "050002");
  EXPECT_EQ(Tamanho("log/LOG_0205.dat"), 3 * 214);
  EXPECT_FALSE(GravacaoFalhando(TipoGravacao::kLogDia));
}

// Six bytes are less than a header, so the file counts as new: the header replaces them instead of
// following them, which would shift every slot.
TEST_F(TxlogTeste, ArquivoSemCabecalhoInteiroRecebeOCabecalho) {
  raiz_.Escreve("log/LOG_0205.dat", "05/02/");
  ContextoLog ctx;
  Define(ctx);
  RegistroLog r = VendaTxlog("PDV00001", "", "1");
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r), 0);
  EXPECT_EQ(r.Texto(kCampoNsu), "050001");
  const std::string arquivo = Le("log/LOG_0205.dat");
  ASSERT_EQ(arquivo.size(), 2u * 214);
  EXPECT_EQ(arquivo.substr(0, 214), CabecalhoTxlog0502());
}

TEST_F(TxlogTeste, ArquivosDeDiasPassadosFecham) {
  ContextoLog ctx;
  Define(ctx);
  RegistroLog r = VendaTxlog("PDV00001", "", "1");
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r), 0);
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r, "0201"), 0);
  // One cached file per date written: the 5th from the clock and the 1st from the date given.
  EXPECT_EQ(ctx.Motor().cache.size(), 2u);
  Agora(2012, 2, 6, 0, 30);  // a new day, before 01:00: nothing closes yet
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r), 0);
  EXPECT_EQ(ctx.Motor().cache.size(), 3u);
  // From 01:00 on, a write drops the files of other days. Waiting until then keeps yesterday's
  // file at hand for records that arrive just after midnight.
  Agora(2012, 2, 6, 1, 0);
  ASSERT_EQ(GravaTxlog(ctx, "EMPRESA1", r), 0);
  ASSERT_EQ(ctx.Motor().cache.size(), 1u);
  EXPECT_EQ(ctx.Motor().cache[0].data, "20120206");
}
