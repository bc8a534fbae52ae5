#include "standins/host/quadros.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "basico/os2/busca.h"
#include "basico/os2/caminho.h"
#include "basico/os2/fila.h"

namespace simhost {
namespace {

// Closes a descriptor when it goes out of scope.
class Descritor {
 public:
  explicit Descritor(int fd) : fd_(fd) {}
  ~Descritor() {
    if (fd_ >= 0) close(fd_);
  }
  Descritor(const Descritor&) = delete;
  Descritor& operator=(const Descritor&) = delete;
  int get() const { return fd_; }
  void Assume(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  int Solta() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

std::string ErroSistema(const char* oque) {
  return std::string(oque) + ": " + std::strerror(errno);
}

bool QuatroDigitos(const std::string& nome, size_t inicio) {
  if (nome.size() != inicio + 4) return false;
  for (size_t i = inicio; i < nome.size(); ++i)
    if (nome[i] < '0' || nome[i] > '9') return false;
  return true;
}

// Renames without replacing: an answer the module has not read yet must survive.
int RenomeiaSemSubstituir(const std::string& de, const std::string& para) {
  if (renameat2(AT_FDCWD, de.c_str(), AT_FDCWD, para.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // File systems without RENAME_NOREPLACE: link refuses an existing target too.
  if (link(de.c_str(), para.c_str()) != 0) return -1;
  unlink(de.c_str());
  return 0;
}

}  // namespace

bool LinkQuadros::Inicializa(unsigned modulo, unsigned moduloRespostas, std::string& erro) {
  if (modulo == 0) {
    erro = "numero de modulo 0";
    return false;
  }
  auto prefixo = [](unsigned m, const char* curto, const char* longo) {
    const std::string id = NumeroBase36(m);
    return m <= 35 ? curto + id + "-" : longo + id;
  };
  prefixoTx_ = prefixo(modulo, "TX", "T-");
  prefixoRx_ = prefixo(moduloRespostas != 0 ? moduloRespostas : modulo, "RX", "R-");
  dir_ = ResolveCaminho("\\zelto\\tmp");
  while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
  if (mkdir(dir_.c_str(), 0700) != 0 && errno != EEXIST) {
    erro = ErroSistema(("diretorio " + dir_).c_str());
    return false;
  }
  struct stat st {};
  if (stat(dir_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    erro = "diretorio " + dir_ + " inexistente";
    return false;
  }
  // Without a watch the loop looks every interval, as it always could.
  (void)vigia_.Abre(dir_, prefixoTx_, 4);
  return true;
}

std::vector<std::string> LinkQuadros::QuadrosDoModulo() const {
  std::vector<std::string> nomes;
  BuscaAberta busca;
  RegistroBusca reg;
  // The search resolves product names itself: give it the product's own spelling.
  if (DosFindFirst("\\zelto\\tmp\\" + prefixoTx_ + "????", busca.Endereco(), 0, &reg) != 0)
    return nomes;
  do {
    // Only the final names: the module's "tmp." names are never four digits long.
    if ((reg.atributos & ATRIBUTO_DIRETORIO) == 0 && QuatroDigitos(reg.nome, prefixoTx_.size()))
      nomes.push_back(reg.nome);
  } while (DosFindNext(busca.get(), &reg) == 0);
  return nomes;
}

bool LinkQuadros::LeEApaga(const std::string& nome, std::vector<uint8_t>& quadro,
                           std::string& erro) const {
  const std::string caminho = dir_ + "/" + nome;
  quadro.clear();
  bool ok = true;
  {
    Descritor fd(open(caminho.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0) {
      erro = ErroSistema("abrir");
      ok = false;
    } else if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
      erro = "nao e um arquivo comum";
      ok = false;
    } else if (static_cast<uint64_t>(st.st_size) > kMaximoQuadro) {
      erro = "quadro de " + std::to_string(st.st_size) + " bytes, acima do limite";
      ok = false;
    } else {
      quadro.resize(kMaximoQuadro + 1);
      size_t total = 0;
      while (total < quadro.size()) {
        const ssize_t n = read(fd.get(), quadro.data() + total, quadro.size() - total);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          erro = ErroSistema("ler");
          ok = false;
          break;
        }
        if (n == 0) break;
        total += static_cast<size_t>(n);
      }
      quadro.resize(total);
      if (ok && total > kMaximoQuadro) {
        erro = "quadro cresceu alem do limite durante a leitura";
        ok = false;
      }
    }
  }
  unlink(caminho.c_str());
  if (!ok) quadro.clear();
  return ok;
}

bool LinkQuadros::GravaQuadro(const std::vector<uint8_t>& quadro, std::string& nome,
                              std::string& erro) {
  std::string tmp;
  Descritor fd(-1);
  for (int tentativa = 0; tentativa < 100 && fd.get() < 0; ++tentativa) {
    tmp = dir_ + "/" + prefixoRx_ + "tmp." + std::to_string(contadorTmp_++);
    const int novo = open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (novo >= 0) {
      fd.Assume(novo);
    } else if (errno != EEXIST) {
      erro = ErroSistema("criar temporario");
      return false;
    }
  }
  if (fd.get() < 0) {
    erro = "nenhum nome temporario livre";
    return false;
  }
  size_t feito = 0;
  while (feito < quadro.size()) {
    const ssize_t n = write(fd.get(), quadro.data() + feito, quadro.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      erro = ErroSistema("gravar");
      unlink(tmp.c_str());
      return false;
    }
    feito += static_cast<size_t>(n);
  }
  if (fsync(fd.get()) != 0 || close(fd.Solta()) != 0) {
    erro = ErroSistema("descarregar");
    unlink(tmp.c_str());
    return false;
  }
  for (int tentativa = 0; tentativa < 10000; ++tentativa) {
    char sufixo[8];
    std::snprintf(sufixo, sizeof sufixo, "%04u", contadorRx_);
    contadorRx_ = (contadorRx_ + 1) % 10000;
    const std::string final = dir_ + "/" + prefixoRx_ + sufixo;
    if (RenomeiaSemSubstituir(tmp, final) == 0) {
      nome = prefixoRx_ + sufixo;
      return true;
    }
    if (errno != EEXIST) {
      erro = ErroSistema("renomear");
      unlink(tmp.c_str());
      return false;
    }
  }
  erro = "todos os 10000 nomes de resposta ocupados";
  unlink(tmp.c_str());
  return false;
}

}  // namespace simhost
