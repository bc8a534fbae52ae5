// Fixture of the card-query and repeated-card tests: the real intake on a temporary root
// (working directory its bin/), whose card context decides on a BIN context with stand-in
// links, and modules that record what is sent to them.
#pragma once
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "terminal_manager/cards/contexto_cartoes.h"
#include "tests/terminal_manager/bin/bin_util.h"
#include "tests/terminal_manager/intake/intake_util.h"
#include "tests/terminal_manager/links/modulos_parados.h"

namespace consulta_teste {

using intake_teste::Resposta;

// The per-network tables of the service hold 0-249: a number outside is a fault of the
// caller, whatever a decision or a plug-in answered.
class ModulosFalsos : public ModulosParados {
 public:
  bool ModuloAtivo(int m) override { return Na(m) && ativos.count(m) > 0; }
  bool ModuloConectado(int m) override { return Na(m) && conectados.count(m) > 0; }
  int TabRedeModulo(int rede) override {
    Na(rede);
    auto it = redes.find(rede);
    return it == redes.end() ? 251 : it->second;
  }
  bool TestaFlagModulo(int m, uint32_t bits) override {
    Na(m);
    auto it = flags.find(m);
    return it != flags.end() && (it->second & bits) != 0;
  }
  int EnviaMsgZelto(ContextoRecepcao&, const TravaPedidos&, int m, std::vector<uint8_t>& msg,
                    SessaoPdv*, bool) override {
    Na(m);
    enviados.push_back({m, msg});
    return conectados.count(m) > 0 ? 1 : 0;
  }
  std::set<int> ativos, conectados;
  std::map<int, int> redes;
  std::map<int, uint32_t> flags;
  std::vector<std::pair<int, std::vector<uint8_t>>> enviados;

 private:
  static bool Na(int m) {
    EXPECT_TRUE(m >= 0 && m <= 249) << "table asked about " << m;
    return true;
  }
};

class ConsultaTeste : public intake_teste::RecepcaoTest {
 protected:
  void SetUp() override {
    intake_teste::RecepcaoTest::SetUp();
    ctx_->cartoes = &cartoes_;
    bins_.modulos = &modulos_;
    LigaModulos();
  }

  // Network `rede` served by the module of the same number, linked and connected.
  void Liga(int rede) {
    modulos_.ativos.insert(rede);
    modulos_.conectados.insert(rede);
    modulos_.redes[rede] = rede;
  }

  // A request of class 1 from terminal "00000011" of company "LOJA0001" with its data
  // fields (each followed by a NUL); the reply, or none.
  std::optional<Resposta> Pede(uint8_t funcao, std::vector<std::string> campos,
                               uint16_t versao = kVersao0205, int16_t campoCartao = -1) {
    std::string dados;
    for (const std::string& c : campos) dados += c + std::string(1, '\0');
    transporte_.respostas.clear();
    ultimo_ = pdv_teste::Mensagem(kClasseTransacao, funcao, "LOJA0001", "00000011", dados,
                                  campoCartao, versao);
    Recebe(ultimo_);
    if (transporte_.respostas.empty()) return std::nullopt;
    EXPECT_EQ(transporte_.respostas.size(), 1u);
    return transporte_.respostas.back();
  }

  ContextoBins bins_{cfg_};
  ModulosFalsos modulos_;
  ContextoCartoes cartoes_{cfg_, bins_, modulos_};
  intake_teste::DiretorioDoServico cwd_{raiz_.raiz()};
  std::vector<uint8_t> ultimo_;  // the last request sent
};

constexpr uint8_t kConsulta = 0x15;
const std::string kChave = "ABCDEF0123456789AB";  // 18 characters

// Networks 4 and 5 linked and connected, their card queries answered here (network 4's
// working key in the working INI).
class ConsultaRedes45 : public ConsultaTeste {
 protected:
  void SetUp() override {
    ConsultaTeste::SetUp();
    Liga(4);
    Liga(5);
    cfg_.VersaoRedecard = true;  // network 5's module leaves card queries to us
    raiz_.Escreve("tmp/___wk___.ini", "[LOJA0001]\r\nVisanet=" + kChave + "\r\n");
  }
  static void Recusada(const std::optional<Resposta>& r, const char* texto) {
    ASSERT_TRUE(r.has_value()) << texto;
    EXPECT_EQ(r->classe(), kClasseTransacao) << texto;
    EXPECT_EQ(r->TextoD(), texto);
    EXPECT_EQ(r->CodigoH(), "S1") << texto;
  }
};

}  // namespace consulta_teste
