// What the open-company table takes from the machine: room for its block of entries, the
// clock and the write times of its files (both pace the re-reads of the independent
// terminals and of the dual-currency pairs). The service uses the machine's own
// (`RecursosDoSistema`); tests stand in to make a growth fail and to move time on.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lanvek {

struct EmpresaAberta;

class RecursosEmpresasAbertas {
 public:
  virtual ~RecursosEmpresasAbertas() = default;
  // Makes `bloco` (empty) able to hold `capacidade` entries without moving; false when
  // there is no memory for it.
  virtual bool AlocaEntradas(std::vector<EmpresaAberta>& bloco, size_t capacidade) = 0;
  virtual uint32_t AgoraSegundos() = 0;  // wall clock, seconds
  // Low 32 bits of the file's last-write time in 100-ns units; 0 when it cannot be
  // examined.
  virtual uint32_t HoraArquivo(const std::string& nome) = 0;
};

// The machine's: the vector's own reservation, AgoraZelto, the file's stat.
class RecursosSistemaEmpresas : public RecursosEmpresasAbertas {
 public:
  bool AlocaEntradas(std::vector<EmpresaAberta>& bloco, size_t capacidade) override;
  uint32_t AgoraSegundos() override;
  uint32_t HoraArquivo(const std::string& nome) override;
};

RecursosEmpresasAbertas& RecursosDoSistema();

}  // namespace lanvek
