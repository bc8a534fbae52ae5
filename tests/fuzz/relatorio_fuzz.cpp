// libFuzzer target: the report program's inputs through its engine (no widgets), the
// first byte choosing which the rest is: a company's transaction-log day file as a
// listing reads it (the report type from the second byte), DALBRO.INI's column layout
// (up to the first NUL) followed by the log file it lists, or comunic.cnf (the store
// number). The layout gives every field a column of its own and the title rows the
// shown columns; every row holds a cell for every column; the store number has at most
// five characters. The grid's cells, the totals panel, the message boxes and the store
// number pass the last-pass mask.
#include <sys/stat.h>
#include <sys/time.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "basico/os2/caminho.h"
#include "basico/os2/tempo.h"
#include "report/log/comunic.h"
#include "report/log/layout_colunas.h"
#include "report/log/relatorio.h"
#include "tests/fuzz/fuzz_util.h"

using fuzz::Confere;

namespace {

// The listings' "today": 17/12/2026 at 10:00 local time; the log is of 15/12.
time_t Instante(int dia) {
  std::tm t{};
  t.tm_year = 2026 - 1900;
  t.tm_mon = 11;
  t.tm_mday = dia;
  t.tm_hour = 10;
  t.tm_isdst = -1;
  return std::mktime(&t);
}
time_t Hoje() { return Instante(17); }

// Every box shown passes the mask; the answer is the first button's.
struct DialogosConferidos : Dialogos {
  RespostaDialogo Mensagem(const CaixaMensagem& caixa) override {
    fuzz::ConfereMascara(caixa.texto);
    return caixa.botoes == BotoesDialogo::SimNao || caixa.botoes == BotoesDialogo::SimNaoCancela
               ? RespostaDialogo::Sim
               : RespostaDialogo::Ok;
  }
};
struct SemEventos : BombaEventos {
  void Processa() override {}
};

struct Ambiente {
  Ambiente() {
    raiz = rascunho.dir() + "/zelto";
    setenv("ZELTO_ROOT", raiz.c_str(), 1);
    for (const char* d : {"", "/bin", "/config", "/tela", "/log", "/log/empresas", "/log/empresas/LOJA0001"})
      Confere(mkdir((raiz + d).c_str(), 0700) == 0);
    DefineRelogioZelto(Hoje);
  }
  fuzz::Rascunho rascunho;
  std::string raiz;
};

void ConfereLayout(const LayoutGrade& l) {
  std::set<int> colunas(l.coluna.begin(), l.coluna.end());
  Confere(colunas.size() == kQtdeColunas);  // each field its own column
  for (int c : l.coluna) Confere(c >= 0 && c < l.LarguraLinha());
  Confere(l.ColCount >= 1);
  Confere(l.titulo0.size() == static_cast<size_t>(l.ColCount));
  Confere(l.titulo1.size() == static_cast<size_t>(l.ColCount));
  Confere(l.larguras.size() == static_cast<size_t>(l.ColCount));
  for (const std::string& t : l.titulo0) fuzz::ConfereMascara(t);
  for (const std::string& t : l.titulo1) fuzz::ConfereMascara(t);
}

// The log day file of LOJA0001 for 15/12/2026, listed by report type `tipo` with the
// layout of `config` (the configuration directory).
void Lista(Ambiente& amb, std::span<const uint8_t> log, int tipo, const std::string& config) {
  const std::string caminho = amb.rascunho.Escreve("zelto/log/empresas/LOJA0001/log_1215.dat", log);
  const struct timeval dia[2] = {{Instante(15), 0}, {Instante(15), 0}};
  Confere(utimes(caminho.c_str(), dia) == 0);

  DialogosConferidos dialogos;
  SemEventos bomba;
  Relatorio r(dialogos, bomba);
  r.Dorme = [](int) {};
  r.DiretorioTrabalho = amb.raiz + "/bin";
  r.DiretorioBase = amb.raiz + "/";
  r.DiretorioConfig = amb.raiz + config;
  r.DiretorioLog = amb.raiz + "/log";
  r.NomesRedes[4] = "VISA";
  r.NomesRedes[51] = "HIPERCARD";
  r.CarregaComboDirEmpresas(ResolveAbaixo(r.DiretorioLog, "empresas"));
  r.cb_cod_empresa.texto = "LOJA0001";
  r.cb_cod_empresaChange();
  r.cb_data_log.texto = "15/12/2026";
  r.cb_data_logChange();
  ConfereLayout(r.Layout);
  r.EscolheTipoRelatorio(tipo);
  if (r.BitBtn_ListarClick() == ResultadoListar::Listado) r.mostra_totais();
  Confere(r.Grade.RowCount() >= 2);
  for (int l = 0; l < r.Grade.RowCount(); ++l)
    for (int c = 0; c < r.Grade.LarguraLinha; ++c) fuzz::ConfereMascara(r.Grade.Vista(l, c));
  for (const std::string& l : r.ListBox_totais) fuzz::ConfereMascara(l);
  for (const std::string& l : r.ListBox_RESUMO) fuzz::ConfereMascara(l);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  static Ambiente* amb = new Ambiente();  // lives for the whole run
  if (n < 2) return 0;
  const std::span<const uint8_t> dados(bytes + 2, n - 2);
  const int tipo = kItensTransacoes[bytes[1] % std::size(kItensTransacoes)].tipo;
  switch (bytes[0] % 3) {
    case 0:
      // The built-in layout (the first listing writes it).
      Lista(*amb, dados, tipo, "/config");
      break;
    case 1: {
      const auto nul = std::find(dados.begin(), dados.end(), 0);
      const size_t tam = static_cast<size_t>(nul - dados.begin());
      amb->rascunho.Escreve("zelto/tela/DALBRO.ini", dados.first(tam));
      ConfereLayout(monta_titulos_grade(amb->raiz + "/tela"));
      Lista(*amb, dados.subspan(std::min(dados.size(), tam + 1)), tipo, "/tela");
      break;
    }
    default: {
      const std::string caminho = amb->rascunho.Escreve("zelto/config/comunic.cnf", dados);
      std::string loja = "antes";
      if (LeArquivoComunic(CaminhoResolvido(caminho), loja)) {
        Confere(loja.size() <= 5 || loja == "antes");
        Confere(loja.find('\0') == std::string::npos);
      }
      fuzz::ConfereMascara(loja);
      break;
    }
  }
  return 0;
}
