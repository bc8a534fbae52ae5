// Fixture of the report-engine tests: a product root with the working directory's
// layout (bin, config, log), the clock on "today", the message-box fake, a pump that
// counts (and may run something, like the operator's clicks), and a fresh Relatorio.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "basico/os2/tempo.h"
#include "report/log/relatorio.h"
#include "tests/comum/raiz_util.h"
#include "tests/qt_comum/dialogos_falsos.h"
#include "tests/report/gerador_logs.h"

// A whole file's bytes ("" when it cannot be read).
inline std::string LeArquivo(const std::string& caminho) {
  std::ifstream f(caminho, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

class BombaContada : public BombaEventos {
 public:
  void Processa() override {
    ++chamadas;
    if (aoProcessar) aoProcessar();
  }
  int chamadas = 0;
  std::function<void()> aoProcessar;
};

class RelatorioTeste : public ::testing::Test {
 protected:
  void SetUp() override {
    DefineRelogioZelto(RelogioGerador);
    Hoje(2026, 12, 17);
  }
  void TearDown() override { DefineRelogioZelto(nullptr); }

  void Hoje(int ano, int mes, int dia, int h = 10) { g_relogioGerador = InstanteLocal(ano, mes, dia, h); }

  // comunic.cnf with the header and one type-5 record of `loja`.
  void Comunic(const std::string& loja) {
    std::string bytes("\x38\x01", 2);
    std::string reg(130, '\0');
    reg[0] = 5;
    reg.replace(2, loja.size(), loja);
    raiz_.Escreve("config/comunic.cnf", bytes + reg);
  }

  // A Relatorio (see Novo) on the generated day 15/12/2026 of `empresa`, today being
  // 17/12/2026, with the names of the networks the generated logs carry.
  Relatorio& NoDiaGerado(const std::string& empresa) {
    Hoje(2026, 12, 17);
    Relatorio& r = Novo();
    r.NomesRedes[4] = "VISA";
    r.NomesRedes[51] = "HIPERCARD";
    r.NomesRedes[125] = "VISA";
    r.CarregaComboDirEmpresas(ResolveAbaixo(r.DiretorioLog, "EMPRESAS"));
    r.cb_cod_empresa.texto = empresa;
    r.cb_cod_empresaChange();
    r.cb_data_log.texto = "15/12/2026";
    r.cb_data_logChange();
    return r;
  }

  // The terminal column of the grid's records, top to bottom.
  static std::vector<std::string> Terminais(const Relatorio& r) {
    std::vector<std::string> v;
    for (int l = 2; l < r.Grade.RowCount(); ++l) v.push_back(r.Grade.Celula(l, r.Layout.coluna[COL_TERMINAL]));
    return v;
  }

  // A Relatorio of `edicao` with the directories of a program started in $ZELTO_ROOT/bin,
  // without running its start-up.
  Relatorio& Novo(const PoliticaEdicao& edicao = kEdicaoQuorvin) {
    rel_ = std::make_unique<Relatorio>(dialogos_, bomba_, edicao);
    rel_->Dorme = [this](int ms) { esperas_.push_back(ms); };
    rel_->DiretorioTrabalho = raiz_.raiz() + "/bin";
    rel_->DiretorioBase = raiz_.raiz() + "/";
    rel_->DiretorioConfig = raiz_.raiz() + "/config";
    rel_->DiretorioLog = raiz_.raiz() + "/log";
    return *rel_;
  }

  RaizTemporaria raiz_;
  DialogosFalsos dialogos_;
  BombaContada bomba_;
  std::vector<int> esperas_;
  std::unique_ptr<Relatorio> rel_;
};
