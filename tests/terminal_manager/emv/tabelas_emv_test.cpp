// The EMV table request answered by the intake from the company's consolidated file: the
// records asked for, the kind chosen by "MAID:1", the error replies, a reply bounded by
// its 16-bit lengths, and the 'E' audit record of the reply.
#include "terminal_manager/emv/tabelas_emv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "terminal_manager/emv/consolidado_emv.h"
#include "tests/comum/fontes_emv_util.h"
#include "tests/terminal_manager/intake/intake_util.h"
#include "wire/bytes_le.h"

namespace {

using intake_teste::Mensagem;

class TabelaEmvTest : public intake_teste::RecepcaoTest {
 protected:
  void SetUp() override {
    RecepcaoTest::SetUp();
    ctx_->emv = &emv_;
    std::string kinds[2];
    for (int tipo = 0; tipo < 2; ++tipo) {
      std::string t = "[Geral]\r\nVersaoTabelas=140320250" + std::to_string(tipo + 1) + "\r\n[Aid_0125]\r\n";
      for (int i = 1; i <= 5; ++i)
        t += "0" + std::to_string(i) + "=" + std::string(tipo == 0 ? "K0" : "K1") + "-REG" + std::to_string(i) + "\r\n";
      t += "[CaKey_0005]\r\n01=CHAVE\r\n";
      fontes_emv::FontesEmv::Escreve(fontes_.Diretorio("EMP00001") + lanvek::NomeConsolidado(tipo), t);
    }
  }

  // The request: network, table, first record, count, then text fields.
  static std::vector<uint8_t> Pedido(const std::string& empresa, uint16_t rede, uint16_t tabela,
                                     uint16_t primeiro, uint16_t quantidade,
                                     const std::string& campos = "") {
    std::string dados(8, '\0');
    auto u16 = [&](size_t pos, uint16_t v) {
      dados[pos] = static_cast<char>(v & 0xFF);
      dados[pos + 1] = static_cast<char>(v >> 8);
    };
    u16(0, rede);
    u16(2, tabela);
    u16(4, primeiro);
    u16(6, quantidade);
    return Mensagem(kClasseTransacao, kFuncTabelaEmv, empresa, "PDV00001", dados + campos);
  }

  // The last reply: class, then "R:<version>:<count>:" and the records joined by '|', or
  // the 'D' text.
  std::string Resposta() {
    if (transporte_.respostas.empty()) return "<nenhuma>";
    const intake_teste::Resposta& r = transporte_.respostas.back();
    if (r.classe() != kClasseRespostaLocal) return std::to_string(r.classe()) + " " + r.TextoD();
    std::span<const uint8_t> dados;
    EXPECT_EQ(DadosMensagemPdv(r.msg, dados), kMsgOk);
    LeitorServicos leitor(dados);
    ServicoResposta item;
    if (leitor.Proximo(item) != 1 || !item.longo || item.tag != 'R' || item.dados.size() < 14)
      return "<item>";
    EXPECT_EQ(leitor.Proximo(item), 0);
    const std::string d(item.dados.begin(), item.dados.end());
    std::string s = "R:" + d.substr(0, 2) + ":" + d.substr(2, 10) + ":" +
                    std::to_string(wire::LeU16(item.dados, 12)) + ":";
    for (size_t pos = 14; pos < d.size();) {
      const size_t nul = d.find('\0', pos);
      if (nul == std::string::npos) return s + "<sem NUL>";
      s += d.substr(pos, nul - pos) + "|";
      pos = nul + 1;
    }
    return s;
  }

  fontes_emv::FontesEmv fontes_{raiz_.raiz()};
  ContextoTabelasEmv emv_{cfg_, empresasAbertas_};
};

TEST_F(TabelaEmvTest, RegistrosPedidosEErros) {
  struct Caso {
    std::string empresa;
    uint16_t rede, tabela, primeiro, quantidade;
    std::string campos;
    std::string esperado;
  } casos[] = {
      {"EMP00001", 125, 1, 2, 3, "", "R:05:1403202501:3:K0-REG2|K0-REG3|K0-REG4|"},
      {"EMP00001", 4, 1, 2, 3, "", "R:05:1403202501:3:K0-REG2|K0-REG3|K0-REG4|"},  // 4 is 125
      {"EMP00001", 125, 1, 4, 10, "", "R:05:1403202501:2:K0-REG4|K0-REG5|"},      // up to the last
      {"EMP00001", 125, 1, 1, 1, std::string("X\0MAID:1\0", 9), "R:05:1403202502:1:K1-REG1|"},
      {"EMP00001", 5, 2, 1, 9, "", "R:05:1403202501:1:CHAVE|"},
      {"EMP00001", 5, 1, 1, 9, "", "R:05:1403202501:0:|"},     // 5 and 125: an empty record
      {"EMP00001", 41, 1, 2, 9, "", "R:05:1403202501:0:|"},    // not from the first one
      {"EMP00001", 41, 1, 1, 9, "", "255 Adiq. EMV Inv"},
      {"EMP00001", 125, 4, 1, 1, "", "255 Ind. Tab EMV Inv"},
      {"EMP00001", 125, 0, 1, 1, "", "255 Ind. Tab EMV Inv"},
      {"EMP00009", 125, 1, 1, 1, "", "255 Versao Tab EMV!"},   // no file
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(std::to_string(c.rede) + "/" + std::to_string(c.tabela) + "/" + std::to_string(c.primeiro));
    Recebe(Pedido(c.empresa, c.rede, c.tabela, c.primeiro, c.quantidade, c.campos));
    EXPECT_EQ(Resposta(), c.esperado);
  }
  // Data shorter than its four numbers.
  Recebe(Mensagem(kClasseTransacao, kFuncTabelaEmv, "EMP00001", "PDV00001", std::string("\x7d\0\x01\0\x01\0", 6)));
  EXPECT_EQ(Resposta(), "255 Ind. Tab EMV Inv");

  // The table reply is recorded as an 'E' record.
  int registrosE = 0;
  for (const auto& r : audit_.Registros())
    if (r.tipo == 'E') ++registrosE;
  EXPECT_EQ(registrosE, 7);
}

// A record holding a NUL ends there: the reply's records are NUL-separated, and its count
// must be the records the terminal finds.
TEST_F(TabelaEmvTest, RegistroComNulTerminaNele) {
  const std::string t = "[Geral]\r\nVersaoTabelas=1403202501\r\n[Aid_0125]\r\n" +
                        std::string("01=K0-RE\0\0G2\r\n", 14) + "02=K0-REG3\r\n";
  fontes_emv::FontesEmv::Escreve(fontes_.Diretorio("EMP00001") + "Consolidado.emv", t);
  Recebe(Pedido("EMP00001", 125, 1, 1, 9));
  EXPECT_EQ(Resposta(), "R:05:1403202501:2:K0-RE|K0-REG3|");
}

// 200 records of 700 characters asked for at once: whole records while the item's and the
// data's 16-bit lengths hold them, and the count says how many went.
TEST_F(TabelaEmvTest, RespostaLimitadaPeloQueCabe) {
  std::string t = "[Geral]\r\nVersaoTabelas=1403202501\r\n[CaKey_0125]\r\n";
  for (int i = 1; i <= 200; ++i) {
    char chave[8];
    std::snprintf(chave, sizeof chave, "%02d", i);
    t += std::string(chave) + "=" + std::string(700, static_cast<char>('a' + i % 26)) + "\r\n";
  }
  fontes_emv::FontesEmv::Escreve(fontes_.Diretorio("EMP00001") + "Consolidado.emv", t);
  Recebe(Pedido("EMP00001", 125, 2, 1, 0xFFFF));
  ASSERT_EQ(transporte_.respostas.size(), 1u);
  const std::vector<uint8_t>& msg = transporte_.respostas[0].msg;
  std::span<const uint8_t> dados;
  ASSERT_EQ(DadosMensagemPdv(msg, dados), kMsgOk);
  ServicoResposta item;
  ASSERT_EQ(ProcuraServico(dados, 'R', item), 1);
  const uint16_t enviados = wire::LeU16(item.dados, 12);
  EXPECT_EQ(enviados, 93);  // 15 + 93 x 701 fits a frame with its envelope; one more would not
  EXPECT_EQ(item.dados.size(), 14u + enviados * 701u);
  EXPECT_LE(msg.size(), kMaxRespostaPdv);
  EXPECT_EQ(item.dados[14 + 700], 0);
}

}  // namespace
