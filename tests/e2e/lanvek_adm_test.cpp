// The real lanvek with the mirror log on and a fake module behind network 51: a
// version-0x300 sale whose routing field carries the store's Adm data is approved by the
// module, and the mirror log receives a kind-513 record named by the approval's NSU.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/e2e/e2e_util.h"

namespace {

using e2e::kLimiteMs;
using terminal_pdv::ConexaoTerminal;

constexpr int kModulo = 51;
constexpr uint8_t kFuncaoModuloDados = 0x40;

uint32_t U16(const std::string& s, size_t p) {
  return static_cast<uint8_t>(s[p]) | static_cast<uint8_t>(s[p + 1]) << 8;
}

class LanvekAdm : public e2e::LanvekFixture {};

TEST_F(LanvekAdm, VendaComDadosAdmViraRegistroDoEspelho) {
  lanvek_.EscreveComunic(e2e::ComunicRedes({kModulo}));
  raiz_.Escreve("config/zelto.ini", "[EspelhoLog]\r\nGeraEspelhoLog=1\r\n");
  ProcessoTeste modulo;
  IniciaModuloFalso(modulo, kModulo, "diario.51", {"carga"});
  std::string erro;
  ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;

  ConexaoTerminal t;
  Conecta(t);
  const std::vector<uint8_t> venda =
      e2e::PedidoAoModuloEmpresa(kModulo, "00000031", kFuncaoModuloDados, "VENDA", "LOJA0031",
                                 "Adm:20261217;101010;CUPOM 77;TEXTO 2;MARIA;TEXTO 4");
  ASSERT_TRUE(e2e::Espera(
      [&] { return e2e::LeResposta(Pede(t, venda)).textoD == "APROVADA"; },
      kLimiteMs))
      << e2e::LeArquivo(lanvek_.Saida());

  // The fake module approves with NSU 000042 of date 0131 on network 51 ("log").
  std::string registro;
  ASSERT_TRUE(e2e::Espera(
      [&] {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(raiz_.raiz() + "/espelho.log", ec)) {
          const std::string f = e2e::LeArquivo(e.path().string());
          for (size_t p = 0; p + 2 <= f.size() && p + U16(f, p) + 2 <= f.size(); p += U16(f, p) + 2u)
            if (U16(f, p + 2) == 513 && f.substr(p + 42, 6) == "000042") registro = f.substr(p, U16(f, p) + 2u);
        }
        return !registro.empty();
      },
      kLimiteMs))
      << e2e::LeArquivo(lanvek_.Saida());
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

}  // namespace
