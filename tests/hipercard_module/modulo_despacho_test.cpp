// Dispatch by class and function code, refusal of malformed requests, and the financial
// flow up to the host send, driven in this process: the module's context with recording
// seams, its real link to a stand-in terminal manager, the real log engine.
#include <gtest/gtest.h>

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "basico/os2/tempo.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/despacho.h"
#include "hipercard_module/fluxo.h"
#include "hipercard_module/resposta_pdv.h"
#include "hipercard_module/txlog/leitor_log.h"
#include "tests/comum/relogio_util.h"
#include "tests/comum/raiz_util.h"
#include "tests/hipercard_module/modulo_util.h"

namespace {

using Chamadas = std::vector<std::string>;

// ---- Recording seams ------------------------------------------------------------------

struct EstabFalso : Estabelecimentos {
  // Shared with the other recording seams, so calls to different seams land in one list in the
  // order they happen. The list belongs to the test fixture; the seams hold only a reference and
  // must not record once the fixture's members are gone.
  Chamadas& ch;
  int estado = kEstabNaoCarregado;
  int carrega = 0;          // result of CarregaEmpresa
  bool corrente = true;     // result of TornaCorrente
  std::map<int, int> estados;
  explicit EstabFalso(Chamadas& c) : ch(c) {}
  bool CriaTabela(ContextoModulo&) override { return true; }
  // Hands out index 4 whatever the company, so a later "EnviaSignOn:4" or "TornaCorrente:4:..."
  // proves that the flow passed on the index it got here instead of a default 0.
  int ProcuraEstabelecimento(std::string_view empresa, int& indice) override {
    ch.push_back("ProcuraEstabelecimento:" + std::string(empresa));
    indice = 4;
    return estado;
  }
  // Records the responde flag as 1 or 0. The flow tests expect 0, because on a failed load the
  // flow itself sends the refusal.
  int CarregaEmpresa(ContextoModulo&, int& indice, bool responde) override {
    ch.push_back(std::string("CarregaEmpresa:") + (responde ? "1" : "0"));
    indice = 4;
    return carrega;
  }
  void EnviaSignOn(ContextoModulo&, int indice) override {
    ch.push_back("EnviaSignOn:" + std::to_string(indice));
  }
  // Only records the change: estado keeps the value the test set, so a second request in the same
  // test meets the same state again.
  void DefineEstado(int indice, int e) override {
    ch.push_back("DefineEstado:" + std::to_string(indice) + "=" + std::to_string(e));
  }
  std::string TextoBloqueio(int) override { return "Estab bloqueado"; }
  // Fills in the code and the 45 second timeout even when it reports failure. The host send test
  // finds both values again in the pending entry. The version is recorded in decimal, so 0x0300
  // appears as 768.
  bool TornaCorrente(ContextoModulo&, int indice, uint16_t versao,
                     DadosEstabelecimento& d) override {
    ch.push_back("TornaCorrente:" + std::to_string(indice) + ":" + std::to_string(versao));
    d.codigo = "123456789";
    d.timeoutSegundos = 45;
    return corrente;
  }
  void EnviaRespostaTerminalAberto(ContextoModulo&, int) override {
    ch.push_back("RespostaTerminalAberto");
  }
  void TrataViradaDiaria(ContextoModulo&) override { ch.push_back("Virada"); }
};

struct MensagensFalsas : MensagensHost {
  Chamadas& ch;
  int resultado = kMontaMsgOk;
  std::vector<uint8_t> resposta;  // the reply of a kMontaMsgRespostaPronta
  explicit MensagensFalsas(Chamadas& c) : ch(c) {}
  // Plays three outcomes. A ready reply is copied into ctx.resposta and its code returned; other
  // results than kMontaMsgOk are returned with nothing built; kMontaMsgOk leaves a blank sale in
  // msg and the holder's name in the context, as the send to the host needs.
  int MontaMsg(ContextoModulo& ctx, uint8_t funcao, MensagemHost& msg) override {
    ch.push_back("MontaMsg:" + std::to_string(funcao));
    if (resultado == kMontaMsgRespostaPronta) ctx.resposta = resposta;
    if (resultado != kMontaMsgOk) return resultado;
    MensagemVendaEmBranco(msg);
    ctx.nomePortador = "FULANO DE TAL";
    return kMontaMsgOk;
  }
};

struct PendentesFalsos : TabelaPendentes {
  Chamadas& ch;
  // Empty means that nothing is pending for the terminal, which lets a class 1 request go on to
  // its handler.
  std::optional<uint8_t> funcaoPendente;
  // Result of IncluiPendente: 1 accepts the entry, 0 plays a full table.
  int inclui = 1;
  std::vector<DadosPendente> incluidos;
  explicit PendentesFalsos(Chamadas& c) : ch(c) {}
  std::optional<uint8_t> FuncaoPendenteTerminal(std::string_view t, std::string_view e) override {
    ch.push_back("FuncaoPendente:" + std::string(t) + ":" + std::string(e));
    return funcaoPendente;
  }
  // The entry is kept in incluidos even when the result says it was refused, so with inclui at 0
  // the list does not show whether a transaction is pending.
  int IncluiPendente(ContextoModulo&, const DadosPendente& d) override {
    ch.push_back("IncluiPendente");
    incluidos.push_back(d);
    return inclui;
  }
  void VerificaTimeoutPendentes(ContextoModulo&) override { ch.push_back("Timeout"); }
};

// These handlers record the call and send nothing, so a reply seen in a test that uses them comes
// from the dispatcher or the flow and not from the service.
struct ServicosFalsos : ServicosTerminal {
  Chamadas& ch;
  explicit ServicosFalsos(Chamadas& c) : ch(c) {}
  void TrataAberturaTerminal(ContextoModulo&) override { ch.push_back("Abertura"); }
  void TrataFechamentoTerminal(ContextoModulo&) override { ch.push_back("Fechamento"); }
  void RecarregaConfiguracao(ContextoModulo&, std::string_view e) override {
    ch.push_back("Recarga:" + std::string(e));
  }
  void TrataTransacaoEspecial(ContextoModulo&) override { ch.push_back("Especial"); }
  void TrataConsultaTrn(ContextoModulo&) override { ch.push_back("Consulta"); }
};

struct DesfechosFalsos : DesfechosTransacao {
  Chamadas& ch;
  explicit DesfechosFalsos(Chamadas& c) : ch(c) {}
  void TrataConfirmacaoTrn(ContextoModulo&) override { ch.push_back("Confirmacao"); }
  void TrataNaoConfirmacaoTrn(ContextoModulo&) override { ch.push_back("NaoConfirmacao"); }
  void TrataEfetuaPendente(ContextoModulo&) override { ch.push_back("EfetuaPendente"); }
  void TrataCancelaPendente(ContextoModulo&) override { ch.push_back("CancelaPendente"); }
};

// Fixture of the dispatch tests. A test that calls Grava first sees the calls in ch_; one that
// does not runs against the seams the context starts with, as the default seam test at the end
// does on purpose.
class Despacho : public ModuloTeste {
 protected:
  // Replaces every seam by its recording stand-in.
  void Grava() {
    // The raw pointer is taken before the move because the context becomes the owner. It lets a
    // test set results later and stays valid only while the context keeps this same object.
    auto e = std::make_unique<EstabFalso>(ch_);
    estab_ = e.get();
    ctx_.estabelecimentos = std::move(e);
    auto m = std::make_unique<MensagensFalsas>(ch_);
    msgs_ = m.get();
    ctx_.mensagensHost = std::move(m);
    auto p = std::make_unique<PendentesFalsos>(ch_);
    pend_ = p.get();
    ctx_.pendentes = std::move(p);
    ctx_.servicos = std::make_unique<ServicosFalsos>(ch_);
    ctx_.desfechos = std::make_unique<DesfechosFalsos>(ch_);
    ctx_.linkHost = std::make_unique<LinkHostPadrao>();  // keeps what is sent
  }

  Chamadas ch_;
  // Non-owning views of the seams inside the context, null until Grava has run.
  EstabFalso* estab_ = nullptr;
  MensagensFalsas* msgs_ = nullptr;
  PendentesFalsos* pend_ = nullptr;
};

// ---- Dispatch ---------------------------------------------------------------------------

TEST_F(Despacho, CadaClasseEFuncaoVaiAoSeuTratador) {
  Grava();
  struct Caso {
    uint8_t classe, funcao;
    std::string dados;
    Chamadas esperadas;
  };
  // Class 1 requests ask the pending table first, so this call opens each of their expected lists.
  // The other classes in the table go without it.
  const std::string pendente = "FuncaoPendente:PDV00012:EMPRESA1";
  // In the reload cases the explicit length 10 keeps the embedded zero byte: "x", the terminator
  // and eight characters of company name. Without it the string would end after "x" and the second
  // field would be lost. Functions 48 and 21 take the sale path and stop at the load, since the
  // establishment is not loaded yet.
  const std::vector<Caso> casos = {
      {0x80, 0, "0305050001", {"Confirmacao"}},
      {0x81, 0, "0305050001", {"NaoConfirmacao"}},
      {0x86, 0, "030542", {"EfetuaPendente"}},
      {0x87, 0, "030542", {"CancelaPendente"}},
      {2, 48, "", {"Consulta"}},
      {1, 1, "", {pendente, "Abertura"}},
      {1, 3, "", {pendente, "Abertura"}},
      {1, 2, "", {pendente, "Fechamento"}},
      {1, 4, "", {pendente, "Fechamento"}},
      {1, 9, std::string("x\0EMPRESA2", 10), {pendente, "Recarga:EMPRESA2"}},
      {1, 9, std::string("x\0********", 10), {pendente, "Recarga:********"}},
      {1, 48, "", {pendente, "ProcuraEstabelecimento:EMPRESA1", "CarregaEmpresa:0"}},
      {1, 21, "", {pendente, "ProcuraEstabelecimento:EMPRESA1", "CarregaEmpresa:0"}},
      {0x82, 0, "", {}},
      {0x83, 0, "", {}},
      {0, 0, "", {}},
      {3, 1, "", {}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(testing::Message() << "classe " << int(c.classe) << " funcao " << int(c.funcao));
    // Calls and retained requests are cleared between cases. Functions 48 and 21 both leave a
    // request retained for the same terminal and company, and the second would otherwise push out
    // the first and cause a reply, breaking the check that nothing was received.
    ch_.clear();
    while (ctx_.retidos.Quantidade() > 0) ctx_.retidos.Remove(0);
    estab_->carrega = 1;  // loaded: the transaction is retained, nothing answered
    Despacha(PedidoPdv(c.classe, c.funcao, "EMPRESA1", c.dados));
    EXPECT_EQ(ch_, c.esperadas);
    EXPECT_TRUE(gerente_.NadaRecebido());
  }
}

TEST_F(Despacho, TransacaoPendenteDoTerminalRecusaMasSignOnNao) {
  Grava();
  pend_->funcaoPendente = 48;
  Despacha(PedidoPdv(1, 1, "EMPRESA1"));
  RespostaLida r = Resposta();
  EXPECT_EQ(r.classe, kClasseRecusa);
  EXPECT_EQ(r.texto, "Trn em andamento");
  EXPECT_EQ(r.codigo, "V7");
  // The list holds the lookup alone, which shows that the opening handler was not reached once the
  // refusal was decided.
  EXPECT_EQ(ch_, Chamadas{"FuncaoPendente:PDV00012:EMPRESA1"});

  ch_.clear();
  pend_->funcaoPendente = 1;  // a sign-on waiting for its 0810 blocks nothing
  Despacha(PedidoPdv(1, 1, "EMPRESA1"));
  EXPECT_EQ(ch_, (Chamadas{"FuncaoPendente:PDV00012:EMPRESA1", "Abertura"}));
  EXPECT_TRUE(gerente_.NadaRecebido());
}

// Requests that cannot be trusted never reach a handler; classes that are answered get
// the designed refusal, the others nothing.
TEST_F(Despacho, PedidosMalFormadosSaoRecusadosSemTocarNosTratadores) {
  Grava();
  struct Caso {
    const char* nome;
    std::vector<uint8_t> pedido;
    std::string texto, codigo;  // empty: no reply
  };
  // Starts from a well-formed request and overwrites only the length word, so the announced size
  // is the single fault under test.
  auto alem = [](uint8_t classe) {
    auto p = PedidoPdv(classe, 48, "EMPRESA1", "abc");
    wire::GravaU16(p, kPosTamDados, 200);  // 200 bytes announced, 3 held
    return p;
  };
  // Ten bytes do not even hold the 30-byte header. The next case has 29 bytes, one short of it, to
  // pin the boundary. Neither gets a reply, whatever its class byte says.
  auto curto = PedidoPdv(1, 48, "EMPRESA1");
  curto.resize(10);
  // The answer depends on the class as well as on the fault. A wrong length gives S6 for classes 1
  // and 2; a bad company gives S5 for class 1 but "Trn nao existe" for class 2; class 0x80 and
  // above stay silent. The name "********" is accepted only as the target of a reload, not as the
  // company of a sale.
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
    ch_.clear();
    Despacha(c.pedido);
    if (c.texto.empty()) {
      EXPECT_TRUE(gerente_.NadaRecebido());
    } else {
      RespostaLida r = Resposta();
      EXPECT_EQ(r.classe, kClasseRecusa);
      EXPECT_EQ(r.texto, c.texto);
      EXPECT_EQ(r.codigo, c.codigo);
      // The number word in front of the reply is the request's terminal suffix "012" read as a
      // number.
      EXPECT_EQ(r.numeroTerminal, 12);
    }
    // Only the in-memory pending lookup may run for a reload; nothing else.
    for (const std::string& chamada : ch_) EXPECT_EQ(chamada.rfind("FuncaoPendente", 0), 0u) << chamada;
  }
  // A reload of "********" with a bad company in the header still reaches its handler.
  ch_.clear();
  Despacha(PedidoPdv(1, 9, "EMP/RES1", std::string("x\0********", 10)));
  EXPECT_EQ(ch_.back(), "Recarga:********");
}

// Run directly (as a retained request is run again), the flow checks the request itself.
TEST_F(Despacho, TrataTransacaoConfereOPedidoSozinha) {
  Grava();
  estab_->estado = kEstabAssinado;
  // DefinePedido followed by TrataTransacao skips Despacha and its checks. The establishment is
  // set as signed on, so only the flow's own check can stop this request.
  DefinePedido(ctx_, PedidoPdv(1, 48, "EMP/RES1"));
  TrataTransacao(ctx_);
  RespostaLida r = Resposta();
  EXPECT_EQ(r.texto, "Nao existe conf.");
  // One byte of data is held and 50 are announced. Here the flow drops the request without a
  // reply, while Despacha answers the same fault with S6 for class 1.
  auto alem = PedidoPdv(1, 48, "EMPRESA1", "x");
  wire::GravaU16(alem, kPosTamDados, 50);
  DefinePedido(ctx_, alem);
  TrataTransacao(ctx_);
  EXPECT_TRUE(gerente_.NadaRecebido());
  // No seam was called for either request: both are stopped before the establishment is looked up.
  EXPECT_TRUE(ch_.empty());
}

// The refusal's layout: request header with the class replaced, 'D' and 'H' items.
TEST_F(Despacho, RespostaDeRecusaTemOLayoutDoModulo) {
  DefinePedido(ctx_, PedidoPdv(1, 48, "EMPRESA1", "dados", "PDV00012", "007", 9));
  const size_t n = MontaRespostaPdv(ctx_, kClasseIndisponivel, "Servico indisp.", "S0");
  // The total is 134 bytes: 30 of header and 104 of items. The 'D' item takes 17 (length byte,
  // tag, 15 characters of text) and the 'H' item 87 (length byte, tag, 85 bytes of content).
  ASSERT_EQ(n, 15u + 119);
  // A copy, because the header-only reply built further down overwrites ctx_.resposta.
  const std::vector<uint8_t> r = ctx_.resposta;
  EXPECT_TRUE(std::equal(r.begin(), r.begin() + 2, ctx_.pedido.begin()));
  EXPECT_EQ(r[2], kClasseIndisponivel);
  EXPECT_TRUE(std::equal(r.begin() + 3, r.begin() + 28, ctx_.pedido.begin() + 3));
  // The length word at offset 28 counts the items only, 17 + 87 = 104, without the header.
  EXPECT_EQ(wire::LeU16(r, 28), 15 + 89);
  EXPECT_EQ(r[30], 16);
  EXPECT_EQ(r[31], 'D');
  EXPECT_EQ(std::string(r.begin() + 32, r.begin() + 47), "Servico indisp.");
  // An item's length byte counts its tag but not itself: 86 is the tag plus 85 bytes, of which two
  // are the code and the remaining 83 must be zero.
  EXPECT_EQ(r[47], 86);
  EXPECT_EQ(r[48], 'H');
  EXPECT_EQ(std::string(r.begin() + 49, r.begin() + 51), "S0");
  EXPECT_TRUE(std::all_of(r.begin() + 51, r.end(), [](uint8_t b) { return b == 0; }));

  // A reply without items is the bare 30-byte header, with the class replaced and the data length
  // set to 0 so that the request's own length does not leak into it.
  EXPECT_EQ(MontaRespostaCabecalho(ctx_, 0), 30u);
  EXPECT_EQ(ctx_.resposta[2], 0);
  EXPECT_EQ(wire::LeU16(ctx_.resposta, 28), 0);

  // Sending takes the number word from the suffix "007" and empties ctx_.resposta, so an old reply
  // cannot go out a second time.
  EnviaResposta(ctx_);
  auto m = gerente_.Proxima();
  ASSERT_TRUE(m);
  EXPECT_EQ(LeResposta(*m).numeroTerminal, 7);
  EXPECT_TRUE(ctx_.resposta.empty());
}

// Texts are compared with their trailing spaces, so the padding is part of what the table
// promises. Numbers in its gaps (1 and 15) and outside it (-1 and 161) must fall back to "ERRO"
// with code FF.
TEST(TraduzCodigoErro, TabelaDoModulo) {
  struct Caso {
    int n;
    const char* texto;
    const char* codigo;
  };
  // Only the first element names its type; the list's element type is deduced from it and the
  // other braces are converted to it.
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
  Grava();
  struct Caso {
    const char* nome;
    int estado, carrega;
    Chamadas depoisDaProcura;  // calls after ProcuraEstabelecimento
    std::string texto, codigo;  // empty: no reply
    uint8_t classe;
    bool retido;
  };
  // A company that may still become usable makes the sale wait silently, while a failed load, a
  // block or an unknown state is answered at once and retains nothing. For a loaded company the
  // sign-on goes out first and then the state is set to 3, in that order.
  const std::vector<Caso> casos = {
      {"nao carregada, carga falha", kEstabNaoCarregado, 0, {"CarregaEmpresa:0"},
       "Nao existe conf.", "S5", kClasseRecusa, false},
      {"nao carregada, sign-on enviado", kEstabNaoCarregado, 1, {"CarregaEmpresa:0"}, "", "", 0,
       true},
      {"carregada sem sign-on", kEstabCarregado, 0, {"EnviaSignOn:4", "DefineEstado:4=3"}, "", "",
       0, true},
      {"sign-on enviado", kEstabSignOnEnviado, 0, {}, "", "", 0, true},
      {"bloqueado", kEstabBloqueado, 0, {}, "Estab bloqueado", "V7", kClasseRecusa, false},
      {"estado desconhecido", 2, 0, {}, "Servico indisp.", "S0", kClasseIndisponivel, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    ch_.clear();
    estab_->estado = c.estado;
    estab_->carrega = c.carrega;
    // The terminal and company are the same in each case, so a request left retained by one case
    // would be answered during the next. The removal at the end of the loop prevents that.
    const auto pedido = PedidoPdv(1, 48, "EMPRESA1", "4012001234567890=2512");
    Despacha(pedido);
    Chamadas esperadas{"FuncaoPendente:PDV00012:EMPRESA1", "ProcuraEstabelecimento:EMPRESA1"};
    esperadas.insert(esperadas.end(), c.depoisDaProcura.begin(), c.depoisDaProcura.end());
    EXPECT_EQ(ch_, esperadas);
    if (c.texto.empty()) {
      EXPECT_TRUE(gerente_.NadaRecebido());
    } else {
      RespostaLida r = Resposta();
      EXPECT_EQ(r.classe, c.classe);
      EXPECT_EQ(r.texto, c.texto);
      EXPECT_EQ(r.codigo, c.codigo);
    }
    size_t slot = 0;
    // Procura returns 1 and sets the slot when the company and terminal pair is waiting, and 0
    // otherwise.
    ASSERT_EQ(ctx_.retidos.Procura("EMPRESA1", "PDV00012", slot), c.retido ? 1 : 0);
    if (c.retido) {
      // The slot must hold the request byte for byte, since this copy is what gets run again
      // later.
      EXPECT_EQ(ctx_.retidos.Slot(slot).copia, pedido);
      ctx_.retidos.Remove(slot);
    }
  }
}

// The second request of a terminal takes the slot; the first one is answered, not lost.
TEST_F(Despacho, SegundoPedidoDoMesmoTerminalRespondeORetido) {
  Grava();
  estab_->estado = kEstabSignOnEnviado;
  // Function 48 with sequence 7 here and 49 with sequence 8 below let the checks tell from the
  // reply's header which of the two requests was answered.
  Despacha(PedidoPdv(1, 48, "EMPRESA1", "primeiro", "PDV00012", "012", 7));
  const auto segundo = PedidoPdv(1, 49, "EMPRESA1", "segundo", "PDV00012", "012", 8);
  Despacha(segundo);
  RespostaLida r = Resposta();
  EXPECT_EQ(r.classe, kClasseIndisponivel);
  EXPECT_EQ(r.texto, "Servico indisp.");
  EXPECT_EQ(r.codigo, "S0");
  EXPECT_EQ(r.msg[kPosCodigoFuncao], 48);  // the first request's header
  EXPECT_EQ(r.msg[15], 7);
  // Answering the retained request needs that request's header, so this guards against the one in
  // hand being left replaced by it afterwards.
  EXPECT_EQ(ctx_.Pedido().size(), segundo.size());  // the request in hand is untouched
  EXPECT_TRUE(std::equal(segundo.begin(), segundo.end(), ctx_.pedido.begin()));
  // The same terminal under another company is a different key: it gets a slot of its own and
  // displaces nothing.
  Despacha(PedidoPdv(1, 48, "EMPRESA2", "outra empresa"));
  ASSERT_EQ(ctx_.retidos.Quantidade(), 2u);
  // The newer request took over the slot of the one it replaced, so the order of the slots did not
  // change.
  EXPECT_EQ(ctx_.retidos.Slot(0).copia, segundo);
  EXPECT_EQ(ctx_.retidos.Slot(1).empresa, "EMPRESA2");
  EXPECT_TRUE(gerente_.NadaRecebido());
}

// 199 distinct terminals can wait; the next one is refused, a waiting one is replaced.
TEST_F(Despacho, LimiteDosPedidosRetidos) {
  Grava();
  estab_->estado = kEstabSignOnEnviado;
  // Room for "T", seven digits and the terminating zero. The loop produces T0000000 to T0000198,
  // names of exactly eight characters, the width of the terminal field.
  char terminal[9];
  for (int i = 0; i < 199; ++i) {
    std::snprintf(terminal, sizeof terminal, "T%07d", i);
    Despacha(PedidoPdv(1, 48, "EMPRESA1", "x", terminal));
  }
  EXPECT_EQ(ctx_.retidos.Quantidade(), 199u);
  EXPECT_TRUE(gerente_.NadaRecebido());

  // The 200th distinct terminal finds no room and is itself refused; none of the waiting requests
  // is given up for it.
  Despacha(PedidoPdv(1, 48, "EMPRESA1", "x", "T0000199"));
  RespostaLida r = Resposta();
  EXPECT_EQ(r.classe, kClasseIndisponivel);
  EXPECT_EQ(r.texto, "Servico indisp.");
  EXPECT_EQ(r.codigo, "S0");

  // T0000005 is already waiting, so its new request needs no free slot and must be accepted
  // although the table is full. The count stays at 199.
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
  Grava();
  estab_->estado = kEstabAssinado;
  struct Caso {
    int resultado;
    std::string texto, codigo;
  };
  // A builder result that is neither success nor a ready reply goes through the error table. That
  // is why 14 still travels in the refusal class although its text reads "Aprovado", and why 99,
  // which the table does not know, becomes "ERRO".
  for (const Caso& c : {Caso{14, "Aprovado        ", "00"}, Caso{6, "Tamanho Invalido", "S6"},
                        Caso{99, "ERRO", "FF"}}) {
    SCOPED_TRACE(c.resultado);
    msgs_->resultado = c.resultado;
    Despacha(PedidoPdv(1, 48, "EMPRESA1", "x", "PDV00012", "012", 7, kVersao0300));
    RespostaLida r = Resposta();
    EXPECT_EQ(r.classe, kClasseRecusa);
    EXPECT_EQ(r.texto, c.texto);
    EXPECT_EQ(r.codigo, c.codigo);
  }
  // The calls were not cleared in the loop, so these positions belong to its first case: pending
  // lookup, establishment lookup, then these two. The establishment is made current before the
  // message is built, with the request's version 0x0300 recorded as 768.
  EXPECT_EQ(ch_[2], "TornaCorrente:4:768");
  EXPECT_EQ(ch_[3], "MontaMsg:48");

  // The builder's own reply goes out as its header says.
  msgs_->resultado = kMontaMsgRespostaPronta;
  // Suffix "033" differs from the request's, so the number 33 checked below can only come from the
  // reply's own header.
  msgs_->resposta = PedidoPdv(0, 48, "EMPRESA1", "resposta pronta", "PDV00012", "033");
  msgs_->resposta.resize(msgs_->resposta.size() + 40, 0xAB);  // beyond its data length
  Despacha(PedidoPdv(1, 48, "EMPRESA1"));
  auto m = gerente_.Proxima();
  ASSERT_TRUE(m);
  const auto esperada = PedidoPdv(0, 48, "EMPRESA1", "resposta pronta", "PDV00012", "033");
  EXPECT_EQ(std::vector<uint8_t>(m->begin() + 2, m->end()), esperada);
  EXPECT_EQ((*m)[0], 33);

  // A builder reply whose header claims more than was built is not sent as it stands.
  msgs_->resposta.resize(40);
  Despacha(PedidoPdv(1, 48, "EMPRESA1"));
  RespostaLida r = Resposta();
  EXPECT_EQ(r.texto, "ERRO");

  // A company whose blocks are gone is refused before anything is built.
  ch_.clear();
  // Now TornaCorrente fails although the state still says signed on, so the flow has to look at
  // its result and not at the state alone.
  estab_->corrente = false;
  Despacha(PedidoPdv(1, 48, "EMPRESA1"));
  r = Resposta();
  EXPECT_EQ(r.texto, "Nao existe conf.");
  EXPECT_EQ(std::count(ch_.begin(), ch_.end(), "MontaMsg:48"), 0);
}

TEST_F(Despacho, SemMontadorOPedidoEIndefinido) {
  Grava();
  estab_->estado = kEstabAssinado;
  // This destroys the recording builder, so msgs_ must not be used after this line. The default
  // builder makes the flow answer with the table's entry for error 2.
  ctx_.mensagensHost = std::make_unique<MensagensHostPadrao>();
  Despacha(PedidoPdv(1, 48, "EMPRESA1"));
  RespostaLida r = Resposta();
  EXPECT_EQ(r.texto, "Trn. Indefinida");
  EXPECT_EQ(r.codigo, "S2");
}

TEST_F(Despacho, TransacaoEspecialVaiAoServico) {
  Grava();
  estab_->estado = kEstabAssinado;
  // The length 24 keeps the zero byte between the first field "0" and the card data. Function 21
  // takes the same path as a sale up to the signed-on check and then goes to the special service
  // instead of the message builder.
  Despacha(PedidoPdv(1, 21, "EMPRESA1", std::string("0\0;4012001234567890=2512", 24)));
  EXPECT_EQ(ch_.back(), "Especial");
  EXPECT_EQ(std::count(ch_.begin(), ch_.end(), "MontaMsg:21"), 0);
}

// The whole way to the host: logged in state 1 with its NSU, stamped into the message,
// entered as pending, sent as frame "00" + NSU; nothing goes back to the terminal.
TEST_F(Despacho, VendaEnviadaAoHost) {
  Grava();
  estab_->estado = kEstabAssinado;
  // The log must be defined before the sale: the NSU and the record come first, and a failed write
  // ends the flow before anything is sent.
  ASSERT_EQ(DefineEstrLog(ctx_.log, DefinicaoLog{"dat", 214, 51, 57, 20}), 0);
  Despacha(PedidoPdv(1, 48, "EMPRESA1", "4012001234567890=2512", "PDV00012", "012", 7));
  EXPECT_TRUE(gerente_.NadaRecebido());

  ASSERT_EQ(Host().Envios().size(), 1u);
  const auto& envio = Host().Envios()[0];
  EXPECT_EQ(envio.tipo, 0);
  EXPECT_EQ(envio.identificador, "00050001");
  // The adjacent literals join into one text: the message type, then what was stamped into the
  // blank sale, namely date and time 0305134500, NSU 050001, time 134500 and date 0305.
  EXPECT_EQ(std::string(envio.payload.begin(), envio.payload.end()),
            "0200" "0305134500" "050001" "134500" "0305");

  ASSERT_EQ(pend_->incluidos.size(), 1u);
  // The timeout and the establishment code come from TornaCorrente. The nine characters of the
  // code are padded with spaces to 15, here and in the log record alike.
  const DadosPendente& p = pend_->incluidos[0];
  EXPECT_EQ(p.terminal, "PDV00012");
  EXPECT_EQ(p.nsu, "050001");
  EXPECT_EQ(p.timeoutSegundos, 45);
  EXPECT_EQ(p.empresa, "EMPRESA1");
  EXPECT_EQ(p.codigoFuncao, 48);
  EXPECT_EQ(p.mmdd, "0305");
  EXPECT_EQ(p.estabelecimento, "123456789      ");
  EXPECT_EQ(ctx_.nomePortador, "FULANO DE TAL");

  RegistroLog lido;
  // Reads the record back through the log by NSU and date, so the checks cover what was written
  // and not what is still in memory.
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
  EXPECT_EQ(lido.Texto(kCampoEstabelecimento), "123456789      ");
  EXPECT_EQ(lido.Texto(kCampoEmpresa), "EMPRESA1");
}

TEST_F(Despacho, PendenteCheioOuLogComErroRespondemServicoIndisponivel) {
  Grava();
  estab_->estado = kEstabAssinado;
  // The log is not defined yet: the write fails before anything is pending.
  Despacha(PedidoPdv(1, 48, "EMPRESA1"));
  RespostaLida r = Resposta();
  EXPECT_EQ(r.classe, kClasseIndisponivel);
  EXPECT_EQ(r.texto, "Servico indisp.");
  EXPECT_EQ(r.codigo, "S0");
  // The log write precedes the pending entry, so a sale that could not be logged never reaches the
  // pending table.
  EXPECT_TRUE(pend_->incluidos.empty());

  // The pending table is full: the record stays logged in state 1, nothing is sent.
  ASSERT_EQ(DefineEstrLog(ctx_.log, DefinicaoLog{"dat", 214, 51, 57, 20}), 0);
  pend_->inclui = 0;
  Despacha(PedidoPdv(1, 48, "EMPRESA1"));
  r = Resposta();
  EXPECT_EQ(r.classe, kClasseIndisponivel);
  EXPECT_EQ(r.codigo, "S0");
  // The link is the proof here, because the fake pending table notes the entry even when it
  // refuses it.
  EXPECT_TRUE(Host().Envios().empty());
  RegistroLog lido;
  // The NSU is still 050001: the earlier attempt, which failed to write, used up no number.
  ASSERT_EQ(LeRegistroLog(ctx_.log, "EMPRESA1", lido, "050001", "0305"), 0);
  EXPECT_EQ(lido.Estado(), kEstadoEnviadoHost);
}

// With every default seam a sale is refused the way an unknown company is.
TEST_F(Despacho, CosturasPadraoRecusamComNaoExisteConf) {
  // Grava is not called here, so nothing is recorded and only the replies can be checked.
  Despacha(PedidoPdv(1, 48, "EMPRESA1", "4012001234567890=2512"));
  RespostaLida r = Resposta();
  EXPECT_EQ(r.classe, kClasseRecusa);
  EXPECT_EQ(r.texto, "Nao existe conf.");
  EXPECT_EQ(r.codigo, "S5");

  Despacha(PedidoPdv(1, 1, "EMPRESA1"));  // terminal open: the load answers
  r = Resposta();
  EXPECT_EQ(r.texto, "Nao existe conf.");
  Despacha(PedidoPdv(1, 3, "EMPRESA1"));  // module open: no answer
  Despacha(PedidoPdv(1, 4, "EMPRESA1"));
  EXPECT_TRUE(gerente_.NadaRecebido());
  // Functions 1 and 2 open and close a terminal and are answered; 3 and 4 do the same for the
  // module and stay silent. This close is accepted although the company never loaded.
  Despacha(PedidoPdv(1, 2, "EMPRESA1"));
  r = Resposta();
  EXPECT_EQ(r.classe, kClasseAceito);
  EXPECT_EQ(r.texto, "Terminal Fechado");
  EXPECT_EQ(r.codigo, "00");
  Despacha(PedidoPdv(2, 48, "EMPRESA1"));
  r = Resposta();
  EXPECT_EQ(r.texto, "Trn nao existe");
  EXPECT_EQ(r.codigo, "FF");
  // Confirmations and pending outcomes have no refusal of their own: with the default handlers
  // they end without a reply, even with well-formed data.
  for (uint8_t classe : {0x80, 0x81, 0x86, 0x87}) Despacha(PedidoPdv(classe, 0, "EMPRESA1", "0305050001"));
  EXPECT_TRUE(gerente_.NadaRecebido());
}

}  // namespace
