// The product root on a small disk of its own (a 4 MB tmpfs the test mounts; skipped when
// mounting is not possible) that fills while several terminals sell, stays full a while
// and frees again. Afterwards every sale the host approved is confirmed (0202), undone
// (0420) or left approved and waiting for the operator; the day log holds whole records
// only and no zero record; every request was answered within the terminal's time-out
// (refused at once while full); and each failing kind of file was told once on the
// consoles when it began to fail and once when it worked again.
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "basico/estado_gravacao.h"
#include "tests/e2e/estrada_util.h"

namespace {

namespace fs = std::filesystem;
using estrada::RespostaPdv;
using estrada::Terminal;
using terminal_pdv::Leitura;

constexpr int kTempoTerminalMs = 8000;  // the terminals' time-out for a reply

// Fills the disk of `arquivo` to the last byte: appends until the device has no room.
void Enche(const std::string& arquivo) {
  const int fd = open(arquivo.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  static const std::vector<char> bloco(64 * 1024, 'x');
  for (size_t n = bloco.size(); n > 0;) {
    if (write(fd, bloco.data(), n) < 0) n /= 2;  // no room for this much: try less
  }
  close(fd);
}

// Whole console lines of `texto` that begin with `inicio`.
int Linhas(const std::string& texto, const std::string& inicio) {
  std::istringstream in(texto);
  std::string linha;
  int n = 0;
  while (std::getline(in, linha))
    if (linha.rfind(inicio, 0) == 0) ++n;
  return n;
}

class EstradaDisco : public estrada::EstradaTeste {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small disk";
    const std::string raiz = raiz_.raiz();
    if (mount("tmpfs", raiz.c_str(), "tmpfs", 0, "size=4m,mode=0700") != 0)
      GTEST_SKIP() << "cannot mount a tmpfs on " << raiz << ": " << std::strerror(errno);
    montado_ = true;
    for (const char* sub : {"/bin", "/config", "/config/empresas", "/tmp", "/log", "/audit"})
      fs::create_directories(raiz + sub);
    enchimento_ = raiz + "/enchimento";
  }
  void TearDown() override {
    estrada::EstradaTeste::TearDown();
    lanvek_.processo().Para();
    // Detached: a process of the test still holding a file there cannot keep it mounted.
    if (montado_) umount2(raiz_.raiz().c_str(), MNT_DETACH);
  }

  std::string ConsoleMardol() const { return e2e::LeArquivo(SaidaMardol()); }
  std::string ConsoleLanvek() const { return e2e::LeArquivo(lanvek_.Saida()); }

  bool montado_ = false;
  std::string enchimento_;
};

TEST_F(EstradaDisco, DiscoCheioDuranteAsVendas) {
  ASSERT_NO_FATAL_FAILURE(Inicia());
  constexpr int kTerminais = 4;
  std::vector<std::unique_ptr<Terminal>> terminais;
  for (int i = 0; i < kTerminais; ++i) {
    terminais.push_back(std::make_unique<Terminal>("000000" + std::to_string(41 + i),
                                                   cenario_.empresa));
    ASSERT_NO_FATAL_FAILURE(Conecta(*terminais.back()));
    ASSERT_NO_FATAL_FAILURE(AbreTerminal(*terminais.back()));
  }

  // Two approved sales whose outcome the terminal gives only once the disk is full: their
  // 0202 and 0420 cannot be written then and must be owed, not lost.
  Terminal guardado("00000049", cenario_.empresa);
  ASSERT_NO_FATAL_FAILURE(Conecta(guardado));
  ASSERT_NO_FATAL_FAILURE(AbreTerminal(guardado));
  const RespostaPdv aConfirmar = VendaAprovada(guardado, "4901");
  const RespostaPdv aDesfazer = VendaAprovada(guardado, "4902");
  ASSERT_FALSE(HasFailure()) << Saidas();

  // Each terminal sells and confirms what is approved, on and on.
  std::atomic<bool> parar{false};
  std::atomic<bool> cheio{false};
  std::atomic<int> aprovadas{0}, recusadasCheio{0}, semResposta{0};
  std::mutex mtx;
  std::vector<std::string> atrasos;
  std::vector<std::thread> lojas;
  for (int i = 0; i < kTerminais; ++i)
    lojas.emplace_back([&, i] {
      Terminal& t = *terminais[static_cast<size_t>(i)];
      for (int n = 0; !parar.load(); ++n) {
        const RespostaPdv r = t.Pede(
            estrada::Venda(t.codigo(), t.empresa(), std::to_string(1000 + i * 100 + n % 50)),
            kTempoTerminalMs);
        if (r.leitura != Leitura::Quadro) {
          ++semResposta;
          std::lock_guard<std::mutex> g(mtx);
          atrasos.push_back(t.codigo() + ": " + terminal_pdv::NomeLeitura(r.leitura));
          continue;
        }
        if (r.classe == 0 && r.CodigoH() == "00") {
          ++aprovadas;
          (void)t.conexao().EnviaMensagem(estrada::Desfecho(0x80, t.codigo(), t.empresa(), r.Z()));
        } else {
          if (cheio.load()) ++recusadasCheio;
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
    });
  auto paraLojas = [&] {
    parar = true;
    for (std::thread& l : lojas)
      if (l.joinable()) l.join();
  };

  // Selling on a disk with room.
  ASSERT_TRUE(e2e::Espera([&] { return aprovadas.load() >= 20; }, estrada::kLimiteMs))
      << Saidas();

  // The disk fills and is kept full (what the services free is taken again at once) until
  // the module has refused requests for want of room.
  cheio = true;
  Enche(enchimento_);
  const bool recusou = e2e::Espera(
      [&] {
        Enche(enchimento_);
        return recusadasCheio.load() >= 20 &&
               ConsoleMardol().find("Falha na gravacao de") != std::string::npos;
      },
      estrada::kLimiteMs);
  // The held outcomes arrive while full: the records stay approved, their advices owed.
  const std::string avisos = raiz_.raiz() + "/tmp/AvisosHost.1f";
  auto devidos = [&] { return Linhas(e2e::LeArquivo(avisos), "A"); };
  const int devidosAntes = devidos();
  if (recusou) {
    guardado.Confirma(aConfirmar.Z());
    guardado.NaoConfirma(aDesfazer.Z());
  }
  const bool anotou = recusou && e2e::Espera(
                                     [&] {
                                       Enche(enchimento_);
                                       return devidos() >= devidosAntes + 2;
                                     },
                                     estrada::kLimiteMs);
  const auto estadoCheio = Registro(aConfirmar.Nsu(), aConfirmar.Mmdd());
  cheio = false;
  fs::remove(enchimento_);
  if (!recusou || !anotou) paraLojas();
  ASSERT_TRUE(recusou) << Saidas();
  ASSERT_TRUE(anotou) << e2e::LeArquivo(avisos) << Saidas();
  ASSERT_TRUE(estadoCheio.has_value());
  EXPECT_EQ(estadoCheio->Estado(), kEstadoAprovado) << "finished before its 0202 went out";

  // Room again: sales are approved again.
  const int antes = aprovadas.load();
  const bool voltou = e2e::Espera([&] { return aprovadas.load() >= antes + 20; }, estrada::kLimiteMs);
  paraLojas();
  ASSERT_TRUE(voltou) << Saidas();

  // The owed advices went out once there was room, and only then did the records change.
  EXPECT_TRUE(EsperaEvento("rx", {{"mti", "0202"}, {"nsu", aConfirmar.Nsu()}})) << Saidas();
  EXPECT_TRUE(EsperaEvento("rx", {{"mti", "0420"}, {"id", "00" + aDesfazer.Nsu()}})) << Saidas();
  EXPECT_EQ(EsperaEstado(aConfirmar.Nsu(), aConfirmar.Mmdd(), kEstadoFinalizado), kEstadoFinalizado);
  EXPECT_EQ(EsperaEstado(aDesfazer.Nsu(), aDesfazer.Mmdd(), kEstadoDesfeito), kEstadoDesfeito);
  EXPECT_TRUE(e2e::Espera([&] { return devidos() == 0; }, estrada::kLimiteMs))
      << e2e::LeArquivo(avisos);

  // Every sale the host approved ends confirmed, undone, or approved and waiting; owed
  // advices go out once the disk has room, so this is waited for.
  const std::string mmdd = estrada::MmddHoje();
  std::vector<std::string> semDesfecho;
  auto reconciliadas = [&] {
    semDesfecho.clear();
    std::set<std::string> desfeitas, confirmadas;
    for (const auto& e : Eventos("rx", {{"mti", "0202"}})) confirmadas.insert(e.at("nsu"));
    for (const auto& e : Eventos("rx", {{"mti", "0420"}})) desfeitas.insert(e.at("id").substr(2));
    for (const auto& e : Eventos("tx", {{"mti", "0210"}, {"resposta", "00"}})) {
      const std::string nsu = e.at("nsu");
      if (confirmadas.count(nsu) || desfeitas.count(nsu)) continue;
      const auto reg = Registro(nsu, mmdd);
      if (reg && reg->Estado() == kEstadoAprovado) continue;
      semDesfecho.push_back(nsu + " (estado " + (reg ? std::to_string(reg->Estado()) : "-") + ")");
    }
    return semDesfecho.empty();
  };
  EXPECT_TRUE(e2e::Espera(reconciliadas, estrada::kLimiteMs))
      << "host-approved sales without an outcome: " << ::testing::PrintToString(semDesfecho);
  std::printf("aprovadas ao terminal %d, recusadas com o disco cheio %d; host: %zu aprovadas, "
              "%zu 0202, %zu 0420\n",
              aprovadas.load(), recusadasCheio.load(),
              Eventos("tx", {{"mti", "0210"}, {"resposta", "00"}}).size(),
              Eventos("rx", {{"mti", "0202"}}).size(), Eventos("rx", {{"mti", "0420"}}).size());

  // The day log reads whole: whole records, none of them zero.
  const std::string dia = e2e::LeArquivo(ArquivoLogEmpresa(mmdd));
  ASSERT_GE(dia.size(), kTamRegistroLog);
  EXPECT_EQ(dia.size() % kTamRegistroLog, 0u) << "a record was left cut";
  for (size_t pos = kTamRegistroLog; pos + kTamRegistroLog <= dia.size(); pos += kTamRegistroLog)
    EXPECT_LT(dia.find_first_not_of('\0', pos), pos + kTamRegistroLog)
        << "zero record " << pos / kTamRegistroLog;

  // Every request had its answer within the terminal's time-out.
  EXPECT_EQ(semResposta.load(), 0) << ::testing::PrintToString(atrasos);

  // Each kind that failed was told once as failing and once as working again, each on a
  // line of its own, on both consoles.
  for (const auto& [programa, console] :
       {std::pair{std::string("mardol"), ConsoleMardol()}, std::pair{std::string("lanvek"), ConsoleLanvek()}}) {
    int falhas = 0;
    for (TipoGravacao tipo : {TipoGravacao::kLogDia, TipoGravacao::kQuadrosHost, TipoGravacao::kAudit}) {
      const std::string nome = NomeTipoGravacao(tipo);
      const int falhou = Linhas(console, "Falha na gravacao de " + nome + ":");
      const int voltou = Linhas(console, "Gravacao de " + nome + " normalizada");
      EXPECT_LE(falhou, 1) << programa << " " << nome << ":\n" << console;
      EXPECT_EQ(voltou, falhou) << programa << " " << nome << ":\n" << console;
      falhas += falhou;
    }
    if (programa == "mardol") {
      EXPECT_GE(falhas, 1) << console;
    }
    EXPECT_EQ(estrada::Ocorrencias(console, "Erro na Gravacao do Arquivo AUDIT"), 0) << programa;
  }
  EXPECT_TRUE(mardol_.Vivo());
  EXPECT_TRUE(lanvek_.processo().Vivo());
}

}  // namespace
