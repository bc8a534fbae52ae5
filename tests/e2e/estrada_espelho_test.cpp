// The mirror log on the road of a sale: with the switch on, every write and rewrite of
// mardol's transaction log reaches the day's mirror file as a long record.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "txlog/embaralha.h"
#include "tests/e2e/estrada_util.h"

namespace {

using estrada::RespostaPdv;
using estrada::Terminal;

uint32_t U16(const std::string& s, size_t p) {
  return static_cast<uint8_t>(s[p]) | static_cast<uint8_t>(s[p + 1]) << 8;
}

// Every record of every mirror day file.
std::vector<std::string> RegistrosEspelho(const std::string& dir) {
  std::vector<std::string> r;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    const std::string f = e2e::LeArquivo(e.path().string());
    for (size_t p = 0; p + 2 <= f.size() && p + U16(f, p) + 2 <= f.size(); p += U16(f, p) + 2u)
      r.push_back(f.substr(p, U16(f, p) + 2u));
  }
  return r;
}

class EstradaEspelho : public estrada::EstradaTeste {};

TEST_F(EstradaEspelho, VendaEspelhadaComoGravacaoEDepoisRegravacao) {
  raiz_.Escreve("config/zelto.ini", "[EspelhoLog]\r\nGeraEspelhoLog=1\r\n");
  Terminal t("00000012", cenario_.empresa);
  RespostaPdv venda;
  ASSERT_NO_FATAL_FAILURE(VendeEConfirma(t, "10500", venda));
  const std::string nsu = venda.Nsu();
  ASSERT_EQ(EsperaEstado(nsu, venda.Mmdd(), kEstadoFinalizado), kEstadoFinalizado);
  auto logado = Registro(nsu, venda.Mmdd());
  ASSERT_TRUE(logado.has_value());

  // The record as stored: the card field scrambled.
  RegistroLog guardado = *logado;
  CifraCampoCartao(guardado.Bytes().subspan(57, 20));
  const std::string armazenado(guardado.Bytes().begin(), guardado.Bytes().end());

  const std::string dir = raiz_.raiz() + "/espelho.log";
  std::vector<std::string> daVenda;
  ASSERT_TRUE(e2e::Espera(
      [&] {
        daVenda.clear();
        for (const std::string& r : RegistrosEspelho(dir))
          if (r.size() == 68u + kTamRegistroLog && r.substr(62, 6) == nsu) daVenda.push_back(r);
        return daVenda.size() >= 2 && daVenda.back().substr(68) == armazenado;
      },
      estrada::kLimiteMs))
      << daVenda.size() << Saidas();
  EXPECT_EQ(U16(daVenda[0], 4), 0u);  // the sale written
  for (size_t i = 1; i < daVenda.size(); ++i) EXPECT_EQ(U16(daVenda[i], 4), 1u) << i;  // rewritten
  for (const std::string& r : daVenda) {
    EXPECT_EQ(U16(r, 2), 0x1000u);
    EXPECT_EQ(U16(r, 6), 0u);
    EXPECT_EQ(U16(r, 8), static_cast<uint32_t>(estrada::kModulo));
    EXPECT_EQ(r.substr(50, 4), venda.Mmdd());  // YYYYMMDD of the day file
    EXPECT_EQ(r.substr(54, 8), cenario_.empresa);
    EXPECT_EQ(r.find(estrada::kCartao), std::string::npos);
  }
  EXPECT_NE(armazenado.substr(57, 20), std::string(reinterpret_cast<const char*>(logado->Bytes().data()) + 57, 20));
}

}  // namespace
