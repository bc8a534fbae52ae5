// The binding of the communication-configuration library "Trevalin.dll": loaded once, from
// the program's own directory by absolute path (never the working directory or a search
// path), its nine exports looked up by name. A missing export is never called: its place
// shows aviso_versao_trevalin and does nothing else, so every entry is callable once the
// library is loaded.
#pragma once
#include <cstdint>
#include <string>

#include "qt_comum/dialogos.h"
#include "module_config/trevalin.h"

inline constexpr char kArquivoTrevalin[] = "Trevalin.dll";
// The version the program needs.
inline constexpr uint16_t kVersaoMinimaTrevalin = 102;

class LigacaoTrevalin {
 public:
  explicit LigacaoTrevalin(Dialogos& dialogos) : dialogos_(dialogos) {}
  ~LigacaoTrevalin() { descarrega_trevalin(); }
  LigacaoTrevalin(const LigacaoTrevalin&) = delete;
  LigacaoTrevalin& operator=(const LigacaoTrevalin&) = delete;

  // Loads `diretorio`/Trevalin.dll (`diretorio` must be absolute) and binds the exports;
  // calls Versao once when present. False when the file is absent or does not load.
  bool carrega_trevalin(const std::string& diretorio);
  void descarrega_trevalin();
  bool carregada() const { return handle_ != nullptr; }
  // The low 16 bits Versao gave at load time (0 without Versao).
  uint16_t versao_carga() const { return versao_; }

  // "Trevalin.dll com Versão incorreta." box of a missing export.
  void aviso_versao_trevalin();

  // The calls the program makes; a missing export shows the box and gives 0.
  uint32_t Versao();
  int ConfigComunicEx(void* janela, const char* titulo, const char* arquivo, int rede,
                      int modulo, int opcao, const char* versao);
  int PegaConfigComunic(void* janela, const char* arquivo, int rede, int modulo, char* texto);

 private:
  Dialogos& dialogos_;
  void* handle_ = nullptr;
  uint16_t versao_ = 0;
  decltype(&::VComunic) vcomunic_ = nullptr;
  decltype(&::ConfigComunic) configComunic_ = nullptr;
  decltype(&::ConfigComunicEx) configComunicEx_ = nullptr;
  decltype(&::PegaConfigComunic) pegaConfigComunic_ = nullptr;
  decltype(&::Versao) versaoFn_ = nullptr;
  decltype(&::ExcluirConfigComunic) excluirConfigComunic_ = nullptr;
  decltype(&::IncluirRegistroIf) incluirRegistroIf_ = nullptr;
  decltype(&::CopiarRegistroIf) copiarRegistroIf_ = nullptr;
  decltype(&::PegaListaRedeIF) pegaListaRedeIF_ = nullptr;
};

// The directory of the running program (from /proc/self/exe), without trailing "/";
// empty when it cannot be found.
std::string DiretorioDoPrograma();
