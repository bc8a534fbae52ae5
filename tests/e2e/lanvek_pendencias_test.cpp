// The real lanvek on a temporary root with a fake module behind network 51, and files
// dropped into its pending directory as the outside program must drop them (written
// under a ".tmp" name, then renamed): what reaches the module, what is deleted, what
// stays, and the audit records.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basico/mascara_cartao.h"
#include "terminal_manager/cards/dados_cartao.h"
#include "tests/e2e/e2e_util.h"

namespace {

namespace fs = std::filesystem;
using e2e::kLimiteMs;
using terminal_pdv::ConexaoTerminal;

constexpr int kModulo = 51;
constexpr const char* kCartao = "4012888888881881";

// A request of function group 0x40 (version 0x205: sent as it is) that the dispatch gives
// to the module its first field names; `dados` follows, and the card field points at
// the card number.
std::vector<uint8_t> Pedido(int modulo, const std::string& terminal, const std::string& dados = "") {
  terminal_pdv::Mensagem m;
  m.versao = 0x205;
  m.classe = 1;
  m.funcao = 0x40;
  m.terminal = terminal;
  m.empresa = "00000001";
  m.campos = {std::to_string(modulo), kCartao};
  if (!dados.empty()) m.campos.push_back(dados);
  m.campoCartao = static_cast<int16_t>(std::to_string(modulo).size() + 1);
  return terminal_pdv::MontaMensagem(m);
}

class LanvekPendencias : public e2e::LanvekFixture {
 protected:
  std::string Diretorio() const { return raiz_.raiz() + "/pendencia"; }

  void Inicia(bool comDiretorio) {
    if (comDiretorio) fs::create_directories(Diretorio());
    lanvek_.EscreveComunic(e2e::ComunicRedes({kModulo}));
    IniciaModuloFalso(modulo_, kModulo, "diario.51", {"carga"});
    std::string erro;
    ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;
    // The module's link is up once a terminal's request comes back approved.
    ConexaoTerminal t;
    Conecta(t);
    ASSERT_TRUE(e2e::Espera(
        [&] { return e2e::LeResposta(Pede(t, Pedido(kModulo, "00000099"))).textoD == "APROVADA"; },
        kLimiteMs))
        << e2e::LeArquivo(lanvek_.Saida());
  }

  void Escreve(const std::string& nome, const std::vector<uint8_t>& conteudo) {
    std::ofstream(Diretorio() + "/" + nome, std::ios::binary)
        .write(reinterpret_cast<const char*>(conteudo.data()), static_cast<std::streamsize>(conteudo.size()));
  }
  // Dropped: whole under a name the poller passes over, then renamed.
  void Deposita(const std::string& nome, const std::vector<uint8_t>& conteudo) {
    const std::string temporario = "deposito.tmp";
    Escreve(temporario, conteudo);
    fs::rename(Diretorio() + "/" + temporario, Diretorio() + "/" + nome);
  }
  bool Existe(const std::string& nome) const { return fs::exists(Diretorio() + "/" + nome); }

  // The requests the fake module received, in order.
  std::vector<std::vector<uint8_t>> Diario() const {
    const std::string d = e2e::LeArquivo(CaminhoDiario("diario.51"));
    std::vector<std::vector<uint8_t>> v;
    for (size_t p = 0; p + 4 <= d.size();) {
      size_t n = 0;
      for (int i = 0; i < 4; ++i) n |= static_cast<size_t>(static_cast<uint8_t>(d[p + i])) << (8 * i);
      if (p + 4 + n > d.size()) break;
      v.emplace_back(d.begin() + static_cast<std::ptrdiff_t>(p + 4),
                     d.begin() + static_cast<std::ptrdiff_t>(p + 4 + n));
      p += 4 + n;
    }
    return v;
  }
  bool Recebeu(const std::vector<uint8_t>& msg) const {
    for (const auto& m : Diario())
      if (m == msg) return true;
    return false;
  }

  ProcessoTeste modulo_;
};

TEST_F(LanvekPendencias, ArquivoChegaAoModuloESaiComRegistroP) {
  ASSERT_NO_FATAL_FAILURE(Inicia(true));
  const std::vector<uint8_t> venda = Pedido(kModulo, "00000031", "PENDENTE");
  Deposita("venda", venda);
  ASSERT_TRUE(e2e::Espera([&] { return Recebeu(venda) && !Existe("venda"); }, kLimiteMs))
      << e2e::LeArquivo(lanvek_.Saida());

  // No module behind 52: recorded 'p', deleted, never sent.
  const size_t recebidos = Diario().size();
  const std::vector<uint8_t> semModulo = Pedido(52, "00000032");
  Deposita("sem_modulo", semModulo);
  ASSERT_TRUE(e2e::Espera([&] { return !Existe("sem_modulo"); }, kLimiteMs));
  EXPECT_EQ(Diario().size(), recebidos);

  std::vector<uint8_t> mascarada = venda, mascaradaSemModulo = semModulo;
  MascaraAuditPdv(mascarada);
  MascaraAuditPdv(mascaradaSemModulo);
  const auto p = Registros('P');
  ASSERT_EQ(p.size(), 1u);
  EXPECT_EQ(p[0].dados, mascarada);
  EXPECT_FALSE(TemCartaoEmClaro(p[0].dados));
  const auto d = Registros('p');
  ASSERT_EQ(d.size(), 1u);
  EXPECT_EQ(d[0].dados, mascaradaSemModulo);
}

// ".tmp" names wait; a short file, first in the directory's order, waits without holding
// up the files after it; a long file gives its first 1,024 bytes.
TEST_F(LanvekPendencias, NomesArquivoCurtoEArquivoLongo) {
  ASSERT_NO_FATAL_FAILURE(Inicia(true));
  const std::vector<uint8_t> a = Pedido(kModulo, "00000041"), b = Pedido(kModulo, "00000042"),
                             c = Pedido(kModulo, "00000043"), d = Pedido(kModulo, "00000044");
  // 30 + 994 bytes of data, then 976 bytes of no message.
  std::vector<uint8_t> longo = Pedido(kModulo, "00000045", std::string(994 - 21, 'L'));
  ASSERT_EQ(longo.size(), 1024u);
  std::vector<uint8_t> arquivoLongo = longo;
  arquivoLongo.resize(2000, 'Z');

  Escreve("a.tmp", a);
  Escreve("b.TMP", b);
  Deposita("0curto", std::vector<uint8_t>(20, '0'));
  Deposita("c.tmp.x", c);
  Deposita("d", d);
  Deposita("e.longo", arquivoLongo);
  ASSERT_TRUE(e2e::Espera(
      [&] {
        return Recebeu(c) && Recebeu(d) && Recebeu(longo) && !Existe("c.tmp.x") && !Existe("d") &&
               !Existe("e.longo");
      },
      kLimiteMs))
      << e2e::LeArquivo(lanvek_.Saida());
  EXPECT_TRUE(Existe("a.tmp"));
  EXPECT_TRUE(Existe("b.TMP"));
  EXPECT_TRUE(Existe("0curto"));
  EXPECT_FALSE(Recebeu(a));
  EXPECT_FALSE(Recebeu(b));
}

// Without its directory the poller ends; the service goes on serving its terminals.
TEST_F(LanvekPendencias, SemDiretorioOServicoSegue) {
  ASSERT_NO_FATAL_FAILURE(Inicia(false));
  ConexaoTerminal t;
  Conecta(t);
  EXPECT_EQ(e2e::LeResposta(Pede(t, Pedido(kModulo, "00000051"))).textoD, "APROVADA");
  EXPECT_TRUE(lanvek_.processo().Vivo());
}

}  // namespace
