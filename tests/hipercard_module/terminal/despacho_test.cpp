// Dispatch by class and function code, refusal of malformed requests, and the financial
// flow up to the host send, driven in this process: the module's context with its real
// tables on a temporary product root, its real link to a stand-in terminal manager, the
// real log engine and host message builder, and a stand-in of the host's side of the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "basico/os2/tempo.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/terminal/despacho.h"
#include "hipercard_module/terminal/fluxo.h"
#include "hipercard_module/terminal/resposta_pdv.h"
#include "txlog/leitor_log.h"
#include "tests/comum/raiz_util.h"
#include "tests/comum/relogio_util.h"
#include "tests/hipercard_module/modulo_util.h"
#include "wire/classes_funcao.h"

namespace {

const std::string kEstab = "123456789      ";

class Despacho : public ModuloTeste {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ModuloTeste::SetUp());
    ASSERT_NO_FATAL_FAILURE(PreparaTabelaEHost());
  }

  // A company whose establishment is "123456789" and time-out 45 s, open in `estado`.
  int AbreComArquivos(const std::string& empresa, int estado = kEstabAssinado) {
    EscreveEmpresa(empresa, "123456789", 45);
    return AbreEmpresa(empresa, estado);
  }
};

// ---- Dispatch ---------------------------------------------------------------------------

// Each class and function code reaches its handler, seen by what the handler answers (or
// changes) for a signed-on company with nothing logged.
TEST_F(Despacho, CadaClasseEFuncaoVaiAoSeuTratador) {
  const int indice = AbreComArquivos("EMPRESA1");
  struct Caso {
    uint8_t classe, funcao;
    std::string dados;
    std::string texto, codigo;  // empty: no reply
    uint8_t funcaoResposta;     // of the reply, when there is one
  };
  const std::vector<Caso> casos = {
      {0x80, 0, "0305050001", "", "", 0},   // no such record: nothing
      {0x81, 0, "0305050001", "", "", 0},
      {0x86, 0, "030542", "", "", 0},
      {0x87, 0, "030542", "", "", 0},
      {2, 48, "", "Trn nao existe", "FF", 48},
      {1, 1, "", "Terminal Aberto", "", 1},
      {1, 3, "", "", "", kFuncCargaTabelas},  // the module's capabilities
      {1, 2, "", "Terminal Fechado", "00", 2},
      {1, 4, "", "", "", 0},
      {1, 48, "", "Dados Invalidos", "S4", 48},  // the flow: the builder finds no data
      {1, 21, "", "Dados Invalidos", "S4", 21},  // the special treatment: no kind
      {0x82, 0, "", "", "", 0},
      {0x83, 0, "", "", "", 0},
      {0, 0, "", "", "", 0},
      {3, 1, "", "", "", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << "classe " << int(c.classe) << " funcao " << int(c.funcao));
    Despacha(PedidoPdv(c.classe, c.funcao, "EMPRESA1", c.dados));
    if (c.funcaoResposta == 0) {
      EXPECT_TRUE(gerente_.NadaRecebido());
      continue;
    }
    RespostaLida r = Resposta();
    EXPECT_EQ(r.msg[kPosCodigoFuncao], c.funcaoResposta);
    EXPECT_EQ(r.texto, c.texto);
    if (!c.codigo.empty()) {
      EXPECT_EQ(r.codigo, c.codigo);
    }
    EXPECT_TRUE(gerente_.NadaRecebido());
  }
  EXPECT_TRUE(Host().Envios().empty());
  EXPECT_EQ(Estado("EMPRESA1"), kEstabAssinado);

  // A reload of one company or of all: a signed-on company signs on again later.
  for (const std::string alvo : {"EMPRESA1", "********"}) {
    ctx_.empresas.DefineEstado(indice, kEstabAssinado);
    Despacha(PedidoPdv(1, 9, "EMPRESA1", std::string("x\0", 2) + alvo));
    EXPECT_TRUE(gerente_.NadaRecebido());
    EXPECT_EQ(Estado("EMPRESA1"), kEstabCarregado) << alvo;
  }
}

TEST_F(Despacho, TransacaoPendenteDoTerminalRecusaMasSignOnNao) {
  AbreComArquivos("EMPRESA1");
  ASSERT_EQ(ctx_.pendentes.IncluiPendente({"PDV00012", "050001", 45, "EMPRESA1", 48, "0305",
                                           kEstab}),
            1);
  Despacha(PedidoPdv(1, 2, "EMPRESA1"));
  RespostaLida r = Resposta();
  EXPECT_EQ(r.classe, kClasseRecusa);
  EXPECT_EQ(r.texto, "Trn em andamento");
  EXPECT_EQ(r.codigo, "V7");

  ctx_.pendentes.RemovePendente(0);  // a sign-on waiting for its 0810 blocks nothing
  ASSERT_EQ(ctx_.pendentes.IncluiPendente({"PDV00012", "050002", 45, "EMPRESA1", 1, "0305",
                                           kEstab}),
            1);
  Despacha(PedidoPdv(1, 2, "EMPRESA1"));
  r = Resposta();
  EXPECT_EQ(r.texto, "Terminal Fechado");
  EXPECT_TRUE(gerente_.NadaRecebido());
}

// Requests that cannot be trusted never reach a handler; classes that are answered get
// the designed refusal, the others nothing.
TEST_F(Despacho, PedidosMalFormadosSaoRecusadosSemTocarNosTratadores) {
  EscreveEmpresa("EMPRESA1", "123456789", 45);  // a handler reached would load it
  struct Caso {
    const char* nome;
    std::vector<uint8_t> pedido;
    std::string texto, codigo;  // empty: no reply
  };
  auto alem = [](uint8_t classe) {
    auto p = PedidoPdv(classe, 48, "EMPRESA1", "abc");
    wire::GravaU16(p, kPosTamDados, 200);  // 200 bytes announced, 3 held
    return p;
  };
  auto curto = PedidoPdv(1, 48, "EMPRESA1");
  curto.resize(10);
  std::vector<Caso> casos = {
      {"curto", curto, "", ""},
      {"so o cabecalho menos um", std::vector<uint8_t>(29, 1), "", ""},
      {"dados alem, classe 1", alem(1), "Tamanho Invalido", "S6"},
      {"dados alem, classe 2", alem(2), "Tamanho Invalido", "S6"},
      {"dados alem, classe 0x80", alem(0x80), "", ""},
      {"empresa com barra, classe 1", PedidoPdv(1, 48, "EMP/RES1"), "Nao existe conf.", "S5"},
      {"empresa com ponto, abertura", PedidoPdv(1, 1, "../../x1"), "Nao existe conf.", "S5"},
      {"empresa curta, classe 1", PedidoPdv(1, 48, "EMP"), "Nao existe conf.", "S5"},
      {"empresa ********, classe 1", PedidoPdv(1, 48, "********"), "Nao existe conf.", "S5"},
      {"empresa com barra, classe 2", PedidoPdv(2, 48, "EMP\\RES1"), "Trn nao existe", "FF"},
      {"empresa com barra, classe 0x80", PedidoPdv(0x80, 0, "EMP/RES1"), "", ""},
      {"empresa ********, classe 0x86", PedidoPdv(0x86, 0, "********"), "", ""},
      {"recarga de empresa com barra",
       PedidoPdv(1, 9, "EMPRESA1", std::string("x\0../EMPR", 9)), "", ""},
      {"recarga sem segundo campo", PedidoPdv(1, 9, "EMPRESA1", "x"), "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Despacha(c.pedido);
    if (c.texto.empty()) {
      EXPECT_TRUE(gerente_.NadaRecebido());
    } else {
      RespostaLida r = Resposta();
      EXPECT_EQ(r.classe, kClasseRecusa);
      EXPECT_EQ(r.texto, c.texto);
      EXPECT_EQ(r.codigo, c.codigo);
      EXPECT_EQ(r.numeroTerminal, 12);
    }
    EXPECT_EQ(ctx_.empresas.Quantidade(), 0u);
    EXPECT_TRUE(Host().Envios().empty());
  }
  // A reload of "********" with a bad company in the header still reaches its handler.
  AbreComArquivos("EMPRESA1");
  Despacha(PedidoPdv(1, 9, "EMP/RES1", std::string("x\0********", 10)));
  EXPECT_EQ(Estado("EMPRESA1"), kEstabCarregado);
}

// Run directly (as a retained request is run again), the flow checks the request itself.
TEST_F(Despacho, TrataTransacaoConfereOPedidoSozinha) {
  AbreComArquivos("EMPRESA1");
  DefinePedido(ctx_, PedidoPdv(1, 48, "EMP/RES1"));
  TrataTransacao(ctx_);
  RespostaLida r = Resposta();
  EXPECT_EQ(r.texto, "Nao existe conf.");
  auto alem = PedidoPdv(1, 48, "EMPRESA1", DadosVendaCartao());
  wire::GravaU16(alem, kPosTamDados, 50);
  DefinePedido(ctx_, alem);
  TrataTransacao(ctx_);
  EXPECT_TRUE(gerente_.NadaRecebido());
  EXPECT_TRUE(Host().Envios().empty());
}

// The refusal's layout: request header with the class replaced, 'D' and 'H' items.
TEST_F(Despacho, RespostaDeRecusaTemOLayoutDoModulo) {
  DefinePedido(ctx_, PedidoPdv(1, 48, "EMPRESA1", "dados", "PDV00012", "007", 9));
  const size_t n = MontaRespostaPdv(ctx_, kClasseIndisponivel, "Servico indisp.", "S0");
  ASSERT_EQ(n, 15u + 119);
  const std::vector<uint8_t> r = ctx_.resposta;
  EXPECT_TRUE(std::equal(r.begin(), r.begin() + 2, ctx_.pedido.begin()));
  EXPECT_EQ(r[2], kClasseIndisponivel);
  EXPECT_TRUE(std::equal(r.begin() + 3, r.begin() + 28, ctx_.pedido.begin() + 3));
  EXPECT_EQ(wire::LeU16(r, 28), 15 + 89);
  EXPECT_EQ(r[30], 16);
  EXPECT_EQ(r[31], 'D');
  EXPECT_EQ(std::string(r.begin() + 32, r.begin() + 47), "Servico indisp.");
  EXPECT_EQ(r[47], 86);
  EXPECT_EQ(r[48], 'H');
  EXPECT_EQ(std::string(r.begin() + 49, r.begin() + 51), "S0");
  EXPECT_TRUE(std::all_of(r.begin() + 51, r.end(), [](uint8_t b) { return b == 0; }));

  EXPECT_EQ(MontaRespostaCabecalho(ctx_, 0), 30u);
  EXPECT_EQ(ctx_.resposta[2], 0);
  EXPECT_EQ(wire::LeU16(ctx_.resposta, 28), 0);

  EnviaResposta(ctx_);
  auto m = gerente_.Proxima();
  ASSERT_TRUE(m);
  EXPECT_EQ(LeResposta(*m).numeroTerminal, 7);
  EXPECT_TRUE(ctx_.resposta.empty());
}

TEST(TraduzCodigoErro, TabelaDoModulo) {
  struct Caso {
    int n;
    const char* texto;
    const char* codigo;
  };
  for (const Caso& c : {Caso{2, "Trn. Indefinida", "S2"}, {3, "Campo Indefinido", "V1"},
                        {5, "Dados Inconsist.", "S7"}, {6, "Tamanho Invalido", "S6"},
                        {9, "DOC nao existe", "S3"}, {10, "Dados Invalidos", "S4"},
                        {11, "Senha  Invalida", "S8"}, {12, "Estabel. Indefin", "V2"},
                        {13, "CPF/CGC invalido", "V3"}, {14, "Aprovado        ", "00"},
                        {16, "Cartao vencido  ", "V6"}, {17, "Excede parcela  ", "V8"},
                        {30, "Excede taxa     ", "V8"}, {31, "Trn ja' efetuada", "V9"},
                        {32, "Trans. invalida ", "S2"}, {33, "Cartao invalido ", "FF"},
                        {34, "Valor invalido ", "S4"}, {1, "ERRO", "FF"}, {15, "ERRO", "FF"},
                        {-1, "ERRO", "FF"}, {161, "ERRO", "FF"}}) {
    const TextoErroPdv e = TraduzCodigoErro(c.n);
    EXPECT_EQ(e.texto, c.texto) << c.n;
    EXPECT_EQ(e.codigo, c.codigo) << c.n;
  }
}

// ---- The financial flow -------------------------------------------------------------------

// What the establishment's state makes of a sale.
TEST_F(Despacho, EstadoDoEstabelecimentoDecideOPedido) {
  struct Caso {
    const char* nome;
    int estado;        // kEstabNaoCarregado: no entry
    bool arquivos;     // the company's files exist
    bool signOn;       // an 0800 goes to the host
    std::string texto, codigo;  // empty: no reply
    uint8_t classe;
    bool retido;
  };
  const std::vector<Caso> casos = {
      {"nao carregada, carga falha", kEstabNaoCarregado, false, false, "Nao existe conf.", "S5",
       kClasseRecusa, false},
      {"nao carregada, sign-on enviado", kEstabNaoCarregado, true, true, "", "", 0, true},
      {"carregada sem sign-on", kEstabCarregado, true, true, "", "", 0, true},
      {"sign-on enviado", kEstabSignOnEnviado, true, false, "", "", 0, true},
      {"bloqueado", kEstabBloqueado, true, false, "Estab bloqueado", "V7", kClasseRecusa, false},
      {"estado desconhecido", 2, true, false, "Servico indisp.", "S0", kClasseIndisponivel, false},
  };
  DefineLog();
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ctx_.empresas = TabEmpresasAbertas();
    ASSERT_TRUE(ctx_.empresas.CriaTabela());
    while (ctx_.pendentes.Quantidade() > 0) ctx_.pendentes.RemovePendente(0);
    std::filesystem::remove(raiz_.raiz() + "/config/EMPRESA1.cnf");
    if (c.arquivos) EscreveEmpresa("EMPRESA1", "123456789", 45);
    if (c.estado != kEstabNaoCarregado) {
      const int i = AbreComArquivos("EMPRESA1", c.estado);
      ctx_.empresas.DefineTextoBloqueio(i, "Estab bloqueado");
    }
    const size_t enviados = Host().Envios().size();
    const auto pedido = PedidoPdv(1, 48, "EMPRESA1", DadosVendaCartao());
    Despacha(pedido);
    if (c.texto.empty()) {
      EXPECT_TRUE(SoListasDeBins());
    } else {
      RespostaLida r = Resposta();
      EXPECT_EQ(r.classe, c.classe);
      EXPECT_EQ(r.texto, c.texto);
      EXPECT_EQ(r.codigo, c.codigo);
    }
    ASSERT_EQ(Host().Envios().size(), enviados + (c.signOn ? 1 : 0));
    if (c.signOn) {
      const auto& p = Host().Envios().back().payload;
      EXPECT_EQ(std::string(p.begin(), p.begin() + 4), "0800");
      EXPECT_EQ(Estado("EMPRESA1"), kEstabSignOnEnviado);
    }
    size_t slot = 0;
    ASSERT_EQ(ctx_.retidos.Procura("EMPRESA1", "PDV00012", slot), c.retido ? 1 : 0);
    if (c.retido) {
      EXPECT_EQ(ctx_.retidos.Slot(slot).copia, pedido);
      ctx_.retidos.Remove(slot);
    }
  }
}

// The second request of a terminal takes the slot; the first one is answered, not lost.
TEST_F(Despacho, SegundoPedidoDoMesmoTerminalRespondeORetido) {
  AbreComArquivos("EMPRESA1", kEstabSignOnEnviado);
  AbreComArquivos("EMPRESA2", kEstabSignOnEnviado);
  Despacha(PedidoPdv(1, 48, "EMPRESA1", "primeiro", "PDV00012", "012", 7));
  const auto segundo = PedidoPdv(1, 49, "EMPRESA1", "segundo", "PDV00012", "012", 8);
  Despacha(segundo);
  RespostaLida r = Resposta();
  EXPECT_EQ(r.classe, kClasseIndisponivel);
  EXPECT_EQ(r.texto, "Servico indisp.");
  EXPECT_EQ(r.codigo, "S0");
  EXPECT_EQ(r.msg[kPosCodigoFuncao], 48);  // the first request's header
  EXPECT_EQ(r.msg[15], 7);
  EXPECT_EQ(ctx_.Pedido().size(), segundo.size());  // the request in hand is untouched
  EXPECT_TRUE(std::equal(segundo.begin(), segundo.end(), ctx_.pedido.begin()));
  Despacha(PedidoPdv(1, 48, "EMPRESA2", "outra empresa"));
  ASSERT_EQ(ctx_.retidos.Quantidade(), 2u);
  EXPECT_EQ(ctx_.retidos.Slot(0).copia, segundo);
  EXPECT_EQ(ctx_.retidos.Slot(1).empresa, "EMPRESA2");
  EXPECT_TRUE(gerente_.NadaRecebido());
}

// 199 distinct terminals can wait; the next one is refused, a waiting one is replaced.
TEST_F(Despacho, LimiteDosPedidosRetidos) {
  AbreComArquivos("EMPRESA1", kEstabSignOnEnviado);
  char terminal[9];
  for (int i = 0; i < 199; ++i) {
    std::snprintf(terminal, sizeof terminal, "T%07d", i);
    Despacha(PedidoPdv(1, 48, "EMPRESA1", "x", terminal));
  }
  EXPECT_EQ(ctx_.retidos.Quantidade(), 199u);
  EXPECT_TRUE(gerente_.NadaRecebido());

  Despacha(PedidoPdv(1, 48, "EMPRESA1", "x", "T0000199"));
  RespostaLida r = Resposta();
  EXPECT_EQ(r.classe, kClasseIndisponivel);
  EXPECT_EQ(r.texto, "Servico indisp.");
  EXPECT_EQ(r.codigo, "S0");

  const auto novo = PedidoPdv(1, 49, "EMPRESA1", "de novo", "T0000005");
  Despacha(novo);
  r = Resposta();  // the request it replaces is answered
  EXPECT_EQ(r.codigo, "S0");
  EXPECT_EQ(std::string(r.msg.begin() + kPosTerminal, r.msg.begin() + kPosTerminal + 8), "T0000005");
  EXPECT_TRUE(gerente_.NadaRecebido());
  size_t slot = 0;
  ASSERT_EQ(ctx_.retidos.Procura("EMPRESA1", "T0000005", slot), 1);
  EXPECT_EQ(ctx_.retidos.Slot(slot).copia, novo);
  EXPECT_EQ(ctx_.retidos.Quantidade(), 199u);
}

// With a signed-on establishment, the builder's result decides.
TEST_F(Despacho, ResultadoDoMontadorDeMensagem) {
  const int indice = AbreComArquivos("EMPRESA1");
  std::string vencido = DadosVendaCartao();
  vencido.replace(vencido.find("=2912"), 5, "=2001");
  struct Caso {
    uint8_t funcao;
    std::string dados, texto, codigo;
  };
  for (const Caso& c : {Caso{48, "", "Dados Invalidos", "S4"},
                        Caso{48, vencido, "Cartao vencido  ", "V6"},
                        Caso{49, DadosVendaCartao(), "Trn. Indefinida", "S2"}}) {
    SCOPED_TRACE(c.texto);
    Despacha(PedidoPdv(1, c.funcao, "EMPRESA1", c.dados, "PDV00012", "012", 7, kVersao0300));
    RespostaLida r = Resposta();
    EXPECT_EQ(r.classe, kClasseRecusa);
    EXPECT_EQ(r.texto, c.texto);
    EXPECT_EQ(r.codigo, c.codigo);
  }
  // The request's version is kept for the company's later replies.
  EXPECT_EQ(ctx_.empresas.Entrada(indice)->versao, kVersao0300);
  EXPECT_TRUE(Host().Envios().empty());

  // A company whose blocks are gone is refused before anything is built.
  ctx_.empresas.Entrada(indice)->conf.reset();
  Despacha(PedidoPdv(1, 48, "EMPRESA1", DadosVendaCartao()));
  RespostaLida r = Resposta();
  EXPECT_EQ(r.texto, "Nao existe conf.");
  EXPECT_TRUE(Host().Envios().empty());
}

TEST_F(Despacho, TransacaoEspecialVaiAoServico) {
  AbreComArquivos("EMPRESA1");
  Despacha(PedidoPdv(1, 21, "EMPRESA1", std::string("0\0;4012001234567890=2512", 24)));
  RespostaLida r = Resposta();
  EXPECT_EQ(r.classe, kClasseAceito);
  std::span<const uint8_t> dados;
  ASSERT_EQ(DadosMensagemPdv(r.msg, dados), kMsgOk);
  ServicoResposta item;
  EXPECT_EQ(ProcuraServico(dados, '1', item), 1);
  EXPECT_EQ(ProcuraServico(dados, '2', item), 1);
  EXPECT_TRUE(Host().Envios().empty());
}

// The whole way to the host: logged in state 1 with its NSU, stamped into the message,
// entered as pending, sent as frame "00" + NSU; nothing goes back to the terminal.
TEST_F(Despacho, VendaEnviadaAoHost) {
  AbreComArquivos("EMPRESA1");
  DefineLog();
  Despacha(PedidoPdv(1, 48, "EMPRESA1", DadosVendaCartao(), "PDV00012", "012", 7));
  EXPECT_TRUE(gerente_.NadaRecebido());

  ASSERT_EQ(Host().Envios().size(), 1u);
  const auto& envio = Host().Envios()[0];
  EXPECT_EQ(envio.tipo, 0);
  EXPECT_EQ(envio.identificador, "00050001");
  const std::string texto(envio.payload.begin(), envio.payload.end());
  EXPECT_EQ(texto.substr(0, 4), "0200");
  for (const char* carimbo : {"0305134500", "050001134500"})
    EXPECT_NE(texto.find(carimbo), std::string::npos) << carimbo;

  ASSERT_EQ(ctx_.pendentes.Quantidade(), 1u);
  const RegistroPendente& p = ctx_.pendentes.Entrada(0);
  EXPECT_EQ(p.terminal, "PDV00012");
  EXPECT_EQ(p.nsu, "050001");
  EXPECT_EQ(p.expira, relogio_ + 45);
  EXPECT_EQ(p.empresa, "EMPRESA1");
  EXPECT_EQ(p.codigoFuncao, 48);
  EXPECT_EQ(p.mmdd, "0305");
  EXPECT_EQ(p.estabelecimento, kEstab);

  RegistroLog lido;
  ASSERT_EQ(LeRegistroLog(ctx_.log, "EMPRESA1", lido, "050001", "0305"), 0);
  EXPECT_EQ(lido.Texto(kCampoTerminal), "PDV00012");
  EXPECT_EQ(std::string(lido.Campo(kCampoSufixoTerminal).begin(),
                        lido.Campo(kCampoSufixoTerminal).end()),
            "012");
  EXPECT_EQ(lido.Texto(kCampoNsu), "050001");
  EXPECT_EQ(lido.Estado(), kEstadoEnviadoHost);
  EXPECT_EQ(lido.Byte(kCampoCodigoFuncao), 48);
  EXPECT_EQ(lido.Texto(kCampoDataTransacao), "0305");
  EXPECT_EQ(lido.Texto(kCampoHoraTransacao), "134500");
  EXPECT_EQ(lido.Rede(), 51);
  EXPECT_EQ(lido.Byte(kCampoSequenciaPdv), 7);
  EXPECT_EQ(lido.Texto(kCampoEstabelecimento), kEstab);
  EXPECT_EQ(lido.Texto(kCampoEmpresa), "EMPRESA1");
}

// A request whose frame cannot be written (a full disk) never reached the host: it is
// refused at once, nothing waits for its answer, and its record is closed as interrupted
// (no 0420 is owed for it).
TEST_F(Despacho, VendaSemQuadroRecusadaNaHora) {
  AbreComArquivos("EMPRESA1");
  DefineLog();
  Host().resultado = -2;
  Despacha(PedidoPdv(1, 48, "EMPRESA1", DadosVendaCartao(), "PDV00012", "012", 7));
  const RespostaLida r = Resposta();
  EXPECT_EQ(r.classe, kClasseIndisponivel);
  EXPECT_EQ(r.codigo, "S0");
  EXPECT_EQ(ctx_.pendentes.Quantidade(), 0u);
  EXPECT_TRUE(ctx_.avisosDevidos.Vazia());
  RegistroLog lido;
  ASSERT_EQ(LeRegistroLog(ctx_.log, "EMPRESA1", lido, "050001", "0305"), 0);
  EXPECT_EQ(lido.Estado(), kEstadoDesfeito);
  EXPECT_EQ(lido.Texto(kCampoCodigoResposta), "00");
}

TEST_F(Despacho, PendenteCheioOuLogComErroRespondemServicoIndisponivel) {
  AbreComArquivos("EMPRESA1");
  // The log is not defined yet: the write fails before anything is pending.
  Despacha(PedidoPdv(1, 48, "EMPRESA1", DadosVendaCartao()));
  RespostaLida r = Resposta();
  EXPECT_EQ(r.classe, kClasseIndisponivel);
  EXPECT_EQ(r.texto, "Servico indisp.");
  EXPECT_EQ(r.codigo, "S0");
  EXPECT_EQ(ctx_.pendentes.Quantidade(), 0u);

  // The pending table is full: the record stays logged in state 1, nothing is sent.
  DefineLog();
  for (int i = 0; i < 199; ++i)
    ASSERT_EQ(ctx_.pendentes.IncluiPendente({"T" + std::to_string(1000000 + i), "000001", 3600,
                                             "OUTRA001", 48, "0305", "999999999999999"}),
              1);
  Despacha(PedidoPdv(1, 48, "EMPRESA1", DadosVendaCartao()));
  r = Resposta();
  EXPECT_EQ(r.classe, kClasseIndisponivel);
  EXPECT_EQ(r.codigo, "S0");
  EXPECT_TRUE(Host().Envios().empty());
  RegistroLog lido;
  ASSERT_EQ(LeRegistroLog(ctx_.log, "EMPRESA1", lido, "050001", "0305"), 0);
  EXPECT_EQ(lido.Estado(), kEstadoEnviadoHost);
}

}  // namespace
