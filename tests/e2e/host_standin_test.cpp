// The host stand-in as a process: frames written here the way the module writes them,
// answers read back the way the module reads them, the journal read as a file.
//
// Requests are laid out by hand and answers read with a small reader of our own, so these
// tests check the stand-in against fixed texts rather than against shared code.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "txlog/embaralha.h"
#include "tests/comum/hexa_util.h"
#include "tests/comum/processo_util.h"
#include "tests/comum/raiz_util.h"
#include "tests/hipercard_module/host_processo.h"

// Drives a separate host process through a shared directory. Builder functions lay out payload
// texts, the fixture writes them as frames with a nine-byte header under `T-` names, polls for
// files under `R-` names, and hands their payloads to `LeResposta`. Journal lines are then matched
// to frames by file name. Those names come from a counter in the fixture that starts at zero, so
// many tests rely on the exact order of their sends. Most tests start the host first and then
// send, while those about run time and bad options run it to its end instead.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Linha = std::map<std::string, std::string>;

// Exactly 15 characters, because element 42 travels without a length prefix and `kLayouts` reads
// it back as a fixed 15.
const std::string kEstab = "123456789012345";
// The builders write the literal prefix "16" in front of this, so a number of another length would
// need that prefix changed everywhere it appears. The masked form expected in the journal is also
// derived from it.
const std::string kPan = "4123456789012345";
// 16 digits, the separator and 16 more characters give the 33 that the builders write as a literal
// prefix.
const std::string kTrilha = kPan + "=2912101123456789";  // 33 characters

// An ISO text from elements already laid out (length prefixes included).
std::string Iso(const std::string& mti, std::map<int, std::string> campos) {
  // Room for both bitmaps, all zero to begin with; only the first 8 bytes are written out when no
  // element is above 64.
  uint8_t mapa[16] = {};
  bool secundario = false;
  for (const auto& [c, v] : campos) {
    // Elements count from 1 and from the high bit. Element 11 gives (11 - 1) / 8 = 1 and (11 - 1)
    // % 8 = 2, so it sets 0x80 >> 2 = 0x20 in byte 1.
    mapa[(c - 1) / 8] |= static_cast<uint8_t>(0x80 >> ((c - 1) % 8));
    if (c > 64) secundario = true;
  }
  // The bit of element 1 announces the secondary bitmap. Without it a reader would take the second
  // 16 hex digits for element data.
  if (secundario) mapa[0] |= 0x80;
  std::string s = mti + Hexa(mapa, secundario ? 16 : 8);
  // The map iterates in ascending key order, which is the order the bitmap promises. Callers may
  // therefore add elements in any order, as `Pedido0200` does with 35, 2 and 14.
  for (const auto& [c, v] : campos) s += v;
  return s;
}

// Zero-padded to the fixed six digits of element 11: 41 becomes "000041". Tests put "00" in front
// to get the eight characters of a frame identifier. Values above 999999 would break both sizes.
std::string Nsu(int n) {
  char s[8];
  std::snprintf(s, sizeof s, "%06d", n);
  return s;
}

// Element 70 is above 64, so this request carries both bitmaps. Elements 48 and 60 start with a
// three-digit length: "009" counts the nine characters of "*00000001".
std::string Pedido0800(const std::string& nsu) {
  return Iso("0800", {{7, "1217101010"}, {11, nsu}, {42, kEstab}, {48, "009*00000001"},
                      {60, "009CVX199911"}, {70, "001"}});
}

// `valor12` must already be 12 digits, since nothing pads it here and a shorter one would shift
// every later element. No element is above 64, so the data starts at offset 20, after the MTI and
// 16 bitmap digits.
std::string Pedido0200(const std::string& nsu, const std::string& valor12, bool trilha = false) {
  std::map<int, std::string> c = {
      {3, "003000"}, {4, valor12},  {7, "0000000000"}, {11, nsu},        {12, "000000"},
      {13, "0000"},  {22, "021"},   {32, "044123"},    {41, "TERM0001"}, {42, kEstab},
      {48, "009*00000001"}, {49, "986"}, {61, "00812AB34CD"}};
  // The card is given in one of two ways: track data in element 35, or the number in 2 with its
  // expiry in 14. The journal has to mask both forms.
  if (trilha) {
    c[35] = "33" + kTrilha;
  } else {
    c[2] = "16" + kPan;
    c[14] = "2912";
  }
  return Iso("0200", c);
}

// Element 90 of a cancellation: MTI, NSU, MMDD and hhmmss of the sale, two 11-digit codes.
const std::string kOriginal = "0200" "000041" "1217" "101010" "04412300000" "00000000000";

// Its parts add up to 4 + 6 + 4 + 6 + 11 + 11 = 42 characters, the fixed size `kLayouts` gives
// element 90, so no length prefix goes in front.
std::string Original() { return kOriginal; }

// Elements 90 and 125 both point at NSU 000041, and being above 64 they bring in the secondary
// bitmap. Element 125 carries its own prefix: "009" and then "000000041".
std::string Pedido0400(const std::string& nsu) {
  return Iso("0400", {{2, "16" + kPan}, {3, "200030"}, {4, "000000001500"}, {7, "0000000000"},
                      {11, nsu}, {13, "0000"}, {14, "2912"}, {22, "021"}, {32, "044123"},
                      {38, "000123"}, {39, "00"}, {41, "TERM0001"}, {42, kEstab},
                      {48, "009*00000001"}, {49, "986"}, {61, "00812AB34CD"}, {90, Original()},
                      {125, "009000000041"}});
}

// Identifies the card by track data, unlike the cancellation, but repeats the same element 90,
// which the 0430 answer must return unchanged.
std::string Pedido0420(const std::string& nsu) {
  return Iso("0420", {{3, "003000"}, {4, "000000001500"}, {7, "1217101500"}, {11, nsu},
                      {13, "1217"}, {22, "021"}, {32, "044123"}, {35, "33" + kTrilha},
                      {39, "00"}, {41, "TERM0001"}, {42, kEstab}, {48, "009*00000001"},
                      {49, "986"}, {61, "00812AB34CD"}, {90, Original()}});
}

// The nine characters after the "009" of element 127 are what the journal is expected to show as
// `referencia`.
std::string Pedido0202(const std::string& nsu) {
  return Iso("0202", {{3, "003000"}, {4, "000000001500"}, {7, "1217101500"}, {11, nsu},
                      {22, "021"}, {32, "044123"}, {39, "00"}, {41, "TERM0001"}, {42, kEstab},
                      {48, "009*00000001"}, {49, "986"}, {127, "009000000001"}});
}

// The only text here that is itself an answer sent towards the host. Its NSU is fixed, and the
// test sends it with the terminal as the frame identifier.
std::string Resposta0610() {
  return Iso("0610", {{3, "003000"}, {7, "1217101500"}, {11, "000041"}, {39, "00"},
                      {41, "TERM0001"}, {42, kEstab}});
}

// Layouts of the elements that the host's answers may carry: fixed size, or the number
// of length digits and the maximum.
struct Layout {
  // Used when `digitos` is zero; otherwise the size is read from the message and held against
  // `maximo`.
  size_t fixo = 0;
  size_t digitos = 0;
  size_t maximo = 0;
};
// An element without an entry makes `LeResposta` refuse the whole answer. Elements 2 and 35 have
// none, so an answer carrying a card number or track data would not be readable either.
const std::map<int, Layout> kLayouts = {
    {3, {6}},  {4, {12}},  {7, {10}},  {11, {6}},         {12, {6}},  {13, {4}},
    {15, {4}}, {32, {0, 2, 11}},       {38, {6}},         {39, {2}},  {41, {8}},
    {42, {15}}, {49, {3}}, {64, {16}}, {70, {3}},         {90, {42}}, {127, {0, 3, 999}},
    {128, {16}}};

// Values in `campos` are stored without their length prefix, so element 127 sent as "009000000001"
// is held as "000000001".
struct Resposta {
  std::string mti;
  bool secundario = false;
  std::map<int, std::string> campos;
};

// Reads an answer text; nullopt when it is not a well-formed answer.
std::optional<Resposta> LeResposta(const std::string& t) {
  Resposta r;
  // The smallest text is the MTI and one bitmap, 4 + 16 characters. The check also keeps the
  // `substr` calls below within range.
  if (t.size() < 20) return std::nullopt;
  r.mti = t.substr(0, 4);
  uint8_t mapa[16] = {};
  // Turns 16 hex digits into 8 bytes. The character check comes before `std::stoi`, which would
  // throw on a pair such as "GG" and would accept lower case, a form this reader refuses.
  auto hexa = [&](size_t pos, uint8_t* b) {
    for (size_t i = 0; i < 8; ++i) {
      const std::string par = t.substr(pos + 2 * i, 2);
      if (par.find_first_not_of("0123456789ABCDEF") != std::string::npos) return false;
      b[i] = static_cast<uint8_t>(std::stoi(par, nullptr, 16));
    }
    return true;
  };
  if (!hexa(4, mapa)) return std::nullopt;
  size_t pos = 20;
  r.secundario = (mapa[0] & 0x80) != 0;
  if (r.secundario) {
    // A second bitmap adds 16 digits, 20 + 16 = 36. The size is tested first so that the digits
    // are read only when they are there.
    if (t.size() < 36 || !hexa(20, mapa + 8)) return std::nullopt;
    pos = 36;
  }
  // Starts at 2 because the bit of element 1 only announces the second bitmap and has no data of
  // its own.
  for (int c = 2; c <= (r.secundario ? 128 : 64); ++c) {
    if (!(mapa[(c - 1) / 8] & (0x80 >> ((c - 1) % 8)))) continue;
    const auto l = kLayouts.find(c);
    if (l == kLayouts.end()) return std::nullopt;
    size_t n = l->second.fixo;
    if (l->second.digitos != 0) {
      // `pos` advances only after a check that enough text is left, so it stays at or below
      // `t.size()` and this unsigned subtraction cannot wrap.
      if (t.size() - pos < l->second.digitos) return std::nullopt;
      const std::string prefixo = t.substr(pos, l->second.digitos);
      if (prefixo.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
      n = std::stoul(prefixo);
      // The declared length is judged before the data is looked at: a prefix of "12" on element 32
      // is refused because its maximum is 11, even if 12 characters follow.
      if (n > l->second.maximo) return std::nullopt;
      pos += l->second.digitos;
    }
    if (t.size() - pos < n) return std::nullopt;
    r.campos[c] = t.substr(pos, n);
    pos += n;
  }
  // Text left after the last announced element makes the answer invalid, so a missing bitmap bit
  // shows up as a failure here.
  if (pos != t.size()) return std::nullopt;
  return r;
}

// An answer file taken apart: one type byte, eight identifier characters, then the payload.
// `tamanhoArquivo` keeps the real size, since a file under nine bytes leaves `id` and `payload`
// empty.
struct Quadro {
  std::string nome;
  uint8_t tipo = 0;
  std::string id;
  std::string payload;
  size_t tamanhoArquivo = 0;
};

using teste_host::Espera;
using teste_host::kLimiteMs;
using teste_host::V;

class HostStandin : public ::testing::Test {
 protected:
  // Runs after each test, including those that never started the host or have already ended it.
  void TearDown() override { host_.Para(); }

  std::string Tmp() const { return raiz_.raiz() + "/tmp"; }
  std::string CaminhoDiario() const { return host_.CaminhoDiario(); }

  // Starts the host with these options plus the journal, a bound on its life and a short
  // polling interval; waits for its start line.
  void Inicia(const std::vector<std::string>& extra, bool esperaInicio = true) {
    // A fatal assertion in a helper returns only from the helper. Callers wrap this in
    // `ASSERT_NO_FATAL_FAILURE` so that the test stops too.
    ASSERT_TRUE(host_.Inicia(extra, 60000, esperaInicio));
  }

  // Runs another host with exactly `args` (its output beside the main one's) to its end.
  int Executa(const std::vector<std::string>& args) {
    return ExecutaProcesso(args, host_.Saida(), kLimiteMs);
  }

  // Writes a frame the way the module does: a "tmp." name first, then the final name.
  void EscreveQuadro(const std::string& nome, uint8_t tipo, const std::string& id,
                     const std::string& payload, bool embaralha = false) {
    // The header stays readable even when the payload is scrambled. `tipo` and `embaralha` are
    // independent here, so the caller must keep them in agreement, as `Envia` does with 0x80.
    std::string bytes(1, static_cast<char>(tipo));
    bytes += id;
    // Scrambling works in place, so it is done on a copy and the caller's text stays usable.
    std::string p = payload;
    if (embaralha)
      CifraMsgHost(std::span<uint8_t>(reinterpret_cast<uint8_t*>(p.data()), p.size()));
    bytes += p;
    EscreveBruto(nome, bytes);
  }
  void EscreveBruto(const std::string& nome, const std::string& bytes) {
    // The counter keeps temporary names distinct within a test. Both names are in the same
    // directory, so the rename puts a complete file under its final name in one step.
    const std::string tmp = Tmp() + "/T-1ftmp." + std::to_string(contadorTmp_++);
    // The stream is a temporary that is flushed and closed at the end of this statement, before
    // the rename. A named stream would still be open there and the host could read a partial
    // frame.
    std::ofstream(tmp, std::ios::binary) << bytes;
    fs::rename(tmp, Tmp() + "/" + nome);
  }
  // Names the first frame `T-1f0000`, the next `T-1f0001` and so on; tests look up journal lines
  // by these names. Frames written directly with `EscreveQuadro` or `EscreveBruto` do not advance
  // the counter.
  void Envia(const std::string& id, const std::string& payload, bool embaralha = false) {
    char nome[16];
    std::snprintf(nome, sizeof nome, "T-1f%04u", contadorTx_++);
    EscreveQuadro(nome, embaralha ? 0x80 : 0x00, id, payload, embaralha);
  }

  // Answer files now present ("R-1f" and four characters), by name.
  std::vector<std::string> NomesResposta(const std::string& prefixo = "R-1f") const {
    std::vector<std::string> nomes;
    for (const auto& e : fs::directory_iterator(Tmp())) {
      const std::string n = e.path().filename().string();
      // The exact length keeps out temporary names, which start with the same four characters but
      // run longer than eight.
      if (n.size() == prefixo.size() + 4 && n.compare(0, prefixo.size(), prefixo) == 0)
        nomes.push_back(n);
    }
    // Directory order is unspecified; sorting makes `Recebe` take the lowest name first.
    std::sort(nomes.begin(), nomes.end());
    return nomes;
  }

  // Takes the first answer file (read and deleted, as the module does).
  std::optional<Quadro> Recebe(int ms = kLimiteMs, const std::string& prefixo = "R-1f") {
    std::vector<std::string> nomes;
    // The condition also fills `nomes`, so the list that ended the wait is the one used below. On
    // a timeout the caller gets an empty optional.
    if (!Espera([&] { return !(nomes = NomesResposta(prefixo)).empty(); }, ms)) return std::nullopt;
    Quadro q;
    q.nome = nomes.front();
    std::ifstream f(Tmp() + "/" + q.nome, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(f)), {});
    // Deleting the file is what lets the next call move on to the next answer.
    fs::remove(Tmp() + "/" + q.nome);
    q.tamanhoArquivo = b.size();
    if (b.size() >= 1) q.tipo = static_cast<uint8_t>(b[0]);
    // A file of exactly nine bytes is a bare header: `substr(9)` is then valid and gives an empty
    // payload. With one to eight bytes only the type is set.
    if (b.size() >= 9) {
      q.id = b.substr(1, 8);
      q.payload = b.substr(9);
    }
    return q;
  }

  std::vector<Linha> Diario() const { return host_.diario().Linhas(); }
  std::vector<Linha> Eventos(const std::string& ev) const { return host_.Eventos(ev); }
  // The stand-in journals an answer after its file appears, and a request as it takes it:
  // the line is waited for, not read once.
  std::optional<Linha> EventoComArquivo(const std::string& ev, const std::string& arquivo) const {
    std::optional<Linha> achada;
    Espera(
        [&] {
          // The reference is not const because `operator[]` adds an empty entry when the key is
          // absent. That touches only the returned list, and the matching line is copied out
          // before the list goes away.
          for (Linha& l : Eventos(ev))
            if (l["arquivo"] == arquivo) return (achada = l).has_value();
          return false;
        },
        kLimiteMs);
    // The result of the wait is not needed: on a timeout `achada` is still empty.
    return achada;
  }

  // Declared before `host_`, which is built from it. Members are destroyed in reverse order, so
  // the directory outlives the host object.
  RaizTemporaria raiz_;
  teste_host::HostProcesso host_{raiz_};
  unsigned contadorTx_ = 0;
  unsigned contadorTmp_ = 0;
};

// Each request kind gets its answer kind, tied to it by identifier, NSU and establishment.
TEST_F(HostStandin, RespondeCadaPedidoComSuaResposta) {
  ASSERT_NO_FATAL_FAILURE(Inicia({"--responde-0420"}));
  struct Caso {
    std::string nsu, pedido, mtiResposta;
    std::vector<int> ecoados;  // elements that must come back unchanged
    bool autorizacao;
  };
  const Caso casos[] = {
      {Nsu(11), Pedido0800(Nsu(11)), "0810", {7, 11, 42, 70}, false},
      {Nsu(12), Pedido0200(Nsu(12), "000000001500"), "0210", {3, 4, 7, 11, 32, 41, 42, 49}, true},
      {Nsu(13), Pedido0400(Nsu(13)), "0410", {3, 4, 7, 11, 32, 41, 42, 49, 90}, false},
      {Nsu(14), Pedido0420(Nsu(14)), "0430", {3, 4, 7, 11, 32, 41, 42, 90}, false},
  };
  std::string ultimaReferencia;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mtiResposta);
    const std::string& nsu = c.nsu;
    Envia("00" + nsu, c.pedido);
    const auto q = Recebe();
    ASSERT_TRUE(q) << "sem resposta";
    EXPECT_EQ(q->tipo, 0x01);
    EXPECT_EQ(q->id, "00" + nsu);
    const auto r = LeResposta(q->payload);
    ASSERT_TRUE(r) << q->payload;
    EXPECT_EQ(r->mti, c.mtiResposta);
    EXPECT_TRUE(r->secundario);  // element 127 (and 70, 90) live in the secondary bitmap
    EXPECT_EQ(r->campos.at(39), "00");
    EXPECT_EQ(r->campos.at(11), nsu);
    EXPECT_EQ(r->campos.at(42), kEstab);
    // This loop checks presence only. Values are compared separately: 11 and 42 for each answer,
    // and 4, 41, 70 and 90 depending on its kind.
    for (int e : c.ecoados) EXPECT_TRUE(r->campos.count(e)) << "elemento " << e;
    if (c.mtiResposta == "0810") {
      EXPECT_EQ(r->campos.at(70), "001");
    }
    if (c.mtiResposta == "0410" || c.mtiResposta == "0430") {
      EXPECT_EQ(r->campos.at(90), Original());
    }
    if (c.mtiResposta == "0210") {
      EXPECT_EQ(r->campos.at(4), "000000001500");
      EXPECT_EQ(r->campos.at(41), "TERM0001");
      EXPECT_EQ(r->campos.at(15).size(), 4u);
    }
    EXPECT_EQ(r->campos.count(38) != 0, c.autorizacao);
    EXPECT_EQ(r->campos.count(2), 0u) << "o host nao devolve o numero do cartao";
    EXPECT_EQ(r->campos.at(12).find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(r->campos.at(13).find_first_not_of("0123456789"), std::string::npos);
    ASSERT_EQ(r->campos.at(127).size(), 9u);
    EXPECT_NE(r->campos.at(127), ultimaReferencia) << "cada resposta tem sua referencia";
    ultimaReferencia = r->campos.at(127);

    // `Recebe` has already deleted the answer file, but its name still identifies the journal
    // line.
    const auto tx = EventoComArquivo("tx", q->nome);
    ASSERT_TRUE(tx) << "resposta sem linha no diario";
    EXPECT_EQ(V(*tx, "mti"), c.mtiResposta);
    EXPECT_EQ(V(*tx, "nsu"), nsu);
    EXPECT_EQ(V(*tx, "resposta"), "00");
    EXPECT_EQ(V(*tx, "referencia"), r->campos.at(127));
    if (c.autorizacao) {
      EXPECT_EQ(V(*tx, "autorizacao"), r->campos.at(38));
    }
  }
}

// Messages that expect no answer are journaled only; an 0420 is answered only when the
// 0430 is switched on. An 0800 sent last shows that everything before it was handled.
TEST_F(HostStandin, SoRespondeQuemEsperaResposta) {
  ASSERT_NO_FATAL_FAILURE(Inicia({}));
  Envia("00" + Nsu(21), Pedido0202(Nsu(21)));
  Envia("TERM0001", Resposta0610());
  Envia("00" + Nsu(22), Pedido0420(Nsu(22)));
  Envia("00" + Nsu(23), Pedido0800(Nsu(23)));
  const auto q = Recebe();
  ASSERT_TRUE(q);
  EXPECT_EQ(q->id, "00" + Nsu(23));
  // The 0800 was sent last, so an answer to an earlier frame would either have been taken in its
  // place or still be here.
  EXPECT_TRUE(NomesResposta().empty()) << "resposta a mensagem que nao espera nenhuma";

  const auto rx0202 = EventoComArquivo("rx", "T-1f0000");
  const auto rx0610 = EventoComArquivo("rx", "T-1f0001");
  const auto rx0420 = EventoComArquivo("rx", "T-1f0002");
  ASSERT_TRUE(rx0202 && rx0610 && rx0420);
  EXPECT_EQ(V(*rx0202, "mti"), "0202");
  EXPECT_EQ(V(*rx0202, "acao"), "nenhuma");
  EXPECT_EQ(V(*rx0202, "referencia"), "000000001");
  EXPECT_EQ(V(*rx0610, "mti"), "0610");
  EXPECT_EQ(V(*rx0610, "acao"), "nenhuma");
  EXPECT_EQ(V(*rx0610, "id"), "TERM0001");
  EXPECT_EQ(V(*rx0420, "mti"), "0420");
  EXPECT_EQ(V(*rx0420, "acao"), "silencio");
  EXPECT_EQ(Eventos("tx").size(), 1u);
}

// The script decides by MTI, amount and identifier, in order; `vezes` spends a rule.
TEST_F(HostStandin, RoteiroEscolheOComportamento) {
  const std::string roteiro = raiz_.base() + "/roteiro.txt";
  // Comments and blank lines do not count as rules: the file gives rules 1 to 4 and the `--regra`
  // option becomes number 5, the numbers `casos` expects. The stream closes at the end of the
  // statement, before the host reads the file.
  std::ofstream(roteiro) << "# recusas por valor e por identificador\n"
                            "mti=0200 valor=1000 acao=recusa codigo=51\n"
                            "\n"
                            "id=00000077 acao=n4   # autorizador indisponivel\n"
                            "mti=0800 vezes=1 acao=recusa codigo=03\n"
                            "mti=0400 acao=silencio\n";
  ASSERT_NO_FATAL_FAILURE(Inicia(
      {"--roteiro", roteiro, "--regra", "mti=0200 valor=000000002000 acao=recusa codigo=A5"}));
  struct Caso {
    // `regra` is the expected rule number, or "<ausente>" where no rule applied. Order matters in
    // the list: the first 0800 uses up rule 3, so the second must be approved.
    std::string id, pedido, codigo, regra;  // codigo empty: no answer
  };
  const Caso casos[] = {
      {"00000001", Pedido0200("000001", "000000001000"), "51", "1"},
      {"00000077", Pedido0200("000077", "000000001000"), "51", "1"},  // first rule first
      {"00000077", Pedido0200("000078", "000000005000"), "N4", "2"},
      {"00000003", Pedido0200("000003", "000000002000"), "A5", "5"},
      {"00000004", Pedido0200("000004", "000000005000"), "00", "<ausente>"},
      {"00000005", Pedido0800("000005"), "03", "3"},
      {"00000006", Pedido0800("000006"), "00", "<ausente>"},  // the rule is spent
      {"00000007", Pedido0400("000007"), "", "4"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.id + " " + c.pedido.substr(0, 4));
    // Built before `Envia`, which advances the counter. The three literal zeros leave room for one
    // digit, so this form holds for frames 0 to 9 only.
    const std::string arquivo = "T-1f000" + std::to_string(contadorTx_);
    Envia(c.id, c.pedido);
    const auto rx = EventoComArquivo("rx", arquivo);
    ASSERT_TRUE(rx);
    EXPECT_EQ(V(*rx, "regra"), c.regra);
    if (c.codigo.empty()) {
      EXPECT_EQ(V(*rx, "acao"), "silencio");
      // No answer is waited for here; the check after the loop sees that none was left behind.
      continue;
    }
    const auto q = Recebe();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->id, c.id);
    const auto r = LeResposta(q->payload);
    ASSERT_TRUE(r) << q->payload;
    EXPECT_EQ(r->campos.at(39), c.codigo);
    // Only an approved sale carries an authorisation code and a settlement date.
    const bool aprovada = c.codigo == "00" && r->mti == "0210";
    EXPECT_EQ(r->campos.count(38) != 0, aprovada);
    EXPECT_EQ(r->campos.count(15) != 0, aprovada);
    EXPECT_EQ(V(*rx, "acao"), c.codigo == "00" ? "aprova" : "recusa");
    if (c.codigo != "00") {
      EXPECT_EQ(V(*rx, "codigo"), c.codigo);
    }
  }
  EXPECT_TRUE(NomesResposta().empty());
}

// A late answer is written after its delay and holds no other answer back.
TEST_F(HostStandin, RespostaAtrasadaNaoSeguraAsOutras) {
  ASSERT_NO_FATAL_FAILURE(Inicia({"--regra", "id=00000001 atraso=1500"}));
  // Taken before the first send, so the measured time includes the whole delay and the lower bound
  // below holds even on a slow machine.
  const auto enviado = std::chrono::steady_clock::now();
  Envia("00000001", Pedido0200("000001", "000000001000"));
  Envia("00000002", Pedido0200("000002", "000000001000"));
  const auto primeira = Recebe();
  ASSERT_TRUE(primeira);
  EXPECT_EQ(primeira->id, "00000002");
  const auto segunda = Recebe();
  ASSERT_TRUE(segunda);
  EXPECT_EQ(segunda->id, "00000001");
  EXPECT_GE(std::chrono::steady_clock::now() - enviado, std::chrono::milliseconds(1500));
  const auto rx = EventoComArquivo("rx", "T-1f0000");
  ASSERT_TRUE(rx);
  EXPECT_EQ(V(*rx, "atraso"), "1500");
  const auto tx = EventoComArquivo("tx", segunda->nome);
  ASSERT_TRUE(tx);
  EXPECT_EQ(V(*tx, "atraso"), "1500");
}

// Each kind of damaged answer is something the module's reader must refuse.
TEST_F(HostStandin, RespostasMalformadas) {
  struct Caso {
    std::string defeito;
    // Receives the damaged frame and the payload of an undamaged answer to the same sale.
    std::function<void(const Quadro&, const std::string& integra)> confere;
  };
  const Caso casos[] = {
      {"truncado",
       [](const Quadro& q, const std::string& integra) {
         // The first 36 characters are the MTI and both bitmaps. They survive the cut, so the
         // bitmaps still promise elements the text no longer holds, and the reader fails on the
         // missing data.
         EXPECT_LT(q.payload.size(), integra.size());
         EXPECT_GT(q.payload.size(), 36u);
         EXPECT_EQ(q.payload.substr(0, 36), integra.substr(0, 36));  // still announced
         EXPECT_FALSE(LeResposta(q.payload));
       }},
      {"bitmap",
       [](const Quadro& q, const std::string& integra) {
         EXPECT_EQ(q.payload.size(), integra.size());  // same elements, one more announced
         EXPECT_EQ(q.payload.substr(0, 4), "0210");
         EXPECT_NE(q.payload.substr(4, 32), integra.substr(4, 32));
         EXPECT_FALSE(LeResposta(q.payload));
       }},
      {"tamanho",
       [](const Quadro& q, const std::string&) {
         // The text looked for is "12" followed by twelve zeros. Element 32 is the only one
         // `kLayouts` gives a two-digit length, and its maximum is 11.
         EXPECT_NE(q.payload.find("12000000000000"), std::string::npos);
         EXPECT_FALSE(LeResposta(q.payload));
       }},
      {"curto",
       [](const Quadro& q, const std::string&) { EXPECT_LT(q.tamanhoArquivo, 9u); }},
      {"mti",
       [](const Quadro& q, const std::string&) {
         // The elements are intact and `LeResposta` does not judge the MTI, so this answer parses
         // and only its kind is wrong.
         const auto r = LeResposta(q.payload);
         ASSERT_TRUE(r);
         EXPECT_EQ(r->mti, "9999");
       }},
  };
  std::vector<std::string> args;
  // Numbers the rules 00000001 to 00000005 in the order of `casos`. The counter is reset below so
  // that the second loop produces the same identifiers.
  int n = 1;
  for (const Caso& c : casos)
    args.insert(args.end(), {"--regra", "id=0000000" + std::to_string(n++) +
                                            " acao=malformado defeito=" + c.defeito});
  ASSERT_NO_FATAL_FAILURE(Inicia(args));
  n = 1;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.defeito);
    // The same sale answered whole first, to compare with: every element of the two
    // answers has the same size.
    Envia("00000099", Pedido0200("000050", "000000001000"));
    // Identifier 00000099 matches none of the rules, so this answer comes back undamaged.
    const auto integra = Recebe();
    ASSERT_TRUE(integra);
    ASSERT_TRUE(LeResposta(integra->payload));
    const std::string id = "0000000" + std::to_string(n++);
    Envia(id, Pedido0200("000050", "000000001000"));
    const auto q = Recebe();
    ASSERT_TRUE(q);
    c.confere(*q, integra->payload);
    const auto tx = EventoComArquivo("tx", q->nome);
    ASSERT_TRUE(tx);
    EXPECT_EQ(V(*tx, "defeito"), c.defeito);
  }
}

// Frames are taken only under their final names; answers appear only by a rename and
// never replace an answer the module has not read yet.
TEST_F(HostStandin, NomesTemporariosERenomeacao) {
  // An answer of an earlier run that the module has not taken yet.
  std::ofstream(Tmp() + "/R-1f0000", std::ios::binary) << "antiga";
  // The watch is set before the host starts, so its first answer is recorded too, and after the
  // old answer is written, so that file leaves no event. Non-blocking mode lets the read loop
  // below end once the queue is empty.
  const int in = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(in, 0);
  ASSERT_GE(inotify_add_watch(in, Tmp().c_str(), IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE), 0);
  ASSERT_NO_FATAL_FAILURE(Inicia({}));

  // A frame still under its temporary name, and names that are not the module's frames.
  std::ofstream(Tmp() + "/T-1ftmp.7", std::ios::binary)
      << '\0' << "00000001" << Pedido0800("000001");
  // Four characters that are not digits, and below it five digits instead of four; neither is a
  // frame name for the host. `T-1f0001` is the only one of the three it should take.
  EscreveQuadro("T-1fABCD", 0, "00000002", Pedido0800("000002"));
  EscreveQuadro("T-1f00001", 0, "00000003", Pedido0800("000003"));
  EscreveQuadro("T-1f0001", 0, "00000004", Pedido0800("000004"));
  // Two files are expected: the old answer and the new one.
  ASSERT_TRUE(Espera([&] { return NomesResposta().size() == 2; }, kLimiteMs));
  EXPECT_EQ(raiz_.Le("tmp/R-1f0000"), "antiga") << "a resposta antiga foi substituida";
  // Removed by hand, because `Recebe` takes the lowest name and would return the old answer first.
  fs::remove(Tmp() + "/R-1f0000");
  auto q = Recebe();
  ASSERT_TRUE(q);
  EXPECT_EQ(q->nome, "R-1f0001");
  EXPECT_EQ(q->id, "00000004");
  for (const char* n : {"T-1ftmp.7", "T-1fABCD", "T-1f00001"})
    EXPECT_TRUE(fs::exists(Tmp() + "/" + n)) << n << " foi tocado";

  // Given its final name, the frame is taken.
  fs::rename(Tmp() + "/T-1ftmp.7", Tmp() + "/T-1f0002");
  q = Recebe();
  ASSERT_TRUE(q);
  EXPECT_EQ(q->id, "00000001");
  EXPECT_FALSE(fs::exists(Tmp() + "/T-1f0002")) << "o quadro lido fica no diretorio";
  // Stops the host before the events are read, so no further answer can appear during the checks.
  host_.Para();

  // Every answer name came by a rename; no temporary answer is left.
  std::vector<std::string> criados, movidos;
  // Aligned for the event structure, since the buffer is read through a pointer to it.
  alignas(inotify_event) char buf[8192];
  ssize_t n;
  while ((n = read(in, buf, sizeof buf)) > 0) {
    for (char* p = buf; p < buf + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      const std::string nome = e->len ? e->name : "";
      // Keeps final answer names only. The test's own frames start with `T-`, and temporary answer
      // names are longer than eight characters.
      if (nome.rfind("R-1f", 0) == 0 && nome.size() == 8)
        (e->mask & IN_MOVED_TO ? movidos : criados).push_back(nome);
      // Records vary in length: the name follows the structure and `len` counts its bytes
      // including padding. Advancing by the structure alone would land inside a name.
      p += sizeof(inotify_event) + e->len;
    }
  }
  close(in);
  // `criados[0]` is evaluated only when the expectation fails, that is, when the list has an
  // element.
  EXPECT_TRUE(criados.empty()) << "resposta criada diretamente com o nome final: " << criados[0];
  // The second answer is number 0002 although 0000 and 0001 had been removed by then, so a freed
  // number is not taken again.
  EXPECT_EQ(movidos, (std::vector<std::string>{"R-1f0001", "R-1f0002"}));
  for (const auto& e : fs::directory_iterator(Tmp()))
    EXPECT_EQ(e.path().filename().string().rfind("R-1ftmp.", 0), std::string::npos)
        << e.path();
}

// Another module number gives other prefixes: module 7 reads TX7-???? and writes RX7-????.
TEST_F(HostStandin, PrefixosDoNumeroDoModulo) {
  ASSERT_NO_FATAL_FAILURE(Inicia({"--modulo", "7"}));
  // Carries the prefix of the default module and is written first; it must still be there once the
  // other frame has been answered.
  EscreveQuadro("T-1f0000", 0, "00000001", Pedido0800("000001"));
  EscreveQuadro("TX7-0000", 0, "00000002", Pedido0800("000002"));
  const auto q = Recebe(kLimiteMs, "RX7-");
  ASSERT_TRUE(q);
  EXPECT_EQ(q->id, "00000002");
  EXPECT_TRUE(fs::exists(Tmp() + "/T-1f0000"));
  EXPECT_TRUE(NomesResposta().empty());
}

// The journal never holds a whole card number or track data; frames the host cannot read
// are journaled with the reason and get no answer.
TEST_F(HostStandin, DiarioMascaraCartaoERegistraQuadrosRuins) {
  ASSERT_NO_FATAL_FAILURE(Inicia({}));
  const std::string bom = Pedido0200("000001", "000000001234");
  struct Caso {
    std::string nome, bytes, erro;
  };
  // A valid nine-byte header, so that the fault in each case lies in the payload. The zero byte is
  // built with a count because a literal would end at it.
  const std::string cab = std::string(1, '\0') + "00000009";
  std::string bitmapRuim = bom;
  // Offset 6 lies in the primary bitmap, which covers offsets 4 to 19.
  bitmapRuim[6] = 'G';
  std::string llvarAcima = bom;
  // Searching for the prefix together with the number finds the length of element 2 and not a
  // chance "16" elsewhere. Only the two length digits change.
  llvarAcima.replace(llvarAcima.find("16" + kPan), 2, "20");
  const Caso ruins[] = {
      {"curto", std::string(1, '\0') + "0000", "quadro menor que o cabecalho de 9 bytes"},
      {"bitmap", cab + bitmapRuim, "bitmap primario com caracteres nao hexadecimais"},
      {"acima do maximo", cab + llvarAcima, "campo 2 acima do tamanho maximo"},
      {"alem do fim", cab + bom.substr(0, bom.size() - 3), "campo 61 alem do fim da mensagem"},
      {"sobra", cab + bom + "00", "bytes sobrando apos o ultimo campo"},
      {"conteudo", cab + Iso("0800", {{11, "00A001"}}), "campo 11 com conteudo invalido"},
  };
  unsigned n = 0;
  for (const Caso& c : ruins) {
    char nome[16];
    std::snprintf(nome, sizeof nome, "T-1f%04u", n++);
    EscreveBruto(nome, c.bytes);
  }
  // `EscreveBruto` does not advance the counter. Set to 6 here, it makes the next sends `T-1f0006`
  // to `T-1f0009` instead of reusing the names of the bad frames.
  contadorTx_ = n;
  Envia("00000001", bom);
  Envia("00000002", Pedido0200("000002", "000000004321", true));
  Envia("00000003", Iso("0100", {{11, "000003"}}));
  Envia("00000004", Pedido0800("000004"));
  // 00000003 is absent because the host ignores its 0100. The answer to 00000004, sent after it,
  // shows that it was passed over.
  for (const char* id : {"00000001", "00000002", "00000004"}) {
    const auto q = Recebe();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->id, id);
  }
  EXPECT_TRUE(NomesResposta().empty());

  n = 0;
  for (const Caso& c : ruins) {
    SCOPED_TRACE(c.nome);
    char nome[16];
    std::snprintf(nome, sizeof nome, "T-1f%04u", n++);
    const auto rx = EventoComArquivo("rx", nome);
    ASSERT_TRUE(rx);
    EXPECT_EQ(V(*rx, "erro"), c.erro);
    EXPECT_EQ(V(*rx, "acao"), "<ausente>");
  }
  const auto venda = EventoComArquivo("rx", "T-1f0006");
  ASSERT_TRUE(venda);
  EXPECT_EQ(V(*venda, "mti"), "0200");
  EXPECT_EQ(V(*venda, "codproc"), "003000");
  EXPECT_EQ(V(*venda, "valor"), "000000001234");
  EXPECT_EQ(V(*venda, "nsu"), "000001");
  EXPECT_EQ(V(*venda, "terminal"), "TERM0001");
  EXPECT_EQ(V(*venda, "estab"), kEstab);
  // The first six and last four of the 16 digits remain, with one asterisk for each of the six
  // between. The sale sent with track data must give the same text.
  EXPECT_EQ(V(*venda, "cartao"), "412345******2345");
  EXPECT_EQ(V(*venda, "tipo"), "00");
  EXPECT_EQ(V(*venda, "embaralhado"), "0");
  EXPECT_EQ(V(*venda, "acao"), "aprova");
  const auto trilha = EventoComArquivo("rx", "T-1f0007");
  ASSERT_TRUE(trilha);
  EXPECT_EQ(V(*trilha, "cartao"), "412345******2345");
  const auto desconhecida = EventoComArquivo("rx", "T-1f0008");
  ASSERT_TRUE(desconhecida);
  EXPECT_EQ(V(*desconhecida, "mti"), "0100");
  EXPECT_EQ(V(*desconhecida, "acao"), "ignora");

  const std::string diario = raiz_.Le("../diario.txt");
  EXPECT_EQ(diario.find(kPan), std::string::npos);
  // The separator and expiry, and on the next line the rest of the track, so that a partly written
  // track is noticed as well as a whole number.
  EXPECT_EQ(diario.find("=2912"), std::string::npos);
  EXPECT_EQ(diario.find("101123456789"), std::string::npos);
  // Shows that the text read really holds request lines; an empty text would pass the three
  // searches above.
  EXPECT_NE(diario.find("\tev=rx\t"), std::string::npos);
  for (const Linha& l : Diario()) {
    const std::string instante = V(l, "instante");
    EXPECT_EQ(instante.size(), 23u) << instante;  // YYYY-MM-DD hh:mm:ss.mmm
  }
  struct stat st {};
  ASSERT_EQ(stat(CaminhoDiario().c_str(), &st), 0);
  // The mask drops the file type bits; what remains must be read and write for the owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Takes its argument by value, so the received payload stays as it came and can be checked in both
// forms.
std::string Decifra(std::string p) {
  DecifraMsgHost(std::span<uint8_t>(reinterpret_cast<uint8_t*>(p.data()), p.size()));
  return p;
}

// Scrambled payloads both ways, the 0x7F answer, and the bare 0x7F frame at start.
TEST_F(HostStandin, PayloadsEmbaralhados) {
  ASSERT_NO_FATAL_FAILURE(Inicia({"--pede-embaralhado", "--regra", "id=00000002 quadro=embaralhado",
                                  "--regra", "id=00000003 quadro=7f"}));
  // The unrequested frame must be taken first, or the next `Recebe` would return it as the answer
  // to the first sale. Nine bytes means a header with no payload.
  auto q = Recebe();
  ASSERT_TRUE(q);
  EXPECT_EQ(q->tipo, 0x7F);
  EXPECT_EQ(q->tamanhoArquivo, 9u);

  Envia("00000001", Pedido0200("000001", "000000001000"), true);  // scrambled request
  q = Recebe();
  ASSERT_TRUE(q);
  // A scrambled request does not by itself bring a scrambled answer: no rule matches this
  // identifier, so the answer is plain.
  EXPECT_EQ(q->tipo, 0x01);
  auto r = LeResposta(q->payload);
  ASSERT_TRUE(r) << "pedido embaralhado nao entendido";
  EXPECT_EQ(r->mti, "0210");
  const auto rx = EventoComArquivo("rx", "T-1f0000");
  ASSERT_TRUE(rx);
  EXPECT_EQ(V(*rx, "tipo"), "80");
  EXPECT_EQ(V(*rx, "embaralhado"), "1");
  EXPECT_EQ(V(*rx, "mti"), "0200");

  Envia("00000002", Pedido0200("000002", "000000001000"));
  q = Recebe();
  ASSERT_TRUE(q);
  EXPECT_EQ(q->tipo, 0x81);
  EXPECT_FALSE(LeResposta(q->payload));
  r = LeResposta(Decifra(q->payload));
  ASSERT_TRUE(r);
  EXPECT_EQ(r->campos.at(11), "000002");
  const auto tx = EventoComArquivo("tx", q->nome);
  ASSERT_TRUE(tx);
  EXPECT_EQ(V(*tx, "embaralhado"), "1");
  EXPECT_EQ(V(*tx, "tipo"), "81");

  Envia("00000003", Pedido0200("000003", "000000001000"));
  q = Recebe();
  ASSERT_TRUE(q);
  EXPECT_EQ(q->tipo, 0x7F);
  // Unlike the bare frame at start, this 0x7F frame carries a complete answer, readable without
  // `Decifra`.
  r = LeResposta(q->payload);  // plain payload
  ASSERT_TRUE(r);
  EXPECT_EQ(r->campos.at(11), "000003");
}

TEST_F(HostStandin, EmbaralhadoComoPadrao) {
  // The option changes the form of answers in general, and a rule with `quadro=normal` overrides
  // it for one identifier.
  ASSERT_NO_FATAL_FAILURE(Inicia({"--embaralhado", "--regra", "id=00000002 quadro=normal"}));
  Envia("00000001", Pedido0800("000001"));
  auto q = Recebe();
  ASSERT_TRUE(q);
  EXPECT_EQ(q->tipo, 0x81);
  ASSERT_TRUE(LeResposta(Decifra(q->payload)));
  Envia("00000002", Pedido0800("000002"));
  q = Recebe();
  ASSERT_TRUE(q);
  EXPECT_EQ(q->tipo, 0x01);
  EXPECT_TRUE(LeResposta(q->payload));
}

// The host ends by itself after its maximum time and on SIGTERM, journaling the end and
// any late answer it had not written yet.
TEST_F(HostStandin, TerminaPorTempoEPorSinal) {
  {
    // Run through `Executa` because `Inicia` passes its own, much longer, bound on the run time.
    const std::vector<std::string> args = {std::string(ZELTO_BIN_DIR) + "/standins/host/host",
                                           "--diario", CaminhoDiario(), "--tempo-max", "300"};
    EXPECT_EQ(Executa(args), 0);
    const auto fim = Eventos("fim");
    ASSERT_EQ(fim.size(), 1u);
    EXPECT_EQ(V(fim[0], "motivo"), "tempo");
  }
  // The first run left its own `fim` line; with the journal removed, the count of one below
  // belongs to the second run alone.
  fs::remove(CaminhoDiario());
  // A rule with no condition applies to every request, and its delay is ten times the bound
  // `Inicia` sets, so the answer is still pending when the signal arrives.
  ASSERT_NO_FATAL_FAILURE(Inicia({"--regra", "atraso=600000"}));
  Envia("00000001", Pedido0800("000001"));
  // Waits until the request is journaled; a signal sent earlier could end the host before it had
  // an answer to discard.
  ASSERT_TRUE(EventoComArquivo("rx", "T-1f0000"));
  ASSERT_TRUE(host_.processo().Sinal(SIGTERM));
  // The journal is read only after the process has ended, when its last lines are written.
  EXPECT_EQ(host_.processo().EsperaFim(kLimiteMs), 0);
  const auto fim = Eventos("fim");
  ASSERT_EQ(fim.size(), 1u);
  EXPECT_EQ(V(fim[0], "motivo"), "sinal");
  const auto descartado = Eventos("descartado");
  ASSERT_EQ(descartado.size(), 1u);
  EXPECT_EQ(V(descartado[0], "id"), "00000001");
  EXPECT_TRUE(NomesResposta().empty());
}

// Options and rules that are not understood stop the host before it touches anything.
TEST_F(HostStandin, OpcoesERegrasInvalidas) {
  // Each entry holds one thing to refuse: values of the wrong size or form, keys that do not go
  // together or lack their partner, unknown words, numbers out of range, a script that cannot be
  // opened and a stray argument.
  const std::vector<std::vector<std::string>> casos = {
      {"--regra", "acao=recusa"},
      {"--regra", "acao=recusa codigo=5"},
      {"--regra", "acao=recusa codigo=00"},
      {"--regra", "acao=n4 codigo=51 acao=aprova"},
      {"--regra", "mti=02 acao=aprova"},
      {"--regra", "valor=12a acao=aprova"},
      {"--regra", "id=123 acao=aprova"},
      {"--regra", "acao=malformado"},
      {"--regra", "acao=aprova defeito=curto"},
      {"--regra", "acao=malformado defeito=torto"},
      {"--regra", "acao=voa"},
      {"--regra", "vezes=0"},
      {"--regra", "quadro=8f"},
      {"--regra", "cor=azul"},
      {"--regra", "aprova"},
      {"--modulo", "0"},
      {"--tempo-max", "-1"},
      {"--intervalo", "0"},
      {"--roteiro", "/nao/existe"},
      {"--desconhecida"},
      {"sobrando"},
  };
  for (const auto& extra : casos) {
    std::string nome;
    for (const auto& a : extra) nome += a + " ";
    SCOPED_TRACE(nome);
    // The run time is bounded so that a host which wrongly accepts an entry ends by itself and
    // fails the comparison with 2 instead of waiting on.
    std::vector<std::string> args = {std::string(ZELTO_BIN_DIR) + "/standins/host/host",
                                     "--diario", CaminhoDiario(), "--tempo-max", "5000"};
    args.insert(args.end(), extra.begin(), extra.end());
    EXPECT_EQ(Executa(args), 2);
  }
  // Checked once after all the cases: the journal path was given in each run, so a single host
  // that opened it before refusing would leave the file here.
  EXPECT_FALSE(fs::exists(CaminhoDiario()));
}
}  // namespace
