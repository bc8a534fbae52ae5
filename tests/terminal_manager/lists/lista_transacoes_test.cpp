// Transaction lists: keys and items, then whole requests through the intake over day
// files the module's log library writes in a temporary product root.
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <set>

#include "basico/os2/tempo.h"
#include "txlog/registro_log.h"
#include "terminal_manager/lists/lista_transacoes.h"
#include "tests/comum/relogio_util.h"
#include "tests/txlog/grava_log_util.h"
#include "tests/terminal_manager/intake/intake_util.h"

namespace intake_teste {
namespace {

const std::string z(1, '\0');

TEST(ChaveConsultaTrn, IdaEVolta) {
  const struct {
    PosicaoConsultaTrn p;
    std::string chave;
  } casos[] = {
      {{0, 0, 1}, "00000001"},
      {{1, 11, 0x1}, "01011001"},
      {{0, 12, 0xfff}, "00012fff"},
      // Past 0xfff: the wide form, still 8 characters.
      {{0, 0, 0x1000}, "02001000"},
      {{1, 12, 15001}, "03c03a99"},
      {{0, 5, kMaxRegistroChave}, "025fffff"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(ChaveConsultaTrn(c.p), c.chave);
    PosicaoConsultaTrn lida{9, 9, 9};
    ASSERT_TRUE(LeChaveConsultaTrn(c.chave, lida)) << c.chave;
    EXPECT_EQ(std::tie(lida.local, lida.indice, lida.registro),
              std::tie(c.p.local, c.p.indice, c.p.registro))
        << c.chave;
  }
  EXPECT_EQ(ChaveConsultaTrn({0, 0, kMaxRegistroChave + 1}), "");

  PosicaoConsultaTrn p;
  for (const char* invalida : {"10000000", "02000", "0000000", "000000001", "04000000",
                               "00013000", "0000000g", "02d00000", "0200000x", "00-01000"})
    EXPECT_FALSE(LeChaveConsultaTrn(invalida, p)) << invalida;
}

TEST(ItemConsultaTrn, CamposDoRegistro) {
  const struct {
    uint8_t rede;
    uint8_t funcao;
    std::string referencia;
    std::string esperado;  // network code, authorisation, reference, function, type
  } casos[] = {
      {51, '0', "12345", "51" "A1B2C3" "000012345" "048" "002"},
      {135, '#', "123456789", "AZ" "A1B2C3" "123456789" "035" "011"},
      {100, '6', "", "A0" "A1B2C3" "000000000" "054" "012"},
      {5, ':', "7", "05" "A1B2C3" "000000007" "058" "012"},
      {255, '7', "1", "EB" "A1B2C3" "000000001" "055" "012"},
      {1, '*', "1", "01" "A1B2C3" "000000001" "042" "001"},
      {1, 0x0A, "1", "01" "A1B2C3" "000000001" "010" "000"},
  };
  for (const auto& c : casos) {
    RegistroLog r;
    r.DefineTexto(kCampoTerminal, "PDV00001");
    r.DefineTexto(kCampoNsu, "150007");
    r.DefineTexto(kCampoDataTransacao, "0315");
    r.DefineTexto(kCampoNsuHost, c.referencia);
    r.DefineTexto(kCampoCodigoAutorizacao, "A1B2C3");
    r.DefineTexto(kCampoEmpresa, "LOJA0001");
    r.DefineByte(kCampoRede, c.rede);
    r.DefineByte(kCampoCodigoFuncao, c.funcao);
    ItemConsultaTrn item;
    MontaItemConsultaTrn(r.Bytes(), "00000007", item);
    EXPECT_EQ(Texto(item), "LOJA0001" "PDV00001" "0315" "150007" + c.esperado + "00000007");
  }
  // A reference of ten characters (no room for its NUL) keeps its first nine.
  RegistroLog r;
  std::fill_n(r.Bytes().begin() + kCampoNsuHost.offset, kCampoNsuHost.largura, '9');
  r.Bytes()[kCampoNsuHost.offset] = '1';
  ItemConsultaTrn item;
  MontaItemConsultaTrn(r.Bytes(), "00000001", item);
  EXPECT_EQ(Texto(std::span(item).subspan(kPosItemReferencia, 9)), "199999999");

  // Network 21's record: the date stored day first, the other fields further on.
  std::vector<uint8_t> bsl(kTamRegistroLogBsl);
  auto poe = [&](size_t pos, std::string_view s) { std::copy(s.begin(), s.end(), bsl.begin() + pos); };
  poe(kCampoTerminal.offset, "PDV00002");
  poe(kCampoNsu.offset, "150003");
  poe(kCampoBslDia.offset, "1503");
  poe(kCampoBslCodigoAutorizacao.offset, "XYZ987");
  poe(kCampoBslEmpresa.offset, "LOJA0001");
  bsl[kCampoBslRede.offset] = 21;
  bsl[kCampoCodigoFuncao.offset] = '0';
  MontaItemConsultaTrn(bsl, "00005003", item);
  EXPECT_EQ(Texto(item), "LOJA0001" "PDV00002" "0315" "150003" "21" "XYZ987" "000000000"
                         "048" "002" "00005003");
}

// One reply to a list request.
struct Pagina {
  uint8_t classe = 0;
  std::string texto;                // the 'D' item
  std::vector<std::string> itens;   // the 'P' items' 57 bytes
  size_t tamanhoDados = 0;
  bool envelopada = false;
  std::string Chave(size_t i) const { return itens.at(i).substr(kPosItemChave); }
  std::string Nsu(size_t i) const { return itens.at(i).substr(kPosItemNsu, 6); }
};

class ListaTransacoesTeste : public RecepcaoTest {
 protected:
  void SetUp() override {
    RecepcaoTest::SetUp();
    DefineRelogioZelto(Relogio);
    conf_.tipoLog = kLogPorEmpresa;
    conf_.dataInicio = "20200101";
  }
  void TearDown() override {
    DefineRelogioZelto(nullptr);
    RecepcaoTest::TearDown();
  }
  static time_t Relogio() { return HoraLocalTeste(2026, 3, 15, 10, 0, 0); }

  // The module's log of 15 March 2026 under `conf_`, with extension `extensao`.
  void Define(ContextoLog& log, const std::string& extensao = "dat", uint16_t rede = 51) {
    ASSERT_EQ(DefineEstrLog(log, DefinicaoLog{extensao, kTamRegistroLog, rede, 57, 20}, conf_), 0);
  }

  // A transaction as the module logs it in the day file of `empresa`; its NSU. The record
  // names `empresaRegistro` when one is given.
  static std::string Grava(ContextoLog& log, const std::string& empresa, uint8_t estado,
                           const std::string& empresaRegistro = "") {
    RegistroLog r;
    r.DefineTexto(kCampoTerminal, "PDV00001");
    r.DefineByte(kCampoEstado, estado);
    r.DefineByte(kCampoCodigoFuncao, '0');
    r.DefineTexto(kCampoCodigoResposta, "00");
    r.DefineTexto(kCampoCodigoAutorizacao, "A1B2C3");
    r.DefineTexto(kCampoNsuHost, "12345");
    r.DefineByte(kCampoRede, kRedeHipercard);
    r.DefineTexto(kCampoEmpresa, empresaRegistro.empty() ? empresa : empresaRegistro);
    EXPECT_EQ(GravaTxlog(log, empresa, r, "0315"), 0);
    return r.Texto(kCampoNsu);
  }

  // A day file that already holds `registros` records (header included, the rest zero),
  // to which the log library appends.
  void ArquivoComRegistros(const std::string& relativo, int64_t registros) {
    const auto cabecalho = MontaCabecalhoLog(2026, 3, 15);
    raiz_.Escreve(relativo, std::string(cabecalho.begin(), cabecalho.end()));
    ASSERT_EQ(truncate((raiz_.raiz() + "/" + relativo).c_str(), registros * 214), 0);
  }

  static std::vector<uint8_t> Pedido(const std::string& chave, const std::string& quantidade,
                                     const std::string& data = "20260315",
                                     const std::string& sub = "0",
                                     uint16_t versao = kVersao0205,
                                     const std::string& empresa = "LOJA0001") {
    const std::string roteamento = versao == kVersao0300 ? "R1" + z + "R2" + z : "";
    return Mensagem(kClasseTransacao, kFuncListaTransacoes, empresa, "PDV00009",
                    roteamento + sub + z + "x" + z + data + z + chave + z + quantidade + z, -1,
                    versao);
  }

  Pagina Lista(std::vector<uint8_t> pedido) {
    transporte_.respostas.clear();
    Recebe(std::move(pedido));
    Pagina p;
    EXPECT_EQ(transporte_.respostas.size(), 1u);
    if (transporte_.respostas.empty()) return p;
    const Resposta& r = transporte_.respostas.back();
    p.classe = r.classe();
    p.texto = r.TextoD();
    p.envelopada = r.envelopada;
    p.tamanhoDados = wire::LeU16(r.msg, kPosTamDados);
    std::span<const uint8_t> dados;
    EXPECT_EQ(DadosMensagemPdv(r.msg, dados), kMsgOk);
    LeitorServicos leitor(dados);
    ServicoResposta s;
    while (leitor.Proximo(s) == 1) {
      if (s.tag != 'P') continue;
      EXPECT_EQ(s.dados.size(), kTamItemConsultaTrn);
      p.itens.push_back(Texto(s.dados));
    }
    return p;
  }
  Pagina Lista(const std::string& chave, const std::string& quantidade = "2") {
    return Lista(Pedido(chave, quantidade));
  }

  // Every page of count 2 from the first key on; the NSUs listed, in order. Stops after
  // `maxPaginas` pages: a list that never ends fails.
  std::vector<std::string> PaginasDe2(const std::string& empresa, size_t maxPaginas) {
    std::vector<std::string> nsus;
    std::string chave = "00000000";
    for (size_t i = 0; i < maxPaginas; ++i) {
      const Pagina p = Lista(Pedido(chave, "2", "20260315", "0", kVersao0205, empresa));
      if (p.itens.empty()) {
        EXPECT_EQ(p.texto, "Nao existe pendencia");
        return nsus;
      }
      EXPECT_LE(p.itens.size(), 2u);
      for (size_t k = 0; k < p.itens.size(); ++k) nsus.push_back(p.Nsu(k));
      chave = p.Chave(p.itens.size() - 1);
    }
    ADD_FAILURE() << "the list did not end in " << maxPaginas << " pages";
    return nsus;
  }

  ConfiguracaoLog conf_;
};

TEST_F(ListaTransacoesTeste, PrimeiroPendenteDaEmpresa) {
  ContextoLog log;
  Define(log);
  const std::string nsu = Grava(log, "LOJA0001", kEstadoAprovado);
  Grava(log, "LOJA0001", kEstadoFinalizado);

  for (const uint16_t versao : {kVersao0205, kVersao0300}) {
    const Pagina p = Lista(Pedido("00000000", "5", "20260315", "", versao));
    ASSERT_EQ(p.classe, kClasseRespostaLocal);
    ASSERT_EQ(p.itens.size(), 1u);
    EXPECT_EQ(p.itens[0], "LOJA0001" "PDV00001" "0315" + nsu + "51" "A1B2C3" "000012345" "048"
                          "002" "00000001");
    EXPECT_EQ(p.tamanhoDados, kTamItemConsultaTrn + 2);
  }
  // The reply is recorded like every reply to a terminal.
  const auto registros = audit_.Registros();
  ASSERT_FALSE(registros.empty());
  EXPECT_EQ(registros.back().tipo, '1');
  EXPECT_EQ(registros.back().conexao, 7);
}

// Count 2, from the first key until "Nao existe pendencia": every pending record of the
// company exactly once, in order, whatever its record number.
TEST_F(ListaTransacoesTeste, PaginasVeemCadaPendenteUmaVez) {
  const struct {
    const char* empresa;     // each case its own day file
    int64_t registrosAntes;  // already in the file before the first write
    uint32_t offsetNsu;      // HabilitaOffsetNsu with this offset (0: off)
  } casos[] = {
      {"LOJAA001", 0, 0},
      {"LOJAB001", 4093, 0},  // across record 4,095
      {"LOJAC001", 0, 15000},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.empresa);
    conf_.habilitaOffsetNsu = c.offsetNsu != 0;
    conf_.offsetNsu = c.offsetNsu;
    if (c.registrosAntes > 0) {
      ASSERT_NO_FATAL_FAILURE(ArquivoComRegistros(
          "log/Empresas/" + std::string(c.empresa) + "/LOG_0315.dat", c.registrosAntes));
    }
    ContextoLog log;
    Define(log);
    // Pending records of the company between others: sent, finished, another company's.
    std::vector<std::string> pendentes;
    for (int i = 0; i < 7; ++i) {
      pendentes.push_back(Grava(log, c.empresa, kEstadoAprovado));
      if (i % 3 == 0) Grava(log, c.empresa, kEstadoAprovado, "LOJAZ001");
      Grava(log, c.empresa, i % 2 == 0 ? kEstadoEnviadoHost : kEstadoFinalizado);
    }
    EXPECT_EQ(PaginasDe2(c.empresa, 10), pendentes);
  }
}

// The company's 13 files first, then the general directory's; a "bsl" file of 592-byte
// records among them. A code that cannot name a directory has none searched.
TEST_F(ListaTransacoesTeste, OrdemDosArquivos) {
  ContextoLog dat, geral125;
  Define(dat);
  ConfiguracaoLog unico;
  unico.tipoLog = kLogUnico;
  ASSERT_EQ(DefineEstrLog(geral125, DefinicaoLog{"125", kTamRegistroLog, 125, 57, 20}, unico), 0);
  const std::string nsu125 = Grava(geral125, "LOJA0001", kEstadoAprovado);
  const std::string nsuDat = Grava(dat, "LOJA0001", kEstadoAprovado);

  std::string bsl = std::string(kTamRegistroLogBsl * 3, '\0');
  for (size_t r = 1; r < 3; ++r) {
    auto poe = [&](CampoLog c, std::string_view s) { bsl.replace(r * kTamRegistroLogBsl + c.offset, s.size(), s); };
    poe(kCampoNsu, r == 1 ? "150001" : "150002");
    poe(kCampoBslDia, "1503");
    poe(kCampoBslEmpresa, "LOJA0001");
    bsl[r * kTamRegistroLogBsl + kCampoEstado.offset] = static_cast<char>(r == 2 ? kEstadoAprovado : 0);
    bsl[r * kTamRegistroLogBsl + kCampoBslRede.offset] = 21;
  }
  raiz_.Escreve("log/Empresas/LOJA0001/LOG_0315.bsl", bsl);

  Pagina p = Lista("00000000", "9");
  ASSERT_EQ(p.itens.size(), 3u);
  EXPECT_EQ(p.Chave(0), "00000001");
  EXPECT_EQ(p.Chave(1), "00005002");
  EXPECT_EQ(p.itens[1].substr(kPosItemData, 10), "0315" "150002");
  EXPECT_EQ(p.itens[1].substr(kPosItemRede, 2), "21");
  EXPECT_EQ(p.Chave(2), "01011001");
  EXPECT_EQ(p.Nsu(0), nsuDat);
  EXPECT_EQ(p.Nsu(2), nsu125);
  // Going on from the "bsl" record reaches only the general directory's.
  p = Lista("00005002", "9");
  ASSERT_EQ(p.itens.size(), 1u);
  EXPECT_EQ(p.Nsu(0), nsu125);

  // "********" passes the intake but names no directory: only the general one is read.
  std::string todas = std::string(kTamRegistroLog * 2, '\0');
  todas.replace(kTamRegistroLog + kCampoEmpresa.offset, 8, "********");
  todas[kTamRegistroLog + kCampoEstado.offset] = static_cast<char>(kEstadoAprovado);
  raiz_.Escreve("log/Empresas/********/LOG_0315.dat", todas);
  raiz_.Escreve("log/LOG_0315.dat", todas);
  p = Lista(Pedido("00000000", "9", "20260315", "0", kVersao0205, "********"));
  ASSERT_EQ(p.itens.size(), 1u);
  EXPECT_EQ(p.Chave(0), "01000001");
}

// Count 0 asks for every record; one reply carries what fits its 16-bit frame length in
// the longest envelope, and the terminal goes on from its last key.
TEST_F(ListaTransacoesTeste, ContagemZeroParaNoQueCabe) {
  ContextoLog log;
  Define(log);
  for (size_t i = 0; i < kMaxItensLista + 40; ++i) Grava(log, "LOJA0001", kEstadoAprovado);

  Pagina p = Lista(Envelopado(Pedido("00000000", "0")));
  ASSERT_EQ(p.itens.size(), kMaxItensLista);
  EXPECT_TRUE(p.envelopada);
  EXPECT_EQ(p.tamanhoDados, kMaxItensLista * (kTamItemConsultaTrn + 2));
  EXPECT_EQ(p.Chave(kMaxItensLista - 1), "00000456");  // record 1,110
  p = Lista(Pedido(p.Chave(kMaxItensLista - 1), "nada"));
  ASSERT_EQ(p.itens.size(), 40u);
  EXPECT_EQ(p.Chave(0), "00000457");
}

TEST_F(ListaTransacoesTeste, Recusas) {
  ContextoLog log;
  Define(log);
  Grava(log, "LOJA0001", kEstadoAprovado);
  const struct {
    std::vector<uint8_t> pedido;
    uint8_t classe;
    const char* texto;
  } casos[] = {
      {Pedido("00000000", "2", "20260315", "1"), kClasseRespostaErro, "Sub-funcao invalida"},
      {Pedido("00000000", "2", "20260315", "x"), kClasseRespostaErro, "Sub-funcao invalida"},
      {Pedido("00000000", "2", "2026031"), kClasseRespostaErro, "Data Invalida"},
      {Pedido("00000000", "2", "202603150"), kClasseRespostaErro, "Data Invalida"},
      // MMDD becomes part of a file name: only a real month and day.
      {Pedido("00000000", "2", "20261315"), kClasseRespostaErro, "Data Invalida"},
      {Pedido("00000000", "2", "20260431"), kClasseRespostaErro, "Data Invalida"},
      {Pedido("00000000", "2", "2026/*15"), kClasseRespostaErro, "Data Invalida"},
      {Pedido("00000000", "2", "2026..15"), kClasseRespostaErro, "Data Invalida"},
      {Pedido("0000000", "2"), kClasseRespostaErro, "Chave invalida"},
      {Pedido("000000001", "2"), kClasseRespostaErro, "Chave invalida"},
      {Mensagem(kClasseTransacao, kFuncListaTransacoes, "LOJA0001", "PDV00009", "0" + z),
       kClasseRespostaErro, "Data Invalida"},
      // A key of 8 characters that names no record ends the list at once.
      {Pedido("X0000000", "2"), kClasseTransacao, "Nao existe pendencia"},
      {Pedido("00013000", "2"), kClasseTransacao, "Nao existe pendencia"},
      // Past every record, another day, another company.
      {Pedido("00000001", "2"), kClasseTransacao, "Nao existe pendencia"},
      {Pedido("00000000", "2", "20260314"), kClasseTransacao, "Nao existe pendencia"},
      {Pedido("00000000", "2", "20260315", "0", kVersao0205, "LOJA0002"), kClasseTransacao,
       "Nao existe pendencia"},
  };
  for (const auto& c : casos) {
    const Pagina p = Lista(c.pedido);
    EXPECT_EQ(p.classe, c.classe) << c.texto;
    EXPECT_EQ(p.texto, c.texto);
    EXPECT_TRUE(p.itens.empty());
  }
  // The valid request still lists.
  EXPECT_EQ(Lista("00000000").itens.size(), 1u);
}

}  // namespace
}  // namespace intake_teste
