/*
 * Reads and rewrites INI files along two paths. Plain lookups are handed to the profile reader,
 * while subsection and sectionless lookups run on LeitorLinhas, a forward-only reader: one helper
 * moves it to the right place and the next goes on from there, so their order matters. The writers
 * instead take the whole text through Reescreve, split it into lines, build the new text in a
 * callback and return an Edicao that says whether to store it. Nothing is kept between calls, as
 * each one opens its file anew.
 */
#include "basico/ini.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <string_view>
#include <vector>

#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"

namespace {

constexpr size_t kLinhaMaxima = 699;  // characters of a line kept, line end excluded
constexpr size_t kNomeMaximo = 126;   // longest section name, subsection value or bound

std::string_view AparaEspacos(std::string_view s) {
  size_t i = 0, f = s.size();
  while (i < f && s[i] == ' ') ++i;
  while (f > i && s[f - 1] == ' ') --f;
  return s.substr(i, f - i);
}

// The cast matters: tolower is undefined for negative values other than EOF, and an accented byte
// is negative where char is signed.
int Dobra(char c) { return std::tolower(static_cast<unsigned char>(c)); }

// Text comparison after case folding: <0, 0 or >0.
int ComparaSemCaixa(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    int d = Dobra(a[i]) - Dobra(b[i]);
    if (d != 0) return d;
  }
  // With an equal common part the shorter text sorts first, so "100" comes before "1000".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool IguaisSemCaixa(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ComparaSemCaixa(a, b) == 0;
}

// Null counts as having no break, so the writers can pass their optional arguments unchecked. A
// break inside a name or value would otherwise become an extra line of the file.
bool TemQuebra(const char* s) {
  return s != nullptr && (std::strchr(s, '\r') != nullptr || std::strchr(s, '\n') != nullptr);
}

// The first character alone decides, so an unclosed "[abc" still ends the section before it,
// although EhLinhaDaSecao never matches it.
bool EhSecao(std::string_view t) { return !t.empty() && t[0] == '['; }
bool EhSubsecao(std::string_view t) { return !t.empty() && t[0] == '{'; }

// The trimmed line is exactly "[secao]", without case.
bool EhLinhaDaSecao(std::string_view t, std::string_view secao) {
  if (secao.size() > kNomeMaximo) return false;
  return t.size() == secao.size() + 2 && t.front() == '[' && t.back() == ']' &&
         IguaisSemCaixa(t.substr(1, secao.size()), secao);
}

// Name of a section line: after '[' up to the first ']' (or the end).
std::string_view NomeDaSecao(std::string_view t) {
  // Needs a non-empty line, which callers ensure by testing EhSecao first.
  std::string_view resto = t.substr(1);
  return resto.substr(0, resto.find(']'));
}

// Bounds are compared as texts, not numbers. For {100-199}, "1000" matches because "100" is its
// prefix and '0' sorts before '9' in the third place, while "20" fails because '2' sorts after the
// '1' of "199".
bool SubsecaoCasa(std::string_view t, std::string_view valor) {
  std::string_view de, ate;
  size_t fecha = t.find('}');
  if (fecha != std::string_view::npos) {
    std::string_view dentro = t.substr(1, fecha - 1);
    size_t traco = dentro.find('-');
    de = dentro.substr(0, traco);
    if (traco != std::string_view::npos) ate = dentro.substr(traco + 1);
  }
  if (valor.size() > kNomeMaximo || de.size() > kNomeMaximo || ate.size() > kNomeMaximo)
    return false;
  // An empty upper bound means an exact match, so {100-} behaves like {100}. A line without '}'
  // leaves both bounds empty and matches only an empty valor.
  if (ate.empty()) return IguaisSemCaixa(valor, de);
  return ComparaSemCaixa(de, valor) <= 0 && ComparaSemCaixa(valor, ate) <= 0;
}

// A key line (not a section or subsection line, with '='): key and value, trimmed.
bool ChaveDaLinha(std::string_view t, std::string_view& chave, std::string_view& valor) {
  if (EhSecao(t) || EhSubsecao(t)) return false;
  size_t igual = t.find('=');
  if (igual == std::string_view::npos) return false;
  // Both results are views into the caller's line and die with it. An empty key is possible, as in
  // "=5".
  chave = AparaEspacos(t.substr(0, igual));
  valor = AparaEspacos(t.substr(igual + 1));
  return true;
}

// Forward reader of a file's lines under the engine's rules. Memory stays bounded
// whatever the file holds.
class LeitorLinhas {
 public:
  explicit LeitorLinhas(const char* arquivo) {
    if (arquivo == nullptr) return;
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; the fstat below then
    // turns away whatever is not a regular file. In either case fd_ ends at -1 and the reader acts
    // like one on an empty file.
    fd_ = ::open(ResolveCaminho(arquivo).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat st;
    if (fd_ >= 0 && (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~LeitorLinhas() {
    if (fd_ >= 0) ::close(fd_);
  }
  LeitorLinhas(const LeitorLinhas&) = delete;
  LeitorLinhas& operator=(const LeitorLinhas&) = delete;

  bool aberto() const { return fd_ >= 0; }

  // The next line, cut and trimmed; false at the end of the file or on a read error.
  bool Proxima(std::string& linha) {
    linha.clear();
    // Tells a last line without LF, which is still returned, from a true end of file. A line may
    // span several reads, so this stays set across buffer refills.
    bool algum = false;
    for (;;) {
      if (pos_ == fim_) {
        if (fd_ < 0) return false;
        ssize_t n = ::read(fd_, buf_, sizeof buf_);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
          ::close(fd_);
          fd_ = -1;
          if (!algum) return false;
          break;
        }
        pos_ = 0;
        fim_ = static_cast<size_t>(n);
      }
      algum = true;
      const char* ini = buf_ + pos_;
      const void* nl = std::memchr(ini, '\n', fim_ - pos_);
      size_t pedaco = nl ? static_cast<size_t>(static_cast<const char*>(nl) - ini) : fim_ - pos_;
      // Keep two characters beyond the limit so CRs before the LF can still be dropped.
      size_t cabe = kLinhaMaxima + 2 - linha.size();
      // At most kLinhaMaxima + 2 characters are ever stored, so the subtraction above cannot wrap.
      // The rest of a long line is skipped through pos_ without being kept.
      linha.append(ini, pedaco < cabe ? pedaco : cabe);
      pos_ += pedaco;
      if (nl) {
        ++pos_;
        break;
      }
    }
    while (!linha.empty() && linha.back() == '\r') linha.pop_back();
    if (linha.size() > kLinhaMaxima) linha.resize(kLinhaMaxima);
    std::string_view t = AparaEspacos(linha);
    // The view points into linha itself, so a separate string is built before linha is replaced.
    linha = std::string(t);
    return true;
  }

 private:
  int fd_ = -1;
  char buf_[8192];
  size_t pos_ = 0, fim_ = 0;
};

// Builds a name list in a caller's buffer.
class Lista {
 public:
  // Clearing the whole buffer first supplies every separator and the closing NUL, so Adiciona
  // copies only the names.
  Lista(char* buffer, size_t tamanho) : buf_(buffer), tam_(tamanho) {
    if (buf_ != nullptr && tam_ > 0) std::memset(buf_, 0, tam_);
  }
  // False when the name (with its NUL and the final NUL) no longer fits.
  bool Adiciona(std::string_view nome) {
    // The 2 covers the name's own NUL and the list's final one. With 10 bytes, "abc" needs 5 and
    // moves pos_ to 4; "defg" then needs exactly 10 and moves it to 9, leaving byte 9 as the final
    // NUL.
    if (buf_ == nullptr || pos_ + nome.size() + 2 > tam_) return false;
    std::memcpy(buf_ + pos_, nome.data(), nome.size());
    pos_ += nome.size() + 1;
    return true;
  }
  int tamanho() const { return static_cast<int>(pos_); }

 private:
  char* buf_;
  size_t tam_;
  size_t pos_ = 0;
};

int CopiaCortado(std::string_view texto, char* buffer, size_t tamanho) {
  if (buffer == nullptr || tamanho == 0) return 0;
  size_t n = texto.size() < tamanho - 1 ? texto.size() : tamanho - 1;
  std::memcpy(buffer, texto.data(), n);
  buffer[n] = '\0';
  // Measured again rather than returning n, because a value read from a file may hold a NUL, and
  // the length must agree with what the caller sees as a C string.
  return static_cast<int>(std::strlen(buffer));
}

int ListaSecoes(const char* arquivo, char* buffer, size_t tamanho) {
  Lista lista(buffer, tamanho);
  LeitorLinhas f(arquivo);
  std::string l;
  while (f.Proxima(l))
    if (EhSecao(l) && !lista.Adiciona(NomeDaSecao(l))) break;
  return lista.tamanho();
}

// Lists the key names of the lines `f` still holds, up to the next section line.
int ListaChaves(LeitorLinhas& f, char* buffer, size_t tamanho) {
  // Subsection lines are passed over rather than ending the list, unlike in AchaChave, which stops
  // at them.
  Lista lista(buffer, tamanho);
  std::string l;
  std::string_view chave, valor;
  while (f.Proxima(l) && !EhSecao(l))
    if (ChaveDaLinha(l, chave, valor) && !lista.Adiciona(chave)) break;
  return lista.tamanho();
}

// Reads on until a key line equal to `chave`; stops at a section or subsection line.
bool AchaChave(LeitorLinhas& f, const char* chave, std::string& achado) {
  std::string l;
  std::string_view k, v;
  while (f.Proxima(l)) {
    if (EhSecao(l) || EhSubsecao(l)) return false;
    if (ChaveDaLinha(l, k, v) && IguaisSemCaixa(k, chave)) {
      // Copied because v points into l, which ends with this function. When nothing is found,
      // achado is left as it was.
      achado = std::string(v);
      return true;
    }
  }
  return false;
}

// Positions `f` after the first matching subsection of the section.
bool AchaSubsecao(LeitorLinhas& f, const char* secao, const char* valor) {
  if (secao == nullptr || valor == nullptr) return false;
  std::string l;
  for (;;) {
    if (!f.Proxima(l)) return false;
    if (EhLinhaDaSecao(l, secao)) break;
  }
  // Only the first section of that name is searched, since the next section line ends the hunt. On
  // success the reader stands just after the subsection line, where AchaChave and ListaChaves
  // expect to start.
  while (f.Proxima(l)) {
    if (EhSecao(l)) return false;
    if (EhSubsecao(l) && SubsecaoCasa(l, valor)) return true;
  }
  return false;
}

// atoi over the value: blanks, an optional sign and the leading digits, wrapping at 32
// bits instead of running into undefined behaviour.
int InteiroDecimal(std::string_view v) {
  size_t i = 0;
  while (i < v.size() && std::isspace(static_cast<unsigned char>(v[i]))) ++i;
  bool negativo = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negativo = v[i++] == '-';
  // Unsigned arithmetic makes overflow well defined: "4294967297" wraps to 1. For "-12abc" the
  // digits give 12, the loop stops at 'a' and the result is -12.
  uint32_t acc = 0;
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i)
    acc = acc * 10u + static_cast<uint32_t>(v[i] - '0');
  return static_cast<int32_t>(negativo ? 0u - acc : acc);
}

// Lines of a whole file without line ends.
std::vector<std::string_view> Linhas(std::string_view texto) {
  // The views point into texto, which must stay unchanged while they are in use. A final LF adds
  // no empty line after it, but blank lines in the middle are returned as empty views.
  std::vector<std::string_view> v;
  size_t i = 0;
  while (i < texto.size()) {
    size_t j = texto.find('\n', i);
    size_t f = j == std::string_view::npos ? texto.size() : j;
    size_t fimUtil = f;
    while (fimUtil > i && texto[fimUtil - 1] == '\r') --fimUtil;
    v.push_back(texto.substr(i, fimUtil - i));
    if (j == std::string_view::npos) break;
    i = j + 1;
  }
  return v;
}

void AdicionaLinha(std::string& saida, std::string_view linha) {
  saida.append(linha.substr(0, kLinhaMaxima));
  saida += "\r\n";
}

// The normalised layout: section lines at the margin with one blank line before them
// (none at the start), every other line indented by two blanks, no other blank lines.
std::string Normaliza(const std::vector<std::string>& linhas) {
  std::string saida;
  for (const std::string& bruta : linhas) {
    std::string_view t = AparaEspacos(bruta);
    // Dropping every blank line here and adding one back before each section keeps repeated writes
    // from piling up blank lines.
    if (t.empty()) continue;
    if (EhSecao(t)) {
      if (!saida.empty()) saida += "\r\n";
      AdicionaLinha(saida, t);
    } else {
      AdicionaLinha(saida, "  " + std::string(t));
    }
  }
  return saida;
}

// Room the writers reserve for what they add; the file must fit the limit with it.
size_t Folga(const char* secao, const char* chave, const char* valor) {
  // Null parts reserve nothing. "Geral", "Porta" and "80" reserve 8 + 7 + 3 = 18 bytes.
  size_t f = 0;
  if (secao != nullptr) f += std::strlen(secao) + 3;
  if (chave != nullptr) f += std::strlen(chave) + 2;
  if (valor != nullptr) f += std::strlen(valor) + 1;
  return f;
}

bool Reescreve(const char* arquivo, size_t folga,
               const std::function<Edicao(bool, std::string&)>& edita) {
  // The size test must come before the subtraction below, which is unsigned and would wrap to a
  // huge limit.
  if (arquivo == nullptr || folga > kIniTamanhoMaximo) return false;
  return ReescreveArquivo(ResolveCaminho(arquivo), kIniTamanhoMaximo - folga, edita);
}

// key=value from a key line: its text before '=' is kept as it stands.
std::string TrocaValor(std::string_view t, const char* valor) {
  // Needs a line with '=', as ChaveDaLinha has confirmed. The key keeps its spelling and spacing:
  // "Porta = 80" with the new value "90" becomes "Porta =90".
  return std::string(t.substr(0, t.find('='))) + "=" + valor;
}

}  // namespace

int LeIniInt(const char* secao, const char* chave, int padrao, const char* arquivo) {
  if (secao == nullptr || chave == nullptr || arquivo == nullptr) return padrao;
  return PerfilLeInt(arquivo, secao, chave, padrao);
}

int LeIniString(const char* secao, const char* chave, const char* padrao, char* buffer,
                size_t tamanho, const char* arquivo) {
  if (arquivo == nullptr) {
    // The temporary Lista is there for its constructor, which clears the buffer so that a list
    // request yields an empty list instead of the default.
    if (secao == nullptr || chave == nullptr) return Lista(buffer, tamanho).tamanho();
    return CopiaCortado(padrao != nullptr ? padrao : "", buffer, tamanho);
  }
  return static_cast<int>(PerfilLeBuffer(arquivo, secao, chave, padrao, buffer, tamanho));
}

int LeIniSubsecaoInt(const char* secao, const char* valor, const char* chave, int padrao,
                     const char* arquivo) {
  if (chave == nullptr) return padrao;
  LeitorLinhas f(arquivo);
  std::string achado;
  // The two searches share f and must run in this order. An empty value gives the default, but one
  // without leading digits, such as "abc", gives 0.
  if (!AchaSubsecao(f, secao, valor) || !AchaChave(f, chave, achado) || achado.empty())
    return padrao;
  return InteiroDecimal(achado);
}

int LeIniSubsecaoString(const char* secao, const char* valor, const char* chave,
                        const char* padrao, char* buffer, size_t tamanho, const char* arquivo) {
  if (buffer == nullptr || tamanho == 0) return 0;
  if (secao == nullptr) return ListaSecoes(arquivo, buffer, tamanho);
  LeitorLinhas f(arquivo);
  const bool achouSubsecao = AchaSubsecao(f, secao, valor);
  if (chave == nullptr) {
    // Without a match the reader is already past the lines it searched, so an empty list is
    // returned rather than whatever keys follow.
    if (!achouSubsecao) return Lista(buffer, tamanho).tamanho();
    return ListaChaves(f, buffer, tamanho);
  }
  std::string achado;
  if (achouSubsecao && AchaChave(f, chave, achado)) return CopiaCortado(achado, buffer, tamanho);
  return CopiaCortado(padrao != nullptr ? padrao : "", buffer, tamanho);
}

int LeIniSemSecao(const char* chave, const char* padrao, char* buffer, size_t tamanho,
                  const char* arquivo) {
  if (buffer == nullptr || tamanho == 0) return 0;
  // No positioning is needed: a fresh reader stands at the top of the file, and AchaChave gives up
  // at the first section or subsection line.
  LeitorLinhas f(arquivo);
  if (chave == nullptr) return ListaChaves(f, buffer, tamanho);
  std::string achado;
  if (AchaChave(f, chave, achado)) return CopiaCortado(achado, buffer, tamanho);
  return CopiaCortado(padrao != nullptr ? padrao : "", buffer, tamanho);
}

int GravaIniString(const char* secao, const char* chave, const char* valor, const char* arquivo) {
  if (secao == nullptr || TemQuebra(secao) || TemQuebra(chave) || TemQuebra(valor)) return 0;
  // Only a non-empty value may create a key. Removals and empty values can therefore leave the
  // file without the key, and never add a section either.
  const bool acrescenta = chave != nullptr && valor != nullptr && *valor != '\0';
  return Reescreve(arquivo, Folga(secao, chave, valor), [&](bool, std::string& texto) {
    std::vector<std::string> novas;
    bool dentro = false, feito = false, temSecao = false;
    for (std::string_view bruta : Linhas(texto)) {
      std::string_view t = AparaEspacos(bruta);
      if (!feito) {
        if (EhLinhaDaSecao(t, secao)) {
          dentro = temSecao = true;
        } else if (dentro && EhSecao(t)) {
          // The section ends here without the key having been seen, so the new line goes in before
          // the next section line is copied.
          if (acrescenta) {
            novas.push_back(std::string(chave) + "=" + valor);
            feito = true;
          }
          dentro = false;
        }
        // Runs after the section tracking above, so the next section's own line is kept. With a
        // null chave feito is never set, hence every section of this name is dropped, not just the
        // first.
        if (dentro && chave == nullptr) continue;  // drops the section with its lines
        std::string_view k, v;
        if (dentro && chave != nullptr && ChaveDaLinha(t, k, v) && IguaisSemCaixa(k, chave)) {
          feito = true;
          if (valor == nullptr) continue;
          novas.push_back(TrocaValor(t, valor));
          continue;
        }
      }
      novas.emplace_back(t);
    }
    // Reached with the section last in the file or absent. If it was seen, the end of the list is
    // still inside it and needs no new section line.
    if (!feito && acrescenta) {
      if (!temSecao) novas.push_back("[" + std::string(secao) + "]");
      novas.push_back(std::string(chave) + "=" + valor);
    }
    // Replacing texto is possible because novas holds copies, not views into it.
    texto = Normaliza(novas);
    return Edicao::Grava;
  }) ? 1 : 0;
}

int GravaIniInt(const char* secao, const char* chave, int valor, const char* arquivo) {
  char texto[16];
  // The longest result, "-2147483648", takes 12 bytes with its NUL and fits.
  std::snprintf(texto, sizeof texto, "%d", valor);
  return GravaIniString(secao, chave, texto, arquivo);
}

int ApagaIniChave(const char* secao, const char* chave, const char* arquivo) {
  if (secao == nullptr || *secao == '\0' || TemQuebra(secao) || TemQuebra(chave)) return 0;
  return Reescreve(arquivo, 0, [&](bool, std::string& texto) {
    std::vector<std::string_view> linhas = Linhas(texto);
    size_t s = 0;
    while (s < linhas.size() && !EhLinhaDaSecao(AparaEspacos(linhas[s]), secao)) ++s;
    if (s == linhas.size()) return Edicao::NadaMuda;

    std::vector<std::string_view> novas(linhas.begin(), linhas.begin() + static_cast<ptrdiff_t>(s));
    // From here i marks the first line after the removed part; everything from i on is copied
    // unchanged into novas below.
    size_t i = s + 1;
    if (chave == nullptr) {
      while (i < linhas.size() && !EhSecao(AparaEspacos(linhas[i]))) ++i;
    } else {
      novas.push_back(linhas[s]);
      for (; i < linhas.size(); ++i) {
        std::string_view t = AparaEspacos(linhas[i]);
        if (EhSecao(t)) break;
        std::string_view k, v;
        // Stepping past the match before leaving the loop is what removes it. If no line matches,
        // the loop ends at the next section and the file is still rewritten with its blank lines
        // normalised.
        if (ChaveDaLinha(t, k, v) && IguaisSemCaixa(k, chave)) {
          ++i;
          break;
        }
        novas.push_back(linhas[i]);
      }
    }
    novas.insert(novas.end(), linhas.begin() + static_cast<ptrdiff_t>(i), linhas.end());

    std::string saida;  // `novas` still points into `texto`
    for (size_t j = 0; j < novas.size(); ++j) {
      // A run of blank lines before "[B]" shrinks to one: each but the last is followed by another
      // empty line and is skipped. None is kept at the start of the file.
      if (chave != nullptr && novas[j].empty()) {
        // Blank lines survive only right before a section or subsection line.
        bool antesDeCabecalho = !saida.empty() && j + 1 < novas.size() &&
                                !novas[j + 1].empty() &&
                                (novas[j + 1][0] == '[' || novas[j + 1][0] == '{');
        if (!antesDeCabecalho) continue;
      }
      AdicionaLinha(saida, novas[j]);
    }
    texto = std::move(saida);
    return Edicao::Grava;
  }) ? 1 : 0;
}

int GravaIniSemSecao(const char* chave, const char* valor, const char* arquivo) {
  if (chave == nullptr || TemQuebra(chave) || TemQuebra(valor)) return 0;
  return Reescreve(arquivo, Folga(nullptr, chave, valor), [&](bool, std::string& texto) {
    std::vector<std::string> novas;
    bool feito = false;
    for (std::string_view bruta : Linhas(texto)) {
      std::string_view t = AparaEspacos(bruta);
      std::string_view k, v;
      // Sections are not tracked, so a key line inside one matches too. Once feito is set, later
      // lines of the same key are copied as they are.
      if (!feito && ChaveDaLinha(t, k, v) && IguaisSemCaixa(k, chave)) {
        feito = true;
        if (valor != nullptr) novas.push_back(TrocaValor(t, valor));
        continue;
      }
      novas.emplace_back(t);
    }
    // Unlike GravaIniString, an empty valor does add a "chave=" line here; only null prevents it.
    if (!feito && valor != nullptr) novas.push_back(std::string(chave) + "=" + valor);
    texto = Normaliza(novas);
    return Edicao::Grava;
  }) ? 1 : 0;
}
