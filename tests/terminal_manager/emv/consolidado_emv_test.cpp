// Generation of the consolidated EMV table files on a temporary product root with the
// clock in the test's hand: versions across changes and days, which network keeps an
// application, default records, the hashes against the records written, backups, forced
// loads, the minute between checks, the union, the multi-brand source and its AIDs.
#include "terminal_manager/emv/consolidado_emv.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "terminal_manager/config/leitura_audit.h"
#include "basico/hash_tabelas.h"
#include "basico/os2/perfil.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/emv/multibandeira.h"
#include "tests/comum/fontes_emv_util.h"
#include "tests/comum/raiz_util.h"
#include "tests/comum/relogio_util.h"

namespace lanvek {
namespace {

using fontes_emv::RegistroAid;
using fontes_emv::RegistroChave;
using fontes_emv::RegistroRevogacao;

const std::string kEmpresa = "EMP00001";
const std::string kPar = "EMP00002";
const std::string kVisa = "A0000000031010";
const std::string kMaster = "A0000000041010";
const std::string kElo = "A0000004941010";

// The open-company table's clock in the test's hand; file times are the files' own.
class RelogioEmv : public RecursosEmpresasAbertas {
 public:
  bool AlocaEntradas(std::vector<EmpresaAberta>& bloco, size_t capacidade) override {
    return RecursosDoSistema().AlocaEntradas(bloco, capacidade);
  }
  uint32_t AgoraSegundos() override { return agora; }
  uint32_t HoraArquivo(const std::string& nome) override { return RecursosDoSistema().HoraArquivo(nome); }
  uint32_t agora = 0;
};

// The 'E' records written, each as its fields joined by '|'.
std::vector<std::string> registrosE;
void GravaRegistroE(BYTE tipo, const CampoAudit* campos, size_t n) {
  if (tipo != 'E') return;
  std::string r;
  for (size_t i = 0; i < n; ++i) r.append(static_cast<const char*>(campos[i].dados), campos[i].tamanho).push_back('|');
  registrosE.push_back(r);
}

class ConsolidadoEmvTest : public ::testing::Test {
 protected:
  void SetUp() override {
    entrada_.empresa = CodigoAberto(kEmpresa);
    Dia(2025, 3, 14);
    registrosE.clear();
    DefineGravadorAuditCampos(&GravaRegistroE);
  }
  void TearDown() override { DefineGravadorAuditCampos(nullptr); }

  // Noon of a day in the process's zone.
  void Dia(int ano, int mes, int dia) {
    relogio_.agora = static_cast<uint32_t>(HoraLocalTeste(ano, mes, dia, 12));
  }
  void Avanca(uint32_t segundos) { relogio_.agora += segundos; }

  // Windows-style names, as the service reads them.
  static std::string Dir(const std::string& empresa = kEmpresa) {
    return "\\zelto\\config\\empresas\\" + empresa + "\\";
  }
  static std::string Arquivo(int tipo, const std::string& empresa = kEmpresa) {
    return Dir(empresa) + NomeConsolidado(tipo);
  }
  static std::string Le(const std::string& arquivo, const std::string& secao, const std::string& chave) {
    return PerfilLeString(arquivo, secao, chave);
  }
  std::string Versao(int tipo, const std::string& empresa = kEmpresa) const {
    return PerfilLeString(Arquivo(tipo, empresa), "Geral", "VersaoTabelas");
  }
  // Records of a section of the consolidated file, from 01.
  std::vector<std::string> Registros(int tipo, const std::string& secao,
                                     const std::string& empresa = kEmpresa) const {
    return LeRegistrosEmv(Arquivo(tipo, empresa), secao, 1, SIZE_MAX, kMaxRegistroEmv);
  }
  // The hash of a network computed here from the records the file holds.
  std::string HashDosRegistros(int tipo, const std::string& r4) const {
    uint8_t h[kTamHashTab];
    ZeraHashTab(h);
    int t = 1;
    for (const char* s : {"Aid_", "CaKey_", "CaRev_"}) {
      for (const std::string& r : Registros(tipo, s + r4)) AcumulaHashTab(t, r.c_str(), h);
      ++t;
    }
    char hexa[kTamHashTabHexa];
    HashTabParaHexa(hexa, h);
    return hexa;
  }

  // One open of a terminal: the state whose items go out.
  const EstadoTabelaEmv& Abre(bool maid, int indicador = 0) {
    return AtualizaTabelasEmv(amb_, entrada_, indicador, maid);
  }

  // Sources of networks 125 (Visa), 5 (Visa and Master) and 29 (Elo).
  void FontesPadrao(char marca = '7') const {
    fontes_.Tabela(kEmpresa, 125, {RegistroAid(kVisa, marca)}, {RegistroChave("A000000003")},
                   {RegistroRevogacao("A000000003")});
    fontes_.Tabela(kEmpresa, 5, {RegistroAid(kVisa, marca), RegistroAid(kMaster, marca)},
                   {RegistroChave("A000000003"), RegistroChave("A000000004")},
                   {RegistroRevogacao("A000000004")});
    fontes_.Tabela(kEmpresa, 29, {RegistroAid(kElo, marca)}, {RegistroChave("A000000494")});
  }

  RaizTemporaria raiz_;
  fontes_emv::FontesEmv fontes_{raiz_.raiz()};
  RelogioEmv relogio_;
  AmbienteEmv amb_{relogio_, false};
  EmpresaAberta entrada_;
};

TEST(VersaoEmv, SequenciasDiasEUniao) {
  struct Caso {
    std::string antiga;
    bool mudou;
    int tipo;
    std::string nova;
  } casos[] = {
      {"", true, 0, "1403202501"},               // no file yet
      {"", false, 1, "1403202502"},
      {"1403202501", true, 0, "1403202503"},     // same day: +2, kind 0 odd
      {"1403202502", true, 1, "1403202504"},     // kinds 1 and 2 even
      {"1303202503", true, 0, "1403202501"},     // a new day starts again
      {"1303202504", true, 2, "1403202502"},
      {"1403202503", false, 1, "1403202504"},    // unchanged, odd: raised to even
      {"1403202509", false, 1, "1403202510"},
      {"1403202599", false, 1, "1403202502"},
      {"1403202503", false, 0, "1403202503"},    // kind 0 keeps it
      {"1403202599", true, 0, "1403202501"},     // wraps past 99
      {"1403202598", true, 1, "1403202502"},
      {"14032025xx", true, 0, "1403202501"},     // not a sequence
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.antiga + " " + std::to_string(c.tipo));
    EXPECT_EQ(NovaVersaoEmv(c.antiga, "14032025", c.mudou, c.tipo), c.nova);
  }
  EXPECT_EQ(VersaoUniaoEmv("1403202595", "1403202504", "15032025"), "1403202510");
  // By date, not as text: 01/02 is after 31/01.
  EXPECT_EQ(VersaoUniaoEmv("3101202598", "0102202502", "15032025"), "0102202517");
  EXPECT_EQ(VersaoUniaoEmv("", "bad", "15032025"), "1503202515");
  EXPECT_EQ(HashVersaoEmv("1403202501"),
            std::string(22, '0') + "1403202501" + std::string(22, '0') + "1403202501");
}

TEST_F(ConsolidadoEmvTest, VersoesPorTipoMudancasEDias) {
  FontesPadrao();
  const EstadoTabelaEmv& t0 = Abre(false);
  EXPECT_EQ(t0.versao, "1403202501");
  const EstadoTabelaEmv& t1 = Abre(true);
  EXPECT_EQ(t1.versao, "1403202502");

  // A change inside the minute is not looked at; after it, it is.
  Avanca(30);
  FontesPadrao('8');
  EXPECT_EQ(Abre(false).versao, "1403202501");
  EXPECT_EQ(Abre(true).versao, "1403202502");
  Avanca(31);
  EXPECT_EQ(Abre(false).versao, "1403202503");
  EXPECT_EQ(Abre(true).versao, "1403202504");

  // Sources touched but equal: the version stays.
  Avanca(61);
  FontesPadrao('8');
  EXPECT_EQ(Abre(false).versao, "1403202503");

  // Next day, after a change.
  Dia(2025, 3, 15);
  FontesPadrao('9');
  EXPECT_EQ(Abre(false).versao, "1503202501");
  EXPECT_EQ(Abre(true).versao, "1503202502");

  // An unchanged regeneration of a kind-1 file whose version ends in 3.
  PerfilGravaString(Arquivo(1, kEmpresa), "Geral",
                    "VersaoTabelas", "1503202503");
  Avanca(61);
  EXPECT_EQ(Abre(true).versao, "1503202504");
}

TEST_F(ConsolidadoEmvTest, RedeDonaDaAplicacaoPadroesEHashes) {
  FontesPadrao();
  // A record too short for its AID, a key too short for its provider: skipped.
  fontes_.Tabela(kEmpresa, 21, {RegistroAid("A0000001", '1'), std::string(30, '0')},
                 {std::string(12, '0'), RegistroChave("A000000100")});
  ASSERT_FALSE(Abre(false).versao.empty());
  ASSERT_FALSE(Abre(true).versao.empty());

  // Kind 0: the Visa AID belongs to 125 and is skipped in 5's records; 5 keeps only the
  // keys of its own applications. Kind 1: both keep everything.
  auto aids = [&](int tipo, const std::string& r4) {
    std::vector<std::string> v;
    for (const std::string& r : Registros(tipo, "Aid_" + r4)) v.push_back(r.substr(10, 14) + "@" + r.substr(6, 2));
    return v;
  };
  EXPECT_EQ(aids(0, "0005"), (std::vector<std::string>{kMaster + "@01"}));
  EXPECT_EQ(aids(0, "0125"), (std::vector<std::string>{kVisa + "@01"}));
  EXPECT_EQ(aids(1, "0005"), (std::vector<std::string>{kVisa + "@01", kMaster + "@02"}));
  EXPECT_EQ(aids(1, "0125"), (std::vector<std::string>{kVisa + "@01"}));
  ASSERT_EQ(Registros(0, "CaKey_0005").size(), 1u);
  EXPECT_EQ(Registros(0, "CaKey_0005")[0].substr(8, 10), "A000000004");
  EXPECT_EQ(Registros(1, "CaKey_0005").size(), 2u);
  EXPECT_EQ(Registros(0, "Aid_0021").size(), 1u);
  EXPECT_EQ(Registros(0, "CaKey_0021").size(), 1u);
  EXPECT_EQ(Registros(0, "CaKey_0021")[0].substr(6, 2), "01");  // renumbered past the skipped one

  // 194 has no source: its three default records; 41 has none and contributes nothing.
  const std::vector<std::string> padrao = Registros(0, "Aid_0194");
  ASSERT_EQ(padrao.size(), 1u);
  EXPECT_EQ(padrao[0].size(), 284u);
  EXPECT_EQ(padrao[0].substr(0, 26), "2841010107AEDCBF9876543210");
  EXPECT_EQ(Registros(0, "CaKey_0194")[0].substr(0, 8), "61120101");
  EXPECT_EQ(Registros(0, "CaRev_0194")[0], "02630101" + std::string(18, '0'));
  EXPECT_TRUE(Registros(0, "Aid_0041").empty());
  EXPECT_EQ(Le(Arquivo(0), "Hash", "0041"), "");

  // Every network's hash is the one of the records the file holds.
  for (const char* r4 : {"0125", "0005", "0194", "0021", "0029"})
    for (int tipo : {0, 1}) {
      SCOPED_TRACE(std::string(r4) + " " + std::to_string(tipo));
      EXPECT_EQ(Le(Arquivo(tipo), "Hash", r4), HashDosRegistros(tipo, r4));
    }

  // The open items: slot type 1 gets the version's hash; the real one with
  // "EnviaHashCompletoTabelas" or another slot type.
  const EstadoTabelaEmv& e = entrada_.tabelasEmv[0];
  ASSERT_EQ(e.hashes.size(), 5u);
  EXPECT_EQ(e.hashes[0], "0125" + HashVersaoEmv(e.versao) + "1");
  fontes_.Slots(kEmpresa, {{5, "2"}});
  amb_.hashCompleto = true;
  Avanca(61);
  const EstadoTabelaEmv& completo = Abre(false);
  EXPECT_EQ(completo.hashes[0], "0125" + Le(Arquivo(0), "Hash", "0125") + "1");
  EXPECT_EQ(completo.hashes[1], "0005" + Le(Arquivo(0), "Hash", "0005") + "2");
}

TEST_F(ConsolidadoEmvTest, RedeSemRegistrosGanhaPadraoEQuatorzeRedesCarregadas) {
  // 125 without a source gets the defaults; every one of the 14 networks with a source is
  // loaded (the names of [Hash] run past 64 characters).
  int i = 0;
  for (int rede : kRedesEmv)
    if (rede != 125) fontes_.Tabela(kEmpresa, rede, {RegistroAid("A00000010" + std::to_string(i++), 'a')});
  const EstadoTabelaEmv& e = Abre(false);
  ASSERT_EQ(e.hashes.size(), kNumRedesEmv);
  EXPECT_EQ(Registros(0, "Aid_0125")[0].substr(0, 10), "2841030107");
  EXPECT_EQ(e.hashes.back().substr(0, 4), "0187");
}

TEST_F(ConsolidadoEmvTest, RegistrosQueSomemOuAparecemMudamAVersao) {
  FontesPadrao();
  fontes_.Tabela(kEmpresa, 41, {RegistroAid("A000000152", 'b')});
  EXPECT_EQ(Abre(false).versao, "1403202501");
  std::filesystem::remove(fontes_.Diretorio(kEmpresa) + "Tab_0041.emv");
  Avanca(61);
  EXPECT_EQ(Abre(false).versao, "1403202503");
  EXPECT_EQ(Le(Arquivo(0), "Hash", "0041"), "");
  fontes_.Tabela(kEmpresa, 41, {RegistroAid("A000000152", 'b')});
  Avanca(61);
  EXPECT_EQ(Abre(false).versao, "1403202505");
}

TEST_F(ConsolidadoEmvTest, CopiasForcaEArquivoNuncaAusente) {
  FontesPadrao();
  std::vector<std::string> versoes;
  for (int i = 0; i < 12; ++i) {
    FontesPadrao(static_cast<char>('a' + i));
    Avanca(61);
    versoes.push_back(Abre(false).versao);
  }
  const std::string dir = fontes_.Diretorio(kEmpresa);
  for (int n = 0; n < kCopiasConsolidado; ++n) {
    SCOPED_TRACE(n);
    // 000 is the file before the newest.
    EXPECT_EQ(Le(Dir() + NomeCopiaConsolidado(0, n), "Geral", "VersaoTabelas"), versoes[versoes.size() - 2 - n]);
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "Consolidado.010"));
  EXPECT_FALSE(std::filesystem::exists(dir + kTemporarioConsolidado));

  // A forced load: one new version with sources unchanged, then it is spent.
  const std::string antes = versoes.back();
  PerfilGravaString(Arquivo(0, kEmpresa), "Comandos",
                    "ForcaCargaPinPads", "1");
  Avanca(61);
  const std::string forcada = Abre(false).versao;
  EXPECT_NE(forcada, antes);
  EXPECT_EQ(Le(Arquivo(0), "Comandos", "ForcaCargaPinPads"), "");
  FontesPadrao(static_cast<char>('a' + 11));
  Avanca(61);
  EXPECT_EQ(Abre(false).versao, forcada);
}

TEST_F(ConsolidadoEmvTest, UniaoDasDuasEmpresas) {
  FontesPadrao();
  fontes_.Tabela(kPar, 125, {RegistroAid(kVisa, 'p'), RegistroAid("A0000000032010", 'p')},
                 {RegistroChave("A000000003", 'p')});
  fontes_.Tabela(kPar, 41, {RegistroAid("A000000152", 'p')});
  // The partner's kind-1 file, as its own terminals' opens make it.
  EmpresaAberta par;
  par.empresa = CodigoAberto(kPar);
  ASSERT_EQ(AtualizaTabelasEmv(amb_, par, 0, true).versao, "1403202502");
  PerfilGravaString(Arquivo(1, kPar), "Geral",
                    "VersaoTabelas", "1403202595");

  entrada_.empresaPar = CodigoAberto(kPar);
  const EstadoTabelaEmv& u = Abre(true);
  EXPECT_EQ(u.versao, "1403202510");
  EXPECT_EQ(&u, &entrada_.tabelasEmv[kTipoConsolidadoUniao]);
  // 125: the company's Visa, then only what the partner adds; its key for a provider the
  // company already gave is left out.
  const std::vector<std::string> aids = Registros(2, "Aid_0125");
  ASSERT_EQ(aids.size(), 2u);
  EXPECT_EQ(aids[0][50], '7');
  EXPECT_EQ(aids[1].substr(10, 14), "A0000000032010");
  EXPECT_EQ(aids[1].substr(6, 2), "02");
  EXPECT_EQ(Registros(2, "CaKey_0125").size(), 1u);
  EXPECT_EQ(Registros(2, "Aid_0041").size(), 1u);
  for (const char* r4 : {"0125", "0005", "0041", "0194"})
    EXPECT_EQ(Le(Arquivo(2), "Hash", r4), HashDosRegistros(2, r4)) << r4;

  // Only the partner's records change, its version stays below the company's: the union
  // still gets a new version.
  PerfilGravaString(Arquivo(1, kPar), "Geral",
                    "VersaoTabelas", "1303202502");
  PerfilGravaString(Arquivo(2, kEmpresa), "Hash",
                    "Arquivos", "x");
  Avanca(61);
  const std::string antes = Abre(true).versao;
  EXPECT_EQ(antes, "1403202517");
  fontes_.Tabela(kPar, 41, {RegistroAid("A000000152", 'q')});
  AtualizaTabelasEmv(amb_, par, 0, true);
  PerfilGravaString(Arquivo(1, kPar), "Geral",
                    "VersaoTabelas", "1303202502");
  Avanca(61);
  EXPECT_EQ(Abre(true).versao, "1403202532");
}

TEST_F(ConsolidadoEmvTest, FonteMultibandeiraOrdemEIndicador) {
  const std::string empresa = "config/empresas/" + kEmpresa + "/";
  struct Passo {
    std::string escreve;  // relative to the root; "grupo": the group profile's chain
    int indicador;
    std::string fonte;
  } passos[] = {
      {"", 0, ""},
      {"config/multibandeira.ini", 1, "\\zelto\\config\\multibandeira.ini"},
      {empresa + "multibandeira.ini", 1, "\\zelto\\config\\empresas\\" + kEmpresa + "\\multibandeira.ini"},
      {"config/multibandeiraII.ini", 2, "\\zelto\\config\\multibandeiraII.ini"},
      {"grupo", 2, "\\zelto\\perfil\\g1\\multi.ini"},
      {empresa + "multibandeiraII.ini", 2, "\\zelto\\config\\empresas\\" + kEmpresa + "\\multibandeiraII.ini"},
  };
  for (const Passo& p : passos) {
    SCOPED_TRACE(p.escreve);
    if (p.escreve == "grupo") {
      fontes_.Grupo(kEmpresa, "G", "P", "g1\\multi.ini");
      // A directory of that name is no source.
      std::filesystem::create_directories(raiz_.raiz() + "/perfil/g1/multi.ini");
      std::string fonte;
      EXPECT_EQ(ProcuraFonteMultibandeira(kEmpresa, fonte), 2);
      EXPECT_EQ(fonte, "\\zelto\\config\\multibandeiraII.ini");
      std::filesystem::remove(raiz_.raiz() + "/perfil/g1/multi.ini");
      fontes_.Multibandeira("perfil/g1/multi.ini", {}, {});
    } else if (!p.escreve.empty()) {
      fontes_.Multibandeira(p.escreve, {}, {});
    }
    std::string fonte = "x";
    EXPECT_EQ(ObtemMultibandeira(&fonte, kEmpresa), p.indicador);
    EXPECT_EQ(fonte, p.fonte);
    EXPECT_EQ(ObtemMultibandeira(nullptr, kEmpresa), p.indicador);
  }
  // A code that names no directory only sees the installation's files.
  std::string fonte;
  EXPECT_EQ(ProcuraFonteMultibandeira("********", fonte), 2);
  EXPECT_EQ(fonte, "\\zelto\\config\\multibandeiraII.ini");
  int tratando = 0;
  for (const std::string& r : registrosE) tratando += r.rfind("Tratando arquivo: \\zelto\\", 0) == 0;
  EXPECT_EQ(tratando, 5);
}

TEST_F(ConsolidadoEmvTest, QuemProcessaAidPorTipo) {
  fontes_.Multibandeira("config/m.ini",
                        {{"A01", "1"}, {"A02", "2;1"}, {"A03", "3;2"}, {"A04", "4;3"}, {"A05", "5;0"},
                         {"A06", "6;1;2"}, {"A07", "0"}, {"A08", "1;9"}},
                        {{"QuemProcessa", {{1, 5}, {2, 50}, {6, 60}}},
                         {"QuemProcessaCredito", {{2, 21}, {6, 61}}},
                         {"QuemProcessaDebito", {{3, 32}, {6, 62}}},
                         {"QuemProcessaVoucher", {{4, 43}}}});
  const std::string m = "\\zelto\\config\\m.ini";
  struct Caso {
    std::string aid;
    int indicador, rede;
  } casos[] = {{"A01", 2, 5},  {"A02", 2, 21}, {"A03", 2, 32}, {"A04", 1, 43}, {"A05", 2, 0},
               {"A06", 1, 61}, {"A06", 2, 62}, {"A07", 2, 0},  {"A08", 2, 5}};
  for (const Caso& c : casos)
    EXPECT_EQ(QuemProcessaAid(fontes_emv::Aid(c.aid), m, c.indicador), c.rede) << c.aid << c.indicador;
  EXPECT_EQ(QuemProcessaAid("A01", m, 2), 0);  // not 32 characters
}

TEST_F(ConsolidadoEmvTest, MultibandeiraDaAoCincoOVisa) {
  FontesPadrao();
  fontes_.Multibandeira("config/empresas/" + kEmpresa + "/multibandeiraII.ini", {{kVisa, "7"}},
                        {{"QuemProcessa", {{7, 5}}}});
  ASSERT_FALSE(Abre(false, 2).versao.empty());
  auto aids = [&](const std::string& r4) {
    std::vector<std::string> v;
    for (const std::string& r : Registros(0, "Aid_" + r4)) v.push_back(r.substr(10, 14));
    return v;
  };
  EXPECT_EQ(aids("0005"), (std::vector<std::string>{kVisa, kMaster}));
  // 125 lost its only application: its defaults.
  EXPECT_EQ(aids("0125"), (std::vector<std::string>{"AEDCBF98765432"}));
  EXPECT_EQ(Registros(0, "CaKey_0005").size(), 2u);
}

TEST_F(ConsolidadoEmvTest, TerminalIndependenteERegistrosDeAudit) {
  FontesPadrao();
  // The terminal's own network 125 and slot types; its files in its directory.
  fontes_.Tabela(kEmpresa, 125, {RegistroAid(kVisa, 't')}, {}, {}, "PDV00007");
  fontes_.Slots(kEmpresa, {{125, "3"}}, "PDV00007");
  entrada_.terminal = CodigoAberto("PDV00007");
  const EstadoTabelaEmv& e = Abre(false);
  ASSERT_FALSE(e.versao.empty());
  const std::string arquivo = Dir() + "PDV00007\\Consolidado.emv";
  EXPECT_EQ(Le(arquivo, "Aid_0125", "01")[50], 't');
  EXPECT_EQ(Le(arquivo, "TipoSlot", "0125"), "3");
  EXPECT_FALSE(std::filesystem::exists(fontes_.Diretorio(kEmpresa) + "Consolidado.emv"));

  const std::string dir = Dir() + "PDV00007\\";
  ASSERT_EQ(registrosE.size(), 3u);
  EXPECT_EQ(registrosE[0], "Arq. Nao existe|" + dir + "Consolidado.emv|||");
  EXPECT_EQ(registrosE[1], "Inicio Geracao|" + dir + "|||");
  // The file, the version, the stamp text, the indicator and the kind (4 bytes each).
  const std::string fim = registrosE[2];
  EXPECT_TRUE(fim.starts_with(dir + "Consolidado.emv|1403202501|")) << fim;
  EXPECT_EQ(fim.size(), (dir + "Consolidado.emv|1403202501|").size() + 17 * 8 + 1 + 10);
}

}  // namespace
}  // namespace lanvek
