// Waking on a file that lands in a directory: which names wake the wait, events queued
// before the wait, events dropped on purpose, a queue that overflowed, a directory
// replaced under the watch, and a watch that cannot be set up.
#include "basico/os2/vigia.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using D = VigiaDiretorio::Despertar;

// A wait that must end by an event has this bound; one that must not, a short one.
constexpr uint32_t kLongo = 10000;
constexpr uint32_t kCurto = 200;

class Vigia : public ::testing::Test {
 protected:
  void SetUp() override {
    char modelo[] = "/tmp/vigia_XXXXXX";
    ASSERT_NE(mkdtemp(modelo), nullptr);
    dir_ = modelo;
    ASSERT_TRUE(vigia_.Abre(dir_, "R-1f", 4));
  }
  void TearDown() override { fs::remove_all(dir_); }

  void Grava(const std::string& nome, const std::string& bytes = "x") const {
    std::ofstream(dir_ + "/" + nome, std::ios::binary) << bytes;
  }

  std::string dir_;
  VigiaDiretorio vigia_;
};

// What the communication process does, and what must (not) wake the module.
TEST_F(Vigia, SoNomesDoPrefixoComQuatroCaracteresAcordam) {
  struct Caso {
    const char* oque;
    std::vector<std::string> grava;          // written and closed
    std::pair<std::string, std::string> renomeia;  // then renamed (when set)
    D esperado;
  };
  const std::vector<Caso> casos = {
      {"temporario escrito", {"R-1ftmp.0"}, {}, D::kPrazo},
      {"temporario renomeado", {"R-1ftmp.1"}, {"R-1ftmp.1", "R-1f0000"}, D::kEvento},
      {"nome final escrito", {"R-1f0001"}, {}, D::kEvento},
      {"outra caixa", {"r-1F0002"}, {}, D::kEvento},
      {"outro modulo", {"R-2a0000"}, {}, D::kPrazo},
      {"quadro de saida", {"T-1f0000"}, {}, D::kPrazo},
      {"cinco caracteres", {"R-1f00000"}, {}, D::kPrazo},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.oque);
    for (const std::string& n : c.grava) Grava(n);
    // Everything written so far is announced now: only the rename (or its absence) counts.
    if (!c.renomeia.first.empty()) {
      if (c.esperado == D::kEvento) vigia_.Descarta();
      fs::rename(dir_ + "/" + c.renomeia.first, dir_ + "/" + c.renomeia.second);
    }
    EXPECT_EQ(vigia_.Espera(c.esperado == D::kEvento ? kLongo : kCurto), c.esperado);
    vigia_.Descarta();
  }
}

// A frame that lands after the look but before the wait starts is not slept through;
// one whose event was dropped before the look is the look's, not the wait's.
TEST_F(Vigia, EventoEnfileiradoAntesDaEsperaAcordaDescartadoNao) {
  Grava("R-1f0000");
  EXPECT_EQ(vigia_.Espera(kLongo), D::kEvento);
  Grava("R-1f0001");
  vigia_.Descarta();
  EXPECT_EQ(vigia_.Espera(kCurto), D::kPrazo);
}

// Events the kernel could not queue are reported as a reason to look: the one that
// announced our frame may be among them.
TEST_F(Vigia, FilaTransbordadaPedeUmaOlhada) {
  long maximo = 0;
  std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> maximo;
  if (maximo <= 0 || maximo > 200000) GTEST_SKIP() << "fila de eventos de " << maximo;
  Grava("a");
  for (long i = 0; i <= maximo; ++i) {  // one queued event per rename, none of them ours
    const bool par = i % 2 == 0;
    ASSERT_EQ(std::rename((dir_ + (par ? "/a" : "/b")).c_str(),
                          (dir_ + (par ? "/b" : "/a")).c_str()),
              0);
  }
  Grava("R-1f0000");  // its event does not fit any more
  EXPECT_EQ(vigia_.Espera(kLongo), D::kEvento);
}

// The operator empties tmp by replacing the directory: the old watch announces nothing
// of the new one, so the loss wakes the caller, and the new directory is watched.
TEST_F(Vigia, DiretorioSubstituidoEVigiadoDeNovo) {
  fs::rename(dir_, dir_ + ".velho");
  fs::create_directory(dir_);
  EXPECT_EQ(vigia_.Espera(kLongo), D::kEvento);
  EXPECT_EQ(vigia_.Espera(kLongo), D::kEvento);  // watched again: time to look
  Grava("R-1f0000");
  EXPECT_EQ(vigia_.Espera(kLongo), D::kEvento);
  fs::remove_all(dir_ + ".velho");
}

TEST(VigiaSemInotify, SemDiretorioEsperaSoAPausa) {
  VigiaDiretorio v;
  EXPECT_FALSE(v.Abre("/tmp/nao/existe/vigia", "R-1f", 4));
  EXPECT_FALSE(v.Ativa());
  v.Descarta();
  EXPECT_EQ(v.Espera(20), D::kSemVigia);
}

}  // namespace
