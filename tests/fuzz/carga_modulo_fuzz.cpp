// libFuzzer target: a module's table load on lanvek's reply queue (function code 0xFE),
// with its items 'y' (capabilities), 'c' and 'o' (Credito), 'd' (Debito), 'f'
// (Combustivel) and '8' ("Bin Oito") for every company or one open company. What it
// writes to the audit, the monitor and the console passes the last-pass mask.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "terminal_manager/bin/carga_bins.h"
#include "terminal_manager/bin/decisao_bin.h"
#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/config/leitura_audit.h"
#include "tests/fuzz/fuzz_util.h"

namespace {

class GanchosConferidos : public GanchosBin {
 public:
  bool ModuloAtivo(int) override { return true; }
  int TabRedeModulo(int rede) override { return rede; }
  std::shared_ptr<BinsEmpresa> ProcuraBinsEmpresa(std::string_view e, std::string_view t) override {
    return ProcuraBinsEmpresaTravada(e, t);
  }
  std::shared_ptr<BinsEmpresa> ProcuraBinsEmpresaTravada(std::string_view e,
                                                         std::string_view) override {
    return e == "LOJA0001" ? entrada : nullptr;
  }
  void MarcaEmpresaCarregada(const BinsEmpresa&) override {}
  void EntradasTerminaisEmpresa(std::string_view,
                                std::vector<std::shared_ptr<BinsEmpresa>>&) override {}
  void TodasEmpresas(std::vector<std::shared_ptr<BinsEmpresa>>& e) override { e.push_back(entrada); }
  void GravaAuditCampos(uint8_t, std::span<const CampoAudit> campos) override {
    for (const CampoAudit& c : campos)
      fuzz::ConfereMascara({static_cast<const uint8_t*>(c.dados), c.tamanho});
  }
  void GravaAuditTexto(uint8_t, std::string_view texto) override { fuzz::ConfereMascara(texto); }
  void MsgMonitor(std::string_view texto) override { fuzz::ConfereMascara(texto); }
  void Console(std::string_view texto) override { fuzz::ConfereMascara(texto); }

  std::shared_ptr<BinsEmpresa> entrada = std::make_shared<BinsEmpresa>("LOJA0001", "");
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  if (n < 1) return 0;
  // The first byte names the loading module (1-249, never 51, whose load rewrites a file).
  int modulo = 1 + bytes[0] % 249;
  if (modulo == 51) modulo = 52;
  static ConfigLanvek* cfg = new ConfigLanvek();
  GanchosConferidos ganchos;
  ContextoBins ctx(*cfg, &ganchos);
  (void)CarregaBinsDinamicos(ctx, modulo, std::span<const uint8_t>(bytes + 1, n - 1));
  return 0;
}
