/*
 * Turns raw log records into the texts the report shows and checks field extraction, record
 * validity, a few classifiers and the hiding of card numbers. The record tests start from what
 * RegistroTeste builds, overwrite bytes at fixed offsets with Poe or DefineByte, and then compare
 * the extracted text and the returned flag. The card tests scramble the number before anything
 * else, because restoring, masking and display are all checked from the scrambled field. Three of
 * the five tests run over tables of cases.
 */
#include "report/log/campos_registro.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "txlog/embaralha.h"
#include "report/log/cartao.h"
#include "tests/report/registro_util.h"

namespace {

// The multi-company edition's rules of the extractors that take the edition.
bool ParcelasQuorvin(const RegistroLog& r, CamposRegistro& c) { return ExtraiNumParcelas(r, c); }
// The table's std::function passes two arguments, and a default argument is filled in only by a
// direct call. These extractors therefore go into the rows through a wrapper rather than by their
// own names.
bool TaxaQuorvin(const RegistroLog& r, CamposRegistro& c) { return ExtraiTaxaServico(r, c); }

// Zeroes the whole field, so that a text shorter than the standard record's is not followed by
// leftover characters: "ABC1234" must be seen as seven characters, not eight. It relies on Campo
// giving access to the record's own bytes, since both iterators must belong to the same storage.
void Limpa(RegistroLog& r, CampoLog c) {
  std::fill(r.Campo(c).begin(), r.Campo(c).end(), uint8_t{0});
}

// One row: prepara changes a fresh standard record, extrai reads it, and the outcome is checked
// twice, as a text and as a flag.
struct Caso {
  const char* nome;
  std::function<void(RegistroLog&)> prepara;
  std::function<bool(const RegistroLog&, CamposRegistro&)> extrai;
  // A pointer to member lets one loop check extractors that fill different fields. The two fee
  // rows need it even with the same extractor: function code 49 sends the amount to TaxaEmbarque
  // instead of TextoTaxaServico.
  std::string CamposRegistro::*texto;
  const char* esperado;
  // The extractor's return value, which the text alone does not tell. An unreadable amount gives
  // blanks and still returns true, while an unreadable company gives question marks and returns
  // false.
  bool valido;
};

}  // namespace

// Unreadable, empty and well-formed input for each extractor. Amounts are in cents, so
// "0000000012345" reads 123,45, and the posting date is stored month first, so "1231" reads 31/12.
// In the phone row, 11987654321 becomes (11)987****2: four digits are hidden, the tenth is kept
// and the eleventh does not appear.
TEST(CamposRegistro, Extratores) {
  // Several rows change only the network or the function code, because the same bytes read
  // differently under them. On network 5 the card is masked in the credit row but shown whole with
  // function code 32. On network 107 the leading letter of the card field picks the layout: F
  // gives a CPF, J a CNPJ.
  const Caso casos[] = {
      {"empresa minuscula", [](RegistroLog& r) { Poe(r, 185, "abc12345"); }, ExtraiEmpresa,
       &CamposRegistro::TextoEmpresa, "ABC12345", true},
      {"empresa de 7", [](RegistroLog& r) { Limpa(r, kCampoEmpresa); Poe(r, 185, "ABC1234"); },
       ExtraiEmpresa, &CamposRegistro::TextoEmpresa, "????????", false},
      {"empresa de 9", [](RegistroLog& r) { Poe(r, 185, "ABC123456"); }, ExtraiEmpresa,
       &CamposRegistro::TextoEmpresa, "????????", false},
      {"nsu host 123", [](RegistroLog& r) { Limpa(r, kCampoNsuHost); Poe(r, 19, "123"); },
       ExtraiNsuHost, &CamposRegistro::TextoNsuHost, "000000123", true},
      {"nsu host vazio", [](RegistroLog& r) { Limpa(r, kCampoNsuHost); }, ExtraiNsuHost,
       &CamposRegistro::TextoNsuHost, "", true},
      {"nsu host 12A", [](RegistroLog& r) { Limpa(r, kCampoNsuHost); Poe(r, 19, "12A"); },
       ExtraiNsuHost, &CamposRegistro::TextoNsuHost, "????????  ", false},
      {"hora", [](RegistroLog&) {}, ExtraiHora, &CamposRegistro::TextoHora, "09:30:15", true},
      {"hora vazia", [](RegistroLog& r) { Limpa(r, kCampoHoraTransacao); }, ExtraiHora,
       &CamposRegistro::TextoHora, "  :  :  ", true},
      {"hora 0930", [](RegistroLog& r) { Limpa(r, kCampoHoraTransacao); Poe(r, 50, "0930"); },
       ExtraiHora, &CamposRegistro::TextoHora, "0930", true},
      {"resposta 00 rede 4", [](RegistroLog& r) { r.DefineByte(kCampoRede, 4); },
       ExtraiCodigoResposta, &CamposRegistro::TextoResposta, "", true},
      {"resposta 05", [](RegistroLog& r) { Poe(r, 38, "05"); }, ExtraiCodigoResposta,
       &CamposRegistro::TextoResposta, "05", true},
      {"resposta 0P1 rede 125", [](RegistroLog& r) { r.DefineByte(kCampoRede, 125); Poe(r, 38, "0P1"); },
       ExtraiCodigoResposta, &CamposRegistro::TextoResposta, "0P1", true},
      {"resposta ilegivel", [](RegistroLog& r) { Poe(r, 38, "0_"); }, ExtraiCodigoResposta,
       &CamposRegistro::TextoResposta, "?", false},
      {"avs", [](RegistroLog& r) { r.DefineByte(kCampoCodigoFuncao, 22); Poe(r, 210, "XY"); },
       ExtraiCodigoResposta, &CamposRegistro::TextoResposta, "XY", true},
      {"cartao credito rede 5",
       [](RegistroLog& r) { r.DefineByte(kCampoRede, 5); Poe(r, 57, "4111111111111111"); },
       ExtraiCartao, &CamposRegistro::TextoCartao, "411111******1111", true},
      {"cartao debito rede 5",
       [](RegistroLog& r) { r.DefineByte(kCampoRede, 5); r.DefineByte(kCampoCodigoFuncao, 32); Poe(r, 57, "4111111111111111"); },
       ExtraiCartao, &CamposRegistro::TextoCartao, "4111111111111111", true},
      {"cheque", [](RegistroLog& r) { Limpa(r, kCampoCartao); Poe(r, 57, "B0012345678"); },
       ExtraiCartao, &CamposRegistro::TextoCartao, "0012345678", true},
      {"cartao com letra", [](RegistroLog& r) { Poe(r, 60, "X"); }, ExtraiCartao,
       &CamposRegistro::TextoCartao, "????????  ", false},
      {"celular", [](RegistroLog& r) { r.DefineByte(kCampoCodigoFuncao, 203); Limpa(r, kCampoCartao); Poe(r, 57, "11987654321"); },
       ExtraiCartao, &CamposRegistro::TextoCartao, "(11)987****2", true},
      {"celular curto", [](RegistroLog& r) { r.DefineByte(kCampoCodigoFuncao, 203); Limpa(r, kCampoCartao); Poe(r, 57, "119"); },
       ExtraiCartao, &CamposRegistro::TextoCartao, "(11)9****", true},
      {"rede 107 sem cartao", [](RegistroLog& r) { r.DefineByte(kCampoRede, 107); r.DefineByte(kCampoIndicador2, 'F'); },
       ExtraiCartao, &CamposRegistro::TextoCartao, "", true},
      {"cpf", [](RegistroLog& r) { r.DefineByte(kCampoRede, 107); Limpa(r, kCampoCartao); Poe(r, 57, "F12345678901"); },
       ExtraiCpfCnpj, &CamposRegistro::TextoCpfCnpj, "123456789-01", true},
      {"cnpj", [](RegistroLog& r) { r.DefineByte(kCampoRede, 107); Limpa(r, kCampoCartao); Poe(r, 57, "J12345678000195"); },
       ExtraiCpfCnpj, &CamposRegistro::TextoCpfCnpj, "12345678/0001-95", true},
      {"lancamento 1231", [](RegistroLog& r) { Poe(r, 141, "1231"); }, ExtraiDataLancamento,
       &CamposRegistro::TextoDataLancamento, "31/12", true},
      {"lancamento 0000", [](RegistroLog& r) { Poe(r, 141, "0000"); }, ExtraiDataLancamento,
       &CamposRegistro::TextoDataLancamento, "", true},
      {"lancamento 12/3", [](RegistroLog& r) { Poe(r, 141, "12/3"); }, ExtraiDataLancamento,
       &CamposRegistro::TextoDataLancamento, "?????", false},
      {"valor", [](RegistroLog& r) { Poe(r, 112, "0000000012345"); }, ExtraiValor,
       &CamposRegistro::TextoValor, "          123,45", true},
      {"valor zero", [](RegistroLog& r) { Poe(r, 112, "0000000000000"); }, ExtraiValor,
       &CamposRegistro::TextoValor, "                ", true},
      {"valor ilegivel", [](RegistroLog& r) { Poe(r, 112, "00000000A0000"); }, ExtraiValor,
       &CamposRegistro::TextoValor, "                ", true},
      {"parcelas 0", [](RegistroLog& r) { Poe(r, 130, "0"); }, ParcelasQuorvin,
       &CamposRegistro::TextoParcelas, "", true},
      {"parcelas 03", [](RegistroLog& r) { Poe(r, 130, "03"); }, ParcelasQuorvin,
       &CamposRegistro::TextoParcelas, "03", true},
      {"parcelas 1X", [](RegistroLog& r) { Poe(r, 130, "1X"); }, ParcelasQuorvin,
       &CamposRegistro::TextoParcelas, "??", false},
      {"taxa de servico", [](RegistroLog& r) { Poe(r, 93, "0000000150"); }, TaxaQuorvin,
       &CamposRegistro::TextoTaxaServico, "1,50", true},
      {"taxa de embarque", [](RegistroLog& r) { r.DefineByte(kCampoCodigoFuncao, 49); Poe(r, 93, "2500"); },
       TaxaQuorvin, &CamposRegistro::TaxaEmbarque, "25,00", true},
      {"autorizacao texto", [](RegistroLog& r) { r.DefineByte(kCampoRede, 1); r.DefineByte(kCampoCodigoFuncao, 116); Poe(r, 82, "LIBERADO-7"); },
       ExtraiCodigoAutorizacao, &CamposRegistro::TextoAutorizacao, "LIBERADO-7", true},
      {"autorizacao ilegivel", [](RegistroLog& r) { Poe(r, 133, "A-1"); }, ExtraiCodigoAutorizacao,
       &CamposRegistro::TextoAutorizacao, "??????", false},
  };
  for (const Caso& c : casos) {
    // Built anew for each row, because prepara overwrites bytes that the next row expects to find
    // in their standard state.
    RegistroLog r = RegistroTeste();
    c.prepara(r);
    // Also new for each row: several rows expect an empty text, and a value left by the row before
    // would spoil them.
    CamposRegistro campos;
    EXPECT_EQ(c.extrai(r, campos), c.valido) << c.nome;
    // The member access binds tighter than the pointer-to-member operator, so this reads the field
    // of campos that c.texto selects.
    EXPECT_EQ(campos.*c.texto, c.esperado) << c.nome;
  }
}

// Runs the whole extraction three times over the same record, damaging it a little more each time,
// to separate an unreadable field that is tolerated from one that rejects the record.
TEST(CamposRegistro, ValidadeDoRegistroEContagem) {
  // Set to zero here and handed to all three calls; it is still 0 after the first and reaches 1
  // with the rejected record.
  int32_t invalidos = 0;
  CamposRegistro c;
  RegistroLog r = RegistroTeste();
  EXPECT_TRUE(ExtraiCamposRegistro(r, c, invalidos));
  EXPECT_EQ(c.TextoTerminal, "PDV00001");
  // The trailing blank is part of the expected text.
  EXPECT_EQ(c.TextoEstado, "EFETUADA ");
  EXPECT_EQ(c.TextoCodigoTransacao, "CMPCTCRM");
  EXPECT_EQ(c.CartaoAlinhado, "       6062820000000003");
  EXPECT_EQ(invalidos, 0);

  Poe(r, 133, "A-1");  // only the authorisation code is unreadable: still valid
  EXPECT_TRUE(ExtraiCamposRegistro(r, c, invalidos));
  EXPECT_EQ(c.TextoAutorizacao, "??????");
  // A letter inside the processing code rejects the record. The authorisation code is still
  // unreadable at this point, yet the counter ends at 1, so only the record is counted and not
  // each bad field.
  Poe(r, 31, "0030X0");
  EXPECT_FALSE(ExtraiCamposRegistro(r, c, invalidos));
  EXPECT_EQ(c.TextoProcessamento, "???????");
  EXPECT_EQ(invalidos, 1);
}

// One CamposRegistro serves every call in this test, so texts from an earlier call are still there
// when the next begins.
TEST(CamposRegistro, ClassificadoresEComplemento) {
  RegistroLog r = RegistroTeste(5, 32);
  // Under network 5, this processing code makes the bytes at 80 a withdrawal amount; with 003000
  // below, the same bytes are ignored.
  Poe(r, 31, "090000");
  Poe(r, 80, "2000");
  CamposRegistro c;
  EXPECT_TRUE(ExtraiTextoCompl(r, c));
  EXPECT_EQ(c.ValorSaqueExtensao, "2000");
  Poe(r, 31, "003000");
  EXPECT_FALSE(ExtraiTextoCompl(r, c));
  // The earlier call had left "2000" here, so an empty text shows that a failed extraction also
  // clears the field.
  EXPECT_EQ(c.ValorSaqueExtensao, "");

  r = RegistroTeste(51, 54);
  Poe(r, 147, "000123456");
  // The length 6 is given explicitly because a plain literal would end at the zero byte. The entry
  // matches although "xx" follows that byte, so an entry counts only up to its first zero. The
  // empty entry matches nothing, as the next call confirms.
  EXPECT_TRUE(EhDocumentoCancelado(r, c, {"", std::string("123\0xx", 6)}));
  EXPECT_FALSE(EhDocumentoCancelado(r, c, {"", "999"}));
  std::vector<std::string> muitos(300, "777");
  // This lands at index 300, one past the last entry looked at, so a number that matched above is
  // not found.
  muitos.push_back("123");
  EXPECT_FALSE(EhDocumentoCancelado(r, c, muitos)) << "only the first 300 entries";

  for (int f : {29, 39, 170, 173}) EXPECT_TRUE(EhConsulta(RegistroTeste(51, f))) << f;
  EXPECT_FALSE(EhConsulta(RegistroTeste(51, 48)));

  // The product code at 103 is read here for network 163 together with processing code 003900.
  r = RegistroTeste(163, 48);
  Poe(r, 31, "003900");
  Poe(r, 103, "PRD000123");
  EXPECT_TRUE(ExtraiProdutoRendavio(r, c));
  EXPECT_EQ(c.TextoProdutoRendavio, "PRD000123");
}

// Scrambles, restores and masks one card field. The mask keeps the first six and the last four
// digits and puts a star for each one between: 19 digits give 6 + 9 + 4, while 10 digits leave
// nothing to hide and stay as they are.
TEST(Cartao, RestauraEMascara) {
  struct Caso {
    const char* plano;
    const char* mascarado;
  } casos[] = {{"6062820000000003", "606282******0003"},
               {"6062820000000003123", "606282*********3123"},
               {"12345678901234567890", "123456**********7890"},
               {"1234567890", "1234567890"}};
  for (const auto& c : casos) {
    // Zero-filled, so shorter numbers are followed by zero bytes. The 20-digit number fills the
    // field and has no terminator.
    uint8_t campo[20] = {};
    std::memcpy(campo, c.plano, std::strlen(c.plano));
    uint8_t cifrado[20];
    std::memcpy(cifrado, campo, 20);
    CifraCampoCartao(cifrado);
    // Stops the test here, since the checks below would prove nothing about restoring if the field
    // were still plain.
    ASSERT_NE(std::memcmp(cifrado, campo, 20), 0) << "stored scrambled";
    uint8_t x[20];
    // Restoring works in place, so it gets a copy; cifrado must stay scrambled for the masking
    // below.
    std::memcpy(x, cifrado, 20);
    DesembaralhaCartao(x);
    EXPECT_EQ(std::memcmp(x, campo, 20), 0) << c.plano;
    DesembaralhaCartao(x);
    EXPECT_EQ(std::memcmp(x, campo, 20), 0) << "restoring twice is harmless";
    // Takes the field still scrambled and must leave readable digits around the stars, so it does
    // the restoring itself.
    OcultaNumCartao(cifrado);
    // The length is passed because the 20-character result has no zero byte to end it.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(cifrado), std::strlen(c.mascarado)),
              c.mascarado);
  }
}

// Which networks show the card and how, from a scrambled record.
TEST(Cartao, ExibicaoPorRede) {
  struct Caso {
    const char* nome;
    int rede, funcao;
    const char* cartao;
    // The rows for networks 107 and 121 leave these at their defaults. For network 51 the third
    // value turns the mask on or off, for 38 a true first value shows the number, and for 70 a
    // false second value does. The fourth value, 5, leaves five final digits visible instead of
    // four, but only on network 4 with a number starting 407800: 407800*****67890.
    ChavesCartao chaves;
    char indicador2;
    const char* esperado;
  } casos[] = {
      {"51 mascara 1", 51, 48, "6062820000000003", {false, true, 1, 0}, 0, "606282******0003"},
      {"51 mascara 0", 51, 48, "6062820000000003", {false, true, 0, 0}, 0, "6062820000000003"},
      {"38 sem chave", 38, 48, "4111111111111111", {false, true, 1, 0}, 0, "411111******1111"},
      {"38 com chave", 38, 48, "4111111111111111", {true, true, 1, 0}, 0, "4111111111111111"},
      {"70 mascara", 70, 48, "4111111111111111", {false, true, 1, 0}, 0, "411111******1111"},
      {"70 codigo 116", 70, 116, "4111111111111111", {false, true, 1, 0}, 0, "4111111111111111"},
      {"70 sem mascara", 70, 48, "4111111111111111", {false, false, 1, 0}, 0, "4111111111111111"},
      {"107 F", 107, 48, "4111111111111111", {}, 'F', "4111111111111111"},
      {"107", 107, 48, "4111111111111111", {}, 0, "411111******1111"},
      {"121", 121, 48, "4111111111111111", {}, 0, "4111111111111111"},
      {"4 bloco 5 407800", 4, 48, "4078001234567890", {false, true, 1, 5}, 0, "407800*****67890"},
      {"4 bloco 5 outro", 4, 48, "4111111111111111", {false, true, 1, 5}, 0, "411111******1111"},
      {"4 sem bloco", 4, 48, "4078001234567890", {false, true, 1, 0}, 0, "407800******7890"},
      {"9 bloco 5", 9, 48, "4078001234567890", {false, true, 1, 5}, 0, "407800******7890"},
  };
  for (const auto& c : casos) {
    RegistroLog r = RegistroTeste(c.rede, c.funcao, 4, c.cartao);
    r.DefineByte(kCampoIndicador2, static_cast<uint8_t>(c.indicador2));
    // RegistroTeste was given the plain number, so it is scrambled here, before ExibeCartao, which
    // expects the stored form.
    CifraCampoCartao(r.Campo(kCampoCartaoEmbaralhado));
    ExibeCartao(r, c.chaves);
    // The display text replaces the scrambled bytes in the same field, so the result is read back
    // from there.
    EXPECT_EQ(r.Texto(kCampoCartaoEmbaralhado), c.esperado) << c.nome;
  }
}
