// Audit records of the terminal manager, read back from the audit file the support
// library writes: caps, masking, suffixes, '|'-joined fields, the banner, the dump.
#include "terminal_manager/audit/audit_lanvek.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "basico/audit.h"
#include "basico/leitor_audit.h"
#include "terminal_manager/intake/respostas_locais.h"
#include "tests/terminal_manager/intake/intake_util.h"

namespace intake_teste {
namespace {

namespace fs = std::filesystem;

class AuditLanvekTest : public RecepcaoTest {
 protected:
  void SetUp() override {
    RecepcaoTest::SetUp();
    cfg_.AuditCompleto = false;  // the service's own start: records are cut
    versao_.BannerVersao = "Versao 4.0.0.19/TcpIp ativado corretamente...";
  }
  void TearDown() override {
    InstalaAuditLanvek(nullptr);
    FechaAudit();
    RecepcaoTest::TearDown();
  }

  void Grava(uint8_t tipo, std::span<const uint8_t> msg, IdConexao conexao, int32_t numero,
             int32_t modulo, int32_t ms) {
    TravaPedidos t(mtxPedidos_);
    auditLanvek_.GravaAudit(tipo, msg, conexao, numero, modulo, ms);
  }

  // Every record of the audit files written so far, in order.
  std::vector<RegistroAuditLido> Registros() {
    std::vector<std::string> nomes;
    for (auto& e : fs::directory_iterator(raiz_.raiz() + "/audit")) nomes.push_back(e.path());
    std::sort(nomes.begin(), nomes.end());
    std::vector<RegistroAuditLido> registros;
    for (const auto& nome : nomes) {
      LeitorAudit leitor;
      EXPECT_TRUE(leitor.Abre(nome));
      RegistroAuditLido r;
      while (leitor.Proximo(r) == ResultadoLeituraAudit::Registro) registros.push_back(r);
    }
    return registros;
  }
  static std::string Dados(const RegistroAuditLido& r) { return Texto(r.dados); }
};

std::vector<uint8_t> Mensagem300() {
  return Mensagem(1, 0x10, "00000001", "00000011", std::string(270, '5'), 0);
}

TEST_F(AuditLanvekTest, RegistroRecebidoCortadoMascaradoComSufixos) {
  const auto msg = Mensagem300();
  const auto original = msg;
  Grava('2', msg, 7, 3, 0, 0);
  cfg_.AuditCompleto = true;
  Grava('2', msg, 7, 3, 12, 0);

  const auto r = Registros();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].tipo, 0);  // the banner, before the first record
  EXPECT_EQ(Dados(r[0]), versao_.BannerVersao);

  const std::string cabecalho(msg.begin(), msg.begin() + kTamCabecalhoPdv);
  EXPECT_EQ(r[1].tipo, '2');
  EXPECT_EQ(Dados(r[1]), cabecalho + "555555" + std::string(28, '*') + "[S= 7/3; R=0]");
  EXPECT_EQ(Dados(r[2]), cabecalho + "555555" + std::string(264, '*') + "[S= 7/3; R=12]");
  EXPECT_EQ(msg, original);  // the caller's message is never masked
}

// A track whose '=' lies past the 64 bytes a '2' record keeps: masked all the same, since
// the whole message is masked before the cut.
TEST_F(AuditLanvekTest, MascaraAntesDoCorte) {
  const std::string trilha = "6062820000000001=2912101123456";
  const auto msg = Mensagem(1, 0x10, "00000001", "00000011",
                            std::string(20, 'x') + '\0' + trilha + '\0');
  Grava('2', msg, 7, 3, 0, 0);
  const auto r = Registros();
  ASSERT_EQ(r.size(), 2u);
  const std::string d = Dados(r[1]);
  EXPECT_EQ(d.substr(kTamCabecalhoPdv + 21, 13), "606282******0") << d;
}

// Secret reply items (card-data key texts, owner-password results) never reach a '1'
// record; their codes do.
TEST_F(AuditLanvekTest, ItensSigilososDaResposta) {
  std::string itens;
  const std::string q013 = "013TEXTO", hash = "0001SEGREDO";
  itens += std::string(1, static_cast<char>(q013.size() + 1)) + "Q" + q013;
  itens += std::string(1, static_cast<char>(hash.size() + 1)) + "#" + hash;
  itens += std::string("\x03" "Dok");
  const auto msg = Mensagem(0, 0x10, "00000001", "00000011", itens);
  Grava('1', msg, 7, 3, 0, 0);
  const std::string d = Dados(Registros()[1]);
  EXPECT_NE(d.find("Q013*****"), std::string::npos) << d;
  EXPECT_NE(d.find("#0001*******"), std::string::npos) << d;
  EXPECT_NE(d.find("Dok"), std::string::npos) << d;
}

TEST_F(AuditLanvekTest, RegistroEnviadoSemMascaraEOsSufixos) {
  const auto msg = Mensagem300();
  Grava('1', msg, 7, 3, 0, 0);            // cut at 112
  Grava('1', msg, kSemConexao, 0, 5, 0);  // file interface: no socket suffix
  Grava('5', msg, kSemConexao, 0, 46, 25);  // other types keep all; time suffix
  Grava('1', std::span<const uint8_t>(), 7, 3, 0, 0);  // nothing to write

  const auto r = Registros();
  ASSERT_EQ(r.size(), 4u);
  const std::string m(msg.begin(), msg.end());
  EXPECT_EQ(Dados(r[1]), m.substr(0, 112) + "[S= 7/3; R=0]");
  EXPECT_EQ(Dados(r[2]), m.substr(0, 112));
  EXPECT_EQ(r[3].tipo, '5');
  EXPECT_EQ(Dados(r[3]), m + "[T= 25]");  // not masked: no card data goes out
}

TEST_F(AuditLanvekTest, AuditDesligadoSoCalaOsRegistrosDeMensagem) {
  cfg_.AuditHabilitado = false;
  const auto msg = Mensagem300();
  Grava('2', msg, 7, 3, 0, 0);
  const std::string a = "Queue Lenta: 12/600/0";
  auditLanvek_.GravaAuditCampos('h', std::vector<CampoAudit>{{a.data(), a.size()}});
  const auto r = Registros();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[1].tipo, 'h');
  EXPECT_EQ(Dados(r[1]), a + "|");
}

TEST_F(AuditLanvekTest, MensagemGrandeCabeNoRegistro) {
  cfg_.AuditCompleto = true;
  std::vector<uint8_t> msg(70000, 'x');
  Grava('1', msg, 123456789012LL, 3, 249, 99999);
  const auto r = Registros();
  ASSERT_EQ(r.size(), 2u);
  const std::string sufixo = "[S= 123456789012/3; R=249][T= 99999]";
  EXPECT_EQ(r[1].dados.size(), kMaxDadosAudit);
  EXPECT_EQ(Dados(r[1]).substr(kMaxDadosAudit - sufixo.size()), sufixo);
}

TEST_F(AuditLanvekTest, CamposUnidosPorBarraAte2048) {
  const std::string a = "envia_msg_zelto", b = "Erro na alocacao de memoria 8 300";
  const std::string grande(2050, 'g'), c(2040, 'c');
  auditLanvek_.GravaAuditCampos('G', std::vector<CampoAudit>{{a.data(), a.size()}, {b.data(), b.size()}});
  // The field that would pass 2048 bytes with its '|' ends the record.
  auditLanvek_.GravaAuditCampos('H', std::vector<CampoAudit>{{a.data(), a.size()},
                                                              {grande.data(), grande.size()},
                                                              {b.data(), b.size()}});
  auditLanvek_.GravaAuditCampos('A', std::vector<CampoAudit>{{c.data(), c.size()}, {"1234567", 7}});
  auditLanvek_.GravaAuditCampos('A', std::vector<CampoAudit>{{c.data(), c.size()}, {"123456", 6}});
  const auto r = Registros();
  ASSERT_EQ(r.size(), 5u);
  EXPECT_EQ(Dados(r[1]), a + "|" + b + "|");
  EXPECT_EQ(Dados(r[2]), a + "|");
  EXPECT_EQ(Dados(r[3]), c + "|");                // 2041 + 8 = 2049
  EXPECT_EQ(Dados(r[4]), c + "|" + "123456|");    // 2048 exactly
}

TEST_F(AuditLanvekTest, BannerUmaVezEQuandoJaExiste) {
  versao_.BannerVersao.clear();  // the settings are read before the banner is built
  auditLanvek_.GravaAuditCampos('0', std::vector<CampoAudit>{{"Geral", 5}});
  versao_.BannerVersao = "Versao 4.0.0.19";
  auditLanvek_.GravaAuditCampos('0', std::vector<CampoAudit>{{"Rede", 4}});
  Grava('2', Mensagem300(), 7, 3, 0, 0);
  const auto r = Registros();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].tipo, '0');
  EXPECT_EQ(r[1].tipo, 0);
  EXPECT_EQ(Dados(r[1]), "Versao 4.0.0.19");
  EXPECT_EQ(r[2].tipo, '0');
  EXPECT_EQ(r[3].tipo, '2');
}

// The service's builder holds what the settings readers write before the banner exists:
// the banner is still the first record, and nothing held is lost, also when the start-up
// ends before the banner.
TEST_F(AuditLanvekTest, RetidosAteOBannerVemDepoisDele) {
  versao_.BannerVersao.clear();
  auditLanvek_.RetemAteBanner();
  auditLanvek_.GravaAuditCampos('0', std::vector<CampoAudit>{{"Geral", 5}});
  Grava('2', Mensagem300(), 7, 3, 0, 0);
  auditLanvek_.IniciaAudit();
  EXPECT_FALSE(fs::exists(raiz_.raiz() + "/audit") && !Registros().empty());
  versao_.BannerVersao = "Versao 4.0.0.19";
  auditLanvek_.BannerPronto();
  auditLanvek_.GravaAuditCampos('0', std::vector<CampoAudit>{{"Rede", 4}});
  auto r = Registros();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].tipo, 0);
  EXPECT_EQ(Dados(r[0]), "Versao 4.0.0.19");
  EXPECT_EQ(Dados(r[1]), "Geral|");
  EXPECT_EQ(r[2].tipo, '2');
  EXPECT_EQ(Dados(r[3]), "Rede|");
}

TEST_F(AuditLanvekTest, InicioQueTerminaAntesDoBannerNaoPerdeRegistros) {
  versao_.BannerVersao.clear();
  auditLanvek_.RetemAteBanner();
  auditLanvek_.GravaAuditCampos('0', std::vector<CampoAudit>{{"Geral", 5}});
  auditLanvek_.DescarregaPendentes();
  const auto r = Registros();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(Dados(r[0]), "Geral|");
}

TEST_F(AuditLanvekTest, LeitorDeConfiguracaoGravaPeloConstrutorInstalado) {
  raiz_.Escreve("config/lanvek.ini", "[Geral]\r\nPortaLanvek=4100\r\nSenhaAdm=segredo\r\n");
  InstalaAuditLanvek(&auditLanvek_);
  EXPECT_EQ(LeIniIntAudit("Geral", "PortaLanvek", 4096, kArqLanvekIni), 4100);
  char senha[32];
  LeIniStringAudit("Geral", "SenhaAdm", "", senha, sizeof senha, kArqLanvekIni);
  GravaAuditCampos('h', {{"Antes SolicitaCarga", 19}});
  const auto r = Registros();
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].tipo, 0);  // our banner: the installed builder wrote these
  EXPECT_EQ(r[1].tipo, '0');
  EXPECT_NE(Dados(r[1]).find("PortaLanvek"), std::string::npos);
  EXPECT_NE(Dados(r[1]).find("4100"), std::string::npos);
  EXPECT_EQ(Dados(r[2]).find("segredo"), std::string::npos);  // never in clear
  EXPECT_EQ(Dados(r[3]), "Antes SolicitaCarga|");
}

TEST_F(AuditLanvekTest, PrimeiraMontaRespostaAbreOAudit) {
  cfg_.AuditHabilitado = false;
  SessaoPdv sessao;
  {
    TravaPedidos t(mtxPedidos_);
    MontaResposta(*ctx_, t, 0, Mensagem300(), sessao, {});
  }
  const auto r = Registros();
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].tipo, 0);
  EXPECT_EQ(transporte_.respostas.size(), 1u);
}

// The service's dumps show the masked copy: a received message as its '2' record, a reply
// without its secret items.
TEST_F(AuditLanvekTest, DumpsMascarados) {
  const auto recebida = Mensagem(1, 0x10, "00000001", "00000011", std::string("CSEG:123") + '\0');
  const std::string q = "013SEGREDO";
  const auto resposta = Mensagem(0, 0x10, "00000001", "00000011",
                                 std::string(1, static_cast<char>(q.size() + 1)) + "Q" + q);
  testing::internal::CaptureStdout();
  auditLanvek_.MostraDumpHex(recebida, kDumpPdvParaZelto);
  auditLanvek_.MostraDumpHex(resposta, 1);
  const std::string saida = testing::internal::GetCapturedStdout();
  EXPECT_NE(saida.find("EG:***"), std::string::npos) << saida;  // the row breaks after "CS"
  EXPECT_EQ(saida.find("123"), std::string::npos) << saida;
  EXPECT_EQ(saida.find("SEGREDO"), std::string::npos) << saida;
}

std::string Dump(std::span<const uint8_t> msg, int direcao) {
  char* buf = nullptr;
  size_t tam = 0;
  std::FILE* f = open_memstream(&buf, &tam);
  EscreveDumpHex(f, msg, direcao);
  std::fclose(f);
  std::string s(buf, tam);
  std::free(buf);
  return s;
}

TEST(DumpHex, LinhasDe16Bytes) {
  std::vector<uint8_t> msg;
  for (int i = 0; i < 20; ++i) msg.push_back(static_cast<uint8_t>(0x30 + i));
  msg[1] = 0x1F;
  msg[2] = 0x7E;
  msg[3] = 0x7D;
  std::string l1 =
      "30 1f 7e 7d 34 35 36 37-38 39 3a 3b 3c 3d 3e 3f             0..}456789:;<=>?";
  std::string l2 = "40 41 42 43" + std::string(49, ' ') + "@ABC" + std::string(15, ' ');
  ASSERT_EQ(l1.size(), 76u);
  l1 += std::string(3, ' ');
  EXPECT_EQ(Dump(msg, 2), "PDV -> Zelto\n" + l1 + "\n" + l2 + "\n");
  EXPECT_EQ(Dump({}, 1), "Zelto -> PDV\n");
}

}  // namespace
}  // namespace intake_teste
