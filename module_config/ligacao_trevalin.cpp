/*
 * Loads the shared library, binds its exports to function pointers and forwards calls through
 * them. carrega_trevalin fills the pointers; each wrapper tests its own before calling and shows
 * the version box when it is null. descarrega_trevalin clears them all, so no pointer outlives the
 * handle.
 */
#include "module_config/ligacao_trevalin.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>

namespace {

constexpr char kFalhaSistema[] = "FALHA DE SISTEMA";

template <typename F>
void Liga(void* handle, const char* nome, F& destino) {
  // dlsym gives null for a name the library lacks, and the wrappers rely on that null.
  destino = reinterpret_cast<F>(dlsym(handle, nome));
}

}  // namespace

bool LigacaoTrevalin::carrega_trevalin(const std::string& diretorio) {
  // Dropping any earlier library first means a failed load leaves nothing bound.
  descarrega_trevalin();
  if (diretorio.empty() || diretorio[0] != '/') return false;
  const std::string caminho = diretorio + "/" + kArquivoTrevalin;
  struct stat st{};
  if (stat(caminho.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // RTLD_NOW makes unresolved functions fail here instead of at a later call; RTLD_LOCAL keeps the
  // library's names out of the lookups of libraries loaded later.
  handle_ = dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    dlerror();  // the loader's own text is not shown: the program has its box
    return false;
  }
  Liga(handle_, "VComunic", vcomunic_);
  Liga(handle_, "ConfigComunic", configComunic_);
  Liga(handle_, "ConfigComunicEx", configComunicEx_);
  Liga(handle_, "PegaConfigComunic", pegaConfigComunic_);
  Liga(handle_, "Versao", versaoFn_);
  Liga(handle_, "ExcluirConfigComunic", excluirConfigComunic_);
  Liga(handle_, "IncluirRegistroIf", incluirRegistroIf_);
  Liga(handle_, "CopiarRegistroIf", copiarRegistroIf_);
  Liga(handle_, "PegaListaRedeIF", pegaListaRedeIF_);
  // Only the low word is kept: 0x00010066 gives 0x66, which is 102.
  if (versaoFn_ != nullptr) versao_ = static_cast<uint16_t>(versaoFn_() & 0xFFFF);
  return true;
}

void LigacaoTrevalin::descarrega_trevalin() {
  // The null test allows repeated calls: a reload and the destructor both come through here.
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
  versao_ = 0;
  vcomunic_ = nullptr;
  configComunic_ = nullptr;
  configComunicEx_ = nullptr;
  pegaConfigComunic_ = nullptr;
  versaoFn_ = nullptr;
  excluirConfigComunic_ = nullptr;
  incluirRegistroIf_ = nullptr;
  copiarRegistroIf_ = nullptr;
  pegaListaRedeIF_ = nullptr;
}

void LigacaoTrevalin::aviso_versao_trevalin() {
  CaixaMensagem c;
  c.titulo = kFalhaSistema;
  c.texto = "Trevalin.dll com Vers\xE3o incorreta.\n\nSolicite a atualiza\xE7\xE3o para usar todos recursos.";
  c.icone = IconeDialogo::Erro;
  c.semJanelaDona = true;
  dialogos_.Mensagem(c);
}

// Gives all 32 bits, unlike versao_carga, which keeps the low 16.
uint32_t LigacaoTrevalin::Versao() {
  if (versaoFn_ == nullptr) {
    aviso_versao_trevalin();
    return 0;
  }
  return versaoFn_();
}

int LigacaoTrevalin::ConfigComunicEx(void* janela, const char* titulo, const char* arquivo,
                                     int rede, int modulo, int opcao, const char* versao) {
  if (configComunicEx_ == nullptr) {
    aviso_versao_trevalin();
    return 0;
  }
  return configComunicEx_(janela, titulo, arquivo, rede, modulo, opcao, versao);
}

int LigacaoTrevalin::PegaConfigComunic(void* janela, const char* arquivo, int rede, int modulo,
                                       char* texto) {
  if (pegaConfigComunic_ == nullptr) {
    aviso_versao_trevalin();
    return 0;
  }
  return pegaConfigComunic_(janela, arquivo, rede, modulo, texto);
}

std::string DiretorioDoPrograma() {
  char buf[PATH_MAX];
  // readlink adds no NUL, so the string is built from the returned length.
  const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  std::string p(buf, static_cast<size_t>(n));
  const size_t barra = p.rfind('/');
  // "/usr/bin/tesken" gives "/usr/bin"; "/tesken" has its slash at 0 and gives "/", not an empty
  // string.
  return barra == std::string::npos || barra == 0 ? std::string("/") : p.substr(0, barra);
}
