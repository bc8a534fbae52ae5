/*
 * Checks the texts a listing derives from a raw transaction record: its state, mnemonic,
 * description and response code, plus the column numbers for deferred credit. Most cases are table
 * rows, which Monta turns into a record that is then passed to the three lookup functions together
 * with the installment text. The remaining tests set single bytes by hand to reach branches that
 * depend on indicators. The expected values show that state, mnemonic and description are decided
 * separately, so one can be empty or unchanged while another differs.
 */
#include "report/log/tabelas_transacao.h"

#include <gtest/gtest.h>

#include "tests/report/registro_util.h"

namespace {

// The first seven fields are input, the last three the expected results. The state text is nine
// characters wide including its trailing spaces, and the comparison is exact.
struct Caso {
  int rede, funcao, estado;
  const char* resposta;  // stored at 38
  const char* processamento;
  const char* modo;      // POS entry mode at 194
  const char* parcelas;  // TextoParcelas
  const char* estadoEsperado;
  const char* mnemonico;
  const char* descricao;
};

RegistroLog Monta(const Caso& c) {
  RegistroLog r = RegistroTeste(c.rede, c.funcao, c.estado);
  // A new test record already carries the response "00". Without clearing it, the row with an
  // empty response would still read as approved and not as NEGADA.
  r.Campo(kCampoCodigoResposta)[0] = 0;
  r.Campo(kCampoCodigoResposta)[1] = 0;
  Poe(r, 38, c.resposta);
  r.DefineTexto(kCampoCodigoProcessamento, c.processamento);
  r.CopiaTexto(kCampoModoEntrada, c.modo);
  return r;
}

}  // namespace

TEST(TabelasTransacao, EstadoCodigoEDescricao) {
  const Caso casos[] = {
      {4, 48, 4, "00", "003000", "021", "", "EFETUADA ", "CMPCTCRM", "Compra Credito MAG"},
      {4, 48, 4, "11", "003000", "021", "", "EFETUADA ", "CMPCTCRM", "Compra Credito MAG"},
      {5, 48, 4, "11", "003000", "021", "", "NEGADA   ", "CMPCTCRM", "Compra Credito MAG"},
      {5, 34, 4, "01", "", "021", "", "EFETUADA ", "CMPPRECD", "Compra Debito MAG Pr\xE9-Datada"},
      {4, 48, 4, "", "", "021", "", "NEGADA   ", "CMPCTCRM", "Compra Credito MAG"},
      {125, 1, 4, "000", "", "", "", "EFETUADA ", "INICIALIZ", "Inicializa\xE7\xE3o"},
      {41, 33, 4, "00", "", "051", "", "EFETUADA ", "CPCTDEFC", "Compra Debito MAG For\xE7" "ada"},
      {17, 33, 4, "00", "", "051", "", "EFETUADA ", "CMPCTDEF", "Compra Debito Chip For\xE7" "ada"},
      {5, 32, 4, "00", "090000", "999", "", "EFETUADA ", "CMPSAQUE", "Compre & Saque"},
      {5, 32, 4, "00", "090000", "051", "", "EFETUADA ", "CMPSAQUC", "Compre & Saque Chip"},
      {5, 35, 4, "00", "200000", "910", "", "EFETUADA ", "CANCCSAQ", "Cancelamento de Compre & Saque"},
      {93, 48, 4, "00", "", "021", "01", "EFETUADA ", "CMPROTMA", "Compra Rotativo Mag."},
      {93, 48, 4, "00", "", "021", "02", "EFETUADA ", "CMPROTMP", "Compra Rotativo Mag. Parcelado"},
      {93, 50, 4, "00", "", "021", "02", "EFETUADA ", "CMPROTDP", "Compra Rotativo Digitado Parcelado"},
      {93, 50, 4, "00", "", "021", "??", "EFETUADA ", "CMPROTDI", "Compra Rotativo Digitado"},
      {125, 52, 2, "000", "", "", "", "PENDENTE ", "CMPRORAT", "Compra Credito Diferida Mag."},
      {23, 53, 6, "00", "003901", "", "", "CANC.PDV ", "CNMPREDT", "Compra Cred. N\xE3o Mag. Pr\xE9-Datada"},
      {23, 52, 1, "00", "003000", "", "", "ESP.RESP ", "", ""},
      {51, 99, 77, "00", "", "", "", "TRN.NOVA ", "RESUMOVD", "Resumo de Vendas"},
      {51, 250, 132, "00", "", "", "", "EFET.LOC ", "TRN NOVA", "Transacao Nova"},
      {51, 103, 134, "00", "", "", "", "CANC.LOC ", "", ""},
      {181, 48, 4, "00", "003000", "", "", "EFETUADA ", "PRIMCOMP", "Compra Credito MAG"},
      {5, 55, 5, "00", "", "910", "", "CANC.TIM ", "CCRNMPPA", "Cancelamento Credito Digitada"},
  };
  for (const Caso& c : casos) {
    const RegistroLog r = Monta(c);
    const EntradaTabelas e{c.parcelas, 0};
    SCOPED_TRACE(testing::Message() << "network " << c.rede << " function " << c.funcao);
    EXPECT_EQ(DeterminaEstadoTransacao(r), c.estadoEsperado);
    EXPECT_EQ(DeterminaCodigoTransacao(r, e), c.mnemonico);
    EXPECT_EQ(DeterminaDescricaoTransacao(r, e), c.descricao);
  }
}

// Network 125 has a response of three characters, taken as it is. The others store two and get a 0
// in front, so P1 becomes 0P1. A zero first byte means no response, even with the second byte
// still set.
TEST(TabelasTransacao, CodigoDeResposta) {
  RegistroLog r = RegistroTeste(125);
  Poe(r, 38, "000");
  EXPECT_EQ(ObtemCodigoResposta(r), "000");
  r = RegistroTeste(4);
  EXPECT_EQ(ObtemCodigoResposta(r), "000");
  Poe(r, 38, "P1");
  EXPECT_EQ(ObtemCodigoResposta(r), "0P1");
  r.Campo(kCampoCodigoResposta)[0] = 0;
  EXPECT_EQ(ObtemCodigoResposta(r), "");
}

TEST(TabelasTransacao, OfflineEPontos) {
  RegistroLog r = RegistroTeste(4, 131);
  // For function 131 the value of this byte selects the mnemonic: 48 finds an entry, while 49
  // finds none and gives empty texts.
  r.Bytes()[194] = 48;
  EXPECT_EQ(DeterminaCodigoTransacao(r, {}), "CMPCTCRO");
  r.Bytes()[194] = 49;  // an ASCII "1"
  EXPECT_EQ(DeterminaCodigoTransacao(r, {}), "");
  EXPECT_EQ(DeterminaDescricaoTransacao(r, {}), "");
  r = RegistroTeste(107, 240);
  r.DefineByte(kCampoIndicador1, 4);
  r.DefineByte(kCampoIndicador2, 'F');
  EXPECT_EQ(DeterminaCodigoTransacao(r, {}), "TROCPREM");
  EXPECT_EQ(DeterminaDescricaoTransacao(r, {}), "");
  r = RegistroTeste(125, 48);
  r.DefineByte(kCampoChip125, 1);
  // The second field of the entry selects the variant with interest: for the same record, 1 adds
  // "Com Juros" to the description and 0 leaves it off.
  EXPECT_EQ(DeterminaCodigoTransacao(r, {"", 1}), "CMPCTMCJ");
  EXPECT_EQ(DeterminaDescricaoTransacao(r, {"", 1}), "Compra Credito Mag. Chip Com Juros");
  EXPECT_EQ(DeterminaDescricaoTransacao(r, {"", 0}), "Compra Credito Mag. Chip");
}

// On network 23 the processing code decides, and the two functions differ: 003900 gives 18 in the
// first and 6 in the second, which gives 18 for 003901. Network 51 gets 6 from the first function
// for that same 003900, so the network counts too.
TEST(TabelasTransacao, ColunasDoCreditoDiferido) {
  EXPECT_EQ(ColunaCreditoDiferido(4, ""), 22);
  EXPECT_EQ(ColunaCreditoDiferido(125, ""), 22);
  EXPECT_EQ(ColunaCreditoDiferido(23, "003900"), 18);
  EXPECT_EQ(ColunaCreditoDiferido2(23, "003900"), 6);
  EXPECT_EQ(ColunaCreditoDiferido2(23, "003901"), 18);
  EXPECT_EQ(ColunaCreditoDiferido(51, "003900"), 6);
}
