// The whole road of a card sale for the end-to-end tests: a product root with one
// company (its company file, the module's HIPERCARD.INI with the establishment and the
// card range, comunic.cnf with network 51 and the host address, per-company log files),
// the host stand-in, mardol and lanvek started on it, and a terminal that opens, sells,
// confirms, does not confirm and cancels through lanvek's ports.
//
// Header only: the e2e area builds its *_test.cpp files and nothing else. Every wait is
// bounded; every process is stopped by its own pid when the fixture goes.
#pragma once
#include <signal.h>

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "txlog/contexto_log.h"
#include "txlog/leitor_log.h"
#include "txlog/registro_log.h"
#include "comunic/comunic.h"
#include "tests/comum/itens_util.h"
#include "tests/e2e/e2e_util.h"
#include "tests/hipercard_module/host_e2e_util.h"

namespace estrada {

using e2e::kLimiteMs;
using terminal_pdv::ConexaoTerminal;
using terminal_pdv::Leitura;
using terminal_pdv::TipoPorta;

constexpr int kModulo = 51;
constexpr uint8_t kClasseTransacao = 1;
constexpr uint8_t kClasseConfirmacao = 0x80;
constexpr uint8_t kClasseNaoConfirmacao = 0x81;
constexpr uint8_t kClasseConfirmacaoLocal = 0x82;     // reaches the module as 0x80
constexpr uint8_t kClasseNaoConfirmacaoLocal = 0x83;  // reaches the module as 0x81
constexpr uint8_t kFuncAbertura = 1;
constexpr uint8_t kFuncVendaCartao = 48;        // card read: amount, track 2, instalments, tax
constexpr uint8_t kFuncCancelamentoNsu = 58;    // date, NSU and network of the sale

// A Hipercard card inside the range the module announces (BIN 606282), Luhn-valid, and
// its track 2 as a reader gives it (expiry December 2029).
inline const std::string kCartao = "6062820000000003";
inline const std::string kTrilha2 = ";" + kCartao + "=2912101000000?";
inline const std::string kCartaoMascarado = "606282******0003";

// ---- The product root -------------------------------------------------------------------

struct Cenario {
  std::string empresa = "LOJA0001";
  std::string estabelecimento = "123456789012345";
  std::string enderecoHost = "00000042";
  uint16_t timeoutSegundos = 3;         // the company's time-out for host answers
  std::string bins = "606282";          // [Geral] Bins of HIPERCARD.INI
  std::vector<std::string> regrasHost;  // --regra of the host stand-in
  bool respondeDesfazimento = false;    // --responde-0420
  bool portaNac = false;                // a NAC port beside the main port
  std::vector<uint16_t> redesExtras;    // more networks, each served by its own module
  int tipoLog = kLogPorEmpresa;         // ConfLog.ini [Log] TipoLog
};

// comunic.cnf of the road: the terminal interface (TCP/IP), network 51 served by module
// 51 (lanvek), and the Hipercard network's host address on its link (mardol).
inline std::vector<uint8_t> ComunicEstrada(const Cenario& c) {
  constexpr uint16_t kLink = 7;
  constexpr uint16_t kRedeHipercardComunic = 46;
  std::vector<RegistroComunic> r;
  r.push_back(MontaRegistroComunic(kComunicInterface)
                  .Palavra(kOffModoInterface, 0)
                  .Palavra(kOffEmbaralhaAdm, 1)
                  .Registro());
  r.push_back(MontaRegistroComunic(kComunicRede)
                  .Palavra(kOffRedeNumero, kModulo)
                  .Palavra(kOffRedeValor, kModulo)
                  .Registro());
  for (uint16_t rede : c.redesExtras)
    r.push_back(MontaRegistroComunic(kComunicRede)
                    .Palavra(kOffRedeNumero, rede)
                    .Palavra(kOffRedeValor, rede)
                    .Registro());
  r.push_back(MontaRegistroComunic(kComunicHostRede)
                  .Palavra(kOffHostRede, kRedeHipercardComunic)
                  .Palavra(kOffHostLink, kLink)
                  .Texto(kOffHostEndereco, kLargHostEndereco, c.enderecoHost)
                  .Registro());
  r.push_back(MontaRegistroComunic(kComunicLink)
                  .Palavra(kOffLinkId, kLink)
                  .Palavra(kOffLinkTipo, 0)
                  .Registro());
  return ImagemComunic(r);
}

// `ConfEmpresa` of the company, 688 bytes: format word 0x200, the time-out, the option
// word the module sends to the host, a password and a validity of 30 days for the
// terminal-open block.
inline std::string ConfEmpresaEstrada(const Cenario& c) {
  host_e2e::ConfiguracaoE2e base;
  base.timeoutSegundos = c.timeoutSegundos;
  std::string b = host_e2e::ConfEmpresa(base);
  const std::string senha = "SENHA001";
  b.replace(28, senha.size(), senha);
  b[88] = '3';
  b[89] = '0';
  return b;
}

// The settings of both services on `raiz`.
inline void EscreveConfiguracao(const RaizTemporaria& raiz, const Cenario& c) {
  const std::vector<uint8_t> comunic = ComunicEstrada(c);
  raiz.Escreve("config/comunic.cnf", std::string(comunic.begin(), comunic.end()));
  raiz.Escreve("config/HIPERCARD.INI", "[Geral]\r\nCodigoEstabelecimento=" + c.estabelecimento +
                                           "\r\nBins=" + c.bins + "\r\n[Ticket]\r\nMascaraCartao=1\r\n");
  raiz.Escreve("config/" + c.empresa + ".cnf", ConfEmpresaEstrada(c));
  // One log file a day per company (or as the scenario says), from the first day of 2020.
  raiz.Escreve("config/ConfLog.ini",
               "[Log]\r\nTipoLog=" + std::to_string(c.tipoLog) + "\r\nDataInicio=01012020\r\n");
}

// ---- Terminal messages --------------------------------------------------------------------

inline std::vector<uint8_t> Mensagem(uint8_t classe, uint8_t funcao, const std::string& terminal,
                                     const std::string& empresa, std::vector<std::string> campos,
                                     int16_t campoCartao = -1) {
  terminal_pdv::Mensagem m;
  m.versao = 0x205;
  m.classe = classe;
  m.funcao = funcao;
  m.terminal = terminal;
  m.empresa = empresa;
  m.campoCartao = campoCartao;
  m.campos = std::move(campos);
  return terminal_pdv::MontaMensagem(m);
}

inline std::vector<uint8_t> Abertura(const std::string& terminal, const std::string& empresa) {
  return Mensagem(kClasseTransacao, kFuncAbertura, terminal, empresa, {});
}

// A sale with the card read: amount, track 2 (the card field), instalments, tax.
inline std::vector<uint8_t> Venda(const std::string& terminal, const std::string& empresa,
                                  const std::string& valor, const std::string& trilha = kTrilha2) {
  return Mensagem(kClasseTransacao, kFuncVendaCartao, terminal, empresa,
                  {valor, trilha, "1", "0"}, static_cast<int16_t>(valor.size() + 1));
}

// The terminal's outcome of a transaction: its 'Z' text (MMDD, NSU, network).
inline std::vector<uint8_t> Desfecho(uint8_t classe, const std::string& terminal,
                                     const std::string& empresa, const std::string& z) {
  return Mensagem(classe, 0, terminal, empresa, {z}, 0);
}

// Cancellation of a sale named by its date, NSU and network.
inline std::vector<uint8_t> CancelamentoNsu(const std::string& terminal, const std::string& empresa,
                                            const std::string& mmdd, const std::string& nsu) {
  return Mensagem(kClasseTransacao, kFuncCancelamentoNsu, terminal, empresa,
                  {mmdd + nsu + std::to_string(kModulo)}, 0);
}

// ---- Replies ------------------------------------------------------------------------------

struct RespostaPdv : ItensResposta {
  Leitura leitura = Leitura::TempoEsgotado;
  std::vector<uint8_t> mensagem;
  bool valida = false;  // a header and its items
  uint8_t classe = 0;
  uint8_t funcao = 0;
  std::string terminal;
  std::string empresa;
  uint16_t tamDados = 0;

  std::string D() const { return Item('D'); }
  std::string CodigoH() const { return Item('H').substr(0, 2); }
  // NSU and date of an approval ('Z': MMDD, NSU, network).
  std::string Z() const { return Item('Z'); }
  std::string Nsu() const { return Z().size() >= 10 ? Z().substr(4, 6) : std::string(); }
  std::string Mmdd() const { return Z().size() >= 4 ? Z().substr(0, 4) : std::string(); }
  std::string Resumo() const {
    std::string s = std::string("leitura=") + terminal_pdv::NomeLeitura(leitura) +
                    " classe=" + std::to_string(classe) + " itens:";
    for (const auto& [t, v] : itens) s += std::string(" ") + t + "[" + v + "]";
    return s;
  }
};

inline RespostaPdv LeRespostaPdv(Leitura leitura, std::vector<uint8_t> mensagem) {
  RespostaPdv r;
  r.leitura = leitura;
  r.mensagem = std::move(mensagem);
  const std::vector<uint8_t>& m = r.mensagem;
  if (leitura != Leitura::Quadro || m.size() < 30) return r;
  r.classe = m[2];
  r.funcao = m[3];
  r.terminal = e2e::TextoDe(std::span(m).subspan(4, 8));
  r.empresa = e2e::TextoDe(std::span(m).subspan(20, 8));
  r.tamDados = static_cast<uint16_t>(m[28] | (m[29] << 8));
  std::vector<terminal_pdv::Item> itens;
  r.valida = terminal_pdv::LeItens(m, itens);
  for (const terminal_pdv::Item& i : itens)
    r.itens.emplace_back(i.tag, e2e::TextoDe(i.dados));
  return r;
}

// One terminal on one connection of lanvek.
class Terminal {
 public:
  Terminal(std::string codigo, std::string empresa, TipoPorta tipo = TipoPorta::Principal)
      : codigo_(std::move(codigo)), empresa_(std::move(empresa)), conexao_(tipo) {}

  const std::string& codigo() const { return codigo_; }
  const std::string& empresa() const { return empresa_; }
  ConexaoTerminal& conexao() { return conexao_; }

  bool Conecta(uint16_t porta, std::string& erro) {
    return conexao_.Conecta("127.0.0.1", porta, kLimiteMs, erro) == 0;
  }

  // Sends a message and reads one reply frame (a NAC keep-alive is passed over).
  RespostaPdv Pede(const std::vector<uint8_t>& msg, int ms = kLimiteMs) {
    if (!conexao_.EnviaMensagem(msg)) return LeRespostaPdv(Leitura::Fechada, {});
    return Recebe(ms);
  }
  RespostaPdv Recebe(int ms = kLimiteMs) {
    terminal_pdv::Resposta r;
    Leitura l;
    do l = conexao_.RecebeQuadro(r, ms);
    while (l == Leitura::KeepAlive);
    return LeRespostaPdv(l, r.mensagem);
  }

  RespostaPdv Abre() { return Pede(Abertura(codigo_, empresa_)); }
  RespostaPdv Vende(const std::string& valor, const std::string& trilha = kTrilha2) {
    return Pede(Venda(codigo_, empresa_, valor, trilha));
  }
  // Confirmation / non-completion with the local acknowledgement (the terminal's header
  // comes back at once with data length 0).
  RespostaPdv Confirma(const std::string& z) {
    return Pede(Desfecho(kClasseConfirmacaoLocal, codigo_, empresa_, z));
  }
  RespostaPdv NaoConfirma(const std::string& z) {
    return Pede(Desfecho(kClasseNaoConfirmacaoLocal, codigo_, empresa_, z));
  }
  RespostaPdv Cancela(const std::string& mmdd, const std::string& nsu) {
    return Pede(CancelamentoNsu(codigo_, empresa_, mmdd, nsu));
  }

 private:
  std::string codigo_;
  std::string empresa_;
  ConexaoTerminal conexao_;
};

// ---- The fixture ---------------------------------------------------------------------------

using host_e2e::MmddHoje;

inline int Ocorrencias(const std::string& texto, const std::string& parte) {
  int n = 0;
  for (size_t p = texto.find(parte); p != std::string::npos; p = texto.find(parte, p + 1)) ++n;
  return n;
}

// The three programs on a fresh product root. A test sets `cenario_` (SetUp of its own,
// before Inicia) and calls Inicia.
class EstradaTeste : public ::testing::Test {
 protected:
  void TearDown() override {
    mardol_.Para();
    host_.Para();
    for (const std::string& saida : {SaidaMardol(), SaidaHost()}) {
      const std::string texto = e2e::LeArquivo(saida);
      if (e2e::RelatorioSanitizer(texto)) ADD_FAILURE() << saida << ":\n" << texto;
    }
  }

  std::string SaidaMardol() const { return raiz_.base() + "/mardol.out"; }
  std::string SaidaHost() const { return raiz_.base() + "/host.out"; }
  std::string Mardol() const { return std::string(ZELTO_BIN_DIR) + "/hipercard_module/mardol"; }
  std::string Host() const { return std::string(ZELTO_BIN_DIR) + "/standins/host/host"; }

  // Settings, host stand-in, lanvek and mardol; returns once lanvek serves and its link to
  // mardol is open. Fatal failures stop the test.
  void Inicia() {
    EscreveConfiguracao(raiz_, cenario_);
    const std::vector<uint16_t> portas = e2e::PortasLivres(2);
    ASSERT_EQ(portas.size(), 2u);
    portaNac_ = cenario_.portaNac ? portas[1] : 0;
    lanvek_.EscreveLanvekIni(
        portaNac_ != 0 ? "[InterfaceTerminal]\r\nNAC=" + std::to_string(portaNac_) + "\r\n" : "",
        portas[0]);

    std::vector<std::string> args = {Host(), "--diario", diario_.Caminho(), "--intervalo", "20",
                                     "--tempo-max", "240000"};
    if (cenario_.respondeDesfazimento) args.push_back("--responde-0420");
    for (const std::string& r : cenario_.regrasHost) {
      args.push_back("--regra");
      args.push_back(r);
    }
    std::string erro;
    ASSERT_TRUE(host_.Inicia(args, SaidaHost(), erro)) << erro;
    ASSERT_TRUE(diario_.Espera("inicio", {}, 1, kLimiteMs)) << e2e::LeArquivo(SaidaHost());

    ASSERT_TRUE(lanvek_.Inicia(erro)) << erro;
    if (portaNac_ != 0) {
      ASSERT_TRUE(lanvek_.AguardaPorta(portaNac_)) << Saidas();
    }
    ASSERT_NO_FATAL_FAILURE(IniciaMardol());
  }

  // Starts mardol and waits until it has started up and lanvek's link to it is open: on
  // the first start, lanvek has read mardol's table load (its reader only reads once the
  // link is connected) and dumped the ranges of every company; after a restart, lanvek's
  // reconnection (begun by a failed write) has announced itself.
  void IniciaMardol(bool reinicio = false) {
    const int dumps = DumpsTodasEmpresas();
    const int reconexoes = MensagensMonitor("Lanvek", "Queue reconectada...");
    const int ativacoes = MensagensMonitor("Mardol", "ativado corretamente");
    std::string erro;
    ASSERT_TRUE(mardol_.Inicia({Mardol()}, SaidaMardol(), erro)) << erro;
    ASSERT_TRUE(e2e::Espera(
        [&] {
          if (!mardol_.Vivo()) return true;
          if (MensagensMonitor("Mardol", "ativado corretamente") <= ativacoes) return false;
          return reinicio ? MensagensMonitor("Lanvek", "Queue reconectada...") > reconexoes
                          : DumpsTodasEmpresas() > dumps;
        },
        kLimiteMs))
        << Saidas();
    ASSERT_TRUE(mardol_.Vivo()) << Saidas();
  }

  // Published monitor messages of `programa` that hold `parte`.
  int MensagensMonitor(const std::string& programa, const std::string& parte) const {
    int n = 0;
    for (const e2e::MensagemMonitor& m : e2e::MensagensMonitor(raiz_.raiz()))
      if (m.programa == programa && m.texto.find(parte) != std::string::npos) ++n;
    return n;
  }

  // Dumps of lanvek's table of ranges for every company ("********"), one header line per
  // list in each.
  int DumpsTodasEmpresas() const {
    int n = 0;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(raiz_.raiz() + "/audit", ec))
      if (e.path().filename().string().rfind("ranges-********-", 0) == 0)
        n += Ocorrencias(e2e::LeArquivo(e.path().string()), "--- ");
    return n;
  }

  // Ends mardol at once (SIGKILL): no chance to finish what it holds.
  void MataMardol() {
    if (mardol_.pid() > 0) kill(mardol_.pid(), SIGKILL);
    EXPECT_GE(mardol_.EsperaFim(kLimiteMs), 0);
  }

  // A terminal of the scenario's company, connected to the main port (or `porta`).
  void Conecta(Terminal& t, uint16_t porta = 0) {
    std::string erro;
    ASSERT_TRUE(t.Conecta(porta != 0 ? porta : lanvek_.porta(), erro)) << erro;
  }

  // Terminal open, answered by lanvek once the company is loaded.
  void AbreTerminal(Terminal& t) {
    const RespostaPdv r = t.Abre();
    ASSERT_EQ(r.leitura, Leitura::Quadro) << Saidas();
    ASSERT_EQ(r.classe, 0) << r.Resumo();
    ASSERT_EQ(r.D(), "Terminal Aberto") << r.Resumo();
  }

  // An approved sale: the reply checked and returned.
  RespostaPdv VendaAprovada(Terminal& t, const std::string& valor) {
    RespostaPdv r = t.Vende(valor);
    EXPECT_EQ(r.leitura, Leitura::Quadro) << Saidas();
    EXPECT_EQ(r.classe, 0) << r.Resumo();
    EXPECT_EQ(r.D(), "Aprovado        ") << r.Resumo();
    EXPECT_EQ(r.CodigoH(), "00") << r.Resumo();
    EXPECT_EQ(r.Nsu().size(), 6u) << r.Resumo();
    return r;
  }

  // Services up, the terminal connected and open, a sale of `valor` approved and its
  // confirmation taken by the host. Fatal failures stop the test.
  void VendeEConfirma(Terminal& t, const std::string& valor, RespostaPdv& venda) {
    ASSERT_NO_FATAL_FAILURE(Inicia());
    ASSERT_NO_FATAL_FAILURE(Conecta(t));
    ASSERT_NO_FATAL_FAILURE(AbreTerminal(t));
    venda = VendaAprovada(t, valor);
    ASSERT_FALSE(venda.Nsu().empty());
    t.Confirma(venda.Z());
    ASSERT_TRUE(EsperaEvento("rx", {{"mti", "0202"}, {"nsu", venda.Nsu()}})) << Saidas();
  }

  // The logged record of an NSU, read with the log reader under the root's settings.
  std::optional<RegistroLog> Registro(const std::string& nsu, const std::string& mmdd) {
    ContextoLog log;
    if (DefineEstrLog(log, DefinicaoLog{"dat", kTamRegistroLog, kModulo, 57, 20}) != 0)
      return std::nullopt;
    RegistroLog r;
    if (LeRegistroLog(log, cenario_.empresa, r, nsu, mmdd) != 0) return std::nullopt;
    return r;
  }
  // Waits until the record is in `estado`; its last state (or -1 when unreadable).
  int EsperaEstado(const std::string& nsu, const std::string& mmdd, int estado) {
    int ultimo = -1;
    e2e::Espera(
        [&] {
          const auto r = Registro(nsu, mmdd);
          ultimo = r ? r->Estado() : -1;
          return ultimo == estado;
        },
        kLimiteMs);
    return ultimo;
  }

  // The day file of the company under the per-company log type.
  std::string ArquivoLogEmpresa(const std::string& mmdd) const {
    return raiz_.raiz() + "/log/Empresas/" + cenario_.empresa + "/LOG_" + mmdd + ".dat";
  }

  // Journal lines of the host stand-in.
  std::vector<host_e2e::LinhaDiario> Eventos(const std::string& ev,
                                             const std::map<std::string, std::string>& f = {}) {
    return diario_.Eventos(ev, f);
  }
  bool EsperaEvento(const std::string& ev, const std::map<std::string, std::string>& f,
                    size_t n = 1) {
    return diario_.Espera(ev, f, n, kLimiteMs);
  }

  // What the programs printed and published, for a failure message.
  std::string Saidas() const {
    std::string s = "lanvek:\n" + e2e::LeArquivo(lanvek_.Saida()) + "\nmardol:\n" +
                    e2e::LeArquivo(SaidaMardol()) + "\nhost:\n" + e2e::LeArquivo(SaidaHost()) +
                    "\njournal:\n" + e2e::LeArquivo(diario_.Caminho()) + "\nmonitor:";
    for (const e2e::MensagemMonitor& m : e2e::MensagensMonitor(raiz_.raiz()))
      s += "\n  " + m.programa + ": " + m.texto;
    return s;
  }

  RaizTemporaria raiz_;
  Cenario cenario_;
  host_e2e::DiarioHost diario_{raiz_.base() + "/diario.txt"};
  e2e::LanvekTeste lanvek_{raiz_};
  ProcessoTeste host_;
  ProcessoTeste mardol_;
  uint16_t portaNac_ = 0;
};

}  // namespace estrada
