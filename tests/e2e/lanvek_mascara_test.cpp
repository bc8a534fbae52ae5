// Card numbers the field layout cannot point at, read back from what the real lanvek
// wrote: its audit record of the request and its console line of a cancellation that
// names its network (the field is printed). Each case is a cancellation whose first
// field holds the text: for the audit record with no card field named in the header (so
// the field layout does not mask it), for the console line with the field named; the
// unparsed cases claim more data than they bring, so no field of theirs can be trusted.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_util.h"

namespace {

using e2e::kLimiteMs;
using terminal_pdv::ConexaoTerminal;
using terminal_pdv::Leitura;

constexpr uint8_t kFuncCancelamentoIdentif = 0x3A;

// `noCampoCartao`: the header names the field as the card field (the dispatch then reads
// it and prints it); otherwise no card field is named and only the last pass can find it.
std::vector<uint8_t> Cancelamento(const std::string& terminal, const std::string& campo,
                                  bool naoInterpretada, bool noCampoCartao) {
  terminal_pdv::Mensagem m;
  m.versao = 0x205;
  m.classe = 1;
  m.funcao = kFuncCancelamentoIdentif;
  m.terminal = terminal;
  m.empresa = "00000001";
  m.campoCartao = noCampoCartao ? 0 : -1;
  m.campos = {campo, "0"};
  std::vector<uint8_t> msg = terminal_pdv::MontaMensagem(m);
  // The header claims 7 bytes more than come (data length at 28).
  if (naoInterpretada) msg[28] = static_cast<uint8_t>(msg[28] + 7);
  return msg;
}

class LanvekMascara : public e2e::LanvekFixture {
 protected:
  void SetUp() override {
    std::string erro;
    ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;
  }
};

TEST_F(LanvekMascara, CartoesForaDoLeiauteSaemMascaradosNoAuditENoConsole) {
  struct Caso {
    const char* nome;
    std::string campo;
    std::string mascarado;  // in the audit record
    std::string console;    // in the console line
    bool naoInterpretada;
  } casos[] = {
      {"sentinela da trilha 2, sem Luhn", ";6062820000000001", ";606282******0001",
       ";606282******0001", false},
      {"sentinela e separador 'D'", ";8675587936348D9999", ";867558***6348D9999",
       ";867558***6348D9999", false},
      {"sentinela da trilha 1, sem separador", "%B6062820000000001", "%B606282******0001",
       "%B606282******0001", false},
      {"cartao colado a outros digitos", "R 7770006062820000000003 x",
       "R 7770006***********0003 x", "R 7770006***********0003 x", false},
      {"colado e seguido de '='", "00000160628200000000035=2912101",
       "000001*************0035=2912101", "000001*************0035=2912101", false},
      {"NSU, valor e data ficam", "NSU 050001 vl 000000010500 1217",
       "NSU 050001 vl 000000010500 1217", "NSU 050001 vl 000000010500 1217", false},
      {"estabelecimento fica", "estab 123456789012345", "estab 123456789012345",
       "estab 123456789012345", false},
      {"terminal e valor colados, sem janela de Luhn", "00000001050005000100",
       "00000001050005000100", "00000001050005000100", false},
      // The intake could not trust the layout: no run of 13 stays in its record. The
      // console line is printed from the request as the intake took it (its data cut to
      // what came), with the mask of a parsed message.
      {"nao interpretada: estabelecimento", "estab 123456789012345", "estab 123456*****2345",
       "estab 123456789012345", true},
      {"nao interpretada: cartao sem Luhn", "c 6062820000000001 f", "c 606282******0001 f",
       "c 6062820000000001 f", true},
  };
  // Every text fits the record of a received message (its first 64 bytes, by default).
  ConexaoTerminal t;
  Conecta(t);
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string terminal = "000000" + std::to_string(10 + n++);
    const size_t antes = Registros('2').size();
    ASSERT_TRUE(t.EnviaMensagem(Cancelamento(terminal, c.campo, c.naoInterpretada, false)));
    terminal_pdv::Resposta r;
    EXPECT_EQ(t.RecebeQuadro(r, kLimiteMs), Leitura::Quadro);

    const auto registros = Registros('2');
    ASSERT_EQ(registros.size(), antes + 1);
    const std::string registro = e2e::TextoDe(registros.back().dados);
    EXPECT_NE(registro.find(c.mascarado), std::string::npos) << registro;
    if (c.mascarado != c.campo) {
      EXPECT_EQ(registro.find(c.campo), std::string::npos) << registro;
    }

    ASSERT_TRUE(t.EnviaMensagem(Cancelamento(terminal, c.campo, c.naoInterpretada, true)));
    EXPECT_EQ(t.RecebeQuadro(r, kLimiteMs), Leitura::Quadro);
    const std::string linha = "Dados CANCELAMENTO_CREDITO_IDENTIF: " + c.console + "/";
    EXPECT_TRUE(e2e::Espera(
        [&] { return e2e::LeArquivo(lanvek_.Saida()).find(linha) != std::string::npos; },
        kLimiteMs))
        << e2e::LeArquivo(lanvek_.Saida());
  }
  // No line of the console holds the clear form of a card case.
  const std::string console = e2e::LeArquivo(lanvek_.Saida());
  for (const char* claro : {";6062820000000001", ";8675587936348D", "%B6062820000000001",
                            "6062820000000003"})
    EXPECT_EQ(console.find(claro), std::string::npos) << claro;
}

}  // namespace
