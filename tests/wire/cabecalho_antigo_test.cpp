/*
 * Checks the conversion of a legacy terminal message to the current header and the way back for
 * the reply. ConverteCabecalhoAntigo recognises the legacy form, widens the header from 22 to 30
 * bytes in the same vector and reports the version it found. RestauraCabecalhoAntigo needs that
 * version to narrow the reply again, and on the way it saves fields of the first 'H' item. The
 * helpers build messages byte by byte, so the expected layout does not come from the code under
 * test.
 */
#include "wire/cabecalho_antigo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/servico_resposta.h"

namespace {

// Version, class 1, function 0x11, the terminal code, six reserved bytes, card offset -1,
// then `resto` from offset 20 (legacy: data length and data; current: company onwards).
std::vector<uint8_t> Mensagem(uint16_t versao, std::string_view terminal, std::string_view resto) {
  // The version goes low byte first. The terminal must have eight characters, since 4 + 8 + 8
  // bytes put `resto` at offset 20.
  std::vector<uint8_t> m = {static_cast<uint8_t>(versao & 0xFF), static_cast<uint8_t>(versao >> 8),
                            0x01, 0x11};
  m.insert(m.end(), terminal.begin(), terminal.end());
  m.insert(m.end(), {'0', '0', '0', 0, 0, 0, 0xFF, 0xFF});
  m.insert(m.end(), resto.begin(), resto.end());
  return m;
}

std::string Legado(std::string_view dados) {
  // The length is two bytes, low one first: 300 becomes 0x2C, 0x01.
  std::string s = {static_cast<char>(dados.size() & 0xFF), static_cast<char>(dados.size() >> 8)};
  return s + std::string(dados);
}

std::string Item(char tag, std::string_view dados) {
  // The count covers the tag and the data but not itself, so 'D' with "x" is 2, 'D', 'x'. One byte
  // limits the data to 254.
  return std::string(1, static_cast<char>(dados.size() + 1)) + tag + std::string(dados);
}

// An 'H' block with recognisable bytes in each saved range.
std::string BlocoH(char semente) {
  // The dots make a copy from the wrong range visible. Seed 'a' fills the four saved ranges with
  // a, b, c and d.
  std::string h(kTamServicoH, '.');
  h.replace(0, 2, "00");
  h.replace(kPosHData, 4, std::string(4, semente));
  h.replace(kPosHCampo, 6, std::string(6, static_cast<char>(semente + 1)));
  h.replace(kPosHNsu, 6, std::string(6, static_cast<char>(semente + 2)));
  h.replace(kPosHRede, 2, std::string(2, static_cast<char>(semente + 3)));
  return h;
}

// A reply in the 30-byte layout carrying `dados` and announcing `tamDados`.
std::vector<uint8_t> Resposta(std::string_view dados, int tamDados = -1) {
  // A negative size announces the real one; another value lets a test announce more data than the
  // reply carries.
  if (tamDados < 0) tamDados = static_cast<int>(dados.size());
  // Eight zeros for the company at offset 20, then the size at 28 and the data from 30.
  std::string resto = "00000000";
  resto += static_cast<char>(tamDados & 0xFF);
  resto += static_cast<char>(tamDados >> 8);
  resto += dados;
  return Mensagem(kVersao0200, "PDV00001", resto);
}

DadosTransacaoSalvos SalvosConhecidos() {
  DadosTransacaoSalvos s;
  s.data = {'1', '2', '3', '1'};
  s.campo = {'A', 'B', 'C', 'D', 'E', 'F'};
  s.nsu = {'0', '0', '0', '0', '0', '9'};
  s.rede = {'A', '5'};
  return s;
}

bool Iguais(const DadosTransacaoSalvos& a, const DadosTransacaoSalvos& b) {
  return a.data == b.data && a.campo == b.campo && a.nsu == b.nsu && a.rede == b.rede;
}

}  // namespace

TEST(CabecalhoAntigo, Deteccao) {
  // In the current layout the company sits at offset 20, and these bytes, with their NULs, cannot
  // be one.
  const std::string dadosLegado = Legado(std::string("abc\0def", 7));  // length bytes 7, 0
  // The expected result is 1 for a converted message, 0 for one left as it is, or the short-header
  // code. The message with six bytes after offset 20 has 26 in all, too few for the current header
  // but enough for the legacy one.
  struct Caso {
    const char* nome;
    uint16_t versao;
    std::string_view terminal;
    std::string resto;
    int esperado;
  } casos[] = {
      {"legado 0x105", kVersaoAntiga0105, "PDV00001", dadosLegado, 1},
      {"legado de outra versao", 0x100, "PDV00001", dadosLegado, 1},
      {"terminal com branco", kVersaoAntiga0105, "PDV 0001", dadosLegado, 0},
      {"terminal com branco e empresa ruim", 0x200, "PDV 0001", "&%$#@!()" + Legado("x"), 0},
      {"terminal com '?'", 0x200, "?DV00001", dadosLegado, 0},
      {"0x205 nunca", kVersao0205, "PDV00001", "?0000000" + Legado("x"), 0},
      {"0x300 nunca", kVersao0300, "PDV00001", "&1ABCDEF" + Legado("x"), 0},
      {"0x205 curta nunca", kVersao0205, "PDV00001", "ab", 0},
      {"26 bytes com terminal alfanumerico", 0x200, "PDV00001", "ABCDEF", 1},
      {"empresa alfanumerica", 0x200, "PDV00001", "LOJA0001" + Legado("x"), 0},
      {"empresa ********", 0x200, "PDV00001", "********" + Legado("x"), 0},
      {"empresa com branco", 0x200, "PDV00001", "LOJA 001" + Legado("x"), 1},
      {"versao 0x400", kVersao0400, "PDV00001", dadosLegado, 0},
      {"21 bytes legado sem tamanho", 0x200, "PDV00001", "A", kMsgCabecalhoCurto},
      {"curta com terminal de branco", 0x200, "PD 00001", "", 0},
  };
  for (const auto& c : casos) {
    const auto original = Mensagem(c.versao, c.terminal, c.resto);
    auto m = original;
    uint16_t versao = 0;
    EXPECT_EQ(ConverteCabecalhoAntigo(m, versao), c.esperado) << c.nome;
    // The version found is reported even when nothing is converted.
    EXPECT_EQ(versao, c.versao) << c.nome;
    if (c.esperado != 1) {
      EXPECT_EQ(m, original) << c.nome;
    }
  }
}

TEST(CabecalhoAntigo, MensagensCurtasDemaisSaoRecusadas) {
  const auto cheia = Mensagem(kVersaoAntiga0105, "PDV00001", Legado("abc"));
  for (size_t n = 0; n < kTamCabecalhoAntigo; ++n) {
    std::vector<uint8_t> m(cheia.begin(), cheia.begin() + static_cast<long>(n));
    const auto antes = m;
    // A value that no message here carries shows that the version is written on failure too: the
    // real one once both its bytes are there, and 0 before that.
    uint16_t versao = 0xBEEF;
    EXPECT_EQ(ConverteCabecalhoAntigo(m, versao), kMsgCabecalhoCurto) << n;
    EXPECT_EQ(m, antes) << n;
    EXPECT_EQ(versao, n >= 2 ? kVersaoAntiga0105 : 0) << n;
  }
}

TEST(CabecalhoAntigo, ConversaoMoveDadosEPoeEmpresaZeros) {
  auto m = Mensagem(kVersaoAntiga0105, "PDV00001", Legado("abc"));
  m.shrink_to_fit();  // no spare capacity: the conversion must grow the buffer itself
  uint16_t versao = 0;
  ASSERT_EQ(ConverteCabecalhoAntigo(m, versao), 1);
  // 30 bytes of header and the 3 of data; the legacy message had 25.
  ASSERT_EQ(m.size(), 33u);
  CabecalhoPdvLeitura cab;
  ASSERT_EQ(CabecalhoPdvLeitura::Abre(m, cab), kMsgOk);
  EXPECT_EQ(cab.versao(), kVersao0205);
  EXPECT_EQ(cab.textoTerminal(), "PDV00001");
  EXPECT_EQ(cab.campoCartao(), -1);
  EXPECT_EQ(cab.textoEmpresa(), kEmpresaZeros);
  std::span<const uint8_t> dados;
  ASSERT_EQ(cab.Dados(dados), kMsgOk);
  EXPECT_EQ(std::string(dados.begin(), dados.end()), "abc");

  auto outra = Mensagem(0x0100, "PDV00001", Legado(""));
  ASSERT_EQ(ConverteCabecalhoAntigo(outra, versao), 1);
  EXPECT_EQ(versao, 0x100);
  EXPECT_EQ(outra.size(), 30u);
  EXPECT_EQ(outra[0], 0x00);
  EXPECT_EQ(outra[1], 0x02);  // any legacy version other than 0x105 becomes 0x200
}

TEST(CabecalhoAntigo, IdaEVoltaDevolveOsMesmosBytes) {
  for (uint16_t versao : {kVersaoAntiga0105, uint16_t{0x100}, uint16_t{0x200}}) {
    // 0 and 1 are the smallest sizes, and 300 needs both length bytes. As an item count 'q' is
    // 113: 89 bytes are too few for one such item, while 300 hold two before the walk runs out.
    for (size_t tam : {0u, 1u, 89u, 300u}) {
      std::string dados(tam, 'q');
      const auto original = Mensagem(versao, "0000AB12", Legado(dados));
      auto m = original;
      uint16_t achada = 0;
      ASSERT_EQ(ConverteCabecalhoAntigo(m, achada), 1) << versao << "/" << tam;
      auto salvos = SalvosConhecidos();
      ASSERT_EQ(RestauraCabecalhoAntigo(m, achada, salvos), kMsgOk);
      EXPECT_EQ(m, original) << versao << "/" << tam;
      EXPECT_TRUE(Iguais(salvos, SalvosConhecidos()));  // 'q's are no 'H' item
    }
  }
}

TEST(CabecalhoAntigo, RestauraGuardaOPrimeiroH) {
  // The first 'H' comes after another item, so the walk has to step over 'D'. The second has other
  // letters and must not replace what the first one saved.
  const std::string dados = Item('D', "APROVADA") + Item('H', BlocoH('a')) + Item('H', BlocoH('k'));
  auto r = Resposta(dados);
  DadosTransacaoSalvos salvos;
  EXPECT_TRUE(salvos.Vazio());
  ASSERT_EQ(RestauraCabecalhoAntigo(r, kVersaoAntiga0105, salvos), kMsgOk);
  EXPECT_FALSE(salvos.Vazio());
  EXPECT_EQ(std::string(salvos.data.begin(), salvos.data.end()), "aaaa");
  EXPECT_EQ(std::string(salvos.campo.begin(), salvos.campo.end()), "bbbbbb");
  EXPECT_EQ(std::string(salvos.nsu.begin(), salvos.nsu.end()), "cccccc");
  EXPECT_EQ(std::string(salvos.rede.begin(), salvos.rede.end()), "dd");

  ASSERT_EQ(r.size(), 22 + dados.size());
  CabecalhoAntigoLeitura cab;
  ASSERT_EQ(CabecalhoAntigoLeitura::Abre(r, cab), kMsgOk);
  EXPECT_EQ(cab.versao(), kVersaoAntiga0105);
  EXPECT_EQ(cab.tamDados(), dados.size());
  EXPECT_EQ(std::string(r.begin() + 22, r.end()), dados);
}

TEST(CabecalhoAntigo, RestauraSemHUtilDeixaOsDadosSalvos) {
  // The long form: a count of 1 with tag 'X', then a two-byte size, low byte first, then the real
  // tag and its data. The size counts the tag, hence the + 1.
  std::string hLongo = {1, 'X', static_cast<char>(kTamServicoH + 1), 0, 'H'};
  hLongo += BlocoH('m');
  struct Caso {
    const char* nome;
    std::string dados;
    int tamDados;  // -1: the real size
    bool muda;
  } casos[] = {
      {"sem H", Item('D', "NEGADA") + Item('I', "linha"), -1, false},
      {"H curto", Item('H', "51") + Item('D', "x"), -1, false},
      {"item quebrado antes do H", std::string("\x09" "D", 2) + Item('H', BlocoH('a')), -1, false},
      {"item de n zero antes do H", std::string(1, '\0') + Item('H', BlocoH('a')), -1, false},
      {"tamanho de dados alem do recebido", Item('H', BlocoH('a')), 200, false},
      {"H na forma longa", hLongo, -1, true},
  };
  for (const auto& c : casos) {
    auto r = Resposta(c.dados, c.tamDados);
    r.shrink_to_fit();
    const size_t antes = r.size();
    // Starts from known values, so data left alone can be told from data overwritten or cleared.
    auto salvos = SalvosConhecidos();
    ASSERT_EQ(RestauraCabecalhoAntigo(r, kVersaoAntiga0105, salvos), kMsgOk) << c.nome;
    EXPECT_EQ(!Iguais(salvos, SalvosConhecidos()), c.muda) << c.nome;
    // The 8 bytes are the company field, which the legacy header does not have.
    EXPECT_EQ(r.size(), antes - 8) << c.nome;  // the header goes back all the same
  }
}

TEST(CabecalhoAntigo, RestauraRecusaRespostaSemCabecalho) {
  auto r = Resposta("");
  // An empty reply is exactly the 30 bytes of the header, so removing one leaves it a byte short.
  r.pop_back();
  const auto antes = r;
  auto salvos = SalvosConhecidos();
  EXPECT_EQ(RestauraCabecalhoAntigo(r, kVersaoAntiga0105, salvos), kMsgCabecalhoCurto);
  EXPECT_EQ(r, antes);
}
