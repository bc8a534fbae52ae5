// One pass of the reload thread, in-process on a temporary product root (the thread
// itself waits 30 seconds between passes): the audit switches of audit.ini
// [ControleAudit] 0 and the records they leave, and the PIN-pad switch.
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "basico/audit.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/lanvek.h"
#include "tests/e2e/e2e_util.h"

namespace {

std::vector<std::string> RegistrosA(const std::string& diretorio) {
  std::vector<std::string> textos;
  for (const auto& r : e2e::RegistrosAudit(diretorio))
    if (r.tipo == 'a') textos.push_back(e2e::TextoDe(r.dados));
  return textos;
}

TEST(LanvekRecarga, ControleAuditEPinPad) {
  RaizTemporaria raiz;
  ProcessoLanvek p;
  ASSERT_EQ(DosCreateMutexSem(nullptr, &p.mtxPedidos, 0, 0), 0u);
  ASSERT_EQ(DosCreateMutexSem(nullptr, &p.mtxEmpresas, 0, 0), 0u);
  p.versao.BannerVersao = "Versao de teste";
  InstalaAuditLanvek(&p.audit);
  p.audit.BannerPronto();
  p.cfg.ModoSimulador = false;
  p.cfg.AuditHabilitado = true;
  p.cfg.AuditCompleto = false;
  std::tm hoje{};
  hoje.tm_mday = 17;
  hoje.tm_mon = 11;
  hoje.tm_year = 125;

  struct Passo {
    const char* controle;  // audit.ini [ControleAudit] 0
    bool habilitado, completo;
    std::vector<std::string> registros;  // 'a' records so far
  } passos[] = {
      {"0", false, false, {}},
      {"1", true, false, {}},
      {"73519", true, true, {"Audit habilitado"}},
      {"73519", true, true, {"Audit habilitado"}},
      {"2", true, false, {"Audit habilitado", "Audit desabilitado"}},
  };
  for (const Passo& passo : passos) {
    SCOPED_TRACE(passo.controle);
    raiz.Escreve("config/audit.ini", std::string("[ControleAudit]\r\n0=") + passo.controle + "\r\n");
    PassoRecarga(p, hoje);
    EXPECT_EQ(bool(p.cfg.AuditHabilitado), passo.habilitado);
    EXPECT_EQ(bool(p.cfg.AuditCompleto), passo.completo);
    EXPECT_EQ(RegistrosA(raiz.raiz() + "/audit"), passo.registros);
  }
  // The day's code switches full records on as the access value does.
  raiz.Escreve("config/audit.ini",
               "[ControleAudit]\r\n0=" + std::to_string(CodigoDoDia(hoje)) + "\r\n");
  PassoRecarga(p, hoje);
  EXPECT_TRUE(p.cfg.AuditCompleto);

  raiz.Escreve("config/CtrlPinPad.ini", "[Geral]\r\nHabilitaEnvioDPinMonitPinPad=1\r\n");
  PassoRecarga(p, hoje);
  EXPECT_EQ(p.cfg.HabilitaEnvioDPinMonitPinPad.get(), 1);

  // The banner heads the file.
  const auto registros = e2e::RegistrosAudit(raiz.raiz() + "/audit");
  ASSERT_FALSE(registros.empty());
  EXPECT_EQ(e2e::TextoDe(registros[0].dados), "Versao de teste");
  FechaAudit();
}

}  // namespace
