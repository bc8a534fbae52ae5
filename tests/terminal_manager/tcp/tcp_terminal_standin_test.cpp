// The terminal stand-in against the service's own reading of the formats: what the
// stand-in builds, the wire views and the NAC unwrapping read back unchanged.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standins/terminal/terminal_pdv.h"
#include "terminal_manager/tcp/tcp_quadros.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"

namespace {

using namespace terminal_pdv;

TEST(TcpTerminalStandin, MessageReadsBackThroughTheHeaderView) {
  Mensagem m;
  m.versao = 0x300;
  m.classe = 0x80;
  m.funcao = 0x15;
  m.terminal = "T1";  // padded with NUL
  m.empresa = "EMPRESA1XYZ";  // cut to 8
  m.reservado = {'0', '0', '0', 0, 0, 0};
  m.campoCartao = 5;
  // Each field is closed by a NUL, the empty one included, so these three take 1 + 5 + 9 = 15
  // bytes after the 30-byte header.
  m.campos = {"", "4111", "CSEG:123"};
  auto msg = MontaMensagem(m);

  CabecalhoPdvLeitura cab;
  ASSERT_EQ(CabecalhoPdvLeitura::Abre(msg, cab), kMsgOk);
  EXPECT_EQ(cab.versao(), 0x300);
  EXPECT_EQ(cab.classe(), 0x80);
  EXPECT_EQ(cab.codigoFuncao(), 0x15);
  EXPECT_EQ(cab.textoTerminal(), std::string_view("T1\0\0\0\0\0\0", 8));
  EXPECT_EQ(cab.textoEmpresa(), "EMPRESA1");
  EXPECT_EQ(cab.campoCartao(), 5);
  std::span<const uint8_t> dados;
  ASSERT_EQ(cab.Dados(dados), kMsgOk);
  // The literal is split because "\04111" would be read as the octal escape \041 followed by "11".
  // The explicit 15 keeps the string from ending at its first NUL.
  EXPECT_EQ(std::string(dados.begin(), dados.end()), std::string("\0" "4111\0" "CSEG:123\0", 15));
  EXPECT_EQ(msg.size(), 30u + 15);
}

TEST(TcpTerminalStandin, NacAndMegaNacFramesUnwrapToTheMessage) {
  auto msg = MontaMensagem(Mensagem{});
  std::string env = "[Zelto-1]abcdefgh";
  std::vector<uint8_t> envelopada(env.begin(), env.end());
  struct Caso {
    TipoPorta tipo;
    int32_t porta;
    const std::vector<uint8_t>* mensagem;
    size_t cabecalho;
  };
  const Caso casos[] = {
      {TipoPorta::Nac, kPortaNac, &msg, 5},
      {TipoPorta::MegaNac, kPortaMegaNac, &msg, 21},
      {TipoPorta::MegaNac, kPortaMegaNac, &envelopada, 5},
  };
  for (const auto& c : casos) {
    auto quadro = MontaQuadro(c.tipo, *c.mensagem);
    // Outer length word, header, inner length word, message. The third case shares its port type
    // with the second, yet has 5 header bytes instead of 21, because its message starts as an
    // envelope.
    ASSERT_EQ(quadro.size(), 2 + c.cabecalho + 2 + c.mensagem->size());
    // The outer length is high byte first and does not count its own two bytes.
    EXPECT_EQ(size_t{quadro[0]} << 8 | quadro[1], quadro.size() - 2);
    std::vector<uint8_t> corpo(quadro.begin() + 2, quadro.end());
    EstadoPortaPdv estado;
    estado.tipoPorta = c.porta;
    // Works in place: the message is moved to the front of corpo and its length returned. Bytes
    // past n are leftovers, so the comparison stops there.
    int n = RetiraCabecalhoNac(estado, corpo);
    ASSERT_EQ(n, static_cast<int>(c.mensagem->size()));
    EXPECT_EQ(std::vector<uint8_t>(corpo.begin(), corpo.begin() + n), *c.mensagem);
    EXPECT_EQ(estado.cabecalhoNac, kCabecalhoNacPadrao);
  }
  auto principal = MontaQuadro(TipoPorta::Principal, msg);
  // The main port's length is low byte first, the reverse of the NAC outer length, and also leaves
  // itself out.
  EXPECT_EQ(size_t{principal[0]} | size_t{principal[1]} << 8, msg.size());
}

TEST(TcpTerminalStandin, ReplyItemsInBothFormsAreRead) {
  std::vector<uint8_t> dados;
  ASSERT_GT(AcrescentaServico(dados, 'D', wire::ComoBytes("Transacao aprovada")), 0);
  std::string longo(300, 'L');
  // 300 is more than one length byte can count, so this item needs the longer form.
  ASSERT_GT(AcrescentaServico(dados, 'I', wire::ComoBytes(longo)), 0);
  CamposCabecalhoPdv campos;
  campos.terminal = "00000001";
  campos.empresa = "00000001";
  std::vector<uint8_t> msg;
  ASSERT_EQ(MontaMensagemPdv(campos, dados, msg), kMsgOk);

  std::vector<Item> itens;
  ASSERT_TRUE(LeItens(msg, itens));
  ASSERT_EQ(itens.size(), 2u);
  EXPECT_EQ(itens[0].tag, 'D');
  EXPECT_EQ(std::string(itens[0].dados.begin(), itens[0].dados.end()), "Transacao aprovada");
  EXPECT_EQ(itens[1].tag, 'I');
  EXPECT_EQ(std::string(itens[1].dados.begin(), itens[1].dados.end()), longo);

  // A data length that ends inside the long item: the item before it is kept.
  msg[28] = 30;
  // Bytes 28 and 29 are the data length, low byte first. 30 covers the first item with its 18
  // characters of text and ends within the second.
  msg[29] = 0;
  itens.clear();
  EXPECT_FALSE(LeItens(msg, itens));
  ASSERT_EQ(itens.size(), 1u);
  EXPECT_EQ(itens[0].tag, 'D');
  // A data length beyond the bytes held is refused outright.
  msg[29] = 0x10;
  // Byte 28 still holds 30, so the length now reads 0x101E, or 4126, far more than the message
  // has.
  itens.clear();
  EXPECT_FALSE(LeItens(msg, itens));
  EXPECT_TRUE(itens.empty());
}

}  // namespace
