/*
 * Carries OS/2-style file calls out through Linux system calls. A name given as text is refused
 * when empty or holding a NUL, then translated by ResolveCaminho; a CaminhoResolvido gets the same
 * check but goes to the kernel as it stands, and both open forms meet in one helper. Range locking
 * repeats single lock attempts against a monotonic clock. The two owner classes at the end release
 * their handle or lock through these same calls, and clear their own state so that nothing is
 * released twice.
 */
#include "basico/os2/arquivo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "basico/os2/busca.h"
#include "basico/os2/caminho.h"
#include "basico/os2/tempo.h"

namespace {

// A name with a NUL inside would be cut silently by the system call: refuse it.
bool NomeUtilizavel(std::string_view nome) {
  return !nome.empty() && nome.find('\0') == std::string_view::npos;
}

}  // namespace

namespace {

APIRET Abre(const std::string& caminho, ULONG modo, HFILE* h) {
  // O_CLOEXEC keeps the descriptor from being inherited by a program started with exec.
  int flags = O_CLOEXEC | ((modo & ABRE_SO_LEITURA) ? O_RDONLY : O_RDWR);
  // ABRE_SO_NOVO is tested first, so it wins when both creation bits are set. With neither, no
  // O_CREAT is passed and a missing file gives ENOENT.
  if (modo & ABRE_SO_NOVO)
    flags |= O_CREAT | O_EXCL;
  else if (modo & ABRE_OU_CRIA)
    flags |= O_CREAT;
  if (modo & ABRE_ESCRITA_DIRETA) flags |= O_DSYNC;
  int fd;
  do {
    fd = open(caminho.c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  // `*h` is untouched on failure, so a slot that held -1 still reads as closed.
  if (fd < 0) return static_cast<APIRET>(errno);
  *h = fd;
  return 0;
}

}  // namespace

APIRET AbreArquivo(std::string_view nome, ULONG modo, HFILE* h) {
  if (h == nullptr) return EINVAL;
  if (!NomeUtilizavel(nome)) return ENOENT;
  return Abre(ResolveCaminho(nome), modo, h);
}

APIRET AbreArquivo(const CaminhoResolvido& caminho, ULONG modo, HFILE* h) {
  if (h == nullptr) return EINVAL;
  if (!NomeUtilizavel(caminho.linux)) return ENOENT;
  return Abre(caminho.linux, modo, h);
}

APIRET DosOpen(std::string_view nome, HFILE* h, ULONG* acao, ULONG, ULONG, ULONG, ULONG,
               void*) {
  if (acao != nullptr) *acao = 0;
  return AbreArquivo(nome, ABRE_EXISTENTE, h);
}

APIRET DosClose(HFILE h) {
  // Linux releases the descriptor even when close reports EINTR: never retry.
  return close(h) == 0 ? 0 : static_cast<APIRET>(errno);
}

APIRET DosRead(HFILE h, void* buffer, ULONG quantidade, ULONG* lidos) {
  char* p = static_cast<char*>(buffer);
  ULONG total = 0;
  // A single read may return less than was asked: for 264 bytes, a first read of 100 leads to a
  // second of 164 at p + 100.
  while (total < quantidade) {
    ssize_t n = read(h, p + total, quantidade - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      return static_cast<APIRET>(errno);
    }
    // End of file is not an error: the result is 0 with a smaller total, so the caller must
    // compare `*lidos` with what it asked for.
    if (n == 0) break;
    total += static_cast<ULONG>(n);
  }
  if (lidos != nullptr) *lidos = total;
  return 0;
}

APIRET DosWrite(HFILE h, const void* buffer, ULONG quantidade, ULONG* gravados) {
  const char* p = static_cast<const char*>(buffer);
  ULONG total = 0;
  while (total < quantidade) {
    ssize_t n = write(h, p + total, quantidade - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Bytes from earlier rounds are already in the file at this point; a failed call may leave a
      // partial write behind.
      return static_cast<APIRET>(errno);
    }
    // Without this exit, a write that keeps accepting nothing would loop forever.
    if (n == 0) return EIO;
    total += static_cast<ULONG>(n);
  }
  if (gravados != nullptr) *gravados = total;
  return 0;
}

APIRET PosicionaArquivo(HFILE h, int64_t deslocamento, ULONG origem, int64_t* nova) {
  int whence;
  switch (origem) {
    case POSICAO_INICIO: whence = SEEK_SET; break;
    case POSICAO_ATUAL: whence = SEEK_CUR; break;
    case POSICAO_FIM: whence = SEEK_END; break;
    default: return EINVAL;
  }
  off_t r = lseek(h, static_cast<off_t>(deslocamento), whence);
  if (r < 0) return static_cast<APIRET>(errno);
  if (nova != nullptr) *nova = r;
  return 0;
}

APIRET DescarregaArquivo(HFILE h) { return fsync(h) == 0 ? 0 : static_cast<APIRET>(errno); }

APIRET DosDelete(std::string_view nome) {
  if (!NomeUtilizavel(nome)) return ENOENT;
  return unlink(ResolveCaminho(nome).c_str()) == 0 ? 0 : static_cast<APIRET>(errno);
}

APIRET DosDelete(const CaminhoResolvido& caminho) {
  if (!NomeUtilizavel(caminho.linux)) return ENOENT;
  return unlink(caminho.linux.c_str()) == 0 ? 0 : static_cast<APIRET>(errno);
}

int DosCreateDir(std::string_view caminho, void*) {
  if (!NomeUtilizavel(caminho)) {
    errno = ENOENT;
    return -1;
  }
  return mkdir(ResolveCaminho(caminho).c_str(), 0700) == 0 ? 0 : -1;
}

int ExisteArquivo(std::string_view nomeOuPadrao) {
  BuscaAberta busca;
  RegistroBusca reg;
  // The search reads and sorts the whole directory even for a plain name. A directory that cannot
  // be opened counts as no match.
  return DosFindFirst(nomeOuPadrao, busca.Endereco(), 0, &reg) == 0 ? 1 : 0;
}

int ExisteArquivo(const CaminhoResolvido& nomeOuPadrao) {
  BuscaAberta busca;
  RegistroBusca reg;
  return DosFindFirst(nomeOuPadrao, busca.Endereco(), 0, &reg) == 0 ? 1 : 0;
}

namespace {

// One OFD lock call. 0, or the errno of the refusal.
int AplicaTrava(HFILE h, const FILELOCK& faixa, short tipo) {
  struct flock fl = {};
  fl.l_type = tipo;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(faixa.lOffset);
  fl.l_len = static_cast<off_t>(faixa.lRange);
  fl.l_pid = 0;  // required for OFD locks
  return fcntl(h, F_OFD_SETLK, &fl) == 0 ? 0 : errno;
}

// Refusals that another holder can lift; everything else will never succeed.
bool Passageira(int erro) { return erro == EAGAIN || erro == EACCES || erro == EINTR; }

// Tries `tipo` on the range until it succeeds or `limiteSeg` whole seconds have passed
// since the first try. The retries poll every millisecond rather than spin: the holder
// may be a thread of this very process that needs the processor to finish.
bool TentaAte(HFILE h, const FILELOCK& faixa, short tipo, int64_t limiteSeg) {
  // fcntl would accept a negative length as a range that ends before the start, so it is refused
  // here.
  if (faixa.lOffset < 0 || faixa.lRange < 0) {
    errno = EINVAL;
    return false;
  }
  const int64_t inicio = RelogioMonotonicoMs();
  for (;;) {
    int erro = AplicaTrava(h, faixa, tipo);
    if (erro == 0) return true;
    // The clock is checked after the attempt, so even a limit of 0 gets one try.
    if (!Passageira(erro) || RelogioMonotonicoMs() - inicio >= limiteSeg * 1000) {
      errno = erro;
      return false;
    }
    timespec pausa{0, 1000000};
    nanosleep(&pausa, nullptr);
  }
}

}  // namespace

APIRET DosSetFileLocks(HFILE h, const FILELOCK* desbloqueio, const FILELOCK* bloqueio,
                       ULONG limiteMs, ULONG) {
  // Whole seconds only: 2500 ms becomes 2. Unlock and lock each get this limit, so one call can
  // last about twice as long.
  const int64_t limiteSeg = limiteMs / 1000;
  // A length of 0 must not reach fcntl, which reads it as "up to the end of the file, however far
  // it grows".
  if (desbloqueio != nullptr && desbloqueio->lRange != 0 &&
      !TentaAte(h, *desbloqueio, F_UNLCK, limiteSeg))
    return 1;
  // A failure here does not undo the unlock above: that range stays released.
  if (bloqueio != nullptr && bloqueio->lRange != 0 &&
      !TentaAte(h, *bloqueio, F_WRLCK, limiteSeg))
    return 1;
  return 0;
}

ArquivoAberto& ArquivoAberto::operator=(ArquivoAberto&& o) noexcept {
  // On a self-move, Fecha would close the very handle that is being kept.
  if (this != &o) {
    Fecha();
    h_ = o.Solta();
  }
  return *this;
}

HFILE* ArquivoAberto::Endereco() {
  Fecha();
  return &h_;
}

HFILE ArquivoAberto::Solta() {
  HFILE h = h_;
  // With -1 left behind, the destructor's Fecha finds nothing to close.
  h_ = -1;
  return h;
}

APIRET ArquivoAberto::Fecha() {
  if (h_ < 0) return 0;
  APIRET rc = DosClose(h_);
  // Cleared even when DosClose fails: the number may soon belong to another file, and a second
  // close would hit that one.
  h_ = -1;
  return rc;
}

TravaArquivo::TravaArquivo(HFILE h, int64_t inicio, int64_t tamanho, ULONG limiteMs)
    : h_(h), faixa_{inicio, tamanho}, obtida_(false) {
  // The handle is borrowed, not owned: it must stay open until Libera has run.
  obtida_ = DosSetFileLocks(h_, nullptr, &faixa_, limiteMs) == 0;
}

APIRET TravaArquivo::Libera() {
  if (!obtida_) return 0;
  // Cleared before the unlock, so the destructor does not unlock again and drop a later lock taken
  // on the same range through this handle.
  obtida_ = false;
  return DosSetFileLocks(h_, &faixa_, nullptr, 0);
}
