// The real lanvek starting on a temporary product root: what the operator sees on the
// monitor and in the audit file, the command line, and the start-ups that must end with
// exit code 1 instead of a service that looks started but serves nobody.
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "terminal_manager/lanvek.h"
#include "tests/e2e/e2e_util.h"

namespace {

using e2e::kLimiteMs;
using e2e::LanvekTeste;

const std::string kBanner = "Versao 4.0.0.19/TcpIp ativado corretamente...";

std::string Canonico(const std::string& caminho) {
  char buffer[PATH_MAX];
  return realpath(caminho.c_str(), buffer) != nullptr ? buffer : caminho;
}

TEST(LanvekInicio, AnunciaNaOrdemEAbreOAuditComOBanner) {
  RaizTemporaria raiz;
  LanvekTeste lanvek(raiz);
  lanvek.EscreveLanvekIni(
      "[InterfaceTerminal]\r\nHabilitaCorrecaoBugPosRedecard=1\r\n"
      "[ControleCartao]\r\nVisa=1\r\nDebitoTecban=1\r\nTempoDeBloqueio=5\r\n");
  std::string erro;
  ASSERT_TRUE(lanvek.Inicia(erro)) << erro;

  // The dual-currency pairs (no file: none) and the repeated-card lines come from the
  // start-up itself, the banner and the POS line from the main listener as it opens its
  // port.
  // The PIN-pad sender says it found no monitor queue from its own thread: that line has
  // no place among the others, so it is looked for once and taken out before the order
  // is compared.
  const std::string semPinPad = "Erro criacao queue TxZltPinPad";  // no PIN-pad monitor runs
  ASSERT_TRUE(e2e::EsperaMensagemMonitor(raiz.raiz(), "Habilitada correcao", kLimiteMs));
  ASSERT_TRUE(e2e::EsperaMensagemMonitor(raiz.raiz(), semPinPad, kLimiteMs));
  std::vector<std::string> textos = e2e::TextosMonitor(raiz.raiz());
  EXPECT_EQ(std::count(textos.begin(), textos.end(), semPinPad), 1);
  std::erase(textos, semPinPad);
  const std::vector<std::string> esperadas = {
      "Iniciou carga EmpresaDuplaMoeda",
      "Finalizou carga EmpresaDuplaMoeda",
      "Habilitado controle cartao credito repetido",
      "Habilitado controle cartao debito repetido",
      "Limpeza= 5 min, Repeticao= 1",
      kBanner,
      "Habilitada correcao problema POS",
  };
  EXPECT_EQ(textos, esperadas);
  for (const e2e::MensagemMonitor& m : e2e::MensagensMonitor(raiz.raiz()))
    EXPECT_EQ(m.programa, "Lanvek");

  // The first record of the process is the banner; the settings read before it was
  // built follow it, none lost; the blocked-BIN report comes after the banner.
  const auto registros = e2e::RegistrosAudit(lanvek.DiretorioAudit());
  ASSERT_FALSE(registros.empty());
  EXPECT_EQ(registros[0].tipo, 0);  // the banner's type is the byte 0
  EXPECT_EQ(e2e::TextoDe(registros[0].dados), kBanner);
  std::vector<std::string> configuracao, relatorios;
  for (size_t i = 1; i < registros.size(); ++i) {
    if (registros[i].tipo == 0) {
      relatorios.push_back(e2e::TextoDe(registros[i].dados));
      continue;
    }
    EXPECT_EQ(registros[i].tipo, '0');
    configuracao.push_back(e2e::TextoDe(registros[i].dados));
  }
  EXPECT_EQ(relatorios, std::vector<std::string>{"nBinsBloqueadosRedecard= 0"});
  const std::string ini = "|/zelto/config/lanvek.ini|";
  for (const std::string& r :
       {"Geral|PortaLanvek" + ini + std::to_string(lanvek.porta()) + "|",
        "InterfaceTerminal|HabilitaCorrecaoBugPosRedecard" + ini + "1|",
        "ControleCartao|Visa" + ini + "1|", "ControleCartao|TempoDeBloqueio" + ini + "5|",
        "Geral|TempoEsperaInicializacao" + ini + "1|"})
    EXPECT_NE(std::find(configuracao.begin(), configuracao.end(), r), configuracao.end()) << r;

  // The relative settings names are the product's own.
  EXPECT_EQ(Canonico("/proc/" + std::to_string(lanvek.processo().pid()) + "/cwd"),
            Canonico(raiz.raiz() + "/bin"));
}

TEST(LanvekInicio, PortaEmUsoEncerraComCodigo1) {
  struct Caso {
    const char* nome;
    bool principal;  // the main port is the busy one, else a NAC port
  } casos[] = {{"principal", true}, {"NAC", false}};
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    RaizTemporaria raiz;
    LanvekTeste lanvek(raiz);
    e2e::PortaOcupada ocupada;
    ASSERT_NE(ocupada.porta(), 0);
    if (c.principal)
      lanvek.EscreveLanvekIni("", ocupada.porta());
    else
      lanvek.EscreveLanvekIni("[InterfaceTerminal]\r\nNAC=" + std::to_string(ocupada.porta()) + "\r\n");
    lanvek.EscreveComunic(e2e::ComunicTcpIp());
    std::string erro;
    ASSERT_TRUE(lanvek.IniciaProcesso(erro)) << erro;
    EXPECT_EQ(lanvek.processo().EsperaFim(kLimiteMs), 1) << e2e::LeArquivo(lanvek.Saida());
    EXPECT_TRUE(e2e::EsperaMensagemMonitor(raiz.raiz(), "Erro n# 98", 0))
        << testing::PrintToString(e2e::TextosMonitor(raiz.raiz()));
  }
}

// Without comunic.cnf the service used to go on with no network and the main port 0 (one
// the system picks): it looked started, and no terminal could ever reach it.
TEST(LanvekInicio, ComunicAusenteOuMalformadoEncerraComCodigo1) {
  struct Caso {
    const char* nome;
    bool existe;
    std::vector<uint8_t> imagem;
    const char* texto;
  } casos[] = {
      {"ausente", false, {}, "Arquivo de configuracao nao encontrado: "},
      {"cabecalho errado", true, {0x39, 0x01}, "Arquivo de configuracao invalido: "},
      {"registro pela metade", true, {0x38, 0x01, 0x03, 0x00, 0x00}, "Arquivo de configuracao invalido: "},
      {"vazio", true, {}, "Arquivo de configuracao invalido: "},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    RaizTemporaria raiz;
    LanvekTeste lanvek(raiz);
    lanvek.EscreveLanvekIni();
    if (c.existe) lanvek.EscreveComunic(c.imagem);
    std::string erro;
    ASSERT_TRUE(lanvek.IniciaProcesso(erro)) << erro;
    EXPECT_EQ(lanvek.processo().EsperaFim(kLimiteMs), 1) << e2e::LeArquivo(lanvek.Saida());
    const std::vector<std::string> textos = e2e::TextosMonitor(raiz.raiz());
    ASSERT_EQ(textos.size(), 1u) << testing::PrintToString(textos);
    EXPECT_EQ(textos[0], c.texto + raiz.raiz() + "/config/comunic.cnf");
  }
}

// "<Simulador>" as the third argument: full audit records from the start.
TEST(LanvekInicio, ModoSimuladorGravaAuditCompleto) {
  struct Caso {
    std::vector<std::string> argumentos;
    bool completo;
  } casos[] = {
      {{"a", "b", "<Simulador>"}, true},
      {{"a", "b"}, false},
      {{"<Simulador>"}, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::PrintToString(c.argumentos));
    RaizTemporaria raiz;
    LanvekTeste lanvek(raiz);
    lanvek.EscreveLanvekIni("[Geral]\r\nHabilitaFragmentacao=0\r\n");
    std::string erro;
    ASSERT_TRUE(lanvek.Inicia(erro, c.argumentos)) << erro;

    terminal_pdv::Mensagem m;
    m.versao = 0x205;
    m.funcao = 0x10;
    m.terminal = "00000011";
    m.campoCartao = 0;
    m.campos = {"4012888888881881", std::string(80, 'x')};
    const std::vector<uint8_t> venda = terminal_pdv::MontaMensagem(m);
    terminal_pdv::ConexaoTerminal t;
    ASSERT_EQ(t.Conecta("127.0.0.1", lanvek.porta(), kLimiteMs, erro), 0) << erro;
    ASSERT_TRUE(t.EnviaMensagem(venda));
    terminal_pdv::Resposta r;
    ASSERT_EQ(t.RecebeQuadro(r, kLimiteMs), terminal_pdv::Leitura::Quadro);

    std::vector<RegistroAuditLido> recebidas;
    for (const auto& reg : e2e::RegistrosAudit(lanvek.DiretorioAudit()))
      if (reg.tipo == '2') recebidas.push_back(reg);
    ASSERT_EQ(recebidas.size(), 1u);
    const std::string dados = e2e::TextoDe(recebidas[0].dados);
    const size_t sufixo = dados.find("[S= ");
    ASSERT_NE(sufixo, std::string::npos);
    EXPECT_EQ(sufixo, c.completo ? venda.size() : 64u);
  }
}

// The module links call this when one cannot be started: the service used to end with
// exit code 0 then, a failure reported as success.
TEST(LanvekInicio, LinkDeModuloQueNaoIniciaEncerraComCodigo1) {
  RaizTemporaria raiz;
  EXPECT_EXIT(FalhaLinkModulo("Erro ao criar thread ConectaZelto\n",
                              "Erro ao criar thread ConectaZelto"),
              testing::ExitedWithCode(1), "");
  EXPECT_EQ(e2e::TextosMonitor(raiz.raiz()),
            std::vector<std::string>{"Erro ao criar thread ConectaZelto"});
}

}  // namespace
