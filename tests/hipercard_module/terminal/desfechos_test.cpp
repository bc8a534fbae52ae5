// The outcomes of an approved transaction (classes 0x80, 0x81, 0x86, 0x87) on the logged
// record: state transitions and the advice each one sends, the "********" company, the
// administrator's NSU without leading zeros, the company loaded on the way (its sign-on
// must not overwrite the record being confirmed), an advice whose frame is not written
// (named to the operator), and a rewrite that fails. Driven through the real dispatch on
// a module context with an injected clock, the real log engine, establishment table and
// host message builder, a recording host link and a stand-in terminal manager that must
// receive no reply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "basico/audit.h"
#include "basico/leitor_audit.h"
#include "basico/monitor.h"
#include "basico/os2/tempo.h"
#include "hipercard_module/companies/estabelecimentos.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/mensagens_host.h"
#include "hipercard_module/iso8583/codec_iso.h"
#include "hipercard_module/pending/pendentes.h"
#include "hipercard_module/terminal/desfechos.h"
#include "hipercard_module/terminal/despacho.h"
#include "hipercard_module/terminal/fluxo.h"
#include "txlog/escritor_log.h"
#include "txlog/leitor_log.h"
#include "tests/comum/limite_util.h"
#include "tests/comum/monitor_util.h"
#include "tests/comum/raiz_util.h"
#include "tests/comum/relogio_util.h"
#include "tests/txlog/grava_log_util.h"
#include "tests/hipercard_module/modulo_util.h"

namespace {

namespace fs = std::filesystem;

constexpr uint8_t kConfirma = 0x80;
constexpr uint8_t kNaoConfirma = 0x81;
constexpr uint8_t kEfetua = 0x86;
constexpr uint8_t kCancela = 0x87;
constexpr char kEstab[] = "123456789012345";

// A host link that keeps every frame asked for and answers `falha` (0: written).
struct HostGravado : LinkHost {
  struct Envio {
    uint8_t tipo;
    std::string id;
    std::string payload;
  };
  std::vector<Envio> envios;
  int falha = 0;
  // Called with each frame's identifier as it is written: what the log holds then.
  std::function<void(const std::string& id)> aoEnviar;

  void InicializaLinkHost(uint16_t) override {}
  int EnviaHost(uint8_t tipo, std::string_view id, std::span<const uint8_t> p) override {
    if (aoEnviar) aoEnviar(std::string(id));
    envios.push_back({tipo, std::string(id), std::string(p.begin(), p.end())});
    return falha;
  }
  size_t RecebeHost(std::span<uint8_t>) override { return 0; }

  std::vector<std::string> Mtis() const {
    std::vector<std::string> m;
    for (const Envio& e : envios) m.push_back(e.payload.substr(0, 4));
    return m;
  }
};

// The data of an outcome request: MMDD, then the NSU as the sender writes it.
std::string Dados(const std::string& mmdd, const std::string& nsu) { return mmdd + nsu; }

class Desfechos : public ModuloTeste {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ModuloTeste::SetUp());
    DefineNomePrograma("Mardol");
    raiz_.Escreve("config/EMPRESA1.cnf", ConfEmpresaArquivo(30));
    raiz_.Escreve("config/EMPRESA2.cnf", ConfEmpresaArquivo(30));
    raiz_.Escreve("config/hipercard.ini",
                  std::string("[Geral]\r\nCodigoEstabelecimento=") + kEstab + "\r\n");
    EscreveConfLog();
    ASSERT_TRUE(ctx_.empresas.CriaTabela());
    auto host = std::make_unique<HostGravado>();
    host_ = host.get();
    ctx_.linkHost = std::move(host);
    ASSERT_NO_FATAL_FAILURE(DefineLog());
  }

  virtual void EscreveConfLog() {}

  // `empresa` loaded and signed on; its table load taken off the queue; nothing sent.
  void EmpresaAssinada(const std::string& empresa = "EMPRESA1") {
    DefinePedido(ctx_, PedidoPdv(1, 3, empresa, "", "PDV00099", "099", 1));
    DespachaPedido(ctx_);
    ASSERT_TRUE(gerente_.Proxima());  // the BIN list
    TabPendentes& tabela = ctx_.pendentes;
    while (tabela.Quantidade() > 0) tabela.RemovePendente(0);
    ReprocessaPedidosRetidos(ctx_, empresa, TrataTransacao);
    host_->envios.clear();
  }

  // A sale of `empresa` logged as the flow and the host answer leave it; its NSU.
  std::string Venda(uint8_t estado, const std::string& resposta = "00", uint8_t funcao = 48,
                    const std::string& empresa = "EMPRESA1",
                    const std::string& terminal = "PDV00012") {
    RegistroLog r;
    r.DefineTexto(kCampoTerminal, terminal);
    r.CopiaTexto(kCampoSufixoTerminal, "012");
    r.DefineByte(kCampoEstado, estado);
    r.DefineByte(kCampoCodigoFuncao, funcao);
    r.DefineTexto(kCampoCodigoProcessamento, "003000");
    r.DefineTexto(kCampoCodigoResposta, resposta);
    r.DefineTexto(kCampoCartao, "6062820000000001");
    r.DefineTexto(kCampoValor, "10500");
    r.DefineTexto(kCampoParcelas, "01");
    r.DefineTexto(kCampoCodigoAutorizacao, "A1B2C3");
    r.DefineTexto(kCampoNsuHost, "000777001");
    r.DefineByte(kCampoRede, kRedeHipercard);
    r.DefineTexto(kCampoCodigoCampo32, "6062");
    r.DefineTexto(kCampoEstabelecimento, kEstab);
    r.DefineTexto(kCampoEmpresa, empresa);
    r.CopiaTexto(kCampoModoEntrada, "021");
    EXPECT_EQ(GravaTxlog(ctx_.log, empresa, r), 0);
    return r.Texto(kCampoNsu);
  }

  void Despacha(uint8_t classe, const std::string& empresa, const std::string& dados,
                const std::string& terminal = "PDV00012") {
    DefinePedido(ctx_, PedidoPdv(classe, 0, empresa, dados, terminal, "012", 9));
    DespachaPedido(ctx_);
  }

  RegistroLog Lido(const std::string& nsu, const std::string& empresa = "EMPRESA1") {
    RegistroLog r;
    EXPECT_EQ(LeRegistroLog(ctx_.log, empresa, r, nsu, "0305"), 0) << nsu;
    return r;
  }

  std::vector<std::string> Monitor() { return TextosMonitor(raiz_.raiz()); }

  HostGravado* host_ = nullptr;
};

MensagemRecebidaIso Iso(const std::string& payload) {
  MensagemRecebidaIso m;
  EXPECT_EQ(SeparaMensagemIso(payload, m), FalhaIso::kNenhuma) << payload;
  return m;
}

// ---- Transitions -------------------------------------------------------------------------------

struct CasoDesfecho {
  const char* nome;
  uint8_t classe;
  uint8_t estado;        // of the logged record
  const char* resposta;  // the host's answer kept in the record
  uint8_t funcao;        // the record's function code
  const char* empresa;   // of the request
  const char* nsu;       // "-": the request drops the NSU's leading zero
  uint8_t estadoFinal;
  const char* mti;       // the advice sent, "" for none
};

TEST_F(Desfechos, TransicoesEAvisos) {
  const CasoDesfecho casos[] = {
      {"confirmacao", kConfirma, 2, "00", 48, "EMPRESA1", "", 4, "0202"},
      {"confirmacao ********", kConfirma, 2, "00", 48, "********", "", 4, "0202"},
      {"confirmacao ja confirmada", kConfirma, 4, "00", 48, "EMPRESA1", "", 4, ""},
      {"confirmacao aguardando host", kConfirma, 1, "", 48, "EMPRESA1", "", 1, ""},
      {"confirmacao desfeita", kConfirma, 6, "00", 48, "EMPRESA1", "", 6, ""},
      {"nao confirmacao aprovada", kNaoConfirma, 2, "00", 48, "EMPRESA1", "", 6, "0420"},
      {"nao confirmacao ********", kNaoConfirma, 2, "00", 49, "********", "", 6, "0420"},
      {"nao confirmacao recusada", kNaoConfirma, 2, "51", 48, "EMPRESA1", "", 4, ""},
      {"nao confirmacao ja desfeita", kNaoConfirma, 6, "00", 48, "EMPRESA1", "", 6, ""},
      {"nao confirmacao funcao 35", kNaoConfirma, 2, "00", 35, "EMPRESA1", "", 6, ""},
      {"efetua", kEfetua, 2, "00", 48, "EMPRESA1", "", 132, "0202"},
      {"efetua nsu sem zeros", kEfetua, 2, "00", 48, "EMPRESA1", "-", 132, "0202"},
      {"efetua de novo", kEfetua, 132, "00", 48, "EMPRESA1", "", 132, "0202"},
      {"efetua finalizada", kEfetua, 4, "00", 48, "EMPRESA1", "", 4, ""},
      {"efetua cancelada", kEfetua, 134, "00", 48, "EMPRESA1", "", 134, ""},
      {"cancela", kCancela, 2, "00", 48, "EMPRESA1", "", 134, "0420"},
      {"cancela nsu sem zeros", kCancela, 2, "00", 56, "EMPRESA1", "-", 134, "0420"},
      {"cancela de novo", kCancela, 134, "00", 48, "EMPRESA1", "", 134, "0420"},
      {"cancela desfeita", kCancela, 6, "00", 48, "EMPRESA1", "", 6, ""},
      {"cancela funcao 35", kCancela, 2, "00", 35, "EMPRESA1", "", 134, ""},
  };
  EmpresaAssinada();
  // The state on disk as each advice leaves: the record changes only after it.
  std::vector<int> estadosNoEnvio;
  host_->aoEnviar = [&](const std::string& id) { estadosNoEnvio.push_back(Lido(id.substr(2)).Estado()); };
  for (const CasoDesfecho& c : casos) {
    SCOPED_TRACE(c.nome);
    host_->envios.clear();
    estadosNoEnvio.clear();
    const std::string nsu = Venda(c.estado, c.resposta, c.funcao);
    const RegistroLog antes = Lido(nsu);
    // The administrator's NSU without its leading zero.
    const std::string nsuPedido = *c.nsu ? nsu.substr(1) : nsu;

    Despacha(c.classe, c.empresa, Dados("0305", nsuPedido));

    const RegistroLog depois = Lido(nsu);
    EXPECT_EQ(depois.Estado(), c.estadoFinal);
    RegistroLog esperado = antes;
    esperado.DefineByte(kCampoEstado, c.estadoFinal);
    EXPECT_TRUE(depois == esperado) << "only the state byte changes";
    EXPECT_TRUE(gerente_.NadaRecebido());

    if (*c.mti == '\0') {
      EXPECT_TRUE(host_->envios.empty()) << ::testing::PrintToString(host_->Mtis());
      continue;
    }
    ASSERT_EQ(host_->Mtis(), std::vector<std::string>{c.mti});
    EXPECT_EQ(estadosNoEnvio, std::vector<int>{c.estado});
    const HostGravado::Envio& e = host_->envios[0];
    EXPECT_EQ(e.id, "00" + nsu);
    const MensagemRecebidaIso m = Iso(e.payload);
    EXPECT_EQ(m.Campo(41), "PDV00012");
    EXPECT_EQ(m.Campo(42), kEstab);
    EXPECT_EQ(m.Campo(4), "000000010500");
    if (std::string(c.mti) == "0202") {
      EXPECT_EQ(e.tipo, kQuadroSemResposta);
      EXPECT_EQ(m.Campo(11), nsu);  // the confirmed sale's own NSU
      EXPECT_EQ(m.Campo(39), "00");
      EXPECT_EQ(m.Campo(127), "000777001");
    } else {
      EXPECT_EQ(e.tipo, kQuadroComResposta);
      EXPECT_EQ(m.Campo(39), "00");
      EXPECT_EQ(m.Campo(90).substr(4, 6), nsu);  // the undone transaction
    }
  }
}

// Neither a record that does not exist nor a request whose MMDD or NSU names nothing
// changes or sends anything.
TEST_F(Desfechos, NsuDesconhecido) {
  EmpresaAssinada();
  const std::string nsu = Venda(kEstadoAprovado);
  for (uint8_t classe : {kConfirma, kNaoConfirma, kEfetua, kCancela}) {
    SCOPED_TRACE(int(classe));
    for (const std::string& dados : {Dados("0305", "050009"), Dados("0305", "9"),
                                     Dados("0305", "05x001"), std::string("03"), std::string()}) {
      Despacha(classe, "EMPRESA1", dados);
    }
  }
  EXPECT_EQ(Lido(nsu).Estado(), kEstadoAprovado);
  EXPECT_TRUE(host_->envios.empty());
  EXPECT_TRUE(gerente_.NadaRecebido());
}

// The NSU is data bytes 4-9 up to a NUL; the administrator's may lack leading zeros.
TEST(NormalizaNsu, ZerosAEsquerda) {
  const std::pair<const char*, const char*> casos[] = {
      {"050001", "050001"}, {"50001", "050001"}, {"42", "000042"}, {"000042", "000042"},
      {"", "000000"},       {"000000", "000000"}, {"1234567", "123456"}, {"0001234567", "123456"},
  };
  for (const auto& [entrada, saida] : casos) EXPECT_EQ(NormalizaNsu(entrada), saida) << entrada;
}

// A record of another company is found under "********" only with its own company: the
// request's company becomes the record's, and that company's establishment is loaded,
// signed on and made current for the 0202. The sign-on's record does not take the place
// of the record being confirmed.
TEST_F(Desfechos, EmpresaDoRegistroCarregadaParaAConfirmacao) {
  const std::string nsu = Venda(kEstadoAprovado, "00", 48, "EMPRESA2", "PDV00034");
  const RegistroLog antes = Lido(nsu, "EMPRESA2");

  Despacha(kConfirma, "********", Dados("0305", nsu), "PDV00034");

  // The company load sends its sign-on (logged as the next NSU) and its table load.
  ASSERT_EQ(host_->Mtis(), (std::vector<std::string>{"0800", "0202"}));
  EXPECT_EQ(host_->envios[0].id, "00050002");
  EXPECT_EQ(Lido("050002", "EMPRESA2").Byte(kCampoCodigoFuncao), 1);
  EXPECT_EQ(Lido("050002", "EMPRESA2").Texto(kCampoEmpresa), "EMPRESA2");
  int indice = -1;
  EXPECT_EQ(ctx_.empresas.ProcuraEstabelecimento("EMPRESA2", indice), kEstabSignOnEnviado);

  EXPECT_EQ(host_->envios[1].id, "00" + nsu);
  const MensagemRecebidaIso m = Iso(host_->envios[1].payload);
  EXPECT_EQ(m.Campo(11), nsu);
  EXPECT_EQ(m.Campo(41), "PDV00034");
  RegistroLog esperado = antes;
  esperado.DefineByte(kCampoEstado, kEstadoFinalizado);
  EXPECT_TRUE(Lido(nsu, "EMPRESA2") == esperado);

  auto carga = gerente_.Proxima();
  ASSERT_TRUE(carga.has_value());
  EXPECT_EQ((*carga)[2 + kPosCodigoFuncao], 0xFE);  // a table load, not a reply
  EXPECT_TRUE(gerente_.NadaRecebido());
}

// A company that cannot be loaded ends the handling: nothing changes, nothing is sent.
TEST_F(Desfechos, EmpresaSemConfiguracao) {
  const std::string nsu = Venda(kEstadoAprovado, "00", 48, "EMPRESA3");
  for (uint8_t classe : {kConfirma, kNaoConfirma, kEfetua, kCancela})
    Despacha(classe, "EMPRESA3", Dados("0305", nsu));
  EXPECT_EQ(Lido(nsu, "EMPRESA3").Estado(), kEstadoAprovado);
  EXPECT_TRUE(host_->envios.empty());
  EXPECT_TRUE(gerente_.NadaRecebido());
}

// A reload that could not read the company file leaves the company without its settings:
// no outcome may then mark the record settled or undone, since its advice cannot be built.
TEST_F(Desfechos, EmpresaQueNaoFicaCorrenteNaoMudaORegistro) {
  EmpresaAssinada();
  const std::string nsu = Venda(kEstadoAprovado, "00", 48);
  fs::remove(raiz_.raiz() + "/config/EMPRESA1.cnf");
  int indice = -1;
  ASSERT_NE(ctx_.empresas.ProcuraEstabelecimento("EMPRESA1", indice), kEstabNaoCarregado);
  ASSERT_TRUE(RecarregaEmpresa(ctx_, indice));
  host_->envios.clear();
  for (uint8_t classe : {kConfirma, kNaoConfirma, kEfetua, kCancela}) {
    SCOPED_TRACE(int(classe));
    Despacha(classe, "EMPRESA1", Dados("0305", nsu));
    EXPECT_EQ(Lido(nsu).Estado(), kEstadoAprovado);
    EXPECT_TRUE(host_->envios.empty());
  }
}

// In a log shared by companies, the administrator's settlement under another company's
// code leaves that company's record alone (its 0202 would be refused).
TEST_F(Desfechos, AdministradorComOutraEmpresaNaoMudaORegistro) {
  EmpresaAssinada();
  const std::string nsu = Venda(kEstadoAprovado, "00", 48, "EMPRESA2");
  for (uint8_t classe : {kEfetua, kCancela}) {
    SCOPED_TRACE(int(classe));
    Despacha(classe, "EMPRESA1", Dados("0305", nsu));
    EXPECT_EQ(Lido(nsu, "EMPRESA2").Estado(), kEstadoAprovado);
    EXPECT_TRUE(host_->envios.empty());
  }
}

// An advice whose frame cannot be written is owed: the record keeps its state, nothing is
// named to the operator, and once frames can be written again the owed advices go out
// oldest first and only then does each record take its outcome.
TEST_F(Desfechos, AvisoNaoGravadoFicaDevidoEVaiQuandoHaEspaco) {
  struct Caso {
    uint8_t classe;
    const char* mti;
    uint8_t estadoFinal;
  };
  const Caso casos[] = {{kConfirma, "0202", 4},
                        {kNaoConfirma, "0420", 6},
                        {kEfetua, "0202", 132},
                        {kCancela, "0420", 134}};
  EmpresaAssinada();
  host_->falha = -2;
  std::vector<std::string> nsus;
  for (const Caso& c : casos) {
    nsus.push_back(Venda(kEstadoAprovado));
    Despacha(c.classe, "EMPRESA1", Dados("0305", nsus.back()));
    EXPECT_EQ(Lido(nsus.back()).Estado(), kEstadoAprovado);
  }
  // The first failed; the later ones waited behind it without a try.
  EXPECT_EQ(host_->Mtis(), std::vector<std::string>{"0202"});
  EXPECT_EQ(ctx_.avisosDevidos.Quantidade(), 4u);
  // A terminal's repeated confirmation adds no second advice.
  Despacha(kConfirma, "EMPRESA1", Dados("0305", nsus[0]));
  EXPECT_EQ(ctx_.avisosDevidos.Quantidade(), 4u);

  EnviaAvisosDevidos(ctx_);  // still no room: one try, nothing changes
  EXPECT_EQ(host_->envios.size(), 2u);
  EXPECT_EQ(Lido(nsus[0]).Estado(), kEstadoAprovado);

  host_->falha = 0;
  host_->envios.clear();
  EnviaAvisosDevidos(ctx_);
  EXPECT_EQ(host_->Mtis(), (std::vector<std::string>{"0202", "0420", "0202", "0420"}));
  for (size_t i = 0; i < nsus.size(); ++i) {
    EXPECT_EQ(host_->envios[i].id, "00" + nsus[i]);
    EXPECT_EQ(Lido(nsus[i]).Estado(), casos[i].estadoFinal) << casos[i].mti;
  }
  EXPECT_TRUE(ctx_.avisosDevidos.Vazia());
  for (const std::string& m : Monitor()) EXPECT_EQ(m.find("nao enviado"), std::string::npos) << m;
  EXPECT_TRUE(gerente_.NadaRecebido());
}

// Owed advices outlive the process: a new module on the same root reads them at its
// start and sends them; one whose record the operator cancelled meanwhile is dropped.
TEST_F(Desfechos, AvisosDevidosSobrevivemAoReinicio) {
  EmpresaAssinada();
  host_->falha = -2;
  const std::string confirmada = Venda(kEstadoAprovado);
  const std::string expirada = Venda(kEstadoEnviadoHost);
  const std::string efetuada = Venda(kEstadoAprovado);
  Despacha(kConfirma, "EMPRESA1", Dados("0305", confirmada));
  EXPECT_EQ(EnviaDesfazimento(ctx_, expirada, "EMPRESA1", "0305"), kAvisoDevido);
  Despacha(kConfirma, "EMPRESA1", Dados("0305", efetuada));
  ASSERT_EQ(ctx_.avisosDevidos.Quantidade(), 3u);

  // The operator cancels the last one before the restart: its owed 0202 is dropped.
  RegistroLog r = Lido(efetuada);
  r.DefineByte(kCampoEstado, kEstadoCanceladoAdm);
  ASSERT_EQ(RegravaRegistroLog(ctx_.log, "EMPRESA1", r, efetuada, "0305"), 0);

  AvisosDevidos depois(kNumeroModulo);
  ASSERT_TRUE(depois.Carrega());
  ASSERT_EQ(depois.Quantidade(), 3u);
  EXPECT_EQ(depois.Primeiro().nsu, confirmada);
  EXPECT_EQ(depois.Primeiro().mti, "0202");

  ASSERT_TRUE(ctx_.avisosDevidos.Carrega());  // as a new start reads it
  host_->falha = 0;
  host_->envios.clear();
  EnviaAvisosDevidos(ctx_);
  EXPECT_EQ(host_->Mtis(), (std::vector<std::string>{"0202", "0420"}));
  EXPECT_EQ(host_->envios[1].id, "00" + expirada);
  EXPECT_EQ(Lido(confirmada).Estado(), kEstadoFinalizado);
  EXPECT_EQ(Lido(efetuada).Estado(), kEstadoCanceladoAdm);
  AvisosDevidos vazio(kNumeroModulo);
  ASSERT_TRUE(vazio.Carrega());
  EXPECT_TRUE(vazio.Vazia());
}

// ---- Rewrite failures ----------------------------------------------------------------------------

// Records far into the day file (HabilitaOffsetNsu), so that a file-size limit of the
// process makes their rewrite fail while reads, audit and monitor files still work.
class DesfechosRegravaFalha : public Desfechos {
 protected:
  void EscreveConfLog() override {
    raiz_.Escreve("config/ConfLog.ini", "[Log]\r\nHabilitaOffsetNsu=1\r\nOffsetNsu=1000\r\n");
  }

  std::vector<std::string> TextosAudit() {
    FechaAudit();
    std::vector<std::string> textos;
    for (const auto& e : fs::directory_iterator(raiz_.raiz() + "/audit")) {
      LeitorAudit leitor;
      if (!leitor.Abre(e.path().string())) continue;
      RegistroAuditLido r;
      while (leitor.Proximo(r) == ResultadoLeituraAudit::Registro)
        if (r.tipo == 0) textos.emplace_back(r.dados.begin(), r.dados.end());
    }
    return textos;
  }
};

// Every advice has gone before its record's rewrite fails: the record stays pending with
// its audit text, and the operator can settle or cancel it again (the advice is repeated,
// which the host takes as a repeat).
TEST_F(DesfechosRegravaFalha, EstadoNaoGravado) {
  EmpresaAssinada();
  AbreAuditDiretorio("\\zelto\\audit");
  const std::string efetua = Venda(kEstadoAprovado);
  const std::string cancela = Venda(kEstadoAprovado);
  const std::string confirma = Venda(kEstadoAprovado);
  ASSERT_EQ(efetua, "051002");  // record 1001 is the sign-on's
  {
    LimiteTamanhoArquivo limite(100000);  // the rewrites beyond 100,000 bytes fail
    Despacha(kEfetua, "EMPRESA1", Dados("0305", efetua));
    Despacha(kCancela, "EMPRESA1", Dados("0305", cancela));
    Despacha(kConfirma, "EMPRESA1", Dados("0305", confirma));
  }
  for (const std::string& nsu : {efetua, cancela, confirma})
    EXPECT_EQ(Lido(nsu).Estado(), kEstadoAprovado) << nsu;
  ASSERT_EQ(host_->Mtis(), (std::vector<std::string>{"0202", "0420", "0202"}));
  EXPECT_EQ(host_->envios[0].id, "00" + efetua);
  EXPECT_EQ(host_->envios[1].id, "00" + cancela);
  EXPECT_EQ(host_->envios[2].id, "00" + confirma);
  const std::vector<std::string> audit = TextosAudit();
  EXPECT_EQ(std::count(audit.begin(), audit.end(), "Erro no GravaLog [9]"), 2);
  EXPECT_EQ(std::count(audit.begin(), audit.end(), "Erro no GravaLog [1]"), 1);

  // With room again the settlement goes through.
  Despacha(kEfetua, "EMPRESA1", Dados("0305", efetua));
  EXPECT_EQ(Lido(efetua).Estado(), kEstadoEfetuadoAdm);
  EXPECT_EQ(host_->Mtis(), (std::vector<std::string>{"0202", "0420", "0202", "0202"}));
}

}  // namespace
