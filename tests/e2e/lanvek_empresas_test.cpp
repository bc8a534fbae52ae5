// The real lanvek with the fake module as module 51, and the company files on the
// product root: terminal opens answered "Terminal Aberto" with the company block after
// the company's load, one load request per module however many terminals of a new
// company open at once, the open's copy (function code 3) to the module, the "S5" reply
// without the company file, the designed wait when no module answers, and the company's
// password never in clear in the audit file.
#include <algorithm>
#include <chrono>
#include <ctime>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"
#include "tests/comum/modulo_falso_util.h"
#include "tests/e2e/e2e_util.h"

namespace {

using e2e::kLimiteMs;
using terminal_pdv::ConexaoTerminal;

constexpr int kModulo = 51;
const std::string kSenha = "SENHA123";
const std::string kVersaoResposta = "000000040000019";
// The load wait of a company no module answers: 31 pauses of 500 ms.
constexpr int kEsperaCargaMs = 15500;
constexpr int kLimiteSemRespostaMs = 40000;

// A company file: the module's time-out 30 at 16, the password at 28, fixed texts for
// the other copied fields, a date MMDD ("1231") at 88.
std::string ConfEmpresa() {
  std::string c(688, '\0');
  c[16] = 30;
  c.replace(28, 8, kSenha);
  c.replace(36, 4, "0001");
  c.replace(40, 8, "ESTAB001");
  c.replace(56, 16, "LOJA DE TESTE   ");
  c.replace(72, 16, "RUA DO TESTE 10 ");
  c.replace(88, 4, "1231");
  c.replace(92, 8, "\x01\x00\x02\x00\x03\x00\x04\x00");
  return c;
}

std::vector<uint8_t> Abertura(const std::string& terminal, const std::string& empresa) {
  terminal_pdv::Mensagem m;
  m.versao = 0x205;
  m.classe = kClasseTransacao;
  m.funcao = kFuncAberturaTerminal;
  m.terminal = terminal;
  m.empresa = empresa;
  m.campos = {"ABERTURA"};
  return terminal_pdv::MontaMensagem(m);
}

bool PedidoCarga(const std::string& m, const std::string& empresa) {
  return m.size() >= kTamCabecalhoPdv + 14 && m[kPosCodigoFuncao] == kFuncPedidoCarga &&
         m.compare(kPosEmpresa, 8, empresa) == 0 &&
         m.compare(kTamCabecalhoPdv, 14, "SolicitaCarga;") == 0;
}

class LanvekEmpresas : public e2e::LanvekFixture {
 protected:
  void Inicia(const std::vector<std::string>& opcoes) {
    lanvek_.EscreveComunic(e2e::ComunicRedes({kModulo}));
    raiz_.Escreve("config/EMPRESA1.cnf", ConfEmpresa());
    raiz_.Escreve("config/EMPRESA3.cnf", ConfEmpresa());
    // The module first: the link finds its queue as it starts.
    ASSERT_NO_FATAL_FAILURE(IniciaModuloFalso(modulo_, kModulo, "diario.51", opcoes));
    std::string erro;
    ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;
  }
  std::string CaminhoDiario() const { return LanvekFixture::CaminhoDiario("diario.51"); }

  // The designed open reply: class 0 and the request's codes, then 'D', 'C', 'v'.
  static void EsperaTerminalAberto(const std::vector<uint8_t>& r, const std::string& terminal) {
    ASSERT_EQ(r.size(), 147u);
    EXPECT_EQ(r[kPosClasse], 0);
    EXPECT_EQ(r[kPosCodigoFuncao], kFuncAberturaTerminal);
    EXPECT_EQ(e2e::TextoDe(std::span(r).subspan(kPosTerminal, 8)), terminal);
    EXPECT_EQ(e2e::TextoDe(std::span(r).subspan(kPosEmpresa, 8)), "EMPRESA1");
    EXPECT_EQ(r[kPosTamDados] | (r[kPosTamDados + 1] << 8), 117);
    EXPECT_EQ(e2e::TextoDe(std::span(r).subspan(30, 17)), "\x10" "DTerminal Aberto");
    ASSERT_EQ(r[47], 82);
    ASSERT_EQ(r[48], 'C');
    const std::string bloco = e2e::TextoDe(std::span(r).subspan(49, 81));
    const std::string conf = ConfEmpresa();
    EXPECT_EQ(bloco.substr(0, 20), conf.substr(28, 20));
    // This year's 31 December (today's MMDD never compares above "1231").
    const std::time_t agora = std::time(nullptr);
    std::tm hoje{};
    localtime_r(&agora, &hoje);
    EXPECT_EQ(bloco.substr(20, 8), std::to_string(hoje.tm_year + 1900) + "1231");
    EXPECT_EQ(bloco.substr(28, 32), conf.substr(56, 32));
    EXPECT_EQ(bloco.substr(60, 4), "1231");
    EXPECT_EQ(bloco.substr(64, 8), conf.substr(92, 8));
    EXPECT_EQ(bloco.substr(72, 2), std::string("\x1e\x00", 2));
    EXPECT_EQ(bloco.substr(74), std::string(7, '\0'));
    EXPECT_EQ(e2e::TextoDe(std::span(r).subspan(130, 17)), "\x10" "v" + kVersaoResposta);
  }

  ProcessoTeste modulo_;  // stopped by its pid when the test ends
};

// Two terminals of a new company open at once while the module takes 1.5 seconds to
// answer the load: one load request goes out, both wait for it and both get their
// reply; the module gets each open as function code 3. The password reaches the
// terminals, never the audit file.
TEST_F(LanvekEmpresas, DoisTerminaisAbremJuntosComUmPedidoDeCarga) {
  Inicia({"carga", "demora"});
  ConexaoTerminal a, b;
  Conecta(a);
  Conecta(b);
  auto ra = std::async(std::launch::async, [&] { return Pede(a, Abertura("00000041", "EMPRESA1")); });
  auto rb = std::async(std::launch::async, [&] { return Pede(b, Abertura("00000042", "EMPRESA1")); });
  EsperaTerminalAberto(ra.get(), "00000041");
  EsperaTerminalAberto(rb.get(), "00000042");

  std::vector<std::string> pedidos;
  ASSERT_TRUE(e2e::Espera(
      [&] {
        pedidos = PedidosDiarioModulo(CaminhoDiario());
        return pedidos.size() >= 3;
      },
      kLimiteMs));
  int cargas = 0;
  std::vector<std::string> copias;
  for (const std::string& m : pedidos) {
    if (PedidoCarga(m, "EMPRESA1")) {
      ++cargas;
      EXPECT_EQ(m.substr(kPosTerminal, 8), "Lanvek01");
    } else if (m[kPosCodigoFuncao] == kFuncAberturaModulo) {
      copias.push_back(m.substr(kPosTerminal, 8));
      EXPECT_EQ(m.substr(kTamCabecalhoPdv, 9), std::string("ABERTURA\0", 9));
    }
  }
  EXPECT_EQ(cargas, 1);
  std::sort(copias.begin(), copias.end());
  EXPECT_EQ(copias, (std::vector<std::string>{"00000041", "00000042"}));

  // The company is loaded: the next open goes through at once, without a new request.
  EsperaTerminalAberto(Pede(a, Abertura("00000041", "EMPRESA1")), "00000041");
  int cargasDepois = 0;
  for (const std::string& m : PedidosDiarioModulo(CaminhoDiario())) cargasDepois += PedidoCarga(m, "EMPRESA1");
  EXPECT_EQ(cargasDepois, 1);

  // The audit file holds the replies ('1') with '*' where the password goes out, and
  // the password nowhere.
  std::vector<RegistroAuditLido> registros;
  auto abertos = [&] {
    registros = e2e::RegistrosAudit(lanvek_.DiretorioAudit());
    int n = 0;
    for (const auto& r : registros)
      n += r.tipo == '1' && e2e::TextoDe(r.dados).find("Terminal Aberto") != std::string::npos;
    return n == 3;
  };
  ASSERT_TRUE(e2e::Espera(abertos, kLimiteMs));
  for (const auto& r : registros) {
    const std::string texto = e2e::TextoDe(r.dados);
    EXPECT_EQ(texto.find(kSenha), std::string::npos) << "record " << r.tipo;
    if (r.tipo == '1' && texto.find("Terminal Aberto") != std::string::npos) {
      EXPECT_EQ(texto.substr(47, 10), "\x52" "C********");
    }
  }
}

TEST_F(LanvekEmpresas, SemArquivoDaEmpresaRecebeS5) {
  Inicia({"carga"});
  ConexaoTerminal t;
  Conecta(t);
  const e2e::RespostaLida l = e2e::LeResposta(Pede(t, Abertura("00000043", "EMPRESA2")));
  ASSERT_TRUE(l.valida);
  EXPECT_EQ(l.classe, 0xFF);
  EXPECT_EQ(l.terminal, "00000043");
  EXPECT_EQ(l.textoD, "Nao existe conf.");
  EXPECT_EQ(l.codigoH, "S5");
  // Nothing was loaded nor sent for the company.
  for (const std::string& m : PedidosDiarioModulo(CaminhoDiario())) EXPECT_NE(m.substr(kPosEmpresa, 8), "EMPRESA2");
}

// No module answers the load: the first open of the company waits the designed 15.5
// seconds and is then answered; the company counts as loaded and the next open does not
// wait again.
TEST_F(LanvekEmpresas, EmpresaSemRespostaLiberadaAposAEspera) {
  Inicia({"silencio"});
  ConexaoTerminal t;
  Conecta(t);
  const auto inicio = std::chrono::steady_clock::now();
  const std::vector<uint8_t> r = Pede(t, Abertura("00000044", "EMPRESA3"), kLimiteSemRespostaMs);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now() - inicio)
                      .count();
  const e2e::RespostaLida l = e2e::LeResposta(r);
  ASSERT_TRUE(l.valida);
  EXPECT_EQ(l.classe, 0);
  EXPECT_EQ(l.textoD, "Terminal Aberto");
  EXPECT_GE(ms, kEsperaCargaMs - 500);
  int cargas = 0;
  for (const std::string& m : PedidosDiarioModulo(CaminhoDiario())) cargas += PedidoCarga(m, "EMPRESA3");
  EXPECT_EQ(cargas, 1);

  const auto segundo = std::chrono::steady_clock::now();
  EXPECT_EQ(e2e::LeResposta(Pede(t, Abertura("00000045", "EMPRESA3"))).textoD, "Terminal Aberto");
  EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                  segundo)
                .count(),
            kEsperaCargaMs - 500);
}

}  // namespace
