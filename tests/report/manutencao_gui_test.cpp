// The pending maintenance's exchange on the main form, over a scripted client library and
// a wait on a scripted clock: what each reply shows, every network told of a request that
// did not go out, and nothing else started while a request waits.
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "report/log/manutencao_pendencias.h"
#include "report/log/textos.h"
#include "report/single_company/edicao_dalbro.h"
#include "report/views/biblioteca_fenkal.h"
#include "report/views/controle_manutencao.h"
#include "report/views/espera_enlace.h"
#include "report/views/tf_zlt_pend.h"
#include "tests/report/forma_relatorio_util.h"

namespace {

// The library: connects, sends as told, and answers each receive from a script.
class BibliotecaRoteiro : public BibliotecaFenkal {
 public:
  // A receive: nothing yet (no items, status 0), the acknowledgement (no items, its
  // status), or reply items (the result is their length).
  struct Recepcao {
    uint16_t status = 0;
    std::string itens = {};
  };
  int32_t Conecta(const char*, const char*, uint16_t, uint16_t) override { return conecta; }
  int32_t Envia(uint8_t codigo, uint8_t, uint16_t, const uint8_t* chave, uint16_t tam, const char*) override {
    envios.push_back(std::to_string(codigo) + ":" + std::string(reinterpret_cast<const char*>(chave), tam));
    return envia;
  }
  int32_t Recebe(uint8_t* buffer, int32_t tamanho, uint16_t* status, uint16_t* sequencia) override {
    if (recepcoes.empty()) return 0;
    const Recepcao r = recepcoes.front();
    recepcoes.erase(recepcoes.begin());
    if (static_cast<int32_t>(r.itens.size()) <= tamanho) std::copy(r.itens.begin(), r.itens.end(), buffer);
    *status = r.status;
    *sequencia = 7;
    return static_cast<int32_t>(r.itens.size());
  }
  int32_t Desconecta() override {
    ++desconexoes;
    return 0;
  }

  int32_t conecta = 0, envia = 0;
  std::vector<Recepcao> recepcoes;
  std::vector<std::string> envios;
  int desconexoes = 0;
};

class EsperaPassos : public EsperaEnlace {
 public:
  std::chrono::steady_clock::time_point Agora() override { return agora_; }
  bool Dorme(std::chrono::milliseconds t) override {
    agora_ += t;
    ++dormidas;
    if (durante) durante();
    return true;
  }
  int dormidas = 0;
  std::function<void()> durante;

 private:
  std::chrono::steady_clock::time_point agora_ = std::chrono::steady_clock::time_point{} + std::chrono::hours(5);
};

// A reply item: length byte, type, data.
std::string Item(char tipo, const std::string& dados) {
  return std::string(1, static_cast<char>(dados.size() + 1)) + tipo + dados;
}

class ManutencaoForma : public FormaRelatorioTeste {
 protected:
  // The form (and the link it holds) goes before the library and the wait it was given.
  void TearDown() override {
    forma_.reset();
    FormaRelatorioTeste::TearDown();
  }
  // Today's pending sales of networks 51 and 125, listed for maintenance (by `edicao`:
  // the logs lie in the company's directory and in the log directory).
  void Listado(const PoliticaEdicao& edicao = kEdicaoQuorvin) {
    RegistroLog r125 = RegistroGerado("PDV00125", 48, 2, 125);
    r125.CopiaTexto(kCampoResposta125, "000");
    for (const char* empresa : {"LOJA0001", ""})
      g_.Grava(empresa, 2026, 12, 17, {RegistroGerado("PDV00051", 48, 2, 51), r125});
    Hoje(2026, 12, 17);
    Tf_relat& f = Abre(edicao);
    f.Manutencao().UsaEnlace(biblioteca_, espera_);
    f.findChild<QAction*>("ManutenodePendncias1")->trigger();
    Lista();
  }
  int Linha(const std::string& terminal) {
    for (int l = 2; l < rel_->Grade.RowCount(); ++l)
      if (Apara(rel_->Grade.Celula(l, rel_->Layout.coluna[COL_TERMINAL])) == terminal) return l;
    return 0;
  }
  void DuploClique(int linha) {
    auto* grade = Filho<QTableView>("StringGrid_relatorio");
    const QModelIndex i = grade->model()->index(linha - 2, 0);
    grade->setCurrentIndex(i);
    QTest::mouseDClick(grade->viewport(), Qt::LeftButton, {}, grade->visualRect(i).center());
  }
  // Double-click on the terminal's row and "&Efetua local", Yes; the boxes `depois`
  // (title, text; error icon, or none for the titles in `semIcone`) must follow.
  void Efetua(const std::string& terminal, const std::vector<std::pair<std::string, std::string>>& depois,
              const std::string& semIcone = "") {
    DuploClique(Linha(terminal));
    TF_zlt_pend* escolha = forma_->Manutencao().F_zlt_pend();
    ASSERT_TRUE(QTest::qWaitFor([&] { return escolha->isVisible(); }));
    dialogos_.Espera(kTituloManutencaoPendencias, kConfirmaEfetuadaLocal, IconeDialogo::Pergunta,
                     BotoesDialogo::SimNao, RespostaDialogo::Sim);
    for (const auto& [titulo, texto] : depois)
      dialogos_.Espera(titulo, texto, titulo == semIcone ? IconeDialogo::Nenhum : IconeDialogo::Erro,
                       BotoesDialogo::Ok, RespostaDialogo::Ok);
    QTest::mouseClick(escolha->findChild<QPushButton*>("btoklc"), Qt::LeftButton);
    EXPECT_TRUE(dialogos_.TodasMostradas());
  }

  BibliotecaRoteiro biblioteca_;
  EsperaPassos espera_;
};

}  // namespace

// What each outcome shows: network 125's reply, its 'A' text as well as its 'D' text, a
// refusal; every network told of a request that did not go out; another network's
// acknowledgement, nothing. Each is followed by the new listing.
TEST_F(ManutencaoForma, RespostasEMensagens) {
  const std::string titulo = "TITULO";  // replaced by the program's below
  const struct {
    const char* caso;
    const char* terminal;
    int32_t envia;
    std::vector<BibliotecaRoteiro::Recepcao> recepcoes;
    std::vector<std::pair<std::string, std::string>> caixas;  // "TITULO": the program's title
  } casos[] = {
      {"125 D", "PDV00125", 0, {{}, {}, {0, Item('D', "APROVADA")}}, {{"Mensagem", "APROVADA"}}},
      {"125 A", "PDV00125", 0, {{0, Item('A', "AUTORIZADA") + Item('D', "X")}}, {{"Mensagem", "AUTORIZADA"}}},
      {"125 recusada", "PDV00125", 0, {{255, Item('D', "NEGADA1")}},
       {{titulo, kMsgTransacaoRejeitada}, {"Mensagem", "NEGADA1"}}},
      {"125 envio falhou", "PDV00125", -1, {}, {{titulo, kMsgNaoComunicou}}},
      {"51 envio falhou", "PDV00051", -1, {}, {{titulo, kMsgNaoComunicou}}},
      {"51 reconhecida", "PDV00051", 0, {{134}}, {}},
  };
  Listado();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    biblioteca_.envia = c.envia;
    biblioteca_.recepcoes = c.recepcoes;
    biblioteca_.envios.clear();
    const int desconexoes = biblioteca_.desconexoes;
    std::vector<std::pair<std::string, std::string>> caixas = c.caixas;
    for (auto& [t, texto] : caixas)
      if (t == titulo) t = rel_->TituloPrograma;
    ASSERT_NO_FATAL_FAILURE(Efetua(c.terminal, caixas));
    ASSERT_EQ(biblioteca_.envios.size(), 1u);
    const std::string rede = std::string(c.terminal) == "PDV00125" ? "AP" : "51";
    EXPECT_EQ(biblioteca_.envios[0].substr(0, 4), "134:");
    EXPECT_EQ(biblioteca_.envios[0].substr(4, 4), "1217");
    EXPECT_EQ(biblioteca_.envios[0].substr(14), rede);
    // Other networks close the link after the listing; a failed send closed it already.
    if (rede == "51") {
      EXPECT_GT(biblioteca_.desconexoes, desconexoes);
    }
    // Listed again: both rows back.
    EXPECT_GE(Linha("PDV00125"), 2);
    EXPECT_GE(Linha("PDV00051"), 2);
  }
}

// The single-company edition tells an accepted network-125 reply without an icon; a
// refusal keeps the error icon on both boxes.
TEST_F(ManutencaoForma, Rede125DaEdicaoDeUmaEmpresa) {
  Listado(kEdicaoDalbro);
  ASSERT_GE(Linha("PDV00125"), 2);
  biblioteca_.recepcoes = {{0, Item('D', "APROVADA")}};
  ASSERT_NO_FATAL_FAILURE(Efetua("PDV00125", {{"Mensagem", "APROVADA"}}, "Mensagem"));
  biblioteca_.recepcoes = {{255, Item('D', "NEGADA1")}};
  ASSERT_NO_FATAL_FAILURE(Efetua("PDV00125", {{rel_->TituloPrograma, kMsgTransacaoRejeitada}, {"Mensagem", "NEGADA1"}}));
  EXPECT_GE(Linha("PDV00125"), 2);
}

// While network 125's request waits, a double-click, Enter and "&Listar" start nothing:
// one request went out, the listing runs once, after the reply.
TEST_F(ManutencaoForma, NadaComecaDuranteAEspera) {
  Listado();
  biblioteca_.recepcoes = {{}, {}, {0, Item('D', "APROVADA")}};
  espera_.durante = [&] {
    const int bombeadas = bomba_.chamadas;  // a listing pumps at each file
    const int linha = Linha("PDV00051");
    ASSERT_GE(linha, 2);
    EXPECT_TRUE(forma_->Manutencao().AguardaServidor());
    DuploClique(linha);
    QTest::keyClick(Filho<QTableView>("StringGrid_relatorio"), Qt::Key_Return);
    Filho<QPushButton>("BitBtn_Listar")->click();
    EXPECT_FALSE(forma_->Manutencao().F_zlt_pend()->isVisible());
    EXPECT_FALSE(forma_->efetua_cancela_local());
    EXPECT_EQ(bomba_.chamadas, bombeadas);
  };
  ASSERT_NO_FATAL_FAILURE(Efetua("PDV00125", {{"Mensagem", "APROVADA"}}));
  EXPECT_EQ(espera_.dormidas, 3);
  EXPECT_EQ(biblioteca_.envios.size(), 1u);
  // The maintenance's own listing ran after the reply.
  EXPECT_GE(Linha("PDV00125"), 2);
  EXPECT_FALSE(forma_->Manutencao().AguardaServidor());
  EXPECT_FALSE(forma_->Manutencao().EmCurso());
}
