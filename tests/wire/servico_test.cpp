/*
 * Checks the tagged items that fill a message's data area: how they are built, read back, searched
 * for, appended to a message and used in an error reply. An item is a length n, a tag and its
 * data, where n counts the tag as well. Pedido builds the message that the later tests alter, and
 * LeTudo walks a data area until the reader reports its end or a refusal. The reader is given just
 * the bytes that the header announces, so several tests change that length to see where reading
 * stops.
 */
#include "wire/servico_resposta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "wire/classes_funcao.h"

namespace {

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The given bytes become the data area as they are, so a test can put well-formed or broken items
// behind a valid 30-byte header.
std::vector<uint8_t> Pedido(std::string_view dados) {
  CamposCabecalhoPdv c;
  c.classe = kClasseTransacao;
  c.codigoFuncao = 0x11;
  c.terminal = "PDV00001";
  c.empresa = "LOJA0001";
  c.campoCartao = 3;
  std::vector<uint8_t> m;
  EXPECT_EQ(MontaMensagemPdv(c, wire::ComoBytes(dados), m), kMsgOk);
  return m;
}

struct Lido {
  std::vector<std::pair<char, std::string>> itens;
  int fim;  // 0 or the refusal
};

Lido LeTudo(std::span<const uint8_t> dados) {
  Lido l;
  LeitorServicos leitor(dados);
  ServicoResposta s;
  // Proximo gives 1 for an item read; whatever else it returns ends the loop and stays in fim, so
  // a test can tell a clean end (0) from a refusal.
  while ((l.fim = leitor.Proximo(s)) == 1)
    l.itens.emplace_back(static_cast<char>(s.tag), std::string(s.dados.begin(), s.dados.end()));
  return l;
}

}  // namespace

// With 254 data bytes n is 255 and still fits in one byte, for 256 bytes in all. With 255, n is
// 256, so the long form takes over: 1, 'X', n in two bytes low first, then the tag, which makes 5
// + 255 = 260.
TEST(ServicoResposta, FormaCurtaAte254BytesDeDados) {
  struct Caso {
    size_t tamDados;
    std::vector<uint8_t> cabeca;  // bytes before the data
    size_t ocupa;
  } casos[] = {
      {0, {1, 'v'}, 2},
      {254, {255, 'D'}, 256},
      {255, {1, 'X', 0x00, 0x01, 'D'}, 260},  // n = 256
      {65534, {1, 'X', 0xFF, 0xFF, 'D'}, 65539},
  };
  for (const auto& c : casos) {
    const std::string dados(c.tamDados, 'z');
    std::vector<uint8_t> item;
    // The last byte of cabeca is the tag in both forms.
    EXPECT_EQ(AcrescentaServico(item, c.cabeca.back(), wire::ComoBytes(dados)),
              static_cast<int>(c.ocupa)) << c.tamDados;
    ASSERT_EQ(item.size(), c.ocupa);
    EXPECT_TRUE(std::equal(c.cabeca.begin(), c.cabeca.end(), item.begin())) << c.tamDados;
    Lido l = LeTudo(item);
    ASSERT_EQ(l.fim, 0);
    ASSERT_EQ(l.itens.size(), 1u);
    EXPECT_EQ(l.itens[0].second, dados);
  }
  std::vector<uint8_t> item;
  // With the tag, n would be 65536, one more than its two bytes can hold. The output must stay
  // empty after the refusal.
  EXPECT_EQ(AcrescentaServico(item, 'D', Bytes(std::string(65535, 'z'))), kMsgSemEspaco);
  EXPECT_TRUE(item.empty());
}

TEST(ServicoResposta, SegundaParteVemDepoisDaPrimeira) {
  std::vector<uint8_t> item;
  // The two parts are joined under one tag: n = 1 + 3 + 3 = 7, and the length byte makes 8.
  ASSERT_EQ(AcrescentaServico(item, 'Q', Bytes("027"), Bytes("abc")), 8);
  EXPECT_EQ(item, Bytes("\x07Q027abc"));
  // Together past 254 bytes: one long item.
  item.clear();
  // 3 + 252 = 255 data bytes, one more than the short form takes, so the item occupies 5 + 255 =
  // 260.
  ASSERT_EQ(AcrescentaServico(item, 'Q', Bytes("013"), Bytes(std::string(252, 'k'))), 260);
  EXPECT_EQ(item[1], 'X');
}

TEST(ServicoResposta, LeitorParaNoFimERecusaOQueUltrapassa) {
  // The literals are split because a hex escape runs on through following hex digits: "\x02Da"
  // would be one escape. The explicit sizes keep the embedded NULs. A 1 followed by 'X' is read as
  // the start of a long item, so those two bytes alone are refused rather than taken as an empty
  // item with tag X.
  struct Caso {
    const char* nome;
    std::string dados;
    std::string tags;  // items read before the end or the refusal
    int fim;
  } casos[] = {
      {"vazio", "", "", 0},
      {"dois itens", std::string("\x03" "Dab" "\x01" "/", 6), "D/", 0},
      {"longo curto", std::string("\x01X\x02\x00Q7", 6), "Q", 0},
      {"n alem do fim", std::string("\x02" "Da" "\x05" "Ibc", 7), "D", kMsgServicoAlemDosDados},
      {"so o byte de tamanho", std::string("\x02" "Da" "\x05", 4), "D", kMsgServicoAlemDosDados},
      {"longo sem tamanho", std::string("\x01X", 2), "", kMsgServicoAlemDosDados},
      {"longo com meio tamanho", std::string("\x01X\x05", 3), "", kMsgServicoAlemDosDados},
      {"longo sem tag", std::string("\x01X\x05\x00", 4), "", kMsgServicoAlemDosDados},
      {"longo alem do fim", std::string("\x01X\xFF\xFF" "Dabc", 8), "", kMsgServicoAlemDosDados},
      {"n zero", std::string("\x02" "Da" "\x00" "Db", 5), "D", kMsgServicoInvalido},
      {"longo de n zero", std::string("\x01X\x00\x00" "D", 5), "", kMsgServicoInvalido},
  };
  for (const auto& c : casos) {
    const std::vector<uint8_t> exato = Bytes(c.dados);  // nothing readable beyond it
    Lido l = LeTudo(exato);
    std::string tags;
    for (const auto& [t, d] : l.itens) tags += t;
    EXPECT_EQ(tags, c.tags) << c.nome;
    EXPECT_EQ(l.fim, c.fim) << c.nome;
  }
  // A refused reader stays refused.
  const auto ruim = Bytes(std::string("\x09" "D", 2));
  LeitorServicos leitor(ruim);
  ServicoResposta s;
  EXPECT_EQ(leitor.Proximo(s), kMsgServicoAlemDosDados);
  EXPECT_EQ(leitor.Proximo(s), kMsgServicoAlemDosDados);
}

TEST(ServicoResposta, LeitorParaNoTamanhoDosDadosDaMensagem) {
  // The header announces only the first item; the second, in the bytes held, is not data.
  auto m = Pedido(std::string("\x02" "Da" "\x02" "Ib", 6));
  // Pedido announced 6 bytes. Lowering the low byte of the length to 3 leaves the second item in
  // the buffer but outside the data.
  m[kPosTamDados] = 3;
  std::span<const uint8_t> dados;
  ASSERT_EQ(DadosMensagemPdv(m, dados), kMsgOk);
  Lido l = LeTudo(dados);
  EXPECT_EQ(l.fim, 0);
  EXPECT_EQ(l.itens.size(), 1u);

  m[kPosTamDados] = 7;  // one byte more than held
  EXPECT_EQ(DadosMensagemPdv(m, dados), kMsgDadosAlemDoRecebido);
  const std::vector<uint8_t> curta(m.begin(), m.begin() + 29);
  EXPECT_EQ(DadosMensagemPdv(curta, dados), kMsgCabecalhoCurto);
}

TEST(ServicoResposta, ProcuraOPrimeiroComATag) {
  const auto dados = Bytes(std::string("\x02" "D1" "\x02" "H2" "\x02" "H3", 9));
  ServicoResposta s;
  // posicao is the offset of the item's length byte, and tamanho covers the whole item: length
  // byte, tag and one data byte. The later H3 is not the one returned.
  ASSERT_EQ(ProcuraServico(dados, 'H', s), 1);
  EXPECT_EQ(s.dados[0], '2');
  EXPECT_EQ(s.posicao, 3u);
  EXPECT_EQ(s.tamanho, 3u);
  EXPECT_EQ(ProcuraServico(dados, 'Z', s), 0);
  const auto quebrado = Bytes(std::string("\x02" "D1" "\x07" "H2", 6));
  // The search has to step over each item to reach the next, so a broken item met before a match
  // gives the refusal, not 0 for "not found".
  EXPECT_EQ(ProcuraServico(quebrado, 'H', s), kMsgServicoAlemDosDados);
}

TEST(ServicoResposta, IncluiNoFimDosDadosECrescemTamanhos) {
  // A reply whose held bytes go past its data: the item goes at the end of the data.
  auto m = Pedido(std::string("\x02" "D1", 3));
  m.push_back('#');
  m.shrink_to_fit();
  // The 15 characters make a 17-byte item. It goes in after the 3 data bytes and pushes '#' along,
  // giving 30 + 3 + 17 + 1 = 51 bytes. The return value is the buffer's capacity, not the
  // message's length.
  const int tamBuffer = IncluiServicoResposta(m, kServicoVersao, Bytes("000000040000019"));
  ASSERT_GT(tamBuffer, 0);
  EXPECT_EQ(static_cast<size_t>(tamBuffer), m.capacity());
  EXPECT_GE(m.capacity() - m.size(), 16u);
  CabecalhoPdvLeitura cab;
  ASSERT_EQ(CabecalhoPdvLeitura::Abre(m, cab), kMsgOk);
  EXPECT_EQ(cab.tamDados(), 3 + 17);
  EXPECT_EQ(m.size(), 30u + 3 + 17 + 1);
  EXPECT_EQ(m.back(), '#');
  std::span<const uint8_t> dados;
  ASSERT_EQ(cab.Dados(dados), kMsgOk);
  Lido l = LeTudo(dados);
  ASSERT_EQ(l.itens.size(), 2u);
  EXPECT_EQ(l.itens[1].first, 'v');
  EXPECT_EQ(l.itens[1].second, "000000040000019");
}

TEST(ServicoResposta, RegraDeCrescimentoDoBuffer) {
  auto m = Pedido("");
  m.reserve(300);
  const size_t cap = m.capacity();
  // With a capacity of 300 this is 252, and the message ends at 284 bytes. Exactly 16 free bytes
  // are still enough, so the capacity must not change. The limit of 254 below keeps the item in
  // the short form, on which the 2 in this sum depends.
  const size_t cabe = cap - 30 - 16 - 2;  // a short item that leaves exactly 16 bytes free
  ASSERT_LE(cabe, 254u);
  EXPECT_EQ(IncluiServicoResposta(m, 'D', Bytes(std::string(cabe, 'a'))), static_cast<int>(cap));
  // One more item that leaves fewer than 16 free: ((used + item) / 256) * 256 + 512.
  const size_t usado = m.size();
  // The item takes 7 bytes and would leave 9 of the 300 free. The new size is then 291 / 256 * 256
  // + 512 = 768, with integer division.
  const int novo = IncluiServicoResposta(m, 'I', Bytes("linha"));
  EXPECT_GE(novo, static_cast<int>((usado + 7) / 256 * 256 + 512));
  EXPECT_EQ(static_cast<size_t>(novo), m.capacity());
}

// In the last case the item alone would be accepted: 600 data bytes take 605 in the long form. It
// is the sum, 65000 + 605, that passes the 65535 the header's length field can hold.
TEST(ServicoResposta, IncluiRecusaSemTocarNaMensagem) {
  struct Caso {
    const char* nome;
    std::vector<uint8_t> msg;
    size_t tamItem;
    int esperado;
  } casos[] = {
      {"cabecalho truncado",
       [] {
         auto m = Pedido("");
         m.pop_back();
         return m;
       }(),
       1, kMsgCabecalhoCurto},
      {"dados alem do recebido",
       [] {
         auto m = Pedido("ab");
         m[kPosTamDados] = 3;
         return m;
       }(),
       1, kMsgDadosAlemDoRecebido},
      {"item grande demais", Pedido(""), 65535, kMsgSemEspaco},
      {"dados passariam de 65535", Pedido(std::string(65000, 'a')), 600, kMsgSemEspaco},
  };
  for (auto& c : casos) {
    const auto antes = c.msg;
    EXPECT_EQ(IncluiServicoResposta(c.msg, 'D', Bytes(std::string(c.tamItem, 'x'))), c.esperado)
        << c.nome;
    EXPECT_EQ(c.msg, antes) << c.nome;
  }
}

// The reply is built over the request: the data is replaced and the class set, while function,
// terminal, company and card field stay. Its data is a D item of 2 + 15 bytes and an H item of 2 +
// 85, so 104, or the text length plus 89.
TEST(ServicoResposta, RespostaDeErro) {
  auto m = Pedido("dados do pedido que somem");
  ASSERT_EQ(MontaRespostaErro(m, kClasseRespostaErro, "S1", "Cartao Invalido"), kMsgOk);
  CabecalhoPdvLeitura cab;
  ASSERT_EQ(CabecalhoPdvLeitura::Abre(m, cab), kMsgOk);
  EXPECT_EQ(cab.classe(), kClasseRespostaErro);
  EXPECT_EQ(cab.tamDados(), 104);  // 15 + 89
  EXPECT_EQ(cab.codigoFuncao(), 0x11);
  EXPECT_EQ(cab.textoTerminal(), "PDV00001");
  EXPECT_EQ(cab.textoEmpresa(), "LOJA0001");
  EXPECT_EQ(cab.campoCartao(), 3);
  EXPECT_EQ(m.size(), 30u + 104);
  std::span<const uint8_t> dados;
  ASSERT_EQ(cab.Dados(dados), kMsgOk);
  Lido l = LeTudo(dados);
  ASSERT_EQ(l.fim, 0);
  ASSERT_EQ(l.itens.size(), 2u);
  EXPECT_EQ(l.itens[0], std::make_pair('D', std::string("Cartao Invalido")));
  EXPECT_EQ(l.itens[1].first, 'H');
  // The code is padded with NULs to a fixed 85 bytes.
  EXPECT_EQ(l.itens[1].second, "S1" + std::string(83, '\0'));

  // A given class; a text too long for a short item is cut, keeping the +89 rule.
  auto outro = Pedido("");
  // The text is cut to 254 bytes, so the D item takes 256 and the H item 87, which is 343.
  ASSERT_EQ(MontaRespostaErro(outro, kClasseTransacao, "S5", std::string(300, 't')), kMsgOk);
  ASSERT_EQ(CabecalhoPdvLeitura::Abre(outro, cab), kMsgOk);
  EXPECT_EQ(cab.classe(), kClasseTransacao);
  EXPECT_EQ(cab.tamDados(), 254 + 89);

  std::vector<uint8_t> curto(29, 0);
  EXPECT_EQ(MontaRespostaErro(curto, kClasseRespostaErro, "S1", "x"), kMsgCabecalhoCurto);
  EXPECT_EQ(curto.size(), 29u);
}
