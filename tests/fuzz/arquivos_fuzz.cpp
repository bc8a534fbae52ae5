// libFuzzer target: the files both services and the operator tools read back, from the
// same bytes: an audit file (the reader behind le_audit), a transaction-log day file (the
// reader the report programs use) and an INI file (the engine with subsections and the
// profile reader). Readers stop at damage without reading past it; what an operator
// would be shown passes the last-pass mask.
#include <cstddef>
#include <cstdint>
#include <array>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "basico/ini.h"
#include "basico/leitor_audit.h"
#include "basico/registro_audit.h"
#include "txlog/embaralha.h"
#include "txlog/leitor_log.h"
#include "txlog/registro_log.h"
#include "tests/fuzz/fuzz_util.h"

using fuzz::Confere;

namespace {

struct Ambiente {
  Ambiente() { setenv("ZELTO_ROOT", (rascunho.dir() + "/zelto").c_str(), 1); }
  fuzz::Rascunho rascunho;
};

void Audit(const std::string& caminho, size_t n) {
  LeitorAudit leitor;
  Confere(leitor.Abre(caminho));
  RegistroAuditLido r;
  ResultadoLeituraAudit res;
  uint64_t fim = 0;
  while ((res = leitor.Proximo(r)) == ResultadoLeituraAudit::Registro) {
    Confere(r.deslocamento == fim);
    fim = r.deslocamento + kTamCabecalhoAudit + r.dados.size();
    Confere(fim <= n);
    Confere(HoraAuditValida(r.hora));
    fuzz::ConfereMascara(r.dados);
  }
  Confere(leitor.ProximoDeslocamento() == fim);
  Confere(res != ResultadoLeituraAudit::Fim || fim == n);
}

void LogDoDia(const std::string& nome, size_t n) {
  ArquivoLogLeitura arq;
  if (arq.Abre(nome) != 0) return;
  const int64_t registros = arq.QuantidadeRegistros();
  Confere(registros == static_cast<int64_t>(n / kTamRegistroLog));
  std::array<uint8_t, kTamRegistroLog> buf{};
  if (arq.Cabecalho(buf) == 0) (void)CabecalhoLogValido(buf);
  for (int64_t i = 1; i < registros && i < 64; ++i) {
    Confere(arq.LeRegistro(static_cast<uint32_t>(i), buf) == 0);
    RegistroLog r(buf);
    DecifraCampoCartao(r.Campo(kCampoCartao));
    fuzz::ConfereMascara(r.Texto(kCampoCartao));
  }
  Confere(arq.LeRegistro(static_cast<uint32_t>(registros > 0 ? registros : 1), buf) == 1);
}

void Ini(const char* arquivo) {
  char lista[512], valor[128];
  const int tamSecoes = LeIniString(nullptr, nullptr, "", lista, sizeof lista, arquivo);
  Confere(tamSecoes >= 0 && static_cast<size_t>(tamSecoes) < sizeof lista);
  for (const char* s = lista; *s != '\0' && s < lista + sizeof lista; s += std::strlen(s) + 1) {
    char chaves[512];
    (void)LeIniString(s, nullptr, "", chaves, sizeof chaves, arquivo);
    for (const char* k = chaves; *k != '\0' && k < chaves + sizeof chaves; k += std::strlen(k) + 1) {
      (void)LeIniString(s, k, "", valor, sizeof valor, arquivo);
      (void)LeIniSubsecaoString(s, "150", k, "x", valor, sizeof valor, arquivo);
      (void)LeIniSubsecaoInt(s, "Credito", k, -1, arquivo);
    }
    (void)LeIniSubsecaoString(s, "150", nullptr, "", chaves, sizeof chaves, arquivo);
  }
  (void)LeIniSemSecao(nullptr, "", lista, sizeof lista, arquivo);
  (void)LeIniInt("Geral", "Porta", 7, arquivo);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  static Ambiente* amb = new Ambiente();  // lives for the whole run
  const std::span<const uint8_t> dados(bytes, n);
  Audit(amb->rascunho.Escreve("audit.000", dados), n);
  amb->rascunho.Escreve("LOG_0305.dat", dados);
  LogDoDia("/LOG_0305.dat", n);
  amb->rascunho.Escreve("teste.ini", dados);
  Ini("/teste.ini");
  return 0;
}
