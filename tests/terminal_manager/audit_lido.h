// The message records of the terminal manager's audit writer, read back from the audit
// files under a temporary product root, with the suffixes the writer adds taken apart
// ("[S= id/number; R=module]", "[T= ms]"). The version banner (type 0) is left out.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "basico/leitor_audit.h"

namespace audit_teste {

struct RegistroLido {
  uint8_t tipo = 0;
  std::vector<uint8_t> dados;  // without the suffixes
  long long conexao = 0;       // 0: no "[S= ...]" suffix
  int32_t numeroConexao = 0;
  int32_t modulo = 0;
  int32_t ms = 0;              // 0: no "[T= ...]" suffix
  std::string texto() const { return {dados.begin(), dados.end()}; }
};

inline void TiraSufixos(RegistroLido& r) {
  std::string s(r.dados.begin(), r.dados.end());
  auto ultimo = [&](std::string_view abre) -> size_t {
    if (s.empty() || s.back() != ']') return std::string::npos;
    return s.rfind(abre);
  };
  if (size_t p = ultimo("[T= "); p != std::string::npos &&
      std::sscanf(s.c_str() + p, "[T= %d]", &r.ms) == 1)
    s.resize(p);
  if (size_t p = ultimo("[S= "); p != std::string::npos &&
      std::sscanf(s.c_str() + p, "[S= %lld/%d; R=%d]", &r.conexao, &r.numeroConexao, &r.modulo) == 3)
    s.resize(p);
  r.dados.assign(s.begin(), s.end());
}

// Every record of the audit files in `raiz`/audit, in file-name order.
inline std::vector<RegistroLido> LeRegistrosAudit(const std::string& raiz) {
  std::vector<std::string> nomes;
  std::error_code ec;
  for (auto& e : std::filesystem::directory_iterator(raiz + "/audit", ec)) nomes.push_back(e.path());
  std::sort(nomes.begin(), nomes.end());
  std::vector<RegistroLido> registros;
  for (const auto& nome : nomes) {
    LeitorAudit leitor;
    if (!leitor.Abre(nome)) continue;
    RegistroAuditLido r;
    while (leitor.Proximo(r) == ResultadoLeituraAudit::Registro) {
      if (r.tipo == 0) continue;
      RegistroLido l;
      l.tipo = r.tipo;
      l.dados = r.dados;
      TiraSufixos(l);
      registros.push_back(std::move(l));
    }
  }
  return registros;
}

}  // namespace audit_teste
