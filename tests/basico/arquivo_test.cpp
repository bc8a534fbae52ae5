/*
 * Checks the OS/2-style file calls against Linux files in a temporary root: opening, reading,
 * writing, deleting, name lookup in any letter case, and byte-range locks. Paths start with
 * "\zelto", which leads to that root, so results are also checked through plain POSIX calls and
 * the real names. Most calls return 0 or an errno value, while the lock call returns 0 or 1 and
 * leaves its reason in errno. The lock tests share a fixture with two handles, `a_` and `b_`, on
 * one file, usually with `a_` as the holder.
 */
#include "basico/os2/arquivo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <thread>

#include "basico/os2/processo.h"
#include "tests/comum/raiz_util.h"

namespace {

// Gives 0 when the file cannot be examined, so a missing file fails the comparisons with 0600 and
// 0700.
mode_t Modo(const std::string& caminho) {
  struct stat st;
  if (stat(caminho.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

}  // namespace

TEST(Arquivo, DosOpenSoAbreArquivoExistente) {
  RaizTemporaria t;
  HFILE h = -1;
  ULONG acao = 77;
  EXPECT_EQ(DosOpen("\\zelto\\tmp\\Dados.bin", &h, &acao, 0, 0, 0, 0, nullptr),
            static_cast<APIRET>(ENOENT));
  EXPECT_FALSE(std::filesystem::exists(t.raiz() + "/tmp/Dados.bin")) << "never created";

  t.Escreve("tmp/Dados.bin", "abcdef");
  ASSERT_EQ(DosOpen("C:\\Zelto\\TMP\\DADOS.BIN", &h, &acao), 0u);  // any letter case
  // Closes the handle even when an ASSERT below leaves the test early.
  ArquivoAberto guarda(h);
  EXPECT_EQ(acao, 0u);

  char buf[16] = {};
  ULONG n = 0;
  ASSERT_EQ(DosRead(h, buf, 4, &n), 0u);
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  // Reads and writes share one position: after four bytes were read, "XY" replaces "ef" at bytes 4
  // and 5.
  ASSERT_EQ(DosWrite(h, "XY", 2, &n), 0u);  // read and write on one handle
  EXPECT_EQ(n, 2u);
  ASSERT_EQ(DosRead(h, buf, sizeof buf, &n), 0u);
  EXPECT_EQ(n, 0u);  // end of file
  // Closed explicitly to check the result, which the destructor could not report.
  EXPECT_EQ(guarda.Fecha(), 0u);
  EXPECT_EQ(t.Le("tmp/Dados.bin"), "abcdXY");
}

TEST(Arquivo, ContagemSoEscritaQuandoDaCerto) {
  RaizTemporaria t;
  t.Escreve("tmp/a.txt", "x");
  HFILE h;
  ASSERT_EQ(AbreArquivo("\\zelto\\tmp\\a.txt", ABRE_SO_LEITURA, &h), 0u);
  ArquivoAberto guarda(h);
  // A recognisable value: it must still be there after each failed call.
  ULONG n = 1234;
  EXPECT_EQ(DosWrite(h, "abc", 3, &n), static_cast<APIRET>(EBADF));
  EXPECT_EQ(n, 1234u);
  guarda.Fecha();
  // `h` still holds the old number. Nothing was opened since the close, so it cannot already mean
  // another file.
  EXPECT_EQ(DosRead(h, &n, 1, &n), static_cast<APIRET>(EBADF));
  EXPECT_EQ(n, 1234u);
  EXPECT_EQ(DosClose(h), static_cast<APIRET>(EBADF));
}

TEST(Arquivo, FormasDeAbertura) {
  RaizTemporaria t;
  const std::string novo = t.raiz() + "/log/Novo.dat";
  HFILE h;
  ASSERT_EQ(AbreArquivo("\\zelto\\log\\Novo.dat", ABRE_SO_NOVO | ABRE_ESCRITA_DIRETA, &h), 0u);
  {
    ArquivoAberto guarda(h);
    EXPECT_EQ(Modo(novo), 0600u);
    EXPECT_NE(fcntl(h, F_GETFL) & O_DSYNC, 0) << "written through";
    ULONG n;
    ASSERT_EQ(DosWrite(h, "12345", 5, &n), 0u);
    EXPECT_EQ(DescarregaArquivo(h), 0u);
    int64_t pos = -1;
    // Offset 1 from the start gives 1; offset 0 from the end gives the size, 5.
    EXPECT_EQ(PosicionaArquivo(h, 1, POSICAO_INICIO, &pos), 0u);
    EXPECT_EQ(pos, 1);
    EXPECT_EQ(PosicionaArquivo(h, 0, POSICAO_FIM, &pos), 0u);
    EXPECT_EQ(pos, 5);
    // 9 is none of the known origins, so it is refused.
    EXPECT_EQ(PosicionaArquivo(h, 0, 9, &pos), static_cast<APIRET>(EINVAL));
  }
  // The spelling of a new file is kept; an existing one is found in any case.
  EXPECT_EQ(AbreArquivo("\\zelto\\log\\NOVO.DAT", ABRE_SO_NOVO, &h), static_cast<APIRET>(EEXIST));
  ASSERT_EQ(AbreArquivo("\\zelto\\log\\NOVO.DAT", ABRE_OU_CRIA, &h), 0u);
  EXPECT_EQ(fcntl(h, F_GETFL) & O_DSYNC, 0);
  DosClose(h);
  // The second open, in another letter case, reached the same file and did not truncate it.
  EXPECT_EQ(t.Le("log/Novo.dat"), "12345");
  // The explicit length 3 keeps the zero byte in the name. Taken as a C string it would be just
  // "a", and a file of that name could be created.
  EXPECT_EQ(AbreArquivo(std::string_view("a\0b", 3), ABRE_OU_CRIA, &h), static_cast<APIRET>(ENOENT));
}

TEST(Arquivo, ApagaECriaDiretorio) {
  RaizTemporaria t;
  t.Escreve("tmp/Apagar.TXT", "x");
  EXPECT_EQ(DosDelete("\\zelto\\tmp\\apagar.txt"), 0u);
  EXPECT_EQ(ExisteArquivo("\\zelto\\tmp\\apagar.txt"), 0);
  EXPECT_EQ(DosDelete("\\zelto\\tmp\\apagar.txt"), static_cast<APIRET>(ENOENT));
  EXPECT_NE(DosDelete("\\zelto\\tmp"), 0u) << "a directory is never deleted";

  // This call answers 0 or -1, unlike `DosDelete`, which returns the errno value.
  EXPECT_EQ(DosCreateDir("\\zelto\\espelho.log"), 0);
  EXPECT_EQ(Modo(t.raiz() + "/espelho.log"), 0700u);
  EXPECT_EQ(DosCreateDir("\\zelto\\espelho.log"), -1);
  EXPECT_EQ(DosCreateDir("\\zelto\\falta\\sub"), -1) << "the parent must exist";
}

TEST(Arquivo, ExisteArquivo) {
  RaizTemporaria t;
  t.Escreve("config/AcessoDadosCartao01.cha", "");
  EXPECT_EQ(ExisteArquivo("\\zelto\\config"), 1) << "a directory counts";
  // A trailing separator and another letter case still find the directory.
  EXPECT_EQ(ExisteArquivo("\\zelto\\Config\\"), 1);
  EXPECT_EQ(ExisteArquivo("\\zelto\\config\\acessodadoscartao*.CHA"), 1);
  EXPECT_EQ(ExisteArquivo("\\zelto\\config\\AcessoDadosCartao01.cha"), 1);
  // The question mark takes the place of a single character, so it cannot cover "DadosCartao01".
  EXPECT_EQ(ExisteArquivo("\\zelto\\config\\Acesso?.cha"), 0);
  // A pattern in a directory that does not exist is a plain "no".
  EXPECT_EQ(ExisteArquivo("\\zelto\\naoha\\*"), 0);
}

// Byte-range locks belong to the handle: two handles of one process exclude each
// other, as on Windows, and closing an unrelated descriptor of the file keeps them.
class TravaFixture : public ::testing::Test {
 protected:
  // The file is opened twice, because the locks belong to an open handle; two names for one handle
  // would never conflict.
  void SetUp() override {
    raiz_.Escreve("log/trava.dat", std::string(32, '\0'));
    ASSERT_EQ(DosOpen("\\zelto\\log\\trava.dat", a_.Endereco(), &acao_), 0u);
    ASSERT_EQ(DosOpen("\\zelto\\log\\trava.dat", b_.Endereco(), &acao_), 0u);
  }
  RaizTemporaria raiz_;
  ArquivoAberto a_, b_;
  ULONG acao_ = 0;
};

TEST_F(TravaFixture, DoisHandlesDoMesmoProcessoConflitam) {
  const FILELOCK byte0{0, 1}, byte1{1, 1};
  ASSERT_EQ(DosSetFileLocks(a_.get(), nullptr, &byte0, 0), 0u);
  // 1 means refused. With a limit of 0 there is no waiting.
  EXPECT_EQ(DosSetFileLocks(b_.get(), nullptr, &byte0, 0), 1u);
  EXPECT_EQ(DosSetFileLocks(b_.get(), nullptr, &byte1, 0), 0u) << "other bytes are free";
  EXPECT_EQ(DosSetFileLocks(a_.get(), nullptr, &byte0, 0), 0u) << "the holder may lock again";

  {  // a classic per-process lock would be dropped here
    ArquivoAberto c;
    ASSERT_EQ(DosOpen("\\zelto\\log\\trava.dat", c.Endereco(), &acao_), 0u);
  }
  EXPECT_EQ(DosSetFileLocks(b_.get(), nullptr, &byte0, 0), 1u);

  a_.Fecha();  // the holder's close releases it
  EXPECT_EQ(DosSetFileLocks(b_.get(), nullptr, &byte0, 0), 0u);
}

TEST_F(TravaFixture, DesbloqueiaEDepoisBloqueia) {
  const FILELOCK byte0{0, 1}, byte10{10, 1}, nada{5, 0};
  ASSERT_EQ(DosSetFileLocks(a_.get(), nullptr, &byte0, 0), 0u);
  // One call releases the first range and takes the second: byte 0 becomes free for `b_` while
  // byte 10 is now held by `a_`.
  ASSERT_EQ(DosSetFileLocks(a_.get(), &byte0, &byte10, 0), 0u);
  EXPECT_EQ(DosSetFileLocks(b_.get(), nullptr, &byte0, 0), 0u);
  EXPECT_EQ(DosSetFileLocks(b_.get(), nullptr, &byte10, 0), 1u);
  EXPECT_EQ(DosSetFileLocks(b_.get(), &nada, &nada, 0), 0u) << "length 0: nothing to do";
  EXPECT_EQ(DosSetFileLocks(b_.get(), nullptr, nullptr, 0), 0u);
}

TEST_F(TravaFixture, LimiteAbaixoDeUmSegundoFazUmaTentativa) {
  // The holder lets go after 300 ms. A limit of 999 ms is 0 whole seconds: one try,
  // refused; a limit of 3 s keeps trying and gets the byte.
  const FILELOCK byte0{0, 1};
  for (ULONG limite : {999u, 3000u}) {
    // Locked before the thread starts, so `b_` is certain to find the byte taken on its first try.
    ASSERT_EQ(DosSetFileLocks(a_.get(), nullptr, &byte0, 0), 0u);
    std::thread solta([&] {
      DosSleep(300);
      DosSetFileLocks(a_.get(), &byte0, nullptr, 0);
    });
    APIRET rc = DosSetFileLocks(b_.get(), nullptr, &byte0, limite);
    // Waits for the release even after the refusal, so that the next round starts with byte 0
    // free.
    solta.join();
    if (limite < 1000) {
      EXPECT_EQ(rc, 1u);
    } else {
      EXPECT_EQ(rc, 0u);
      // Given back, or `a_` could not take it in a later round.
      DosSetFileLocks(b_.get(), &byte0, nullptr, 0);
    }
  }
}

TEST_F(TravaFixture, ErroPermanenteNaoEspera) {
  const FILELOCK byte0{0, 1}, negativo{-4, 1};
  errno = 0;
  // The return value is the same 1 as for a conflict; only errno tells a bad handle from a busy
  // byte.
  EXPECT_EQ(DosSetFileLocks(-1, nullptr, &byte0, 5000), 1u);  // no retries for 5 s
  EXPECT_EQ(errno, EBADF);
  EXPECT_EQ(DosSetFileLocks(a_.get(), nullptr, &negativo, 5000), 1u);
  EXPECT_EQ(errno, EINVAL);
  ASSERT_EQ(DosSetFileLocks(a_.get(), nullptr, &byte0, 0), 0u);
  EXPECT_EQ(DosSetFileLocks(b_.get(), nullptr, &byte0, 0), 1u);
  EXPECT_TRUE(errno == EAGAIN || errno == EACCES) << "the refusal's reason is kept";
}

TEST_F(TravaFixture, TravaArquivoSoltaAoSair) {
  {
    TravaArquivo trava(a_.get(), 1, 1, 0);
    ASSERT_TRUE(trava.obtida());
    TravaArquivo outra(b_.get(), 1, 1, 0);
    EXPECT_FALSE(outra.obtida());
    // Releasing a lock that was never obtained succeeds and does nothing.
    EXPECT_EQ(outra.Libera(), 0u);
  }
  // The block above has ended, so the destructor of `trava` has freed byte 1.
  TravaArquivo depois(b_.get(), 1, 1, 0);
  EXPECT_TRUE(depois.obtida());
  EXPECT_EQ(depois.Libera(), 0u);
  EXPECT_FALSE(depois.obtida());
}
