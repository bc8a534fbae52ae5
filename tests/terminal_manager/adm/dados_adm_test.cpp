// The export of the Adm data to the mirror log, read back from the day files of a
// temporary product root: a module reply's transactions with the session's Adm data, and,
// through the real intake and dispatch, the Adm data a terminal sends on its own (0x55)
// and that of a confirmation.
#include "terminal_manager/adm/dados_adm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "basico/audit.h"
#include "basico/espelho.h"
#include "basico/leitor_audit.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/audit/audit_lanvek.h"
#include "tests/comum/raiz_util.h"
#include "tests/comum/relogio_util.h"
#include "tests/terminal_manager/intake/intake_util.h"
#include "tests/terminal_manager/pdv_teste_util.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"

namespace fs = std::filesystem;

namespace {

using pdv_teste::Codigo;
using pdv_teste::Mensagem;

// A fixed local time, 23 March 2026 at 14:05:07, so the day files get a known name: one test looks
// for 20260323.125.
time_t Relogio() { return HoraLocalTeste(2026, 3, 23, 14, 5, 7); }

// Reads two bytes, the low one first. The casts stop a char of 0x80 or more from being extended
// with its sign. The caller must make sure that p + 1 is inside the text.
uint32_t U16(const std::string& s, size_t p) {
  return static_cast<uint8_t>(s[p]) | static_cast<uint8_t>(s[p + 1]) << 8;
}

// The zeros go in first, so a shorter text leaves nothing of an older one behind. A text of N
// characters or more is cut and fills the array with no closing zero.
template <size_t N>
void Copia(std::array<char, N>& d, const std::string& s) {
  d.fill('\0');
  std::copy_n(s.begin(), std::min(s.size(), N), d.begin());
}

// The records of every mirror day file, by suffix.
std::map<std::string, std::vector<std::string>> Espelho(const std::string& raiz) {
  std::map<std::string, std::vector<std::string>> r;
  // With the error code a missing directory gives an empty map instead of an exception, which is
  // what the tests that expect no record rely on.
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(raiz + "/espelho.log", ec)) {
    std::ifstream f(e.path(), std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(f)), {});
    // Each record starts with a two-byte length that does not count itself, so the next one begins
    // at length + 2. An incomplete record at the end is left out. The length word stays in the
    // returned text, and the offsets in the tests count from it: a record with 116 bytes of data
    // after its 48-byte head is 164 long and holds 162 in its length word.
    for (size_t p = 0; p + 2 <= s.size() && p + U16(s, p) + 2 <= s.size(); p += U16(s, p) + 2u)
      r[e.path().extension().string().substr(1)].push_back(s.substr(p, U16(s, p) + 2u));
  }
  return r;
}

// An item's bytes: `n` blanks with the given texts at their offsets, cut at the item's end
// (a short item loses what lies past it).
std::vector<uint8_t> Item(size_t n, std::initializer_list<std::pair<size_t, std::string>> textos) {
  std::vector<uint8_t> b(n, ' ');
  for (const auto& [pos, t] : textos)
    if (pos < n) std::copy_n(t.begin(), std::min(t.size(), n - pos), b.begin() + static_cast<long>(pos));
  return b;
}

// Calls the export directly with a session filled by hand and reads the result back from the
// mirror's files. The session is a member, so a test can change one of its texts before the call.
class DadosAdmExport : public ::testing::Test {
 protected:
  void SetUp() override {
    // The setting and the clock are in place before the mirror is restarted, so whatever it does
    // from then on finds them.
    raiz_.Escreve("config/zelto.ini", "[EspelhoLog]\r\nGeraEspelhoLog=1\r\n");
    DefineRelogioZelto(Relogio);
    ReiniciaEspelho();
    sessao_.empresa = Codigo("LOJA0001");
    sessao_.terminal = Codigo("00000012");
    const uint8_t ip[4] = {10, 1, 2, 3};
    // Copied byte by byte, so the address keeps the order 10, 1, 2, 3 in memory on any machine;
    // the record is expected to show the same order.
    std::memcpy(&sessao_.enderecoIp, ip, 4);
    Copia(sessao_.dadosAdm.data, "20260323");
    Copia(sessao_.dadosAdm.hora, "140507");
    Copia(sessao_.dadosAdm.textos[0], "CUPOM 1");
    Copia(sessao_.dadosAdm.textos[1], "OPERADORA");
    Copia(sessao_.dadosAdm.textos[2], "TEXTO 4");
    // The slots do not follow the numbers in the texts: slot 3 holds TEXTO 2, which goes last in
    // the record, and slot 2 holds TEXTO 4, which goes before it.
    Copia(sessao_.dadosAdm.textos[3], "TEXTO 2");
  }
  void TearDown() override {
    // The audit, the mirror and the clock outlive the fixture, so all three are put back here,
    // also for tests that never opened the audit.
    FechaAudit();
    ReiniciaEspelho();
    DefineRelogioZelto(nullptr);
  }

  // A module reply: the terminal's header, then the items.
  static std::vector<uint8_t> Resposta(const std::vector<std::pair<char, std::vector<uint8_t>>>& itens) {
    std::vector<uint8_t> r = Mensagem(0, 0x10, "LOJA0001", "00000012");
    for (const auto& [tag, dados] : itens) EXPECT_GT(AcrescentaServico(r, static_cast<uint8_t>(tag), dados), 0);
    // Written last, because only now is the size known. It counts the items without the header.
    wire::GravaU16(r, kPosTamDados, static_cast<uint16_t>(r.size() - kTamCabecalhoPdv));
    return r;
  }

  RaizTemporaria raiz_;
  SessaoPdv sessao_;
};

// 'h' of kind k: network at 34-36, date at 6, field at 10, NSU at 28.
std::vector<uint8_t> ItemH(const std::string& tipo, const std::string& rede, const std::string& nsu,
                           size_t n = 37) {
  // 37 bytes are the least that hold the network at 34 to 36. A smaller n cuts its last digit,
  // which a later test uses to get an item that is refused.
  return Item(n, {{0, tipo}, {6, "0323"}, {10, "CAMPO1"}, {28, nsu}, {34, rede}});
}

// The network comes from each item and not from the module number 51 passed in, and it also picks
// the file: 125 has a suffix of its own, while 005 goes to the plain log.
TEST_F(DadosAdmExport, DoisItensHMinusculoDaoUmRegistroPorRede) {
  ExportaDadosAdmResposta(51, Resposta({{'h', ItemH("01", "125", "000111")}, {'h', ItemH("02", "005", "000222")}}),
                          sessao_, false);
  auto e = Espelho(raiz_.raiz());
  ASSERT_EQ(e["125"].size(), 1u);
  ASSERT_EQ(e["log"].size(), 1u);
  const std::string& r = e["125"][0];
  EXPECT_EQ(U16(r, 2), 513u);
  EXPECT_EQ(U16(r, 4), 1u);
  EXPECT_EQ(r.substr(42, 6), "000111");
  // The data starts after a 48-byte head. Its four texts begin at 48, 61, 82 and 103, and the last
  // one takes 13 bytes, which makes 103 + 13 = 116.
  const std::string d = r.substr(48);
  ASSERT_EQ(d.size(), 116u);
  EXPECT_EQ(d.substr(0, 16), "LOJA000100000012");
  EXPECT_EQ(U16(d, 16), 125u);
  EXPECT_EQ(d.substr(20, 10), "0323CAMPO1");
  EXPECT_EQ(d.substr(30, 4), std::string("\x0a\x01\x02\x03", 4));
  EXPECT_EQ(d.substr(34, 14), "20260323140507");
  EXPECT_EQ(d.substr(48, 13), std::string("CUPOM 1") + std::string(6, '\0'));
  EXPECT_EQ(d.substr(61, 9), "OPERADORA");
  EXPECT_EQ(d.substr(82, 7), "TEXTO 4");
  EXPECT_EQ(d.substr(103, 7), "TEXTO 2");
  EXPECT_EQ(U16(e["log"][0].substr(48), 16), 5u);
  EXPECT_EQ(e["log"][0].substr(42, 6), "000222");
}

TEST_F(DadosAdmExport, SemTexto2ORegistroTem103Bytes) {
  Copia(sessao_.dadosAdm.textos[3], "");
  ExportaDadosAdmResposta(51, Resposta({{'H', Item(85, {{2, "0323"}, {6, "CAMPO2"}, {77, "000333"}})}}), sessao_, false);
  auto e = Espelho(raiz_.raiz());
  ASSERT_EQ(e["log"].size(), 1u);
  // Without its last text the record is not padded but ends where that text would begin, at 103.
  EXPECT_EQ(e["log"][0].size(), 48u + 103);
  EXPECT_EQ(U16(e["log"][0].substr(48), 16), 51u);  // the module is the network of an 'H'
}

TEST_F(DadosAdmExport, Texto2De13CaracteresSoGravaRegistrosLongos) {
  // These 13 characters fill the last text's 13 bytes with no room for a closing zero. The record
  // is then written in the long form only, and the normal one must not appear beside it.
  Copia(sessao_.dadosAdm.textos[3], "TREZE CARACT.");
  ExportaDadosAdmResposta(51, Resposta({{'h', ItemH("01", "125", "000111")}}), sessao_, false);
  auto e = Espelho(raiz_.raiz());
  ASSERT_EQ(e.size(), 1u);
  ASSERT_EQ(e["125"].size(), 1u);
  const std::string& r = e["125"][0];
  EXPECT_EQ(U16(r, 2), kMarcaEspelhoLongo);
  EXPECT_EQ(U16(r, 6), 516u);
  EXPECT_EQ(U16(r, 8), 125u);
  // The company is filled with asterisks on the left to 16 characters and the six-digit NSU
  // follows, 22 in all. The long form's data begins right after them, at 46 + 22 = 68.
  EXPECT_EQ(r.substr(46, 22), "********LOJA0001000111");
  const std::string d = r.substr(68);
  ASSERT_EQ(d.size(), 120u);
  EXPECT_EQ(d.substr(0, 18), "000000120323CAMPO1");
  EXPECT_EQ(d.substr(22, 14), "20260323140507");
  // The last text begins at 22 + 14 + 63 = 99, after the other three. In a record of 120 bytes
  // that leaves it 21, enough for the 13 characters with zeros after them.
  EXPECT_EQ(d.substr(22 + 14 + 63, 13), "TREZE CARACT.");
}

TEST_F(DadosAdmExport, ItemADoModulo106ComESemPar) {
  auto itemA = [](const std::string& nsuPar, const std::string& redePar) {
    // The item holds two blocks: one from 0 for the paired transaction, with its NSU at 77 and its
    // network at 83, and one from 85 for the transaction itself, with the same layout.
    return Item(170 + 1, {{2, "0322"}, {6, "PARCMP"}, {77, nsuPar}, {83, redePar},
                          {85 + 2, "0323"}, {85 + 6, "PROPRI"}, {85 + 77, "000777"}});
  };
  // A pair NSU of all zeros means that there is no pair, so only the second block gives a record,
  // under the module's own number.
  ExportaDadosAdmResposta(106, Resposta({{'A', itemA("000000", "A0")}}), sessao_, false);
  auto e = Espelho(raiz_.raiz());
  ASSERT_EQ(e["log"].size(), 1u);
  EXPECT_EQ(e["log"][0].substr(42, 6), "000777");
  EXPECT_EQ(U16(e["log"][0].substr(48), 16), 106u);

  // The old files are removed and the mirror restarted, so the count of two below belongs to the
  // second export alone.
  fs::remove_all(raiz_.raiz() + "/espelho.log");
  ReiniciaEspelho();
  ExportaDadosAdmResposta(106, Resposta({{'A', itemA("000123", "A0")}}), sessao_, false);
  e = Espelho(raiz_.raiz());
  ASSERT_EQ(e["log"].size(), 2u);
  EXPECT_EQ(e["log"][1].substr(42, 6), "000123");
  // In the network's two characters a letter stands for ten and up in the tens place: A0 is 10 *
  // 10 + 0 = 100. The pair's record comes after the transaction's own.
  EXPECT_EQ(U16(e["log"][1].substr(48), 16), 100u);  // "A0"
  EXPECT_EQ(e["log"][1].substr(48 + 20, 10), "0322PARCMP");

  // The same item from a module that does not send it this way: nothing.
  const auto t = ExtraiTransacoesResposta(51, Resposta({{'A', itemA("000123", "A0")}}));
  EXPECT_TRUE(t.empty());
}

TEST_F(DadosAdmExport, ItensCurtosOuSemDadosAdmNaoGravamNada) {
  struct Caso {
    const char* nome;
    std::vector<std::pair<char, std::vector<uint8_t>>> itens;
  } casos[] = {
      {"H de 82", {{'H', Item(82, {{77, "00033"}})}}},
      {"h de 36", {{'h', ItemH("01", "125", "000111", 36)}}},
      {"h de tipo 5", {{'h', ItemH("05", "125", "000111")}}},
  };
  for (const auto& c : casos) EXPECT_TRUE(ExtraiTransacoesResposta(51, Resposta(c.itens)).empty()) << c.nome;
  // The NSU lies at 77 to 82, so 83 bytes are the least an 'H' needs; the item of 82 above loses
  // the last digit and is refused.
  EXPECT_EQ(ExtraiTransacoesResposta(51, Resposta({{'H', Item(83, {{77, "000333"}})}})).size(), 1u);

  SessaoPdv semAdm = sessao_;
  // A copy, so the fixture's session stays whole. The first text alone does not count as Adm data,
  // and the export then writes nothing, although the item itself is good.
  semAdm.dadosAdm.Limpa();
  Copia(semAdm.dadosAdm.textos[0], "SO O TEXTO 1");
  ExportaDadosAdmResposta(51, Resposta({{'h', ItemH("01", "125", "000111")}}), semAdm, false);
  EXPECT_FALSE(fs::exists(raiz_.raiz() + "/espelho.log/20260323.125"));
}

TEST_F(DadosAdmExport, TraceDaSessaoSemOTextoDoCartao) {
  AbreAudit();
  const std::string cartao = "CARTAO-SECRETO-XYZ12";
  // Nothing checks the length here, so textoCartao must have room for these 20 characters.
  std::copy(cartao.begin(), cartao.end(), sessao_.textoCartao.begin());
  sessao_.cartaoPendente = 1;
  ExportaDadosAdmResposta(51, Resposta({{'h', ItemH("01", "125", "000111")}}), sessao_, true);
  // Closed before reading, so that the reader finds everything that was written.
  FechaAudit();
  std::vector<std::string> traces;
  for (const auto& f : fs::directory_iterator(raiz_.raiz() + "/audit")) {
    LeitorAudit l;
    ASSERT_TRUE(l.Abre(f.path()));
    RegistroAuditLido r;
    while (l.Proximo(r) == ResultadoLeituraAudit::Registro)
      if (r.tipo == 'A') traces.emplace_back(r.dados.begin(), r.dados.end());
  }
  ASSERT_GE(traces.size(), 3u);
  EXPECT_EQ(traces[0].substr(0, 5), "P3.1|");
  // The label and its bar take 5 bytes, then come 4 more and another separator, so the session
  // begins at 5 + 4 + 1 = 10.
  ASSERT_EQ(traces[0].size(), 5u + 4 + 1 + kTamSessaoAdm + 1);
  const std::string sessao = traces[0].substr(10, kTamSessaoAdm);
  EXPECT_EQ(sessao.substr(4, 16), "LOJA000100000012");
  // The card text's 20 places are expected as blanks and not left out, so the fields after it keep
  // their offsets.
  EXPECT_EQ(sessao.substr(24, 20), std::string(20, ' '));
  EXPECT_EQ(sessao.substr(92, 14), "20260323140507");
  // All the traces are searched, not just the one that shows the session, since any of them could
  // carry the text along.
  for (const std::string& t : traces) EXPECT_EQ(t.find("SECRETO"), std::string::npos) << t;
  std::vector<std::string> rotulos;
  for (const std::string& t : traces) rotulos.push_back(t.substr(0, t.find('|')));
  EXPECT_EQ(rotulos, (std::vector<std::string>{"P3.1", "P4.2", "P3.2"}));
}

// ---- Through the intake ------------------------------------------------------------------

std::string Campos(std::initializer_list<std::string> campos) {
  std::string d;
  // Every field ends with a zero, the last one too, so an empty field is a lone zero and still
  // counts.
  for (const std::string& c : campos) d += c + std::string(1, '\0');
  return d;
}

class DadosAdmPdv : public intake_teste::RecepcaoTest {
 protected:
  void SetUp() override {
    // The base goes first, since the root directory and the intake it prepares are used from the
    // next line on. TearDown runs the other way round.
    RecepcaoTest::SetUp();
    raiz_.Escreve("config/zelto.ini", "[EspelhoLog]\r\nGeraEspelhoLog=1\r\n");
    DefineRelogioZelto(Relogio);
    ReiniciaEspelho();
    // As the start-up does: every field record through the service's writer.
    InstalaAuditLanvek(&auditLanvek_);
  }
  void TearDown() override {
    // The installed pointer leads to a member of this fixture, so it has to be withdrawn before
    // the object goes away.
    InstalaAuditLanvek(nullptr);
    ReiniciaEspelho();
    DefineRelogioZelto(nullptr);
    RecepcaoTest::TearDown();
  }

  // The records of the plain day file.
  std::vector<std::string> Registros() { return Espelho(raiz_.raiz())["log"]; }

  std::vector<std::string> Traces() {
    std::vector<std::string> r;
    for (const auto& a : audit_.Registros())
      if (a.tipo == 'A') r.push_back(a.texto().substr(0, a.texto().find('|')));
    return r;
  }
};

// The order here is not that of the session: the third text, MARIA, ends up in slot 1, and TEXTO
// 2, second here, is the last text of the record.
const std::string kAdm = "Adm:17,12,26;101010;CUPOM;TEXTO 2;MARIA;TEXTO 4";

TEST_F(DadosAdmPdv, Funcao55GravaORegistro512ERespondeClasse0SemItens) {
  Recebe(Mensagem(kClasseTransacao, kFuncDadosAdm, "LOJA0001", "00000012",
                  Campos({"0", kAdm, "0", "NF123", "3", "7", "ABC", "123456789012345"}), -1, kVersao0300));
  ASSERT_EQ(transporte_.respostas.size(), 1u);
  EXPECT_EQ(transporte_.respostas[0].classe(), kClasseRespostaLocal);
  EXPECT_EQ(wire::LeU16(transporte_.respostas[0].msg, kPosTamDados), 0u);
  // The terminal manager answers this function itself, so no module may receive it, even though
  // the message has the class of a transaction.
  EXPECT_TRUE(modulosDespacho_.pedidos.empty());

  const auto r = Registros();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(U16(r[0], 2), 512u);
  EXPECT_EQ(r[0].substr(42, 6), "000000");  // no identifier
  const std::string d = r[0].substr(48);
  ASSERT_EQ(d.size(), kTamRegistroAdm512);
  EXPECT_EQ(d.substr(0, 2), std::string(2, '\0'));
  EXPECT_EQ(d.substr(2, 16), "LOJA000100000012");
  EXPECT_EQ(d.substr(18, 14), "20261217101010");  // the day as DD,MM,YY turned round
  // The whole stretch between the time and the fourth field stays zero: the texts of the Adm data
  // do not go into this kind of record.
  EXPECT_EQ(d.substr(32, 87 - 32), std::string(87 - 32, '\0'));
  EXPECT_EQ(d.substr(87, 15), "0000000000NF123");
  EXPECT_EQ(U16(d, 102), 3u);
  // Three codes of 15 places each, filled with zeros on the left: 104 + 3 * 15 = 149, and from
  // there on the fixed-size record is zero.
  EXPECT_EQ(d.substr(104, 45), "000000000000007000000000000ABC123456789012345");
  EXPECT_EQ(d.substr(149), std::string(kTamRegistroAdm512 - 149, '\0'));
}

TEST_F(DadosAdmPdv, Funcao55CasosDosCamposEDosCodigos) {
  std::vector<std::string> trintaETres;
  // One code more than the record takes, so the test can see the 33rd dropped and the count
  // written as 32.
  for (int i = 1; i <= 33; ++i) trintaETres.push_back(std::to_string(i));
  std::string codigos33 = Campos({"0", kAdm, "0", "NF", "33"});
  for (const std::string& c : trintaETres) codigos33 += c + std::string(1, '\0');
  struct Caso {
    const char* nome;
    std::string dados;
    bool registro;
    std::string quarto;    // bytes 87-101
    unsigned quantidade;   // bytes 102-103
    std::string primeiro, ultimo;  // the first code and the one at slot quantidade - 1
  } casos[] = {
      {"terceiro campo 1: nenhum registro", Campos({"0", kAdm, "1", "NF", "1", "7"}), false, "", 0, "", ""},
      {"33 codigos: so 32", codigos33, true, "0000000000000NF", 32, "000000000000001", "000000000000032"},
      {"contagem maior que os codigos", Campos({"0", kAdm, "0", "NF", "5", "7", "8"}), true, "0000000000000NF", 2,
       "000000000000007", "000000000000008"},
      // A field too wide for its place stays zero and the next field keeps its meaning.
      {"quarto campo de 16", Campos({"0", kAdm, "0", "1234567890123456", "2", "7", "8"}), true,
       std::string(15, '\0'), 2, "000000000000007", "000000000000008"},
      {"codigo de 16", Campos({"0", kAdm, "0", "NF", "2", "1234567890123456", "8"}), true, "0000000000000NF", 2,
       std::string(15, '\0'), "000000000000008"},
  };
  for (const Caso& c : casos) {
    // Files and replies are cleared for each case, since the checks below expect exactly one reply
    // and at most one record.
    fs::remove_all(raiz_.raiz() + "/espelho.log");
    ReiniciaEspelho();
    transporte_.respostas.clear();
    Recebe(Mensagem(kClasseTransacao, kFuncDadosAdm, "LOJA0001", "00000012", c.dados, -1, kVersao0300));
    ASSERT_EQ(transporte_.respostas.size(), 1u) << c.nome;
    EXPECT_EQ(transporte_.respostas[0].classe(), kClasseRespostaLocal) << c.nome;
    const auto r = Registros();
    ASSERT_EQ(r.size(), c.registro ? 1u : 0u) << c.nome;
    if (!c.registro) continue;
    const std::string d = r[0].substr(48);
    EXPECT_EQ(d.substr(87, 15), c.quarto) << c.nome;
    EXPECT_EQ(U16(d, 102), c.quantidade) << c.nome;
    EXPECT_EQ(d.substr(104, 15), c.primeiro) << c.nome;
    // Slot k begins at 104 + k * 15, so with two codes the last is at 119. quantidade is unsigned
    // and must be at least 1 here, because zero minus one would wrap; the row with 0 has already
    // left the loop above.
    EXPECT_EQ(d.substr(104 + (c.quantidade - 1) * 15, 15), c.ultimo) << c.nome;
    EXPECT_EQ(d.substr(104 + c.quantidade * 15), std::string(kTamRegistroAdm512 - 104 - c.quantidade * 15, '\0'))
        << c.nome;
  }
}

// A field that fits is set to the right with zeros in front, 12 becoming 000012, and the cursor
// moves past it and its closing zero. One that is too wide, here seven characters for six places,
// returns false and changes neither target nor cursor, so the caller has to step over it itself.
TEST(CopiaCampoZeros, JustificaAcertaOCursorEDeixaOCampoLongo) {
  const std::string dados = Campos({"12", "123456", "1234567"});
  std::span<const uint8_t> cursor(reinterpret_cast<const uint8_t*>(dados.data()), dados.size());
  std::array<uint8_t, 6> alvo{};
  const auto texto = [&] { return std::string(alvo.begin(), alvo.end()); };
  ASSERT_TRUE(CopiaCampoZeros(alvo, cursor));
  EXPECT_EQ(texto(), "000012");
  ASSERT_TRUE(CopiaCampoZeros(alvo, cursor));
  EXPECT_EQ(texto(), "123456");
  const size_t resto = cursor.size();
  // Filled with x so that a target written in part, or set to zeros, would show.
  alvo.fill('x');
  EXPECT_FALSE(CopiaCampoZeros(alvo, cursor));
  EXPECT_EQ(cursor.size(), resto);
  EXPECT_EQ(texto(), "xxxxxx");
}

class DadosAdmConfirmacao : public DadosAdmPdv {
 protected:
  void SetUp() override {
    DadosAdmPdv::SetUp();
    // Module 51 counts as connected, so a confirmation whose first field is 51 has somewhere to
    // go.
    modulosDespacho_.ligados = {51};
  }
  void Confirma(const std::string& dados) {
    Recebe(Mensagem(kClasseConfirmacao, 0x10, "LOJA0001", "00000012", dados, -1, kVersao0300));
  }
};

TEST_F(DadosAdmConfirmacao, ConfirmacaoComDadosAdmGravaORegistroDaSuaRede) {
  cfg_.DepuracaoDadosAdm = true;
  // In the third field, the first four characters are the date 0131 and the next six the NSU
  // 000042. They come back apart, the NSU at 42 in the head and the date at 20 in the data.
  Confirma(Campos({"51", kAdm, "0131000042" "1F"}));
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
  EXPECT_EQ(modulosDespacho_.pedidos[0].modulo, 51);
  const auto r = Registros();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(U16(r[0], 2), 513u);
  EXPECT_EQ(r[0].substr(42, 6), "000042");
  const std::string d = r[0].substr(48);
  ASSERT_EQ(d.size(), 116u);
  EXPECT_EQ(d.substr(0, 16), "LOJA000100000012");
  EXPECT_EQ(U16(d, 16), 51u);
  EXPECT_EQ(d.substr(20, 10), "0131000000");  // the confirmation carries no field
  EXPECT_EQ(d.substr(30, 4), std::string("\x0a\x01\x02\x03", 4));
  EXPECT_EQ(d.substr(34, 14), "20261217101010");
  EXPECT_EQ(d.substr(61, 5), "MARIA");
  EXPECT_EQ(d.substr(103, 7), "TEXTO 2");
  // The Adm data also stays in the terminal's session and is not only written to the record.
  EXPECT_EQ(std::string(Sessao(0).dadosAdm.textos[1].data()), "MARIA");
  EXPECT_EQ(Traces(), (std::vector<std::string>{"P1", "P3.4"}));
}

TEST_F(DadosAdmConfirmacao, SemModuloSemDadosAdmOuDadosCurtosNaoGrava) {
  struct Caso {
    const char* nome;
    std::string dados;
  } casos[] = {
      {"primeiro campo 0", Campos({"0", kAdm, "0131000042" "1F"})},
      {"sem Adm:", Campos({"51", "0", "0131000042" "1F"})},
      {"so o texto 1", Campos({"51", "Adm:;101010;CUPOM FISCAL 1234;;;", "0131000042" "1F"})},
      {"terceiro campo de 11", Campos({"51", kAdm, "01310000421"})},
      {"sem terceiro campo", Campos({"51", kAdm})},
  };
  // Nothing is cleared between the cases, so a record written by one of them makes the later ones
  // fail as well; look at the first failure.
  for (const Caso& c : casos) {
    Confirma(c.dados);
    EXPECT_TRUE(Registros().empty()) << c.nome;
  }
}

TEST_F(DadosAdmConfirmacao, TextoLongoGravaORegistroLongo) {
  cfg_.DepuracaoDadosAdm = true;
  // The first text has 13 characters, and that alone brings on the long record, although the
  // others are short. The trace is then P3.5 instead of P3.4. The date is given here as eight
  // digits, a form also accepted besides DD,MM,YY.
  Confirma(Campos({"51", "Adm:20261217;101010;CUPOM COM 13C;T2;MARIA;T4", "0131000042" "1F"}));
  const auto e = Espelho(raiz_.raiz());
  ASSERT_EQ(e.size(), 1u);
  ASSERT_EQ(e.at("log").size(), 1u);
  const std::string& r = e.at("log")[0];
  EXPECT_EQ(U16(r, 6), 516u);
  EXPECT_EQ(U16(r, 8), 51u);
  EXPECT_EQ(r.substr(46, 22), "********LOJA0001000042");
  EXPECT_EQ(Traces(), (std::vector<std::string>{"P1", "P3.5"}));
}

}  // namespace
