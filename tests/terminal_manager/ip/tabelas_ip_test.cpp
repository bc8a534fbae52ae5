// The IP tables on tabip.ini fixtures: conversions by subnet table and by bit field, the
// no-conversion list, the absolute table, the caches, and the codes a connection gets.
#include "terminal_manager/ip/tabelas_ip.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/comum/monitor_util.h"
#include "tests/comum/raiz_util.h"

namespace {

// An address that cannot be read comes back as 0, so a mistyped one in a test would be looked up
// as 0.0.0.0.
uint32_t Ip(const char* texto) { return ConverteEnderecoIp(texto); }

std::string Texto(const CodigoPdv& c) { return std::string(c.begin(), c.end()); }

class TabelasIp : public ::testing::Test {
 protected:
  void Carrega(const std::string& ini) {
    raiz_.Escreve("config/tabip.ini", ini);
    CarregaTabelasIp(nullptr);
  }
  // Changes the file without loading it, so a later lookup shows whether its answer came from
  // memory or from the file.
  void Regrava(const std::string& ini) { raiz_.Escreve("config/tabip.ini", ini); }
  void TearDown() override { Carrega(""); }  // the tables are the process's: leave them empty

  // The codes a connection from `endereco` gets, as "company|terminal" (NULs shown as '.').
  std::string Conexao(const char* endereco, ResultadoConversaoIp esperado) {
    CodigoPdv e{}, t{};
    // A non-fatal check, because gtest's ASSERT macros cannot return from a function that yields a
    // string.
    EXPECT_EQ(ConverteEnderecoConexao(Ip(endereco), e, t), esperado) << endereco;
    std::string s = Texto(e) + "|" + Texto(t);
    for (char& c : s)
      if (c == '\0') c = '.';
    return s;
  }

  // Destroyed only after TearDown has run, so the emptying load there still has a directory to
  // write to.
  RaizTemporaria raiz_;
};

// 32770 is 0x8002: the 0x8000 bit makes the conversion mandatory and the low bits, 2, choose the
// subnet table. The text ends inside its section, so a test can append more keys of that section
// before opening another.
const std::string kSubRedeObrigatoria =
    "[AssociacaoIpEmpresaTerminal]\r\nConverteIpEmpresa=1\r\nTipoConversaoEmpresa=32770\r\n"
    "MascaraSubRedeEmpresa=255.255.255.0\r\n";

TEST(ConverteEnderecoIp, TextoPontuadoEmOrdemDeRede) {
  EXPECT_EQ(ConverteEnderecoIp("10.1.2.3"), htonl(0x0A010203));
  EXPECT_EQ(ConverteEnderecoIp("255.255.255.255"), 0xFFFFFFFFu);
  // Unreadable text gives 0 and not all ones, which is the valid address 255.255.255.255.
  for (const char* t : {"", "abc", "10.1.2", "10.1.2.300", "10.1.2.3 x"}) EXPECT_EQ(ConverteEnderecoIp(t), 0u) << t;
  // The shift is the number of zero bits below the mask's lowest set bit. An empty mask gives 32,
  // which must not be used to shift a 32-bit value.
  EXPECT_EQ(DeslocamentoMascara(0x0000FF00), 8);
  EXPECT_EQ(DeslocamentoMascara(0), 32);
}

TEST_F(TabelasIp, SubRedeObrigatoriaSemChaveRecusaOuDeixaOEnderecoParaAMensagem) {
  Carrega(kSubRedeObrigatoria + "[TabSubRedeEmpresa]\r\n10.1.3.0=LOJA0003\r\n");
  EXPECT_EQ(Conexao("10.1.3.77", ResultadoConversaoIp::Aceita), "LOJA0003|........");
  EXPECT_EQ(Conexao("10.1.2.3", ResultadoConversaoIp::SemEmpresa), "........|........");

  Carrega("[Geral]\r\nPodeObterIpCodigoEmpresa=1\r\n" + kSubRedeObrigatoria);
  EXPECT_EQ(Conexao("10.1.2.3", ResultadoConversaoIp::Aceita), "&.......|........");
}

TEST_F(TabelasIp, SubRedeAchadaFicaEmCacheEAusenteELidaDeNovo) {
  Carrega(kSubRedeObrigatoria + "[TabSubRedeEmpresa]\r\n10.1.2.0=LOJA0002\r\n");
  CodigoPdv e{};
  ASSERT_TRUE(EmpresaPorIp(Ip("10.1.2.3"), e));
  EXPECT_FALSE(EmpresaPorIp(Ip("10.9.9.9"), e));
  // The file changes: the subnet already found keeps its company, the missed one is read
  // again.
  Regrava(kSubRedeObrigatoria + "[TabSubRedeEmpresa]\r\n10.9.9.0=LOJA0009\r\n");
  // Another host of the subnet found before: the cache goes by subnet, not by full address, and
  // the file no longer has this key.
  ASSERT_TRUE(EmpresaPorIp(Ip("10.1.2.200"), e));
  EXPECT_EQ(Texto(e), "LOJA0002");
  ASSERT_TRUE(EmpresaPorIp(Ip("10.9.9.9"), e));
  EXPECT_EQ(Texto(e), "LOJA0009");
}

TEST_F(TabelasIp, MascaraSecundariaSoQuandoAPrimeiraNadaAcha) {
  Carrega(kSubRedeObrigatoria + "MascaraSecundariaSubRedeEmpresa=255.255.0.0\r\n"
                                "[TabSubRedeEmpresa]\r\n10.1.0.0=LOJA0100\r\n10.2.7.0=LOJA0207\r\n");
  CodigoPdv e{};
  ASSERT_TRUE(EmpresaPorIp(Ip("10.1.2.3"), e));
  EXPECT_EQ(Texto(e), "LOJA0100");
  ASSERT_TRUE(EmpresaPorIp(Ip("10.2.7.3"), e));
  EXPECT_EQ(Texto(e), "LOJA0207");
}

// Only codes that can name the company's files are answered: a short bit-field value
// comes out blank-padded, and table values are checked as well.
TEST_F(TabelasIp, SoCodigosDeEmpresaValidosSaoRespondidos) {
  const std::string bits =
      "[AssociacaoIpEmpresaTerminal]\r\nConverteIpEmpresa=1\r\nTipoConversaoEmpresa=1\r\n"
      "MascaraSubRedeEmpresa=255.255.255.255\r\nMascaraIsolarEmpresa=0.255.255.255\r\n";
  struct Caso {
    const char* ini;
    const char* endereco;
    const char* empresa;  // null: none
  } casos[] = {
      {"", "10.0.0.7", nullptr},             // "       7"
      {"", "10.152.150.128", "10000000"},    // eight digits
      {"[TabIpEmpresaTerminalAbsoluto]\r\n10.0.0.9=../x/yz/\r\n", "10.0.0.9", nullptr},
      {"[TabIpEmpresaTerminalAbsoluto]\r\n10.0.0.9=LOJA0009\r\n", "10.0.0.9", "LOJA0009"},
      {"[TabIpEmpresaTerminalAbsoluto]\r\n10.0.0.9=LOJA 009\r\n", "10.0.0.9", nullptr},
  };
  for (const auto& c : casos) {
    Carrega(bits + c.ini);
    CodigoPdv e{};
    const bool achou = EmpresaPorIp(Ip(c.endereco), e);
    EXPECT_EQ(achou, c.empresa != nullptr) << c.endereco << " " << c.ini;
    // The check above does not stop the test, so the null is tested again before it would reach a
    // string comparison.
    if (achou && c.empresa != nullptr) {
      EXPECT_EQ(Texto(e), c.empresa);
    }
  }
  // Eight characters long, but the dots make it invalid, and a mandatory conversion then refuses
  // the connection.
  Carrega(kSubRedeObrigatoria + "[TabSubRedeEmpresa]\r\n10.1.2.0=LOJA..01\r\n");
  EXPECT_EQ(Conexao("10.1.2.3", ResultadoConversaoIp::SemEmpresa), "........|........");
}

TEST_F(TabelasIp, TerminalPorBitsETabelaComPrefixo) {
  const std::string base =
      "[AssociacaoIpEmpresaTerminal]\r\nConverteIpTerminal=1\r\nPrefixoTerminal=PD\r\n";
  // The prefix takes two of the eight positions and the number is right-aligned in the other six.
  // Blanks are accepted here, unlike in a company code.
  Carrega(base + "TipoConversaoTerminal=1\r\nMascaraIsolarTerminal=0.0.0.255\r\n");
  EXPECT_EQ(Conexao("10.1.2.34", ResultadoConversaoIp::Aceita), "........|PD    34");

  // 32771 is 0x8003, table and bit field together. A six-character value gets the prefix and an
  // eight-character one is used whole; 12345 is neither, so the bit field answers with 36.
  Carrega(base + "TipoConversaoTerminal=32771\r\nMascaraIsolarTerminal=0.0.0.255\r\n"
                 "[TabIpTerminal]\r\n10.1.2.34=000777\r\n10.1.2.35=TERM0035\r\n10.1.2.36=12345\r\n");
  EXPECT_EQ(Conexao("10.1.2.34", ResultadoConversaoIp::Aceita), "........|PD000777");
  EXPECT_EQ(Conexao("10.1.2.35", ResultadoConversaoIp::Aceita), "........|TERM0035");
  EXPECT_EQ(Conexao("10.1.2.36", ResultadoConversaoIp::Aceita), "........|PD    36");

  // Mandatory, by table only, nothing found: refused.
  Carrega(base + "TipoConversaoTerminal=32770\r\n");
  EXPECT_EQ(Conexao("10.1.2.99", ResultadoConversaoIp::SemTerminal), "........|........");
}

TEST_F(TabelasIp, SemConversaoEConversaoDesligada) {
  // Both conversions are mandatory and the subnet has no key, yet a listed address is accepted
  // with both codes left empty.
  Carrega(kSubRedeObrigatoria +
          "ConverteIpTerminal=1\r\nTipoConversaoTerminal=32769\r\nMascaraIsolarTerminal=0.0.0.255\r\n"
          "PrefixoTerminal=PD\r\n[TabIpSemConversao]\r\n000=10.1.2.3\r\n005=lixo\r\n");
  EXPECT_EQ(Conexao("10.1.2.3", ResultadoConversaoIp::Aceita), "........|........");
  EXPECT_TRUE(IpSemConversao(Ip("10.1.2.3")));
  // The unreadable entry 005 must not put address 0 on the list.
  EXPECT_FALSE(IpSemConversao(0));

  // An empty subnet mask switches the company conversion off.
  Carrega("[AssociacaoIpEmpresaTerminal]\r\nConverteIpEmpresa=1\r\nTipoConversaoEmpresa=32770\r\n"
          "MascaraSubRedeEmpresa=\r\n");
  // The type reads as 0 although the file says 32770, so the mandatory bit goes too and the
  // connection is not refused.
  EXPECT_EQ(TipoConversaoEmpresa(), 0);
  EXPECT_EQ(Conexao("10.1.2.3", ResultadoConversaoIp::Aceita), "........|........");
  EXPECT_TRUE(TextoAuditConversaoEmpresa().empty());

  // Types other than 1-3 in the low bits leave it off as well.
  Carrega("[AssociacaoIpEmpresaTerminal]\r\nConverteIpEmpresa=1\r\nTipoConversaoEmpresa=32772\r\n"
          "MascaraSubRedeEmpresa=255.0.0.0\r\n");
  EXPECT_EQ(TipoConversaoEmpresa(), 0);
}

TEST_F(TabelasIp, TextosDeAuditDasConversoes) {
  Carrega(kSubRedeObrigatoria + "MascaraIsolarEmpresa=0.0.255.0\r\nConverteIpTerminal=1\r\n"
                                "TipoConversaoTerminal=1\r\nPrefixoTerminal=PD\r\n");
  // Type, subnet mask, secondary mask (none set), isolating mask and its shift, all but the shift
  // certainly in hexadecimal, with masks written first byte first.
  EXPECT_EQ(TextoAuditConversaoEmpresa(), "8002/ffffff00/0/ff00/8");
  // A zero terminal mask: its shift is 32, and nothing is ever shifted by it.
  EXPECT_EQ(TextoAuditConversaoTerminal(), "1/0/32/PD");
  CodigoPdv t{};
  ASSERT_TRUE(TerminalPorIp(Ip("10.1.2.34"), t));
  EXPECT_EQ(Texto(t), "PD     0");
}

TEST_F(TabelasIp, TabelaAbsolutaCheiaGuardaDuzentasEAvisaUmaVez) {
  std::string ini = kSubRedeObrigatoria + "[TabIpEmpresaTerminalAbsoluto]\r\n";
  for (int i = 0; i < 205; ++i) {
    char linha[48];
    std::snprintf(linha, sizeof linha, "10.0.%d.%d=LOJA%04d\r\n", i / 100, i % 100 + 1, i);
    ini += linha;
  }
  Carrega(ini);
  CodigoPdv e{};
  ASSERT_TRUE(EmpresaPorIp(Ip("10.0.1.100"), e));  // entry 199, the last kept
  EXPECT_EQ(Texto(e), "LOJA0199");
  EXPECT_FALSE(EmpresaPorIp(Ip("10.0.2.1"), e));   // entry 200
  const auto textos = TextosMonitor(raiz_.raiz());
  // One message covers all that was left out, 205 - 200 = 5, and the failed lookup adds none.
  ASSERT_EQ(textos.size(), 1u);
  EXPECT_NE(textos[0].find("5 enderecos"), std::string::npos) << textos[0];
}

TEST_F(TabelasIp, CacheDeSubRedesCheioAindaRespondePeloArquivo) {
  std::string ini = kSubRedeObrigatoria + "[TabSubRedeEmpresa]\r\n";
  for (size_t i = 0; i <= kMaxCacheSubRede; ++i) {
    char linha[48];
    std::snprintf(linha, sizeof linha, "10.%zu.%zu.0=L%07zu\r\n", i / 256, i % 256, i);
    ini += linha;
  }
  Carrega(ini);
  CodigoPdv e{};
  // Lookups, not the load, fill the cache, so going in order leaves the last entry as the one
  // without room.
  for (size_t i = 0; i <= kMaxCacheSubRede; ++i) {
    const std::string ip = "10." + std::to_string(i / 256) + "." + std::to_string(i % 256) + ".1";
    ASSERT_TRUE(EmpresaPorIp(Ip(ip.c_str()), e)) << ip;
  }
  // Entry 1000 found no room: it is still read from the file each time.
  Regrava(kSubRedeObrigatoria + "[TabSubRedeEmpresa]\r\n10.3.232.0=OUTRA001\r\n");
  ASSERT_TRUE(EmpresaPorIp(Ip("10.3.232.1"), e));
  EXPECT_EQ(Texto(e), "OUTRA001");
  ASSERT_TRUE(EmpresaPorIp(Ip("10.3.231.1"), e));  // entry 999, cached
  EXPECT_EQ(Texto(e), "L0000999");
}

}  // namespace
