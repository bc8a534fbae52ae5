// The report file's FTP upload against a real FTP server on loopback (Debian's pyftpdlib,
// or a handler variant of it), started and stopped by its pid.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "report/log/envio_ftp.h"
#include "report/log/execucao_listagem.h"
#include "tests/comum/processo_util.h"
#include "tests/e2e/e2e_util.h"

namespace {

namespace fs = std::filesystem;

constexpr char kPython[] = "/usr/bin/python3";  // Debian's, where python3-pyftpdlib lies
constexpr char kUsuario[] = "U";
// A marker: found in nothing the upload writes or shows.
constexpr char kSenha[] = "Marca9Senha7Qz";
constexpr char kDataLog[] = "05/11/2024";

// The boxes shown, and whether the panel was up when each came.
class PainelFalso : public PainelEnvio {
 public:
  void MostraEnviando() override {
    ++mostrou;
    visivel = true;
  }
  void EscondeEnviando() override {
    ++escondeu;
    visivel = false;
  }
  int mostrou = 0, escondeu = 0;
  bool visivel = false;
};

class CaixasGravadas : public Dialogos {
 public:
  explicit CaixasGravadas(const PainelFalso& p) : painel_(p) {}
  RespostaDialogo Mensagem(const CaixaMensagem& c) override {
    caixas.push_back(c);
    painelNaCaixa.push_back(painel_.visivel);
    return RespostaDialogo::Ok;
  }
  std::vector<CaixaMensagem> caixas;
  std::vector<bool> painelNaCaixa;

 private:
  const PainelFalso& painel_;
};

enum class Variante { Gravavel, SomenteLeitura, TipoRecusado };

// One FTP server of the test: its folder, its log, its port (read from the log).
class ServidorFtp {
 public:
  ServidorFtp(const std::string& pasta, Variante v) : dados_(pasta + "/dados"), log_(pasta + "/servidor.log") {
    fs::create_directories(dados_ + "/usr/k7300/rpt");
    std::vector<std::string> args;
    if (v == Variante::TipoRecusado) {
      args = {kPython, ZELTO_SOURCE_DIR "/tests/e2e/ftp_tipo_recusado.py", kUsuario, kSenha, dados_};
    } else {
      args = {kPython, "-m", "pyftpdlib", "-D", "-i", "127.0.0.1", "-p", "0"};
      if (v == Variante::Gravavel) args.push_back("-w");
      for (const char* a : {"-u", kUsuario, "-P", kSenha, "-d"}) args.push_back(a);
      args.push_back(dados_);
    }
    std::string erro;
    if (!proc_.Inicia(args, SaidaProcesso(log_, true, false), erro)) {
      ADD_FAILURE() << "servidor FTP: " << erro;
      return;
    }
    const std::regex inicio(R"(starting FTP server on 127\.0\.0\.1:(\d+))");
    std::smatch m;
    const bool pronto = e2e::Espera(
        [&] {
          const std::string l = Log();
          if (!std::regex_search(l, m, inicio)) return !proc_.Vivo();
          porta_ = static_cast<unsigned>(std::stoul(m[1].str()));
          return true;
        },
        e2e::kLimiteMs);
    if (!pronto || porta_ == 0) ADD_FAILURE() << "o servidor FTP n\u00e3o come\u00e7ou:\n" << Log();
  }
  ~ServidorFtp() { proc_.Para(); }

  unsigned porta() const { return porta_; }
  std::string Log() const { return e2e::LeArquivo(log_); }
  std::string Recebido(const std::string& nome) const {
    return e2e::LeArquivo(dados_ + "/usr/k7300/rpt/" + nome);
  }
  bool Existe(const std::string& nome) const { return fs::exists(dados_ + "/usr/k7300/rpt/" + nome); }
  // The commands the server read, in order ("<- CMD args").
  std::vector<std::string> Comandos() const {
    std::vector<std::string> r;
    const std::regex cmd(R"(<- ([A-Z]+)( [^\r\n]*)?)");
    const std::string l = Log();
    for (auto it = std::sregex_iterator(l.begin(), l.end(), cmd); it != std::sregex_iterator(); ++it)
      r.push_back((*it)[1].str() + (*it)[2].str());
    return r;
  }
  size_t Sessoes() const {
    const std::string l = Log();
    size_t n = 0;
    for (size_t p = l.find("FTP session opened"); p != std::string::npos;
         p = l.find("FTP session opened", p + 1))
      ++n;
    return n;
  }
  // The client's QUIT is read before the upload returns, but the log is written apart.
  bool EsperaQuit(size_t quantos) const {
    return e2e::Espera(
        [&] {
          size_t n = 0;
          for (const auto& c : Comandos()) n += c == "QUIT";
          return n >= quantos;
        },
        e2e::kLimiteMs);
  }

 private:
  std::string dados_, log_;
  ProcessoTeste proc_{5000};
  unsigned porta_ = 0;
};

// A TCP socket of ours on loopback: bound only (connections refused) or listening and
// never accepting (a peer that never speaks).
class SoqueteMudo {
 public:
  explicit SoqueteMudo(bool escuta) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&a), n) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) != 0 || (escuta && listen(fd_, 4) != 0))
      ADD_FAILURE() << "soquete de teste";
    porta_ = ntohs(a.sin_port);
  }
  ~SoqueteMudo() {
    if (fd_ >= 0) close(fd_);
  }
  unsigned porta() const { return porta_; }

 private:
  int fd_ = -1;
  unsigned porta_ = 0;
};

// Every byte value, CR LF and lone LF among them, and more than one read of the sender.
std::string ConteudoRelatorio() {
  std::string s;
  for (int i = 0; i < 300000; ++i) s += static_cast<char>((i * 7 + i / 256) & 0xFF);
  s += "fim\r\n\n\r";
  return s;
}

class EnvioFtp : public ::testing::Test {
 protected:
  void SetUp() override {
    char modelo[] = "/tmp/envio_ftp_XXXXXX";
    ASSERT_NE(mkdtemp(modelo), nullptr);
    pasta_ = modelo;
    fs::create_directories(pasta_ + "/lst");
    arquivo_ = pasta_ + "/lst/RSM_1105.RTF";
    conteudo_ = ConteudoRelatorio();
    std::ofstream(arquivo_, std::ios::binary) << conteudo_;
  }
  void TearDown() override { fs::remove_all(pasta_); }

  static DadosCaptura Dados(const std::string& porta, const std::string& extensao = "rtf",
                            const std::string& senha = kSenha) {
    return {"127.0.0.1", porta, kUsuario, senha, extensao};
  }

  struct Envio {
    ResultadoFtp resultado;
    std::vector<CaixaMensagem> caixas;
    std::vector<bool> painelNaCaixa;
    int mostrou, escondeu;
    bool visivel;
  };
  // One upload; what the process writes on its standard output and error meanwhile goes
  // to a file of the test folder, so that the marker check sees it.
  Envio Envia(const DadosCaptura& d, int tipo, long tempoLimiteMs = e2e::kLimiteMs,
              const std::string& arquivo = {}) {
    PainelFalso painel;
    CaixasGravadas caixas(painel);
    std::fflush(stdout);
    std::fflush(stderr);
    const int saida = open((pasta_ + "/saida.txt").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    const int out = dup(1), err = dup(2);
    dup2(saida, 1);
    dup2(saida, 2);
    const ResultadoFtp r =
        Dados_Ftp(d, arquivo.empty() ? arquivo_ : arquivo, tipo, kDataLog, caixas, kTituloMensagens, painel,
                  tempoLimiteMs);
    std::fflush(stdout);
    std::fflush(stderr);
    dup2(out, 1);
    dup2(err, 2);
    close(out);
    close(err);
    close(saida);
    return {r, caixas.caixas, caixas.painelNaCaixa, painel.mostrou, painel.escondeu, painel.visivel};
  }

  // The panel came once and went once; each box came while it was up.
  static void ConfirmaPainel(const Envio& e) {
    EXPECT_EQ(e.mostrou, 1);
    EXPECT_EQ(e.escondeu, 1);
    EXPECT_FALSE(e.visivel);
    for (bool v : e.painelNaCaixa) EXPECT_TRUE(v);
  }
  static void ConfirmaCaixa(const Envio& e, std::string_view texto) {
    ASSERT_EQ(e.caixas.size(), 1u);
    EXPECT_EQ(e.caixas[0].texto, texto);
    EXPECT_EQ(e.caixas[0].titulo, kTituloMensagens);
    EXPECT_EQ(e.caixas[0].icone, IconeDialogo::Informacao);
    EXPECT_EQ(e.caixas[0].botoes, BotoesDialogo::Ok);
  }
  // The marker password is in no file under the test folder (the program's output, the
  // server's log and folder) and in no box.
  void ConfirmaSenhaAusente(const std::vector<Envio>& envios) {
    for (const auto& f : fs::recursive_directory_iterator(pasta_))
      if (f.is_regular_file()) {
        EXPECT_EQ(e2e::LeArquivo(f.path()).find(kSenha), std::string::npos) << f.path();
      }
    for (const auto& e : envios)
      for (const auto& c : e.caixas) EXPECT_EQ(c.texto.find(kSenha), std::string::npos);
  }

  std::string pasta_, arquivo_, conteudo_;
};

TEST_F(EnvioFtp, ArquivoChegaIgualEmConexaoAtiva) {
  ServidorFtp servidor(pasta_, Variante::Gravavel);
  ASSERT_NE(servidor.porta(), 0u);
  struct Caso {
    int tipo;
    const char* extensao;
    const char* remoto;
  };
  const Caso casos[] = {
      {9, "rtf", "S_RESUMIDO_1105.RTF"},
      {1, "txt", "S_DETALHADO_1105.TXT"},
      {7, "", "S_DETALHADO_1105."},
  };
  std::vector<Envio> envios;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.remoto);
    envios.push_back(Envia(Dados(std::to_string(servidor.porta()), c.extensao), c.tipo));
    const Envio& e = envios.back();
    EXPECT_EQ(e.resultado, ResultadoFtp::Enviado);
    ConfirmaCaixa(e, MsgFtpRealizado);
    ConfirmaPainel(e);
    EXPECT_TRUE(servidor.Recebido(c.remoto) == conteudo_);
  }
  ASSERT_TRUE(servidor.EsperaQuit(3)) << servidor.Log();

  // Each upload: one log-in, TYPE L 8, PORT, STOR of the absolute path, QUIT; never a
  // passive or extended data connection.
  const std::vector<std::string> cmds = servidor.Comandos();
  EXPECT_EQ(servidor.Sessoes(), 3u);
  size_t i = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.remoto);
    std::vector<std::string> sessao;
    for (; i < cmds.size(); ++i) {
      sessao.push_back(cmds[i]);
      if (cmds[i] == "QUIT") {
        ++i;
        break;
      }
    }
    auto pos = [&](const std::string& prefixo) {
      for (size_t k = 0; k < sessao.size(); ++k)
        if (sessao[k].rfind(prefixo, 0) == 0) return static_cast<long>(k);
      return -1L;
    };
    EXPECT_EQ(pos("USER"), 0);
    EXPECT_LT(pos("USER"), pos("PASS"));
    EXPECT_LT(pos("PASS"), pos("TYPE L 8"));
    EXPECT_LT(pos("TYPE L 8"), pos("PORT "));
    EXPECT_LT(pos("PORT "), pos("STOR /usr/k7300/rpt/" + std::string(c.remoto)));
    EXPECT_EQ(pos("QUIT"), static_cast<long>(sessao.size()) - 1);
    for (const char* proibido : {"PASV", "EPSV", "EPRT"}) EXPECT_EQ(pos(proibido), -1) << proibido;
  }
  ConfirmaSenhaAusente(envios);
}

// Whatever fails, the operator gets one box (or none, for a refused TYPE) and the panel
// goes.
TEST_F(EnvioFtp, FalhasDaConexaoEDaGravacao) {
  enum class Par { Servidor, SoqueteSoLigado, SoqueteSemAceitar };
  struct Caso {
    const char* nome;
    Par par;
    Variante variante;
    const char* senha;
    long tempoMs;
    ResultadoFtp esperado;
    std::string_view caixa;  // empty: no box
    bool armazenado;
    bool quit;  // the session ends with QUIT
  };
  const Caso casos[] = {
      {"senha errada", Par::Servidor, Variante::Gravavel, "outra", e2e::kLimiteMs,
       ResultadoFtp::NaoConectou, MsgNaoConectouFtp, false, false},
      {"conexao recusada", Par::SoqueteSoLigado, {}, kSenha, e2e::kLimiteMs,
       ResultadoFtp::NaoConectou, MsgNaoConectouFtp, false, false},
      {"servidor mudo", Par::SoqueteSemAceitar, {}, kSenha, 1000, ResultadoFtp::NaoConectou,
       MsgNaoConectouFtp, false, false},
      {"STOR recusado", Par::Servidor, Variante::SomenteLeitura, kSenha, e2e::kLimiteMs,
       ResultadoFtp::NaoEnviado, MsgFtpNaoRealizado, false, true},
      {"TYPE recusado", Par::Servidor, Variante::TipoRecusado, kSenha, e2e::kLimiteMs,
       ResultadoFtp::EnviadoSemTipo, {}, true, true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nome);
    std::unique_ptr<ServidorFtp> s;
    std::unique_ptr<SoqueteMudo> mudo;
    unsigned porta = 0;
    if (c.par == Par::Servidor) {
      s = std::make_unique<ServidorFtp>(pasta_, c.variante);
      porta = s->porta();
      ASSERT_NE(porta, 0u);
    } else {
      mudo = std::make_unique<SoqueteMudo>(c.par == Par::SoqueteSemAceitar);
      porta = mudo->porta();
    }
    const Envio e = Envia(Dados(std::to_string(porta), "rtf", c.senha), 9, c.tempoMs);
    EXPECT_EQ(e.resultado, c.esperado);
    if (c.caixa.empty()) {
      EXPECT_TRUE(e.caixas.empty());
    } else {
      ConfirmaCaixa(e, c.caixa);
    }
    ConfirmaPainel(e);
    if (s) {
      EXPECT_EQ(s->Existe("S_RESUMIDO_1105.RTF"), c.armazenado);
      if (c.armazenado) {
        EXPECT_TRUE(s->Recebido("S_RESUMIDO_1105.RTF") == conteudo_);
      }
      if (c.quit) {
        EXPECT_TRUE(s->EsperaQuit(1)) << s->Log();
        const auto cmds = s->Comandos();
        EXPECT_NE(std::find(cmds.begin(), cmds.end(), "TYPE L 8"), cmds.end());
        EXPECT_NE(std::find(cmds.begin(), cmds.end(), "STOR /usr/k7300/rpt/S_RESUMIDO_1105.RTF"),
                  cmds.end());
      }
    }
    ConfirmaSenhaAusente({e});
    s.reset();
    fs::remove_all(pasta_ + "/dados");
  }
}

// A port the operator did not give as a whole number, a name part that is not letters
// and digits, or a report file that cannot be read: refused before any connection, with
// the server there to see it.
TEST_F(EnvioFtp, RecusadoSemConectar) {
  ServidorFtp servidor(pasta_, Variante::Gravavel);
  ASSERT_NE(servidor.porta(), 0u);
  const std::string p = std::to_string(servidor.porta());
  struct Caso {
    std::string porta, extensao, arquivo;
    std::string_view caixa;
  };
  const Caso casos[] = {
      {"", "rtf", "", MsgNaoConectouFtp},
      {"0", "rtf", "", MsgNaoConectouFtp},
      {"65536", "rtf", "", MsgNaoConectouFtp},
      {p + "x", "rtf", "", MsgNaoConectouFtp},  // a leading-number reading would connect
      {" " + p, "rtf", "", MsgNaoConectouFtp},
      {p + " ", "rtf", "", MsgNaoConectouFtp},
      {"+" + p, "rtf", "", MsgNaoConectouFtp},
      {p + ".0", "rtf", "", MsgNaoConectouFtp},
      {p, "rtf\r\nDELE x", "", MsgFtpNaoRealizado},  // would forge a command
      {p, "/../../x", "", MsgFtpNaoRealizado},       // another folder
      {p, "r.tf", "", MsgFtpNaoRealizado},
      {p, "rtf ", "", MsgFtpNaoRealizado},
      {p, "\xE9tf", "", MsgFtpNaoRealizado},
      {p, "rtf", "/nao/existe.RTF", MsgFtpNaoRealizado},
  };
  std::vector<Envio> envios;
  for (const auto& c : casos) {
    SCOPED_TRACE("porta [" + c.porta + "] extensao [" + c.extensao + "] " + c.arquivo);
    envios.push_back(Envia(Dados(c.porta, c.extensao), 9, e2e::kLimiteMs, c.arquivo));
    const Envio& e = envios.back();
    EXPECT_EQ(e.resultado, c.caixa == MsgNaoConectouFtp ? ResultadoFtp::NaoConectou
                                                        : ResultadoFtp::NaoEnviado);
    ConfirmaCaixa(e, c.caixa);
    ConfirmaPainel(e);
  }
  EXPECT_EQ(servidor.Sessoes(), 0u) << servidor.Log();
  EXPECT_TRUE(fs::is_empty(pasta_ + "/dados/usr/k7300/rpt"));
  ConfirmaSenhaAusente(envios);
}

}  // namespace
