// The parts of the links and sends that need no module process: the network-to-module
// map, queue names, the "Adm:" field, request preparation per module, the slowness
// warning, the item builders of the terminal-open answer, a reply queue that cannot be
// made.
#include "tests/terminal_manager/links/links_util.h"

#include "basico/os2/fila.h"

namespace links_teste {
namespace {

TEST(LinksNomes, QueuesEmBase36) {
  EXPECT_EQ(NomeQueueModulo(kPrefixoQueuePedido, 125), "\\queues\\pdvwr.3h");
  EXPECT_EQ(NomeQueueModulo(kPrefixoQueueResposta, 125), "\\queues\\pdvrd.3h");
  EXPECT_EQ(NomeQueueModulo(kPrefixoQueueReentradaPedido, 51), "\\queues\\zltrd.1f");
  EXPECT_EQ(NomeQueueModulo(kPrefixoQueueReentradaResposta, 1), "\\queues\\zltwr.1");
}

TEST(LinksMapa, RedesEModulos) {
  struct Caso {
    const char* nome;
    std::vector<std::pair<int, uint16_t>> redes;  // network, comunic.cnf value
    bool visanet;
    std::vector<int> links;
    std::vector<std::pair<int, int>> mapa;  // network -> module
  } casos[] = {
      {"rede 2 valor 1 e rede 5", {{2, 1}, {5, 1}}, false, {5}, {{2, 5}, {5, 5}}},
      {"rede 2 valor 4", {{2, 4}}, false, {2}, {{2, 2}}},
      {"redes 3 e 4 com Visanet", {{3, 1}, {4, 1}}, true, {4}, {{3, 251}, {4, 4}}},
      {"redes 3 e 4 sem Visanet", {{3, 1}, {4, 1}}, false, {3, 4}, {{3, 3}, {4, 4}}},
      {"rede 6 valor 12", {{6, 12}}, false, {}, {{6, 251}}},
      {"rede 6 valor 69", {{6, 69}}, false, {6}, {{6, 6}}},
      {"rede 0 nao tem modulo", {{0, 1}, {51, 1}}, false, {51}, {{0, 251}, {51, 51}}},
  };
  for (const Caso& c : casos) {
    ConfigLanvek cfg;
    cfg.VersaoVisanet = c.visanet;
    for (auto [rede, valor] : c.redes) cfg.TabRedeComunic[static_cast<size_t>(rede)] = valor;
    std::array<uint16_t, kNumRedes> tab{};
    EXPECT_EQ(MapeiaRedesModulos(cfg, tab), c.links) << c.nome;
    for (auto [rede, modulo] : c.mapa) EXPECT_EQ(tab[static_cast<size_t>(rede)], modulo) << c.nome;
    EXPECT_EQ(tab[100], kSemModulo) << c.nome;
  }
}

TEST_F(LinksTest, CampoAdmDatasETextos) {
  struct Caso {
    std::string adm;
    int resultado;
    std::string data, hora, operador;
    std::string escrito;  // the date as it stays in the request
  } casos[] = {
      {"Adm:01,02,09;101112;a;b;OPER;d", 12, "20090201", "101112", "OPER", "20090201"},
      {"Adm:01022009;101112;a;b;OPER;d", 12, "20090201", "101112", "OPER", "20090201"},
      {"Adm:20090201;101112;a;b;OPER;d", 12, "20090201", "101112", "OPER", "20090201"},
      {"adm:01,02,09;101112;;;OPER;", 12, "20090201", "101112", "OPER", "20090201"},
      // A text longer than 20 characters ends the parsing.
      {"Adm:01,02,09;101112;a;bbbbbbbbbbbbbbbbbbbbbbbbb;OPER;d", 12, "20090201", "101112", "", "20090201"},
      // Too short to be the field.
      {"Adm:01,02,09;1011", 12, "", "", "", "01,02,09"},
  };
  for (const Caso& c : casos) {
    std::string dados = std::string("12") + '\0' + c.adm + '\0' + "resto" + '\0';
    std::vector<uint8_t> bytes(dados.begin(), dados.end());
    CamposAdm campos;
    EXPECT_EQ(LeCamposAdm(Modulos(), 0x31, bytes, &campos), c.resultado) << c.adm;
    EXPECT_EQ(campos.data, c.data) << c.adm;
    EXPECT_EQ(campos.hora, c.hora) << c.adm;
    EXPECT_EQ(campos.textos[2], c.operador) << c.adm;
    EXPECT_EQ(Texto(std::span<const uint8_t>(bytes).subspan(7, 8)), c.escrito) << c.adm;
  }
  // No first field value, service 26 of function 0xF0: nothing parsed.
  std::string dados = std::string("0") + '\0' + "Adm:01,02,09;101112;a;b;OPER;d" + '\0' + "26" + '\0';
  std::vector<uint8_t> bytes(dados.begin(), dados.end());
  CamposAdm campos;
  EXPECT_EQ(LeCamposAdm(Modulos(), kFuncServicos, bytes, &campos), -1);
  EXPECT_EQ(campos.data, "");
}

TEST_F(LinksTest, PreparacaoPorModulo) {
  auto venda = [] {
    std::string d = std::string("12") + '\0' + "Adm:01,02,09;101112;a;b;OPER;d" + '\0' + "CARTAO" + '\0';
    return Mensagem(kClasseTransacao, 0x31, "EMPRESA1", "00000012", d, -1, kVersao0300);
  };
  // Module 40: the routing fields go, no trailer comes.
  auto pedido = venda();
  EXPECT_EQ(PreparaMensagemModulo(Modulos(), 40, pedido, nullptr, true), 12);
  EXPECT_EQ(Campos(pedido), std::vector<std::string>{"CARTAO"});
  // A module of interface 2: the routing fields stay, the operator is not repeated.
  cfg_.ModuloInterface2[12] = true;
  pedido = venda();
  EXPECT_EQ(PreparaMensagemModulo(Modulos(), 12, pedido, nullptr, false), 12);
  const auto campos = Campos(pedido);
  ASSERT_EQ(campos.size(), 3u + 10 + 2);
  EXPECT_EQ(campos[0], "12");
  EXPECT_EQ(campos[3 + 10], "ParmsLanvek:040000019;");
  // Requests of other versions only give the session their "OPR:" field.
  SessaoPdv& s = Sessao("EMPRESA1", "00000012", 7);
  auto antigo = Mensagem(kClasseTransacao, 0x31, "EMPRESA1", "00000012",
                         std::string("x") + '\0' + "opr:CAIXA7" + '\0' + "y" + '\0');
  const auto copia = antigo;
  EXPECT_EQ(PreparaMensagemModulo(Modulos(), 12, antigo, &s, true), -1);
  EXPECT_EQ(antigo, copia);
  EXPECT_STREQ(s.dadosAdm.textos[1].data(), "CAIXA7");
  // Classes other than 1 and 2 are left alone.
  auto conf = venda();
  conf[kPosClasse] = kClasseConfirmacao;
  const auto confCopia = conf;
  EXPECT_EQ(PreparaMensagemModulo(Modulos(), 12, conf, nullptr, true), -1);
  EXPECT_EQ(conf, confCopia);
}

TEST_F(LinksTest, AvisoDeQueueLenta) {
  cfg_.ControleHabilitado = 1;
  cfg_.TempoDeveAvisarDemora = -1;  // every write counts as slow
  ModuloFalso modulo(51, Diario(1), {"silencio"});
  Liga(51);
  auto pedido = Mensagem(kClasseTransacao, 0x31, "EMPRESA1", "00000012", "x");
  ASSERT_EQ(Envia(51, pedido), 1);
  const auto monitor = Monitor();
  ASSERT_EQ(monitor.size(), 1u);
  EXPECT_TRUE(monitor[0].starts_with("Queue Lenta: 51/")) << monitor[0];
  EXPECT_TRUE(monitor[0].ends_with("/0")) << monitor[0];
  bool registro = false;
  for (const auto& r : audit_.Registros()) registro |= r.tipo == 'h' && r.texto() == monitor[0];
  EXPECT_TRUE(registro);
}

TEST_F(LinksTest, QueueDeRespostaQueNaoSeCriaEncerraOProcesso) {
  HQUEUE ocupada = 0;
  ASSERT_EQ(DosCreateQueue(&ocupada, 0, NomeQueueModulo(kPrefixoQueueResposta, 51).c_str()), 0u);
  IniciaLinkModulo(Modulos(), 51);
  ASSERT_TRUE(Espera([&] { return !encerramentos_.Encerramentos().empty(); }));
  EXPECT_EQ(encerramentos_.Encerramentos(), std::vector<int>{1});
  EXPECT_EQ(Monitor(), std::vector<std::string>{"Erro na Criacao da QUEUE"});
  EXPECT_FALSE(Modulos().ModuloAtivo(51));
  DosCloseQueue(ocupada);
}

TEST(LinksItens, AberturaDoTerminal) {
  auto abertura = [](const std::vector<std::string>& campos, uint16_t versao = kVersao0300) {
    std::string d;
    for (auto& c : campos) d += c + '\0';
    return Mensagem(kClasseTransacao, kFuncAberturaTerminal, "EMPRESA1", "00000012", d, -1, versao);
  };
  auto m = abertura({"0", "Adm:x", "emv", "MAID:1", "xxHabDadosCartaoyy", "MONIT:"});
  EXPECT_EQ(FlagsRespostaAbertura(m, m.size()), 0x02u | 0x20 | 0x04 | 0x08);
  // The routing fields are never options; a length other than the one received, none.
  m = abertura({"Emv", "MAID:1"});
  EXPECT_EQ(FlagsRespostaAbertura(m, m.size()), 0u);
  m = abertura({"0", "x", "Emv"});
  EXPECT_EQ(FlagsRespostaAbertura(m, m.size() + 1), 0u);
  m = abertura({"0", "x", "Emv"}, kVersao0205);
  EXPECT_EQ(FlagsRespostaAbertura(m, m.size()), 0u);
  m = abertura({"0", "x", "Emvx"});
  EXPECT_EQ(FlagsRespostaAbertura(m, m.size()), 0u);

  auto r = Mensagem(kClasseTransacao, kFuncAberturaTerminal, "EMPRESA1", "00000012", "");
  ASSERT_EQ(IncluiServicosQ013Q014(r, "abc", ""), kMsgOk);
  ASSERT_EQ(IncluiServicoMonitorPinPad(r, true), kMsgOk);
  std::span<const uint8_t> dados;
  ASSERT_EQ(DadosMensagemPdv(r, dados), kMsgOk);
  // Q013 always in the long form: 1, 'X', n = 7, 'Q', "013", text.
  EXPECT_EQ(Texto(dados), std::string("\x01X\x07\x00Q013abc\x02" "91", 14));
}

}  // namespace
}  // namespace links_teste
