// Establishment data query and establishment transaction through the intake, with the
// machine-number files on a temporary root, and the 'A' item of their replies.
#include "tests/terminal_manager/intake/intake_util.h"

#include "basico/os2/tempo.h"
#include "terminal_manager/companies/estabelecimento.h"

namespace intake_teste {
namespace {

const std::string z(1, '\0');
const std::string kVisanet29 = "V2345678901234567890123456789";

class Estabelecimento : public RecepcaoTest {
 protected:
  void SetUp() override {
    RecepcaoTest::SetUp();
    LigaModulos();
    // The rewritten transactions below are a debit (0x38) and a credit (0x30) sale of the
    // fixture's card: both kinds of range route it to network 5.
    auto faixas = std::make_shared<TabFaixasBin>();
    IncluiFaixaBin(kBinCredito, *faixas, "4012", 5);
    IncluiFaixaBin(kBinDebito, *faixas, "4012", 5);
    contextoBins_.binsDinamicos.Publica(faixas);
    // "0123456789" -> 159dh; "1111111111" -> 22222.
    raiz_.Escreve("config/visanet/159dh.ini",
                  "[0123456789]\r\nSituacaoEstabelecimento=1\r\nDadosVisanet=" + kVisanet29 +
                      "\r\nDadosUsuario=USUARIO1\r\nEmpresaZelto=LOJA0001\r\n"
                      "[0123456798]\r\nSituacaoEstabelecimento=0\r\nDadosVisanet=" + kVisanet29 +
                      "\r\nEmpresaZelto=LOJA0002\r\n");
    raiz_.Escreve("config/visanet/22222.ini",
                  "[1111111111]\r\nDadosVisanet=" + kVisanet29 + "\r\nEmpresaZelto=LOJA0003\r\n"
                  "[1111111120]\r\nSituacaoEstabelecimento=1\r\nDadosVisanet=" + kVisanet29 +
                      "\r\nEmpresaZelto=../LOJA0\r\n");
  }
  std::optional<Resposta> Pede(std::string_view empresa, const std::string& dados) {
    transporte_.respostas.clear();
    modulosDespacho_.pedidos.clear();
    Recebe(Mensagem(kClasseTransacao, kFuncServicos, empresa, "00000011", dados));
    if (transporte_.respostas.empty()) return std::nullopt;
    return transporte_.respostas.back();
  }
};

TEST(ChaveMaquineta, SomaDosParesEmBase36) {
  EXPECT_EQ(ChaveArquivoMaquineta("0123456789"), "159dh");
  EXPECT_EQ(ChaveArquivoMaquineta("9999999999"), "iiiii");
  // Whatever the terminal sends, the file name holds only digits and letters.
  EXPECT_EQ(ChaveArquivoMaquineta("../..////"), "sttu");
}

TEST_F(Estabelecimento, ConsultaDosQuatroEstados) {
  struct Caso {
    const char* numero;
    std::string item1, item2;
  } casos[] = {
      {"0123456789", "00LOJA0001USUARIO1", kVisanet29},
      {"0123456798", "02LOJA0002", kVisanet29},
      {"0123456780", "01********", ""},  // key 159d8: no file
      {"1111111111", "01********", ""},  // no "SituacaoEstabelecimento"
      {"1111111120", "03********", ""},  // "EmpresaZelto" is no company code
      {"0211111111", "01********", ""},  // key 22222, no section
  };
  for (const Caso& c : casos) {
    const auto r = Pede("00000001", "10" + z + "0" + z + c.numero + z);
    ASSERT_TRUE(r.has_value()) << c.numero;
    EXPECT_EQ(r->classe(), 0) << c.numero;
    EXPECT_EQ(r->Item('1'), c.item1) << c.numero;
    EXPECT_EQ(r->Item('2'), c.item2) << c.numero;
  }
  auto r = Pede("00000001", "10" + z + "1" + z + "0123456789" + z);
  EXPECT_EQ(r->TextoD(), "Rede Invalida");
  EXPECT_EQ(r->CodigoH(), "S1");
  r = Pede("00000001", "10" + z + "0" + z + "012345678" + z);
  EXPECT_EQ(r->TextoD(), "Numero maquineta invalido");
  EXPECT_EQ(r->classe(), kClasseTransacao);
}

TEST_F(Estabelecimento, TransacaoRecusada) {
  const std::string cod15 = "123456789012345";
  struct Caso {
    const char* empresa;
    std::string dados;
    const char* texto;
  } casos[] = {
      {"********", "20" + z + "6" + z + "0" + z + cod15 + z + "48" + z, "Rede Invalida"},
      {"********", "20" + z + "5" + z + "2" + z + cod15 + z + "48" + z, "Sub-funcao invalida"},
      {"********", "20" + z + "5" + z + "0" + z + cod15.substr(1) + z + "48" + z,
       "Codigo estab. invalido"},
      {"00000001", "20" + z + "4" + z + "0" + z + "0123456789" + z + "48" + z,
       "Numero empresa invalido"},
      {"********", "20" + z + "4" + z + "0" + z + "5555555555" + z + "48" + z,
       "Numero maquineta invalido"},
      {"********", "20" + z + "4" + z + "0" + z + "1111111120" + z + "48" + z,
       "Numero maquineta invalido"},  // "EmpresaZelto" must be a company code
      {"********", "20" + z + "5" + z + "1" + z + cod15 + z + "49" + z, "Funcao Zelto invalida"},
  };
  for (const Caso& c : casos) {
    const auto r = Pede(c.empresa, c.dados);
    ASSERT_TRUE(r.has_value()) << c.texto;
    EXPECT_EQ(r->TextoD(), c.texto);
    EXPECT_EQ(r->classe(), kClasseTransacao) << c.texto;
    EXPECT_TRUE(modulosDespacho_.pedidos.empty()) << c.texto;
  }
}

TEST_F(Estabelecimento, TransacaoReescritaVaiAoDespacho) {
  // Network 4, function 0x38: the machine's company, card field at offset 4.
  EXPECT_FALSE(Pede("********", "20" + z + "4" + z + "1" + z + "0123456789" + z + "56" + z +
                                     "1234" + "4012888888881881" + z).has_value());
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
  const std::vector<uint8_t>& m = modulosDespacho_.pedidos[0].msg;
  EXPECT_EQ(m[kPosCodigoFuncao], 0x38);
  EXPECT_EQ(pdv_teste::Texto(std::span(m).subspan(kPosEmpresa, 8)), "LOJA0001");
  EXPECT_EQ(wire::LeI16(m, kPosCampoCartao), 4);
  EXPECT_EQ(pdv_teste::Texto(std::span(m).subspan(kPosDados)), "12344012888888881881" + z);
  EXPECT_EQ(wire::LeU16(m, kPosTamDados), m.size() - kPosDados);
  const SessaoPdv& s = *modulosDespacho_.pedidos[0].sessao;
  EXPECT_EQ(s.flagsResposta & 0x01, 1u);
  EXPECT_EQ(pdv_teste::Texto(s.empresa), "LOJA0001");

  // Network 5, function 0x30: company "00000000", the establishment code after an empty
  // field, card field after the new first field.
  const std::string cod15 = "123456789012345";
  EXPECT_FALSE(Pede("********", "20" + z + "5" + z + "0" + z + cod15 + z + "48" + z + "100" + z +
                                     "4012888888881881" + z).has_value());
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
  const std::vector<uint8_t>& m5 = modulosDespacho_.pedidos[0].msg;
  EXPECT_EQ(m5[kPosCodigoFuncao], 0x30);
  EXPECT_EQ(pdv_teste::Texto(std::span(m5).subspan(kPosEmpresa, 8)), "00000000");
  EXPECT_EQ(wire::LeI16(m5, kPosCampoCartao), 4);
  EXPECT_EQ(pdv_teste::Texto(std::span(m5).subspan(kPosDados)),
            "100" + z + "4012888888881881" + z + z + "CMAQ:" + cod15 + z);
}

// A reply of the module: header, 'D' and optionally an 'H' of `tamH` bytes numbered
// 'a', 'b', ... so that each position shows where it went.
std::vector<uint8_t> RespostaModulo(uint8_t classe, size_t tamH) {
  std::string h;
  for (size_t i = 0; i < tamH; ++i) h.push_back(static_cast<char>(i < 10 ? '0' + i : 'A' + (i - 10) % 26));
  std::vector<uint8_t> dados;
  (void)AcrescentaServico(dados, kServicoTexto, wire::ComoBytes(std::string_view("APROVADA")));
  if (tamH > 0) (void)AcrescentaServico(dados, kServicoResultado, wire::ComoBytes(h));
  std::vector<uint8_t> msg;
  EXPECT_EQ(MontaMensagemPdv(CamposPdv(classe, 0x38, "LOJA0001", "00000011", kVersao0205), dados, msg),
            kMsgOk);
  return msg;
}

TEST(ServicoA, BytesDoItemA) {
  DefineRelogioZelto([] { return time_t{1767268800}; });  // 2026-01-01 12:00 UTC
  SessaoPdv sessao;
  std::vector<uint8_t> r = RespostaModulo(0, 85);
  const size_t antes = r.size();
  AcrescentaServicoA(r, sessao);
  ASSERT_EQ(r.size(), antes + 45);
  EXPECT_EQ(wire::LeU16(r, kPosTamDados), r.size() - kPosDados);
  EXPECT_EQ(pdv_teste::Texto(std::span(r).subspan(kPosEmpresa, 8)), "********");
  EXPECT_EQ(r[antes], 44);
  EXPECT_EQ(r[antes + 1], 'A');
  // class "00", '0', H 0-1, H 36-41, year, H 2-5, H 6-11, H 77-82, "000", H 12-20, H 83-84.
  EXPECT_EQ(pdv_teste::Texto(std::span(r).subspan(antes + 2)),
            "00" "0" "01" "ABCDEF" "26" "2345" "6789AB" "PQRSTU" "000" "CDEFGHIJK" "VW");

  r = RespostaModulo(0xFF, 85);
  AcrescentaServicoA(r, sessao);
  EXPECT_EQ(pdv_teste::Texto(std::span(r).subspan(r.size() - 43, 2)), "ff");
  DefineRelogioZelto(nullptr);

  // An 'H' shorter than 85 bytes, or none: only the company code changes.
  for (size_t tamH : {size_t{84}, size_t{0}}) {
    r = RespostaModulo(0, tamH);
    std::vector<uint8_t> esperado = r;
    std::copy_n("********", 8, esperado.begin() + kPosEmpresa);
    AcrescentaServicoA(r, sessao);
    EXPECT_EQ(r, esperado) << tamH;
  }
}

}  // namespace
}  // namespace intake_teste
