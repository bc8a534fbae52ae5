// Builds a product root for looking at the report program and for the benchmark:
//   aux_raiz_relatorio <root>            companies LOJA0001 and LOJA0002, the last three
//                                        days of logs (several networks and states,
//                                        instalments), LOJA0003 today (loyalty products),
//                                        comunic.cnf with store 12345
//   aux_raiz_relatorio <root> --carga N  LOJA0001's log of today with N records
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "txlog/embaralha.h"
#include "tests/report/gerador_logs.h"

namespace {

void Dia(GeradorLogs& g, const std::string& empresa, const std::tm& t, int variante) {
  const int a = t.tm_year + 1900, m = t.tm_mon + 1, d = t.tm_mday;
  // Other networks' own files first: once the day's .dat exists, their modules use it.
  RegistroLog r4 = RegistroGerado("PDV00001", 32, 4, 4, "4078001234567890", "000000002500", "111111", empresa);
  g.Grava(empresa, a, m, d, {r4}, 4, "dat", true);
  RegistroLog r125 = RegistroGerado("PDV00002", 48, 4, 125, "4111111111111111", "000000009900", "121212", empresa);
  r125.CopiaTexto(kCampoResposta125, "000");
  g.Grava(empresa, a, m, d, {r125}, 125, "dat", true);
  std::vector<RegistroLog> regs;
  const int estados[] = {4, 4, 2, 1, 5, 6, 132, 134, 135, 4};
  for (int i = 0; i < 10; ++i) {
    char term[16], hora[8], valor[16];
    std::snprintf(term, sizeof term, "PDV%05d", 1 + (i + variante) % 3);
    std::snprintf(hora, sizeof hora, "%02d%02d%02d", 8 + i, (7 * i) % 60, (13 * i) % 60);
    std::snprintf(valor, sizeof valor, "%012d", 1050 * (i + 1) + 37 * variante);
    RegistroLog r = RegistroGerado(term, i == 3 ? 54 : 48, estados[i], kRedeHipercard,
                                   i % 2 ? "6062820000000003" : "6062825624254001", valor, hora, empresa);
    if (estados[i] == 4 && i == 9) r.DefineTexto(kCampoCodigoResposta, "05");
    regs.push_back(r);
  }
  // The second company logs per network: its Hipercard file is .051, and a .pol beside.
  const bool porRede = empresa != "LOJA0001";
  if (!porRede) {
    // Credit purchases in instalments (the instalment summary).
    const struct {
      int funcao;
      const char* proc;
      const char* parcelas;
    } parceladas[] = {{48, "003000", "03"}, {48, "003000", "03"}, {48, "003000", "06"}, {49, "003800", "10"}};
    for (const auto& p : parceladas) {
      RegistroLog r = RegistroGerado("PDV00001", p.funcao, 4, kRedeHipercard, "6062820000000003", "000000012000",
                                     "170000", empresa);
      r.DefineTexto(kCampoCodigoProcessamento, p.proc);
      r.CopiaTexto(kCampoParcelas, p.parcelas);
      regs.push_back(r);
    }
  }
  g.Grava(empresa, a, m, d, regs, kRedeHipercard, "dat", porRede);
  if (porRede) g.Grava(empresa, a, m, d, {RegistroGerado("PDV00003", 64, 148, 70, "", "000000001000", "150000", empresa)}, 70, "pol");
}

}  // namespace

int ModuleMain(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "uso: %s <raiz> [--carga N]\n", argv[0]);
    return 2;
  }
  const std::string raiz = argv[1];
  for (const char* sub : {"", "/bin", "/config", "/log", "/tmp"})
    std::filesystem::create_directories(raiz + sub);
  setenv("ZELTO_ROOT", raiz.c_str(), 1);
  DefineRelogioZelto(RelogioGerador);
  const time_t agora = std::time(nullptr);

  if (argc >= 4 && std::strcmp(argv[2], "--carga") == 0) {
    // A full day written record by record in the module's format (GravaLog's per-record
    // disk flush would take minutes for 89,999 records).
    const long n = std::atol(argv[3]);
    std::tm t{};
    localtime_r(&agora, &t);
    const std::string dir = raiz + "/log/Empresas/LOJA0001";
    std::filesystem::create_directories(dir);
    char nome[32];
    std::snprintf(nome, sizeof nome, "/LOG_%02d%02d.dat", t.tm_mon + 1, t.tm_mday);
    std::ofstream f(dir + nome, std::ios::binary);
    const auto cab = MontaCabecalhoLog(t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    f.write(reinterpret_cast<const char*>(cab.data()), cab.size());
    for (long i = 1; i <= n; ++i) {
      char term[16];
      std::snprintf(term, sizeof term, "PDV%05ld", 1 + i % 40);
      RegistroLog r = RegistroGerado(term, 48, 4);
      CifraCampoCartao(r.Campo(kCampoCartaoEmbaralhado));
      f.write(reinterpret_cast<const char*>(r.Bytes().data()), kTamRegistroLog);
    }
    return f ? 0 : 1;
  }

  std::string comunic("\x38\x01", 2);
  std::string reg(130, '\0');
  reg[0] = 5;
  reg.replace(2, 5, "12345");
  std::ofstream(raiz + "/config/comunic.cnf", std::ios::binary) << comunic + reg;
  GeradorLogs g;
  for (int dias = 2; dias >= 0; --dias) {
    const time_t t = agora - dias * 86400;
    std::tm tm{};
    localtime_r(&t, &tm);
    Dia(g, "LOJA0001", tm, dias);
    if (dias > 0) Dia(g, "LOJA0002", tm, dias + 5);
  }
  {
    // LOJA0003 today: one general log whose last records carry loyalty products of
    // network 163, so that its listing offers the loyalty summary.
    std::tm tm{};
    localtime_r(&agora, &tm);
    std::vector<RegistroLog> regs = {RegistroGerado("PDV00001", 48, 4, kRedeHipercard, "6062820000000003",
                                                    "000000001500", "090000", "LOJA0003")};
    for (const char* produto : {"PRODB", "PRODA", "PRODB"}) {
      RegistroLog r = RegistroGerado("PDV00002", 48, 4, 163, "6062820000000003", "000000001000", "100000", "LOJA0003");
      r.DefineTexto(kCampoCodigoProcessamento, "003900");
      r.DefineTexto(kCampoProdutoFidelidade, produto);
      regs.push_back(r);
    }
    g.Grava("LOJA0003", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, regs);
  }
  return 0;
}
