/*
 * Checks the mirror log: the layout of its short and long records, the day file a record goes to,
 * and what reaches the audit and the monitor when a record cannot be written. The fixture gives
 * its tests a temporary root, a clock that steps one second per reading and a pause that returns
 * at once. A test that needs the log on calls Liga() before its first write, because the key is
 * read once and then kept. Results are read back from disk, through Registros for day files and
 * Audit for audit records. Two tests also run a helper process, which uses the real clock.
 */
#include "basico/espelho.h"

#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "basico/audit.h"
#include "basico/leitor_audit.h"
#include "basico/monitor.h"
#include "basico/os2/tempo.h"
#include "tests/comum/monitor_util.h"
#include "tests/comum/processo_util.h"
#include "tests/comum/raiz_util.h"
#include "tests/comum/relogio_util.h"

namespace fs = std::filesystem;

namespace {

std::atomic<time_t> g_agora{0};
std::atomic<int> g_leituras{0};
// Each reading of the clock moves it on by one second: a record must take its time once.
time_t RelogioQueAnda() {
  ++g_leituras;
  // Hands out the old value and stores the next: set to 23:59:59, the first reading gives 23:59:59
  // and the second 00:00:00 of the next day.
  return g_agora++;
}
// Replaces the pause between attempts, so a locked file uses up its tries without real waiting.
void SemPausa(ULONG) {}

uint32_t U16(const std::string& s, size_t p) {
  return static_cast<uint8_t>(s[p]) | static_cast<uint8_t>(s[p + 1]) << 8;
}
uint32_t U32(const std::string& s, size_t p) { return U16(s, p) | U16(s, p + 2) << 16; }

// Goes through HoraLocal so that tm_wday, tm_yday and tm_isdst are filled in too; the expected
// records hold them.
std::tm Tm(int ano, int mes, int dia, int h, int m, int s) {
  std::tm t{};
  EXPECT_TRUE(HoraLocal(HoraLocalTeste(ano, mes, dia, h, m, s), t));
  return t;
}

// Splits a day file into its records by their length fields; anything left over (a cut
// record) is returned in `resto`.
std::vector<std::string> Registros(const std::string& arquivo, std::string* resto = nullptr) {
  std::vector<std::string> r;
  size_t p = 0;
  while (p + 2 <= arquivo.size()) {
    // The length field does not count its own two bytes: a 58-byte record stores 56. So total is
    // at least 2 and the loop moves on even at a zero length.
    const size_t total = U16(arquivo, p) + 2u;
    if (p + total > arquivo.size()) break;
    r.push_back(arquivo.substr(p, total));
    p += total;
  }
  if (resto != nullptr) *resto = arquivo.substr(p);
  return r;
}

// The directory must exist, or the iterator throws. Files come in no fixed order, so a test that
// checks records by index relies on them being in one file.
std::vector<RegistroAuditLido> Audit(const std::string& dir) {
  std::vector<RegistroAuditLido> r;
  for (auto& e : fs::directory_iterator(dir)) {
    LeitorAudit l;
    EXPECT_TRUE(l.Abre(e.path()));
    RegistroAuditLido reg;
    while (l.Proximo(reg) == ResultadoLeituraAudit::Registro) r.push_back(reg);
  }
  return r;
}

class Espelho : public ::testing::Test {
 protected:
  void SetUp() override {
    g_agora = HoraLocalTeste(2026, 3, 23, 14, 5, 7);
    DefineRelogioZelto(RelogioQueAnda);
    DefinePausaEspelho(SemPausa);
    // Forgets the key and the fixed suffix kept from an earlier test in the same process;
    // otherwise a test that ran with the log off would leave it off for the next one.
    ReiniciaEspelho();
    DefineNomePrograma("Lanvek");
  }
  void TearDown() override {
    // Closed while raiz_ still exists: the member is destroyed only after TearDown has returned.
    FechaAudit();
    ReiniciaEspelho();
    DefinePausaEspelho(nullptr);
    DefineEspelhoConheceRede902(false);
    DefineRelogioZelto(nullptr);
  }
  void Liga() { raiz_.Escreve("config/zelto.ini", "[EspelhoLog]\r\nGeraEspelhoLog=1\r\n"); }
  std::string Dir() const { return raiz_.raiz() + "/espelho.log"; }
  std::string Dia(const std::string& nome) const { return raiz_.Le("espelho.log/" + nome); }

  RaizTemporaria raiz_;
};

TEST(EspelhoRegistro, FormasCurtaELongaCampoACampo) {
  const std::tm t = Tm(2026, 3, 23, 14, 5, 7);
  const auto curto = MontaEspelhoCurto(1, 513, t, "123456", "0123456789", 10);
  const std::string c(curto.begin(), curto.end());
  ASSERT_EQ(c.size(), 58u);
  EXPECT_EQ(U16(c, 0), 56u);
  EXPECT_EQ(U16(c, 2), 513u);
  EXPECT_EQ(U16(c, 4), 1u);
  // The nine struct tm fields as 32-bit values: the month counts from 0 (March is 2), the year
  // from 1900 (126), Monday is 1, and the day of the year is 31 + 28 + 22 = 81.
  const uint32_t hora[9] = {7, 5, 14, 23, 2, 126, 1, 81, static_cast<uint32_t>(t.tm_isdst)};
  for (int i = 0; i < 9; ++i) EXPECT_EQ(U32(c, 6 + 4 * i), hora[i]) << i;
  EXPECT_EQ(c.substr(42, 6), "123456");
  EXPECT_EQ(c.substr(48), "0123456789");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(MontaEspelhoCurto(1, 512, t, nullptr, "", 0).data()) + 42, 6),
            "000000");

  // The long header is 68 bytes: five words, the time fields from offset 10, and 22 identifier
  // characters from offset 46, split 8, 8 and 6. The two data parts follow each other and share
  // one length, 68 + 5 - 2 = 71.
  const auto longo = MontaEspelhoLongo(1, 0, 51, t, nullptr, nullptr, nullptr, "ABC", 3, "XY", 2);
  const std::string l(longo.begin(), longo.end());
  ASSERT_EQ(l.size(), 68u + 5);
  EXPECT_EQ(U16(l, 0), 71u);
  EXPECT_EQ(U16(l, 2), 0x1000u);
  EXPECT_EQ(U16(l, 4), 1u);
  EXPECT_EQ(U16(l, 6), 0u);
  EXPECT_EQ(U16(l, 8), 51u);
  for (int i = 0; i < 9; ++i) EXPECT_EQ(U32(l, 10 + 4 * i), hora[i]) << i;
  EXPECT_EQ(l.substr(46, 22), "00000000********000000");
  EXPECT_EQ(l.substr(68), "ABCXY");
  // A null second part counts as empty although its length says 9, so the record ends right after
  // the identifiers.
  const auto comIds = MontaEspelhoLongo(0, 0, 51, t, "20260323", "LOJA0001", "050001", "", 0, nullptr, 9);
  EXPECT_EQ(std::string(comIds.begin() + 46, comIds.end()), "20260323LOJA0001050001");
}

TEST_F(Espelho, SufixoPorRedeEmCadaServico) {
  Liga();
  struct Caso {
    bool modulo;  // the authorizer module knows 902
    int rede;
    const char* sufixo;
  } casos[] = {{false, 125, "125"}, {false, 902, "log"}, {false, 5, "log"}, {false, 112, "112"},
               {false, 901, "901"}, {true, 125, "125"},  {true, 902, "902"}, {true, 5, "log"}};
  for (const auto& c : casos) {
    DefineEspelhoConheceRede902(c.modulo);
    EXPECT_EQ(SufixoEspelhoRede(c.rede), c.sufixo) << c.modulo << " " << c.rede;
    GravaEspelhoRede(1, 513, nullptr, "x", 1, c.rede);
    EXPECT_TRUE(fs::exists(Dir() + "/20260323." + c.sufixo)) << c.rede;
  }
}

TEST_F(Espelho, ChaveDesligadaNaoCriaNada) {
  AbreAudit();
  raiz_.Escreve("config/zelto.ini", "[EspelhoLog]\r\nGeraEspelhoLog=0\r\n");
  GravaEspelho(1, 512, nullptr, "x", 1);
  GravaEspelhoRede(1, 513, "123456", "x", 1, 125);
  GravaEspelhoLongo(0, 0, 51, nullptr, nullptr, nullptr, "x", 1);
  GravaEspelhoLongoRede(0, 0, 125, nullptr, nullptr, nullptr, "x", 1);
  GravaEspelhoComplemento(0, 0, 125, nullptr, nullptr, nullptr, "x", 1, "y", 1);
  // Larger than the data limit: with the key off, not even the path for oversized data may write
  // to the audit or the monitor.
  GravaEspelho(1, 512, nullptr, std::string(5000, 'x').data(), 5000);
  CriaEspelhoDia(125);
  // Read once per process: switching it on now changes nothing.
  Liga();
  GravaEspelho(1, 512, nullptr, "x", 1);
  FechaAudit();
  EXPECT_FALSE(fs::exists(Dir()));
  EXPECT_TRUE(Audit(raiz_.raiz() + "/audit").empty());
  EXPECT_TRUE(TextosMonitor(raiz_.raiz()).empty());
}

TEST_F(Espelho, RegistroGravadoComoMontadoNoArquivoDoSeuProprioDia) {
  Liga();
  // One second before midnight: a second reading would already fall on the 24th, so a name and a
  // time taken from separate readings would disagree.
  g_agora = HoraLocalTeste(2026, 3, 23, 23, 59, 59);
  g_leituras = 0;
  GravaEspelhoRede(1, 513, "654321", "0123456789", 10, 125);
  EXPECT_EQ(g_leituras.load(), 1);  // the name and the record come from one reading
  ASSERT_TRUE(fs::exists(Dir() + "/20260323.125"));
  EXPECT_FALSE(fs::exists(Dir() + "/20260324.125"));
  const auto esperado = MontaEspelhoCurto(1, 513, Tm(2026, 3, 23, 23, 59, 59), "654321", "0123456789", 10);
  EXPECT_EQ(Dia("20260323.125"), std::string(esperado.begin(), esperado.end()));
  // The next record, now after midnight, starts the next day's file.
  GravaEspelhoRede(1, 513, nullptr, "x", 1, 125);
  EXPECT_TRUE(fs::exists(Dir() + "/20260324.125"));
  EXPECT_EQ(fs::status(Dir()).permissions() & fs::perms::all, fs::perms::owner_all);
}

// Calls without a rede argument share one suffix, fixed by the first record: after
// GravaEspelhoLongoRede with 125 it is 125, after GravaEspelho it is log.
TEST_F(Espelho, SufixoFixoEscolhidoPeloPrimeiroRegistro) {
  struct Caso {
    bool longo;
    const char* fixo;
  } casos[] = {{true, "125"}, {false, "log"}};
  for (const auto& c : casos) {
    ReiniciaEspelho();
    fs::remove_all(Dir());
    Liga();
    if (c.longo)
      GravaEspelhoLongoRede(0, 0, 125, nullptr, nullptr, nullptr, "a", 1);
    else
      GravaEspelho(1, 512, nullptr, "a", 1);
    GravaEspelhoLongo(0, 0, 51, nullptr, nullptr, nullptr, "b", 1);
    GravaEspelhoComplemento(0, 0, 51, nullptr, nullptr, nullptr, "c", 1, "d", 1);
    auto r = Registros(Dia(std::string("20260323.") + c.fixo));
    // Keeps size() - 2 below from wrapping. Counting from the end skips the record that fixed the
    // suffix, whose header is 68 bytes in the first case and 48 in the second.
    ASSERT_GE(r.size(), 2u) << c.fixo;
    EXPECT_EQ(r[r.size() - 2].substr(68), "b");
    EXPECT_EQ(r.back().substr(68), "cd");
  }
}

TEST_F(Espelho, CartaoGravaComAChaveDesligada) {
  GravaEspelhoCartao(0, 0, 51, nullptr, nullptr, nullptr, "cartao", 6);
  auto r = Registros(Dia("20260323.car"));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].substr(68), "cartao");
}

TEST_F(Espelho, ArquivoTravadoAlemDasTentativasVaiParaAuditEMonitor) {
  Liga();
  AbreAudit();
  GravaEspelho(1, 512, nullptr, "antes", 5);
  const std::string caminho = Dir() + "/20260323.log";
  const int fd = open(caminho.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  struct flock fl = {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_len = 1;
  // A lock owned by the open file description conflicts with locks taken through other descriptors
  // of the same process, which a classic fcntl lock would not do, so one process can play both
  // sides.
  ASSERT_EQ(fcntl(fd, F_OFD_SETLK, &fl), 0);  // another holder of byte 0
  const auto tamanho = fs::file_size(caminho);
  GravaEspelho(1, 512, "777777", "perdido", 7);
  close(fd);
  FechaAudit();

  EXPECT_EQ(fs::file_size(caminho), tamanho);
  // The refused record leaves two audit records: A with the 32-bit error code and the text, then C
  // with the whole short record, 48 + 7 = 55 bytes, so its data is kept.
  const auto audit = Audit(raiz_.raiz() + "/audit");
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(audit[0].tipo, 'A');
  const std::string a(audit[0].dados.begin(), audit[0].dados.end());
  EXPECT_NE(U32(a, 0), 0u);  // the system's refusal
  EXPECT_EQ(a.substr(4), "Erro lock log exportacao");
  EXPECT_EQ(audit[1].tipo, 'C');
  const std::string c(audit[1].dados.begin(), audit[1].dados.end());
  ASSERT_EQ(c.size(), 55u);
  EXPECT_EQ(c.substr(42), "777777perdido");
  EXPECT_EQ(TextosMonitor(raiz_.raiz()), std::vector<std::string>{"Erro lock log exportacao"});
}

TEST_F(Espelho, DadosAlemDoLimiteVaoParaAFalhaSemTocarODia) {
  Liga();
  AbreAudit();
  const std::string grande(kMaxDadosEspelho + 1, 'G');
  GravaEspelho(1, 512, nullptr, grande.data(), grande.size());
  // 2000 + 49 = 2049 bytes: the limit is checked on the sum of both parts.
  GravaEspelhoComplemento(0, 0, 51, nullptr, nullptr, nullptr, grande.data(), 2000, "12345678901234567890123456789012345678901234567890", 49);
  GravaEspelho(1, 512, nullptr, grande.data(), kMaxDadosEspelho);  // the limit itself fits
  const std::string enorme(70000, 'H');
  GravaEspelho(1, 512, nullptr, enorme.data(), enorme.size());
  FechaAudit();
  auto r = Registros(Dia("20260323.log"));
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].size(), kTamCabecalhoEspelhoCurto + kMaxDadosEspelho);
  const auto audit = Audit(raiz_.raiz() + "/audit");
  // Three refused writes leave two audit records each, so the copies of the data sit at 1, 3 and
  // 5. The 70000-byte one is cut to kMaxDadosAudit.
  ASSERT_EQ(audit.size(), 6u);
  EXPECT_EQ(audit[1].tipo, 'E');
  EXPECT_EQ(audit[1].dados.size(), kTamCabecalhoEspelhoCurto + kMaxDadosEspelho + 1);
  EXPECT_EQ(audit[3].tipo, 'E');
  EXPECT_EQ(audit[3].dados.size(), kTamCabecalhoEspelhoLongo + 2049u);
  EXPECT_EQ(audit[5].tipo, 'E');
  EXPECT_EQ(audit[5].dados.size(), kMaxDadosAudit);
}

TEST_F(Espelho, DoisProcessosAnexandoDeixamRegistrosInteiros) {
  Liga();
  ProcessoTeste a, b;
  std::string erro;
  const std::string aux = std::string(ZELTO_AUX_DIR) + "/aux_espelho";
  ASSERT_TRUE(a.Inicia({aux, "anexa", "300", "A"}, {}, erro)) << erro;
  ASSERT_TRUE(b.Inicia({aux, "anexa", "300", "B"}, {}, erro)) << erro;
  EXPECT_EQ(a.EsperaFim(60000), 0);
  EXPECT_EQ(b.EsperaFim(60000), 0);
  // The helpers run on the real clock: take whichever day file they wrote.
  std::string conteudo;
  // A run across midnight may leave two files; the order in which they are joined does not matter,
  // since only whole records and their counts are checked.
  for (auto& e : fs::directory_iterator(Dir())) conteudo += raiz_.Le("espelho.log/" + e.path().filename().string());
  std::string resto;
  const auto r = Registros(conteudo, &resto);
  EXPECT_TRUE(resto.empty());
  ASSERT_EQ(r.size(), 600u);
  int porLetra[2] = {0, 0};
  for (const auto& reg : r) {
    ASSERT_EQ(reg.size(), 148u);
    const std::string dados = reg.substr(48);
    ASSERT_TRUE(dados == std::string(100, 'A') || dados == std::string(100, 'B'));
    ++porLetra[dados[0] - 'A'];
  }
  EXPECT_EQ(porLetra[0], 300);
  EXPECT_EQ(porLetra[1], 300);
}

TEST_F(Espelho, EscritaCortadaVoltaAoInicioDoRegistroAntesDeTentarDeNovo) {
  Liga();
  for (int i = 0; i < 30; ++i) GravaEspelho(1, 512, nullptr, std::string(100, 'x').data(), 100);
  const std::string caminho = Dir() + "/20260323.log";
  const auto tamanho = fs::file_size(caminho);
  // The helper runs on the real clock: give it today's file with the same bytes.
  std::tm hoje{};
  ASSERT_TRUE(HoraLocal(time(nullptr), hoje));
  char nome[32];
  std::snprintf(nome, sizeof nome, "/%04d%02d%02d.log", hoje.tm_year + 1900, hoje.tm_mon + 1, hoje.tm_mday);
  if (Dir() + nome != caminho) fs::copy_file(caminho, Dir() + nome);
  // 30 records of 148 bytes make 4440, so the helper may grow the file only to 4490 and its record
  // does not fit whole.
  const int rc = ExecutaProcesso({std::string(ZELTO_AUX_DIR) + "/aux_espelho", "limite",
                                  std::to_string(tamanho + 50)}, {}, 60000);
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(fs::file_size(Dir() + nome), tamanho);  // no half record left behind
  std::string resto;
  EXPECT_EQ(Registros(raiz_.Le(std::string("espelho.log") + nome), &resto).size(), 30u);
  EXPECT_TRUE(resto.empty());
  const auto audit = Audit(raiz_.raiz() + "/audit");
  ASSERT_EQ(audit.size(), 2u);
  EXPECT_EQ(audit[0].tipo, 'A');
  EXPECT_EQ(audit[1].tipo, 'E');
  EXPECT_EQ(TextosMonitor(raiz_.raiz()), std::vector<std::string>{"Erro write log exportacao"});
}

TEST_F(Espelho, DiaCriadoUmaVezAteAsQuatroDoDiaSeguinte) {
  Liga();
  CriaEspelhoDia(125);
  EXPECT_TRUE(fs::exists(Dir() + "/20260323.125"));
  // Removed so that a second creation would show. At 03:59 neither day's file may appear; at
  // 04:00:01 the new day counts and its file is made.
  fs::remove(Dir() + "/20260323.125");
  g_agora = HoraLocalTeste(2026, 3, 24, 3, 59, 0);
  CriaEspelhoDia(125);
  EXPECT_TRUE(fs::is_empty(Dir()));
  g_agora = HoraLocalTeste(2026, 3, 24, 4, 0, 1);
  CriaEspelhoDia(125);
  EXPECT_TRUE(fs::exists(Dir() + "/20260324.125"));
}

}  // namespace
