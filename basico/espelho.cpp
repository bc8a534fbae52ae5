/*
 * Turns a transaction into a mirror record and appends it to a day file. The record calls end in
 * Curto or Longo, which take g_secao, ask Habilitado whether the switch is on, stamp the time
 * once, build the bytes and hand them to Escreve. Escreve opens, locks, finds the end, writes and
 * unlocks, and passes a record that fails at a step to Falha. The section stays held through all
 * of this, pauses included, so the records of one process go out one at a time. CriaEspelhoDia
 * shares the same switch and fixed suffix.
 */
#include "basico/espelho.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "basico/audit.h"
#include "basico/estado_gravacao.h"
#include "basico/monitor.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/perfil.h"
#include "basico/os2/processo.h"
#include "basico/os2/tempo.h"

namespace {

constexpr const char* kArqZeltoIni = "\\zelto\\config\\zelto.ini";
constexpr const char* kDiretorio = "\\zelto\\espelho.log";
constexpr ULONG kPausaMs = 50;
// These count attempts, and no pause comes before the first one: 101 attempts wait at most 100 x
// 50 ms = 5 s and 301 wait 15 s, with g_secao held throughout.
constexpr int kTentativasAbertura = 101;
constexpr int kTentativasTrava = 301;
constexpr int kTentativasEscrita = 101;
constexpr size_t kMaxTextoFalha = 124;

// Atomic because both are used outside g_secao: GravaEspelhoRede asks for its suffix before Curto
// takes the section.
std::atomic<bool> g_conhece902{false};
std::atomic<void (*)(ULONG)> g_pausa{nullptr};

// The mirror's critical section: the switch, the fixed suffix, the day check and every
// write of this process. Taken before the audit mutex, never after it.
std::mutex g_secao;
// NaoLida is kept apart from Desligada so that an "off" answer is remembered too and the settings
// file is not read again for each record.
enum class Chave { NaoLida, Ligada, Desligada };
Chave g_chave = Chave::NaoLida;
bool g_diretorioFeito = false;
std::string g_sufixoFixo;  // chosen by the first record once the switch is on
time_t g_proximaCriacao = 0;  // CriaEspelhoDia: 0 before its first call

void Pausa() {
  // Loaded once, so the pointer tested is the one called even if another thread replaces it in
  // between.
  auto p = g_pausa.load();
  if (p != nullptr)
    p(kPausaMs);
  else
    DosSleep(kPausaMs);
}

void Le16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

void Le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Hora(uint8_t* p, const std::tm& t) {
  // The fields go out raw: the year 2024 is stored as 124 (7C 00 00 00), and a negative
  // daylight-saving flag of -1 becomes FF FF FF FF.
  const int campos[9] = {t.tm_sec,  t.tm_min,  t.tm_hour, t.tm_mday, t.tm_mon,
                         t.tm_year, t.tm_wday, t.tm_yday, t.tm_isdst};
  for (int i = 0; i < 9; ++i) Le32(p + 4 * i, static_cast<uint32_t>(campos[i]));
}

// Copies exactly n bytes and looks for no terminator, so a non-null id must have n readable bytes.
void Identificador(uint8_t* p, const char* id, size_t n, char preenche) {
  if (id != nullptr)
    std::memcpy(p, id, n);
  else
    std::memset(p, preenche, n);
}

// Under the mirror's section.
void PreparaDiretorio() {
  if (g_diretorioFeito) return;
  (void)DosCreateDir(kDiretorio);  // it usually exists already
  // Set whatever the creation returned, so it is tried once per process.
  g_diretorioFeito = true;
}

// Reads the switch once; when on, prepares the log. Under the mirror's section.
bool Habilitado(const std::string& sufixoInicial) {
  if (g_chave == Chave::NaoLida)
    g_chave = PerfilLeInt(kArqZeltoIni, "EspelhoLog", "GeraEspelhoLog", 0) != 0 ? Chave::Ligada
                                                                              : Chave::Desligada;
  if (g_chave != Chave::Ligada) return false;
  PreparaDiretorio();
  // The first caller to get past the switch fixes the suffix, CriaEspelhoDia included. After
  // CriaEspelhoDia(125) the Fixo records go to the "125" file; after a short record they go to
  // "log".
  if (g_sufixoFixo.empty()) g_sufixoFixo = sufixoInicial;
  return true;
}

std::string NomeDia(const std::tm& t, const std::string& sufixo) {
  char nome[64];
  // For 5 March 2024 and suffix "log" this gives "\zelto\espelho.log\20240305.log", 31 characters.
  std::snprintf(nome, sizeof nome, "%s\\%04u%02u%02u.%s", kDiretorio,
                static_cast<unsigned>(t.tm_year + 1900), static_cast<unsigned>(t.tm_mon + 1),
                static_cast<unsigned>(t.tm_mday), sufixo.c_str());
  return nome;
}

// The record is lost: its bytes go to the audit file under the step's type, after an 'A'
// record with the system error and the text; the text goes to the monitor.
void Falha(BYTE tipo, const char* texto, APIRET erro, const std::vector<uint8_t>& registro) {
  // Error code first, low byte first, then the text without terminator: "Erro open log exportacao"
  // has 24 characters and makes a 28-byte record. The cut at 124 keeps the copy inside the array.
  uint8_t a[4 + kMaxTextoFalha];
  Le32(a, erro);
  const size_t t = std::min(std::strlen(texto), kMaxTextoFalha);
  std::memcpy(a + 4, texto, t);
  GravaRegistroAuditEspelho('A', static_cast<USHORT>(4 + t), a);
  // An audit record holds at most kMaxDadosAudit bytes: a larger mirror record (data far
  // past the limit) keeps its head there.
  const size_t n = std::min(registro.size(), kMaxDadosAudit);
  GravaRegistroAuditEspelho(tipo, static_cast<USHORT>(n), registro.data());
  EnviaMsgMonitor(texto);
}

// Writes the whole record at `inicio`; a partial write is cut back off before the next
// try, so the file never keeps half a record.
APIRET EscreveInteiro(HFILE h, int64_t inicio, const std::vector<uint8_t>& reg) {
  APIRET erro = 0;
  for (int tentativa = 0; tentativa < kTentativasEscrita; ++tentativa) {
    if (tentativa > 0) Pausa();
    ssize_t w;
    do {
      // Each try writes at the same explicit offset, so a retry lands where the first one began.
      // An interrupted call is repeated at once and does not use up an attempt.
      w = pwrite(h, reg.data(), reg.size(), inicio);
    } while (w < 0 && errno == EINTR);
    if (w == static_cast<ssize_t>(reg.size())) return 0;
    // A short write sets no errno, so it counts as a full device.
    erro = w < 0 ? static_cast<APIRET>(errno) : static_cast<APIRET>(ENOSPC);
    // After a successful cut the ENOSPC set above ends the loop. If the cut itself fails, its
    // errno replaces ENOSPC and the next try overwrites the partial bytes from `inicio`.
    if (w > 0 && ftruncate(h, inicio) != 0) erro = static_cast<APIRET>(errno);
    // No room on the device: five seconds of retries (under the callers' locks) bring
    // none back and only keep the terminals waiting.
    else if (ErroSemEspaco(static_cast<int>(erro))) break;
  }
  return erro;
}

// One record into its day file, under the mirror's section.
void Escreve(const std::vector<uint8_t>& reg, const std::tm& hora, const std::string& sufixo,
             size_t tamanhoDados) {
  // The limit counts data and second block without the header: 2048 bytes in the long form still
  // make a 2116-byte record. Beyond it no file is opened and the audit gets the record as a write
  // failure.
  if (tamanhoDados > kMaxDadosEspelho) {
    Falha('E', "Erro write log exportacao", EMSGSIZE, reg);
    return;
  }
  const std::string nome = NomeDia(hora, sufixo);
  ArquivoAberto arq;
  APIRET rc = 0;
  for (int tentativa = 0; tentativa < kTentativasAbertura; ++tentativa) {
    if (tentativa > 0) Pausa();
    rc = AbreArquivo(nome, ABRE_OU_CRIA | ABRE_ESCRITA_DIRETA, arq.Endereco());
    if (rc == 0) break;
  }
  if (rc != 0) {
    Falha('B', "Erro open log exportacao", rc, reg);
    return;
  }
  const FILELOCK byte0{0, 1};
  bool travado = false;
  for (int tentativa = 0; tentativa < kTentativasTrava && !travado; ++tentativa) {
    if (tentativa > 0) Pausa();
    travado = DosSetFileLocks(arq.get(), nullptr, &byte0, 0) == 0;
    // Keeps the errno of the latest refusal; it is reported only when all the attempts fail.
    if (!travado) rc = static_cast<APIRET>(errno);
  }
  if (!travado) {
    Falha('C', "Erro lock log exportacao", rc, reg);
    return;
  }
  int64_t inicio = 0;
  // `tipo` becomes the audit record type of the failed step; a null `texto` means that nothing has
  // failed so far.
  struct Passo {
    BYTE tipo;
    const char* texto;
  } falhou{0, nullptr};
  // The end must be looked up after the lock is held. Before it, the other service could still
  // append, and this write would land on top of its record.
  rc = PosicionaArquivo(arq.get(), 0, POSICAO_FIM, &inicio);
  if (rc != 0) {
    falhou = {'D', "Erro seek log exportacao"};
  } else if ((rc = EscreveInteiro(arq.get(), inicio, reg)) != 0) {
    falhou = {'E', "Erro write log exportacao"};
  }
  // The unlock is tried even after a failed seek or write, but its own error counts only if
  // nothing failed before, so the first cause is the one reported. With 'F' the record is already
  // in the day file and goes to the audit as well.
  if (DosSetFileLocks(arq.get(), &byte0, nullptr, 0) != 0 && falhou.texto == nullptr) {
    rc = static_cast<APIRET>(errno);
    falhou = {'F', "Erro unlock log exportacao"};
  }
  if (falhou.texto != nullptr) {
    // Closed first, so the file is not held open during the audit and monitor calls.
    arq.Fecha();
    Falha(falhou.tipo, falhou.texto, rc, reg);
    return;
  }
  (void)DescarregaArquivo(arq.get());  // written through already; this only commits metadata
}

std::tm HoraAgora() {
  std::tm t{};
  // With no local time the record is still written, with a zeroed stamp, and its day file becomes
  // 19000100.
  if (!HoraLocalAgora(t)) std::memset(&t, 0, sizeof t);
  return t;
}

enum class Destino { Log, Rede, Fixo, Cartao };

void Curto(USHORT a, USHORT b, const char* id, const void* dados, size_t n, const std::string& sufixo) {
  std::lock_guard<std::mutex> g(g_secao);
  // Passes "log" whatever suffix the record uses: a first record for network 125 goes to the "125"
  // file but leaves "log" as the fixed suffix.
  if (!Habilitado("log")) return;
  const std::tm hora = HoraAgora();
  Escreve(MontaEspelhoCurto(a, b, hora, id, dados, n), hora, sufixo, n);
}

void Longo(Destino destino, USHORT a, USHORT b, USHORT c, const char* id1, const char* id2,
           const char* id3, const void* dados, size_t n, const void* bloco2, size_t m) {
  std::lock_guard<std::mutex> g(g_secao);
  const std::string sufixoC = SufixoEspelhoRede(c);
  // Card records pass by the switch, so they neither read it nor choose the fixed suffix; they
  // need only the directory.
  if (destino == Destino::Cartao)
    PreparaDiretorio();
  else if (!Habilitado(sufixoC))
    return;
  // Without a block its length must not count towards the limit checked in Escreve.
  if (bloco2 == nullptr) m = 0;
  const std::tm hora = HoraAgora();
  const std::string sufixo = destino == Destino::Cartao ? "car"
                             : destino == Destino::Rede ? sufixoC
                                                        : g_sufixoFixo;
  Escreve(MontaEspelhoLongo(a, b, c, hora, id1, id2, id3, dados, n, bloco2, m), hora, sufixo, n + m);
}

}  // namespace

void DefineEspelhoConheceRede902(bool conhece) { g_conhece902.store(conhece); }

std::string SufixoEspelhoRede(int rede) {
  if (rede == 112 || rede == 125 || rede == 901 || (rede == 902 && g_conhece902.load()))
    return std::to_string(rede);
  return "log";
}

std::vector<uint8_t> MontaEspelhoCurto(USHORT a, USHORT b, const std::tm& hora, const char* id,
                                       const void* dados, size_t n) {
  if (dados == nullptr) n = 0;
  std::vector<uint8_t> r(kTamCabecalhoEspelhoCurto + n, 0);
  // The length leaves out its own two bytes: 10 data bytes make a 58-byte record that stores 56.
  Le16(&r[0], static_cast<uint16_t>(r.size() - 2));
  Le16(&r[2], b);
  Le16(&r[4], a);
  Hora(&r[6], hora);
  Identificador(&r[42], id, 6, '0');
  // With no data the index would be one past the vector's end, so the copy is skipped.
  if (n > 0) std::memcpy(&r[kTamCabecalhoEspelhoCurto], dados, n);
  return r;
}

std::vector<uint8_t> MontaEspelhoLongo(USHORT a, USHORT b, USHORT c, const std::tm& hora,
                                       const char* id1, const char* id2, const char* id3,
                                       const void* dados, size_t n, const void* bloco2,
                                       size_t m) {
  if (dados == nullptr) n = 0;
  if (bloco2 == nullptr) m = 0;
  std::vector<uint8_t> r(kTamCabecalhoEspelhoLongo + n + m, 0);
  Le16(&r[0], static_cast<uint16_t>(r.size() - 2));
  // The mark stands at the offset where a short record holds B.
  Le16(&r[2], kMarcaEspelhoLongo);
  Le16(&r[4], a);
  Le16(&r[6], b);
  Le16(&r[8], c);
  Hora(&r[10], hora);
  Identificador(&r[46], id1, 8, '0');
  Identificador(&r[54], id2, 8, '*');
  Identificador(&r[62], id3, 6, '0');
  if (n > 0) std::memcpy(&r[kTamCabecalhoEspelhoLongo], dados, n);
  // The block starts right after the data with no separator: with 100 data bytes it begins at 168.
  if (m > 0) std::memcpy(&r[kTamCabecalhoEspelhoLongo + n], bloco2, m);
  return r;
}

void GravaEspelho(USHORT a, USHORT b, const char* id, const void* dados, size_t n) {
  Curto(a, b, id, dados, n, "log");
}

void GravaEspelhoRede(USHORT a, USHORT b, const char* id, const void* dados, size_t n, int rede) {
  Curto(a, b, id, dados, n, SufixoEspelhoRede(rede));
}

void GravaEspelhoLongo(USHORT a, USHORT b, USHORT c, const char* id1, const char* id2,
                       const char* id3, const void* dados, size_t n) {
  Longo(Destino::Fixo, a, b, c, id1, id2, id3, dados, n, nullptr, 0);
}

void GravaEspelhoLongoRede(USHORT a, USHORT b, USHORT c, const char* id1, const char* id2,
                           const char* id3, const void* dados, size_t n) {
  Longo(Destino::Rede, a, b, c, id1, id2, id3, dados, n, nullptr, 0);
}

void GravaEspelhoComplemento(USHORT a, USHORT b, USHORT c, const char* id1, const char* id2,
                             const char* id3, const void* dados, size_t n, const void* bloco2,
                             size_t m) {
  Longo(Destino::Fixo, a, b, c, id1, id2, id3, dados, n, bloco2, m);
}

void GravaEspelhoCartao(USHORT a, USHORT b, USHORT c, const char* id1, const char* id2,
                        const char* id3, const void* dados, size_t n) {
  Longo(Destino::Cartao, a, b, c, id1, id2, id3, dados, n, nullptr, 0);
}

void CriaEspelhoDia(int rede) {
  std::lock_guard<std::mutex> g(g_secao);
  if (!Habilitado(SufixoEspelhoRede(rede))) return;
  const time_t agora = AgoraZelto();
  // A failed clock conversion below returns before the next time is set, so the following call
  // tries again.
  if (g_proximaCriacao != 0 && agora < g_proximaCriacao) return;
  std::tm hoje{};
  if (!HoraLocal(agora, hoje)) return;
  const std::string nome = NomeDia(hoje, g_sufixoFixo);
  ArquivoAberto arq;
  // Creation is tried first and an existing file is opened only when that is refused; the message
  // gives the open error, then the creation error.
  const APIRET rcCria = AbreArquivo(nome, ABRE_SO_NOVO, arq.Endereco());
  if (rcCria != 0) {
    const APIRET rcAbre = AbreArquivo(nome, ABRE_EXISTENTE, arq.Endereco());
    if (rcAbre != 0) {
      char texto[80];
      std::snprintf(texto, sizeof texto, "Erro op/cr log exp (%ld/%ld)", static_cast<long>(rcAbre),
                    static_cast<long>(rcCria));
      GravaAuditTexto('A', texto);
      EnviaMsgMonitor(texto);
    }
  }
  // 04:00 of the next day, in local time (mktime settles the day's length).
  std::tm amanha = hoje;
  // mktime normalises the overflow: 31 January becomes day 32, then 1 February. The -1 lets it
  // work out daylight saving for that date. A call at 01:00 on the 5th sets 04:00 on the 6th, even
  // when both opens failed.
  amanha.tm_mday += 1;
  amanha.tm_hour = 4;
  amanha.tm_min = 0;
  amanha.tm_sec = 0;
  amanha.tm_isdst = -1;
  g_proximaCriacao = mktime(&amanha);
}

void DefinePausaEspelho(void (*pausa)(ULONG ms)) { g_pausa.store(pausa); }

// The pause function and the network 902 setting survive this call.
void ReiniciaEspelho() {
  std::lock_guard<std::mutex> g(g_secao);
  g_chave = Chave::NaoLida;
  g_diretorioFeito = false;
  g_sufixoFixo.clear();
  g_proximaCriacao = 0;
}
