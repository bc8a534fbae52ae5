// The open-company table: company settings, the company load, the sign-on and the
// requests held meanwhile (released, refused, timed out), blocking, compaction and the
// 06:00 roll-over. Driven in this process on a module context with an injected clock,
// its real link to a stand-in terminal manager, the real log engine and host message
// builder, and a stand-in of the host's side of the link.
#include "tests/comum/relogio_util.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "basico/os2/tempo.h"
#include "hipercard_module/companies/estabelecimentos.h"
#include "hipercard_module/config/configuracao_inicial.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/expiracao_pendentes.h"
#include "hipercard_module/pending/pendentes.h"
#include "hipercard_module/terminal/despacho.h"
#include "hipercard_module/terminal/fluxo.h"
#include "hipercard_module/terminal/resposta_pdv.h"
#include "txlog/leitor_log.h"
#include "tests/comum/raiz_util.h"
#include "tests/hipercard_module/modulo_util.h"
#include "wire/classes_funcao.h"

namespace {

time_t Hora(int ano, int mes, int dia, int h, int m, int s) {
  return HoraLocalTeste(ano, mes, dia, h, m, s);
}

// A company file whose blocks a terminal open copies, with the date rule of 30 days.
std::string ConfEmpresaComBloco(uint16_t palavra = 688, uint16_t timeout = 40) {
  return ConfEmpresaAbertura(timeout, "SENHA123", palavra);
}

class Empresas : public ModuloTeste {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ModuloTeste::SetUp());
    ASSERT_NO_FATAL_FAILURE(PreparaTabelaEHost());
  }

  // Sales (0200) among the frames the host has taken.
  int Vendas() {
    int n = 0;
    for (const auto& e : Host().Envios())
      if (e.payload.size() >= 4 && std::string(e.payload.begin(), e.payload.begin() + 4) == "0200")
        ++n;
    return n;
  }

  // The next message of the module; the BIN list of a load (function 0xFE) is passed over.
  RespostaLida Resposta() {
    for (;;) {
      auto m = gerente_.Proxima();
      EXPECT_TRUE(m.has_value());
      if (!m) return {};
      RespostaLida r = LeResposta(*m);
      if (r.msg.size() > kPosCodigoFuncao && r.msg[kPosCodigoFuncao] == kFuncCargaTabelas) continue;
      return r;
    }
  }
  // The 0810 "00" of the company's sign-on, as the host-answer handler settles it.
  void Responde0810(const std::string& empresa) {
    for (size_t i = 0; i < Pendentes().Quantidade(); ++i) {
      const RegistroPendente& p = Pendentes().Entrada(i);
      if (p.codigoFuncao == kFuncaoSignOn && p.empresa == empresa) {
        Pendentes().RemovePendente(i);
        break;
      }
    }
    ReprocessaPedidosRetidos(ctx_, empresa, TrataTransacao);
  }

  void Tick(time_t agora) {
    relogio_ = agora;
    VerificaTimeoutPendentes(ctx_);
    TrataViradaDiaria(ctx_);
  }
};

// ---- Settings -------------------------------------------------------------------------------

TEST_F(Empresas, ParametrosDaEmpresaESuasPrecedencias) {
  raiz_.Escreve("config/empresas/EMPRESA1/hipercard.ini",
                "[Credito]\r\nCodigoMoeda=1\r\nTaxaServico=70000\r\nNumeroParcelas=12\r\n"
                "CapturaTaxaDeServico=Sim\r\nNumeroParcelas=6\r\n"
                "[Geral]\r\nCodigoEstabelecimento=12345\r\nHabilitaTicketReduzido=3\r\n");
  raiz_.Escreve("config/hipercard.ini",
                "[Geral]\r\nLiberaBloqueioTrnDuplicada=1\r\n[EMPRESA1]\r\nHabilitaTicketReduzido=1\r\n"
                "[Credito]\r\nTaxaServico=150\r\nCapturaCodigoSeguranca=s\r\nCreditoVista=s\r\n"
                "Cancelamento=N\r\nParceladoJurosEmissor=sim\r\n");
  raiz_.Escreve("config/zeltocfg.ini",
                "[Geral]\r\nLiberaBloqueioCodigo03=1\r\n[Config]\r\nHabilitaTicketReduzido=2\r\n");
  const std::string arquivo = ArquivoParametrosEmpresa("EMPRESA1", true);
  ParametrosEmpresa p;
  LeParametrosEmpresa(arquivo, p, "EMPRESA1");
  EXPECT_EQ(p.codigoMoeda, 1);
  EXPECT_EQ(p.taxaServico, 70000 & 0xFFFF);
  EXPECT_EQ(p.numeroParcelas, 12);
  EXPECT_EQ(p.liberaBloqueioCodigo03, 1);
  EXPECT_EQ(p.liberaBloqueioTrnDuplicada, 1);
  EXPECT_EQ(p.habilitaTicketReduzido, 1);  // the company's section of the general file wins
  EXPECT_EQ(p.codigoEstabelecimento, "12345          ");

  ParametrosEmpresa q;
  LeParametrosEmpresa(arquivo, q, "EMPRESA2");
  EXPECT_EQ(q.habilitaTicketReduzido, 2);  // then zeltocfg.ini [Config]

  LeTransacoesHabilitadas("EMPRESA1", true, p);
  EXPECT_EQ(p.capturaTaxaDeServico, '1');    // "Sim"
  EXPECT_EQ(p.capturaCodigoSeguranca, '0');  // "s" is not '1' or 'S'
  EXPECT_EQ(std::string(p.numeroParcelasTexto.begin(), p.numeroParcelasTexto.end()), "12");
  EXPECT_EQ(std::string(p.taxaServicoTexto.begin(), p.taxaServicoTexto.end()), "7000");
  EXPECT_EQ(p.creditoVista, '1');            // "s" counts for these
  EXPECT_EQ(p.cancelamento, '0');
  EXPECT_EQ(p.parceladoJurosEmissor, '1');
  EXPECT_EQ(p.parceladoJurosEstabelecimento, '0');  // default "N"
  EXPECT_EQ(p.preAutorizacao, '0');

  // Switch off: only the general file, with its defaults.
  ParametrosEmpresa g;
  LeTransacoesHabilitadas("EMPRESA1", false, g);
  EXPECT_EQ(g.capturaTaxaDeServico, '0');
  EXPECT_EQ(std::string(g.numeroParcelasTexto.begin(), g.numeroParcelasTexto.end()), "99");
  EXPECT_EQ(std::string(g.taxaServicoTexto.begin(), g.taxaServicoTexto.end()), "0150");

  const auto bloco = BlocoParametros(p);
  EXPECT_EQ(bloco[0], 1);
  EXPECT_EQ(bloco[2] | bloco[3] << 8, 70000 & 0xFFFF);
  EXPECT_EQ(bloco[4], 1);
  EXPECT_EQ(bloco[6], 1);
  EXPECT_EQ(std::string(bloco.begin() + 10, bloco.begin() + 25), "12345          ");
  EXPECT_EQ(bloco[25], 0);
  EXPECT_EQ(std::string(bloco.begin() + 26, bloco.end()), "1700012101000");
}

TEST_F(Empresas, EstabelecimentoVazioViraZerosEServicoU) {
  raiz_.Escreve("config/hipercard.ini", "[Geral]\r\nHabilitaTicketReduzido=4\r\n");
  ParametrosEmpresa p;
  LeParametrosEmpresa(kArquivoHipercard, p, "EMPRESA1");
  EXPECT_EQ(p.codigoEstabelecimento, std::string(15, '0'));
  EXPECT_EQ(p.habilitaTicketReduzido, 4);

  struct Caso {
    const char* valor;  // null: no key
    bool esperado;
  };
  for (const Caso& c : {Caso{nullptr, false}, Caso{"nao", false}, Caso{"NAO", false},
                        Caso{"", true}, Caso{"SIM", true}}) {
    raiz_.Escreve("config/Zelto.ini",
                  c.valor ? std::string("[Servicos]\r\nEnviaServicoU=") + c.valor + "\r\n" : "");
    EXPECT_EQ(LeEnviaServicoU("EMPRESA1"), c.esperado) << (c.valor ? c.valor : "(none)");
  }
  // The company's own file wins when it exists.
  raiz_.Escreve("config/empresas/EMPRESA1/Zelto.ini", "[Servicos]\r\nEnviaServicoU=NAO\r\n");
  EXPECT_FALSE(LeEnviaServicoU("EMPRESA1"));
}

// ---- Loading -------------------------------------------------------------------------------

TEST_F(Empresas, CargaRecusadaRespondeNaoExisteConf) {
  DefineLog();
  struct Caso {
    const char* nome;
    std::string empresa;
    std::function<void()> prepara;
  };
  const std::vector<Caso> casos = {
      {"sem arquivo da empresa", "EMPRESA1", [] {}},
      {"palavra inicial abaixo de 272", "EMPRESA2",
       [this] {
         raiz_.Escreve("config/EMPRESA2.cnf", ConfEmpresaComBloco(271));
         raiz_.Escreve("config/hipercard.ini", "[Geral]\r\nCodigoEstabelecimento=1\r\n");
       }},
      {"arquivo vazio", "EMPRESA3", [this] { raiz_.Escreve("config/EMPRESA3.cnf", ""); }},
      {"estabelecimento so de zeros", "EMPRESA4",
       [this] { EscreveEmpresa("EMPRESA4", "000000000000000"); }},
      {"estabelecimento vazio", "EMPRESA5", [this] { EscreveEmpresa("EMPRESA5", ""); }},
      {"codigo que nao nomeia arquivo", "EMP/../1", [this] { EscreveEmpresa("EMPRESA6"); }},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    c.prepara();
    // A terminal open: the load answers.
    DefinePedido(ctx_, PedidoPdv(1, 1, c.empresa));
    int indice = 7;
    EXPECT_EQ(CarregaEmpresa(ctx_, indice, true), 0);
    EXPECT_EQ(indice, -1);
    RespostaLida r = Resposta();
    EXPECT_EQ(r.classe, kClasseRecusa);
    EXPECT_EQ(r.texto, "Nao existe conf.");
    EXPECT_EQ(r.codigo, "S5");
    // A sale: refused the same way, never retained.
    Despacha(PedidoPdv(1, 48, c.empresa, "4012001234567890=2512"));
    r = Resposta();
    EXPECT_EQ(r.texto, "Nao existe conf.");
    EXPECT_EQ(Tabela().Quantidade(), 0u);
    EXPECT_EQ(ctx_.retidos.Quantidade(), 0u);
  }
  EXPECT_TRUE(Host().Envios().empty());
  EXPECT_EQ(Pendentes().Quantidade(), 0u);
}

// With the multi-company switch on the company's own settings file must exist; with it
// off only the general one is read.
TEST_F(Empresas, ArquivoDeParametrosSegueOInterruptorMultiEmpresa) {
  DefineLog();
  raiz_.Escreve("config/EMPRESA1.cnf", ConfEmpresaComBloco());
  raiz_.Escreve("config/hipercard.ini", "[Geral]\r\nCodigoEstabelecimento=GERAL\r\n");
  raiz_.Escreve("config/empresas/EMPRESA1/hipercard.ini",
                "[Geral]\r\nCodigoEstabelecimento=PROPRIO\r\n");
  raiz_.Escreve("config/EMPRESA2.cnf", ConfEmpresaComBloco());

  int indice = -1;
  DefinePedido(ctx_, PedidoPdv(1, 3, "EMPRESA1"));
  ASSERT_EQ(CarregaEmpresa(ctx_, indice, false), 1);
  EXPECT_EQ(Tabela().Entrada(indice)->parametros->codigoEstabelecimento, "GERAL          ");

  ctx_.multiEmpresa = true;
  DefinePedido(ctx_, PedidoPdv(1, 3, "EMPRESA2"));  // no file of its own
  EXPECT_EQ(CarregaEmpresa(ctx_, indice, false), 0);
  EXPECT_EQ(Tabela().Quantidade(), 1u);
}

// A terminal open of a new company: the terminal-open reply with the company block, then
// the company's BIN list; the establishment starts its sign-on.
TEST_F(Empresas, AberturaDeTerminalCarregaEResponde) {
  DefineLog();
  EscreveEmpresa("EMPRESA1");
  ctx_.bins = {"627892", "606282"};
  Despacha(PedidoPdv(1, 1, "EMPRESA1", "", "PDV00012", "012", 7, kVersao0205));

  auto m = gerente_.Proxima();
  ASSERT_TRUE(m);
  RespostaLida r = LeResposta(*m);
  ASSERT_EQ(r.msg.size(), 130u);
  EXPECT_EQ(r.classe, kClasseAceito);
  EXPECT_EQ(r.texto, "Terminal Aberto");
  EXPECT_EQ(wire::LeU16(r.msg, kPosTamDados), 100);
  EXPECT_EQ(r.msg[47], 82);
  EXPECT_EQ(r.msg[48], 'C');
  const std::string bloco(r.msg.begin() + 49, r.msg.end());
  EXPECT_EQ(bloco.substr(0, 8), "SENHA123");
  EXPECT_EQ(bloco.substr(20, 8), "20240404");  // 5 March + 30 days
  EXPECT_EQ(bloco.substr(60, 4), "0404");
  EXPECT_EQ(bloco.substr(64, 8), "\x01\x02\x03\x04\x05\x06\x07\x08");
  EXPECT_EQ(static_cast<uint8_t>(bloco[72]), 40);  // time-out
  EXPECT_EQ(bloco.substr(74, 7), "\x0A\x0B\x0C\x0D\x0E\x0F\x10");

  m = gerente_.Proxima();
  ASSERT_TRUE(m);
  r = LeResposta(*m);
  EXPECT_EQ(r.msg[kPosCodigoFuncao], kFuncCargaTabelas);
  EXPECT_EQ(std::string(r.msg.begin() + kPosEmpresa, r.msg.begin() + kPosEmpresa + 8), "EMPRESA1");
  EXPECT_EQ(wire::LeU16(r.msg, kPosTamDados), 6 + 8 + 8);
  EXPECT_TRUE(gerente_.NadaRecebido());

  int indice = -1;
  EXPECT_EQ(Tabela().ProcuraEstabelecimento("EMPRESA1", indice), kEstabSignOnEnviado);
  EXPECT_EQ(Tabela().Entrada(indice)->versao, kVersao0205);

  // Open again: the reply only, the state stays.
  Despacha(PedidoPdv(1, 1, "EMPRESA1"));
  r = Resposta();
  EXPECT_EQ(r.texto, "Terminal Aberto");
  EXPECT_EQ(Estado("EMPRESA1"), kEstabSignOnEnviado);
}

// ---- Sign-on ---------------------------------------------------------------------------------

// The first sale of a company loads it and sends the 0800; the sale waits, and runs when
// the 0810 releases the company.
TEST_F(Empresas, PrimeiraVendaAssinaERetemAteO0810) {
  DefineLog();
  EscreveEmpresa("EMPRESA1");
  const auto venda = PedidoPdv(1, 48, "EMPRESA1", DadosVendaCartao(), "PDV00012", "012", 7);
  Despacha(venda);
  EXPECT_TRUE(SoListasDeBins());  // no reply yet

  EXPECT_EQ(Estado("EMPRESA1"), kEstabSignOnEnviado);
  ASSERT_EQ(Host().Envios().size(), 1u);
  const auto& signOn = Host().Envios()[0];
  EXPECT_EQ(signOn.tipo, 0);
  EXPECT_EQ(signOn.identificador, "00050001");
  const std::string texto(signOn.payload.begin(), signOn.payload.end());
  EXPECT_EQ(texto.substr(0, 4), "0800");
  EXPECT_NE(texto.find("050001"), std::string::npos);           // element 11, stamped
  EXPECT_NE(texto.find("123456789012345"), std::string::npos);  // element 42
  EXPECT_EQ(Vendas(), 0);

  ASSERT_EQ(Pendentes().Quantidade(), 1u);
  const RegistroPendente& p = Pendentes().Entrada(0);
  EXPECT_EQ(p.codigoFuncao, kFuncaoSignOn);
  EXPECT_EQ(p.expira, relogio_ + 40);
  RegistroLog lido;
  ASSERT_EQ(LeRegistroLog(ctx_.log, "EMPRESA1", lido, "050001", "0305"), 0);
  EXPECT_EQ(lido.Byte(kCampoCodigoFuncao), 1);
  EXPECT_EQ(lido.Estado(), kEstadoEnviadoHost);
  EXPECT_EQ(lido.Texto(kCampoEstabelecimento), "123456789012345");
  EXPECT_EQ(lido.Texto(kCampoTerminal), "PDV00012");
  EXPECT_EQ(lido.Byte(kCampoSequenciaPdv), 7);
  ASSERT_EQ(ctx_.retidos.Quantidade(), 1u);
  EXPECT_EQ(ctx_.retidos.Slot(0).copia, venda);

  // A second terminal's sale waits too; nothing more goes to the host.
  Despacha(PedidoPdv(1, 48, "EMPRESA1", DadosVendaCartao(), "PDV00013"));
  EXPECT_TRUE(gerente_.NadaRecebido());
  EXPECT_EQ(Host().Envios().size(), 1u);

  // The 0810 "00": both sales go to the host, in arrival order, with their own NSUs.
  Responde0810("EMPRESA1");
  EXPECT_EQ(Estado("EMPRESA1"), kEstabAssinado);
  EXPECT_EQ(ctx_.retidos.Quantidade(), 0u);
  EXPECT_EQ(Vendas(), 2);
  ASSERT_EQ(Host().Envios().size(), 3u);
  EXPECT_EQ(Host().Envios()[1].identificador, "00050002");
  EXPECT_EQ(Host().Envios()[2].identificador, "00050003");
  ASSERT_EQ(Pendentes().Quantidade(), 2u);
  EXPECT_EQ(Pendentes().Entrada(0).terminal, "PDV00012");
  EXPECT_EQ(Pendentes().Entrada(1).terminal, "PDV00013");
  EXPECT_TRUE(gerente_.NadaRecebido());
}

// A sign-on that is never answered: at its expiry the held requests get "Servico indisp.",
// no 0420 goes out, and the next request signs on again.
TEST_F(Empresas, SignOnSemRespostaLiberaOsRetidosNaExpiracao) {
  DefineLog();
  EscreveEmpresa("EMPRESA1");
  const time_t inicio = relogio_;
  Despacha(PedidoPdv(1, 48, "EMPRESA1", "x", "PDV00012", "012", 7));
  Despacha(PedidoPdv(1, 50, "EMPRESA1", "y", "PDV00013", "013", 9));
  EXPECT_TRUE(SoListasDeBins());
  ASSERT_EQ(Host().Envios().size(), 1u);

  Tick(inicio + 40);  // the expiry second itself: still waiting
  EXPECT_TRUE(gerente_.NadaRecebido());
  EXPECT_EQ(Estado("EMPRESA1"), kEstabSignOnEnviado);

  Tick(inicio + 41);
  for (const char* terminal : {"PDV00012", "PDV00013"}) {
    RespostaLida r = Resposta();
    EXPECT_EQ(r.classe, kClasseIndisponivel);
    EXPECT_EQ(r.texto, "Servico indisp.");
    EXPECT_EQ(r.codigo, "S0");
    EXPECT_EQ(std::string(r.msg.begin() + kPosTerminal, r.msg.begin() + kPosTerminal + 8), terminal);
  }
  EXPECT_TRUE(gerente_.NadaRecebido());
  EXPECT_EQ(Estado("EMPRESA1"), kEstabCarregado);
  EXPECT_EQ(Host().Envios().size(), 1u);  // no 0420 for a sign-on
  EXPECT_EQ(Pendentes().Quantidade(), 0u);
  RegistroLog lido;
  ASSERT_EQ(LeRegistroLog(ctx_.log, "EMPRESA1", lido, "050001", "0305"), 0);
  EXPECT_EQ(lido.Estado(), kEstadoTimeoutHost);

  Despacha(PedidoPdv(1, 48, "EMPRESA1", "z"));
  EXPECT_EQ(Estado("EMPRESA1"), kEstabSignOnEnviado);
  ASSERT_EQ(Host().Envios().size(), 2u);
  EXPECT_EQ(std::string(Host().Envios()[1].payload.begin(), Host().Envios()[1].payload.begin() + 4),
            "0800");
}

// An 0800 that cannot be sent must not hold the company in state 3 for good: the held
// requests are answered at the sign-on's expiry and the next request tries again.
TEST_F(Empresas, SignOnQueNaoSaiNaoPrendeAEmpresa) {
  EscreveEmpresa("EMPRESA1");
  // The log is not defined: the 0800 cannot be logged, so nothing is sent or pending.
  const time_t inicio = relogio_;
  Despacha(PedidoPdv(1, 48, "EMPRESA1", "x"));
  EXPECT_TRUE(SoListasDeBins());
  EXPECT_EQ(Estado("EMPRESA1"), kEstabSignOnEnviado);
  EXPECT_TRUE(Host().Envios().empty());
  EXPECT_EQ(Pendentes().Quantidade(), 0u);
  EXPECT_EQ(ctx_.retidos.Quantidade(), 1u);

  Tick(inicio + 40);
  EXPECT_TRUE(gerente_.NadaRecebido());
  Tick(inicio + 41);
  RespostaLida r = Resposta();
  EXPECT_EQ(r.classe, kClasseIndisponivel);
  EXPECT_EQ(r.codigo, "S0");
  EXPECT_EQ(Estado("EMPRESA1"), kEstabCarregado);
  EXPECT_EQ(ctx_.retidos.Quantidade(), 0u);

  // The same when the pending table is full: the 0800 is logged but not sent.
  DefineLog();
  for (int i = 0; i < 199; ++i) {
    DadosPendente d{"T" + std::to_string(1000000 + i), "000001", 3600, "OUTRA001", 48, "0305",
                    "999999999999999"};
    ASSERT_EQ(ctx_.pendentes.IncluiPendente(d), 1);
  }
  Despacha(PedidoPdv(1, 48, "EMPRESA1", "y"));
  EXPECT_EQ(Estado("EMPRESA1"), kEstabSignOnEnviado);
  EXPECT_TRUE(Host().Envios().empty());
  Tick(inicio + 41 + 41);
  r = Resposta();
  EXPECT_EQ(r.codigo, "S0");
  EXPECT_EQ(Estado("EMPRESA1"), kEstabCarregado);
}

// An 0810 matched but not settling the state (e.g. of the other network-management kind)
// leaves no pending sign-on; the deadline still releases the company.
TEST_F(Empresas, SignOnCasadoSemDesfechoTambemVence) {
  DefineLog();
  EscreveEmpresa("EMPRESA1");
  const time_t inicio = relogio_;
  Despacha(PedidoPdv(1, 48, "EMPRESA1", "x"));
  ASSERT_EQ(Pendentes().Quantidade(), 1u);
  Pendentes().RemovePendente(0);  // matched by the answer handler, which did nothing else
  Tick(inicio + 41);
  RespostaLida r = Resposta();
  EXPECT_EQ(r.codigo, "S0");
  EXPECT_EQ(Estado("EMPRESA1"), kEstabCarregado);
}

// A second request of the same terminal while the sign-on is out answers the first.
TEST_F(Empresas, SegundoRetidoRecusaOPrimeiro) {
  DefineLog();
  EscreveEmpresa("EMPRESA1");
  Despacha(PedidoPdv(1, 48, "EMPRESA1", "primeiro", "PDV00012", "012", 7));
  EXPECT_TRUE(SoListasDeBins());
  const auto segundo = PedidoPdv(1, 48, "EMPRESA1", DadosVendaCartao(), "PDV00012", "012", 8);
  Despacha(segundo);
  RespostaLida r = Resposta();
  EXPECT_EQ(r.classe, kClasseIndisponivel);
  EXPECT_EQ(r.texto, "Servico indisp.");
  EXPECT_EQ(r.codigo, "S0");
  EXPECT_EQ(r.msg[kPosCodigoFuncao], 48);
  EXPECT_EQ(r.msg[15], 7);
  EXPECT_TRUE(gerente_.NadaRecebido());
  ASSERT_EQ(ctx_.retidos.Quantidade(), 1u);
  EXPECT_EQ(ctx_.retidos.Slot(0).copia, segundo);

  // Released: only the second one runs.
  ReprocessaPedidosRetidos(ctx_, "EMPRESA1", TrataTransacao);
  EXPECT_EQ(Vendas(), 1);
}

// ---- Blocking and release ---------------------------------------------------------------------

TEST_F(Empresas, BloqueioRecusaComOTextoGuardado) {
  DefineLog();
  EscreveEmpresa("EMPRESA1");
  Despacha(PedidoPdv(1, 48, "EMPRESA1", "x"));
  EXPECT_TRUE(SoListasDeBins());

  // The sign-on refused with "03", as the host-answer handler settles it: the text kept,
  // the held request answered, the establishment blocked.
  int indice = -1;
  Tabela().ProcuraEstabelecimento("EMPRESA1", indice);
  Tabela().DefineTextoBloqueio(indice, "Estab. Inval. 03 e mais");
  RespondePedidosRetidos(ctx_, "EMPRESA1");
  RespostaLida r = Resposta();
  EXPECT_EQ(r.codigo, "S0");
  EXPECT_EQ(Estado("EMPRESA1"), kEstabCarregado);
  Tabela().DefineEstado(indice, kEstabBloqueado);

  const size_t enviados = Host().Envios().size();
  for (uint8_t funcao : {48, 50, 21}) {
    Despacha(PedidoPdv(1, funcao, "EMPRESA1", "y"));
    r = Resposta();
    EXPECT_EQ(r.classe, kClasseRecusa);
    EXPECT_EQ(r.texto, "Estab. Inval. 03");  // at most 16 characters
    EXPECT_EQ(r.codigo, "V7");
  }
  EXPECT_EQ(Host().Envios().size(), enviados);  // a blocked company sends nothing
  EXPECT_EQ(ctx_.retidos.Quantidade(), 0u);
  EXPECT_EQ(Estado("EMPRESA1"), kEstabBloqueado);
  EXPECT_EQ(Tabela().TextoBloqueio(99), "Servico indisp.");
}

// Texts of the monitor messages sent so far.
std::vector<std::string> MensagensMonitor(const RaizTemporaria& raiz) {
  std::vector<std::string> textos;
  std::vector<std::filesystem::path> arquivos;
  for (const auto& e : std::filesystem::directory_iterator(raiz.raiz() + "/tmp"))
    if (e.path().filename().string().rfind("arq_", 0) == 0) arquivos.push_back(e.path());
  std::sort(arquivos.begin(), arquivos.end());
  for (const auto& a : arquivos) {
    const std::string b = raiz.Le(std::filesystem::relative(a, raiz.raiz()).string());
    if (b.size() > 8) textos.emplace_back(b.c_str() + 8);
  }
  return textos;
}

// A table that cannot grow drops its idle entries (a blocked one too), but never a company
// that is signing on or has a transaction with the host; a dropped company's next request
// loads it again. A table that can grow takes 1,000 entries more.
TEST(EmpresasCompactacao, TabelaCheiaCompactaOuCresce) {
  RaizTemporaria raiz;
  GerenteFalso gerente;
  ContextoModulo ctx;
  ASSERT_TRUE(gerente.Criada());
  CriaQueue(ctx.link);
  ctx.linkHost = std::make_unique<HostQueGuarda>();
  ctx.empresas = TabEmpresasAbertas(2, 2);
  TabEmpresasAbertas& tabela = ctx.empresas;
  TabPendentes& pendentes = ctx.pendentes;
  ASSERT_TRUE(tabela.CriaTabela());
  ASSERT_EQ(DefineEstrLog(ctx.log, DefinicaoLog{"dat", 214, 51, 57, 20}), 0);
  raiz.Escreve("config/hipercard.ini", "[Geral]\r\nCodigoEstabelecimento=123\r\n");
  auto carrega = [&](const std::string& empresa) {
    raiz.Escreve("config/" + empresa + ".cnf", ConfEmpresaComBloco());
    DefinePedido(ctx, PedidoPdv(1, 3, empresa));
    int indice = -1;
    return CarregaEmpresa(ctx, indice, false);
  };
  auto estado = [&](const std::string& empresa) {
    int i = -1;
    return tabela.ProcuraEstabelecimento(empresa, i);
  };
  ASSERT_EQ(carrega("EMPRESA1"), 1);
  ASSERT_EQ(carrega("EMPRESA2"), 1);
  EXPECT_EQ(carrega("EMPRESA3"), 0);  // both are signing on: nothing can go
  EXPECT_EQ(tabela.Quantidade(), 2u);
  const auto textos = MensagensMonitor(raiz);
  for (const char* t : {"Falta memoria TabEmpresasAbertas", "Compactando tabela empresas...",
                        "Limite de empresas excedido"})
    EXPECT_NE(std::find(textos.begin(), textos.end(), t), textos.end()) << t;

  // EMPRESA1 blocked; EMPRESA2 signed on with a sale still at the host.
  while (pendentes.Quantidade() > 0) pendentes.RemovePendente(0);
  int i1 = -1, i2 = -1;
  tabela.ProcuraEstabelecimento("EMPRESA1", i1);
  tabela.ProcuraEstabelecimento("EMPRESA2", i2);
  tabela.DefineEstado(i1, kEstabBloqueado);
  tabela.DefineEstado(i2, kEstabAssinado);
  DadosPendente venda{"PDV00012", "050009", 40, "EMPRESA2", 48, "0305", "123"};
  ASSERT_EQ(pendentes.IncluiPendente(venda), 1);
  EXPECT_EQ(carrega("EMPRESA3"), 1);
  EXPECT_EQ(estado("EMPRESA1"), kEstabNaoCarregado);
  EXPECT_EQ(estado("EMPRESA2"), kEstabAssinado);
  EXPECT_EQ(estado("EMPRESA3"), kEstabSignOnEnviado);

  // Released from its block by the compaction: loaded again and signing on.
  while (pendentes.Quantidade() > 0) pendentes.RemovePendente(0);
  tabela.ProcuraEstabelecimento("EMPRESA3", i1);
  tabela.DefineEstado(i1, kEstabCarregado);
  EXPECT_EQ(carrega("EMPRESA1"), 1);
  EXPECT_EQ(estado("EMPRESA1"), kEstabSignOnEnviado);

  // Growing.
  ctx.empresas = TabEmpresasAbertas(2, 1002);
  TabEmpresasAbertas& maior = ctx.empresas;
  ASSERT_TRUE(maior.CriaTabela());
  for (const char* e : {"EMPRESA4", "EMPRESA5", "EMPRESA6"}) {
    raiz.Escreve(std::string("config/") + e + ".cnf", ConfEmpresaComBloco());
    DefinePedido(ctx, PedidoPdv(1, 3, e));
    int indice = -1;
    ASSERT_EQ(CarregaEmpresa(ctx, indice, false), 1) << e;
  }
  EXPECT_EQ(maior.Capacidade(), 1002u);
  const auto depois = MensagensMonitor(raiz);
  EXPECT_NE(std::find(depois.begin(), depois.end(), "TabEmpresasAbertas: 1002"), depois.end());
}

// ---- Roll-over ------------------------------------------------------------------------------

TEST_F(Empresas, ViradaDasSeisHorasVoltaAAssinar) {
  DefineLog();
  EscreveEmpresa("EMPRESA1");
  raiz_.Escreve("config/EMPRESA2.cnf", ConfEmpresaComBloco());
  relogio_ = Hora(2024, 3, 5, 5, 59, 58);
  Tick(relogio_);  // started before 06:00: phase 1
  EXPECT_EQ(ctx_.faseVirada, 1);

  // EMPRESA1 signed on; EMPRESA2 signing on with a held request.
  Despacha(PedidoPdv(1, 3, "EMPRESA1"));
  Responde0810("EMPRESA1");
  Despacha(PedidoPdv(1, 48, "EMPRESA2", "x"));
  EXPECT_TRUE(SoListasDeBins());
  ASSERT_EQ(Estado("EMPRESA1"), kEstabAssinado);
  ASSERT_EQ(Estado("EMPRESA2"), kEstabSignOnEnviado);

  Tick(Hora(2024, 3, 5, 6, 0, 0));  // not after 06:00:00 yet
  EXPECT_EQ(Estado("EMPRESA1"), kEstabAssinado);
  Tick(Hora(2024, 3, 5, 6, 0, 1));
  EXPECT_EQ(Estado("EMPRESA1"), kEstabCarregado);
  EXPECT_EQ(Estado("EMPRESA2"), kEstabSignOnEnviado);  // only signed-on entries
  EXPECT_TRUE(gerente_.NadaRecebido());

  // Its next sale sends an 0800 first.
  const size_t enviados = Host().Envios().size();
  Despacha(PedidoPdv(1, 48, "EMPRESA1", "y"));
  ASSERT_EQ(Host().Envios().size(), enviados + 1);
  EXPECT_EQ(std::string(Host().Envios().back().payload.begin(),
                        Host().Envios().back().payload.begin() + 4),
            "0800");

  // Once a day.
  Responde0810("EMPRESA1");
  Tick(Hora(2024, 3, 5, 6, 0, 2));
  Tick(Hora(2024, 3, 5, 23, 59, 59));
  EXPECT_EQ(Estado("EMPRESA1"), kEstabAssinado);
  Tick(Hora(2024, 3, 6, 5, 0, 0));
  EXPECT_EQ(Estado("EMPRESA1"), kEstabAssinado);
  Tick(Hora(2024, 3, 6, 6, 0, 1));
  EXPECT_EQ(Estado("EMPRESA1"), kEstabCarregado);
}

TEST_F(Empresas, ModuloIniciadoDepoisDasSeisEsperaOOutroDia) {
  DefineLog();
  EscreveEmpresa("EMPRESA1");
  Tick(Hora(2024, 3, 5, 6, 0, 1));
  EXPECT_EQ(ctx_.faseVirada, 2);
  Despacha(PedidoPdv(1, 3, "EMPRESA1"));
  Responde0810("EMPRESA1");
  Tick(Hora(2024, 3, 5, 6, 0, 2));
  Tick(Hora(2024, 3, 5, 18, 0, 0));
  EXPECT_EQ(Estado("EMPRESA1"), kEstabAssinado);
  Tick(Hora(2024, 3, 6, 0, 0, 0));
  EXPECT_EQ(ctx_.faseVirada, 1);
  Tick(Hora(2024, 3, 6, 6, 0, 1));
  EXPECT_EQ(Estado("EMPRESA1"), kEstabCarregado);
}

}  // namespace
