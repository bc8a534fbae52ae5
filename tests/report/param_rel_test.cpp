// ParamRel.cfg on a temporary working directory: its 154 bytes as written and read back,
// the default without a file, a short file, a read-only file, a failed write that keeps
// the old file, and the dotted-IPv4 rule.
#include "report/log/param_rel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/comum/limite_util.h"
#include "tests/comum/raiz_util.h"

namespace {

namespace fs = std::filesystem;

class ParamRelTeste : public ::testing::Test {
 protected:
  std::string Trabalho() const { return raiz_.raiz() + "/bin"; }
  std::string Arquivo() const { return Trabalho() + "/ParamRel.cfg"; }
  std::string Conteudo() const { return raiz_.Le("bin/ParamRel.cfg"); }

  RaizTemporaria raiz_;
  ParametrosConexao p_;
  std::string edicao_;
};

TEST_F(ParamRelTeste, GravadoByteAByteELidoDeVolta) {
  edicao_ = "192.168.10.200";
  ASSERT_TRUE(GravaParamRel(Trabalho(), p_, edicao_).ok);
  EXPECT_EQ(p_.EnderecoServidor, "192.168.10.200");

  std::string esperado = "TCP 192.168.10.200";
  esperado += '\0';
  esperado += std::string(154 - esperado.size(), ' ');
  EXPECT_EQ(Conteudo(), esperado);

  ParametrosConexao lidos;
  lidos.EnderecoServidor = "antigo";
  lidos.TipoConexao = "x";
  std::string edicao = "antiga";
  const ResultadoParamRel r = LeParamRel(Trabalho(), lidos, edicao);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.mensagem.empty());
  EXPECT_EQ(lidos.EnderecoServidor, "192.168.10.200");
  EXPECT_EQ(lidos.TipoConexao, "TCP");
  EXPECT_EQ(edicao, "192.168.10.200");
}

// What the edit holds when confirming, and what is stored: an empty edit becomes the
// default (shown in the edit too), a longer text keeps its first 15 characters, anything
// that is not a dotted IPv4 address is refused without touching the file.
TEST_F(ParamRelTeste, EnderecoDaEdicao) {
  struct Caso {
    std::string edicao;
    bool aceito;
    std::string gravado;  // address in the file and in the parameters
    std::string edicaoDepois;
  };
  const Caso casos[] = {
      {"", true, "127.0.0.1", "127.0.0.1"},
      {"10.0.0.1", true, "10.0.0.1", "10.0.0.1"},
      {"192.168.100.1001234", true, "192.168.100.100", "192.168.100.1001234"},
      {"servidor.loja", false, "", "servidor.loja"},
      {"10.1", false, "", "10.1"},
      {"10.0.0.256", false, "", "10.0.0.256"},
      {" 10.0.0.1", false, "", " 10.0.0.1"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.edicao);
    fs::remove(Arquivo());
    ParametrosConexao p;
    p.EnderecoServidor = "10.9.9.9";
    std::string edicao = c.edicao;
    const ResultadoParamRel r = GravaParamRel(Trabalho(), p, edicao);
    EXPECT_EQ(r.ok, c.aceito);
    EXPECT_TRUE(r.mensagem.empty());
    EXPECT_EQ(edicao, c.edicaoDepois);
    if (c.aceito) {
      EXPECT_EQ(p.EnderecoServidor, c.gravado);
      EXPECT_EQ(Conteudo(), MontaParamRel(c.gravado));
      EXPECT_EQ(Conteudo().size(), 154u);
    } else {
      EXPECT_EQ(p.EnderecoServidor, "10.9.9.9");
      EXPECT_FALSE(fs::exists(Arquivo()));
    }
  }
}

TEST_F(ParamRelTeste, SemArquivoValePadraoEEdicaoVazia) {
  p_.EnderecoServidor = "10.1.1.1";
  edicao_ = "algo";
  const ResultadoParamRel r = LeParamRel(Trabalho(), p_, edicao_);
  EXPECT_TRUE(r.ok);
  EXPECT_TRUE(r.mensagem.empty());
  EXPECT_EQ(p_.EnderecoServidor, "127.0.0.1");
  EXPECT_EQ(p_.TipoConexao, "TCP");
  EXPECT_EQ(edicao_, "");
}

// Files as another program or an older copy may have left them.
TEST_F(ParamRelTeste, ArquivosLidos) {
  struct Caso {
    const char* nome;
    std::string conteudo;
    std::string mensagem;
    std::string endereco;  // the address after reading ("10.1.1.1" = kept)
  };
  std::string vinte = "TCP 10.20.30.40XXXXXYYYY";  // no zero within 20 bytes
  vinte += std::string(154 - vinte.size(), ' ');
  std::string semTipo = MontaParamRel("10.2.3.4");
  semTipo.replace(0, 3, "UDP");
  std::string maior = MontaParamRel("10.5.5.5") + "resto";
  const Caso casos[] = {
      {"curto", MontaParamRel("10.7.7.7").substr(0, 100), std::string(MsgArquivoParametrosVazio),
       "10.1.1.1"},
      {"vazio", "", std::string(MsgArquivoParametrosVazio), "10.1.1.1"},
      {"vinte sem zero", vinte, "", "10.20.30.40XXXXXYYYY"},
      {"tipo ignorado", semTipo, "", "10.2.3.4"},
      {"maior que 154", maior, "", "10.5.5.5"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    raiz_.Escreve("bin/ParamRel.cfg", c.conteudo);
    ParametrosConexao p;
    p.EnderecoServidor = "10.1.1.1";
    std::string edicao = "10.1.1.1";
    const ResultadoParamRel r = LeParamRel(Trabalho(), p, edicao);
    EXPECT_EQ(r.ok, c.mensagem.empty());
    EXPECT_EQ(r.mensagem, c.mensagem);
    EXPECT_EQ(p.EnderecoServidor, c.endereco);
    EXPECT_EQ(edicao, c.endereco);
    EXPECT_EQ(p.TipoConexao, "TCP");
  }
}

// A file the program may only read gives its address like any other (it used to be opened
// for writing to be read, and then read as empty).
TEST_F(ParamRelTeste, ArquivoSomenteLeituraLidoNormalmente) {
  raiz_.Escreve("bin/ParamRel.cfg", MontaParamRel("10.3.3.3"));
  ASSERT_EQ(chmod(Arquivo().c_str(), 0444), 0);
  const ResultadoParamRel r = LeParamRel(Trabalho(), p_, edicao_);
  EXPECT_TRUE(r.ok) << r.mensagem;
  EXPECT_EQ(p_.EnderecoServidor, "10.3.3.3");
}

// A name that finds no file but cannot be opened: the open error's message.
TEST_F(ParamRelTeste, ArquivoQueNaoAbre) {
  fs::create_directory(Arquivo());
  p_.EnderecoServidor = "10.1.1.1";
  const ResultadoParamRel r = LeParamRel(Trabalho(), p_, edicao_);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.mensagem, MsgErroAbrirParametros);
  EXPECT_EQ(p_.EnderecoServidor, "10.1.1.1");
}

// The new file cannot be written whole (the process may not write files that large): the
// message, and the old file is still there, whole, for the next start. It used to be
// deleted first.
TEST_F(ParamRelTeste, GravacaoQueFalhaMantemOArquivoAntigo) {
  raiz_.Escreve("bin/ParamRel.cfg", MontaParamRel("10.4.4.4"));
  edicao_ = "10.8.8.8";
  ResultadoParamRel r;
  {
    LimiteTamanhoArquivo limite(100);
    r = GravaParamRel(Trabalho(), p_, edicao_);
  }
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.mensagem, MsgErroCriacaoParametros);
  EXPECT_EQ(Conteudo(), MontaParamRel("10.4.4.4"));
  // No temporary file is left beside it.
  int arquivos = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(Trabalho())) ++arquivos;
  EXPECT_EQ(arquivos, 1);
  // The parameters in memory take the confirmed address at once, as before.
  EXPECT_EQ(p_.EnderecoServidor, "10.8.8.8");
}

}  // namespace
