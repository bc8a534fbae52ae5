// The real mardol with the real host stand-in on a temporary product root, this test as
// the terminal manager (GerenteFalso): the company's settings written, both programs
// started and stopped by their pids, the module's replies read with their items, and the
// logged records and monitor messages the test looks at. Every wait is bounded.
#pragma once
#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "txlog/contexto_log.h"
#include "txlog/leitor_log.h"
#include "txlog/registro_log.h"
#include "wire/classes_funcao.h"
#include "tests/comum/itens_util.h"
#include "tests/comum/monitor_util.h"
#include "tests/comum/processo_util.h"
#include "tests/comum/raiz_util.h"
#include "tests/hipercard_module/host_e2e_util.h"
#include "tests/hipercard_module/modulo_util.h"

namespace mardol_host {

constexpr long kLimiteMs = 20000;

// A reply as the terminal manager reads it, with its items.
struct Resposta : ItensResposta {
  uint16_t numeroTerminal = 0;
  std::vector<uint8_t> msg;  // without the number word

  uint8_t Classe() const { return msg.size() > kPosClasse ? msg[kPosClasse] : 0; }
};

class MardolComHostTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    host_e2e::EscreveConfiguracao(raiz_, conf_);
    ASSERT_TRUE(gerente_.Criada());
  }

  // The host stand-in with these rules, then mardol; waits for the module's table load
  // and its request queue. Fatal failures stop the test.
  void Inicia(const std::vector<std::string>& regras = {}) {
    std::vector<std::string> args = {std::string(ZELTO_BIN_DIR) + "/standins/host/host",
                                     "--diario", diario_.Caminho(), "--tempo-max", "90000",
                                     "--intervalo", "20"};
    for (const std::string& r : regras) {
      args.push_back("--regra");
      args.push_back(r);
    }
    std::string erro;
    ASSERT_TRUE(host_.Inicia(args, raiz_.base() + "/host.out", erro)) << erro;
    ASSERT_TRUE(diario_.Espera("inicio", {}, 1, kLimiteMs)) << raiz_.Le("../host.out");
    ASSERT_TRUE(mardol_.Inicia({std::string(ZELTO_BIN_DIR) + "/hipercard_module/mardol"},
                               raiz_.base() + "/mardol.out", erro))
        << erro;
    ASSERT_TRUE(gerente_.Proxima(kLimiteMs).has_value()) << "no table load from the module";
    ASSERT_TRUE(gerente_.AbrePedidos(kLimiteMs));
  }

  // A sale of function code 48 (card read) of the company: amount, track 2, instalments,
  // service fee.
  std::vector<uint8_t> Venda(const std::string& valor, const std::string& terminal = "PDV00012",
                             const std::string& sufixo = "012", uint8_t sequencia = 7) const {
    const std::string nul(1, '\0');
    const std::string dados =
        valor + nul + ";6062820000000001=2912101000000?" + nul + "1" + nul + "0" + nul;
    return PedidoPdv(1, 48, conf_.empresa, dados, terminal, sufixo, sequencia);
  }

  // The next reply of the module that is not one of its own table loads.
  std::optional<Resposta> ProximaResposta(long ms = kLimiteMs) {
    for (;;) {
      auto m = gerente_.Proxima(ms);
      if (!m) return std::nullopt;
      if (m->size() < 2 + kTamCabecalhoPdv) continue;
      Resposta r;
      r.numeroTerminal = static_cast<uint16_t>((*m)[0] | ((*m)[1] << 8));
      r.msg.assign(m->begin() + 2, m->end());
      if (r.msg[kPosCodigoFuncao] == kFuncCargaTabelas) continue;
      std::span<const uint8_t> dados;
      EXPECT_EQ(DadosMensagemPdv(r.msg, dados), kMsgOk);
      LeitorServicos leitor(dados);
      ServicoResposta s;
      while (leitor.Proximo(s) == 1)
        r.itens.emplace_back(static_cast<char>(s.tag), std::string(s.dados.begin(), s.dados.end()));
      return r;
    }
  }

  // The logged record of an NSU in today's file.
  RegistroLog Registro(const std::string& nsu) {
    ContextoLog log;
    EXPECT_EQ(DefineEstrLog(log, DefinicaoLog{"dat", kTamRegistroLog, 51, 57, 20}), 0);
    RegistroLog r;
    EXPECT_EQ(LeRegistroLog(log, conf_.empresa, r, nsu, host_e2e::MmddHoje()), 0) << nsu;
    return r;
  }

  // The monitor texts published under the product root.
  std::vector<std::string> Monitor() { return TextosMonitor(raiz_.raiz()); }

  // What the processes printed and journaled, the files left in tmp (with the monitor
  // texts) and in log, for a failure message.
  std::string Saidas() {
    std::string s = "host:\n" + raiz_.Le("../host.out") + "mardol:\n" + raiz_.Le("../mardol.out") +
                    "journal:\n" + raiz_.Le("../diario.txt") + "tmp:";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(raiz_.raiz() + "/tmp", ec)) {
      const std::string nome = e.path().filename().string();
      s += " " + nome;
      if (nome.rfind("arq_", 0) == 0) {
        const std::string m = raiz_.Le("tmp/" + nome);
        if (m.size() > 8) s += " (" + std::string(m.c_str() + 8) + ")";
      }
    }
    s += "\nlog:";
    for (const auto& e : std::filesystem::recursive_directory_iterator(raiz_.raiz() + "/log", ec))
      s += " " + e.path().filename().string() + "(" +
           (e.is_regular_file() ? std::to_string(e.file_size()) : std::string("d")) + ")";
    return s;
  }

  RaizTemporaria raiz_;
  host_e2e::ConfiguracaoE2e conf_;
  host_e2e::DiarioHost diario_{raiz_.base() + "/diario.txt"};
  GerenteFalso gerente_;
  ProcessoTeste host_{3000};
  ProcessoTeste mardol_{3000};
};

}  // namespace mardol_host
