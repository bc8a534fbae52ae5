// The intake from the arrival of a message to the dispatch: what is taken in, and the
// designed reply (or closed connection, or silence) for everything that is refused.
#include <cstdlib>
#include <filesystem>

#include "basico/audit.h"
#include "basico/leitor_audit.h"
#include "basico/ini.h"
#include "terminal_manager/config/configuracao.h"
#include "tests/terminal_manager/intake/intake_util.h"

namespace intake_teste {
namespace {

const std::string kCartao = std::string("4012888888881881") + '\0' + "0" + '\0';

TEST_F(RecepcaoTest, MensagemValidaGanhaRegistroDeAuditSessaoEVaiAoDespacho) {
  LigaModulos();
  const auto msg = Mensagem(kClasseTransacao, 0x10, "00000001", "00000011", kCartao, 0);
  Recebe(msg, Origem(7, 3));

  ASSERT_EQ(audit_.Registros().size(), 1u);
  EXPECT_EQ(audit_.Registros()[0].tipo, '2');
  EXPECT_EQ(audit_.Registros()[0].dados, Mascarada(msg));
  EXPECT_EQ(audit_.Registros()[0].conexao, 7);
  EXPECT_EQ(audit_.Registros()[0].numeroConexao, 3);

  ASSERT_EQ(Sessoes(), 1);
  const SessaoPdv s = Sessao(0);
  EXPECT_EQ(Texto(s.empresa), "00000001");
  EXPECT_EQ(Texto(s.terminal), "00000011");
  EXPECT_EQ(s.numeroTerminal, 11);
  EXPECT_EQ(s.conexao, 7);
  EXPECT_EQ(s.numeroConexao, 3);
  EXPECT_EQ(s.legado, 0);
  EXPECT_EQ(s.versaoPedido, kVersao0205);
  EXPECT_EQ(s.enderecoIp, Endereco(10, 1, 2, 3));

  // The card's range names network 5: its module gets the request as it came.
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
  EXPECT_EQ(modulosDespacho_.pedidos[0].modulo, 5);
  EXPECT_EQ(modulosDespacho_.pedidos[0].msg, msg);
  EXPECT_EQ(Texto(modulosDespacho_.pedidos[0].sessao->terminal), "00000011");
  EXPECT_TRUE(transporte_.respostas.empty());
  EXPECT_TRUE(Monitor().empty());
}

// With no module linked, every request gets the "no module" reply.
TEST_F(RecepcaoTest, SemModuloLigadoRespondeSemModulo) {
  struct Caso {
    uint8_t classe, funcao;
    const char* texto;
  } casos[] = {
      {kClasseTransacao, 0x10, "Cartao nao configurado"},
      {kClasseTransacao, 0x72, "Consulta invalida"},
      {kClasseTransacao, 0xF0, "Modulo nao configurado"},
      {kClasseTransacao, 0x41, "Erro leitura cartao"},
      {kClasseConsulta, 0x10, "Rede Invalida"},
      {kClasseConfirmacao, 0x10, "Rede Invalida"},
  };
  for (const Caso& c : casos) {
    transporte_.respostas.clear();
    Recebe(Mensagem(c.classe, c.funcao, "00000001", "00000011", kCartao, 0));
    ASSERT_EQ(transporte_.respostas.size(), 1u) << c.texto;
    const Resposta& r = transporte_.respostas[0];
    EXPECT_EQ(r.conexao, 7);
    EXPECT_EQ(r.classe(), kClasseRespostaErro);
    EXPECT_EQ(r.TextoD(), c.texto);
    EXPECT_EQ(r.CodigoH(), "S1");
    EXPECT_EQ(Texto(std::span(r.msg).subspan(kPosTerminal, 8)), "00000011");
  }
  // The reply is audited as type '1' after the request's '2'.
  ASSERT_GE(audit_.Registros().size(), 2u);
  EXPECT_EQ(audit_.Registros()[1].tipo, '1');
}

TEST_F(RecepcaoTest, MensagemCurtaOuEnvelopeDanificadoFechaAConexao) {
  LigaModulos();
  auto v205 = Mensagem(kClasseTransacao, 0x10, "0000 001", "00000011");
  v205[0] = 0x05;  // version 0x205: never legacy, so 25 bytes are simply too short
  const auto v200 = Mensagem(kClasseTransacao, 0x10, "0000 001", "00000011");
  const std::vector<std::vector<uint8_t>> curtas = {
      {},
      {0x00},
      std::vector<uint8_t>(v205.begin(), v205.begin() + 25),
      std::vector<uint8_t>(v200.begin(), v200.begin() + 21),  // legacy, but not even its header
      std::vector<uint8_t>{0x00, 0x04, 1, 2, 3},  // version 0x400 without its header
  };
  for (const auto& m : curtas) Recebe(m);
  EXPECT_EQ(transporte_.fechados, std::vector<IdConexao>(curtas.size(), 7));
  EXPECT_EQ(Monitor(), std::vector<std::string>(curtas.size(), "Recebeu mensagem nao integra"));
  EXPECT_TRUE(transporte_.respostas.empty());
  EXPECT_TRUE(modulosDespacho_.pedidos.empty());
  EXPECT_EQ(Sessoes(), 0);

  // Without a connection (file interface, re-entry) the message is only dropped.
  Recebe(curtas[2], Origem(kSemConexao));
  EXPECT_EQ(transporte_.fechados.size(), curtas.size());

  // An envelope that does not check (its CRC pair is not the message's): the same.
  std::vector<uint8_t> envelopada = Bytes("[Zelto-0]");
  envelopada.insert(envelopada.end(), 4, 0);
  const auto plana = Mensagem(kClasseTransacao, 0x10, "00000001", "00000011", kCartao, 0);
  envelopada.insert(envelopada.end(), plana.begin(), plana.end());
  Recebe(envelopada);
  EXPECT_EQ(transporte_.fechados.size(), curtas.size() + 1);
  EXPECT_TRUE(modulosDespacho_.pedidos.empty());
  // A re-entry module's message never carries an envelope.
  OrigemMensagemPdv reentrada = Origem(kSemConexao);
  reentrada.moduloReentrada = 40;
  Recebe(Mensagem(kClasseTransacao, 0x10, "00000001", "00000011", kCartao, 0), reentrada);
  EXPECT_EQ(modulosDespacho_.pedidos.size(), 1u);
}

TEST_F(RecepcaoTest, TamanhoDeDadosMaiorQueORecebidoFicaNoRecebido) {
  LigaModulos();
  auto msg = Mensagem(kClasseTransacao, 0x05, "00000001", "00000011", std::string(70, 'x'));
  wire::GravaU16(msg, kPosTamDados, 500);
  ASSERT_EQ(msg.size(), 100u);
  Recebe(msg);
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
  EXPECT_EQ(wire::LeU16(modulosDespacho_.pedidos[0].msg, kPosTamDados), 70);
  EXPECT_EQ(modulosDespacho_.pedidos[0].msg.size(), 100u);
}

TEST_F(RecepcaoTest, CampoCartaoForaDosDadosRecebeARespostaDeErroSemChegarAoDespacho) {
  LigaModulos();
  struct Caso {
    uint8_t classe, funcao;
    int16_t campo;
    const char* dados;
    const char* texto;  // null: dispatched
  } casos[] = {
      {kClasseTransacao, 0x10, -1, "4012888888881881", "Cartao nao configurado"},
      {kClasseTransacao, 0x10, 9, "4012888888881881", "Cartao nao configurado"},  // 9 + 8 > 16
      {kClasseTransacao, 0x72, 8, "4012888888881881", nullptr},                   // 8 + 8 = 16
      {kClasseTransacao, 0x10, 32767, "4012888888881881", "Cartao nao configurado"},
      {kClasseConsulta, 0x20, -5, "4012888888881881", "Rede Invalida"},
      {kClasseTransacao, 0x72, 20, "4012888888881881", "Consulta invalida"},
      {kClasseTransacao, 0x41, -1, "41", nullptr},  // no card field needed
      {kClasseTransacao, 0x72, -1, "", nullptr},    // no data at all
  };
  for (const Caso& c : casos) {
    transporte_.respostas.clear();
    modulosDespacho_.pedidos.clear();
    Recebe(Mensagem(c.classe, c.funcao, "00000001", "00000011", c.dados, c.campo));
    if (c.texto == nullptr) {
      EXPECT_EQ(modulosDespacho_.pedidos.size(), 1u) << int(c.funcao) << "/" << c.campo;
      EXPECT_TRUE(transporte_.respostas.empty());
      continue;
    }
    EXPECT_TRUE(modulosDespacho_.pedidos.empty()) << int(c.funcao) << "/" << c.campo;
    ASSERT_EQ(transporte_.respostas.size(), 1u);
    EXPECT_EQ(transporte_.respostas[0].TextoD(), c.texto);
    EXPECT_EQ(transporte_.respostas[0].CodigoH(), "S1");
  }
}

TEST_F(RecepcaoTest, TerminaisReservadosSaoDescartadosSemResposta) {
  LigaModulos();
  struct Caso {
    const char* terminal;
    bool servido;
  } casos[] = {
      {"00000911", true},  {"00000995", true},  {"00000899", true},  {"00001000", true},
      {"00000900", false}, {"00000912", false}, {"00000999", false}, {"AB000950", false},
  };
  size_t reservados = 0;
  for (const Caso& c : casos) {
    modulosDespacho_.pedidos.clear();
    Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", c.terminal));
    EXPECT_EQ(modulosDespacho_.pedidos.size(), c.servido ? 1u : 0u) << c.terminal;
    if (!c.servido) ++reservados;
  }
  EXPECT_EQ(Monitor(), std::vector<std::string>(reservados, "Numero do PDV reservado (900 a 999)"));
  EXPECT_TRUE(transporte_.respostas.empty());
  EXPECT_TRUE(transporte_.fechados.empty());  // the connection stays
  EXPECT_EQ(Sessoes(), 4);

  // In file mode the number comes from the file name, not from the code.
  ctx_->parametros.modoArquivo = true;
  OrigemMensagemPdv arquivo = Origem(kSemConexao);
  arquivo.numeroTerminal = 950;
  modulosDespacho_.pedidos.clear();
  Recebe(Mensagem(kClasseTransacao, 0x05, "00000001", "00000011"), arquivo);
  EXPECT_TRUE(modulosDespacho_.pedidos.empty());
}

// Company and terminal codes become file and directory names later on: anything that
// could not be one gets the invalid-message reply and never reaches the company load (no
// entry in the open-company table).
TEST_F(RecepcaoTest, CodigosQueNaoPodemSerNomeDeArquivoSaoRecusados) {
  LigaModulos();
  struct Caso {
    std::string empresa, terminal;
    bool aceito;
  } casos[] = {
      {"00000001", "00000011", true},
      {"********", "00000011", true},
      {"00000000", "00000011", true},
      {"AbC123xZ", "PD    34", true},
      {std::string("../../x") + '\0', "00000011", false},
      {"abc/defg", "00000011", false},
      {"abc\\defg", "00000011", false},
      {"0000 001", "00000011", false},
      {"0000001", "00000011", false},  // 7 characters and a NUL
      {"?0000001", "00000011", false},  // '?' left unresolved
      {"0000*001", "00000011", false},
      {"00000001", std::string("../../x") + '\0', false},
      {"00000001", "ab/00011", false},
      {"00000001", "ab\\00011", false},
      {"00000001", "C:000011", false},
      {"00000001", "?0000011", false},
      {"00000001", "0000*011", false},
      {"00000001", std::string("00\0" "00011", 8), false},
      {"00000001", std::string("..\0\0\0\0\0\0", 8), false},
      {"00000001", std::string(8, '\0'), false},
      {"00000001", "0000\n011", false},
  };
  for (const Caso& c : casos) {
    transporte_.respostas.clear();
    modulosDespacho_.pedidos.clear();
    const size_t empresas = empresasAbertas_.Quantidade();
    Recebe(Envelopado(Mensagem(kClasseTransacao, 0x05, c.empresa, c.terminal)));
    if (c.aceito) {
      EXPECT_EQ(modulosDespacho_.pedidos.size(), 1u) << c.empresa << "/" << c.terminal;
      EXPECT_NE(empresasAbertas_.ProcuraChave(c.empresa, {}), nullptr) << c.empresa;
      continue;
    }
    EXPECT_TRUE(modulosDespacho_.pedidos.empty()) << c.empresa << "/" << c.terminal;
    EXPECT_EQ(empresasAbertas_.Quantidade(), empresas) << c.empresa << "/" << c.terminal;
    ASSERT_EQ(transporte_.respostas.size(), 1u);
    EXPECT_EQ(transporte_.respostas[0].classe(), kClasseRespostaErro);
    EXPECT_EQ(transporte_.respostas[0].TextoD(), "* Msg Invalida *");
    EXPECT_EQ(transporte_.respostas[0].CodigoH(), "S1");
  }
  // Only the accepted codes made sessions.
  EXPECT_EQ(Sessoes(), 4);

  // Version 0x200 with an alphanumeric terminal code: such company bytes mark a legacy
  // header, so they become data and the company "00000000", loaded already.
  modulosDespacho_.pedidos.clear();
  const size_t empresas = empresasAbertas_.Quantidade();
  Recebe(Mensagem(kClasseTransacao, 0x05, std::string("../../x") + '\0', "00000011", "", -1,
                  kVersao0200));
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
  EXPECT_EQ(Texto(modulosDespacho_.pedidos[0].sessao->empresa), "00000000");
  EXPECT_EQ(empresasAbertas_.Quantidade(), empresas);
}

TEST_F(RecepcaoTest, CabecalhoAntigoConvertidoNaIdaENaVolta) {
  LigaModulos();
  CamposCabecalhoPdv c;
  c.versao = kVersaoAntiga0105;
  c.classe = kClasseTransacao;
  c.codigoFuncao = 0x05;
  c.terminal = "00000011";
  std::vector<uint8_t> antiga;
  ASSERT_EQ(MontaMensagemAntiga(c, wire::ComoBytes("abc"), antiga), kMsgOk);
  ASSERT_EQ(antiga.size(), 25u);
  Recebe(antiga);

  ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
  const auto& m = modulosDespacho_.pedidos[0].msg;
  ASSERT_EQ(m.size(), 33u);
  EXPECT_EQ(wire::LeU16(m, kPosVersao), kVersao0205);
  EXPECT_EQ(Texto(std::span(m).subspan(kPosEmpresa, 8)), "00000000");
  EXPECT_EQ(wire::LeU16(m, kPosTamDados), 3);
  EXPECT_EQ(Texto(std::span(m).subspan(kPosDados)), "abc");
  const SessaoPdv s = Sessao(0);
  EXPECT_EQ(s.legado, 1);
  EXPECT_EQ(s.versaoPedido, kVersaoAntiga0105);

  // The reply leaves with the 22-byte header and the request's version (here the
  // dispatch's refusal: module 1 is no longer linked).
  modulosDespacho_.todos = false;
  Recebe(antiga);
  ASSERT_EQ(transporte_.respostas.size(), 1u);
  const auto& r = transporte_.respostas[0].msg;
  EXPECT_EQ(wire::LeU16(r, kPosVersao), kVersaoAntiga0105);
  EXPECT_EQ(wire::LeU16(r, kPosTamDadosAntigo), r.size() - kTamCabecalhoAntigo);
  EXPECT_EQ(r[kPosClasse], kClasseRespostaErro);
}

// "&" + the address 10.1.2.3 (0x0A010203) in 7 base-36 digits.
std::string EmpresaComEndereco(uint32_t numero) {
  std::string s(7, '0');
  for (int i = 6; i >= 0; --i, numero /= 36)
    s[static_cast<size_t>(i)] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ"[numero % 36];
  return "&" + s;
}

TEST_F(RecepcaoTest, InterrogacaoSemTabelaIpRecusaEComEnderecoConverte) {
  LigaModulos();
  // Empty IP tables: nothing replaces '?'.
  Recebe(Envelopado(Mensagem(kClasseTransacao, 0x05, "?", "00000011")));
  ASSERT_EQ(transporte_.respostas.size(), 1u);
  EXPECT_EQ(transporte_.respostas[0].TextoD(), "* Msg Invalida *");
  Recebe(Envelopado(Mensagem(kClasseTransacao, 0x05, "00000001", "?")));
  EXPECT_EQ(transporte_.respostas.size(), 2u);
  EXPECT_TRUE(modulosDespacho_.pedidos.empty());

  // Codes found from the connection's address replace '?'...
  OrigemMensagemPdv o = Origem();
  o.empresaEndereco = Codigo("00000042");
  o.terminalEndereco = Codigo("PD    34");
  Recebe(Envelopado(Mensagem(kClasseTransacao, 0x05, "?", "?")), o);
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
  EXPECT_EQ(Texto(modulosDespacho_.pedidos[0].sessao->empresa), "00000042");
  EXPECT_EQ(Texto(modulosDespacho_.pedidos[0].sessao->terminal), "PD    34");
  EXPECT_EQ(modulosDespacho_.pedidos[0].sessao->numeroTerminal, 34);
  // ...but not codes the terminal named (no conversion is mandatory without IP tables).
  Recebe(Envelopado(Mensagem(kClasseTransacao, 0x05, "00000001", "00000011")), o);
  EXPECT_EQ(Texto(modulosDespacho_.pedidos[1].sessao->empresa), "00000001");
}

// "&": the terminal names its address in the company field. No IP table knows one yet:
// every such message is refused and its connection closed, the monitor naming the
// connection's own address; so are a missing '&', bad digits and an address past 32 bits.
TEST_F(RecepcaoTest, EComercialSemTabelaIpRecusadoEFechado) {
  LigaModulos();
  OrigemMensagemPdv o = Origem(7);
  o.empresaEndereco = Codigo("&");
  const std::string recusadas[] = {EmpresaComEndereco(0x0A090807), "00000001", "&ABC-EFG",
                                   "&ZZZZZZZ"};
  for (const std::string& e : recusadas)
    Recebe(Envelopado(Mensagem(kClasseTransacao, 0x05, e, "00000011")), o);
  EXPECT_TRUE(modulosDespacho_.pedidos.empty());
  EXPECT_EQ(transporte_.fechados, std::vector<IdConexao>(4, 7));
  EXPECT_EQ(Monitor(), std::vector<std::string>(4, "Empresa indefinida para 10.1.2.3 "));
  EXPECT_TRUE(transporte_.respostas.empty());
}

TEST_F(RecepcaoTest, EnderecosEmUsoGravadosQuandoPedido) {
  LigaModulos();
  ctx_->parametros.salvaIpEmpresaTerminal = true;
  OrigemMensagemPdv o = Origem();
  o.terminalEndereco = Codigo("PD000034");
  Recebe(Envelopado(Mensagem(kClasseTransacao, 0x05, "00000001", "?")), o);
  // A value with a line break is not written (it would forge lines).
  Recebe(Envelopado(Mensagem(kClasseTransacao, 0x05, "0000\r\n01", "00000011")), Origem(8, 4));
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);

  char valor[64];
  LeIniString("TabIpEmpresaTerminal", "10.1.2.3", "", valor, sizeof valor,
              "\\zelto\\audit\\ips.em.uso.txt");
  EXPECT_STREQ(valor, "00000001/?");
  LeIniString("EmpresaTerminalConvertido", "10.1.2.3", "", valor, sizeof valor,
              "\\zelto\\audit\\ips.em.uso.txt");
  EXPECT_STREQ(valor, "00000001/PD000034");
  LeIniString("TabSubRedeEmpresa", "10.1.2.0", "", valor, sizeof valor,
              "\\zelto\\audit\\Tabips.em.uso.txt");
  EXPECT_STREQ(valor, "00000001");
}

TEST_F(RecepcaoTest, TransacaoDigitadaRecusadaComZltNdig) {
  LigaModulos();
  struct Caso {
    const char* ndig;  // null: unset
    uint8_t classe, funcao;
    bool recusada;
  } casos[] = {
      {"OK", kClasseTransacao, kFuncDigitada32, true},
      {"ok", kClasseTransacao, kFuncDigitada39, true},
      {"Ok", kClasseTransacao, 0x33, false},
      {"OK", kClasseConsulta, kFuncDigitada32, false},
      {"NAO", kClasseTransacao, kFuncDigitada32, false},
      {nullptr, kClasseTransacao, kFuncDigitada39, false},
  };
  for (const Caso& c : casos) {
    if (c.ndig) setenv("ZLT_NDIG", c.ndig, 1);
    else unsetenv("ZLT_NDIG");
    transporte_.respostas.clear();
    modulosDespacho_.pedidos.clear();
    Recebe(Mensagem(c.classe, c.funcao, "00000001", "00000011", kCartao, 0));
    EXPECT_EQ(modulosDespacho_.pedidos.size(), c.recusada ? 0u : 1u) << (c.ndig ? c.ndig : "-");
    if (c.recusada) {
      ASSERT_EQ(transporte_.respostas.size(), 1u);
      EXPECT_EQ(transporte_.respostas[0].TextoD(), "* Trn invalida *");
      EXPECT_EQ(transporte_.respostas[0].CodigoH(), "S1");
    }
  }
  unsetenv("ZLT_NDIG");
}

// The company file is read once, before the load: without it the terminal is refused
// here; with it the dispatch sends the open to every module and answers the terminal.
TEST_F(RecepcaoTest, AberturaDeTerminalSemArquivoDaEmpresa) {
  const DiretorioDoServico bin(raiz_.raiz());
  LigaModulos();
  Recebe(Mensagem(kClasseTransacao, kFuncAberturaTerminal, "00000001", "00000011"));
  ASSERT_EQ(transporte_.respostas.size(), 1u);
  EXPECT_EQ(transporte_.respostas[0].TextoD(), "Nao existe conf.");
  EXPECT_EQ(transporte_.respostas[0].CodigoH(), "S5");
  Recebe(Mensagem(kClasseTransacao, kFuncAberturaTerminal, "********", "00000011"));
  EXPECT_EQ(transporte_.respostas.size(), 2u);
  EXPECT_TRUE(modulosDespacho_.pedidos.empty());

  modulosDespacho_.todos = false;
  modulosDespacho_.ligados = {5};
  versao_.VersaoResposta = "000000040000019";
  raiz_.Escreve("config/00000001.cnf", std::string(100, 'x'));
  Recebe(Mensagem(kClasseTransacao, kFuncAberturaTerminal, "00000001", "00000011"));
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 1u);
  EXPECT_EQ(modulosDespacho_.pedidos[0].modulo, 5);
  EXPECT_EQ(modulosDespacho_.pedidos[0].msg[kPosCodigoFuncao], kFuncAberturaModulo);
  ASSERT_EQ(transporte_.respostas.size(), 3u);
  EXPECT_EQ(transporte_.respostas[2].Item(kServicoVersao), "000000040000019");
}

TEST_F(RecepcaoTest, RegistroDeAuditMascaradoNoArquivo) {
  LigaModulos();
  const auto msg = Mensagem(kClasseTransacao, 0x10, "00000001", "00000011", kCartao, 0);
  Recebe(msg, Origem(7, 3));
  cfg_.AuditHabilitado = false;
  Recebe(msg, Origem(7, 3));
  FechaAudit();

  std::vector<RegistroAuditLido> registros;
  for (const auto& e : std::filesystem::directory_iterator(raiz_.raiz() + "/audit")) {
    LeitorAudit leitor;
    ASSERT_TRUE(leitor.Abre(e.path()));
    RegistroAuditLido r;
    while (leitor.Proximo(r) == ResultadoLeituraAudit::Registro)
      if (r.tipo == '2') registros.push_back(r);
  }
  ASSERT_EQ(registros.size(), 1u);
  const std::string dados = Texto(registros[0].dados);
  // The header as it came, the card field (named by the header) masked after its first 6,
  // the connection suffix.
  EXPECT_EQ(dados.substr(0, kTamCabecalhoPdv), Texto(std::span(msg).first(kTamCabecalhoPdv)));
  EXPECT_EQ(dados.substr(kTamCabecalhoPdv),
            "401288" + std::string(10, '*') + '\0' + "0" + '\0' + "[S= 7/3; R=0]");
}

TEST(ParametrosRecepcao, DaConfiguracao) {
  ConfigLanvek cfg;
  ParametrosRecepcao p = ParametrosRecepcaoDaConfiguracao(cfg);
  EXPECT_FALSE(p.modoArquivo || p.modoSimulador || p.trace || p.naoLiberaSocketPdv ||
               p.habilitaCorrecaoBugPosRedecard || p.salvaIpEmpresaTerminal);
  cfg.ModoInterface = kInterfaceArquivos;
  cfg.QtdPortasNac = 1;  // an extra port keeps old connections open
  cfg.SalvaIpEmpresaTerminal = 1;
  cfg.HabilitaCorrecaoBugPosRedecard = 1;
  p = ParametrosRecepcaoDaConfiguracao(cfg);
  EXPECT_TRUE(p.modoArquivo && p.naoLiberaSocketPdv && p.salvaIpEmpresaTerminal &&
              p.habilitaCorrecaoBugPosRedecard);
}

}  // namespace
}  // namespace intake_teste
