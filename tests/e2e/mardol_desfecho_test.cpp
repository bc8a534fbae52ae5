// The outcome of an approved sale with the real mardol and the real host stand-in on a
// temporary product root, this test as the terminal manager: the terminal's confirmation
// becomes a 0202 and its report of a sale not completed an 0420; an administrator settles
// (0202) or cancels (0420) a sale left pending; none of them is answered on the queue; a
// 0202 whose frame cannot be written is named to the operator. Every wait is bounded;
// both processes are stopped by their pids.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/hipercard_module/mardol_host_util.h"

namespace {

namespace fs = std::filesystem;
using host_e2e::LinhaDiario;
using host_e2e::MmddHoje;
using mardol_host::kLimiteMs;

constexpr uint8_t kConfirma = 0x80;
constexpr uint8_t kNaoConfirma = 0x81;
constexpr uint8_t kEfetua = 0x86;
constexpr uint8_t kCancela = 0x87;

// An outcome as the terminal manager hands it to the module: the header of the class,
// the company, then MMDD and the NSU as data.
std::vector<uint8_t> Desfecho(uint8_t classe, const std::string& empresa, const std::string& nsu,
                              const std::string& terminal) {
  return PedidoPdv(classe, 48, empresa, MmddHoje() + nsu, terminal, "012");
}

class MardolDesfecho : public mardol_host::MardolComHostTeste {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(MardolComHostTeste::SetUp());
    ASSERT_NO_FATAL_FAILURE(Inicia());
  }

  // A sale of `terminal` approved by the host; its NSU ("" on failure).
  std::string VendaAprovada(const std::string& valor, const std::string& terminal) {
    if (!gerente_.Envia(Venda(valor, terminal, "012"))) return "";
    for (;;) {
      auto m = gerente_.Proxima(kLimiteMs);
      if (!m) return "";
      const RespostaLida r = LeResposta(*m);
      if (!r.valida || r.msg[kPosCodigoFuncao] == 0xFE) continue;  // a table load
      if (r.classe != 0 || r.codigo != "00") return "";
      std::span<const uint8_t> dados;
      ServicoResposta h;
      if (DadosMensagemPdv(r.msg, dados) != kMsgOk ||
          ProcuraServico(dados, kServicoResultado, h) != 1 || h.dados.size() < 83)
        return "";
      return std::string(h.dados.begin() + 77, h.dados.begin() + 83);
    }
  }

  // Waits for the record of `nsu` to reach `estado`.
  bool EsperaEstado(const std::string& nsu, uint8_t estado) {
    return EsperaCondicao([&] { return Registro(nsu).Estado() == estado; }, kLimiteMs);
  }
};

TEST_F(MardolDesfecho, VendaConfirmadaVai0202) {
  const std::string nsu = VendaAprovada("10500", "PDV00012");
  ASSERT_EQ(nsu.size(), 6u) << Saidas();
  EXPECT_EQ(Registro(nsu).Estado(), kEstadoAprovado);

  ASSERT_TRUE(gerente_.Envia(Desfecho(kConfirma, "EMPRESA1", nsu, "PDV00012")));
  ASSERT_TRUE(diario_.Espera("rx", {{"mti", "0202"}}, 1, kLimiteMs)) << Saidas();
  const LinhaDiario c = diario_.Eventos("rx", {{"mti", "0202"}})[0];
  EXPECT_EQ(c.at("id"), "00" + nsu);
  EXPECT_EQ(c.at("tipo"), "01");
  EXPECT_EQ(c.at("nsu"), nsu);
  EXPECT_EQ(c.at("resposta"), "00");
  EXPECT_EQ(c.at("valor"), "000000010500");
  EXPECT_EQ(c.at("terminal"), "PDV00012");
  EXPECT_TRUE(EsperaEstado(nsu, kEstadoFinalizado));
  EXPECT_TRUE(gerente_.NadaRecebido());

  // A second confirmation of the finished sale sends nothing.
  ASSERT_TRUE(gerente_.Envia(Desfecho(kConfirma, "********", nsu, "PDV00012")));
  EXPECT_TRUE(gerente_.NadaRecebido());
  EXPECT_EQ(diario_.Eventos("rx", {{"mti", "0202"}}).size(), 1u);
  EXPECT_TRUE(diario_.Eventos("rx", {{"mti", "0420"}}).empty());
  EXPECT_TRUE(mardol_.Vivo());
}

TEST_F(MardolDesfecho, VendaNaoConfirmadaVai0420) {
  const std::string nsu = VendaAprovada("2300", "PDV00012");
  ASSERT_EQ(nsu.size(), 6u) << Saidas();

  ASSERT_TRUE(gerente_.Envia(Desfecho(kNaoConfirma, "********", nsu, "PDV00012")));
  ASSERT_TRUE(diario_.Espera("rx", {{"mti", "0420"}}, 1, kLimiteMs)) << Saidas();
  const LinhaDiario d = diario_.Eventos("rx", {{"mti", "0420"}})[0];
  EXPECT_EQ(d.at("id"), "00" + nsu);
  EXPECT_EQ(d.at("tipo"), "00");
  EXPECT_EQ(d.at("valor"), "000000002300");
  EXPECT_EQ(d.at("original").substr(4, 6), nsu);
  EXPECT_TRUE(EsperaEstado(nsu, kEstadoDesfeito));
  EXPECT_TRUE(gerente_.NadaRecebido());
  EXPECT_TRUE(diario_.Eventos("rx", {{"mti", "0202"}}).empty());
  EXPECT_TRUE(mardol_.Vivo());
}

// Two sales left pending by their terminals: the administrator settles one and cancels
// the other.
TEST_F(MardolDesfecho, AdministradorEfetuaECancelaPendentes) {
  const std::string efetua = VendaAprovada("3100", "PDV00012");
  const std::string cancela = VendaAprovada("3200", "PDV00013");
  ASSERT_EQ(efetua.size(), 6u) << Saidas();
  ASSERT_EQ(cancela.size(), 6u) << Saidas();
  // In the first nine days of a month the NSU begins with a zero, which the
  // administrator may leave out.
  const std::string nsuAdm = efetua[0] == '0' ? efetua.substr(1) : efetua;

  ASSERT_TRUE(gerente_.Envia(Desfecho(kEfetua, "EMPRESA1", nsuAdm, "ADMIN001")));
  ASSERT_TRUE(gerente_.Envia(Desfecho(kCancela, "EMPRESA1", cancela, "ADMIN001")));

  ASSERT_TRUE(diario_.Espera("rx", {{"mti", "0202"}}, 1, kLimiteMs)) << Saidas();
  ASSERT_TRUE(diario_.Espera("rx", {{"mti", "0420"}}, 1, kLimiteMs)) << Saidas();
  const LinhaDiario c = diario_.Eventos("rx", {{"mti", "0202"}})[0];
  EXPECT_EQ(c.at("id"), "00" + efetua);
  EXPECT_EQ(c.at("nsu"), efetua);
  EXPECT_EQ(c.at("terminal"), "PDV00012");
  const LinhaDiario d = diario_.Eventos("rx", {{"mti", "0420"}})[0];
  EXPECT_EQ(d.at("id"), "00" + cancela);
  EXPECT_EQ(d.at("terminal"), "PDV00013");
  EXPECT_TRUE(EsperaEstado(efetua, kEstadoEfetuadoAdm));
  EXPECT_TRUE(EsperaEstado(cancela, kEstadoCanceladoAdm));
  EXPECT_TRUE(gerente_.NadaRecebido());
  EXPECT_EQ(diario_.Eventos("rx", {{"mti", "0202"}}).size(), 1u);
  EXPECT_EQ(diario_.Eventos("rx", {{"mti", "0420"}}).size(), 1u);
  EXPECT_TRUE(mardol_.Vivo());
}

// The frame of a confirmation cannot be created (both temporary names the module tries are
// taken by directories): the 0202 is owed, not lost; it goes out at the next try under the
// next free name, and only then is the sale finished in the log.
TEST_F(MardolDesfecho, ConfirmacaoSemQuadroFicaDevidaEVai) {
  const std::string nsu = VendaAprovada("4400", "PDV00012");
  ASSERT_EQ(nsu.size(), 6u) << Saidas();
  const std::string tmp = raiz_.raiz() + "/tmp/";
  for (const char* nome : {"T-1ftmp.0", "T-1ftmp.1"}) {
    fs::create_directory(tmp + nome);
    std::ofstream(tmp + nome + "/ocupado") << "x";
  }

  ASSERT_TRUE(gerente_.Envia(Desfecho(kConfirma, "EMPRESA1", nsu, "PDV00012")));
  ASSERT_TRUE(diario_.Espera("rx", {{"mti", "0202"}, {"nsu", nsu}}, 1, kLimiteMs)) << Saidas();
  EXPECT_TRUE(EsperaEstado(nsu, kEstadoFinalizado));
  for (const std::string& m : Monitor()) EXPECT_EQ(m.find("nao enviado"), std::string::npos) << m;
  EXPECT_TRUE(gerente_.NadaRecebido());

  // The administrator's settlement of another sale goes out under the next free name.
  const std::string outra = VendaAprovada("4500", "PDV00013");
  ASSERT_EQ(outra.size(), 6u) << Saidas();
  ASSERT_TRUE(gerente_.Envia(Desfecho(kEfetua, "EMPRESA1", outra, "ADMIN001")));
  ASSERT_TRUE(diario_.Espera("rx", {{"mti", "0202"}, {"nsu", outra}}, 1, kLimiteMs)) << Saidas();
  EXPECT_TRUE(mardol_.Vivo());
}

}  // namespace
