// The real lanvek in file mode (comunic.cnf mode 1) on temporary directories, a fake
// module behind network 51, and the terminal stand-in's file mode: the request is taken
// from its file, goes to the module, and the reply comes back as the terminal's file; in
// dual-server mode a request of the secondary pair is answered there. The terminal tool's
// file mode does the same from the command line.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "standins/terminal/arquivo_pdv.h"
#include "tests/comum/modulo_falso_util.h"
#include "tests/e2e/e2e_util.h"

namespace {

using e2e::kLimiteMs;
using terminal_pdv::ArquivosTerminal;
using terminal_pdv::Leitura;

constexpr int kModulo = 51;
constexpr uint8_t kFuncaoModuloDados = 0x40;

class LanvekArquivos : public e2e::LanvekFixture {
 protected:
  void SetUp() override {
    std::vector<RegistroComunic> r;
    r.push_back(MontaRegistroComunic(kComunicInterface)
                    .Palavra(kOffModoInterface, 1)
                    .Texto(kOffPathRequisicao, kLargPathInterface, "C:\\pdv\\req")
                    .Texto(kOffPathResposta, kLargPathInterface, "C:\\resp\\x")
                    .Registro());
    r.push_back(MontaRegistroComunic(kComunicRede)
                    .Palavra(kOffRedeNumero, kModulo)
                    .Palavra(kOffRedeValor, kModulo)
                    .Registro());
    lanvek_.EscreveComunic(ImagemComunic(r));
    lanvek_.EscreveLanvekIni();
    for (const char* d : {"/pdv/secundar", "/resp/secundar"})
      std::filesystem::create_directories(raiz_.base() + d);
  }
  void TearDown() override { unsetenv("SERVIDOR_DUAL"); }

  // lanvek serves files: no port to wait for, its banner on the monitor says it is ready.
  void IniciaLanvek() {
    std::string erro;
    ASSERT_TRUE(lanvek_.IniciaProcesso(erro)) << erro;
    ASSERT_TRUE(e2e::EsperaMensagemMonitor(raiz_.raiz(), "/Arq", kLimiteMs))
        << e2e::LeArquivo(lanvek_.Saida());
  }

  ArquivosTerminal Lado(bool secundario) const {
    ArquivosTerminal a;
    a.dirRequisicao = raiz_.base() + "/pdv" + (secundario ? "/secundar" : "");
    a.dirResposta = raiz_.base() + "/resp" + (secundario ? "/secundar" : "");
    return a;
  }

  // A request of terminal `numero` to module 51 until the module's answer comes (the
  // link may still be finding its queue).
  e2e::RespostaLida PedeAteAprovar(const ArquivosTerminal& a, unsigned numero) {
    const std::vector<uint8_t> venda = e2e::PedidoAoModulo(
        kModulo, "00000" + terminal_pdv::NumeroArquivo(numero), kFuncaoModuloDados, "VENDA");
    e2e::RespostaLida lida;
    e2e::Espera(
        [&] {
          std::string erro;
          if (!terminal_pdv::EnviaPorArquivo(a, numero, venda, kLimiteMs, erro)) {
            ADD_FAILURE() << erro;
            return true;
          }
          terminal_pdv::Resposta r;
          if (terminal_pdv::RecebePorArquivo(a, numero, kLimiteMs, r) != Leitura::Quadro) return false;
          lida = e2e::LeResposta(r.mensagem);
          return lida.textoD == "APROVADA";
        },
        kLimiteMs);
    return lida;
  }
};

TEST_F(LanvekArquivos, PedidoPorArquivoVaiAoModuloERespostaVolta) {
  ProcessoTeste modulo;
  IniciaModuloFalso(modulo, kModulo, "diario.51", {"carga"});
  IniciaLanvek();
  const e2e::RespostaLida r = PedeAteAprovar(Lado(false), 12);
  EXPECT_EQ(r.textoD, "APROVADA") << e2e::LeArquivo(lanvek_.Saida());
  EXPECT_EQ(r.terminal, "00000012");
  const auto pedidos = PedidosDiarioModulo(CaminhoDiario("diario.51"));
  ASSERT_FALSE(pedidos.empty());
  EXPECT_EQ(pedidos.back().substr(4, 8), "00000012");
  // Nothing left behind: the request was taken, the reply read, no temporary file.
  for (const char* d : {"/pdv", "/resp"})
    for (const auto& e : std::filesystem::directory_iterator(raiz_.base() + d))
      EXPECT_EQ(e.path().filename(), "secundar") << e.path();
}

TEST_F(LanvekArquivos, ServidorDualRespondeNoLadoDoPedido) {
  setenv("SERVIDOR_DUAL", "1", 1);
  ProcessoTeste modulo;
  IniciaModuloFalso(modulo, kModulo, "diario.dual", {"carga"});
  IniciaLanvek();
  EXPECT_EQ(PedeAteAprovar(Lado(true), 5).terminal, "00000005") << e2e::LeArquivo(lanvek_.Saida());
  EXPECT_EQ(PedeAteAprovar(Lado(false), 6).terminal, "00000006");
}

TEST_F(LanvekArquivos, FerramentaEmModoDeArquivos) {
  ProcessoTeste modulo;
  IniciaModuloFalso(modulo, kModulo, "diario.ferramenta", {"carga"});
  IniciaLanvek();
  ASSERT_EQ(PedeAteAprovar(Lado(false), 12).textoD, "APROVADA") << e2e::LeArquivo(lanvek_.Saida());

  const std::string saida = raiz_.base() + "/terminal.txt";
  const int r = ExecutaProcesso(
      {std::string(ZELTO_BIN_DIR) + "/standins/terminal/terminal", "--dir-pedidos", raiz_.base() + "/pdv",
       "--dir-respostas", raiz_.base() + "/resp", "--versao", "0x300", "--funcao", "0x40", "--terminal",
       "00000034", "--campo", std::to_string(kModulo), "--campo", "0", "--campo", "VENDA", "--espera",
       std::to_string(kLimiteMs)},
      SaidaProcesso(saida, true, false), kLimiteMs * 2);
  const std::string texto = e2e::LeArquivo(saida);
  EXPECT_EQ(r, 0) << texto;
  EXPECT_NE(texto.find("terminal 00000034"), std::string::npos) << texto;
  EXPECT_NE(texto.find("APROVADA"), std::string::npos) << texto;
  EXPECT_NE(texto.find("enviadas 1, respostas 1"), std::string::npos) << texto;
  // The reply was taken: nothing of terminal 34 is left.
  EXPECT_FALSE(std::filesystem::exists(raiz_.base() + "/resp/req.034"));
}

}  // namespace
