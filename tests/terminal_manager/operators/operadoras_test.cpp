// Operator tables: loads from the modules into the default list and a company's list,
// the query's reply bytes and its size limits, the dump file.
#include "tests/terminal_manager/intake/intake_util.h"

#include <fstream>
#include <sstream>

#include "basico/os2/tempo.h"
#include "terminal_manager/companies/empresas_abertas.h"
#include "terminal_manager/operators/operadoras.h"
#include "tests/terminal_manager/bin/bin_util.h"

namespace intake_teste {
namespace {

// Built by count because a literal "\0" converted to std::string stops at the NUL and gives an
// empty string.
const std::string z(1, '\0');
// Split in two literals because a hex escape takes every hex digit after it: "\x40017" would be
// one oversized escape. As a load's first item it files the records after it under network 17.
const std::string kRede17 = std::string("\x40") + "017";

// One 23-byte record: the operator number and a name padded to 20.
std::string Registro(int numero, std::string nome) {
  // resize cuts a long name as well as padding a short one, so a three-digit number always gives
  // 23 bytes.
  nome.resize(20, ' ');
  return TextoDeNumero(numero, 3) + nome;
}

class Operadoras : public RecepcaoTest {
 protected:
  // The version text set here is what the reply's closing item must show. The dump stays off
  // except in the test that turns it on.
  void SetUp() override {
    RecepcaoTest::SetUp();
    versao_.VersaoResposta = "LV1.0";
    cfg_.HabilitaDumpRanges = 0;
  }
  void Carrega(int modulo, std::string_view empresa,
               std::initializer_list<std::pair<char, std::string>> itens) {
    const std::vector<uint8_t> msg = bin_teste::CargaModulo(empresa, "00000011", itens);
    // The load changes lists shared with the open companies, so it runs under their mutex; the
    // message is built before taking it.
    GuardaMutex trava(mtxEmpresas_);
    CarregaOperadoras(operadoras_, modulo, msg);
  }
  void Abre(std::string_view empresa) {
    GuardaMutex trava(mtxEmpresas_);
    ASSERT_NE(empresasAbertas_.IncluiEmpresaAberta(empresa, ""), nullptr);
  }
  // Each node as "network:records " in list order, so one comparison checks the order, the
  // networks and the counts.
  std::string Nos(const ListaOperadoras& lista) {
    std::string s;
    for (const NoOperadoras& no : lista.nos) s += std::to_string(no.redeAutorizadora) + ":" +
                                                   std::to_string(no.registros.size()) + " ";
    return s;
  }
  Resposta Consulta(std::string_view empresa) {
    // Cleared first so that the count of one below belongs to this query alone. With no reply an
    // empty Resposta is returned, since back() on an empty vector is undefined.
    transporte_.respostas.clear();
    Recebe(Mensagem(kClasseTransacao, kFuncServicoF1, empresa, "00000011", "17" + z));
    EXPECT_EQ(transporte_.respostas.size(), 1u);
    return transporte_.respostas.empty() ? Resposta{} : transporte_.respostas.back();
  }
};

TEST(NumerosDeTexto, IdaEVolta) {
  // Width 3 reads "017" and leaves the "99" unread.
  EXPECT_EQ(NumeroDeTexto(wire::ComoBytes(std::string_view("01799")), 3), 17);
  EXPECT_EQ(NumeroDeTexto(wire::ComoBytes(std::string_view("12345")), 5), 12345);
  EXPECT_EQ(NumeroDeTexto(wire::ComoBytes(std::string_view("123456")), 6), -1);
  EXPECT_EQ(NumeroDeTexto(wire::ComoBytes(std::string_view("1")), 3), 1);  // never past the text
  EXPECT_EQ(TextoDeNumero(7, 3), "007");
  EXPECT_EQ(TextoDeNumero(42, 2), "42");
  // A width of 6 is refused with "*", as reading six digits is refused with -1 above.
  EXPECT_EQ(TextoDeNumero(7, 6), "*");
}

TEST_F(Operadoras, CargasSubstituemSoSuaRede) {
  Carrega(42, "********", {{'r', kRede17}, {'r', Registro(1, "VIVO")}, {'r', Registro(2, "CLARO")}});
  EXPECT_EQ(Nos(operadoras_.padrao), "17:2 ");
  Carrega(42, "********", {{'r', kRede17}, {'r', Registro(3, "TIM")}});
  EXPECT_EQ(Nos(operadoras_.padrao), "17:1 ");
  // Without the network item the module's own number; other tags and short items skipped.
  Carrega(42, "********", {{'r', Registro(4, "OI")}, {'x', Registro(5, "NAO")}, {'r', "00"},
                           {'r', Registro(6, "NEXTEL") + "resto"}});
  // Of the four items only OI and NEXTEL stay, under 42; network 17 keeps its record from the load
  // before.
  EXPECT_EQ(Nos(operadoras_.padrao), "17:1 42:2 ");
  // The item was 28 bytes long: the first 23 are kept and "resto" is dropped.
  EXPECT_EQ(std::string(operadoras_.padrao.nos[1].registros[1].begin(),
                        operadoras_.padrao.nos[1].registros[1].end()),
            Registro(6, "NEXTEL"));
  // A company that is not open: ignored.
  Carrega(43, "LOJA0009", {{'r', Registro(7, "X")}});
  GuardaMutex trava(mtxEmpresas_);
  EXPECT_EQ(empresasAbertas_.ProcuraEmpresaAberta("LOJA0009"), nullptr);
}

TEST_F(Operadoras, RespostaComPadraoEEmpresa) {
  Carrega(42, "********", {{'r', kRede17}, {'r', Registro(1, "VIVO")}});
  EXPECT_EQ(Consulta("LOJA0001").classe(), 0);  // the company gets the default nodes only

  Abre("LOJA0001");
  Carrega(44, "LOJA0001", {{'r', Registro(9, "LUZ")}});
  const Resposta r = Consulta("LOJA0001");
  ASSERT_EQ(r.classe(), 0);
  // Each node is a three-digit network, a two-digit count and its records: 5 + 23 = 28 bytes, 56
  // for both.
  const std::string nos = "017" "01" + Registro(1, "VIVO") + "044" "01" + Registro(9, "LUZ");
  std::string esperado = "\x01X";
  // The length goes low byte first and covers "C02" too: 56 + 3 = 59, so bytes 59 and 0.
  esperado.push_back(static_cast<char>((nos.size() + 3) & 0xFF));
  esperado.push_back(static_cast<char>((nos.size() + 3) >> 8));
  esperado += "C02" + nos;
  // The byte 6 equals the length of "vLV1.0".
  esperado += std::string(1, 6) + "vLV1.0";
  EXPECT_EQ(pdv_teste::Texto(std::span(r.msg).subspan(kPosDados)), esperado);
  EXPECT_EQ(wire::LeU16(r.msg, kPosTamDados), esperado.size());

  const Resposta outra = Consulta("LOJA0002");
  // Offset 5 skips the first two bytes, the two length bytes and 'C', landing on the node count.
  // The record loaded for LOJA0001 must not show here.
  EXPECT_EQ(pdv_teste::Texto(std::span(outra.msg).subspan(kPosDados + 5, 2)), "01");
}

TEST_F(Operadoras, SemNoAlgumEErro) {
  const Resposta r = Consulta("LOJA0001");
  EXPECT_EQ(r.classe(), kClasseRespostaErro);
  EXPECT_EQ(r.TextoD(), "Erro carga concessionarias");
}

TEST_F(Operadoras, RespostaCabeEm4096Bytes) {
  // 120 networks of 2 records (51 bytes a node): neither 120 nodes nor their bytes fit.
  for (int rede = 1; rede <= 120; ++rede)
    Carrega(42, "********", {{'r', std::string("\x40") + TextoDeNumero(rede, 3)},
                             {'r', Registro(1, "A")}, {'r', Registro(2, "B")}});
  Resposta r = Consulta("LOJA0001");
  EXPECT_LE(r.msg.size() + 2, kMaxRespostaOperadoras);
  const std::string dados = pdv_teste::Texto(std::span(r.msg).subspan(kPosDados));
  const int nos = std::stoi(dados.substr(5, 2));
  // 79 nodes make 7 + 79 * 51 + 7 = 4,043 data bytes. With 80 the data alone would be 4,094,
  // leaving no room for the message header.
  EXPECT_EQ(nos, 79);  // whole nodes while they fit the 4,096 bytes
  EXPECT_EQ(dados.size(), 7 + nos * 51u + 7);
  EXPECT_EQ(dados.substr(dados.size() - 6), "vLV1.0");
  ASSERT_FALSE(Monitor().empty());
  EXPECT_NE(Monitor().back().find("cortada"), std::string::npos);

  // A node of more than 99 records goes with 99.
  {
    GuardaMutex trava(mtxEmpresas_);
    operadoras_.padrao.nos.clear();
  }
  NoOperadoras grande;
  grande.redeAutorizadora = 5;
  grande.registros.resize(120);
  ListaOperadoras lista;
  lista.nos.push_back(grande);
  std::vector<uint8_t> saida;
  int n = 0;
  // The limit of 10,000 is far above the 5 + 120 * 23 = 2,765 bytes of the full node, so the
  // two-digit count is what cuts it. The result is false although the node was written and
  // counted.
  EXPECT_FALSE(SerializaOperadoras(saida, lista, n, 10000));
  EXPECT_EQ(n, 1);
  EXPECT_EQ(saida.size(), 5 + 99 * kTamRegistroOperadora);
  EXPECT_EQ(pdv_teste::Texto(std::span(saida).first(5)), "00599");
}

TEST_F(Operadoras, DumpDaCarga) {
  cfg_.HabilitaDumpRanges = 1;
  Carrega(42, "********", {{'r', kRede17}, {'r', Registro(1, "VIVO")}});
  std::tm h{};
  HoraLocalAgora(h);
  char nome[64];
  // The name carries the local date; tm_year counts from 1900 and tm_mon from 0.
  std::snprintf(nome, sizeof nome, "audit/operadoras-%04d%02d%02d.txt", h.tm_year + 1900,
                h.tm_mon + 1, h.tm_mday);
  const std::string texto = raiz_.Le(nome);
  EXPECT_NE(texto.find("Apos limpeza (********) -----\n"), std::string::npos);
  // The name keeps its padding to 20 characters in the dump.
  EXPECT_NE(texto.find("Apos insercao (********) -----\nRede: 017, Qtde= 1 \n001: VIVO                \n"),
            std::string::npos);
}

}  // namespace
}  // namespace intake_teste
