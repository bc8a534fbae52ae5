// The audit on, for targets whose product is audit records: the writer's files go to the
// private product root, and after each input every record written is read back, checked
// against the last-pass mask and left behind (the file starts afresh, so that a long run
// never grows it).
#pragma once
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "basico/audit.h"
#include "basico/leitor_audit.h"
#include "basico/mascara_cartao.h"
#include "basico/registro_audit.h"
#include "tests/fuzz/fuzz_util.h"

namespace fuzz {

class AuditConferido {
 public:
  // `raiz`: the product root ($ZELTO_ROOT), whose "audit" directory the writer uses.
  explicit AuditConferido(const std::string& raiz) : dir_(raiz + "/audit") {
    std::error_code ec;
    std::filesystem::remove(dir_, ec);  // a file standing where the directory would be
    Confere(mkdir(dir_.c_str(), 0700) == 0);
    AbreAudit();
  }

  // The records written since the last call (the version banner, type 0, left out), each
  // of which has no card number in clear and passes the mask; the audit then opens a new
  // file. Files of other writers in the directory (dumps ending in ".txt") are not read.
  std::vector<RegistroAuditLido> Registros() {
    FechaAudit();
    std::vector<RegistroAuditLido> lidos;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir_, ec)) {
      if (e.path().extension() == ".txt") continue;
      LeitorAudit leitor;
      Confere(leitor.Abre(e.path()));
      RegistroAuditLido r;
      ResultadoLeituraAudit res;
      while ((res = leitor.Proximo(r)) == ResultadoLeituraAudit::Registro) {
        // A reply's or host message's laid-out part holds long runs of NSUs, amounts and
        // dates side by side: the writer searches glued cards only where its type says.
        const size_t fimJanelas = FimJanelasAudit(r.tipo);
        Confere(!TemCartaoEmClaro(r.dados, fimJanelas));
        ConfereMascara(r.dados, fimJanelas);
        if (r.tipo != 0) lidos.push_back(r);
      }
      Confere(res == ResultadoLeituraAudit::Fim);
      std::filesystem::remove(e.path(), ec);
    }
    AbreAudit();
    return lidos;
  }

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};

}  // namespace fuzz
