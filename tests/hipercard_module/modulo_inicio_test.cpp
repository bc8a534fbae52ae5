// Start-up pieces of the module: switches and settings read at start, the establishment
// pass of TabEstab, the module's table-load messages, and the exit codes of a start-up
// that cannot go on (run in death-test children).
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "basico/os2/processo.h"
#include "hipercard_module/config/configuracao_inicial.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/modulo.h"
#include "hipercard_module/terminal/carga_bins.h"
#include "txlog/leitor_log.h"
#include "tests/comum/ambiente_util.h"
#include "tests/comum/raiz_util.h"

namespace {

// Trace is off only when the variable is unset (the nullptr case) or holds exactly "OFF". The
// comparison respects case and trims nothing, so "off", "OFF " with its trailing blank and an
// empty value all count as on.
TEST(InicioModulo, TraceDeZLTRACE) {
  struct Caso {
    const char* valor;
    bool ligado;
  };
  for (const Caso& c : {Caso{nullptr, false}, Caso{"OFF", false}, Caso{"off", true},
                        Caso{"ON", true}, Caso{"", true}, Caso{"OFF ", true}}) {
    VariavelAmbiente v("ZLTRACE", c.valor);
    EXPECT_EQ(TraceLigado(), c.ligado) << (c.valor ? c.valor : "(unset)");
  }
}

// The seed is 980000 plus the minutes since local midnight. 13:45:59 gives 13 * 60 + 45 = 825,
// hence 980825, and the seconds are dropped. The last minute of the day gives 981439.
TEST(InicioModulo, SementeDoContadorStan) {
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 5;
  t.tm_mday = 1;
  t.tm_hour = 13;
  t.tm_min = 45;
  t.tm_sec = 59;
  // With -1 mktime works out daylight saving itself, so the hour set above stays the local hour
  // whatever the machine's time zone.
  t.tm_isdst = -1;
  EXPECT_EQ(SementeContadorStan(std::mktime(&t)), 980825u);
  t.tm_hour = 0;
  t.tm_min = 0;
  t.tm_sec = 0;
  EXPECT_EQ(SementeContadorStan(std::mktime(&t)), 980000u);
  t.tm_hour = 23;
  t.tm_min = 59;
  EXPECT_EQ(SementeContadorStan(std::mktime(&t)), 980000u + 23 * 60 + 59);
}

TEST(InicioModulo, ConfiguracoesLidasNaPartida) {
  RaizTemporaria raiz;
  // With no files on the root, each reader falls back to its default: an empty type, mask 1 and no
  // BINs.
  EXPECT_EQ(LeTipoConfZelto(), "");
  EXPECT_EQ(LeMascaraCartao(), 1);
  EXPECT_TRUE(LeBins().empty());

  raiz.Escreve("config/zeltocfg.ini", "[Config]\r\nTipoConfZelto=MultiEmpresa\r\n");
  // Other tests write this settings file in lower case; the readers are expected to find it under
  // either spelling.
  raiz.Escreve("config/HIPERCARD.INI",
               "[Ticket]\r\nMascaraCartao=0\r\n[Geral]\r\nBins=;627892;-1;6062 82\r\n");
  // The type is compared without regard to case: "MultiEmpresa" here and "multiempresa" in the
  // TabelaEstab tests both select the same mode.
  EXPECT_TRUE(MultiEmpresa(LeTipoConfZelto()));
  EXPECT_FALSE(MultiEmpresa("monoempresa"));
  EXPECT_FALSE(MultiEmpresa(""));
  EXPECT_EQ(LeMascaraCartao(), 0);
  EXPECT_EQ(LeBins(), (std::vector<std::string>{"627892", "606282"}));
}

TEST(InicioModulo, RegraDosBins) {
  // Pieces are split at ';'. The empty piece and "-1" are dropped, and the blank inside "6062 82"
  // is removed instead of ending the BIN.
  EXPECT_EQ(SeparaBins(";627892;-1;6062 82"), (std::vector<std::string>{"627892", "606282"}));
  // A piece longer than 15 characters is cut to its first 15, not rejected.
  EXPECT_EQ(SeparaBins("1234567890123456789"), (std::vector<std::string>{"123456789012345"}));
  EXPECT_EQ(SeparaBins("6062-6063;x;;"), (std::vector<std::string>{"6062-6063"}));
  std::string muitos;
  for (int i = 0; i < 25; ++i) muitos += std::to_string(600000 + i) + ";";
  const auto bins = SeparaBins(muitos);
  // The list holds at most 20 BINs and keeps the first ones, so 600020 to 600024 are lost.
  ASSERT_EQ(bins.size(), 20u);
  EXPECT_EQ(bins.front(), "600000");
  EXPECT_EQ(bins.back(), "600019");
}

// comunic.cnf: a 16-bit header (312) and 130-byte records of 16-bit words.
std::string Comunic(std::initializer_list<std::array<uint16_t, 3>> registros,
                    const std::string& endereco, uint16_t cabecalho = 312) {
  std::string b;
  // Words are stored low byte first: 312 is 0x0138, written as 0x38 and then 0x01.
  b.push_back(static_cast<char>(cabecalho & 0xFF));
  b.push_back(static_cast<char>(cabecalho >> 8));
  for (const auto& r : registros) {
    std::string reg(130, '\0');
    for (int i = 0; i < 3; ++i) {
      reg[2 * i] = static_cast<char>(r[i] & 0xFF);
      reg[2 * i + 1] = static_cast<char>(r[i] >> 8);
    }
    // Only records whose first word is 1 carry the address, at byte 32. Replacing as many
    // characters as are inserted keeps the record at 130 bytes, as long as the address fits in the
    // 98 bytes left.
    if (r[0] == 1) reg.replace(32, endereco.size(), endereco);
    b += reg;
  }
  return b;
}

// LeEndRenp changes its argument only when the file is acceptable, so the caller must put the
// default there first. Acceptance takes two records, in either order: A (words 1 and 46), which
// holds the address, and B (words 0, 7 and 0).
TEST(InicioModulo, EnderecoDoHostDoComunic) {
  RaizTemporaria raiz;
  std::string endereco = kEnderecoHostPadrao;
  LeEndRenp(endereco);
  EXPECT_EQ(endereco, kEnderecoHostPadrao);  // no file

  struct Caso {
    const char* nome;
    std::string arquivo;
    std::string esperado;
  };
  // The "palavra 4" of the third case is the word at byte 4, r[2] in Comunic. In "registro
  // incompleto" both records are whole, yet one stray byte after them rejects the entire file.
  const std::vector<Caso> casos = {
      {"A e B", Comunic({{0, 9, 5}, {0, 7, 0}, {1, 46, 7}}, "12345678"), "12345678"},
      {"endereco longo corta em 16", Comunic({{1, 46, 7}, {0, 7, 0}}, "123456789012345678"),
       "1234567890123456"},
      {"B com palavra 4 diferente de 0", Comunic({{1, 46, 7}, {0, 7, 1}}, "12345678"),
       kEnderecoHostPadrao},
      {"sem B", Comunic({{1, 46, 7}}, "12345678"), kEnderecoHostPadrao},
      {"sem A", Comunic({{1, 45, 7}, {0, 7, 0}}, "12345678"), kEnderecoHostPadrao},
      {"cabecalho errado", Comunic({{1, 46, 7}, {0, 7, 0}}, "12345678", 311), kEnderecoHostPadrao},
      {"so o cabecalho", Comunic({}, ""), kEnderecoHostPadrao},
      {"registro incompleto", Comunic({{1, 46, 7}, {0, 7, 0}}, "12345678") + "x",
       kEnderecoHostPadrao},
      {"um byte", std::string(1, '8'), kEnderecoHostPadrao},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    raiz.Escreve("config/comunic.cnf", c.arquivo);
    // A fresh default for each case keeps an address read by an earlier case from hiding a
    // failure.
    std::string e = kEnderecoHostPadrao;
    LeEndRenp(e);
    EXPECT_EQ(e, c.esperado);
  }
}

TEST(InicioModulo, PedidoDeCargaEListaDeBins) {
  const auto carga = MontaCargaBins("********", {});
  // The company sits at bytes 20 to 27 and the word at 28 counts what follows it. Here that is 6:
  // a length byte of 5, which does not count itself, and the five characters "y1;3;".
  const uint8_t esperado[36] = {0, 0, 0, 0xFE, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                '*', '*', '*', '*', '*', '*', '*', '*', 6, 0,
                                5, 'y', '1', ';', '3', ';'};
  // The size must be asserted first, because std::equal below takes its length from carga alone
  // and would read past esperado if carga were longer.
  ASSERT_EQ(carga.size(), 36u);
  EXPECT_TRUE(std::equal(carga.begin(), carga.end(), esperado));

  const std::vector<std::string> bins = {"627892", "6062-6063"};
  const auto lista = MontaCargaBins("EMPRESA1", bins);
  // Each BIN adds a length byte, the letter 'c' and its text: 1 + 1 + 6 = 8 for "627892" and 1 + 1
  // + 9 = 11 for "6062-6063". The length word therefore grows from 6 to 25.
  ASSERT_EQ(lista.size(), 36u + 8 + 11);
  EXPECT_EQ(lista[28] | (lista[29] << 8), 6 + 8 + 11);
  EXPECT_EQ(std::string(lista.begin() + 20, lista.begin() + 28), "EMPRESA1");
  EXPECT_EQ(std::string(lista.begin() + 36, lista.end()),
            std::string("\x07" "c627892" "\x0a" "c6062-6063"));
}

// Fixture for the establishment pass. raiz_ is declared before ctx_ so that the temporary root
// exists before the context is built and is removed after it.
class TabelaEstab : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(DefineEstrLog(ctx_.log, DefinicaoLog{"dat", 214, 51, 57, 20}), 0);
  }
  std::string Empresa(const std::string& codigo) {
    std::string empresa;
    // Any result other than 1 becomes "-", which no expected company name can be confused with.
    return ProcuraEmpresaEstabelecimento(ctx_.log, empresa, codigo) == 1 ? empresa : "-";
  }
  RaizTemporaria raiz_;
  ContextoModulo ctx_;
};

// In single-company mode, also chosen by an empty type, only the general file counts and its code
// is registered under "00000000". Codes are looked up padded with blanks to 15 characters.
TEST_F(TabelaEstab, MonoempresaRegistraAEmpresaZero) {
  raiz_.Escreve("config/hipercard.ini", "[Geral]\r\nCodigoEstabelecimento=1234567\r\n");
  raiz_.Escreve("config/Empresas/EMPRESA1/hipercard.ini",
                "[Geral]\r\nCodigoEstabelecimento=7654321\r\n");
  for (const char* tipo : {"", "MONOEMPRESA", "monoempresa"}) {
    raiz_.Escreve("config/zeltocfg.ini", std::string("[Config]\r\nTipoConfZelto=") + tipo + "\r\n");
    // The pass runs again on the same context for each type, so repeating it must leave the same
    // answers.
    MontaTabelaEstabelecimentos(ctx_);
    EXPECT_EQ(Empresa("1234567        "), "00000000") << tipo;
    EXPECT_EQ(Empresa("7654321        "), "-") << tipo;
  }
}

TEST_F(TabelaEstab, MultiempresaRegistraCadaDiretorioDe8Caracteres) {
  raiz_.Escreve("config/zeltocfg.ini", "[Config]\r\nTipoConfZelto=multiempresa\r\n");
  raiz_.Escreve("config/hipercard.ini", "[Geral]\r\nCodigoEstabelecimento=1234567\r\n");
  raiz_.Escreve("config/Empresas/EMPRESA1/hipercard.ini",
                "[Geral]\r\nCodigoEstabelecimento=111\r\n");
  raiz_.Escreve("config/Empresas/EMPRESA2/Hipercard.ini",
                "[Geral]\r\nCodigoEstabelecimento=1234567890123456789\r\n");
  raiz_.Escreve("config/Empresas/EMPRE3/hipercard.ini", "[Geral]\r\nCodigoEstabelecimento=333\r\n");
  raiz_.Escreve("config/Empresas/EMPRESA4/hipercard.ini", "[Geral]\r\nCodigoEstabelecimento=\r\n");
  MontaTabelaEstabelecimentos(ctx_);
  EXPECT_EQ(Empresa("111            "), "EMPRESA1");
  EXPECT_EQ(Empresa("123456789012345"), "EMPRESA2");  // at most 15 characters
  EXPECT_EQ(Empresa("333            "), "-");         // a name of 6 characters
  EXPECT_EQ(Empresa("1234567        "), "-");         // the general file is not read
  EXPECT_EQ(Empresa("               "), "-");         // an empty code registers nothing
}

// ---- Start-ups that end the process -------------------------------------------------------

APIRET MutexFalha(const char*, HMTX*, ULONG, ULONG) { return 12; }

// Chooses the one thread routine that IniciaThreadSeletiva refuses to start. It is set inside the
// death-test statement, so the parent's copy stays null.
RotinaThread g_threadQueFalha = nullptr;
int IniciaThreadSeletiva(RotinaThread rotina, void* arg, size_t pilha) {
  if (rotina == g_threadQueFalha) return 11;
  // The others are not needed in these children: pretend they started.
  (void)arg;
  (void)pilha;
  return 0;
}

class InicioFatal : public ::testing::Test {
 protected:
  // The threadsafe style runs the test binary again for each child, so the fixture and any code
  // ahead of EXPECT_EXIT, such as writing ConfLog.ini, are repeated there.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
  RaizTemporaria raiz_;
};

// InicializaModulo has to end the process itself: if it returned, EXPECT_EXIT would fail. The
// mutex failure has its own code, 9, apart from the 1 of the other start-up failures here.
TEST_F(InicioFatal, SemMutexSaiCom9) {
  EXPECT_EXIT(
      {
        ContextoModulo ctx;
        ctx.plataforma.criaMutex = MutexFalha;
        InicializaModulo(ctx);
      },
      ::testing::ExitedWithCode(9), "");
}

TEST_F(InicioFatal, ThreadTabEstabQueNaoPartiSaiCom1) {
  EXPECT_EXIT(
      {
        g_threadQueFalha = TabEstab;
        ContextoModulo ctx;
        ctx.plataforma.iniciaThread = IniciaThreadSeletiva;
        InicializaModulo(ctx);
      },
      ::testing::ExitedWithCode(1), "");
}

TEST_F(InicioFatal, ThreadsRxPdvERxHostQueNaoPartemSaemCom1) {
  // These two threads are started by IniciaThreadsModulo, not InicializaModulo, so it is called
  // directly. Should it return despite the failed start, DosExit(0) ends the child with a code the
  // test rejects.
  for (RotinaThread rotina : {RxPdv, RxHost}) {
    EXPECT_EXIT(
        {
          g_threadQueFalha = rotina;
          ContextoModulo ctx;
          ctx.plataforma.iniciaThread = IniciaThreadSeletiva;
          IniciaThreadsModulo(ctx);
          DosExit(0);
        },
        ::testing::ExitedWithCode(1), "");
  }
}

TEST_F(InicioFatal, DefinicaoDaLogRejeitadaSaiCom1) {
  // No platform call is replaced in this test; the rejected log type alone must stop the start-up.
  raiz_.Escreve("config/ConfLog.ini", "[Log]\r\nTipoLog=9\r\n");
  EXPECT_EXIT(
      {
        ContextoModulo ctx;
        InicializaModulo(ctx);
      },
      ::testing::ExitedWithCode(1), "");
}

}  // namespace
