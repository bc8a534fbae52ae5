/*
 * Checks the audit log end to end: records go in through the audit calls, land in a file under a
 * temporary product root, and come back through LeitorAudit, the usual basis of the assertions.
 * The writer's state belongs to the process, so the fixture sets clock and instance before a test
 * and closes the audit after it. Tests close the audit before reading the records back. Time comes
 * from a settable clock, which makes file names and hour fields predictable; the crash test is the
 * exception, since it runs a helper process that sets no clock.
 */
#include "tests/comum/relogio_util.h"
#include "basico/audit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "basico/leitor_audit.h"
#include "basico/os2/tempo.h"
#include "tests/comum/processo_util.h"
#include "tests/comum/raiz_util.h"

namespace fs = std::filesystem;

namespace {

// The clock hook is a plain function without context, so the time it returns has to live in a
// global. Tests move it by assignment or by `+=` to cross a second, a retry period or midnight
// without sleeping.
std::atomic<time_t> g_agora{0};
time_t Relogio() { return g_agora.load(); }

time_t Local(int ano, int mes, int dia, int h, int m, int s) {
  return HoraLocalTeste(ano, mes, dia, h, m, s);
}

std::string Texto(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

// Outcome of reading one file to its end: the records accepted, the result that stopped the
// reader, and the offset it had reached then.
struct Leitura {
  std::vector<RegistroAuditLido> registros;
  ResultadoLeituraAudit fim;
  uint64_t onde;
};

// Reads until the first result other than Registro, so damage in the middle of a file hides the
// records after it. A failed open is reported but does not stop the test here.
Leitura LeArquivo(const std::string& caminho) {
  Leitura l;
  LeitorAudit leitor;
  EXPECT_TRUE(leitor.Abre(caminho)) << caminho;
  RegistroAuditLido r;
  while ((l.fim = leitor.Proximo(r)) == ResultadoLeituraAudit::Registro) l.registros.push_back(r);
  // After a clean end this equals the file size; after a cut or damaged record it is the offset
  // where that record starts, which LeitorApontaOndeODanoComeca relies on.
  l.onde = leitor.ProximoDeslocamento();
  return l;
}

std::vector<std::string> Arquivos(const std::string& dir) {
  std::vector<std::string> nomes;
  // With the error code overload, a directory that does not exist gives an empty list instead of
  // an exception. Tests that expect nothing to be written depend on this, since the audit
  // directory may not be there at all.
  std::error_code ec;
  for (auto& e : fs::directory_iterator(dir, ec)) nomes.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting lets tests compare with a fixed list, and for names
  // built from month, day, hour and minute it is also the order in time within a year.
  std::sort(nomes.begin(), nomes.end());
  return nomes;
}

// Runs a program with stdout to `saida` (made anew); its exit code, or -1 when it had to
// be stopped (only that child, by its pid) after `limiteS` seconds.
int Executa(const std::vector<std::string>& args, const std::string& saida, int limiteS = 20) {
  // The limit is given in seconds but passed on in milliseconds: the default 20 becomes 20000.
  return ExecutaProcesso(args, SaidaProcesso(saida, false, false), limiteS * 1000L);
}

class Audit : public ::testing::Test {
 protected:
  void SetUp() override {
    // This start time gives the name used in most tests: 23 March, 14:05 becomes "03231405",
    // followed by the instance as a three-digit extension, "000" for Lanvek.
    g_agora = Local(2026, 3, 23, 14, 5, 7);
    DefineRelogioZelto(Relogio);
    DefineInstanciaAudit(kInstanciaAuditLanvek);
    audit_ = raiz_.raiz() + "/audit";
  }
  void TearDown() override {
    // Closing comes first, while the temporary root still exists: raiz_ is destroyed only after
    // TearDown. Instance and clock are then put back because they would otherwise carry over into
    // the next test of the same process.
    FechaAudit();
    DefineInstanciaAudit(kInstanciaAuditLanvek);
    DefineRelogioZelto(nullptr);
  }
  std::string Arquivo(const std::string& nome) const { return audit_ + "/" + nome; }

  RaizTemporaria raiz_;
  std::string audit_;
};

TEST_F(Audit, RegistroVoltaPeloLeitor) {
  AbreAudit();
  std::vector<uint8_t> binario(256);
  // One byte of each value from 0 to 255, so a value that the scrambling on disk failed to
  // restore, or that was taken for a terminator, would show up in the comparison.
  for (int i = 0; i < 256; ++i) binario[i] = static_cast<uint8_t>(i);
  GravaAuditTexto('0', "Versao 4.0.0.19/TcpIp ativado corretamente...");
  GravaRegistroAudit('S', static_cast<USHORT>(binario.size()), binario.data());
  // Moves the hour field from 14:05:07 to 14:05:08 but stays in the same minute, so the third
  // record proves that the time is taken for each record and not once at opening.
  g_agora += 1;
  GravaRegistroAudit(0, 0, nullptr);
  GravaRegistroAuditEspelho('A', 3, "abc");
  FechaAudit();

  ASSERT_EQ(Arquivos(audit_), std::vector<std::string>{"03231405.000"});
  const std::string caminho = Arquivo("03231405.000");
  struct stat st;
  ASSERT_EQ(stat(caminho.c_str(), &st), 0);
  // Only the owner may read or write the file.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Leitura l = LeArquivo(caminho);
  EXPECT_EQ(l.fim, ResultadoLeituraAudit::Fim);
  ASSERT_EQ(l.registros.size(), 4u);
  EXPECT_EQ(l.registros[0].tipo, '0');
  EXPECT_STREQ(l.registros[0].hora, "14:05:07");
  EXPECT_EQ(Texto(l.registros[0].dados), "Versao 4.0.0.19/TcpIp ativado corretamente...");
  EXPECT_EQ(l.registros[1].tipo, 'S');
  EXPECT_EQ(l.registros[1].dados, binario);
  EXPECT_EQ(l.registros[2].tipo, 0);
  EXPECT_STREQ(l.registros[2].hora, "14:05:08");
  EXPECT_TRUE(l.registros[2].dados.empty());
  EXPECT_EQ(Texto(l.registros[3].dados), "abc");

  // The empty record is 11 bytes with length field 9; the data on disk is scrambled.
  std::string bruto = raiz_.Le("audit/03231405.000");
  // The raw bytes are located through the offset the reader reports, so this also checks that
  // offset. The layout is a little-endian 16-bit length, eight characters of time, one type byte,
  // then the data; the length leaves out its own two bytes, hence 9 for an empty record.
  const size_t p = l.registros[2].deslocamento;
  EXPECT_EQ(bruto.substr(p, 11), std::string("\x09\x00" "14:05:08" "\x00", 11));
  EXPECT_EQ(l.registros[3].deslocamento, p + 11);
  // The last record adds its 11 bytes of frame and the 3 of "abc"; nothing may follow it.
  EXPECT_EQ(bruto.size(), p + 11 + 11 + 3);
  EXPECT_EQ(bruto.find("Versao"), std::string::npos);
}

// Type '3' masks tracks by their layout; every type then passes the last-pass card mask,
// which also catches what the layout misses.
TEST_F(Audit, MascaraTrilhasNoTipo3ECartoesEmTodos) {
  struct Caso {
    const char* nome;
    std::string dados;
    // Expected text for the same data under each type. The 'n' and '@' fillers appear only under
    // type '3', so they mark what the layout step covered; '*' alone is left for type '2'. Where
    // the layout does not apply, both columns are equal.
    std::string tipo3, tipo2;
  } casos[] = {
      // Expiry and service code stay; the discretionary data goes up to the end sentinel.
      {"trilha 2", "4111111111111111=2512101123456789012?99",
       "411111******1111=2512101************?99", "411111******1111=2512101************?99"},
      {"trilha 1", "B4111111111111111^SILVA/JOAO DA^2512101000000000000",
       "B411111******1111^SILVnnnnnn DA^2512101@@@@@@******",
       "B411111******1111^SILVA/JOAO DA^2512101************"},
      {"so o primeiro '=' com digitos antes",
       "ABCDEFGHIJKLMNOP=xxxxxxxxxxxxxxxx 4111111111111111=25121011234567890",
       "ABCDEFGHIJKLMNOP=xxxxxxxxxxxxxxxx 411111******1111=2512101**********",
       "ABCDEFGHIJKLMNOP=xxxxxxxxxxxxxxxx 411111******1111=2512101**********"},
      {"'=' perto demais do fim para o layout", "4111111111111111=2512101123456",
       "411111******1111=2512101******", "411111******1111=2512101******"},
      {"curta demais", "41111=25", "41111=25", "41111=25"},
  };
  AbreAudit();
  // Each case writes two records, type '3' and then type '2', so case i is found at indexes 2*i
  // and 2*i+1 when read back.
  for (const Caso& c : casos) {
    GravaAuditMascarado('3', c.dados.data(), static_cast<int>(c.dados.size()), nullptr, 0);
    GravaAuditMascarado('2', c.dados.data(), static_cast<int>(c.dados.size()), nullptr, 0);
  }
  FechaAudit();
  Leitura l = LeArquivo(Arquivo("03231405.000"));
  ASSERT_EQ(l.registros.size(), 2 * std::size(casos));
  for (size_t i = 0; i < std::size(casos); ++i) {
    EXPECT_EQ(Texto(l.registros[2 * i].dados), casos[i].tipo3) << casos[i].nome;
    EXPECT_EQ(Texto(l.registros[2 * i + 1].dados), casos[i].tipo2) << casos[i].nome;
  }
}

// A malformed frame whose track lies inside what the layout leaves in clear (the first 30
// bytes of a request record, the echoed header of a reply record) is masked all the same.
TEST_F(Audit, CartaoNoCabecalhoMalFormadoSaiMascarado) {
  // The length word 0x24 and the 36 bytes it announces.
  const std::string quadro("\x24\x00;6062829000000541=2912101000000?\0\0\0\0", 38);
  // Offset 30 and length 8 reach exactly the end of the 38 bytes. The card starts at offset 3 and
  // its trailing digits at 27, so bytes 27 to 29 lie before the range and only the card mask can
  // cover them.
  const FaixaMascaraAudit apos30[] = {{30, 8}};
  AbreAudit();
  GravaAuditMascarado('2', quadro.data(), static_cast<int>(quadro.size()), apos30, 1);
  // The same bytes without a range: the card mask stops at the '?' in offset 33, so that sentinel
  // and the four zero bytes stay. With the range above they are starred too, giving 11 stars
  // instead of 6.
  GravaRegistroAudit('1', static_cast<USHORT>(quadro.size()), quadro.data());
  FechaAudit();
  Leitura l = LeArquivo(Arquivo("03231405.000"));
  ASSERT_EQ(l.registros.size(), 2u);
  EXPECT_EQ(Texto(l.registros[0].dados),
            std::string("\x24\x00;606282******0541=2912101***********", 38));
  EXPECT_EQ(Texto(l.registros[1].dados),
            std::string("\x24\x00;606282******0541=2912101******?\0\0\0\0", 38));
}

TEST_F(Audit, FaixasMascaradasSemTocarNoOriginal) {
  char dados[] = "0123456789";
  // Each range is an offset and a length. On ten bytes, {1,2} covers 1 and 2 and {6,4} covers 6 to
  // 9, while {8,3} would end at 11 and is dropped whole, not shortened, which is why the expected
  // text has exactly six stars.
  const FaixaMascaraAudit faixas[] = {
      {1, 2},  // applied
      {8, 3},  // ends past the data: not applied
      {5, 0},  // empty: ignored
      {6, 4},  // ends exactly at the end: applied
  };
  AbreAudit();
  GravaAuditMascarado('2', dados, 10, faixas, 4);
  FechaAudit();
  // Masking works on a copy; the caller still needs its buffer unchanged.
  EXPECT_STREQ(dados, "0123456789");
  Leitura l = LeArquivo(Arquivo("03231405.000"));
  ASSERT_EQ(l.registros.size(), 1u);
  EXPECT_EQ(Texto(l.registros[0].dados), "0**345****");
}

TEST_F(Audit, RegistroMaiorQueOCampoDeTamanhoERecusado) {
  AbreAudit();
  // One byte over the limit. The length field counts 9 bytes besides the data, so the largest data
  // size is 65535 - 9 = 65526.
  std::vector<uint8_t> grande(kMaxDadosAudit + 1, 'x');
  GravaAuditMascarado('1', grande.data(), static_cast<int>(grande.size()), nullptr, 0);
  // The announced 65535 bytes are more than the 65527 in the buffer, so the refusal has to come
  // from the size alone, before any data is read.
  GravaRegistroAudit('1', 0xFFFF, grande.data());
  // A negative size is refused like one that is too large.
  GravaAuditMascarado('1', grande.data(), -1, nullptr, 0);
  // Exactly at the limit, so this one is written. The text record after it shows that the refusals
  // left no partial bytes in the file.
  GravaAuditMascarado('1', grande.data(), static_cast<int>(kMaxDadosAudit), nullptr, 0);
  GravaAuditTexto('9', "depois");
  FechaAudit();

  Leitura l = LeArquivo(Arquivo("03231405.000"));
  EXPECT_EQ(l.fim, ResultadoLeituraAudit::Fim);
  ASSERT_EQ(l.registros.size(), 2u);
  EXPECT_EQ(l.registros[0].dados.size(), kMaxDadosAudit);
  EXPECT_EQ(Texto(l.registros[1].dados), "depois");
  std::string bruto = raiz_.Le("audit/03231405.000");
  EXPECT_EQ(static_cast<uint8_t>(bruto[0]), 0xFF);  // length field 65535
  EXPECT_EQ(static_cast<uint8_t>(bruto[1]), 0xFF);
}

TEST_F(Audit, LigaDesligaPeloAuditIni) {
  // The instance's own key in [ControleAudit] wins over EstadoPadraoAudit, and with neither
  // present the audit is on. Instance 0 ignores both and keeps recording; 1000 is not accepted and
  // writes nothing.
  struct Caso {
    int instancia;
    const char* ini;  // nullptr: no audit.ini
    bool grava;
    const char* arquivo;
  } casos[] = {
      {0, nullptr, true, "03231405.000"},
      {51, nullptr, true, "03231405.051"},
      {51, "[ControleAudit]\r\n51=0\r\n", false, nullptr},
      {51, "[Geral]\r\nEstadoPadraoAudit=0\r\n", false, nullptr},
      {51, "[Geral]\r\nEstadoPadraoAudit=0\r\n[ControleAudit]\r\n51=1\r\n", true, "03231405.051"},
      {0, "[Geral]\r\nEstadoPadraoAudit=0\r\n[ControleAudit]\r\n0=0\r\n", true, "03231405.000"},
      {1000, nullptr, false, nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.instancia) + " " + (c.ini ? c.ini : "(sem audit.ini)"));
    // Files and audit.ini of the previous case must go first, or a case that expects no file, or
    // no audit.ini, would see the leftovers.
    fs::remove_all(audit_);
    fs::remove(raiz_.raiz() + "/config/audit.ini");
    if (c.ini != nullptr) raiz_.Escreve("config/audit.ini", c.ini);
    // Instance and audit.ini must be in place before opening, since opening reads the switch for
    // that instance.
    DefineInstanciaAudit(c.instancia);
    AbreAudit();
    GravaAuditTexto('0', "registro");
    FechaAudit();
    if (c.grava) {
      ASSERT_EQ(Arquivos(audit_), std::vector<std::string>{c.arquivo});
      EXPECT_EQ(LeArquivo(Arquivo(c.arquivo)).registros.size(), 1u);
    } else {
      EXPECT_TRUE(Arquivos(audit_).empty());
    }
  }
}

TEST_F(Audit, DesligadoTentaDeNovoApos300Segundos) {
  raiz_.Escreve("config/audit.ini", "[ControleAudit]\r\n51=0\r\n");
  DefineInstanciaAudit(kInstanciaAuditMardol);
  AbreAudit();
  GravaAuditTexto('0', "perdido 1");
  raiz_.Escreve("config/audit.ini", "[ControleAudit]\r\n51=1\r\n");
  // 299 seconds after the failed opening at 14:05:07 it is 14:10:06, one second short of the
  // retry.
  g_agora += 299;
  GravaAuditTexto('0', "perdido 2");  // too early: audit.ini is not read again yet
  EXPECT_TRUE(Arquivos(audit_).empty());
  g_agora += 1;
  // At 300 seconds the write itself triggers the retry and is recorded. The file carries the
  // minute of the retry, 14:10, not that of the first opening, and the two earlier records are
  // lost, not queued.
  GravaAuditTexto('0', "gravado");
  FechaAudit();
  ASSERT_EQ(Arquivos(audit_), std::vector<std::string>{"03231410.051"});
  Leitura l = LeArquivo(Arquivo("03231410.051"));
  ASSERT_EQ(l.registros.size(), 1u);
  EXPECT_EQ(Texto(l.registros[0].dados), "gravado");
}

TEST_F(Audit, ControleRelidoACada1000Registros) {
  DefineInstanciaAudit(kInstanciaAuditMardol);
  AbreAudit();
  // Stops one short of the check, so the switch is changed in audit.ini while all 999 records so
  // far are still accepted.
  for (int i = 0; i < 999; ++i) GravaRegistroAudit('1', 4, &i);
  raiz_.Escreve("config/audit.ini", "[ControleAudit]\r\n51=0\r\n");
  GravaRegistroAudit('1', 4, "1000");  // the check switches off and drops this one
  GravaRegistroAudit('1', 4, "1001");
  FechaAudit();
  Leitura l = LeArquivo(Arquivo("03231405.051"));
  EXPECT_EQ(l.fim, ResultadoLeituraAudit::Fim);
  EXPECT_EQ(l.registros.size(), 999u);
}

// The date is compared when a record is written: the first write after midnight opens a new file
// named after the new day, and no call from the user of the audit is needed.
TEST_F(Audit, NovoArquivoNaVirada) {
  g_agora = Local(2026, 3, 23, 23, 59, 50);
  AbreAudit();
  GravaAuditTexto('0', "antes");
  g_agora = Local(2026, 3, 24, 0, 0, 5);
  GravaAuditTexto('0', "depois");
  FechaAudit();
  ASSERT_EQ(Arquivos(audit_), (std::vector<std::string>{"03232359.000", "03240000.000"}));
  // at() turns an empty file into a reported exception, where operator[] would read outside the
  // vector.
  EXPECT_EQ(Texto(LeArquivo(Arquivo("03232359.000")).registros.at(0).dados), "antes");
  Leitura l = LeArquivo(Arquivo("03240000.000"));
  ASSERT_EQ(l.registros.size(), 1u);
  EXPECT_EQ(Texto(l.registros[0].dados), "depois");
  EXPECT_STREQ(l.registros[0].hora, "00:00:05");
}

TEST_F(Audit, ReaberturaNoMesmoMinutoAcrescenta) {
  AbreAudit();
  GravaAuditTexto('0', "um");
  FechaAudit();
  GravaAuditTexto('0', "fechado: perdido");
  // 14:05:37 is still the same minute, so the second opening builds the same name. It must append,
  // or "um" would be lost. The write made while closed leaves no record.
  g_agora += 30;
  AbreAudit();
  GravaAuditTexto('0', "dois");
  FechaAudit();
  Leitura l = LeArquivo(Arquivo("03231405.000"));
  ASSERT_EQ(l.registros.size(), 2u);
  EXPECT_EQ(Texto(l.registros[0].dados), "um");
  EXPECT_EQ(Texto(l.registros[1].dados), "dois");
}

TEST_F(Audit, DiretorioDoAuditIniCriadoSoParaODono) {
  // The directory in audit.ini takes the place of the one passed to AbreAuditDiretorio, which must
  // not even be created. "\zelto" stands for the temporary root.
  raiz_.Escreve("config/audit.ini", "[Geral]\r\nDiretorioAudit=\\zelto\\trilha\\novo\r\n");
  AbreAuditDiretorio("\\zelto\\naousado");
  GravaAuditTexto('0', "x");
  FechaAudit();
  EXPECT_FALSE(fs::exists(raiz_.raiz() + "/naousado"));
  // Both levels are missing beforehand, so the intermediate one is checked as well as the last.
  for (const char* d : {"/trilha", "/trilha/novo"}) {
    struct stat st;
    ASSERT_EQ(stat((raiz_.raiz() + d).c_str(), &st), 0) << d;
    EXPECT_EQ(st.st_mode & 0777, 0700u) << d;
  }
  EXPECT_EQ(Arquivos(raiz_.raiz() + "/trilha/novo"), std::vector<std::string>{"03231405.000"});
}

TEST_F(Audit, ThreadsNaoMisturamRegistros) {
  AbreAudit();
  constexpr int kThreads = 4, kPorThread = 200;
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t)
    ts.emplace_back([t] {
      for (int i = 0; i < kPorThread; ++i) {
        // The content can be worked out from thread and position: letter 'a' + t, length 1 to 50.
        // Mixed bytes or a wrong length therefore cannot pass unnoticed.
        std::string s(static_cast<size_t>(i % 50 + 1), static_cast<char>('a' + t));
        GravaAuditTexto(static_cast<BYTE>('0' + t), s.c_str());
      }
    });
  // Closing must wait for all the writers, because a record written after it is dropped.
  for (auto& t : ts) t.join();
  FechaAudit();
  Leitura l = LeArquivo(Arquivo("03231405.000"));
  EXPECT_EQ(l.fim, ResultadoLeituraAudit::Fim);
  ASSERT_EQ(l.registros.size(), static_cast<size_t>(kThreads * kPorThread));
  // Threads may interleave freely, but the records of one thread must keep their order. Each
  // counter gives the length due next for its thread, for example 1 again at its 51st record.
  int porThread[kThreads] = {};
  for (const auto& r : l.registros) {
    const int t = r.tipo - '0';
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(Texto(r.dados), std::string(static_cast<size_t>(porThread[t] % 50 + 1),
                                          static_cast<char>('a' + t)));
    ++porThread[t];
  }
}

TEST_F(Audit, LeitorApontaOndeODanoComeca) {
  AbreAudit();
  GravaAuditTexto('0', "primeiro");
  GravaAuditTexto('0', "segundo registro");
  GravaAuditTexto('0', "terceiro registro, mais longo");
  FechaAudit();
  const std::string caminho = Arquivo("03231405.000");
  const std::string inteiro = raiz_.Le("audit/03231405.000");
  // Every record takes 11 bytes plus its text: the second starts at 19, the third at 19 + 11 + 16
  // = 46, and the file ends at 46 + 11 + 29 = 86.
  const uint64_t segundo = 11 + 8, terceiro = segundo + 11 + 16;
  ASSERT_EQ(inteiro.size(), terceiro + 11 + 29);

  // A record that runs past the end of the file counts as Truncado; a length below 9 or an
  // impossible hour counts as Danificado. A length that is merely too big, 0xF0 = 240 with 67
  // bytes left, cannot be told from a cut file and is Truncado as well.
  struct Caso {
    const char* nome;
    std::string conteudo;
    size_t registros;
    ResultadoLeituraAudit fim;
    uint64_t onde;
  } casos[] = {
      {"inteiro", inteiro, 3, ResultadoLeituraAudit::Fim, inteiro.size()},
      {"cortado nos dados", inteiro.substr(0, inteiro.size() - 5), 2,
       ResultadoLeituraAudit::Truncado, terceiro},
      {"cortado no cabecalho", inteiro.substr(0, terceiro + 6), 2,
       ResultadoLeituraAudit::Truncado, terceiro},
      {"cortado no campo de tamanho", inteiro.substr(0, terceiro + 1), 2,
       ResultadoLeituraAudit::Truncado, terceiro},
      {"tamanho menor que 9",
       inteiro.substr(0, segundo) + std::string("\x03\x00", 2) + inteiro.substr(segundo + 2), 1,
       ResultadoLeituraAudit::Danificado, segundo},
      {"hora invalida", inteiro.substr(0, terceiro + 2) + "25" + inteiro.substr(terceiro + 4), 2,
       ResultadoLeituraAudit::Danificado, terceiro},
      {"tamanho grande demais",
       inteiro.substr(0, segundo) + std::string("\xF0\x00", 2) + inteiro.substr(segundo + 2), 1,
       ResultadoLeituraAudit::Truncado, segundo},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    raiz_.Escreve("audit/x", c.conteudo);
    Leitura l = LeArquivo(audit_ + "/x");
    EXPECT_EQ(l.registros.size(), c.registros);
    EXPECT_EQ(l.fim, c.fim);
    EXPECT_EQ(l.onde, c.onde);
  }

  // The operator tool says the same and fails.
  raiz_.Escreve("audit/x", inteiro.substr(0, inteiro.size() - 5));
  // Kept beside the product root, not inside it, which is why it is read back as "../saida.txt".
  const std::string saida = raiz_.base() + "/saida.txt";
  // The tool prints the readable records before the damage and still exits with 1; for the whole
  // file it exits with 0.
  EXPECT_EQ(Executa({ZELTO_BIN_DIR "/basico/le_audit", audit_ + "/x"}, saida), 1);
  std::string texto = raiz_.Le("../saida.txt");
  EXPECT_NE(texto.find("segundo registro"), std::string::npos) << texto;
  EXPECT_NE(texto.find("truncado a partir do deslocamento " + std::to_string(terceiro)),
            std::string::npos)
      << texto;
  EXPECT_EQ(Executa({ZELTO_BIN_DIR "/basico/le_audit", caminho}, saida), 0);
}

TEST_F(Audit, QuedaGravaRelatorioPeloGancho) {
  const std::string saida = raiz_.base() + "/saida.txt";
  ASSERT_EQ(Executa({ZELTO_AUX_DIR "/aux_queda_audit", "51"}, saida), 3);
  std::vector<std::string> nomes = Arquivos(audit_);
  ASSERT_EQ(nomes.size(), 1u);
  // The helper runs on the real clock, so only the extension, taken from its argument 51, can be
  // foreseen.
  EXPECT_TRUE(nomes[0].ends_with(".051")) << nomes[0];
  Leitura l = LeArquivo(Arquivo(nomes[0]));
  EXPECT_EQ(l.fim, ResultadoLeituraAudit::Fim);
  // One record written normally before the fault, then the seven of the crash report, whose types
  // and sizes are listed in order below.
  ASSERT_EQ(l.registros.size(), 8u);
  EXPECT_EQ(Texto(l.registros[0].dados), "antes da queda");
  const char tipos[] = "SSSSsss";
  const size_t tamanhos[] = {2, 4, 4, 256, 4, 40, 40};
  for (size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(l.registros[i + 1].tipo, static_cast<uint8_t>(tipos[i])) << i;
    EXPECT_EQ(l.registros[i + 1].dados.size(), tamanhos[i]) << i;
  }
  EXPECT_EQ(Texto(l.registros[1].dados), "P2");
  // A little-endian 32-bit 2: the owner's second request had already been counted when the fault
  // was raised.
  EXPECT_EQ(l.registros[3].dados, (std::vector<uint8_t>{2, 0, 0, 0}));  // count after request
}

}  // namespace
