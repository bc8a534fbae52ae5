/*
 * Turns profile settings into callable plug-in functions and answers for them when there are none.
 * CarregaDaSecao reads a section and goes through CarregaBiblioteca, and the resulting handle is
 * searched for entry points that are kept as function pointers in the BibliotecasLanvek object.
 * The routing and pre-processing libraries must be loaded before they are consulted, since the
 * Consulta methods do not load anything; the owner-password library is loaded by the first request
 * that needs it. Whether the signature verified decides how much of a message a library gets to
 * see. The object takes no lock of its own. The free functions at the end connect the shared
 * object to the terminal messages.
 */
#include "terminal_manager/plugins/bibliotecas.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "basico/assinatura.h"
#include "basico/cripto.h"
#include "basico/monitor.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "terminal_manager/audit/mascara_senha.h"
#include "terminal_manager/intake/respostas_locais.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"

namespace plugins {

std::function<void(const std::string& caminho)> g_entreVerificacaoECarga;

namespace {

constexpr char kIniRoteamento[] = "/Zelto/Config/VerificaRoteamentoExterno.ini";
constexpr char kSecaoRoteamento[] = "VerificaRoteamento";
constexpr char kIniVerifica[] = "/Zelto/Config/VerificaTransacao.ini";
constexpr char kSecaoVerifica[] = "VerificaTransacao";
constexpr char kIniSenha[] = "/Zelto/Config/SenhaProprietaria.ini";
constexpr char kSecaoSenha[] = "DllSenhaProprietaria";
constexpr char kIniAssinatura[] = "/Zelto/Config/AssinaturaModulos.ini";
constexpr char kChaveAceita[] = "AceitaNaoAssinada";
constexpr char kEntradaDesafio[] = "InicializaPreProcessaTransacao_0x100";

// A value longer than `max` is cut without notice, so an overlong path or function name turns into
// a different one and then fails to load or to be found. Callers treat an empty result as "not
// set".
std::string LeTexto(const char* arquivo, const char* secao, const char* chave, size_t max) {
  std::string v = PerfilLeString(arquivo, secao, chave);
  if (v.size() > max) v.resize(max);
  return v;
}

// Exactly 1 allows an unsigned library; a missing key falls back to 0 and refuses it.
bool Aceita(const char* arquivo, const char* secao) {
  return PerfilLeInt(arquivo, secao, kChaveAceita, 0) == 1;
}

// Takes the size once from fstat and insists on that many bytes: if the file shrinks meanwhile,
// read returns 0 and the whole load fails, so a partial image never reaches the signature check.
// Directories, devices and empty files are refused.
bool LeTudo(int fd, std::vector<uint8_t>& bytes) {
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0) return false;
  bytes.resize(static_cast<size_t>(st.st_size));
  size_t lido = 0;
  while (lido < bytes.size()) {
    const ssize_t n = read(fd, bytes.data() + lido, bytes.size() - lido);
    if (n <= 0) return false;
    lido += static_cast<size_t>(n);
  }
  return true;
}

// The verified bytes as a sealed anonymous file, loaded from its descriptor.
void* CarregaDaMemoria(const std::vector<uint8_t>& bytes) {
  // Without MFD_ALLOW_SEALING the later F_ADD_SEALS would be refused and no library would load.
  const int fd = memfd_create("zelto-plugin", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return nullptr;
  size_t escrito = 0;
  // write may take fewer bytes than asked, so the loop goes on from where the last call stopped.
  while (escrito < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + escrito, bytes.size() - escrito);
    if (n <= 0) {
      close(fd);
      return nullptr;
    }
    escrito += static_cast<size_t>(n);
  }
  void* h = nullptr;
  // The seals go on before dlopen so that the content can no longer change once the loader maps
  // it; F_SEAL_SEAL also fixes the set of seals. If they cannot be set, `h` stays null and nothing
  // is loaded. The loader's private mappings are still allowed under the write seal.
  if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0) {
    const std::string caminho = "/proc/self/fd/" + std::to_string(fd);
    // RTLD_NOW resolves the symbols here, so a missing dependency fails the load instead of a
    // later call in the middle of a transaction.
    h = dlopen(caminho.c_str(), RTLD_NOW | RTLD_LOCAL);
  }
  // The descriptor stays open while the library is loaded: the loader knows a library by
  // the name it was opened with, and a reused descriptor number would hand back the
  // library loaded before under that name.
  if (h == nullptr) close(fd);
  return h;
}

// The null test matters: glibc takes a null handle in dlsym as RTLD_DEFAULT and would search the
// whole process for the name. The cast is unchecked, so the caller must pair the name with the
// right function type.
template <typename F>
F Entrada(void* h, const std::string& nome) {
  if (h == nullptr || nome.empty()) return nullptr;
  return reinterpret_cast<F>(dlsym(h, nome.c_str()));
}

void Monitor(const std::string& texto) { EnviaMsgMonitor(texto.c_str()); }

// A fixed-size parameter: the field's first characters, zero-filled after them.
template <size_t N>
struct Parametro {
  char b[N] = {};
  // A field longer than N is cut and then has no NUL after it: 50 bytes into a Parametro<40> leave
  // the first 40. The library must go by the fixed size, not by a terminator.
  explicit Parametro(std::span<const uint8_t> campo) {
    std::memcpy(b, campo.data(), std::min(N, campo.size()));
  }
  ~Parametro() { ApagaMemoria(b, N); }
};

// Splits at NUL bytes and keeps empty fields, because callers address fields by position. The
// bytes "a", NUL, NUL, "b", NUL give "a", "" and "b"; the last NUL opens no further field. The
// spans point into `dados`, which must outlive them.
std::vector<std::span<const uint8_t>> Campos(std::span<const uint8_t> dados) {
  std::vector<std::span<const uint8_t>> v;
  size_t pos = 0;
  while (pos < dados.size()) {
    size_t fim = pos;
    while (fim < dados.size() && dados[fim] != 0) ++fim;
    v.push_back(dados.subspan(pos, fim - pos));
    pos = fim + 1;
  }
  return v;
}

}  // namespace

// `assinada` can be true with a null result, when the signature verified but the load failed, so
// callers must test the handle as well.
void* CarregaBiblioteca(const std::string& nome, bool aceitaNaoAssinada, bool& assinada) {
  assinada = false;
  const std::string caminho = ResolveCaminho(nome);
  const int fd = open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::vector<uint8_t> bytes;
  const bool lido = LeTudo(fd, bytes);
  close(fd);
  if (!lido) return nullptr;
  InfoAssinatura info;
  info.pedido = kVersaoAssinatura;
  assinada = VerificaAssinaturaImagem(bytes, &info) == kAssinaturaOk;
  if (!assinada && !aceitaNaoAssinada) return nullptr;
  if (g_entreVerificacaoECarga) g_entreVerificacaoECarga(caminho);
  void* h = CarregaDaMemoria(bytes);
  ApagaMemoria(bytes.data(), bytes.size());
  return h;
}

namespace {

// The library a profile section names under `chave` (empty `nome`: none), loaded with
// the section's own "AceitaNaoAssinada".
void* CarregaDaSecao(const char* ini, const char* secao, const char* chave, std::string& nome,
                     bool& assinada) {
  // `nome` comes back so that callers can tell "nothing configured" (empty, no message to the
  // operator) from "configured but not loaded" (name set, null handle).
  assinada = false;
  nome = LeTexto(ini, secao, chave, 260);
  if (nome.empty()) return nullptr;
  return CarregaBiblioteca(nome, Aceita(ini, secao), assinada);
}

}  // namespace

// ---- Routing library -----------------------------------------------------------------

void BibliotecasLanvek::CarregaDllRoteamento() {
  if (roteamentoLido_) return;
  // Set before the attempt, so a failed load is not tried again by a later call.
  roteamentoLido_ = true;
  std::string nome;
  bool assinada = false;
  void* h = CarregaDaSecao(kIniRoteamento, kSecaoRoteamento, "NomeDll", nome, assinada);
  if (nome.empty()) return;
  // Stands before the null test so that a library refused for its missing signature is reported
  // with that reason as well as with the load error.
  if (!assinada) Monitor("Dll VerificaRoteamento nao assinada!");
  if (h == nullptr) {
    Monitor("Erro Dll " + nome);
    Monitor("Roteamento externo nao habilitado");
    return;
  }
  // The signature picks both the profile key and the function type, so at most one of the two
  // pointers is ever set. An unsigned library has to export the digest form under
  // "NomeFuncaoHash"; its "NomeFuncao" is not looked at.
  const std::string funcao =
      LeTexto(kIniRoteamento, kSecaoRoteamento, assinada ? "NomeFuncao" : "NomeFuncaoHash", 128);
  if (assinada)
    roteamento_ = Entrada<FuncRoteamento>(h, funcao);
  else
    roteamentoHash_ = Entrada<FuncRoteamentoHash>(h, funcao);
  if (roteamento_ == nullptr && roteamentoHash_ == nullptr) {
    Monitor("Erro Funcao [" + funcao + "]");
    Monitor("Roteamento externo nao habilitado");
    dlclose(h);
  }
}

// Without a library, or without a card number to digest, the answer is `modulo` as given, so
// routing stays as it was.
int BibliotecasLanvek::ConsultaRoteamentoExterno(int um, int modulo, const char* cartao,
                                                 const uint8_t* msg, int tam) {
  if (roteamento_ != nullptr) return roteamento_(um, modulo, cartao, msg, tam);
  if (roteamentoHash_ == nullptr || cartao == nullptr) return modulo;
  // Only the leading digits go into the digest: for "4111=2512" the count stops at 4 and "4111" is
  // digested. The text must end in a NUL or another non-digit.
  size_t n = 0;
  while (cartao[n] >= '0' && cartao[n] <= '9') ++n;
  if (n == 0) return modulo;
  uint8_t digest[16];
  ContextoMd5 c;
  MD5Init(&c);
  MD5Update(&c, cartao, n);
  MD5Final(digest, &c);
  const int r = roteamentoHash_(um, modulo, digest);
  ApagaMemoria(digest, sizeof digest);
  return r;
}

// ---- Pre-processing library -------------------------------------------------------------

void BibliotecasLanvek::CarregaDllVerificaTransacao() {
  if (verificaLida_) return;
  verificaLida_ = true;
  std::string nome;
  bool assinada = false;
  void* h = CarregaDaSecao(kIniVerifica, kSecaoVerifica, "NomeDll", nome, assinada);
  if (nome.empty()) return;
  if (h == nullptr) {
    Monitor("Erro Dll " + nome);
    return;
  }
  const std::string funcao = LeTexto(kIniVerifica, kSecaoVerifica, "NomeFuncao", 128);
  verifica_ = Entrada<FuncVerificaTransacao>(h, funcao);
  if (verifica_ == nullptr) {
    Monitor("Erro Funcao " + funcao);
    dlclose(h);
    return;
  }
  // The signature settles this first; the challenge below can raise it to true but never lowers
  // it.
  confiavel_ = assinada;
  // getrandom may return fewer bytes than asked, or -1 when interrupted, so the loop runs until
  // the pad is full.
  for (size_t feito = 0; feito < sizeof pad_;) {
    const ssize_t n = getrandom(pad_ + feito, sizeof pad_ - feito, 0);
    if (n > 0) feito += static_cast<size_t>(n);
  }
  uint8_t md5[16];
  ContextoMd5 c;
  MD5Init(&c);
  MD5Update(&c, pad_, sizeof pad_);
  MD5Final(md5, &c);
  if (auto desafio = Entrada<FuncDesafio>(h, kEntradaDesafio)) {
    uint8_t resposta[16] = {};
    desafio(resposta, pad_, static_cast<int>(sizeof pad_));
    if (std::memcmp(resposta, md5, sizeof md5) == 0) confiavel_ = true;
  }
  for (size_t i = 0; i < sizeof pad_; ++i) pad_[i] ^= md5[i % 16];
}

int BibliotecasLanvek::ConsultaDllVerificaTransacao(uint8_t* msg, int tam, char* texto) {
  char local[kTamTextoRecusa];
  char* t = texto != nullptr ? texto : local;
  std::memset(t, 0, kTamTextoRecusa);
  // Non-zero means "may proceed", so a system without this library lets messages through.
  if (verifica_ == nullptr) return 1;
  int r = 0;
  if (confiavel_) {
    // A trusted library gets the message itself, not a copy, so its writes would stay in it.
    r = verifica_(msg, tam, t);
  } else {
    if (!avisouNaoAssinada_) {
      avisouNaoAssinada_ = true;
      Monitor("Dll VerificaTransacao nao assinada");
    }
    uint8_t cabecalho[kTamCabecalhoPdv] = {};
    const size_t n = tam > 0 ? static_cast<size_t>(tam) : 0;
    std::memcpy(cabecalho, msg, std::min(n, sizeof cabecalho));
    // The copy carries no data after the header, so its data length is set to 0 to match.
    wire::GravaU16(cabecalho, kPosTamDados, 0);
    // The library never sees the message, and nothing in it stays readable in memory it
    // could reach while it runs.
    for (size_t i = 0; i < n; ++i) msg[i] ^= pad_[i % sizeof pad_];
    r = verifica_(cabecalho, static_cast<int>(sizeof cabecalho), t);
    // The second XOR with the same pad restores the message: 0x35 with pad byte 0x5A became 0x6F,
    // and 0x6F with 0x5A is 0x35 again. It must run whatever the library answered, and `pad_` and
    // `msg` must not change between the two loops.
    for (size_t i = 0; i < n; ++i) msg[i] ^= pad_[i % sizeof pad_];
  }
  // Ends the text even when the library filled the whole buffer.
  t[kTamTextoRecusa - 1] = '\0';
  return r;
}

// ---- Owner password ------------------------------------------------------------------------

int BibliotecasLanvek::SenhaProprietaria(std::span<const uint8_t> dados, std::vector<uint8_t>& item) {
  item.clear();
  // Unlike the other two libraries, this one is tried again on each request until both entries are
  // found, so a corrected profile works without a restart. The pointers are set together or not at
  // all.
  if (chaveSeguranca_ == nullptr || senhaCliente_ == nullptr) {
    chaveSeguranca_ = nullptr;
    senhaCliente_ = nullptr;
    std::string nome;
    bool assinada = false;
    void* h = CarregaDaSecao(kIniSenha, kSecaoSenha, "Nome", nome, assinada);
    auto a = Entrada<FuncChaveSeguranca>(h, "CVObtemChaveSeguranca");
    auto b = Entrada<FuncSenhaCliente>(h, "CVObtemSenhaCliente");
    if (a != nullptr && b != nullptr) {
      chaveSeguranca_ = a;
      senhaCliente_ = b;
    } else if (h != nullptr) {
      dlclose(h);
    }
  }
  if (chaveSeguranca_ == nullptr) return 6;

  const auto campos = Campos(dados);
  // A field that is not there reads as empty, so a short request ends as an unknown option (99) or
  // as blank parameters, not as a read past the list.
  auto campo = [&](size_t i) { return i < campos.size() ? campos[i] : std::span<const uint8_t>(); };
  const std::span<const uint8_t> opcao = campo(3);
  char status[2] = {'9', '9'};  // an entry that writes nothing is no success
  uint8_t resultado[64] = {};
  size_t tamResultado = 0;
  const char* codigo = nullptr;
  if (opcao.size() == 1 && opcao[0] == '0') {
    Parametro<40> a(campo(4));
    Parametro<32> b(campo(5));
    chaveSeguranca_(resultado, a.b, b.b, status);
    codigo = "0001";
    tamResultado = 64;
  } else if (opcao.size() == 1 && opcao[0] == '1') {
    Parametro<20> c(campo(4));
    Parametro<68> d(campo(5));
    Parametro<32> b(campo(6));
    senhaCliente_(resultado, c.b, d.b, b.b, status);
    codigo = "0002";
    tamResultado = 10;
  } else {
    return 99;
  }
  int r = 0;
  // Two decimal digits make the code: '0','3' gives 0 and then 3, while '0','0' gives 0, the one
  // value that yields an item. Anything but a digit gives 99.
  for (char s : status) {
    if (s < '0' || s > '9') {
      r = 99;
      break;
    }
    r = r * 10 + (s - '0');
  }
  if (r == 0) {
    item.assign(codigo, codigo + 4);
    item.insert(item.end(), resultado, resultado + tamResultado);
  }
  ApagaMemoria(resultado, sizeof resultado);
  return r;
}

// ---- Module signatures -----------------------------------------------------------------------

void BibliotecasLanvek::LeLiberaErroAssinatura() {
  // Checking stays on when the key is 0 or missing; any other value turns it off and
  // VerificaAssinaturaModulos then returns 0 at once.
  confereModulos_ = PerfilLeInt(kIniAssinatura, "Terminal", "LiberaErroAssinatura", 0) == 0;
}

int BibliotecasLanvek::VerificaAssinaturaModulos(const char* lista, size_t tam, char* info,
                                                 size_t tamInfo, AuditLanvek* audit) {
  if (info != nullptr && tamInfo > 0) std::memset(info, 0, tamInfo);
  if (!confereModulos_ || lista == nullptr) return 0;
  // Walks the list entry by entry within `tam`. In "A", NUL, "BC", NUL (5 bytes) the entries start
  // at 0 and 2; with the last NUL missing, "BC" would run to the end and be skipped. Empty entries
  // are skipped too.
  for (size_t pos = 0; pos < tam;) {
    const size_t n = strnlen(lista + pos, tam - pos);
    if (n > 0 && pos + n < tam) {  // a NUL-ended entry
      const int r = VerificaAssinaturaTexto(lista + pos, nullptr, info, tamInfo);
      // An entry without a signature block is passed over; the first other failure ends the walk,
      // so later entries are not checked.
      if (r != 0 && r != kAssinaturaSemBloco) {
        if (audit != nullptr) {
          // The audit field holds the status as its four raw bytes in the machine's order, not as
          // text.
          const std::string status(reinterpret_cast<const char*>(&r), 4);
          audit->GravaAuditCampos('A', std::vector<CampoAudit>{{lista, tam},
                                                              {status.data(), status.size()},
                                                              {lista + pos, n}});
        }
        return r;
      }
    }
    pos += n + 1;
  }
  return 0;
}

BibliotecasLanvek& Bibliotecas() {
  // Built on the first call; the language makes that construction happen once even when threads
  // arrive together.
  static BibliotecasLanvek b;
  return b;
}

void LeRegistroChavePublica() {
  const std::string hexa = PerfilLeString(kIniAssinatura, "ChavePublica", "Registro");
  if (hexa.empty()) return;
  uint8_t registro[kTamRegistroChavePublica] = {};
  // A value that is not a whole record's hex installs a record that fails its checks:
  // nothing is trusted rather than the embedded key.
  if (hexa.size() == 2 * kTamRegistroChavePublica)
    (void)HexaParaBytes(registro, hexa, kTamRegistroChavePublica);
  DefineRegistroChavePublica(registro);
}

}  // namespace plugins

bool VerificaTransacao(ContextoRecepcao&, std::vector<uint8_t>& msg, std::string& texto) {
  if (msg.size() < kTamCabecalhoPdv) return true;
  // Administrative terminals (900-999, but 995 and 911) are not the library's.
  int numero = 0;
  // Stops at the first non-digit, so a code that starts with a letter counts as 0 and still goes
  // to the library. 950 skips it, while 995 and 911 are checked like ordinary terminals.
  for (size_t i = kPosTerminal; i < kPosTerminal + kTamCodigoTerminal; ++i) {
    if (msg[i] < '0' || msg[i] > '9') break;
    numero = numero * 10 + (msg[i] - '0');
  }
  if (numero >= 900 && numero <= 999 && numero != 995 && numero != 911) return true;
  char recusa[plugins::kTamTextoRecusa];
  const int r = plugins::Bibliotecas().ConsultaDllVerificaTransacao(
      msg.data(), static_cast<int>(msg.size()), recusa);
  texto = recusa;
  return r != 0;
}

void ObtemSenhaProprietaria(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                            SessaoPdv& sessao) {
  std::span<const uint8_t> dados;
  // Data that cannot be parsed is handled as no fields at all, so the terminal still gets an
  // answer: 6 without a library, otherwise 99.
  if (DadosMensagemPdv(msg, dados) != kMsgOk) dados = {};
  std::vector<uint8_t> item;
  const int codigo = plugins::Bibliotecas().SenhaProprietaria(dados, item);
  std::vector<ItemResposta> itens;
  if (!item.empty()) itens.push_back({lanvek::kServicoSenhaProprietaria, item});
  MontaResposta(ctx, t, static_cast<uint8_t>(codigo), msg, sessao, itens);
  // The item holds the library's result, so it is wiped once the reply has been built.
  ApagaMemoria(item.data(), item.size());
}
