// The intake's special cases: the module-signature query through the intake (the check
// itself is the plug-in module's), and the re-routing of peripheral requests, with and
// without our routing library (standins/plugins, signed with the build's test key).
#include "terminal_manager/intake/casos_especiais.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "basico/assinatura.h"
#include "basico/mascara_cartao.h"
#include "tests/terminal_manager/intake/intake_util.h"

namespace {

namespace fs = std::filesystem;
using intake_teste::Mascarada;
using intake_teste::RecepcaoTest;
using intake_teste::Resposta;
using pdv_teste::Mensagem;
using pdv_teste::Texto;

// Ends each field with a NUL, the last one too, so {"9999", "x"} is seven bytes. An empty field is
// a NUL of its own and keeps its position; an empty list gives no data.
std::string Campos(std::initializer_list<std::string> campos) {
  std::string d;
  for (const auto& c : campos) d += c + '\0';
  return d;
}

// ---- Module signatures ----------------------------------------------------------------

class AssinaturaModulosTest : public RecepcaoTest {
 protected:
  // Clears the earlier replies first, so the list returned holds only what this query produced,
  // and an empty list means that nothing was answered.
  std::vector<Resposta> Consulta(const std::string& dados, uint16_t versao = kVersao0300) {
    transporte_.respostas.clear();
    Recebe(Mensagem(kClasseTransacao, kFuncAssinaturaModulo, "00000001", "00000011", dados, -1, versao));
    return transporte_.respostas;
  }
};

TEST_F(AssinaturaModulosTest, PedidoMalFormadoEMsgInvalida) {
  const std::string semBloco = "257;-155;pdv.exe;;256;;";
  std::vector<uint8_t> sobra =
      Mensagem(kClasseTransacao, kFuncAssinaturaModulo, "00000001", "00000011",
               Campos({"9999", "x", "0", semBloco}), -1, kVersao0300);
  // Added after the message was built, so the data length inside it does not count this byte.
  sobra.push_back('!');  // a byte past the data length
  transporte_.respostas.clear();
  Recebe(sobra);
  ASSERT_EQ(transporte_.respostas.size(), 1u);
  EXPECT_EQ(transporte_.respostas[0].TextoD(), "* Msg Invalida *");

  // Each case breaks one condition of the request: some data must come, the first field must be
  // "9999", and a third field must exist and be exactly "0".
  const struct {
    const char* nome;
    std::string dados;
  } casos[] = {
      {"sem dados", ""},
      {"9998", Campos({"9998", "x", "0", semBloco})},
      {"um campo depois", Campos({"9999", "x"})},
      {"terceiro vazio", Campos({"9999", "x", "", semBloco})},
      {"terceiro 1", Campos({"9999", "x", "1", semBloco})},
  };
  for (const auto& c : casos) {
    const auto r = Consulta(c.dados);
    ASSERT_EQ(r.size(), 1u) << c.nome;
    EXPECT_EQ(r[0].classe(), kClasseRespostaErro) << c.nome;
    EXPECT_EQ(r[0].CodigoH(), "S1") << c.nome;
    EXPECT_EQ(r[0].TextoD(), "* Msg Invalida *") << c.nome;
  }
  // Below version 0x300 nothing is answered, whatever the data.
  EXPECT_TRUE(Consulta(Campos({"9998"}), kVersao0200).empty());
  // This data is well formed and still gets silence, not the error reply, so the version decides
  // before the content does.
  EXPECT_TRUE(Consulta(Campos({"9999", "x", "0", semBloco}), kVersao0205).empty());
}

TEST_F(AssinaturaModulosTest, ListaAceitaOuRecusada) {
  // Modules the terminal found unsigned are accepted; an empty list too.
  for (const std::string& dados : {Campos({"9999", "x", "0", "257;-155;pdv.exe;;256;;"}),
                                   Campos({"9999", "x", "0"})}) {
    const auto r = Consulta(dados);
    ASSERT_EQ(r.size(), 1u);
    std::vector<uint8_t> esperado =
        Mensagem(kClasseRespostaLocal, kFuncAssinaturaModulo, "00000001", "00000011", "", -1, kVersao0300);
    // Compares the whole message: acceptance is a local reply with the request's function,
    // company, terminal and version, and no data.
    EXPECT_EQ(r[0].msg, esperado);
  }

  // A module whose text form does not verify: its detail, at most 64 characters, in the
  // refusal and on the monitor.
  const std::string info(70, 'M');
  // The first module is one of those accepted above, so the refusal has to come from the second
  // entry. Its 70-character detail is cut to 64 in the text expected below.
  const auto r = Consulta(Campos({"9999", "x", "0", "257;-155;a.exe;;256;;", "257;0;" + info + ";x;256;y;"}));
  ASSERT_EQ(r.size(), 1u);
  const std::string texto = "Erro assinatura modulo (" + std::to_string(kAssinaturaTextoInvalido) +
                            "), 00000001/00000011: " + info.substr(0, 64);
  EXPECT_EQ(r[0].classe(), kClasseRespostaErro);
  EXPECT_EQ(r[0].CodigoH(), "A0");
  EXPECT_EQ(r[0].TextoD(), texto);
  const auto monitor = Monitor();
  ASSERT_FALSE(monitor.empty());
  EXPECT_EQ(monitor.back(), texto);
}

// ---- Peripheral re-routing ---------------------------------------------------------------

constexpr const char* kCartao = "40128888888818";  // characters 32-45 of field 9

// Field 9 of a peripheral request: 32 characters, the card text, 2 more (no digits
// around the card text: the general mask of card numbers would not find it).
std::string Campo9(size_t tamanho = 48) {
  // 32 + 14 + 2 makes 48 characters. With a size of 47 only the final 'B' is lost and the card
  // text is still whole, so that case tests the length of the field alone.
  return (std::string(32, 'D') + kCartao + "AB").substr(0, tamanho);
}

std::vector<uint8_t> Periferico(const std::string& dados) {
  return Mensagem(kClasseTransacao, kFuncServicos, "00000001", "00000011", dados);
}

// The parameters vary the two things that decide a re-routing from module 55: the third field and
// the length of field 9, counting fields from one.
std::string DadosPeriferico(const std::string& terceiro = "25", size_t tamanho9 = 48) {
  return Campos({"P1", "P2", terceiro, "a", "b", "c", "20", "d", Campo9(tamanho9), "X", "PERIFERICO:AB", "FIM"});
}

class ReencaminhaPerifericoTest : public RecepcaoTest {
 protected:
  // Stands in for the module links: a module has a link only while its number is in the set, which
  // each test fills as it needs.
  struct Modulos : ModulosParados {
    std::set<int> ativos;
    bool ModuloAtivo(int m) override { return ativos.count(m) > 0; }
  };

  // Holds the request mutex for the whole call, since the function takes the lock as an argument.
  // The result is the module that the request should go to, and msg may come back rewritten.
  int Reencaminha(int modulo, std::vector<uint8_t>& msg, plugins::BibliotecasLanvek& b) {
    TravaPedidos t(mtxPedidos_);
    return ReencaminhaPeriferico(*ctx_, t, modulos_, modulo, msg, b);
  }

  std::vector<audit_teste::RegistroLido> Registros(uint8_t tipo) const {
    std::vector<audit_teste::RegistroLido> v;
    for (const auto& r : audit_.Registros())
      if (r.tipo == tipo) v.push_back(r);
    return v;
  }

  Modulos modulos_;
  // CarregaDllRoteamento is not called on this object, so the choice rests on the request's fields
  // and on the module links.
  plugins::BibliotecasLanvek semBiblioteca_;
};

TEST_F(ReencaminhaPerifericoTest, ModuloEscolhidoPorCasoSemBiblioteca) {
  const struct {
    const char* nome;
    int modulo;
    std::set<int> ativos;
    std::string dados;
    int esperado;
    bool reescrito;
  } casos[] = {
      {"55 sem link: para 190", 55, {}, DadosPeriferico(), 190, true},
      {"55 com link", 55, {55}, DadosPeriferico(), 55, false},
      {"170 sem link", 170, {}, DadosPeriferico(), 190, false},
      {"170 com link", 170, {170}, DadosPeriferico(), 170, false},
      {"170 sem link, terceiro nao 25", 170, {}, DadosPeriferico("24"), 190, false},
      {"170 com link, terceiro nao 25", 170, {170}, DadosPeriferico("24"), 170, false},
      {"55 sem link, terceiro nao 25", 55, {}, DadosPeriferico("24"), 55, false},
      {"55 sem link, campo 9 de 47", 55, {}, DadosPeriferico("25", 47), 55, false},
      {"170 sem link, dados acabam", 170, {}, Campos({"P1", "P2", "25", "a"}), 170, false},
  };
  // Module 55 without a link gives way to 190 only when the third field is "25" and field 9 has
  // its 48 characters, and only then is the request rewritten. Module 170 without a link goes to
  // 190 unchanged whatever its third field, but stays put when the data end after four fields.
  for (const auto& c : casos) {
    modulos_.ativos = c.ativos;
    const std::vector<uint8_t> original = Periferico(c.dados);
    std::vector<uint8_t> msg = original;
    EXPECT_EQ(Reencaminha(c.modulo, msg, semBiblioteca_), c.esperado) << c.nome;
    EXPECT_EQ(msg != original, c.reescrito) << c.nome;
  }
}

TEST_F(ReencaminhaPerifericoTest, PedidoReescritoPara190) {
  std::vector<uint8_t> msg = Periferico(DadosPeriferico());
  const std::vector<uint8_t> original = msg;
  ASSERT_EQ(Reencaminha(55, msg, semBiblioteca_), 190);

  // Field 3 is emptied, fields 4 to 8 shrink to a single "3", and field 9 and those after it
  // follow. The old "PERIFERICO" is overwritten by ten other characters, keeping its ":AB", and a
  // new "PERIFERICO:01" goes at the end. The function code changes to 0x4C as well.
  const std::string dados =
      Campos({"P1", "P2", "", "3", Campo9(), "X", "XxXxXxXxXx:AB", "FIM", "PERIFERICO:01"});
  const std::vector<uint8_t> esperado = Mensagem(kClasseTransacao, 0x4C, "00000001", "00000011", dados);
  EXPECT_EQ(Texto(msg), Texto(esperado));

  // Both audit records carry the module, then the request with its card text masked.
  auto registro = [](int modulo, std::vector<uint8_t> m) {
    // The card text is masked by hand, keeping six characters at the front and four at the back
    // within the same 14, so the lengths in the message still hold. Mascarada then applies the
    // general mask to the rest.
    std::string s = Texto(m);
    s.replace(s.find(kCartao), 14, "401288****8818");
    // The module number stands in front as the four raw bytes of the int, in the machine's own
    // byte order, not as digits.
    return std::string(reinterpret_cast<const char*>(&modulo), 4) +
           Texto(Mascarada(std::vector<uint8_t>(s.begin(), s.end())));
  };
  const auto r = Registros(kAuditPeriferico);
  const auto rr = Registros(kAuditPerifericoReencaminhado);
  ASSERT_EQ(r.size(), 1u);
  ASSERT_EQ(rr.size(), 1u);
  // The first record keeps the request as it arrived, with module 55; the second has the rewritten
  // one, with module 190.
  EXPECT_EQ(r[0].texto(), registro(55, original));
  EXPECT_EQ(rr[0].texto(), registro(190, esperado));
}

// Our routing library is asked with the card text and the module chosen; its answer (77)
// is no re-routing: the request stays with its module.
TEST_F(ReencaminhaPerifericoTest, BibliotecaDeRoteamentoRecebeOCartao) {
  const std::string plugins = std::string(ZELTO_BIN_DIR) + "/standins/plugins/";
  std::ifstream chave(std::string(ZELTO_BIN_DIR) + "/chave_teste/registro.hex");
  const std::string registro((std::istreambuf_iterator<char>(chave)), {});
  raiz_.Escreve("config/AssinaturaModulos.ini", "[ChavePublica]\r\nRegistro=" + registro + "\r\n");
  // The key has to be in the ini file before it is read here, and read before the library is
  // loaded, because the library is signed with this test key.
  plugins::LeRegistroChavePublica();
  fs::copy_file(plugins + "plugin_roteamento_assinada.so", raiz_.raiz() + "/bin/rota.so");
  raiz_.Escreve("config/VerificaRoteamentoExterno.ini",
                "[VerificaRoteamento]\r\nNomeDll=/zelto/bin/rota.so\r\nNomeFuncao=Roteia\r\n");
  plugins::BibliotecasLanvek b;
  b.CarregaDllRoteamento();

  std::vector<uint8_t> msg = Periferico(DadosPeriferico());
  const std::vector<uint8_t> original = msg;
  // No module has a link here, and without a library the same request went to 190. The library's
  // answer therefore overrides that choice, and the message stays as it was.
  EXPECT_EQ(Reencaminha(55, msg, b), 55);
  EXPECT_EQ(msg, original);
  // The library writes its arguments to this file, which shows that it got the 14 characters cut
  // out of field 9 and not the whole field.
  EXPECT_EQ(raiz_.Le("tmp/plugin_roteamento.diario"),
            std::string("Roteia um=1 modulo=55 cartao=") + kCartao + " msg=\n");
  // The key registration outlives the test, so the built-in one is put back for the tests that run
  // later in the same process. The checks above are EXPECTs, which do not end the test, so a
  // failed one still reaches this call.
  DefineRegistroChavePublica(kRegistroChavePublicaEmbutido);
}

}  // namespace
