// Terminal open and close: the dates and the company block taken from the company file,
// the broadcast copies the modules get, and the replies the terminal gets, with the
// company's password kept out of the audit record and the console dump.
#include "terminal_manager/companies/carga_empresa.h"

#include <algorithm>
#include <set>

#include "terminal_manager/intake/respostas_locais.h"
#include "terminal_manager/links/despacho.h"
#include "wire/cabecalho_antigo.h"
#include "tests/terminal_manager/intake/intake_util.h"

namespace lanvek {
namespace {

using intake_teste::Bytes;
using intake_teste::Mensagem;
using intake_teste::Texto;

std::tm Dia(int ano, int mes, int dia) {
  std::tm t{};
  t.tm_year = ano - 1900;
  t.tm_mon = mes - 1;
  t.tm_mday = dia;
  return t;
}

std::string Campos(size_t quantos, size_t tamanho) {
  std::string s;
  for (size_t i = 0; i < quantos; ++i) s.append(tamanho, static_cast<char>('a' + i)).push_back('\0');
  return s;
}

TEST(DatasConfEmpresa, DiasOuMmddEOAnoQueCompleta) {
  struct Caso {
    std::tm hoje;
    std::string origem;  // bytes 88-91 of the file
    std::string mmdd, data;
  } casos[] = {
      {Dia(2024, 3, 1), std::string("30\0\0", 4), "0331", "20240331"},
      {Dia(2024, 12, 15), std::string("30\0\0", 4), "0114", "20250114"},  // crosses New Year
      {Dia(2023, 12, 31), std::string("1\0\0\0", 4), "0101", "20240101"},
      {Dia(2024, 2, 28), std::string("1\0\0\0", 4), "0229", "20240229"},
      {Dia(2024, 3, 15), std::string(4, '\0'), "0315", "20240315"},       // no text: today
      {Dia(2024, 3, 15), "0101", "0101", "20250101"},  // MMDD already passed: next year
      {Dia(2024, 3, 15), "0315", "0315", "20240315"},  // today itself: this year
      {Dia(2024, 3, 15), "1231", "1231", "20241231"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.origem + " " + std::to_string(c.hoje.tm_mday));
    ConfEmpresa conf{};
    std::copy(c.origem.begin(), c.origem.end(), conf.begin() + 88);
    const std::array<uint8_t, 4> mmdd = DataConfEmpresa(conf, c.hoje);
    EXPECT_EQ(std::string(mmdd.begin(), mmdd.end()), c.mmdd);
    EXPECT_EQ(CompletaAnoData(mmdd, c.hoje), c.data);
    const auto bloco = MontaBlocoConfEmpresa(conf, c.hoje);
    EXPECT_EQ(std::string(bloco.begin() + 20, bloco.begin() + 28), c.data);
    EXPECT_EQ(std::string(bloco.begin() + 60, bloco.begin() + 64), c.mmdd);
    EXPECT_EQ(std::string(conf.begin() + 48, conf.begin() + 56), c.data);  // the copy changes
  }
  EXPECT_EQ(CalculaDataDias(-1, Dia(2024, 3, 1)), "290224");
}

class ConfEmpresaTest : public ::testing::Test {
 protected:
  RaizTemporaria raiz_;
  intake_teste::DiretorioDoServico bin_{raiz_.raiz()};
};

// A file of 100 bytes: the block carries zeros for bytes 512-518; the fields land where
// the layout puts them.
TEST_F(ConfEmpresaTest, BlocoDeUmArquivoCurto) {
  std::string arquivo(100, '\0');
  for (size_t i = 0; i < arquivo.size(); ++i) arquivo[i] = static_cast<char>(i + 1);
  raiz_.Escreve("config/EMP00001.cnf", arquivo);
  ConfEmpresa conf;
  conf.fill(0xEE);
  ASSERT_TRUE(CarregaConfEmpresa(conf, "EMP00001"));
  EXPECT_TRUE(std::all_of(conf.begin() + 100, conf.end(), [](uint8_t b) { return b == 0; }));

  const auto bloco = MontaBlocoConfEmpresa(conf, Dia(2024, 3, 15));
  auto arq = [&](size_t de, size_t n) { return arquivo.substr(de, n); };
  auto blo = [&](size_t de, size_t n) { return std::string(bloco.begin() + de, bloco.begin() + de + n); };
  EXPECT_EQ(blo(0, 8), arq(28, 8));
  EXPECT_EQ(blo(8, 4), arq(36, 4));
  EXPECT_EQ(blo(12, 8), arq(40, 8));
  // Byte 91 is not NUL: bytes 88-91 are the MMDD as they stand ("YZ[\" sorts after
  // "0315": this year).
  EXPECT_EQ(blo(20, 8), "2024" + arq(88, 4));
  EXPECT_EQ(blo(28, 16), arq(56, 16));
  EXPECT_EQ(blo(44, 16), arq(72, 16));
  EXPECT_EQ(blo(60, 4), arq(88, 4));
  EXPECT_EQ(blo(64, 8), arq(92, 8));
  EXPECT_EQ(blo(72, 2), arq(16, 2));
  EXPECT_EQ(blo(74, 7), std::string(7, '\0'));

  // A whole file: the three trailing fields come from 512-518.
  std::string inteiro(688, 'k');
  for (size_t i = 512; i < 519; ++i) inteiro[i] = static_cast<char>(0xA0 + i - 512);
  raiz_.Escreve("config/EMP00001.cnf", inteiro + "rest not read");
  ASSERT_TRUE(CarregaConfEmpresa(conf, "EMP00001"));
  EXPECT_EQ(std::string(conf.begin(), conf.end()), inteiro);
  const auto b2 = MontaBlocoConfEmpresa(conf, Dia(2024, 3, 15));
  EXPECT_EQ(std::string(b2.begin() + 74, b2.end()), inteiro.substr(512, 7));

  // No file, or a code that can name none.
  EXPECT_FALSE(CarregaConfEmpresa(conf, "EMP00002"));
  EXPECT_FALSE(CarregaConfEmpresa(conf, "********"));
  EXPECT_FALSE(CarregaConfEmpresa(conf, "../x/abc"));
}

TEST(ItensTerminalAberto, CabecalhoDDeCeTamanhos) {
  ConfEmpresa conf{};
  std::copy_n("SENHA123", 8, conf.begin() + 28);
  std::vector<uint8_t> resposta = Mensagem(kClasseTransacao, 0x01, "EMP00001", "PDV00011", "x");
  const std::vector<uint8_t> pedido = resposta;
  EXPECT_EQ(MontaItensTerminalAberto(resposta, conf, Dia(2024, 3, 15)), kTamRespostaAbertura);
  ASSERT_EQ(resposta.size(), 130u);
  EXPECT_TRUE(std::equal(resposta.begin(), resposta.begin() + 2, pedido.begin()));
  EXPECT_EQ(resposta[kPosClasse], 0);
  EXPECT_TRUE(std::equal(resposta.begin() + 3, resposta.begin() + 28, pedido.begin() + 3));
  EXPECT_EQ(wire::LeU16(resposta, kPosTamDados), 100);
  EXPECT_EQ(resposta[30], 16);
  EXPECT_EQ(Texto(std::span(resposta).subspan(31, 16)), "DTerminal Aberto");
  EXPECT_EQ(resposta[47], 82);
  EXPECT_EQ(resposta[48], 'C');
  EXPECT_EQ(Texto(std::span(resposta).subspan(49, 8)), "SENHA123");

  std::vector<uint8_t> copia = resposta;
  MascaraSenhaConfEmpresa(copia, kTamCabecalhoPdv);
  EXPECT_EQ(Texto(std::span(copia).subspan(49, 8)), "********");
  EXPECT_TRUE(std::equal(copia.begin(), copia.begin() + 49, resposta.begin()));
  EXPECT_TRUE(std::equal(copia.begin() + 57, copia.end(), resposta.begin() + 57));
}

// CortaMensagemDifusao with 1,500 bytes: the header and the whole fields that keep the
// copy below 1024 bytes.
TEST(DifusaoCortada, MilEQuinhentosBytes) {
  const std::string dados = Campos(14, 100) + std::string(70, 'z');  // 1,484 data bytes
  const std::vector<uint8_t> msg = Mensagem(kClasseTransacao, 0x01, "EMP00001", "PDV00011", dados);
  ASSERT_EQ(msg.size(), 1514u);
  std::vector<uint8_t> copia;
  EXPECT_EQ(CortaMensagemDifusao(msg, copia), 30u + 9 * 101);
  EXPECT_EQ(wire::LeU16(copia, kPosTamDados), 9 * 101);
  EXPECT_TRUE(std::equal(copia.begin() + 30, copia.end(), msg.begin() + 30));
  EXPECT_EQ(copia.back(), 0);  // ends on a whole field
}

class AberturaTest : public intake_teste::RecepcaoTest {
 protected:
  void SetUp() override {
    RecepcaoTest::SetUp();
    ctx_->parametros.trace = true;
    ctx_->parametros.modoSimulador = true;
    versao_.VersaoResposta = "000000040000019";
    modulosDespacho_.ligados = {5, 51};
    sessao_.conexao = 7;
    sessao_.numeroConexao = 3;
    std::copy_n("SENHA123", 8, conf_.begin() + 28);
    std::copy_n("0315", 4, conf_.begin() + 88);
  }
  void Despacha(std::vector<uint8_t> msg, const ConfEmpresa* conf) {
    TravaPedidos t(mtxPedidos_);
    despachoTeste_.Despacha(*ctx_, t, msg, sessao_, conf);
  }
  static bool Contem(const std::vector<uint8_t>& m, std::string_view texto) {
    return std::search(m.begin(), m.end(), texto.begin(), texto.end()) != m.end();
  }
  // The console dump of `m` as the audit writer prints it.
  static std::string Dump(std::span<const uint8_t> m) {
    char* texto = nullptr;
    size_t n = 0;
    std::FILE* f = open_memstream(&texto, &n);
    EscreveDumpHex(f, m, 1);
    std::fclose(f);
    std::string r(texto, n);
    std::free(texto);
    return r;
  }

  SessaoPdv sessao_;
  ConfEmpresa conf_{};
};

TEST_F(AberturaTest, DifundeComoTresERespondeTerminalAberto) {
  const std::vector<uint8_t> pedido =
      Mensagem(kClasseTransacao, 0x01, "EMP00001", "PDV00011", Campos(14, 100));
  testing::internal::CaptureStdout();
  Despacha(pedido, &conf_);
  const std::string console = testing::internal::GetCapturedStdout();

  // Each connected module, in order, gets the copy cut within 1024 bytes, as code 3.
  const auto& envios = modulosDespacho_.pedidos;
  ASSERT_EQ(envios.size(), 2u);
  EXPECT_EQ(envios[0].modulo, 5);
  EXPECT_EQ(envios[1].modulo, 51);
  for (const auto& envio : envios) {
    EXPECT_EQ(envio.sessao, nullptr);  // a broadcast copy belongs to no session
    const auto& copia = envio.msg;
    ASSERT_EQ(copia.size(), 30u + 9 * 101);
    EXPECT_EQ(copia[kPosCodigoFuncao], 0x03);
    EXPECT_TRUE(std::equal(copia.begin() + 30, copia.end(), pedido.begin() + 30));
  }

  // The terminal's reply, byte for byte: the request's header with class 0 and data
  // length 117, then 'D', 'C' (the block, password included), 'v'.
  ASSERT_EQ(transporte_.respostas.size(), 1u);
  const std::vector<uint8_t>& r = transporte_.respostas[0].msg;
  ASSERT_EQ(r.size(), 147u);
  std::vector<uint8_t> cabecalho(pedido.begin(), pedido.begin() + 30);
  cabecalho[kPosClasse] = 0;
  wire::GravaU16(cabecalho, kPosTamDados, 117);
  EXPECT_TRUE(std::equal(cabecalho.begin(), cabecalho.end(), r.begin()));
  EXPECT_EQ(Texto(std::span(r).subspan(30, 17)), "\x10" "DTerminal Aberto");
  EXPECT_EQ(Texto(std::span(r).subspan(47, 10)), "\x52" "CSENHA123");
  EXPECT_EQ(Texto(std::span(r).subspan(130, 17)), "\x10" "v000000040000019");

  // The audit record and the dump show the reply without the password.
  ASSERT_FALSE(audit_.Registros().empty());
  const auto reg = audit_.Registros().back();
  EXPECT_EQ(reg.tipo, '1');
  EXPECT_EQ(reg.conexao, 7);
  EXPECT_EQ(reg.numeroConexao, 3);
  ASSERT_EQ(reg.dados.size(), r.size());
  EXPECT_FALSE(Contem(reg.dados, "SENHA123"));
  EXPECT_EQ(Texto(std::span(reg.dados).subspan(49, 8)), "********");
  EXPECT_TRUE(std::equal(reg.dados.begin() + 57, reg.dados.end(), r.begin() + 57));
  EXPECT_EQ(console, Dump(reg.dados));
}

// A legacy terminal gets its 22-byte header back; the password is masked where it lands.
TEST_F(AberturaTest, TerminalAntigoMascaradoNoCabecalhoCurto) {
  sessao_.legado = 1;
  sessao_.versaoPedido = 0x200;
  Despacha(Mensagem(kClasseTransacao, 0x01, "00000000", "PDV00011"), &conf_);
  ASSERT_EQ(transporte_.respostas.size(), 1u);
  const std::vector<uint8_t>& r = transporte_.respostas[0].msg;
  ASSERT_EQ(r.size(), 147u - 8);
  EXPECT_EQ(Texto(std::span(r).subspan(39, 10)), "\x52" "CSENHA123");
  const auto reg = audit_.Registros().back();
  EXPECT_FALSE(Contem(reg.dados, "SENHA123"));
  EXPECT_EQ(Texto(std::span(reg.dados).subspan(41, 8)), "********");
}

TEST_F(AberturaTest, FechamentoEAberturaSemArquivo) {
  Despacha(Mensagem(kClasseTransacao, 0x02, "EMP00001", "PDV00011", "x"), nullptr);
  ASSERT_EQ(modulosDespacho_.pedidos.size(), 2u);
  EXPECT_EQ(modulosDespacho_.pedidos[0].msg[kPosCodigoFuncao], 0x04);
  ASSERT_EQ(transporte_.respostas.size(), 1u);
  const intake_teste::Resposta& f = transporte_.respostas[0];
  EXPECT_EQ(f.classe(), 0);
  EXPECT_EQ(wire::LeU16(f.msg, kPosTamDados), 18);
  EXPECT_EQ(f.TextoD(), "Terminal Fechado");

  // An open that did not come with the company file reads it; without one: "S5".
  const intake_teste::DiretorioDoServico bin(raiz_.raiz());
  Despacha(Mensagem(kClasseTransacao, 0x01, "EMP00009", "PDV00011"), nullptr);
  ASSERT_EQ(transporte_.respostas.size(), 2u);
  EXPECT_EQ(transporte_.respostas[1].classe(), 0xFF);
  EXPECT_EQ(transporte_.respostas[1].TextoD(), "Nao existe conf.");
  EXPECT_EQ(transporte_.respostas[1].CodigoH(), "S5");
  raiz_.Escreve("config/EMP00009.cnf", std::string(40, '\0') + "ABCDEFGH");
  Despacha(Mensagem(kClasseTransacao, 0x01, "EMP00009", "PDV00011"), nullptr);
  ASSERT_EQ(transporte_.respostas.size(), 3u);
  EXPECT_EQ(transporte_.respostas[2].TextoD(), "Terminal Aberto");
  EXPECT_EQ(Texto(std::span(transporte_.respostas[2].msg).subspan(49 + 12, 8)), "ABCDEFGH");
}

// The service's audit writer masks the password of any open reply it records or dumps,
// also a module's own answer to an open routed to it, and leaves everything else alone.
TEST_F(AberturaTest, AuditDoServicoMascaraRespostaDeAberturaDeQualquerOrigem) {
  std::vector<uint8_t> resposta = Mensagem(kClasseTransacao, 0x01, "EMP00001", "PDV00011");
  MontaItensTerminalAberto(resposta, conf_, Dia(2024, 3, 15));
  IncluiServicoResposta(resposta, 'Z', Bytes("0131000042" "51"));
  std::vector<uint8_t> antiga = resposta;
  DadosTransacaoSalvos salvos;
  ASSERT_EQ(RestauraCabecalhoAntigo(antiga, 0x200, salvos), kMsgOk);
  std::vector<uint8_t> outra = resposta;
  outra[kPosCodigoFuncao] = 0x30;  // not an open: its 'C' item is something else

  std::string console;
  {
    TravaPedidos t(mtxPedidos_);
    testing::internal::CaptureStdout();
    for (const auto* m : {&resposta, &antiga}) {
      auditLanvek_.GravaAudit('1', *m, 7, 3, 51, 12);
      auditLanvek_.GravaAudit('5', *m, 7, 3, 51, 12);
      auditLanvek_.MostraDumpHex(*m, 1);
    }
    console = testing::internal::GetCapturedStdout();
    auditLanvek_.GravaAudit('1', outra, 7, 3, 51, 0);
    auditLanvek_.GravaAudit('2', resposta, 7, 3, 0, 0);
  }
  const auto registros = audit_.Registros();
  ASSERT_EQ(registros.size(), 6u);
  for (size_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_FALSE(Contem(registros[i].dados, "SENHA123"));
    EXPECT_TRUE(Contem(registros[i].dados, "\x52" "C********"));
    EXPECT_EQ(registros[i].dados.size(), i < 2 ? resposta.size() : antiga.size());
  }
  EXPECT_EQ(console, Dump(registros[0].dados) + Dump(registros[2].dados));
  EXPECT_EQ(registros[4].dados, outra);
  EXPECT_EQ(registros[5].dados, intake_teste::Mascarada(resposta));  // card data masked
}

}  // namespace
}  // namespace lanvek
