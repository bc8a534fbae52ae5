// The real lanvek with the fake module as module 51 and EMV table sources on the product
// root: a terminal open with "Emv" gets the version and hash items (the paired company's
// union with "MAID:1"), slot-type-1 networks the version's hash unless
// "EnviaHashCompletoTabelas" is "S", and the table request hands out the records asked
// for, or its error replies.
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basico/os2/perfil.h"
#include "tests/comum/fontes_emv_util.h"
#include "tests/e2e/e2e_util.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"

namespace {

using e2e::kLimiteMs;
using fontes_emv::RegistroAid;
using fontes_emv::RegistroChave;
using terminal_pdv::ConexaoTerminal;

constexpr int kModulo = 51;
const std::string kEmpresa = "EMPRESA1";
const std::string kPar = "EMPRESA2";
const std::string kSozinha = "EMPRESA3";
const std::string kMaster[] = {"A0000000041010", "A0000000042203", "A0000000043060", "A0000000044010"};

std::string Hoje() {
  const std::time_t agora = std::time(nullptr);
  std::tm t{};
  localtime_r(&agora, &t);
  char s[48];
  std::snprintf(s, sizeof s, "%02d%02d%04d", t.tm_mday, t.tm_mon + 1, t.tm_year + 1900);
  return s;
}

// A version-0x300 open: the two routing fields, then the options.
std::vector<uint8_t> Abertura(const std::string& terminal, const std::string& empresa,
                              std::vector<std::string> opcoes) {
  terminal_pdv::Mensagem m;
  m.versao = 0x300;
  m.classe = kClasseTransacao;
  m.funcao = kFuncAberturaTerminal;
  m.terminal = terminal;
  m.empresa = empresa;
  m.campos = {"0", "0"};
  m.campos.insert(m.campos.end(), opcoes.begin(), opcoes.end());
  return terminal_pdv::MontaMensagem(m);
}

std::vector<uint8_t> PedidoTabela(const std::string& empresa, uint16_t rede, uint16_t tabela,
                                  uint16_t primeiro, uint16_t quantidade) {
  std::string numeros;
  for (uint16_t v : {rede, tabela, primeiro, quantidade}) {
    numeros.push_back(static_cast<char>(v & 0xFF));
    numeros.push_back(static_cast<char>(v >> 8));
  }
  terminal_pdv::Mensagem m;
  m.versao = 0x205;
  m.classe = kClasseTransacao;
  m.funcao = kFuncTabelaEmv;
  m.terminal = "00000051";
  m.empresa = empresa;
  m.campos = {numeros};
  return terminal_pdv::MontaMensagem(m);
}

// The 'R' items of a reply, in order.
std::vector<std::string> ItensR(const std::vector<uint8_t>& r) {
  std::vector<terminal_pdv::Item> itens;
  std::vector<std::string> v;
  if (!terminal_pdv::LeItens(r, itens)) return {"<sem itens>"};
  for (const auto& i : itens)
    if (i.tag == 'R') v.push_back(e2e::TextoDe(i.dados));
  return v;
}

class LanvekEmv : public e2e::LanvekFixture {
 protected:
  void Inicia(const std::string& lanvekIni = "") {
    lanvek_.EscreveComunic(e2e::ComunicRedes({kModulo}));
    if (!lanvekIni.empty()) lanvek_.EscreveLanvekIni(lanvekIni);
    for (const std::string& e : {kEmpresa, kPar, kSozinha}) raiz_.Escreve("config/" + e + ".cnf", std::string(688, '\0'));
    raiz_.Escreve("config/EmpresasDuplaMoeda.ini", "[EmpresasDuplaMoeda]\r\n" + kEmpresa + "=" + kPar + "\r\n");
    // 125: Visa; 5: four Master applications and a key; the partner adds an Elo AID to 29.
    fontes_.Tabela(kEmpresa, 125, {RegistroAid("A0000000031010")}, {RegistroChave("A000000003")});
    fontes_.Tabela(kEmpresa, 5, {RegistroAid(kMaster[0], 'a'), RegistroAid(kMaster[1], 'b'),
                                 RegistroAid(kMaster[2], 'c'), RegistroAid(kMaster[3], 'd')},
                   {RegistroChave("A000000004")});
    fontes_.Tabela(kPar, 29, {RegistroAid("A0000004941010", 'e')});
    // A company with its directory but no source: the default records only.
    std::filesystem::create_directories(fontes_.Diretorio(kSozinha));
    ASSERT_NO_FATAL_FAILURE(IniciaModuloFalso(modulo_, kModulo, "diario.51", {"carga"}));
    std::string erro;
    ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;
    Conecta(t_);
  }

  std::string Consolidado(const std::string& empresa, const std::string& nome, const std::string& secao,
                          const std::string& chave) const {
    return PerfilLeString("\\zelto\\config\\empresas\\" + empresa + "\\" + nome, secao, chave);
  }

  fontes_emv::FontesEmv fontes_{raiz_.raiz()};
  ProcessoTeste modulo_;
  ConexaoTerminal t_;
};

TEST_F(LanvekEmv, AberturaComEmvETabelasPedidas) {
  Inicia();
  const std::vector<uint8_t> r = Pede(t_, Abertura("00000051", kEmpresa, {"Emv"}));
  ASSERT_EQ(e2e::LeResposta(r).textoD, "Terminal Aberto");
  const std::string versao = Hoje() + "01";
  const std::vector<std::string> itens = ItensR(r);
  ASSERT_EQ(itens.size(), 2u);
  EXPECT_EQ(itens[0], "01" + versao + "076" + "00000051" + "SSSS");
  // 125, 5 and 194 (its default records), all slot type 1: the version's hash.
  const std::string hash = std::string(22, '0') + versao + std::string(22, '0') + versao;
  EXPECT_EQ(itens[1], "12003" "0125" + hash + "1" "0005" + hash + "1" "0194" + hash + "1");

  // Records 02-04 of network 5's applications, and the request's errors.
  const std::vector<uint8_t> tab = Pede(t_, PedidoTabela(kEmpresa, 5, 1, 2, 3));
  ASSERT_GE(tab.size(), 30u);
  EXPECT_EQ(tab[kPosClasse], 0);
  const std::vector<std::string> rt = ItensR(tab);
  ASSERT_EQ(rt.size(), 1u);
  ASSERT_GE(rt[0].size(), 14u);
  EXPECT_EQ(rt[0].substr(0, 12), "05" + versao);
  EXPECT_EQ(rt[0].substr(12, 2), std::string("\x03\x00", 2));
  std::vector<std::string> recebidos;
  for (size_t pos = 14; pos < rt[0].size();) {
    const size_t nul = rt[0].find('\0', pos);
    ASSERT_NE(nul, std::string::npos);
    recebidos.push_back(rt[0].substr(pos, nul - pos));
    pos = nul + 1;
  }
  ASSERT_EQ(recebidos.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(recebidos[i], Consolidado(kEmpresa, "Consolidado.emv", "Aid_0005", "0" + std::to_string(i + 2)));
    EXPECT_EQ(recebidos[i].substr(6, 2), "0" + std::to_string(i + 2));
    EXPECT_EQ(recebidos[i].substr(10, 14), kMaster[i + 1]);
  }
  struct Erro {
    std::string empresa;
    uint16_t rede, tabela;
    std::string texto;
  } erros[] = {{kSozinha, 5, 1, "Versao Tab EMV!"},  // nothing generated for it yet
               {kEmpresa, 5, 7, "Ind. Tab EMV Inv"},
               {kEmpresa, 41, 1, "Adiq. EMV Inv"}};
  for (const Erro& e : erros) {
    const e2e::RespostaLida l = e2e::LeResposta(Pede(t_, PedidoTabela(e.empresa, e.rede, e.tabela, 1, 5)));
    EXPECT_EQ(l.classe, 0xFF) << e.texto;
    EXPECT_EQ(l.textoD, e.texto);
  }

  // "MAID:1" with a paired company: the union of both companies' kind-1 files (the
  // partner's made by its own terminal's open).
  ASSERT_EQ(ItensR(Pede(t_, Abertura("00000061", kPar, {"Emv", "MAID:1"}))).size(), 2u);
  const std::vector<uint8_t> u = Pede(t_, Abertura("00000052", kEmpresa, {"Emv", "MAID:1"}));
  const std::vector<std::string> iu = ItensR(u);
  ASSERT_EQ(iu.size(), 2u);
  const std::string versaoUniao = Consolidado(kEmpresa, "ConsolidadoUniao.emv", "Geral", "VersaoTabelas");
  EXPECT_EQ(versaoUniao, Hoje() + "17");  // the greater kind-1 version, 02, plus 15
  EXPECT_EQ(iu[0].substr(2, 10), versaoUniao);
  EXPECT_NE(iu[1].find("0029"), std::string::npos);
  EXPECT_EQ(Consolidado(kEmpresa, "ConsolidadoUniao.emv", "Aid_0029", "01").substr(10, 14), "A0000004941010");

  // A terminal of a company without a partner with "MAID:1": kind 1, networks 125, 5
  // and 194 with their default records.
  const std::vector<uint8_t> s = Pede(t_, Abertura("00000053", kSozinha, {"MAID:1", "Emv"}));
  const std::vector<std::string> is = ItensR(s);
  ASSERT_EQ(is.size(), 2u);
  EXPECT_EQ(is[0].substr(2, 10), Hoje() + "02");
  EXPECT_EQ(is[1].substr(0, 5), "12003");
  // Without "Emv": no 'R' item.
  EXPECT_TRUE(ItensR(Pede(t_, Abertura("00000054", kEmpresa, {"MAID:1"}))).empty());
}

TEST_F(LanvekEmv, HashCompletoComEnviaHashCompletoTabelas) {
  Inicia("[PinPad]\r\nEnviaHashCompletoTabelas=S\r\n");
  const std::vector<std::string> itens = ItensR(Pede(t_, Abertura("00000051", kEmpresa, {"Emv"})));
  ASSERT_EQ(itens.size(), 2u);
  const std::string hash125 = Consolidado(kEmpresa, "Consolidado.emv", "Hash", "0125");
  ASSERT_EQ(hash125.size(), 64u);
  EXPECT_EQ(itens[1].substr(5, 69), "0125" + hash125 + "1");
}

}  // namespace
