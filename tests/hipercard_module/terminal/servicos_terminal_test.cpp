// The terminal services of the module, each reply checked byte for byte: terminal open
// and close, the refusals of malformed and unknown requests, the special-treatment reply
// in its two forms, the reload of one company and of all, and the class-2 question about
// the terminal's last transaction against the real log. Driven in this process on a
// module context with an injected clock, its real link to a stand-in terminal manager,
// the real log engine, host message builder and open-company table, and a stand-in of
// the host's side of the link.
#include "tests/comum/relogio_util.h"
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "basico/bandeiras.h"
#include "basico/os2/tempo.h"
#include "hipercard_module/companies/estabelecimentos.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/host/expiracao_pendentes.h"
#include "hipercard_module/pending/pendentes.h"
#include "hipercard_module/terminal/despacho.h"
#include "hipercard_module/terminal/fluxo.h"
#include "hipercard_module/terminal/resposta_pdv.h"
#include "hipercard_module/terminal/servicos_terminal.h"
#include "txlog/escritor_log.h"
#include "txlog/leitor_log.h"
#include "tests/comum/monitor_util.h"
#include "tests/comum/raiz_util.h"
#include "tests/txlog/grava_log_util.h"
#include "tests/hipercard_module/modulo_util.h"
#include "wire/classes_funcao.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

const std::string kNul(1, '\0');

// The request's header with the reply's class and data length.
Bytes Cabecalho(const Bytes& pedido, uint8_t classe, uint16_t tamDados) {
  Bytes c(pedido.begin(), pedido.begin() + kTamCabecalhoPdv);
  c[kPosClasse] = classe;
  c[kPosTamDados] = static_cast<uint8_t>(tamDados & 0xFF);
  c[kPosTamDados + 1] = static_cast<uint8_t>(tamDados >> 8);
  return c;
}

Bytes Item(char tag, const std::string& valor) {
  Bytes b(valor.size() + 2);
  b[0] = static_cast<uint8_t>(valor.size() + 1);
  b[1] = static_cast<uint8_t>(tag);
  std::copy(valor.begin(), valor.end(), b.begin() + 2);
  return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The module's refusal: 'D' text and 'H' with the code and 83 zero bytes.
Bytes Recusa(const Bytes& pedido, uint8_t classe, const std::string& texto, const std::string& codigo) {
  return Cabecalho(pedido, classe, static_cast<uint16_t>(texto.size() + 89)) + Item('D', texto) +
         Item('H', codigo + std::string(83, '\0'));
}

class Servicos : public ModuloTeste {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ModuloTeste::SetUp());
    ASSERT_NO_FATAL_FAILURE(PreparaTabelaEHost());
    ASSERT_NO_FATAL_FAILURE(DefineLog());
  }

  void EscreveGeral(const std::string& conteudo) { raiz_.Escreve("config/hipercard.ini", conteudo); }

  const EmpresaAberta& Entrada(const std::string& empresa) {
    int i = -1;
    Tabela().ProcuraEstabelecimento(empresa, i);
    return *Tabela().Entrada(i);
  }

  // As RxPdv hands a request over: the date text refreshed, then the dispatch.
  void Despacha(const Bytes& pedido) {
    DefinePedido(ctx_, pedido);
    AtualizaDataTexto(ctx_);
    DespachaPedido(ctx_);
  }

  // The next message of the module (without its terminal-number word) that is not a BIN
  // list of a company load; nothing when none comes.
  std::optional<Bytes> Proxima() {
    for (;;) {
      auto m = gerente_.Proxima(3000);
      if (!m) return std::nullopt;
      if (m->size() < 2 + kTamCabecalhoPdv) return Bytes(m->begin() + 2, m->end());
      Bytes r(m->begin() + 2, m->end());
      if (r[kPosCodigoFuncao] == kFuncCargaTabelas && r[kPosEmpresa] != '*') continue;
      return r;
    }
  }
  // Whatever the module sent so far goes.
  void Drena() { ASSERT_TRUE(gerente_.AteAgora().has_value()); }

  // The company loaded (its sign-on sent) and answered with the 0810 "00": state 1.
  void Assina(const std::string& empresa) {
    raiz_.Escreve("config/" + empresa + ".cnf", ConfEmpresaAbertura(40, "ABCDEFGH"));
    int indice = -1;
    DefinePedido(ctx_, PedidoPdv(1, 3, empresa));
    ASSERT_EQ(CarregaEmpresa(ctx_, indice, false), 1);
    for (size_t i = 0; i < Pendentes().Quantidade(); ++i) {
      if (Pendentes().Entrada(i).empresa == empresa) {
        Pendentes().RemovePendente(i);
        break;
      }
    }
    ReprocessaPedidosRetidos(ctx_, empresa, TrataTransacao);
    ASSERT_EQ(Estado(empresa), kEstabAssinado);
    Drena();
    ctx_.linkHost = std::make_unique<HostQueGuarda>();  // the 0800 is not what tests look at
  }
};

// ---- Open and close ----------------------------------------------------------------------

TEST_F(Servicos, AberturaEFechamentoDeTerminal) {
  EscreveGeral("[Geral]\r\nCodigoEstabelecimento=123456789012345\r\n");
  Assina("EMPRESA1");

  // Code 1 of a loaded company: "Terminal Aberto" and the company's block; the
  // establishment stays signed on.
  const Bytes abre = PedidoPdv(1, 1, "EMPRESA1", "", "PDV00012", "012", 7, kVersao0205);
  Despacha(abre);
  auto r = Proxima();
  ASSERT_TRUE(r);
  std::string bloco = "ABCDEFGH" + std::string(12, '\0') + "20240404" + std::string(32, '\0') +
                      "0404" + "\x01\x02\x03\x04\x05\x06\x07\x08" + std::string("\x28\x00", 2) +
                      "\x0A\x0B\x0C\x0D\x0E\x0F\x10";
  ASSERT_EQ(bloco.size(), kTamBlocoConfiguracao);
  EXPECT_EQ(*r, Cabecalho(abre, 0, 100) + Item('D', "Terminal Aberto") + Item('C', bloco));
  EXPECT_EQ(r->size(), 130u);
  EXPECT_EQ(Estado("EMPRESA1"), kEstabAssinado);
  EXPECT_TRUE(Host().Envios().empty());

  // Code 3 of a loaded company (a terminal manager started after the load asks so): the
  // company's own table load, with its ranges.
  ctx_.bins = {"606282", "637095"};
  Despacha(PedidoPdv(1, 3, "EMPRESA1"));
  const auto lista = gerente_.Proxima(3000);  // Proxima() passes company lists over
  ASSERT_TRUE(lista);
  r = Bytes(lista->begin() + 2, lista->end());
  Bytes carga(kTamCabecalhoPdv, 0);
  carga[kPosCodigoFuncao] = kFuncCargaTabelas;
  std::memcpy(&carga[kPosEmpresa], "EMPRESA1", 8);
  carga[kPosTamDados] = 6 + 2 * 8;
  EXPECT_EQ(*r, carga + Item('y', "1;3;") + Item('c', "606282") + Item('c', "637095"));
  EXPECT_EQ(Estado("EMPRESA1"), kEstabAssinado);

  // Close: code 2 answers, code 4 does not.
  const Bytes fecha = PedidoPdv(1, 2, "EMPRESA1");
  Despacha(fecha);
  r = Proxima();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Recusa(fecha, 0, "Terminal Fechado", "00"));
  EXPECT_EQ(r->size(), 135u);
  Despacha(PedidoPdv(1, 4, "EMPRESA1"));
  EXPECT_TRUE(gerente_.NadaRecebido());
}

// ---- Refusals -------------------------------------------------------------------------------

TEST_F(Servicos, PedidosRecusadosOuSemResposta) {
  EscreveGeral("[Geral]\r\nCodigoEstabelecimento=123456789012345\r\n");
  Assina("EMPRESA1");

  auto curto = [](Bytes p) {
    p.resize(kTamCabecalhoPdv - 1);
    return p;
  };
  auto dadosAlem = [](Bytes p) {
    p[kPosTamDados] = static_cast<uint8_t>(p[kPosTamDados] + 1);
    return p;
  };
  struct Caso {
    const char* nome;
    Bytes pedido;
    std::optional<Bytes> esperado;  // none: no reply at all
  };
  auto recusa = [](const Bytes& p, uint8_t classe, const char* texto, const char* codigo) {
    return std::optional<Bytes>(Recusa(p, classe, texto, codigo));
  };
  const Bytes abreDesconhecida = PedidoPdv(1, 1, "EMPRESA9");
  const Bytes abreInvalida = PedidoPdv(1, 1, "EMP/../1");
  const Bytes abreDadosAlem = dadosAlem(PedidoPdv(1, 1, "EMPRESA1", "x"));
  const Bytes consultaInvalida = PedidoPdv(2, 0, "EMP..\\01");
  const Bytes consultaDadosAlem = dadosAlem(PedidoPdv(2, 0, "EMPRESA1"));
  const Bytes consultaNaoCarregada = PedidoPdv(2, 0, "EMPRESA9");
  const Bytes especialDesconhecida = PedidoPdv(1, 21, "EMPRESA9", "0" + kNul + "6062820000000001");
  const Bytes especialTipo1 = PedidoPdv(1, 21, "EMPRESA1", "1" + kNul + "6062820000000001");
  const Bytes especialSemDados = PedidoPdv(1, 21, "EMPRESA1");
  const std::vector<Caso> casos = {
      {"abertura de empresa sem arquivo", abreDesconhecida,
       recusa(abreDesconhecida, 255, "Nao existe conf.", "S5")},
      {"abertura de modulo de empresa sem arquivo", PedidoPdv(1, 3, "EMPRESA9"), std::nullopt},
      {"abertura com codigo que nao nomeia arquivo", abreInvalida,
       recusa(abreInvalida, 255, "Nao existe conf.", "S5")},
      {"abertura curta", curto(PedidoPdv(1, 1, "EMPRESA1")), std::nullopt},
      {"abertura com dados alem do recebido", abreDadosAlem,
       recusa(abreDadosAlem, 255, "Tamanho Invalido", "S6")},
      {"fechamento curto", curto(PedidoPdv(1, 2, "EMPRESA1")), std::nullopt},
      {"consulta curta", curto(PedidoPdv(2, 0, "EMPRESA1")), std::nullopt},
      {"consulta com dados alem do recebido", consultaDadosAlem,
       recusa(consultaDadosAlem, 255, "Tamanho Invalido", "S6")},
      {"consulta com codigo que nao nomeia arquivo", consultaInvalida,
       recusa(consultaInvalida, 255, "Trn nao existe", "FF")},
      {"consulta de empresa sem transacao", consultaNaoCarregada,
       recusa(consultaNaoCarregada, 255, "Trn nao existe", "FF")},
      {"tratamento especial de empresa sem arquivo", especialDesconhecida,
       recusa(especialDesconhecida, 255, "Nao existe conf.", "S5")},
      {"tratamento especial de outro tipo", especialTipo1,
       recusa(especialTipo1, 255, "Dados Invalidos", "S4")},
      {"tratamento especial sem dados", especialSemDados,
       recusa(especialSemDados, 255, "Dados Invalidos", "S4")},
      {"recarga de empresa nao carregada", PedidoPdv(1, 9, "EMPRESA1", "R" + kNul + "EMPRESA9"),
       std::nullopt},
      {"recarga sem empresa", PedidoPdv(1, 9, "EMPRESA1", "R"), std::nullopt},
      {"recarga com codigo que nao nomeia arquivo",
       PedidoPdv(1, 9, "EMPRESA1", "R" + kNul + "../../xx"), std::nullopt},
      {"recarga curta", curto(PedidoPdv(1, 9, "EMPRESA1", "R" + kNul + "EMPRESA1")), std::nullopt},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    Despacha(c.pedido);
    if (c.esperado) {
      auto r = Proxima();
      ASSERT_TRUE(r);
      EXPECT_EQ(*r, *c.esperado);
    }
    EXPECT_TRUE(gerente_.NadaRecebido());
  }
  // Nothing of this touched the loaded company or reached the host.
  EXPECT_EQ(Tabela().Quantidade(), 1u);
  EXPECT_EQ(Estado("EMPRESA1"), kEstabAssinado);
  EXPECT_TRUE(Host().Envios().empty());
}

// ---- Special treatment ------------------------------------------------------------------------

TEST_F(Servicos, TratamentoEspecialNasDuasFormas) {
  EscreveGeral(
      "[Geral]\r\nCodigoEstabelecimento=123456789012345\r\n"
      "[Credito]\r\nCapturaTaxaDeServico=S\r\nNumeroParcelas=6\r\nTaxaServico=150\r\n"
      "CreditoVista=N\r\nParceladoJurosEstabelecimento=S\r\nParceladoJurosEmissor=s\r\n"
      "Cancelamento=N\r\nPreAutorizacao=S\r\nCapturaCodigoSeguranca=1\r\n");
  Assina("EMPRESA1");

  struct Caso {
    const char* nome;
    uint16_t versao;
    std::string cartao;  // the second data field
    std::string bloco1, bloco2;
  };
  const std::vector<Caso> casos = {
      // network, brand 12, track flag and last four digits, tax capture, instalments, tax,
      // security code; cash credit, store plan, issuer plan, cancellation, pre-auth.
      {"longa com trilha", kVersao0300, ";6062820000000001=2912101000000?",
       "0051000121000101" "00" "06" "0150" + std::string(16, '0') + "100", "01100010000"},
      {"longa de 19 caracteres", kVersao0300, "6062820000000001234",
       "0051000120000001" "00" "06" "0150" + std::string(16, '0') + "100", "01100010000"},
      {"longa sem cartao", kVersao0300, "", "0051000120000001" "00" "06" "0150" + std::string(16, '0') + "100",
       "01100010000"},
      {"longa com trilha 1 depois do EOT", kVersao0300,
       "6062820000000099=2912101000000\x04" "B6062820000000099^FULANO^2912",
       "0051000121009901" "00" "06" "0150" + std::string(16, '0') + "100", "01100010000"},
      {"curta com trilha", kVersao0205, ";6062820000000001=2912101000000?",
       "5110001" "0" "1" "00" "06" "0150" "00000000", "01100000"},
      {"curta de 19 caracteres", kVersao0200, "6062820000000001234",
       "5100000" "0" "1" "00" "06" "0150" "00000000", "01100000"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const Bytes pedido =
        PedidoPdv(1, 21, "EMPRESA1", "0" + kNul + c.cartao + kNul, "PDV00012", "012", 7, c.versao);
    Despacha(pedido);
    auto r = Proxima();
    ASSERT_TRUE(r);
    Bytes itens = Item('1', c.bloco1) + Item('2', c.bloco2);
    if (c.versao == kVersao0300) itens = itens + Item('5', "TRAT:2");
    EXPECT_EQ(*r, Cabecalho(pedido, 0, static_cast<uint16_t>(itens.size())) + itens);
    EXPECT_EQ(c.bloco1.size(), c.versao == kVersao0300 ? 43u : 25u);
  }
  // Nothing went to the host, nothing was logged, nothing is pending.
  EXPECT_TRUE(Host().Envios().empty());
  EXPECT_EQ(Pendentes().Quantidade(), 0u);
  EXPECT_TRUE(gerente_.NadaRecebido());
}

TEST_F(Servicos, TratamentoEspecialComTabelaDeBandeiras) {
  EscreveGeral("[Geral]\r\nCodigoEstabelecimento=123456789012345\r\n");
  raiz_.Escreve("config/bandeiras.ini",
                "[Geral]\r\nHabilitaBandeira=1\r\n[Credito]\r\n6062=00007\r\n");
  DescarregaTabBandeiras(0);
  ASSERT_GT(CarregaTabBandeiras(0), 0);
  ctx_.bandeiraHabilitada = true;
  Assina("EMPRESA1");
  for (const auto& [cartao, marca] : {std::pair<std::string, std::string>{"6062820000000001", "00007"},
                                      {"4012001234567890", "00012"}}) {
    Despacha(PedidoPdv(1, 21, "EMPRESA1", "0" + kNul + cartao, "PDV00012", "012", 7, kVersao0300));
    auto r = Proxima();
    ASSERT_TRUE(r);
    ASSERT_GE(r->size(), kTamCabecalhoPdv + 2 + 9);
    EXPECT_EQ(std::string(r->begin() + kTamCabecalhoPdv + 2 + 4, r->begin() + kTamCabecalhoPdv + 2 + 9),
              marca)
        << cartao;
  }
  DescarregaTabBandeiras(0);
}

TEST(ServicosBlocos, ChaveNuncaLidaApareceComoZero) {
  const std::array<uint8_t, kTamParametrosEmpresa> vazio{};
  const BlocosTratamentoEspecial b = MontaBlocosTratamentoEspecial(vazio, "", -1, true);
  EXPECT_EQ(b.bloco1, "005100012" + std::string(34, '0'));
  EXPECT_EQ(b.bloco2, std::string(11, '0'));
  const BlocosTratamentoEspecial c = MontaBlocosTratamentoEspecial(vazio, "1=23456789012345678901", -1, false);
  EXPECT_EQ(c.bloco1, "5110001" + std::string(18, '0'));  // a number shorter than four digits
}

// ---- Reload ---------------------------------------------------------------------------------

TEST_F(Servicos, RecargaDeUmaEmpresaEDeTodas) {
  ctx_.multiEmpresa = true;
  raiz_.Escreve("config/empresas/EMPRESA1/hipercard.ini",
                "[Geral]\r\nCodigoEstabelecimento=111111111111111\r\n");
  raiz_.Escreve("config/empresas/EMPRESA2/hipercard.ini",
                "[Geral]\r\nCodigoEstabelecimento=222222222222222\r\n");
  EscreveGeral("[Geral]\r\nCodigoEstabelecimento=GERAL\r\n[00000000]\r\nHabilitaTicketReduzido=1\r\n");
  Assina("EMPRESA1");
  Assina("EMPRESA2");

  // One company: its new settings, switches included; it signs on again; no reply.
  raiz_.Escreve("config/empresas/EMPRESA1/hipercard.ini",
                "[Geral]\r\nCodigoEstabelecimento=NOVO1\r\n"
                "[Credito]\r\nCapturaTaxaDeServico=1\r\nNumeroParcelas=3\r\n");
  raiz_.Escreve("config/empresas/EMPRESA1/Zelto.ini", "[Servicos]\r\nEnviaServicoU=SIM\r\n");
  Despacha(PedidoPdv(1, 9, "EMPRESA1", "R" + kNul + "EMPRESA1"));
  EXPECT_TRUE(gerente_.NadaRecebido());
  EXPECT_EQ(Estado("EMPRESA1"), kEstabCarregado);
  EXPECT_EQ(Estado("EMPRESA2"), kEstabAssinado);
  const ParametrosEmpresa& p1 = *Entrada("EMPRESA1").parametros;
  EXPECT_EQ(p1.codigoEstabelecimento, "NOVO1          ");
  EXPECT_EQ(p1.capturaTaxaDeServico, '1');
  EXPECT_EQ(std::string(p1.numeroParcelasTexto.begin(), p1.numeroParcelasTexto.end()), "03");
  EXPECT_EQ(p1.creditoVista, '1');  // defaults, never NUL
  EXPECT_TRUE(Entrada("EMPRESA1").enviaServicoU);
  EXPECT_EQ(Entrada("EMPRESA2").parametros->codigoEstabelecimento, "222222222222222");

  // Its next sale signs on first, with the new establishment.
  Despacha(PedidoPdv(1, 48, "EMPRESA1", "1000" + kNul + "6062820000000001=2912" + kNul));
  ASSERT_EQ(Host().Envios().size(), 1u);
  const std::string signOn(Host().Envios()[0].payload.begin(), Host().Envios()[0].payload.end());
  EXPECT_EQ(signOn.substr(0, 4), "0800");
  EXPECT_NE(signOn.find("NOVO1"), std::string::npos);
  EXPECT_EQ(Estado("EMPRESA1"), kEstabSignOnEnviado);
  EXPECT_EQ(ctx_.retidos.Quantidade(), 1u);

  // Every company: its own file gone, EMPRESA2 takes the general file as "00000000";
  // EMPRESA1, whose sign-on is out, keeps waiting for it.
  fs::remove(raiz_.raiz() + "/config/empresas/EMPRESA2/hipercard.ini");
  Despacha(PedidoPdv(1, 9, "EMPRESA1", "R" + kNul + "********"));
  EXPECT_TRUE(gerente_.NadaRecebido());
  EXPECT_EQ(Estado("EMPRESA2"), kEstabCarregado);
  EXPECT_EQ(Estado("EMPRESA1"), kEstabSignOnEnviado);
  EXPECT_EQ(ctx_.retidos.Quantidade(), 1u);
  const ParametrosEmpresa& p2 = *Entrada("EMPRESA2").parametros;
  EXPECT_EQ(p2.codigoEstabelecimento, "GERAL          ");
  EXPECT_EQ(p2.habilitaTicketReduzido, 1);
  EXPECT_EQ(Tabela().Quantidade(), 2u);
}

// A reload that cannot read what a load would need leaves the company refused, never
// with a missing block read or an empty establishment sent to the host.
TEST_F(Servicos, RecargaSemConfiguracaoRecusaAEmpresa) {
  EscreveGeral("[Geral]\r\nCodigoEstabelecimento=123456789012345\r\n");
  Assina("EMPRESA1");
  Assina("EMPRESA2");

  fs::remove(raiz_.raiz() + "/config/EMPRESA1.cnf");
  Despacha(PedidoPdv(1, 9, "EMPRESA1", "R" + kNul + "EMPRESA1"));
  EXPECT_FALSE(Entrada("EMPRESA1").conf.has_value());
  const Bytes abre = PedidoPdv(1, 1, "EMPRESA1");
  Despacha(abre);
  auto r = Proxima();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Recusa(abre, 255, "Nao existe conf.", "S5"));

  // Settings without an establishment: EMPRESA2's requests are refused as well.
  EscreveGeral("[Geral]\r\n");
  Despacha(PedidoPdv(1, 9, "EMPRESA1", "R" + kNul + "EMPRESA2"));
  EXPECT_FALSE(Entrada("EMPRESA2").parametros.has_value());
  const Bytes especial = PedidoPdv(1, 21, "EMPRESA2", "0" + kNul + "6062820000000001");
  Despacha(especial);  // state 5: the sign-on cannot be built, the request waits
  EXPECT_TRUE(gerente_.NadaRecebido());
  EXPECT_TRUE(Host().Envios().empty());
  // When the company's time-out has passed, the request is answered.
  relogio_ += 41;
  VerificaTimeoutPendentes(ctx_);
  r = Proxima();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Recusa(especial, 131, "Servico indisp.", "S0"));
  EXPECT_TRUE(Host().Envios().empty());
}

// ---- The class-2 query ----------------------------------------------------------------------

class ConsultaTrn : public Servicos {
 protected:
  // A transaction of `terminal` written to the log at the clock's time; its NSU.
  std::string Grava(const std::string& terminal, uint8_t estado, uint8_t sequencia,
                    const std::string& empresa = "EMPRESA1", uint8_t funcao = '0',
                    uint8_t rede = kRedeHipercard) {
    RegistroLog r;
    r.DefineTexto(kCampoTerminal, terminal);
    r.DefineTexto(kCampoEmpresa, empresa);
    r.DefineByte(kCampoRede, rede);
    r.DefineByte(kCampoCodigoFuncao, funcao);
    r.DefineByte(kCampoEstado, estado);
    r.DefineByte(kCampoSequenciaPdv, sequencia);
    r.DefineTexto(kCampoCodigoProcessamento, "003000");
    r.DefineTexto(kCampoCodigoResposta, "00");
    r.DefineTexto(kCampoCartao, "6062820000000001");
    r.DefineTexto(kCampoValor, "1000");
    r.DefineTexto(kCampoValidade, "2912");
    r.DefineTexto(kCampoCodigoCampo32, "6062");
    r.DefineTexto(kCampoEstabelecimento, "123456789012345");
    std::memcpy(r.Campo(kCampoModoEntrada).data(), "021", 3);
    EXPECT_EQ(GravaTxlog(ctx_.log, empresa, r), 0);
    return r.Texto(kCampoNsu);
  }

  uint8_t EstadoNoLog(const std::string& nsu, const std::string& mmdd) {
    RegistroLog r;
    EXPECT_EQ(LeRegistroLog(ctx_.log, "EMPRESA1", r, nsu, mmdd), 0);
    return r.Estado();
  }

  // The 0420 frames sent to the host, by their identifiers.
  std::vector<std::string> Desfazimentos() {
    std::vector<std::string> ids;
    for (const auto& e : Host().Envios())
      if (e.payload.size() >= 4 && std::memcmp(e.payload.data(), "0420", 4) == 0)
        ids.push_back(e.identificador);
    return ids;
  }

  void SetUp() override {
    Servicos::SetUp();
    EscreveGeral("[Geral]\r\nCodigoEstabelecimento=123456789012345\r\n");
  }
};

// The query undoes an approved sale the terminal never saw; when the company lost its
// settings to a reload that could not read its file, the 0420 cannot be built and the
// operator must be told, or the host keeps the sale approved.
TEST_F(ConsultaTrn, DesfazimentoQueNaoSaiEhAvisado) {
  Assina("EMPRESA1");
  const std::string nsu = Grava("PDV00002", kEstadoAprovado, 7);
  std::filesystem::remove(raiz_.raiz() + "/config/EMPRESA1.cnf");
  Despacha(PedidoPdv(1, 9, "EMPRESA1", std::string("R") + '\0' + "EMPRESA1"));
  ASSERT_FALSE(Entrada("EMPRESA1").conf.has_value());
  while (Proxima()) {
  }
  const size_t desfeitas = Desfazimentos().size();

  Despacha(PedidoPdv(2, 0, "EMPRESA1", "", "PDV00002", "001", 8));
  ASSERT_TRUE(Proxima());
  EXPECT_EQ(Desfazimentos().size(), desfeitas);
  const std::vector<std::string> monitor = TextosMonitor(raiz_.raiz());
  EXPECT_TRUE(std::any_of(monitor.begin(), monitor.end(), [&](const std::string& m) {
    return m.find("0420 nao enviado ao Host: NSU " + nsu + " PDV PDV00002") != std::string::npos;
  })) << "monitor has " << monitor.size() << " messages";
}

TEST_F(ConsultaTrn, UltimaTransacaoDoTerminal) {
  // Before any log file exists.
  const Bytes antes = PedidoPdv(2, 0, "EMPRESA1", "", "PDV00001", "001", 8);
  Despacha(antes);
  auto r = Proxima();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Recusa(antes, 255, "Trn nao existe", "FF"));

  Assina("EMPRESA1");  // its sign-on record (function 1) of PDV00012 is in the log too
  enum class Espera { TrnNaoExiste, Nada, Desfeita };
  struct Caso {
    const char* nome;
    std::string terminal;
    uint8_t sequencia;  // of the query
    Espera espera;
    std::function<std::string()> prepara;  // the NSU of the record that decides, or ""
    uint8_t estadoFinal;
  };
  const std::vector<Caso> casos = {
      {"nenhuma do terminal", "PDV00001", 8, Espera::TrnNaoExiste, [] { return std::string(); }, 0},
      {"aprovada e a sequencia seguinte", "PDV00002", 8, Espera::Desfeita,
       [this] { return Grava("PDV00002", kEstadoAprovado, 7); }, kEstadoDesfeito},
      {"aprovada com outra sequencia", "PDV00003", 9, Espera::TrnNaoExiste,
       [this] { return Grava("PDV00003", kEstadoAprovado, 7); }, kEstadoAprovado},
      {"ainda no host", "PDV00004", 8, Espera::Nada,
       [this] { return Grava("PDV00004", kEstadoEnviadoHost, 7); }, kEstadoEnviadoHost},
      {"finalizada", "PDV00005", 8, Espera::TrnNaoExiste,
       [this] { return Grava("PDV00005", kEstadoFinalizado, 7); }, kEstadoFinalizado},
      {"outros registros mais novos", "PDV00006", 4, Espera::Desfeita,
       [this] {
         const std::string nsu = Grava("PDV00006", kEstadoAprovado, 3);
         Grava("PDV00066", kEstadoFinalizado, 3);               // another terminal
         Grava("PDV00006", kEstadoFinalizado, 3, "EMPRESA2");   // another company
         Grava("PDV00006", kEstadoEnviadoHost, 3, "EMPRESA1", 1);  // a sign-on
         Grava("PDV00006", kEstadoFinalizado, 3, "EMPRESA1", '0', 52);  // another network
         return nsu;
       },
       kEstadoDesfeito},
      {"so a ultima conta", "PDV00007", 2, Espera::TrnNaoExiste,
       [this] {
         const std::string nsu = Grava("PDV00007", kEstadoAprovado, 1);
         Grava("PDV00007", kEstadoFinalizado, 5);
         return nsu;
       },
       kEstadoAprovado},
      {"sequencia 255 seguida de 0", "PDV00008", 0, Espera::Desfeita,
       [this] { return Grava("PDV00008", kEstadoAprovado, 255); }, kEstadoDesfeito},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    const std::string nsu = c.prepara();
    const size_t desfeitas = Desfazimentos().size();
    const Bytes pedido = PedidoPdv(2, 0, "EMPRESA1", "", c.terminal, "001", c.sequencia);
    Despacha(pedido);
    switch (c.espera) {
      case Espera::TrnNaoExiste:
        r = Proxima();
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, Recusa(pedido, 255, "Trn nao existe", "FF"));
        EXPECT_EQ(Desfazimentos().size(), desfeitas);
        break;
      case Espera::Nada:
        EXPECT_EQ(Desfazimentos().size(), desfeitas);
        break;
      case Espera::Desfeita:
        r = Proxima();
        ASSERT_TRUE(r);
        EXPECT_EQ(*r, Cabecalho(pedido, 0, 0));
        ASSERT_EQ(Desfazimentos().size(), desfeitas + 1);
        EXPECT_EQ(Desfazimentos().back(), "00" + nsu);
        break;
    }
    EXPECT_TRUE(gerente_.NadaRecebido());
    if (!nsu.empty()) {
      EXPECT_EQ(EstadoNoLog(nsu, "0305"), c.estadoFinal);
    }
  }
  // An undone transaction is not undone twice.
  const Bytes denovo = PedidoPdv(2, 0, "EMPRESA1", "", "PDV00002", "001", 8);
  Despacha(denovo);
  r = Proxima();
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Recusa(denovo, 255, "Trn nao existe", "FF"));
}

// Right after midnight the terminal's last transaction is in yesterday's file, also
// across a month and a year.
TEST_F(ConsultaTrn, LogDoDiaAnterior) {
  struct Caso {
    const char* nome;
    time_t grava, consulta;
    const char* mmdd;
  };
  const std::vector<Caso> casos = {
      {"meia-noite", HoraLocalTeste(2024, 3, 5, 23, 59, 0), HoraLocalTeste(2024, 3, 6, 0, 0, 30), "0305"},
      {"fevereiro bissexto", HoraLocalTeste(2024, 2, 29, 23, 0, 0), HoraLocalTeste(2024, 3, 1, 0, 1, 0),
       "0229"},
      {"virada do ano", HoraLocalTeste(2024, 12, 31, 23, 0, 0), HoraLocalTeste(2025, 1, 1, 0, 1, 0),
       "1231"},
  };
  Assina("EMPRESA1");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    relogio_ = c.grava;
    const std::string nsu = Grava("PDV00009", kEstadoAprovado, 7);
    relogio_ = c.consulta;
    const Bytes pedido = PedidoPdv(2, 0, "EMPRESA1", "", "PDV00009", "009", 8);
    Despacha(pedido);
    auto r = Proxima();
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, Cabecalho(pedido, 0, 0));
    EXPECT_EQ(EstadoNoLog(nsu, c.mmdd), kEstadoDesfeito);
    ASSERT_FALSE(Desfazimentos().empty());
    EXPECT_EQ(Desfazimentos().back(), "00" + nsu);
  }
}

TEST(ServicosDatas, DiaAnteriorEDataTexto) {
  struct Caso {
    const char* mmdd;
    int ano, anoEsperado;
    const char* esperado;
  };
  for (const Caso& c : {Caso{"0315", 24, 24, "0314"}, Caso{"0301", 24, 24, "0229"},
                        Caso{"0301", 23, 23, "0228"}, Caso{"0301", 0, 0, "0229"},
                        Caso{"0501", 24, 24, "0430"}, Caso{"0801", 24, 24, "0731"},
                        Caso{"0101", 25, 24, "1231"}, Caso{"0101", 0, 99, "1231"}}) {
    int ano = c.ano;
    EXPECT_EQ(DiaAnteriorMmdd(c.mmdd, ano), c.esperado) << c.mmdd << " " << c.ano;
    EXPECT_EQ(ano, c.anoEsperado) << c.mmdd;
  }
  std::string mmdd;
  int ano = -1;
  EXPECT_TRUE(MmddDoTextoData("03/05/24", mmdd, ano));
  EXPECT_EQ(mmdd, "0305");
  EXPECT_EQ(ano, 24);
  for (const char* ruim : {"", "03/05/2024", "0305/24/", "13/05/24", "03/00/24", "0a/05/24"})
    EXPECT_FALSE(MmddDoTextoData(ruim, mmdd, ano)) << ruim;
}

}  // namespace
