/*
 * Builds receipts from a transaction record, the company file and data passed beside the record,
 * then compares them line by line with the expected print. The fixture starts each test with an
 * approved credit sale on a 38-column printer; a test changes a few fields, calls the receipt
 * builder or one of its parts, and reads the item bytes back as text. The configuration and the
 * receipt data refer to the fixture's own company bytes and record, so a change made in a test
 * reaches the builder with no further step. The cases cover the module's own receipt, the reduced
 * ticket, the text sent by the host, and cancellations.
 */
#include "hipercard_module/receipts/comprovantes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "wire/servico_resposta.h"

namespace {

using Linhas = std::vector<std::string>;

// The receipt items as text lines; a separator reads as "/".
Linhas Le(std::span<const uint8_t> itens) {
  // Copies each text out of the items, so a caller may pass the bytes of a temporary receipt. Tags
  // other than the separator are not told apart: their data is read as a text line.
  Linhas out;
  LeitorServicos l(itens);
  ServicoResposta item;
  int rc;
  while ((rc = l.Proximo(item)) == 1) {
    if (item.tag == kServicoSeparador)
      out.push_back("/");
    else
      out.emplace_back(item.dados.begin(), item.dados.end());
  }
  // The loop also stops on a result other than 1 that is not the normal end, so a 0 here shows
  // that the items were well formed up to the last byte.
  EXPECT_EQ(rc, 0);
  return out;
}

std::string B(size_t n) { return std::string(n, ' '); }

// Gives the options word as eight hex digits with the width placed from bit 9 up: 38 << 9 is
// 0x4C00, so the text is "00004C00". The ninth char of the buffer is for the terminator.
std::string OpcoesLargura(unsigned largura) {
  char s[9];
  std::snprintf(s, sizeof s, "%08X", largura << 9);
  return s;
}

class Comprovantes : public ::testing::Test {
 protected:
  // The establishment number differs on purpose between the record (099999999999999) and the
  // receipt data (012345678901234), so the expected lines show which of the two a receipt prints.
  void SetUp() override {
    DefineLargura(38);
    DefineCabecalho({"LOJA EXEMPLO", "RUA DAS FLORES 100"});
    conf.empresaCarregada = true;
    conf.confEmpresa = confEmpresa;
    conf.mascaraCartao = 1;
    conf.ano = 2024;
    conf.mes = 6;
    conf.dia = 11;

    r.DefineTexto(kCampoTerminal, "PDV00001");
    r.DefineTexto(kCampoNsu, "004711");
    r.DefineTexto(kCampoNsuHost, "000012345");
    r.DefineByte(kCampoCodigoFuncao, '0');
    r.DefineTexto(kCampoCodigoProcessamento, "003000");
    r.DefineTexto(kCampoCodigoResposta, "00");
    r.DefineTexto(kCampoDataTransacao, "0611");
    r.DefineTexto(kCampoHoraTransacao, "143015");
    r.DefineTexto(kCampoCartao, "6062821234567890");
    r.DefineTexto(kCampoValor, "000000012345");
    r.DefineTexto(kCampoValidade, "2812");
    r.DefineTexto(kCampoCodigoAutorizacao, "001234");
    r.DefineTexto(kCampoEstabelecimento, "099999999999999");
    d.registro = &r;
    d.estabelecimento = "012345678901234";
    d.nomePortador = "JOAO SILVA";
  }
  // Copies the eight digits without their terminator, as the field has a fixed width and other
  // company bytes follow it.
  void DefineLargura(unsigned largura) {
    const std::string o = OpcoesLargura(largura);
    std::memcpy(confEmpresa.data() + kConfReciboPalavraOpcoes, o.data(), 8);
  }
  // The line count takes two bytes, the low one first. Lines lie at a fixed stride and are cut to
  // it; bytes past a shorter text are not cleared, so writing a short line over a longer one would
  // leave the old tail behind.
  void DefineCabecalho(const Linhas& linhas) {
    confEmpresa[kConfReciboNumLinhas] = static_cast<uint8_t>(linhas.size());
    confEmpresa[kConfReciboNumLinhas + 1] = 0;
    for (size_t i = 0; i < linhas.size(); ++i)
      std::memcpy(confEmpresa.data() + kConfReciboLinhas + i * kTamLinhaCabecalho,
                  linhas[i].data(), std::min(linhas[i].size(), kTamLinhaCabecalho));
  }
  // The two configured lines, then the five that the module adds itself. Tests use the size of
  // this list, 7, as the index of the first line after the header.
  Linhas Cabecalho() const {
    return {"LOJA EXEMPLO", "RUA DAS FLORES 100", "", B(13) + "HIPERCARD", "",
            B(7) + "COMPROVANTE DE OPERACAO", ""};
  }
  static Linhas Junta(Linhas a, const Linhas& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }

  std::array<uint8_t, kTamConfEmpresaRecibo> confEmpresa{};
  ConfiguracaoRecibo conf;
  RegistroLog r;
  DadosRecibo d;
};

// Shows how the fields are turned into print: expiry 2812 (year, month) reads 12/28, date 0611
// (month, day) takes its year from the configuration and reads 11/06/2024, the host NSU 000012345
// loses its leading zeros, and 000000012345 cents become 123,45 set to the right in 15 columns.
TEST_F(Comprovantes, VendaCreditoAprovadaCartaoMascarado) {
  const ItensRecibo itens = MontaItensRecibo(d, conf, TipoRecibo::kVenda0210, "", "0611");
  const Linhas esperado = Junta(Cabecalho(), {
      "HIPERCARD - 606282******7890 - 12/28",
      "",
      "012345678901234",
      "",
      "PDV = PDV00001      NSU = 12345  ONL-D",
      "11/06/2024  14:30:15  AUTORIZ.=   1234",
      "VENDA CREDITO A VISTA",
      "",
      B(7) + "VALOR VENDA:  " + B(9) + "123,45",
      "",
      "",
      "RECONHECO E PAGAREI IMPORTANCIA ACIMA",
      "",
      "",
      "",
      std::string(38, '_'),
      "",
      B(14) + "JOAO SILVA",
      "",
      B(8) + "CONFIRA A ASSINATURA",
      B(31) + "(Zelto)",
  });
  EXPECT_EQ(Le(itens.impressao), esperado);
  // The first byte counts what follows it: the letter and 12 digits make 13, so the whole item
  // takes 14 bytes. The digits begin with the date 0611 and the module's own NSU 004711, not the
  // host's.
  const std::vector<uint8_t> z = {13, 'Z', '0', '6', '1', '1', '0', '0', '4', '7', '1', '1', '5', '1'};
  EXPECT_EQ(itens.servicoZ, z);
  EXPECT_TRUE(itens.servicoU.empty());
}

// 999999999999 cents plus a fee of 100 give 1000000000099, which fits neither 32 bits nor the 12
// digits of the field. An amount longer than its 15 columns widens the line rather than losing
// digits.
TEST_F(Comprovantes, TaxaValorAlemDe32BitsCartaoENomeLongos) {
  conf.mascaraCartao = 0;
  r.DefineTexto(kCampoValor, "999999999999");
  r.DefineTexto(kCampoTaxaServico, "100");
  r.DefineTexto(kCampoCartao, "1234567890123456789012345");  // 25 digits
  r.DefineTexto(kCampoValidade, "");
  r.DefineTexto(kCampoCodigoAutorizacao, "");
  d.nomePortador = std::string(40, 'N');
  const Linhas l = Le(MontaItensRecibo(d, conf, TipoRecibo::kVenda0210, "", "0611").impressao);
  const Linhas cab = Cabecalho();
  ASSERT_GT(l.size(), cab.size() + 10);
  // The card stops at 19 digits, and with no expiry the dash before it goes too. Five lines
  // further on, the empty authorization code likewise takes its label away.
  EXPECT_EQ(l[cab.size()], "HIPERCARD - 1234567890123456789");
  EXPECT_EQ(l[cab.size() + 5], "11/06/2024  14:30:15");
  auto tem = [&](const std::string& s) { return std::find(l.begin(), l.end(), s) != l.end(); };
  EXPECT_TRUE(tem(B(7) + "VALOR VENDA:  " + "9.999.999.999,99"));
  EXPECT_TRUE(tem(B(7) + "VALOR TAXA :  " + B(11) + "1,00"));
  EXPECT_TRUE(tem(B(7) + "VALOR FINAL:  " + "10.000.000.000,99"));
  EXPECT_TRUE(tem(std::string(38, 'N')));
}

// Masking keeps the first six and last four digits. Ten digits leave no middle to hide and stay
// whole, eleven hide one, and thirty come out 19 long: 6 + 9 stars + 4.
TEST_F(Comprovantes, MascaraDoCartao) {
  EXPECT_EQ(MascaraNumCartao("6062821234567890", 1), "606282******7890");
  EXPECT_EQ(MascaraNumCartao("1234567890", 1), "1234567890");
  EXPECT_EQ(MascaraNumCartao("12345678901", 1), "123456*8901");
  EXPECT_EQ(MascaraNumCartao("6062821234567890", 0), "6062821234567890");
  EXPECT_EQ(MascaraNumCartao(std::string(30, '9'), 1), "999999*********9999");
}

// The kind of sale being cancelled travels in the receipt data, here 003010. Unlike a sale, a
// cancellation asks for no signature: the closing text takes the place of the promise to pay, the
// signature line and the holder's name.
TEST_F(Comprovantes, CancelamentoAprovado0410) {
  r.DefineByte(kCampoCodigoFuncao, '6');
  r.DefineTexto(kCampoCodigoProcessamento, "200030");
  r.DefineTexto(kCampoParcelas, "03");
  r.DefineTexto(kCampoDocumentoCancelado, "000012300");
  d.codigoProcessamentoVendaCancelada = "003010";
  const ItensRecibo itens =
      MontaItensRecibo(d, conf, TipoRecibo::kCancelamento0410, "", "0611");
  const Linhas esperado = Junta(Cabecalho(), {
      "HIPERCARD - 606282******7890 - 12/28",
      "",
      "012345678901234",
      "",
      "PDV = PDV00001      NSU = 12345  ONL-D",
      "11/06/2024  14:30:15  AUTORIZ.=   1234",
      "ESTORNO VENDA CREDITO FIN. LOJ.",
      "EM 03 PARCELAS DA TRANS. 000012300",
      "",
      B(7) + "VALOR VENDA:  " + B(9) + "123,45",
      "",
      "",
      "A TRANSACAO INDICADA NESTE DOCUMENTO",
      "FICA CANCELADA.",
      "",
      B(31) + "(Zelto)",
  });
  EXPECT_EQ(Le(itens.impressao), esperado);
  EXPECT_EQ(itens.servicoZ.size(), 14u);
}

// A response other than "00", here "05", prints nothing, even when the host sent a receipt text of
// its own.
TEST_F(Comprovantes, RecusadaSemLinhasNemZ) {
  r.DefineTexto(kCampoCodigoResposta, "05");
  EXPECT_TRUE(MontaItensRecibo(d, conf, TipoRecibo::kVenda0210, "Fxx@", "0611").impressao.empty());
  EXPECT_TRUE(MontaItensRecibo(d, conf, TipoRecibo::kVenda0210, "", "0611").servicoZ.empty());
  // The separator goes in whatever the response, as the terminal expects two parts.
  conf.habilitaTicketReduzido = 1;
  EXPECT_EQ(Le(MontaItensRecibo(d, conf, TipoRecibo::kVenda0210, "", "0611").impressao),
            Linhas{"/"});
}

// The short ticket shows a single total, 123,45 + 0,55 = 124,00, and processing code 003020
// selects the "FIN. ADM." wording.
TEST_F(Comprovantes, ReduzidoESeparadorAntesDoCompleto) {
  conf.habilitaTicketReduzido = 1;
  r.DefineTexto(kCampoCodigoProcessamento, "003020");
  r.DefineTexto(kCampoParcelas, "03");
  r.DefineTexto(kCampoTaxaServico, "55");
  const Linhas l = Le(MontaItensRecibo(d, conf, TipoRecibo::kVenda0210, "", "0611").impressao);
  const Linhas reduzido = {
      "HIPERCARD - 606282******7890 - 12/28",
      "AUT:1234 NSU:12345 VLR: 124,00",
      "VENDA CREDITO FIN. ADM. EM 03 PARCELAS",
      "ESTAB: 012345678901234         (Zelto)",
      "/",
  };
  ASSERT_GT(l.size(), reduzido.size());
  EXPECT_EQ(Linhas(l.begin(), l.begin() + 5), reduzido);
  // The full receipt starts right after the separator, with its header.
  EXPECT_EQ(l[5], "LOJA EXEMPLO");
}

// The leading F marks the host text and is not printed; each @ ends a line, so two in a row leave
// a blank one. The 60 letters are split at the width into 38 and 22. The module's header still
// comes first and the Z item is still produced.
TEST_F(Comprovantes, ReciboDoHostCortadoNaLargura) {
  const std::string sessenta(60, 'L');
  const ItensRecibo itens =
      MontaItensRecibo(d, conf, TipoRecibo::kVenda0210, "FPRIMEIRA@" + sessenta + "@@FIM", "0611");
  const Linhas esperado = Junta(Cabecalho(), {"PRIMEIRA", std::string(38, 'L'),
                                              std::string(22, 'L'), "", "FIM"});
  EXPECT_EQ(Le(itens.impressao), esperado);
  EXPECT_EQ(itens.servicoZ.size(), 14u);
}

// Only a first line wider than the paper rejects the host text; later lines are split instead, as
// the previous test shows. A lone F is accepted.
TEST_F(Comprovantes, LargurasQueNaoServemAoReciboDoHost) {
  struct Caso {
    unsigned largura;
    std::string campo62;
    bool usado;
  } casos[] = {
      {38, "F" + std::string(39, 'A') + "@B", false},  // first line wider
      {0, "F@@B", false},                               // no width: cannot be split
      {0, "F", false},
      {38, "X@B", false},                               // not a receipt text
      {38, "F", true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.campo62);
    DefineLargura(c.largura);
    BufferImpressao buf;
    EXPECT_EQ(MontaTicketHost(buf, d, conf, c.campo62), c.usado);
    if (!c.usado) {
      // A refusal must leave the buffer empty, or part of the host's text would be printed ahead
      // of the module's receipt.
      EXPECT_EQ(buf.Tamanho(), 0u);
      // The module's own receipt is printed instead.
      const Linhas l = Le(MontaItensRecibo(d, conf, TipoRecibo::kVenda0210, c.campo62, "0611")
                              .impressao);
      // The footer stays at column 31 even in the cases of width zero: the module's own layout
      // does not shrink with the configured width.
      EXPECT_EQ(l.back(), B(31) + "(Zelto)");
    }
  }
}

TEST_F(Comprovantes, LarguraAbsurdaEEstreita) {
  // Width 255: pieces are cut to what one item holds; nothing overruns.
  DefineLargura(255);
  BufferImpressao buf;
  // The first line is exactly as wide as the paper, so it is accepted. It is still longer than one
  // item can carry, and one W is left over for the last item.
  ASSERT_TRUE(MontaTicketHost(buf, d, conf, "F" + std::string(255, 'W')));
  Linhas l = Le(buf.Itens());
  EXPECT_EQ(l[l.size() - 2], std::string(kMaxLinhaImpressao, 'W'));
  EXPECT_EQ(l.back(), "W");
  // Width 12: the header lines are cut to 20 characters, the host lines to 12.
  DefineLargura(12);
  DefineCabecalho({"UMA LINHA DE CABECALHO BEM LONGA"});
  buf.Limpa();
  // The first line has 10 characters and passes the width check; the second has 16 and is split
  // into 12 and 4.
  ASSERT_TRUE(MontaTicketHost(buf, d, conf, "FABCDEFGHIJ@ABCDEFGHIJKLMNOP"));
  l = Le(buf.Itens());
  EXPECT_EQ(l.front(), "UMA LINHA DE CABECAL");
  EXPECT_EQ(Linhas(l.end() - 3, l.end()), (Linhas{"ABCDEFGHIJ", "ABCDEFGHIJKL", "MNOP"}));
}

// A count of 0xFFFF is held to the maximum number of header lines, plus the five fixed ones. The
// fill leaves no terminator between lines, so it is the width passed in that ends each at 38.
TEST_F(Comprovantes, CabecalhoNaoPassaDoArquivoDaEmpresa) {
  confEmpresa[kConfReciboNumLinhas] = 0xFF;
  confEmpresa[kConfReciboNumLinhas + 1] = 0xFF;
  std::fill(confEmpresa.begin() + kConfReciboLinhas, confEmpresa.end(), 'H');
  BufferImpressao buf;
  CabecalhoTicket(buf, conf, 38);
  const Linhas l = Le(buf.Itens());
  ASSERT_EQ(l.size(), kMaxLinhasCabecalho + 5);
  EXPECT_EQ(l[0], std::string(38, 'H'));
  // A short company file reads as zeros past its end.
  conf.confEmpresa = std::span(confEmpresa).first(kConfReciboLinhas + 10);
  buf.Limpa();
  CabecalhoTicket(buf, conf, 38);
  // Ten letters remain in the shortened file, and the zeros read after them end the line.
  EXPECT_EQ(Le(buf.Itens())[0], std::string(10, 'H'));
  conf.empresaCarregada = false;
  buf.Limpa();
  CabecalhoTicket(buf, conf, 38);
  EXPECT_EQ(buf.Tamanho(), 0u);
}

// This receipt takes the establishment from the record, not from the receipt data, and the fee
// from the cancelled sale: 123,45 + 1,55 = 125,00. Date 1215 lies after today's 0611, so the year
// steps back to 2023.
TEST_F(Comprovantes, CancelamentoJaFeito) {
  r.DefineByte(kCampoCodigoFuncao, '7');
  r.DefineTexto(kCampoCodigoProcessamento, "200030");
  r.DefineTexto(kCampoDocumentoCancelado, "000012300");
  r.DefineTexto(kCampoDataTransacao, "1215");  // later in the year than today: last year
  d.codigoProcessamentoVendaCancelada = "003000";
  d.taxaVendaCancelada = "155";
  BufferImpressao buf;
  // This line must not show up in the result: the builder empties the buffer before it writes,
  // which also lets the second call below reuse it.
  buf.IncluiLinhaImpressao("antes");
  MontaTicketCancelamentoFeito(buf, d, conf);
  const Linhas esperado = Junta(Cabecalho(), {
      "HIPERCARD- 606282******7890 - 12/28",
      "",
      "099999999999999",
      "",
      "PDV = PDV00001      NSU = 12345  ONL-X",
      "15/12/2023  14:30:15  AUTORIZ.=   1234",
      "ESTORNO CREDITO DA TRANS. 000012300",
      B(5) + "VALOR VENDA  :  " + B(9) + "123,45",
      B(5) + "VALOR TAXA :  " + B(11) + "1,55",
      B(5) + "VALOR FINAL  :  " + B(9) + "125,00",
      "",
      "A TRANSACAO INDICADA NESTE DOCUMENTO",
      "FICA CANCELADA.",
      "",
      B(16) + "TRANSACAO JA CANCELADA",
      "",
      B(31) + "(Zelto)",
  });
  EXPECT_EQ(Le(buf.Itens()), esperado);
  // A day not later than today is this year's.
  r.DefineTexto(kCampoDataTransacao, "0611");
  MontaTicketCancelamentoFeito(buf, d, conf);
  EXPECT_EQ(Le(buf.Itens())[Cabecalho().size() + 5].substr(0, 10), "11/06/2024");
}

// With every bit set the width reads 255, so it is eight bits wide and the neighbouring option
// bits do not leak into it. With no company loaded it is 0, the width at which a host text is
// refused.
TEST_F(Comprovantes, LarguraDaPalavraDeOpcoes) {
  EXPECT_EQ(LarguraTicket(conf), 38u);
  std::memcpy(confEmpresa.data() + kConfReciboPalavraOpcoes, "FFFFFFFF", 8);
  EXPECT_EQ(LarguraTicket(conf), 255u);
  conf.empresaCarregada = false;
  EXPECT_EQ(LarguraTicket(conf), 0u);
}

}  // namespace
