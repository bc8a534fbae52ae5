// The company settings of the module: what a product root without any settings file
// gives, which file wins for each value (company file, general file, zeltocfg.ini), the
// file a reload reads, and the host address of comunic.cnf. Each case writes small INI
// files into a fresh product root.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "hipercard_module/config/configuracao_inicial.h"
#include "hipercard_module/config/configuracao_modulo.h"
#include "tests/comum/raiz_util.h"

namespace {

using Arquivos = std::map<std::string, std::string>;  // path under the root -> contents

void Escreve(const RaizTemporaria& raiz, const Arquivos& arquivos) {
  for (const auto& [caminho, conteudo] : arquivos) raiz.Escreve(caminho, conteudo);
}

std::string Chaves(const ParametrosEmpresa& p) {
  const auto b = BlocoParametros(p);
  return std::string(b.begin() + kParamCapturaTaxaDeServico, b.end());
}

constexpr char kProprio[] = "config/empresas/EMPRESA1/hipercard.ini";
constexpr char kGeral[] = "config/hipercard.ini";
constexpr char kZeltoCfg[] = "config/zeltocfg.ini";

TEST(ConfiguracaoModulo, SemArquivosTudoPadrao) {
  RaizTemporaria raiz;
  ParametrosEmpresa p;
  LeParametrosEmpresa(ArquivoParametrosEmpresa("EMPRESA1", true), p, "EMPRESA1");
  LeTransacoesHabilitadas("EMPRESA1", true, p);
  const auto b = BlocoParametros(p);
  // 0-9 zero (no currency, instalments, fee, unblocking, reduced receipt), fifteen '0'
  // for the establishment and its NUL, then the switches' defaults: tax capture "0", tax
  // "0000", instalments "99", cash credit "S", both instalment plans "N", cancellation
  // "S", pre-authorisation "N", security code "0".
  EXPECT_EQ(std::string(b.begin(), b.begin() + 10), std::string(10, '\0'));
  EXPECT_EQ(std::string(b.begin() + 10, b.begin() + 26), std::string(15, '0') + '\0');
  EXPECT_EQ(std::string(b.begin() + 26, b.end()), "0000099100100");
  EXPECT_TRUE(EstabelecimentoNulo(p.codigoEstabelecimento));
  EXPECT_FALSE(LeEnviaServicoU("EMPRESA1"));

  const ArquivoRecarga recarga = ArquivoParametrosRecarga("EMPRESA1");
  EXPECT_EQ(recarga.arquivo, kArquivoHipercard);
  EXPECT_EQ(recarga.empresa, "00000000");

  std::string endereco = "00000051";
  LeEndRenp(endereco);
  EXPECT_EQ(endereco, "00000051");
}

TEST(ConfiguracaoModulo, ValoresDoArquivoDaEmpresa) {
  struct Caso {
    const char* nome;
    std::string conteudo;  // the company's settings file
    uint8_t moeda, parcelas;
    uint16_t taxa;
    std::string estabelecimento;
  };
  const std::vector<Caso> casos = {
      {"vazio", "", 0, 0, 0, std::string(15, '0')},
      {"valores", "[Credito]\r\nCodigoMoeda=1\r\nNumeroParcelas=12\r\nTaxaServico=400\r\n"
                  "[Geral]\r\nCodigoEstabelecimento=12345\r\n",
       1, 12, 400, "12345          "},
      // Integers keep their widths; the establishment code keeps 15 characters.
      {"larguras", "[Credito]\r\nCodigoMoeda=257\r\nTaxaServico=70000\r\n"
                   "[Geral]\r\nCodigoEstabelecimento=12345678901234567890\r\n",
       1, 0, 70000 & 0xFFFF, "123456789012345"},
      {"chave vazia", "[Geral]\r\nCodigoEstabelecimento=\r\n", 0, 0, 0, std::string(15, '0')},
      {"zeros", "[Geral]\r\nCodigoEstabelecimento=000000000000000\r\n", 0, 0, 0,
       std::string(15, '0')},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    RaizTemporaria raiz;
    raiz.Escreve(kProprio, c.conteudo);
    ParametrosEmpresa p;
    LeParametrosEmpresa(ArquivoParametrosEmpresa("EMPRESA1", true), p, "EMPRESA1");
    EXPECT_EQ(p.codigoMoeda, c.moeda);
    EXPECT_EQ(p.numeroParcelas, c.parcelas);
    EXPECT_EQ(p.taxaServico, c.taxa);
    EXPECT_EQ(p.codigoEstabelecimento, c.estabelecimento);
    const auto b = BlocoParametros(p);
    EXPECT_EQ(std::string(b.begin() + kParamEstabelecimento, b.begin() + 25), c.estabelecimento);
    EXPECT_EQ(b[25], 0);
  }
}

// HabilitaTicketReduzido: the company's section of the general file, else [Config] of
// zeltocfg.ini, else [Geral] of the company's settings file, else 0. The unblocking
// switches come from their own files whatever the company's file says.
TEST(ConfiguracaoModulo, PrecedenciaDoTicketReduzidoEDosDesbloqueios) {
  struct Caso {
    const char* nome;
    Arquivos arquivos;
    int32_t ticket;
    uint8_t libera03, liberaDuplicada;
  };
  const std::vector<Caso> casos = {
      {"nenhum", {}, 0, 0, 0},
      {"so o arquivo da empresa", {{kProprio, "[Geral]\r\nHabilitaTicketReduzido=3\r\n"}}, 3, 0, 0},
      {"zeltocfg vence o da empresa",
       {{kProprio, "[Geral]\r\nHabilitaTicketReduzido=3\r\n"},
        {kZeltoCfg, "[Config]\r\nHabilitaTicketReduzido=2\r\n"}},
       2, 0, 0},
      {"secao da empresa no geral vence tudo",
       {{kProprio, "[Geral]\r\nHabilitaTicketReduzido=3\r\n"},
        {kZeltoCfg, "[Config]\r\nHabilitaTicketReduzido=2\r\n"},
        {kGeral, "[EMPRESA1]\r\nHabilitaTicketReduzido=1\r\n"}},
       1, 0, 0},
      {"secao de outra empresa nao conta",
       {{kProprio, "[Geral]\r\nHabilitaTicketReduzido=3\r\n"},
        {kGeral, "[EMPRESA2]\r\nHabilitaTicketReduzido=1\r\n"}},
       3, 0, 0},
      {"-1 explicito passa adiante",
       {{kGeral, "[EMPRESA1]\r\nHabilitaTicketReduzido=-1\r\n"},
        {kZeltoCfg, "[Config]\r\nHabilitaTicketReduzido=-1\r\n"}},
       0, 0, 0},
      {"desbloqueios dos seus arquivos",
       {{kProprio, "[Geral]\r\nLiberaBloqueioCodigo03=1\r\nLiberaBloqueioTrnDuplicada=1\r\n"},
        {kZeltoCfg, "[Geral]\r\nLiberaBloqueioCodigo03=1\r\n"},
        {kGeral, "[Geral]\r\nLiberaBloqueioTrnDuplicada=1\r\n"}},
       0, 1, 1},
      {"desbloqueios no arquivo da empresa nao contam",
       {{kProprio, "[Geral]\r\nLiberaBloqueioCodigo03=1\r\nLiberaBloqueioTrnDuplicada=1\r\n"}},
       0, 0, 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    RaizTemporaria raiz;
    Escreve(raiz, c.arquivos);
    ParametrosEmpresa p;
    LeParametrosEmpresa(ArquivoParametrosEmpresa("EMPRESA1", true), p, "EMPRESA1");
    EXPECT_EQ(p.habilitaTicketReduzido, c.ticket);
    EXPECT_EQ(p.liberaBloqueioCodigo03, c.libera03);
    EXPECT_EQ(p.liberaBloqueioTrnDuplicada, c.liberaDuplicada);
    const auto b = BlocoParametros(p);
    EXPECT_EQ(static_cast<int32_t>(b[6] | b[7] << 8 | b[8] << 16 | static_cast<uint32_t>(b[9]) << 24),
              c.ticket);
  }
}

// Each switch: the company's own file (multi-company only) when it gives a value, else
// the general file, else the key's default. Stored as the 13 characters of bytes 26-38:
// tax capture, tax (4), instalments (2), cash credit, store plan, issuer plan,
// cancellation, pre-authorisation, security code.
TEST(ConfiguracaoModulo, PrecedenciaDasTransacoesHabilitadas) {
  struct Caso {
    const char* nome;
    bool multiEmpresa;
    Arquivos arquivos;
    std::string esperado;
  };
  const std::string geral =
      "[Credito]\r\nCapturaTaxaDeServico=1\r\nTaxaServico=150\r\nNumeroParcelas=6\r\n"
      "CreditoVista=N\r\nParceladoJurosEstabelecimento=S\r\nCancelamento=N\r\n";
  const std::vector<Caso> casos = {
      {"padroes", true, {}, "0000099100100"},
      {"geral com zeros a esquerda", true, {{kGeral, geral}}, "1015006010000"},
      {"proprio vence o geral", true,
       {{kGeral, geral},
        {kProprio, "[Credito]\r\nTaxaServico=25\r\nCreditoVista=s\r\nParceladoJurosEmissor=Sim\r\n"
                   "PreAutorizacao=S\r\nCapturaCodigoSeguranca=S\r\n"}},
       "1002506111011"},
      {"proprio vazio cai no geral", true,
       {{kGeral, geral}, {kProprio, "[Credito]\r\nTaxaServico=\r\nCapturaTaxaDeServico=\r\n"}},
       "1015006010000"},
      {"sem multiempresa o proprio nao conta", false,
       {{kGeral, geral}, {kProprio, "[Credito]\r\nTaxaServico=25\r\nCreditoVista=S\r\n"}},
       "1015006010000"},
      // 'S' and '1' turn the captures on, "s" does not; the plans take 'S' or 's'.
      {"maiusculas e minusculas", true,
       {{kGeral, "[Credito]\r\nCapturaTaxaDeServico=s\r\nCapturaCodigoSeguranca=Sim\r\n"
                 "CreditoVista=sim\r\nCancelamento=nao\r\n"}},
       "0000099100001"},
      {"texto maior que o campo", true,
       {{kGeral, "[Credito]\r\nTaxaServico=123456\r\nNumeroParcelas=123\r\n"}},
       "0123412100100"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    RaizTemporaria raiz;
    Escreve(raiz, c.arquivos);
    ParametrosEmpresa p;
    LeTransacoesHabilitadas("EMPRESA1", c.multiEmpresa, p);
    EXPECT_EQ(Chaves(p), c.esperado);
  }
}

TEST(ConfiguracaoModulo, ArquivosDeCargaERecarga) {
  RaizTemporaria raiz;
  EXPECT_EQ(ArquivoParametrosEmpresa("EMPRESA1", false), kArquivoHipercard);
  EXPECT_EQ(ArquivoParametrosEmpresa("EMPRESA1", true),
            "\\zelto\\config\\empresas\\EMPRESA1\\hipercard.ini");
  // A reload takes the company's own file whenever it exists, with the company's code.
  raiz.Escreve(kProprio, "[Geral]\r\nCodigoEstabelecimento=1\r\n");
  const ArquivoRecarga r = ArquivoParametrosRecarga("EMPRESA1");
  EXPECT_EQ(r.arquivo, "\\zelto\\config\\empresas\\EMPRESA1\\hipercard.ini");
  EXPECT_EQ(r.empresa, "EMPRESA1");
  const ArquivoRecarga g = ArquivoParametrosRecarga("EMPRESA2");
  EXPECT_EQ(g.arquivo, kArquivoHipercard);
  EXPECT_EQ(g.empresa, "00000000");
}

// comunic.cnf: the address of the first type-1 record of network 46 when the type-0
// record it names has 0 at byte 4; anything malformed leaves the address alone.
TEST(ConfiguracaoModulo, EnderecoDoHostNoComunic) {
  auto u16 = [](std::string& s, size_t pos, uint16_t v) {
    s[pos] = static_cast<char>(v & 0xFF);
    s[pos + 1] = static_cast<char>(v >> 8);
  };
  auto registro = [&](uint16_t tipo, uint16_t id, uint16_t w4, const std::string& texto) {
    std::string r(130, '\0');
    u16(r, 0, tipo);
    u16(r, 2, id);
    u16(r, 4, w4);
    r.replace(32, std::min<size_t>(texto.size(), 98), texto.substr(0, 98));
    return r;
  };
  auto cabecalho = [&](uint16_t v) {
    std::string h(2, '\0');
    u16(h, 0, v);
    return h;
  };
  struct Caso {
    const char* nome;
    std::string arquivo;
    std::string esperado;
  };
  const std::string a = registro(1, 46, 7, "12345678");
  const std::string b = registro(0, 7, 0, "");
  const std::vector<Caso> casos = {
      {"enderecado", cabecalho(312) + a + b, "12345678"},
      {"so o cabecalho", cabecalho(312), "ANTERIOR"},
      {"versao errada", cabecalho(311) + a + b, "ANTERIOR"},
      {"tamanho quebrado", cabecalho(312) + a + b + "x", "ANTERIOR"},
      {"um byte", std::string(1, '\x38'), "ANTERIOR"},
      {"registro B ocupado", cabecalho(312) + a + registro(0, 7, 1, ""), "ANTERIOR"},
      {"sem registro B", cabecalho(312) + a, "ANTERIOR"},
      {"outra rede", cabecalho(312) + registro(1, 45, 7, "999") + b, "ANTERIOR"},
      {"primeiro A vale", cabecalho(312) + a + registro(1, 46, 8, "87654321") + b, "12345678"},
      {"no maximo 16", cabecalho(312) + registro(1, 46, 7, "12345678901234567890") + b,
       "1234567890123456"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    RaizTemporaria raiz;
    raiz.Escreve("config/comunic.cnf", c.arquivo);
    std::string endereco = "ANTERIOR";
    LeEndRenp(endereco);
    EXPECT_EQ(endereco, c.esperado);
  }
}

}  // namespace
