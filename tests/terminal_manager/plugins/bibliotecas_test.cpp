// The plug-in libraries loaded for real (our own, built unsigned and signed with the test
// key of the build tree): what each one receives, the trust rules, the owner-password
// answers and the module signature check.
#include "terminal_manager/plugins/bibliotecas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "basico/assinatura.h"
#include "basico/chaves_rsa.h"
#include "basico/cripto.h"
#include "basico/rsa.h"
#include "standins/plugins/diario_plugin.h"
#include "standins/terminal/terminal_pdv.h"
#include "tests/comum/monitor_util.h"
#include "tests/terminal_manager/contexto_teste.h"

namespace {

namespace fs = std::filesystem;
using plugins::BibliotecasLanvek;
using plugin_teste::Hexa;

// Ends in a slash because the tests append bare file names to it.
const std::string kPlugins = std::string(ZELTO_BIN_DIR) + "/standins/plugins/";
const std::string kChaveTeste = std::string(ZELTO_BIN_DIR) + "/chave_teste";

// Reads the whole file as raw bytes. A file that cannot be opened gives an empty string and no
// error, so a missing key file shows up only later, as signed libraries that fail to load.
std::string Le(const std::string& nome) {
  std::ifstream f(nome, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Fixture for tests that load real libraries from a temporary root. The public key and the hook
// between check and load belong to the process, not to the fixture, so what a test changes there
// has to be undone in TearDown.
class Bibliotecas : public ContextoTeste {
 protected:
  void SetUp() override {
    ContextoTeste::SetUp();
    // The key has to be in the settings file before LeRegistroChavePublica runs; with it,
    // libraries signed with the build tree's test key count as signed.
    raiz_.Escreve("config/AssinaturaModulos.ini",
                  "[ChavePublica]\r\nRegistro=" + Le(kChaveTeste + "/registro.hex") + "\r\n");
    plugins::LeRegistroChavePublica();
  }
  void TearDown() override {
    // A hook left set would run on the loads of later tests in the same process.
    plugins::g_entreVerificacaoECarga = nullptr;
    DefineRegistroChavePublica(kRegistroChavePublicaEmbutido);
    ContextoTeste::TearDown();
  }

  // `arquivo` of the build copied to the root's bin as `nome`; the settings name it.
  void Instala(const std::string& arquivo, const std::string& nome) {
    // Overwriting matters: several tests install a second library under a name already in use, and
    // without the option copy_file would throw.
    fs::copy_file(kPlugins + arquivo, raiz_.raiz() + "/bin/" + nome, fs::copy_options::overwrite_existing);
  }
  // Every variant is installed as verifica.so, so between cases only the file's content and
  // AceitaNaoAssinada change. The path is written with backslashes here and with slashes in the
  // other tests; both forms must reach the root's bin.
  void ConfiguraVerifica(const std::string& arquivo, int aceita = 0) {
    Instala(arquivo, "verifica.so");
    raiz_.Escreve("config/VerificaTransacao.ini",
                  "[VerificaTransacao]\r\nNomeDll=\\zelto\\bin\\verifica.so\r\nNomeFuncao=VerificaTransacao\r\n"
                  "AceitaNaoAssinada=" + std::to_string(aceita) + "\r\n");
  }
  // Lines the plug-in wrote about its calls, oldest first. A library that was never called leaves
  // no file, which reads as an empty list, so check for that before using back().
  std::vector<std::string> Diario(const std::string& plugin) {
    std::vector<std::string> linhas;
    std::ifstream f(raiz_.raiz() + "/tmp/plugin_" + plugin + ".diario");
    for (std::string l; std::getline(f, l);) linhas.push_back(l);
    return linhas;
  }

  static std::vector<uint8_t> Venda(const std::string& texto) {
    terminal_pdv::Mensagem m;
    m.funcao = 0x30;
    m.campos = {"1000", texto};
    return terminal_pdv::MontaMensagem(m);
  }
};

TEST_F(Bibliotecas, PreProcessamentoConformeAConfianca) {
  struct Caso {
    const char* nome;
    std::string arquivo;
    int aceita;
    bool recusa;       // a "RECUSA" message is refused: the library saw the whole message
    bool soCabecalho;  // the library was called with the header alone
  };
  // Signature and challenge decide together. A signed library sees the whole message. An unsigned
  // one is loaded only with aceita 1, and then sees the whole message if it answers the challenge
  // correctly, otherwise the header alone. With aceita 0 a correct challenge does not help: the
  // last case is not loaded at all.
  const Caso casos[] = {
      {"assinada", "plugin_preprocessamento_assinada.so", 0, true, false},
      {"nao assinada, recusada", "plugin_preprocessamento.so", 0, false, false},
      {"nao assinada aceita", "plugin_preprocessamento.so", 1, false, true},
      {"desafio certo", "plugin_preprocessamento_desafio.so", 1, true, false},
      {"desafio errado", "plugin_preprocessamento_desafio_errado.so", 1, false, true},
      {"desafio certo, nao aceita", "plugin_preprocessamento_desafio.so", 0, false, false},
  };
  for (const Caso& c : casos) {
    // The diary outlives each case; without this a case whose library is not loaded would find the
    // call of the case before it.
    fs::remove(raiz_.raiz() + "/tmp/plugin_preprocessamento.diario");
    ConfiguraVerifica(c.arquivo, c.aceita);
    BibliotecasLanvek b;
    b.CarregaDllVerificaTransacao();
    std::vector<uint8_t> msg = Venda("RECUSA");
    const std::vector<uint8_t> original = msg;
    // Left uninitialised on purpose of the check below: the call has to end the text even when
    // nothing is refused, or the comparison with "" fails.
    char texto[plugins::kTamTextoRecusa];
    const int r = b.ConsultaDllVerificaTransacao(msg.data(), static_cast<int>(msg.size()), texto);
    EXPECT_EQ(r == 0, c.recusa) << c.nome;
    EXPECT_EQ(std::string(texto), c.recusa ? "Recusada pelo plugin" : "") << c.nome;
    // Holds for the header-only cases too, so the two bytes cleared for the library are cleared in
    // a copy and not in the caller's message.
    EXPECT_EQ(msg, original) << c.nome;
    const auto diario = Diario("preprocessamento");
    // Keeps the last line that records a message call and passes over lines of any other kind.
    std::string chamada;
    for (const auto& l : diario)
      if (l.rfind("VerificaTransacao", 0) == 0) chamada = l;
    if (c.soCabecalho) {
      // The library gets 30 bytes, with the last two of them zeroed, whatever the full message
      // held.
      std::vector<uint8_t> cabecalho(original.begin(), original.begin() + 30);
      cabecalho[28] = cabecalho[29] = 0;
      EXPECT_EQ(chamada, "VerificaTransacao tam=30 msg=" + Hexa(cabecalho.data(), 30)) << c.nome;
    } else if (c.recusa) {
      EXPECT_EQ(chamada, "VerificaTransacao tam=" + std::to_string(original.size()) +
                             " msg=" + Hexa(original.data(), original.size()))
          << c.nome;
    } else {
      EXPECT_EQ(chamada, "") << c.nome;  // not loaded: every message passes
    }
  }
}

TEST_F(Bibliotecas, ArquivoAlteradoContaComoNaoAssinado) {
  Instala("plugin_preprocessamento_assinada.so", "verifica.so");
  std::string bytes = Le(raiz_.raiz() + "/bin/verifica.so");
  // One flipped bit in the middle of the file is enough to break the signature.
  bytes[bytes.size() / 2] ^= 0x01;
  raiz_.Escreve("bin/verifica.so", bytes);
  // AceitaNaoAssinada is left out, and the altered library must still be refused: leaving it out
  // does not allow unsigned files.
  raiz_.Escreve("config/VerificaTransacao.ini",
                "[VerificaTransacao]\r\nNomeDll=/zelto/bin/verifica.so\r\nNomeFuncao=VerificaTransacao\r\n");
  BibliotecasLanvek b;
  b.CarregaDllVerificaTransacao();
  std::vector<uint8_t> msg = Venda("RECUSA");
  // Nonzero lets the message pass, as no library is loaded. The text pointer may be null.
  EXPECT_NE(b.ConsultaDllVerificaTransacao(msg.data(), static_cast<int>(msg.size()), nullptr), 0);
  EXPECT_TRUE(Diario("preprocessamento").empty());
  bool msgErro = false;
  // The message carries the path as the settings give it, without the temporary root in front.
  for (const auto& t : TextosMonitor(raiz_.raiz())) msgErro |= t == "Erro Dll /zelto/bin/verifica.so";
  EXPECT_TRUE(msgErro);
}

// The file is swapped for another library after its check: what runs is what was checked.
TEST_F(Bibliotecas, CarregaOsBytesVerificados) {
  ConfiguraVerifica("plugin_preprocessamento_assinada.so");
  // Has to be set before the load, which calls it with the path of the file just checked. The
  // routing library put there has a different job, so the refusal expected below can only come
  // from the bytes that were checked.
  plugins::g_entreVerificacaoECarga = [](const std::string& caminho) {
    fs::copy_file(kPlugins + "plugin_roteamento.so", caminho, fs::copy_options::overwrite_existing);
  };
  BibliotecasLanvek b;
  b.CarregaDllVerificaTransacao();
  ASSERT_TRUE(b.PreProcessamentoConfiavel());
  std::vector<uint8_t> msg = Venda("RECUSA");
  EXPECT_EQ(b.ConsultaDllVerificaTransacao(msg.data(), static_cast<int>(msg.size()), nullptr), 0);
}

TEST_F(Bibliotecas, SenhaProprietaria) {
  // Builds the data as consecutive fields, each ended by a NUL, so {"125", "x"} becomes 6 bytes.
  auto dados = [](std::vector<std::string> campos) {
    std::vector<uint8_t> d;
    for (const auto& c : campos) {
      d.insert(d.end(), c.begin(), c.end());
      d.push_back(0);
    }
    return d;
  };
  {
    BibliotecasLanvek b;  // no library configured
    std::vector<uint8_t> item;
    EXPECT_EQ(b.SenhaProprietaria(dados({"125", "x", "37", "0", "A", "B"}), item), 6);
  }
  Instala("plugin_senha.so", "senha.so");
  raiz_.Escreve("config/SenhaProprietaria.ini", "[DllSenhaProprietaria]\r\nNome=/zelto/bin/senha.so\r\n");
  {
    BibliotecasLanvek b;  // unsigned and not allowed: as if absent
    std::vector<uint8_t> item;
    EXPECT_EQ(b.SenhaProprietaria(dados({"125", "x", "37", "0", "A", "B"}), item), 6);
  }
  Instala("plugin_senha_assinada.so", "senha.so");
  // A new object after each change of files, so that no answer depends on what an earlier one had
  // loaded.
  BibliotecasLanvek b;
  struct Caso {
    std::vector<std::string> campos;
    int codigo;
    std::string item;
  };
  // The fourth field picks the operation: "0" answers an item starting with 0001, "1" one starting
  // with 0002, and "2" gives 99. A status from the library comes back as the code, as ST03 gives
  // 3, and every failure leaves the item empty.
  const Caso casos[] = {
      {{"125", "x", "37", "0", "PARAM-A", "PARAM-B"}, 0, "0001" + std::string(64, 'K')},
      {{"125", "x", "37", "1", "PARAM-C", "PARAM-D", "PARAM-B"}, 0, "0002SENHA12345"},
      {{"125", "x", "37", "0", "ST03", "B"}, 3, ""},
      {{"125", "x", "37", "0", "NADA", "B"}, 99, ""},  // wrote no status: no success
      {{"125", "x", "37", "2", "A", "B"}, 99, ""},
  };
  for (const Caso& c : casos) {
    std::vector<uint8_t> item;
    EXPECT_EQ(b.SenhaProprietaria(dados(c.campos), item), c.codigo) << c.campos[3] << c.campos[4];
    EXPECT_EQ(std::string(item.begin(), item.end()), c.item) << c.campos[4];
  }
  // The parameters: the field's characters, zero-filled to their size.
  const auto diario = Diario("senha");
  ASSERT_FALSE(diario.empty());
  const std::string a = "PARAM-A" + std::string(33, '\0');
  // The prefix is 24 characters and the 40-byte parameter takes 80 in hex: 7 for PARAM-A plus 33
  // zeros.
  EXPECT_EQ(diario[0].substr(0, 24 + 80), "CVObtemChaveSeguranca a=" + Hexa(a.data(), 40));
}

TEST_F(Bibliotecas, RoteamentoExterno) {
  Instala("plugin_roteamento_assinada.so", "rota.so");
  Instala("plugin_roteamento.so", "rota_hash.so");
  // Both function names are configured each time; which one is called follows from the library's
  // trust. A signed library gets the card data in clear through NomeFuncao, an accepted unsigned
  // one gets only a digest through NomeFuncaoHash.
  auto configura = [&](const std::string& nome, int aceita) {
    raiz_.Escreve("config/VerificaRoteamentoExterno.ini",
                  "[VerificaRoteamento]\r\nNomeDll=/zelto/bin/" + nome +
                      "\r\nNomeFuncao=Roteia\r\nNomeFuncaoHash=RoteiaHash\r\nAceitaNaoAssinada=" +
                      std::to_string(aceita) + "\r\n");
  };
  const std::string trilha = "6062820000000001=2912";
  configura("rota.so", 0);
  BibliotecasLanvek assinada;
  assinada.CarregaDllRoteamento();
  EXPECT_EQ(assinada.ConsultaRoteamentoExterno(1, 51, trilha.c_str(), nullptr, 0), 77);
  EXPECT_EQ(Diario("roteamento").back(), "Roteia um=1 modulo=51 cartao=" + trilha + " msg=");

  configura("rota_hash.so", 1);
  BibliotecasLanvek hash;
  hash.CarregaDllRoteamento();
  EXPECT_EQ(hash.ConsultaRoteamentoExterno(1, 51, trilha.c_str(), nullptr, 0), 78);
  uint8_t md5[16];
  ContextoMd5 c;
  MD5Init(&c);
  // The digest covers the 16 digits before the '=', not the rest of the track.
  MD5Update(&c, "6062820000000001", 16);
  MD5Final(md5, &c);
  EXPECT_EQ(Diario("roteamento").back(), "RoteiaHash um=1 modulo=51 digest=" + Hexa(md5, 16));
  const size_t chamadas = Diario("roteamento").size();
  // With this form of card data the hash function is not called, as the unchanged diary length
  // shows, and the module passed in, 51, comes back.
  EXPECT_EQ(hash.ConsultaRoteamentoExterno(1, 51, "B6062820000000001^", nullptr, 0), 51);
  EXPECT_EQ(Diario("roteamento").size(), chamadas);

  configura("rota_hash.so", 0);  // unsigned, not allowed
  BibliotecasLanvek recusada;
  recusada.CarregaDllRoteamento();
  // With no library loaded the answer is again the module passed in.
  EXPECT_EQ(recusada.ConsultaRoteamentoExterno(1, 51, trilha.c_str(), nullptr, 0), 51);
}

TEST_F(Bibliotecas, AssinaturaDosModulos) {
  // Text forms signed with the test key.
  RsaInicia();
  ASSERT_EQ(DefineDiretorioChaves(kChaveTeste.c_str()), 0);
  // Builds one module's text: status, name, SHA-512 of the name and the signature of that digest,
  // both in Base64. The digest is signed as it stands, and the signature takes 128 bytes.
  auto texto = [](const std::string& modulo, int status) {
    EXPECT_EQ(CarregaChavePrivada(), 0);
    uint8_t d[64], s[128];
    SHA512(modulo.data(), modulo.size(), d);
    EXPECT_EQ(RsaAssina(kHashBruto, d, 64, s, sizeof s), 0);
    char d64[TamanhoBase64(64)], s64[TamanhoBase64(128)];
    CodificaBase64(d64, sizeof d64, d, 64);
    CodificaBase64(s64, sizeof s64, s, 128);
    return "257;" + std::to_string(status) + ";" + modulo + ";" + d64 + ";256;" + s64 + ";";
  };
  const std::string bom = texto("pdv.exe", 0), semBloco = texto("dll.dll", -155);
  std::string ruim = bom;
  // Base64 of 128 bytes ends in one '=', followed here by ';', so the fifth character from the end
  // opens the last group of four and carries six real bits. Swapping it for another letter
  // therefore always changes the signature.
  ruim[ruim.size() - 5] = ruim[ruim.size() - 5] == 'A' ? 'B' : 'A';
  // All the texts must be signed before this point; the checks below need only the public key.
  RsaTermina();
  // Each text keeps its own NUL, so the list has to be passed with its size and not as a C string.
  auto lista = [](std::vector<std::string> v) {
    std::string l;
    for (const auto& s : v) l += s + '\0';
    return l;
  };

  BibliotecasLanvek b;
  char info[65];
  const std::string aceita = lista({bom, semBloco});
  // A text whose status is -155 does not make the list fail.
  EXPECT_EQ(b.VerificaAssinaturaModulos(aceita.data(), aceita.size(), info, sizeof info, &auditLanvek_), 0);
  // The bad text sits in the middle, so the check must find it after a good one and name it alone.
  const std::string falha = lista({bom, ruim, semBloco});
  EXPECT_EQ(b.VerificaAssinaturaModulos(falha.data(), falha.size(), info, sizeof info, &auditLanvek_),
            kAssinaturaNaoConfere);
  const auto registros = audit_.Registros();
  ASSERT_FALSE(registros.empty());
  const int status = kAssinaturaNaoConfere;
  EXPECT_EQ(registros.back().tipo, 'A');
  // The record holds the whole list, the status as the four raw bytes of an int, and then the
  // failing text, separated by bars.
  EXPECT_EQ(registros.back().texto(),
            falha + "|" + std::string(reinterpret_cast<const char*>(&status), 4) + "|" + ruim + "|");

  // Once the switch has been read, the same failing list returns 0.
  raiz_.Escreve("config/AssinaturaModulos.ini", "[Terminal]\r\nLiberaErroAssinatura=1\r\n");
  b.LeLiberaErroAssinatura();
  EXPECT_EQ(b.VerificaAssinaturaModulos(falha.data(), falha.size(), info, sizeof info, &auditLanvek_), 0);
}

}  // namespace
