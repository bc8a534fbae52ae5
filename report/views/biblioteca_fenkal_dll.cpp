/*
 * Forwards each client call to a function bound from the shared object at run time. Of the four
 * calls only Conecta starts the load, so a send or receive before it gets -1 and a disconnect gets
 * 0. Carrega leaves the handle and the four pointers either all set or all null, which is why the
 * other calls test just their own pointer.
 */
#include "report/views/biblioteca_fenkal_dll.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <utility>

namespace {

// What the program's calls give when the library is not there: "no link".
constexpr int32_t kSemBiblioteca = -1;

template <typename F>
void Liga(void* handle, const char* nome, F& destino) {
  // A name that is not exported leaves null here, which Carrega tests once all four are looked up.
  destino = reinterpret_cast<F>(dlsym(handle, nome));
}

}  // namespace

BibliotecaFenkalDll::BibliotecaFenkalDll(std::string diretorioPrograma)
    : diretorio_(std::move(diretorioPrograma)) {}

BibliotecaFenkalDll::~BibliotecaFenkalDll() {
  // The link is closed while the library is still mapped; after dlclose this pointer would lead
  // into unloaded code.
  if (desconecta_ != nullptr) desconecta_();
  Descarrega();
}

bool BibliotecaFenkalDll::Carrega() {
  if (handle_ != nullptr) return true;
  if (diretorio_.empty() || diretorio_[0] != '/') return false;
  const std::string caminho = diretorio_ + "/" + kArquivoFenkal;
  struct stat st{};
  if (stat(caminho.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of an exchange.
  handle_ = dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle_ == nullptr) {
    dlerror();  // the maintenance has its own message for a link that does not open
    return false;
  }
  Liga(handle_, "_ConectaZelto", conecta_);
  Liga(handle_, "_EnviaFimTrnZeltoZ", envia_);
  Liga(handle_, "_RecebeTrnZelto", recebe_);
  Liga(handle_, "_DisconectaZelto", desconecta_);
  if (conecta_ == nullptr || envia_ == nullptr || recebe_ == nullptr || desconecta_ == nullptr) {
    // Half a library is no library: none of it is called.
    Descarrega();
    return false;
  }
  return true;
}

void BibliotecaFenkalDll::Descarrega() {
  if (handle_ != nullptr) dlclose(handle_);
  handle_ = nullptr;
  conecta_ = nullptr;
  envia_ = nullptr;
  recebe_ = nullptr;
  desconecta_ = nullptr;
}

int32_t BibliotecaFenkalDll::Conecta(const char* endereco, const char* terminal, uint16_t versao,
                                     uint16_t opcao) {
  // A failed load is not remembered, so the next connection looks for the file again.
  if (!Carrega()) return kSemBiblioteca;
  return conecta_(endereco, terminal, versao, opcao);
}

int32_t BibliotecaFenkalDll::Envia(uint8_t codigo, uint8_t funcao, uint16_t sequencia,
                                   const uint8_t* chave, uint16_t tamChave, const char* empresa) {
  if (envia_ == nullptr) return kSemBiblioteca;
  return envia_(codigo, funcao, sequencia, chave, tamChave, empresa);
}

int32_t BibliotecaFenkalDll::Recebe(uint8_t* buffer, int32_t tamanho, uint16_t* status,
                                    uint16_t* sequencia) {
  if (recebe_ == nullptr) return kSemBiblioteca;
  return recebe_(buffer, tamanho, status, sequencia);
}

int32_t BibliotecaFenkalDll::Desconecta() {
  if (desconecta_ == nullptr) return 0;
  return desconecta_();
}
