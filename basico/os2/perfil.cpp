/*
 * Reads and edits INI-style settings files as plain text, holding no parsed form between calls. A
 * read loads the whole file, splits it into views of lines, classifies each line, and searches for
 * the section first and then for the key inside it. A write runs the same search inside
 * ReescreveArquivo, which locks the directory, reads the text, lets a callback edit it and passes
 * the result to SubstituiArquivo for replacement by rename. The overloads differ only in whether
 * the name goes through ResolveCaminho first. The Prf calls add one remembered file name, guarded
 * by a mutex, on top of the same functions.
 */
#include "basico/os2/perfil.h"

#include "basico/texto.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <optional>
#include <unordered_set>
#include <utility>

#include "basico/os2/caminho.h"

namespace {

// Closes the descriptor it holds.
class Descritor {
 public:
  explicit Descritor(int fd = -1) : fd_(fd) {}
  ~Descritor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descritor(const Descritor&) = delete;
  Descritor& operator=(const Descritor&) = delete;
  int get() const { return fd_; }
  bool valido() const { return fd_ >= 0; }
  // Closes what was held before taking the new descriptor. When nothing is held no close runs, so
  // errno from a failed open passed in here is still intact for the caller to test.
  void Reabre(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Closes now and reports whether the close succeeded (it can report a lost write).
  bool Fecha() {
    // The member is cleared before the close so that the destructor cannot close the same number
    // again, which another thread may have received meanwhile. With nothing held the result is
    // true.
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool EhBranco(char c) { return c == ' ' || c == '\t'; }

// Returns a view into the same characters, so the result lives only as long as the text behind it.
// Only blanks and tabs go; a text made of nothing else becomes empty.
std::string_view Apara(std::string_view s) {
  size_t i = 0, f = s.size();
  while (i < f && EhBranco(s[i])) ++i;
  while (f > i && EhBranco(s[f - 1])) --f;
  return s.substr(i, f - i);
}

bool TemQuebraDeLinha(std::string_view s) {
  return s.find('\r') != std::string_view::npos || s.find('\n') != std::string_view::npos;
}

// Lines of a text without their line ends (LF, CR LF or stray CRs before the LF).
std::vector<std::string_view> DivideLinhas(std::string_view texto) {
  std::vector<std::string_view> linhas;
  size_t i = 0;
  // A text ending in LF gives no extra empty line: "a\r\nb\n" yields "a" and "b", because i then
  // equals the size and the loop ends. Without this, each rewrite through JuntaLinhas would add a
  // blank line at the end.
  while (i < texto.size()) {
    size_t j = texto.find('\n', i);
    size_t fim = (j == std::string_view::npos) ? texto.size() : j;
    size_t f = fim;
    while (f > i && texto[f - 1] == '\r') --f;
    linhas.push_back(texto.substr(i, f - i));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return linhas;
}

// Outra covers comments and lines without '='. The readers skip them, but they count as content
// when EditaTexto looks for the place of a new key.
enum class Tipo { Vazia, Secao, Chave, Outra };

// Both views point into the analysed line, so an Analise must not outlive the file text.
struct Analise {
  Tipo tipo = Tipo::Outra;
  std::string_view nome;   // section or key name, trimmed
  std::string_view valor;  // key value, trimmed (quotes kept)
};

Analise Analisa(std::string_view linha) {
  Analise a;
  std::string_view t = Apara(linha);
  if (t.empty()) {
    a.tipo = Tipo::Vazia;
    return a;
  }
  if (t[0] == '[') {
    // The first ']' ends the name and the rest of the line is ignored: "[ Geral ] x" is section
    // "Geral". A line that opens with '[' but has no ']' falls through and may still count as a
    // key if it holds '='.
    size_t fecha = t.find(']');
    if (fecha != std::string_view::npos) {
      a.tipo = Tipo::Secao;
      a.nome = Apara(t.substr(1, fecha - 1));
      return a;
    }
  }
  if (t[0] == ';') return a;  // comment
  // The first '=' splits the line, so "a = b=c" is key "a" with value "b=c".
  size_t igual = t.find('=');
  if (igual == std::string_view::npos) return a;
  a.tipo = Tipo::Chave;
  a.nome = Apara(t.substr(0, igual));
  a.valor = Apara(t.substr(igual + 1));
  return a;
}

// Removes one pair at most. The size test keeps a lone quote character from being taken as both
// the opening and the closing one; two quotes alone give an empty value.
std::string_view SemAspas(std::string_view v) {
  if (v.size() >= 2 && (v[0] == '"' || v[0] == '\'') && v.back() == v[0])
    return v.substr(1, v.size() - 2);
  return v;
}

// Reads a whole file read-only. False when it is missing, unreadable, not a regular file
// or larger than `limite`; `existe` tells a missing file apart.
bool LeArquivoInteiro(const std::string& caminho, size_t limite, std::string& texto,
                      bool& existe) {
  texto.clear();
  existe = false;
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the regular-file test
  // below then rejects it. O_NOCTTY stops a terminal device from becoming the controlling
  // terminal.
  Descritor fd(::open(caminho.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valido()) {
    // Errors other than a missing name or path component, such as a denied permission, count as
    // existing. ReescreveArquivo relies on this to fail instead of treating an unreadable file as
    // empty and replacing it.
    existe = errno != ENOENT && errno != ENOTDIR;
    return false;
  }
  existe = true;
  struct stat st;
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Turns an oversized file away before reading anything; the loop checks again because the size
  // can change after fstat.
  if (static_cast<unsigned long long>(st.st_size) > limite) return false;
  char bloco[16384];
  for (;;) {
    ssize_t n = ::read(fd.get(), bloco, sizeof bloco);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    if (texto.size() + static_cast<size_t>(n) > limite) return false;  // grew meanwhile
    texto.append(bloco, static_cast<size_t>(n));
  }
  return true;
}

// The text of a settings file (a Linux path) for the readers; nullopt when it cannot be
// read.
std::optional<std::string> LeTextoPerfil(const std::string& caminho) {
  std::string texto;
  bool existe;
  if (!LeArquivoInteiro(caminho, kPerfilTamanhoMaximo, texto, existe))
    return std::nullopt;
  return texto;
}

// Index of the first line of the first section named `secao`, or npos.
size_t AchaSecao(const std::vector<std::string_view>& linhas, std::string_view secao) {
  // The wanted name is trimmed like the names in the file, so blanks around the argument do not
  // prevent a match.
  std::string_view alvo = Apara(secao);
  for (size_t i = 0; i < linhas.size(); ++i) {
    Analise a = Analisa(linhas[i]);
    if (a.tipo == Tipo::Secao && IguaisSemCaixa(a.nome, alvo)) return i;
  }
  return std::string_view::npos;
}

// End (exclusive) of the section whose header is at `inicio`.
size_t FimDaSecao(const std::vector<std::string_view>& linhas, size_t inicio) {
  // The next header of whatever name ends the section, even one that repeats the same name;
  // without one it runs to the end of the file.
  for (size_t i = inicio + 1; i < linhas.size(); ++i)
    if (Analisa(linhas[i]).tipo == Tipo::Secao) return i;
  return linhas.size();
}

// Index of the first line of key `chave` in lines [inicio, fim), or npos.
size_t AchaChave(const std::vector<std::string_view>& linhas, size_t inicio, size_t fim,
                 std::string_view chave) {
  std::string_view alvo = Apara(chave);
  for (size_t i = inicio; i < fim; ++i) {
    Analise a = Analisa(linhas[i]);
    if (a.tipo == Tipo::Chave && IguaisSemCaixa(a.nome, alvo)) return i;
  }
  return std::string_view::npos;
}

// The value (quotes stripped) of secao/chave in `texto`, or nullopt.
std::optional<std::string> AchaValor(std::string_view texto, std::string_view secao,
                                     std::string_view chave) {
  std::vector<std::string_view> linhas = DivideLinhas(texto);
  size_t s = AchaSecao(linhas, secao);
  if (s == std::string_view::npos) return std::nullopt;
  size_t k = AchaChave(linhas, s + 1, FimDaSecao(linhas, s), chave);
  if (k == std::string_view::npos) return std::nullopt;
  // The line is analysed again because AchaChave returns only an index. The result is an owned
  // copy, since the views die with the caller's text.
  return std::string(SemAspas(Analisa(linhas[k]).valor));
}

// One loop serves both lists: with a null `secao` it collects headers over the whole file,
// otherwise keys within the first matching section. An empty string is not null and looks for a
// section with an empty name.
std::vector<std::string> ListaNomes(std::string_view texto, const char* secao) {
  std::vector<std::string> nomes;
  std::unordered_set<std::string> vistos;  // names folded to lower case
  std::vector<std::string_view> linhas = DivideLinhas(texto);
  size_t inicio = 0, fim = linhas.size();
  Tipo procurado = Tipo::Secao;
  if (secao != nullptr) {
    size_t s = AchaSecao(linhas, secao);
    if (s == std::string_view::npos) return nomes;
    inicio = s + 1;
    fim = FimDaSecao(linhas, s);
    procurado = Tipo::Chave;
  }
  for (size_t i = inicio; i < fim; ++i) {
    Analise a = Analisa(linhas[i]);
    if (a.tipo != procurado) continue;
    std::string chave(a.nome);
    // The cast to unsigned char is required, as tolower is undefined for negative char values such
    // as accented bytes where char is signed.
    for (char& c : chave) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The folded copy serves only to detect repeats; the list keeps the first spelling. "Porta",
    // "PORTA" and "host" give "Porta" and "host".
    if (vistos.insert(std::move(chave)).second) nomes.emplace_back(a.nome);
  }
  return nomes;
}

// Leading integer as the Windows reader takes it; wraps at 32 bits like it does.
int InteiroInicial(std::string_view v) {
  size_t i = 0;
  while (i < v.size() && EhBranco(v[i])) ++i;
  bool negativo = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negativo = v[i++] == '-';
  // Unsigned arithmetic makes the overflow well defined: "4294967295" becomes -1 and "4294967298"
  // becomes 2. Signed arithmetic would be undefined here.
  uint32_t acc = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
    acc = acc * 10u + static_cast<uint32_t>(v[i] - '0');
  if (negativo) acc = 0u - acc;
  return static_cast<int32_t>(acc);
}

// "a/b.ini" gives "a", "/b.ini" gives "/" and a bare "b.ini" gives ".", so the result can be
// opened as a directory in each case.
std::string DiretorioDe(const std::string& caminho) {
  size_t barra = caminho.rfind('/');
  if (barra == std::string::npos) return ".";
  if (barra == 0) return "/";
  return caminho.substr(0, barra);
}

// A write may accept only part of the data, so the loop goes on with the rest. A zero return
// counts as failure, which keeps the loop from spinning without progress.
bool EscreveTudo(int fd, std::string_view dados) {
  while (!dados.empty()) {
    ssize_t n = ::write(fd, dados.data(), dados.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    dados.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

std::string SufixoAleatorio() {
  static const char kLetras[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char bytes[8];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) {
    // Without random bytes, the process id, the time and a stack address are mixed instead.
    // Uniqueness does not rest on this: SubstituiArquivo creates the file with O_EXCL and tries
    // another suffix on a clash.
    uint64_t x = static_cast<uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^
                 static_cast<uint64_t>(std::time(nullptr)) ^ reinterpret_cast<uintptr_t>(bytes);
    std::memcpy(bytes, &x, sizeof bytes);
  }
  std::string s;
  for (unsigned char b : bytes) s += kLetras[b % (sizeof kLetras - 1)];
  return s;
}

// Exclusive lock on a directory for the time of one read-modify-write. Writers of the
// same directory (other threads or processes) wait up to 5 s, in 100 ms steps.
class TravaDiretorio {
 public:
  // Opening the directory anew gives each object its own flock, so two threads of one process
  // exclude each other as well. It also means a nested lock on the same directory waits out its
  // tries and fails. The constructor reports nothing; callers must test travado().
  explicit TravaDiretorio(const std::string& dir)
      : fd_(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (!fd_.valido()) return;
    for (int tentativa = 0; tentativa < 50; ++tentativa) {
      if (::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0) {
        travado_ = true;
        return;
      }
      // A lock held elsewhere or an interrupted call leads to another try; other errors will not
      // pass with time, so they end the wait at once.
      if (errno != EWOULDBLOCK && errno != EINTR) return;
      struct timespec t = {0, 100 * 1000 * 1000};
      // nanosleep stores the time still left in t, so after a signal the loop sleeps only the
      // remainder.
      while (::nanosleep(&t, &t) != 0 && errno == EINTR) {
      }
    }
  }
  ~TravaDiretorio() {
    if (travado_) ::flock(fd_.get(), LOCK_UN);
  }
  TravaDiretorio(const TravaDiretorio&) = delete;
  TravaDiretorio& operator=(const TravaDiretorio&) = delete;
  bool travado() const { return travado_; }

 private:
  Descritor fd_;
  bool travado_ = false;
};

// Each line gets CR LF, including ones that had a bare LF or no line end, so one edit normalises
// the whole file.
void JuntaLinhas(const std::vector<std::string>& linhas, std::string& texto) {
  texto.clear();
  for (const std::string& l : linhas) {
    texto += l;
    texto += "\r\n";
  }
}

}  // namespace

namespace {

std::string LeString(const std::string& caminho, std::string_view secao, std::string_view chave,
                     std::string_view padrao) {
  std::optional<std::string> texto = LeTextoPerfil(caminho);
  if (texto) {
    std::optional<std::string> v = AchaValor(*texto, secao, chave);
    // A key that is present but empty returns "" here; the default is for a missing file, section
    // or key.
    if (v) return *v;
  }
  return std::string(padrao);
}

int LeInt(const std::string& caminho, std::string_view secao, std::string_view chave,
          int padrao) {
  std::optional<std::string> texto = LeTextoPerfil(caminho);
  if (!texto) return padrao;
  std::optional<std::string> v = AchaValor(*texto, secao, chave);
  return v ? InteiroInicial(*v) : padrao;
}

std::vector<std::string> Nomes(const std::string& caminho, const char* secao) {
  std::optional<std::string> texto = LeTextoPerfil(caminho);
  if (!texto) return {};
  return ListaNomes(*texto, secao);
}

std::vector<LinhaChave> LinhasDaSecao(const std::string& caminho, std::string_view secao) {
  std::vector<LinhaChave> resultado;
  std::optional<std::string> texto = LeTextoPerfil(caminho);
  if (!texto) return resultado;
  std::vector<std::string_view> linhas = DivideLinhas(*texto);
  size_t s = AchaSecao(linhas, secao);
  if (s == std::string_view::npos) return resultado;
  const size_t fim = FimDaSecao(linhas, s);
  for (size_t i = s + 1; i < fim; ++i) {
    Analise a = Analisa(linhas[i]);
    if (a.tipo == Tipo::Chave)
      resultado.push_back({std::string(a.nome), std::string(SemAspas(a.valor))});
  }
  return resultado;
}

}  // namespace

std::string PerfilLeString(std::string_view arquivo, std::string_view secao,
                           std::string_view chave, std::string_view padrao) {
  return LeString(ResolveCaminho(arquivo), secao, chave, padrao);
}

std::string PerfilLeString(const CaminhoResolvido& arquivo, std::string_view secao,
                           std::string_view chave, std::string_view padrao) {
  return LeString(arquivo.linux, secao, chave, padrao);
}

int PerfilLeInt(std::string_view arquivo, std::string_view secao, std::string_view chave,
                int padrao) {
  return LeInt(ResolveCaminho(arquivo), secao, chave, padrao);
}

int PerfilLeInt(const CaminhoResolvido& arquivo, std::string_view secao,
                std::string_view chave, int padrao) {
  return LeInt(arquivo.linux, secao, chave, padrao);
}

std::vector<std::string> PerfilListaNomes(std::string_view arquivo, const char* secao) {
  return Nomes(ResolveCaminho(arquivo), secao);
}

std::vector<std::string> PerfilListaNomes(const CaminhoResolvido& arquivo, const char* secao) {
  return Nomes(arquivo.linux, secao);
}

std::vector<LinhaChave> PerfilLeLinhasSecao(std::string_view arquivo, std::string_view secao) {
  return LinhasDaSecao(ResolveCaminho(arquivo), secao);
}

std::vector<LinhaChave> PerfilLeLinhasSecao(const CaminhoResolvido& arquivo,
                                            std::string_view secao) {
  return LinhasDaSecao(arquivo.linux, secao);
}

// Unlike PrfQueryProfileString, the returned length leaves out the terminator. A null `secao`
// selects the section list even when `chave` is given.
uint32_t PerfilLeBuffer(std::string_view arquivo, const char* secao, const char* chave,
                        const char* padrao, char* buffer, size_t tamanho) {
  if (buffer == nullptr || tamanho == 0) return 0;
  if (secao != nullptr && chave != nullptr) {
    std::string v = PerfilLeString(arquivo, secao, chave, padrao != nullptr ? padrao : "");
    size_t n = std::min(v.size(), tamanho - 1);
    std::memcpy(buffer, v.data(), n);
    buffer[n] = '\0';
    return static_cast<uint32_t>(n);
  }
  std::vector<std::string> nomes = PerfilListaNomes(arquivo, secao);
  // The zero fill supplies the NUL after each name, which is why the loop copies only characters
  // and steps over one more byte. Names "a" and "bc" in a large buffer end with pos at 5.
  std::memset(buffer, 0, tamanho);
  if (tamanho < 2) return 0;
  size_t pos = 0;
  for (const std::string& nome : nomes) {
    // Room for the name, its NUL and the final NUL.
    if (pos + nome.size() + 2 > tamanho) {
      size_t cabe = tamanho - 2 - pos;
      std::memcpy(buffer + pos, nome.data(), cabe);
      return static_cast<uint32_t>(tamanho - 2);
    }
    std::memcpy(buffer + pos, nome.data(), nome.size());
    pos += nome.size() + 1;
  }
  return static_cast<uint32_t>(pos);
}

namespace {

bool EntradaValida(std::string_view secao, const char* chave, const char* valor) {
  return !TemQuebraDeLinha(secao) && (chave == nullptr || !TemQuebraDeLinha(chave)) &&
         (valor == nullptr || !TemQuebraDeLinha(valor));
}

// One write of the writing rules applied to a file's text.
Edicao EditaTexto(std::string& texto, std::string_view secao, const char* chave,
                  const char* valor) {
  const std::string_view nomeSecao = Apara(secao);
  std::vector<std::string_view> vistas = DivideLinhas(texto);
  // The lines are copied because JuntaLinhas clears `texto`, which the views point into. Indexes
  // found in `vistas` are valid in `linhas` only until the first insertion or removal, so each
  // branch makes its change last.
  std::vector<std::string> linhas(vistas.begin(), vistas.end());
  size_t s = AchaSecao(vistas, nomeSecao);
  const bool temSecao = s != std::string_view::npos;
  size_t fim = temSecao ? FimDaSecao(vistas, s) : 0;

  // A null key is tested first, so the value is ignored when a whole section is deleted.
  if (chave == nullptr) {
    if (!temSecao) return Edicao::NadaMuda;
    linhas.erase(linhas.begin() + static_cast<ptrdiff_t>(s),
                 linhas.begin() + static_cast<ptrdiff_t>(fim));
  } else if (valor == nullptr) {
    if (!temSecao) return Edicao::NadaMuda;
    size_t k = AchaChave(vistas, s + 1, fim, chave);
    if (k == std::string_view::npos) return Edicao::NadaMuda;
    linhas.erase(linhas.begin() + static_cast<ptrdiff_t>(k));
  } else if (!temSecao) {
    linhas.push_back("[" + std::string(nomeSecao) + "]");
    linhas.push_back(std::string(Apara(chave)) + "=" + valor);
  } else {
    size_t k = AchaChave(vistas, s + 1, fim, chave);
    if (k != std::string_view::npos) {
      // Keep the line's indentation and the key as it was spelled.
      std::string_view l = vistas[k];
      size_t recuo = 0;
      while (recuo < l.size() && EhBranco(l[recuo])) ++recuo;
      // Only the indentation and the key's spelling survive; blanks around '=' and old quotes are
      // replaced. With new value 5, "  Porta = '1'" becomes "  Porta=5".
      linhas[k] = std::string(l.substr(0, recuo)) + std::string(Analisa(l).nome) + "=" + valor;
    } else {
      // Starting at the header covers an empty section. For "[A]", "x=1", "", "[B]" the last
      // content line is 1, so the key goes in at 2 and the blank line still separates the
      // sections.
      size_t ultima = s;  // after the last non-blank line of the section
      for (size_t i = s + 1; i < fim; ++i)
        if (Analisa(vistas[i]).tipo != Tipo::Vazia) ultima = i;
      linhas.insert(linhas.begin() + static_cast<ptrdiff_t>(ultima + 1),
                    std::string(Apara(chave)) + "=" + valor);
    }
  }
  JuntaLinhas(linhas, texto);
  return Edicao::Grava;
}

bool GravaString(const std::string& caminho, std::string_view secao, const char* chave,
                 const char* valor) {
  // Checked before the lock is taken, so a refused entry neither waits nor touches the file.
  if (!EntradaValida(secao, chave, valor)) return false;
  return ReescreveArquivo(caminho, kPerfilTamanhoMaximo, [&](bool, std::string& texto) {
    return EditaTexto(texto, secao, chave, valor);
  });
}

}  // namespace

bool PerfilGravaString(std::string_view arquivo, std::string_view secao, const char* chave,
                       const char* valor) {
  return GravaString(ResolveCaminho(arquivo), secao, chave, valor);
}

bool PerfilGravaString(const CaminhoResolvido& arquivo, std::string_view secao,
                       const char* chave, const char* valor) {
  return GravaString(arquivo.linux, secao, chave, valor);
}

bool PerfilGravaChaves(const CaminhoResolvido& arquivo,
                       const std::vector<EscritaPerfil>& escritas) {
  auto ptr = [](const std::optional<std::string>& o) { return o ? o->c_str() : nullptr; };
  // All entries are checked before the first is applied, so a bad one at the end refuses the whole
  // batch.
  for (const EscritaPerfil& e : escritas)
    if (!EntradaValida(e.secao, ptr(e.chave), ptr(e.valor))) return false;
  return ReescreveArquivo(arquivo.linux, kPerfilTamanhoMaximo, [&](bool, std::string& texto) {
    Edicao resultado = Edicao::NadaMuda;
    // Each write sees the text left by the ones before it. Deleting section A and then setting x=1
    // in it leaves a fresh A holding just x. One Grava is enough to save the file, and a later
    // NadaMuda must not cancel it.
    for (const EscritaPerfil& e : escritas)
      if (EditaTexto(texto, e.secao, ptr(e.chave), ptr(e.valor)) == Edicao::Grava)
        resultado = Edicao::Grava;
    return resultado;
  });
}

bool ReescreveArquivo(const std::string& caminho, size_t limite,
                      const std::function<Edicao(bool existe, std::string& texto)>& edita) {
  if (caminho.empty() || caminho.back() == '/') return false;
  // A settings file reached through a symbolic link is rewritten where it really lies.
  std::string alvo = caminho;
  struct stat st;
  // Renaming over a link would replace the link itself and leave its target unchanged, hence the
  // resolved path. A link whose target does not exist makes realpath fail, and the write with it.
  if (::lstat(caminho.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    char* real = ::realpath(caminho.c_str(), nullptr);
    if (real == nullptr) return false;
    alvo = real;
    std::free(real);
  }
  // The lock is on the directory of the real file, so writers arriving through different links
  // meet at the same lock. A lock on the file itself would not do, since each rewrite puts a new
  // inode under the name. It is held until this function returns, through the callback and the
  // rename.
  TravaDiretorio trava(DiretorioDe(alvo));
  if (!trava.travado()) return false;

  std::string texto;
  bool existe = false;
  // A missing file goes on with empty text and can be created; one that exists but cannot be read
  // in full stops here, before its content could be lost.
  if (!LeArquivoInteiro(alvo, limite, texto, existe) && existe) return false;
  switch (edita(existe, texto)) {
    case Edicao::NadaMuda:
      return true;
    case Edicao::Falha:
      return false;
    case Edicao::Grava:
      break;
  }
  return SubstituiArquivo(alvo, texto);
}

bool SubstituiArquivo(const std::string& caminho, std::string_view conteudo) {
  if (caminho.empty() || caminho.back() == '/') return false;
  const std::string dir = DiretorioDe(caminho);
  const size_t barra = caminho.rfind('/');
  const std::string base = barra == std::string::npos ? caminho : caminho.substr(barra + 1);

  struct stat antigo;
  const bool existia = ::stat(caminho.c_str(), &antigo) == 0;
  if (existia && !S_ISREG(antigo.st_mode)) return false;
  // A file we may not write stays as it is, although the directory would let us
  // replace it.
  if (existia && ::access(caminho.c_str(), W_OK) != 0) return false;
  const mode_t modo = existia ? (antigo.st_mode & 07777) : 0666;

  std::string temporario;
  Descritor fd;
  for (int tentativa = 0; tentativa < 100 && !fd.valido(); ++tentativa) {
    // The temporary file shares the target's directory because rename is atomic only within one
    // filesystem. For "/d/app.ini" the name is "/d/.app.ini." plus eight random characters.
    temporario = dir + "/." + base + "." + SufixoAleatorio();
    fd.Reabre(::open(temporario.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                     modo));
    // Only a name already taken is worth another suffix.
    if (!fd.valido() && errno != EEXIST) return false;
  }
  if (!fd.valido()) return false;

  bool ok = true;
  if (existia) {
    // The umask may have removed bits at creation, so an existing file's mode is set again
    // exactly. A new file skips this and keeps the umask's effect.
    ok = ::fchmod(fd.get(), modo) == 0;
    // Run as root, a rewrite must not take the file away from its owner.
    if (ok && (antigo.st_uid != ::geteuid() || antigo.st_gid != ::getegid()))
      (void)::fchown(fd.get(), antigo.st_uid, antigo.st_gid);
  }
  // The data must reach the disk before the rename; otherwise a crash could leave the final name
  // on a file with missing content.
  ok = ok && EscreveTudo(fd.get(), conteudo) && ::fsync(fd.get()) == 0;
  // Fecha stands first so that the descriptor is closed even after an earlier failure.
  ok = fd.Fecha() && ok;
  ok = ok && ::rename(temporario.c_str(), caminho.c_str()) == 0;
  if (!ok) {
    ::unlink(temporario.c_str());
    return false;
  }
  Descritor d(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  // The result is ignored because the new file is already in place by then, and reporting failure
  // would contradict that.
  if (d.valido()) (void)::fsync(d.get());  // makes the rename itself durable
  return true;
}

// --- Prf slot -------------------------------------------------------------------------

namespace {
// Guards only the remembered name, not the file; writers of the file are serialised by the
// directory lock.
std::mutex g_travaSlot;
std::string g_slotArquivo;  // empty: no profile open

// Returns a copy so that the mutex is free again before any file access, which may wait for
// seconds on the directory lock.
std::string ArquivoDoSlot() {
  std::lock_guard<std::mutex> g(g_travaSlot);
  return g_slotArquivo;
}
}  // namespace

// Nothing is opened or checked here: a missing file shows only in later calls. A null name empties
// the slot, yet the handle returned is the same.
HINI PrfOpenProfile(HAB, const char* arquivo) {
  std::lock_guard<std::mutex> g(g_travaSlot);
  g_slotArquivo = arquivo != nullptr ? arquivo : "";
  return HINI_PERFIL;
}

ULONG PrfQueryProfileString(HINI perfil, const char* secao, const char* chave,
                            const char* padrao, char* buffer, ULONG tamanho) {
  if (buffer == nullptr || tamanho == 0) return 0;
  std::string valor;
  if (perfil == HINI_PERFIL && secao != nullptr && chave != nullptr) {
    std::string arquivo = ArquivoDoSlot();
    if (!arquivo.empty()) valor = PerfilLeString(arquivo, secao, chave);
  }
  // An empty value counts as absent here, unlike in PerfilLeString, so `key=` also yields the
  // default.
  if (valor.empty() && padrao != nullptr) valor = padrao;
  size_t n = std::min<size_t>(valor.size(), tamanho - 1);
  std::memcpy(buffer, valor.data(), n);
  buffer[n] = '\0';
  // The count includes the terminator: "abcdef" with `tamanho` 4 stores "abc" and returns 4, and
  // an empty result returns 1.
  return static_cast<ULONG>(std::strlen(buffer) + 1);
}

ULONG PrfWriteProfileString(HINI perfil, const char* secao, const char* chave,
                            const char* valor) {
  // A null section is refused before it could be turned into a string_view, which would be
  // undefined. A null key or value passes through and keeps its deleting meaning.
  if (perfil != HINI_PERFIL || secao == nullptr) return 0;
  std::string arquivo = ArquivoDoSlot();
  if (arquivo.empty()) return 0;
  return PerfilGravaString(arquivo, secao, chave, valor) ? 1 : 0;
}

// The handle is not examined; the slot is emptied whatever value is passed.
ULONG PrfCloseProfile(HINI) {
  std::lock_guard<std::mutex> g(g_travaSlot);
  g_slotArquivo.clear();
  return 1;
}
