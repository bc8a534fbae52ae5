/*
 * Drives numbered fixed-length records through real files under a temporary root, then the
 * zelto.ini settings and the lookup of a code in a list. A record test calls `Cria` first, which
 * makes an empty file and leaves it open in the fixture's block. Operations then take that block
 * and a buffer whose first two bytes are the record number, and leave their status in the block.
 * Several tests also check the file on disk, so that a wrong offset shows even when write and read
 * agree with each other.
 */
#include "basico/arquivo_registros.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "basico/ajustes_zelto.h"
#include "basico/os2/arquivo.h"
#include "basico/texto.h"
#include "tests/comum/raiz_util.h"

namespace fs = std::filesystem;

namespace {

// Record n starts at byte n * 10, record 0 included; the file sizes expected below all follow from
// this.
constexpr USHORT kTam = 10;

// Installed as the pause of the record code, so that a test which meets a pause does not wait.
void SemPausa(ULONG) {}

// Parameter block with all bytes zero but the record size, which is stored high byte first: 10
// becomes 00 0A.
std::vector<uint8_t> Parametros(USHORT tamanho) {
  std::vector<uint8_t> p(kTamParametrosArquivo, 0);
  p[kOffTamanhoRegistroParametros] = static_cast<uint8_t>(tamanho >> 8);
  p[kOffTamanhoRegistroParametros + 1] = static_cast<uint8_t>(tamanho & 0xFF);
  return p;
}

// Record block: big-endian number, then kTam bytes of `dados` (padded with zeros).
std::vector<uint8_t> Registro(USHORT numero, const std::string& dados = "") {
  std::vector<uint8_t> r(2 + kTam, 0);
  r[0] = static_cast<uint8_t>(numero >> 8);
  r[1] = static_cast<uint8_t>(numero & 0xFF);
  // The copy has no bound check: `dados` must hold at most kTam characters, or it writes past the
  // end of the vector.
  std::copy(dados.begin(), dados.end(), r.begin() + 2);
  return r;
}

// Cuts at the first zero byte. Data filling all ten bytes has none; `find` then gives npos and
// `substr` keeps the whole text.
std::string Dados(const std::vector<uint8_t>& r) {
  std::string s(r.begin() + 2, r.end());
  return s.substr(0, s.find('\0'));
}

// Reads back the number that an operation left in the buffer, high byte first: 01 02 is 258.
USHORT Numero(const std::vector<uint8_t>& r) { return static_cast<USHORT>(r[0] << 8 | r[1]); }

class ArquivoRegistros : public ::testing::Test {
 protected:
  // The current directory belongs to the whole process, so the old one is kept for `TearDown`. The
  // pause must be set before the first operation of a test.
  void SetUp() override {
    anterior_ = fs::current_path();
    fs::current_path(raiz_.raiz() + "/bin");
    DefinePausaArquivoRegistros(SemPausa);
    DefineNomeArquivo(bloco_, ' ', "TABELA", "REG");
  }
  // Runs before the members are destroyed, so the process has left the temporary root by the time
  // `raiz_` goes away.
  void TearDown() override {
    // A negative handle means closed, which lets a test close the block itself.
    if (bloco_.handle >= 0) FechaArquivoRegistros(bloco_);
    DefinePausaArquivoRegistros(nullptr);
    fs::current_path(anterior_);
  }
  std::string Caminho() const { return raiz_.raiz() + "/log/TABELA.REG"; }
  // The ASSERT returns from `Cria` only: a failed creation is recorded, but the calling test goes
  // on.
  void Cria() { ASSERT_EQ(CriaArquivoRegistros(bloco_, Parametros(kTam)), kStatusFeito); }

  RaizTemporaria raiz_;
  fs::path anterior_;
  BlocoArquivo bloco_;
};

TEST_F(ArquivoRegistros, GravaAlemDoFimEstendeComZerosELeituraDistingueVazioDeForaDoArquivo) {
  Cria();
  auto r5 = Registro(5, "QUINTO");
  EXPECT_EQ(GravaRegistro(bloco_, r5), kStatusFeito);
  const std::string conteudo = raiz_.Le("log/TABELA.REG");
  // Record 5 starts at byte 50 and takes 10 more, so one write gives 60 bytes, the first 50 of
  // them zeros for records 0 to 4.
  ASSERT_EQ(conteudo.size(), 60u);
  EXPECT_EQ(conteudo.substr(0, 50), std::string(50, '\0'));
  EXPECT_EQ(conteudo.substr(50, 6), "QUINTO");

  struct Caso {
    USHORT numero;
    // Record 6 would start at byte 60, the end of the file, so it is outside; record 2 lies inside
    // but is all zeros, so it is empty.
    USHORT status;
  } casos[] = {{6, kStatusForaDoArquivo}, {2, kStatusRegistroVazio}, {5, kStatusFeito}};
  for (const auto& c : casos) {
    auto r = Registro(c.numero);
    EXPECT_EQ(LeRegistro(bloco_, r), c.status) << c.numero;
    EXPECT_EQ(bloco_.status, c.status);
    // The current number follows the request even when the read fails.
    EXPECT_EQ(bloco_.registroAtual, c.numero);
  }
  auto r = Registro(5);
  ASSERT_EQ(LeRegistro(bloco_, r), kStatusFeito);
  EXPECT_EQ(Dados(r), "QUINTO");
  auto fora = Registro(6);
  EXPECT_EQ(PosicionaRegistro(bloco_, fora), kStatusForaDoArquivo);
  ULONG n = 0;
  EXPECT_EQ(ContaRegistros(bloco_, n), kStatusFeito);
  // The count is size over record length, 60 / 10, so record 0 and the empty records are included.
  EXPECT_EQ(n, 6u);
}

TEST_F(ArquivoRegistros, CriacaoRecusadaQuandoExisteETamanhoZeroNuncaAbre) {
  Cria();
  ASSERT_EQ(FechaArquivoRegistros(bloco_), kStatusFeito);
  EXPECT_EQ(bloco_.handle, -1);
  EXPECT_EQ(CriaArquivoRegistros(bloco_, Parametros(kTam)), kStatusJaExiste);
  // A record size of zero is refused although the file exists, and the block keeps its closed
  // handle.
  EXPECT_EQ(AbreArquivoRegistros(bloco_, Parametros(0)), kStatusFalhaArquivo);
  EXPECT_EQ(bloco_.handle, -1);
  BlocoArquivo outro;
  DefineNomeArquivo(outro, ' ', "NOVO", "REG");
  EXPECT_EQ(CriaArquivoRegistros(outro, Parametros(0)), kStatusFalhaArquivo);
  // The refusal comes before anything is left on disk.
  EXPECT_FALSE(fs::exists(raiz_.raiz() + "/log/NOVO.REG"));
  BlocoArquivo ausente;
  DefineNomeArquivo(ausente, ' ', "NADA", "REG");
  EXPECT_EQ(AbreArquivoRegistros(ausente, Parametros(kTam)), kStatusFalhaArquivo);
  // The same block opens normally after two refusals, so a failure does not spoil it.
  EXPECT_EQ(AbreArquivoRegistros(bloco_, Parametros(kTam)), kStatusFeito);
}

TEST_F(ArquivoRegistros, NomeQueSairiaDoDiretorioDeLogERecusado) {
  BlocoArquivo b;
  DefineNomeArquivo(b, ' ', ".", "");  // "..": the parent directory
  EXPECT_EQ(CriaArquivoRegistros(b, Parametros(kTam)), kStatusFalhaArquivo);
  // A separator inside the name would lead into another directory.
  DefineNomeArquivo(b, 'C', "A/B", "REG");
  EXPECT_EQ(CriaArquivoRegistros(b, Parametros(kTam)), kStatusFalhaArquivo);
}

// Runs each operation on a copy of the open block with one field changed. All must answer
// kStatusBlocoInvalido, closing included, since a changed handle may be the descriptor of some
// other file.
TEST_F(ArquivoRegistros, BlocoAlteradoDepoisDeAbertoERecusadoPorTodaOperacao) {
  Cria();
  auto r = Registro(1, "X");
  ULONG n = 0;
  const std::vector<std::pair<const char*, std::function<USHORT(BlocoArquivo&)>>> operacoes = {
      {"Le", [&](BlocoArquivo& b) { return LeRegistro(b, r); }},
      {"Posiciona", [&](BlocoArquivo& b) { return PosicionaRegistro(b, r); }},
      {"LeProximo", [&](BlocoArquivo& b) { return LeProximoRegistro(b, r); }},
      {"Grava", [&](BlocoArquivo& b) { return GravaRegistro(b, r); }},
      {"GravaAtual", [&](BlocoArquivo& b) { return GravaRegistroAtual(b, r); }},
      {"Regrava", [&](BlocoArquivo& b) { return RegravaRegistro(b, r); }},
      {"Acrescenta", [&](BlocoArquivo& b) { return AcrescentaRegistro(b, r); }},
      {"LeUltimo", [&](BlocoArquivo& b) { return LeUltimoRegistro(b, r); }},
      {"Conta", [&](BlocoArquivo& b) { return ContaRegistros(b, n); }},
      {"Fecha", [&](BlocoArquivo& b) { return FechaArquivoRegistros(b); }},
  };
  const std::vector<std::pair<const char*, std::function<void(BlocoArquivo&)>>> alteracoes = {
      {"handle", [](BlocoArquivo& b) { b.handle += 1; }},
      {"tamanho", [](BlocoArquivo& b) { b.tamanhoRegistro = 20; }},
  };
  for (const auto& [nomeAlt, altera] : alteracoes) {
    for (const auto& [nomeOp, op] : operacoes) {
      // A fresh copy for each pair keeps the changes apart and leaves `bloco_` intact for
      // `TearDown` to close.
      BlocoArquivo copia = bloco_;
      altera(copia);
      EXPECT_EQ(op(copia), kStatusBlocoInvalido) << nomeAlt << " " << nomeOp;
      EXPECT_EQ(copia.status, kStatusBlocoInvalido);
    }
  }
  EXPECT_EQ(fs::file_size(Caminho()), 0u);  // nothing was written through a bad block
}

TEST_F(ArquivoRegistros, AcrescentaNuncaUsaORegistroZeroELeUltimo) {
  Cria();
  auto r = Registro(0);
  EXPECT_EQ(LeUltimoRegistro(bloco_, r), kStatusForaDoArquivo);
  // The 99 in the buffer is ignored: the append picks the number itself.
  EXPECT_EQ(AcrescentaRegistro(bloco_, Registro(99, "PRIMEIRO")), kStatusFeito);
  EXPECT_EQ(fs::file_size(Caminho()), 2u * kTam);  // record 1, record 0 left zero
  EXPECT_EQ(AcrescentaRegistro(bloco_, Registro(99, "SEGUNDO")), kStatusFeito);
  ASSERT_EQ(LeUltimoRegistro(bloco_, r), kStatusFeito);
  // The buffer came in with number 0; the read puts the number of the record it found there.
  EXPECT_EQ(Numero(r), 2);
  EXPECT_EQ(Dados(r), "SEGUNDO");
}

TEST_F(ArquivoRegistros, AcrescentaComByteZeroTravadoPorOutroFalhaSemGravar) {
  Cria();
  BlocoArquivo outro;
  DefineNomeArquivo(outro, ' ', "TABELA", "REG");
  ASSERT_EQ(AbreArquivoRegistros(outro, Parametros(kTam)), kStatusFeito);
  // Offset 0, length 1: holding this byte through another handle is enough to keep appends out.
  const FILELOCK faixa{0, 1};
  ASSERT_EQ(DosSetFileLocks(outro.handle, nullptr, &faixa, 0), 0u);
  EXPECT_EQ(AcrescentaRegistro(bloco_, Registro(0, "A")), kStatusFalhaArquivo);
  // The size is still zero, so the append gives up before it extends the file.
  EXPECT_EQ(fs::file_size(Caminho()), 0u);
  ASSERT_EQ(DosSetFileLocks(outro.handle, &faixa, nullptr, 0), 0u);
  EXPECT_EQ(AcrescentaRegistro(bloco_, Registro(0, "A")), kStatusFeito);
  // `TearDown` closes only `bloco_`, so this handle must be closed here.
  FechaArquivoRegistros(outro);
}

TEST_F(ArquivoRegistros, LeProximoPulaVaziosERegravaOQueAcabouDeLer) {
  Cria();
  ASSERT_EQ(GravaRegistro(bloco_, Registro(1, "UM")), kStatusFeito);
  ASSERT_EQ(GravaRegistro(bloco_, Registro(3, "TRES")), kStatusFeito);

  // Before any read there is no record to rewrite: nothing is written anywhere.
  EXPECT_EQ(RegravaRegistro(bloco_, Registro(0, "ERRADO")), kStatusForaDoArquivo);
  // Records 0 to 3 make 40 bytes, with 0 and 2 left as zeros.
  EXPECT_EQ(fs::file_size(Caminho()), 4u * kTam);

  auto r = Registro(0);
  std::vector<std::pair<USHORT, std::string>> lidos;
  while (LeProximoRegistro(bloco_, r) == kStatusFeito) {
    lidos.emplace_back(Numero(r), Dados(r));
    if (Dados(r) == "UM") {
      // The rewrite goes to the record just read, not to number 0, and must not disturb the
      // sequence: the next read still has to reach record 3.
      ASSERT_EQ(RegravaRegistro(bloco_, Registro(0, "UM*")), kStatusFeito);
    }
  }
  // The loop ends on any status but kStatusFeito, so this makes sure that it was the end of the
  // file and not an error.
  EXPECT_EQ(bloco_.status, kStatusForaDoArquivo);
  EXPECT_EQ(lidos, (std::vector<std::pair<USHORT, std::string>>{{1, "UM"}, {3, "TRES"}}));
  auto um = Registro(1);
  ASSERT_EQ(LeRegistro(bloco_, um), kStatusFeito);
  EXPECT_EQ(Dados(um), "UM*");

  // The read of record 1 just above made it the current one, so this write lands there.
  ASSERT_EQ(GravaRegistroAtual(bloco_, Registro(0, "ATUAL")), kStatusFeito);
  auto atual = Registro(1);
  ASSERT_EQ(LeRegistro(bloco_, atual), kStatusFeito);
  EXPECT_EQ(Dados(atual), "ATUAL");  // the block's number 0 was not used
  LimpaStatus(bloco_);
  EXPECT_EQ(bloco_.status, 0);
}

TEST(InverteBytesWord, TrocaOsDoisBytes) {
  EXPECT_EQ(InverteBytesWord(0x1234), 0x3412);
  // A value with an empty high byte shows that the zero moves down and the low byte moves up
  // whole.
  EXPECT_EQ(InverteBytesWord(0x00FF), 0xFF00);
  EXPECT_EQ(InverteBytesWord(InverteBytesWord(0xBEEF)), 0xBEEF);
}

TEST_F(ArquivoRegistros, TocaArquivosLogNaoCriaOsQueFaltam) {
  char mmdd[5];
  ObtemDataMMDD(mmdd);
  // Only today's log exists, so any other name found after the call was created by it.
  raiz_.Escreve(std::string("log/log_") + mmdd + ".dat", "x");
  TocaArquivosLog();
  std::vector<std::string> nomes;
  for (auto& e : fs::directory_iterator(raiz_.raiz() + "/log")) nomes.push_back(e.path().filename());
  EXPECT_EQ(nomes, (std::vector<std::string>{std::string("log_") + mmdd + ".dat"}));
}

// ---- The settings store ----------------------------------------------------------------

class AjustesZelto : public ::testing::Test {
 protected:
  void Ini(const std::string& linhas) { raiz_.Escreve("config/zelto.ini", "[ZELTO]\r\n" + linhas); }
  RaizTemporaria raiz_;
};

// The result is 1 only when both keys have a value. With ABSCISSA=80 alone, x is 80, y takes its
// default 25 and the result is 0; the default of x is 60.
TEST_F(AjustesZelto, CoordenadasAusentesTomamOPadraoESoAsDuasDaoUm) {
  struct Caso {
    const char* ini;
    long x, y;
    int resultado;
  } casos[] = {
      {"ABSCISSA=80\r\n", 80, 25, 0},
      {"ORDENADA=7\r\n", 60, 7, 0},
      {"ABSCISSA=\r\nORDENADA=\r\n", 60, 25, 0},
      {"ABSCISSA=3\r\nORDENADA=4\r\n", 3, 4, 1},
  };
  for (const auto& c : casos) {
    Ini(c.ini);
    long x = -1, y = -1;
    EXPECT_EQ(LeCoordenadas(x, y), c.resultado) << c.ini;
    EXPECT_EQ(x, c.x) << c.ini;
    EXPECT_EQ(y, c.y) << c.ini;
  }
}

TEST_F(AjustesZelto, GravaELeDeVoltaSemTocarNoResto) {
  Ini("OUTRA=1\r\n");
  // The value 42 must survive the read of an absent key, which returns 0 and leaves the output
  // alone.
  long data = 42;
  EXPECT_EQ(LeUltimaData(data), 0);
  EXPECT_EQ(data, 42);
  EXPECT_EQ(GravaUltimaData(20261217), 1);
  EXPECT_EQ(GravaCoordenadas(10, 11), 1);
  // Longer than the limit on purpose: the text read back is cut to kMaxTabLog characters.
  EXPECT_EQ(GravaTabLog(std::string(300, 'L')), 1);
  EXPECT_EQ(GravaTabAudit("000100000200"), 1);
  EXPECT_EQ(LeUltimaData(data), 1);
  EXPECT_EQ(data, 20261217);
  long x = 0, y = 0;
  EXPECT_EQ(LeCoordenadas(x, y), 1);
  // One number checks both values: 10 * 100 + 11.
  EXPECT_EQ(x * 100 + y, 1011);
  std::string tab;
  EXPECT_EQ(LeTabLog(tab), 1);
  EXPECT_EQ(tab, std::string(kMaxTabLog, 'L'));
  EXPECT_EQ(LeTabAudit(tab), 1);
  EXPECT_EQ(tab, "000100000200");
  EXPECT_NE(raiz_.Le("config/zelto.ini").find("OUTRA=1"), std::string::npos);
}

// The list is cut at 0, 6, 12 and so on, and only whole slices count. "100000" does occur in the
// text, at offset 3, but is no slice.
TEST(CodigoNaLista, SoFatiasInteirasDeSeisCaracteres) {
  struct Caso {
    const char* codigo;
    const char* lista;
    int resultado;
  } casos[] = {
      {"000200", "000100000200", 1},
      {"000100", "000100000200", 1},
      {"100000", "000100000200", 0},  // across two slices
      {"000300", "000100000200", 0},
      {"000200", "00010000020", 0},   // the last slice is incomplete
      {"000200", "", 0},
  };
  for (const auto& c : casos) EXPECT_EQ(CodigoNaLista(c.codigo, c.lista), c.resultado) << c.codigo << "/" << c.lista;
}

}  // namespace
