// The export of a module reply's transactions with the session's Adm data to the mirror
// log, read back from the day files of a temporary product root.
#include "terminal_manager/adm/dados_adm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "basico/audit.h"
#include "basico/espelho.h"
#include "basico/leitor_audit.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/audit/audit_lanvek.h"
#include "tests/comum/raiz_util.h"
#include "tests/comum/relogio_util.h"
#include "tests/terminal_manager/pdv_teste_util.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"

namespace fs = std::filesystem;

namespace {

using pdv_teste::Codigo;
using pdv_teste::Mensagem;

time_t Relogio() { return HoraLocalTeste(2026, 3, 23, 14, 5, 7); }

uint32_t U16(const std::string& s, size_t p) {
  return static_cast<uint8_t>(s[p]) | static_cast<uint8_t>(s[p + 1]) << 8;
}

template <size_t N>
void Copia(std::array<char, N>& d, const std::string& s) {
  d.fill('\0');
  std::copy_n(s.begin(), std::min(s.size(), N), d.begin());
}

// The records of every mirror day file, by suffix.
std::map<std::string, std::vector<std::string>> Espelho(const std::string& raiz) {
  std::map<std::string, std::vector<std::string>> r;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(raiz + "/espelho.log", ec)) {
    std::ifstream f(e.path(), std::ios::binary);
    const std::string s((std::istreambuf_iterator<char>(f)), {});
    for (size_t p = 0; p + 2 <= s.size() && p + U16(s, p) + 2 <= s.size(); p += U16(s, p) + 2u)
      r[e.path().extension().string().substr(1)].push_back(s.substr(p, U16(s, p) + 2u));
  }
  return r;
}

// An item's bytes: `n` blanks with the given texts at their offsets, cut at the item's end
// (a short item loses what lies past it).
std::vector<uint8_t> Item(size_t n, std::initializer_list<std::pair<size_t, std::string>> textos) {
  std::vector<uint8_t> b(n, ' ');
  for (const auto& [pos, t] : textos)
    if (pos < n) std::copy_n(t.begin(), std::min(t.size(), n - pos), b.begin() + static_cast<long>(pos));
  return b;
}

class DadosAdmExport : public ::testing::Test {
 protected:
  void SetUp() override {
    raiz_.Escreve("config/zelto.ini", "[EspelhoLog]\r\nGeraEspelhoLog=1\r\n");
    DefineRelogioZelto(Relogio);
    ReiniciaEspelho();
    sessao_.empresa = Codigo("LOJA0001");
    sessao_.terminal = Codigo("00000012");
    const uint8_t ip[4] = {10, 1, 2, 3};
    std::memcpy(&sessao_.enderecoIp, ip, 4);
    Copia(sessao_.dadosAdm.data, "20260323");
    Copia(sessao_.dadosAdm.hora, "140507");
    Copia(sessao_.dadosAdm.textos[0], "CUPOM 1");
    Copia(sessao_.dadosAdm.textos[1], "OPERADORA");
    Copia(sessao_.dadosAdm.textos[2], "TEXTO 4");
    Copia(sessao_.dadosAdm.textos[3], "TEXTO 2");
  }
  void TearDown() override {
    FechaAudit();
    ReiniciaEspelho();
    DefineRelogioZelto(nullptr);
  }

  // A module reply: the terminal's header, then the items.
  static std::vector<uint8_t> Resposta(const std::vector<std::pair<char, std::vector<uint8_t>>>& itens) {
    std::vector<uint8_t> r = Mensagem(0, 0x10, "LOJA0001", "00000012");
    for (const auto& [tag, dados] : itens) EXPECT_GT(AcrescentaServico(r, static_cast<uint8_t>(tag), dados), 0);
    wire::GravaU16(r, kPosTamDados, static_cast<uint16_t>(r.size() - kTamCabecalhoPdv));
    return r;
  }

  RaizTemporaria raiz_;
  SessaoPdv sessao_;
};

// 'h' of kind k: network at 34-36, date at 6, field at 10, NSU at 28.
std::vector<uint8_t> ItemH(const std::string& tipo, const std::string& rede, const std::string& nsu,
                           size_t n = 37) {
  return Item(n, {{0, tipo}, {6, "0323"}, {10, "CAMPO1"}, {28, nsu}, {34, rede}});
}

TEST_F(DadosAdmExport, DoisItensHMinusculoDaoUmRegistroPorRede) {
  ExportaDadosAdmResposta(51, Resposta({{'h', ItemH("01", "125", "000111")}, {'h', ItemH("02", "005", "000222")}}),
                          sessao_, false);
  auto e = Espelho(raiz_.raiz());
  ASSERT_EQ(e["125"].size(), 1u);
  ASSERT_EQ(e["log"].size(), 1u);
  const std::string& r = e["125"][0];
  EXPECT_EQ(U16(r, 2), 513u);
  EXPECT_EQ(U16(r, 4), 1u);
  EXPECT_EQ(r.substr(42, 6), "000111");
  const std::string d = r.substr(48);
  ASSERT_EQ(d.size(), 116u);
  EXPECT_EQ(d.substr(0, 16), "LOJA000100000012");
  EXPECT_EQ(U16(d, 16), 125u);
  EXPECT_EQ(d.substr(20, 10), "0323CAMPO1");
  EXPECT_EQ(d.substr(30, 4), std::string("\x0a\x01\x02\x03", 4));
  EXPECT_EQ(d.substr(34, 14), "20260323140507");
  EXPECT_EQ(d.substr(48, 13), std::string("CUPOM 1") + std::string(6, '\0'));
  EXPECT_EQ(d.substr(61, 9), "OPERADORA");
  EXPECT_EQ(d.substr(82, 7), "TEXTO 4");
  EXPECT_EQ(d.substr(103, 7), "TEXTO 2");
  EXPECT_EQ(U16(e["log"][0].substr(48), 16), 5u);
  EXPECT_EQ(e["log"][0].substr(42, 6), "000222");
}

TEST_F(DadosAdmExport, SemTexto2ORegistroTem103Bytes) {
  Copia(sessao_.dadosAdm.textos[3], "");
  ExportaDadosAdmResposta(51, Resposta({{'H', Item(85, {{2, "0323"}, {6, "CAMPO2"}, {77, "000333"}})}}), sessao_, false);
  auto e = Espelho(raiz_.raiz());
  ASSERT_EQ(e["log"].size(), 1u);
  EXPECT_EQ(e["log"][0].size(), 48u + 103);
  EXPECT_EQ(U16(e["log"][0].substr(48), 16), 51u);  // the module is the network of an 'H'
}

TEST_F(DadosAdmExport, Texto2De13CaracteresSoGravaRegistrosLongos) {
  Copia(sessao_.dadosAdm.textos[3], "TREZE CARACT.");
  ExportaDadosAdmResposta(51, Resposta({{'h', ItemH("01", "125", "000111")}}), sessao_, false);
  auto e = Espelho(raiz_.raiz());
  ASSERT_EQ(e.size(), 1u);
  ASSERT_EQ(e["125"].size(), 1u);
  const std::string& r = e["125"][0];
  EXPECT_EQ(U16(r, 2), kMarcaEspelhoLongo);
  EXPECT_EQ(U16(r, 6), 516u);
  EXPECT_EQ(U16(r, 8), 125u);
  EXPECT_EQ(r.substr(46, 22), "********LOJA0001000111");
  const std::string d = r.substr(68);
  ASSERT_EQ(d.size(), 120u);
  EXPECT_EQ(d.substr(0, 18), "000000120323CAMPO1");
  EXPECT_EQ(d.substr(22, 14), "20260323140507");
  EXPECT_EQ(d.substr(22 + 14 + 63, 13), "TREZE CARACT.");
}

TEST_F(DadosAdmExport, ItemADoModulo106ComESemPar) {
  auto itemA = [](const std::string& nsuPar, const std::string& redePar) {
    return Item(170 + 1, {{2, "0322"}, {6, "PARCMP"}, {77, nsuPar}, {83, redePar},
                          {85 + 2, "0323"}, {85 + 6, "PROPRI"}, {85 + 77, "000777"}});
  };
  ExportaDadosAdmResposta(106, Resposta({{'A', itemA("000000", "A0")}}), sessao_, false);
  auto e = Espelho(raiz_.raiz());
  ASSERT_EQ(e["log"].size(), 1u);
  EXPECT_EQ(e["log"][0].substr(42, 6), "000777");
  EXPECT_EQ(U16(e["log"][0].substr(48), 16), 106u);

  fs::remove_all(raiz_.raiz() + "/espelho.log");
  ReiniciaEspelho();
  ExportaDadosAdmResposta(106, Resposta({{'A', itemA("000123", "A0")}}), sessao_, false);
  e = Espelho(raiz_.raiz());
  ASSERT_EQ(e["log"].size(), 2u);
  EXPECT_EQ(e["log"][1].substr(42, 6), "000123");
  EXPECT_EQ(U16(e["log"][1].substr(48), 16), 100u);  // "A0"
  EXPECT_EQ(e["log"][1].substr(48 + 20, 10), "0322PARCMP");

  // The same item from a module that does not send it this way: nothing.
  const auto t = ExtraiTransacoesResposta(51, Resposta({{'A', itemA("000123", "A0")}}));
  EXPECT_TRUE(t.empty());
}

TEST_F(DadosAdmExport, ItensCurtosOuSemDadosAdmNaoGravamNada) {
  struct Caso {
    const char* nome;
    std::vector<std::pair<char, std::vector<uint8_t>>> itens;
  } casos[] = {
      {"H de 82", {{'H', Item(82, {{77, "00033"}})}}},
      {"h de 36", {{'h', ItemH("01", "125", "000111", 36)}}},
      {"h de tipo 5", {{'h', ItemH("05", "125", "000111")}}},
  };
  for (const auto& c : casos) EXPECT_TRUE(ExtraiTransacoesResposta(51, Resposta(c.itens)).empty()) << c.nome;
  EXPECT_EQ(ExtraiTransacoesResposta(51, Resposta({{'H', Item(83, {{77, "000333"}})}})).size(), 1u);

  SessaoPdv semAdm = sessao_;
  semAdm.dadosAdm.Limpa();
  Copia(semAdm.dadosAdm.textos[0], "SO O TEXTO 1");
  ExportaDadosAdmResposta(51, Resposta({{'h', ItemH("01", "125", "000111")}}), semAdm, false);
  EXPECT_FALSE(fs::exists(raiz_.raiz() + "/espelho.log/20260323.125"));
}

TEST_F(DadosAdmExport, TraceDaSessaoSemOTextoDoCartao) {
  AbreAudit();
  const std::string cartao = "CARTAO-SECRETO-XYZ12";
  std::copy(cartao.begin(), cartao.end(), sessao_.textoCartao.begin());
  sessao_.cartaoPendente = 1;
  ExportaDadosAdmResposta(51, Resposta({{'h', ItemH("01", "125", "000111")}}), sessao_, true);
  FechaAudit();
  std::vector<std::string> traces;
  for (const auto& f : fs::directory_iterator(raiz_.raiz() + "/audit")) {
    LeitorAudit l;
    ASSERT_TRUE(l.Abre(f.path()));
    RegistroAuditLido r;
    while (l.Proximo(r) == ResultadoLeituraAudit::Registro)
      if (r.tipo == 'A') traces.emplace_back(r.dados.begin(), r.dados.end());
  }
  ASSERT_GE(traces.size(), 3u);
  EXPECT_EQ(traces[0].substr(0, 5), "P3.1|");
  ASSERT_EQ(traces[0].size(), 5u + 4 + 1 + kTamSessaoAdm + 1);
  const std::string sessao = traces[0].substr(10, kTamSessaoAdm);
  EXPECT_EQ(sessao.substr(4, 16), "LOJA000100000012");
  EXPECT_EQ(sessao.substr(24, 20), std::string(20, ' '));
  EXPECT_EQ(sessao.substr(92, 14), "20260323140507");
  for (const std::string& t : traces) EXPECT_EQ(t.find("SECRETO"), std::string::npos) << t;
  std::vector<std::string> rotulos;
  for (const std::string& t : traces) rotulos.push_back(t.substr(0, t.find('|')));
  EXPECT_EQ(rotulos, (std::vector<std::string>{"P3.1", "P4.2", "P3.2"}));
}

}  // namespace
