// The real lanvek with the mirror log on and a fake module behind network 51: a
// version-0x300 sale whose routing field carries the store's Adm data is approved by the
// module, and the mirror log receives a kind-513 record named by the approval's NSU; a
// confirmation with Adm data gives one named by its own NSU, and the Adm data a terminal
// sends on its own (0x55) a kind-512 record and an empty class-0 reply.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/comum/modulo_falso_util.h"
#include "tests/e2e/e2e_util.h"

namespace {

using e2e::kLimiteMs;
using terminal_pdv::ConexaoTerminal;

constexpr int kModulo = 51;
constexpr uint8_t kFuncaoModuloDados = 0x40;
const std::string kAdm = "Adm:20261217;101010;CUPOM 77;TEXTO 2;MARIA;TEXTO 4";

uint32_t U16(const std::string& s, size_t p) {
  return static_cast<uint8_t>(s[p]) | static_cast<uint8_t>(s[p + 1]) << 8;
}

class LanvekAdm : public e2e::LanvekFixture {
 protected:
  // lanvek with the mirror log on and the fake module, its link up (a sale approved on
  // `t`).
  void IniciaEVende(ProcessoTeste& modulo, ConexaoTerminal& t) {
    lanvek_.EscreveComunic(e2e::ComunicRedes({kModulo}));
    raiz_.Escreve("config/zelto.ini", "[EspelhoLog]\r\nGeraEspelhoLog=1\r\n");
    IniciaModuloFalso(modulo, kModulo, "diario.51", {"carga"});
    std::string erro;
    ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;
    Conecta(t);
    const std::vector<uint8_t> venda = e2e::PedidoAoModuloEmpresa(kModulo, "00000031", kFuncaoModuloDados,
                                                                  "VENDA", "LOJA0031", kAdm);
    ASSERT_TRUE(e2e::Espera([&] { return e2e::LeResposta(Pede(t, venda)).textoD == "APROVADA"; }, kLimiteMs))
        << e2e::LeArquivo(lanvek_.Saida());
  }

  // The first mirror record of `kind` whose identifier is `id` (empty until it is there).
  std::string Registro(uint16_t kind, const std::string& id) {
    std::string registro;
    e2e::Espera(
        [&] {
          std::error_code ec;
          for (const auto& e : std::filesystem::directory_iterator(raiz_.raiz() + "/espelho.log", ec)) {
            const std::string f = e2e::LeArquivo(e.path().string());
            for (size_t p = 0; p + 2 <= f.size() && p + U16(f, p) + 2 <= f.size(); p += U16(f, p) + 2u)
              if (U16(f, p + 2) == kind && f.substr(p + 42, 6) == id) registro = f.substr(p, U16(f, p) + 2u);
          }
          return !registro.empty();
        },
        kLimiteMs);
    return registro;
  }
};

TEST_F(LanvekAdm, VendaComDadosAdmViraRegistroDoEspelho) {
  ProcessoTeste modulo;
  ConexaoTerminal t;
  IniciaEVende(modulo, t);

  // The fake module approves with NSU 000042 of date 0131 on network 51 ("log").
  const std::string registro = Registro(513, "000042");
  ASSERT_FALSE(registro.empty()) << e2e::LeArquivo(lanvek_.Saida());
  const std::string d = registro.substr(48);
  ASSERT_EQ(d.size(), 116u);
  EXPECT_EQ(d.substr(0, 16), "LOJA003100000031");
  EXPECT_EQ(U16(d, 16), static_cast<uint32_t>(kModulo));
  EXPECT_EQ(d.substr(20, 10), "0131777777");
  EXPECT_EQ(d.substr(30, 4), std::string("\x7f\x00\x00\x01", 4));
  EXPECT_EQ(d.substr(34, 14), "20261217101010");
  EXPECT_EQ(d.substr(48, 8), "CUPOM 77");
  EXPECT_EQ(d.substr(61, 5), "MARIA");
  EXPECT_EQ(d.substr(82, 7), "TEXTO 4");
  EXPECT_EQ(d.substr(103, 7), "TEXTO 2");
}

TEST_F(LanvekAdm, ConfirmacaoEDadosAdmDoTerminalViramRegistros) {
  ProcessoTeste modulo;
  ConexaoTerminal t;
  IniciaEVende(modulo, t);

  terminal_pdv::Mensagem m;
  m.versao = 0x300;
  m.classe = 0x80;
  m.funcao = kFuncaoModuloDados;
  m.terminal = "00000031";
  m.empresa = "LOJA0031";
  m.campos = {std::to_string(kModulo), kAdm, "0131000099" "51"};
  ASSERT_TRUE(t.EnviaMensagem(terminal_pdv::MontaMensagem(m)));
  const std::string confirmacao = Registro(513, "000099");
  ASSERT_FALSE(confirmacao.empty()) << e2e::LeArquivo(lanvek_.Saida());
  EXPECT_EQ(confirmacao.substr(48 + 16, 4), std::string("\x33\x00\x00\x00", 4));
  EXPECT_EQ(confirmacao.substr(48 + 20, 10), "0131000000");
  EXPECT_EQ(confirmacao.substr(48 + 61, 5), "MARIA");
  // The module had the confirmation without its routing fields.
  EXPECT_TRUE(e2e::Espera(
      [&] {
        const auto pedidos = PedidosDiarioModulo(CaminhoDiario("diario.51"));
        return !pedidos.empty() && pedidos.back().size() >= 42 && pedidos.back().substr(30, 12) == "013100009951";
      },
      kLimiteMs));

  m.classe = 1;
  m.funcao = 0x55;
  m.campos = {"0", kAdm, "0", "NF123", "2", "7", "ABC"};
  terminal_pdv::Resposta r;
  ASSERT_TRUE(t.EnviaMensagem(terminal_pdv::MontaMensagem(m)));
  // The module answers the confirmation too: the 0x55 reply is the one of class 0.
  ASSERT_TRUE(e2e::Espera(
      [&] { return t.RecebeQuadro(r, kLimiteMs) == terminal_pdv::Leitura::Quadro && r.mensagem[2] == 0; },
      kLimiteMs));
  EXPECT_EQ(r.mensagem.size(), 30u);
  const std::string adm = Registro(512, "000000");
  ASSERT_EQ(adm.size(), 48u + 584) << e2e::LeArquivo(lanvek_.Saida());
  EXPECT_EQ(adm.substr(48 + 2, 30), "LOJA00310000003120261217101010");
  EXPECT_EQ(adm.substr(48 + 87, 15), "0000000000NF123");
  EXPECT_EQ(U16(adm, 48 + 102), 2u);
  EXPECT_EQ(adm.substr(48 + 104, 30), "000000000000007000000000000ABC");
}

}  // namespace
