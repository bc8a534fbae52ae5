/*
 * Stores and fetches fixed-size records by number, with the handle, record size and current
 * position carried between calls in the caller's BlocoArquivo. Abre fills that block and seals it
 * with a check word; the record operations test the seal and the buffer size, then hand over to
 * LeNumero or GravaNumero, which use positioned I/O and leave the position alone. LeRegistro and
 * LeProximoRegistro are what move the position after opening. Appending and reading the last
 * record take the lock on byte 0 around both the count and the transfer.
 */
#include "basico/arquivo_registros.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "basico/os2/processo.h"
#include "basico/texto.h"

namespace {

// Six attempts have five pauses between them, so a read that keeps failing costs about 500 ms.
constexpr int kTentativasLeitura = 6;
constexpr ULONG kPausaLeituraMs = 100;
// 151 attempts mean 150 pauses, about 15 seconds before the lock is given up.
constexpr int kTentativasTrava = 151;
constexpr ULONG kPausaTravaMs = 100;

std::atomic<void (*)(ULONG)> g_pausa{nullptr};

void Pausa(ULONG ms) {
  // Loaded once, so the pointer tested for null is the one called even if another thread replaces
  // it in between.
  auto p = g_pausa.load();
  if (p != nullptr)
    p(ms);
  else
    DosSleep(ms);
}

USHORT Verificacao(HFILE h, USHORT tamanho) {
  // Handle 5 with record size 128 gives 0x0005 ^ 0x0080 ^ 0x55AA = 0x552F. A change to either
  // field alone breaks the match.
  return static_cast<USHORT>((static_cast<uint32_t>(h) & 0xFFFF) ^ tamanho ^ 0x55AA);
}

bool BlocoValido(const BlocoArquivo& b) {
  return b.handle >= 0 && b.tamanhoRegistro != 0 &&
         b.verificacao == Verificacao(b.handle, b.tamanhoRegistro);
}

USHORT Status(BlocoArquivo& b, USHORT s) {
  b.status = s;
  return s;
}

USHORT LeBE(const uint8_t* p) { return static_cast<USHORT>((p[0] << 8) | p[1]); }
void GravaBE(uint8_t* p, USHORT v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v & 0xFF);
}

// Name then extension, each ended early by a blank (or a NUL).
std::string Parte(const char* p, size_t n) {
  std::string s;
  // The bound n matters because a full field has no terminator: eight letters in the name leave no
  // room for one.
  for (size_t i = 0; i < n && p[i] != ' ' && p[i] != '\0'; ++i) s += p[i];
  return s;
}

// "X:..\log\NAME.EXT". The parts come from the caller's block: a part that could step
// out of the log directory is refused.
bool NomeArquivo(const BlocoArquivo& b, std::string& nome) {
  // The dot is added even when the extension is blank, so the name LOG alone becomes "LOG.".
  const std::string arquivo = Parte(b.nome, sizeof b.nome) + "." + Parte(b.extensao, sizeof b.extensao);
  if (!ComponenteSeguro(arquivo)) return false;
  nome.clear();
  if (b.drive != ' ' && b.drive != '\0') {
    nome += b.drive;
    nome += ':';
  }
  nome += "..\\log\\" + arquivo;
  return true;
}

USHORT Abre(BlocoArquivo& b, std::span<const uint8_t> parametros, ULONG modo) {
  // The size word sits at offsets 18 and 19, so shorter parameters cannot be read. This and the
  // checks below come before the open, so a refused call creates no file.
  if (parametros.size() < kTamParametrosArquivo) return Status(b, kStatusFalhaArquivo);
  const USHORT tamanho = LeBE(parametros.data() + kOffTamanhoRegistroParametros);
  std::string nome;
  if (tamanho == 0 || !NomeArquivo(b, nome)) return Status(b, kStatusFalhaArquivo);
  HFILE h = -1;
  const APIRET rc = AbreArquivo(nome, modo, &h);
  if (rc == EEXIST) return Status(b, kStatusJaExiste);
  if (rc != 0) return Status(b, kStatusFalhaArquivo);
  b.handle = h;
  b.tamanhoRegistro = tamanho;
  b.registroAtual = 0;
  // Sealed last, from the same handle and size just stored; a failed open returns earlier and
  // changes nothing in the block but its status.
  b.verificacao = Verificacao(h, tamanho);
  return Status(b, kStatusFeito);
}

int64_t TamanhoArquivo(HFILE h) {
  struct stat st;
  return fstat(h, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

int64_t Deslocamento(const BlocoArquivo& b, uint32_t n) {
  // Widened before multiplying: record 65535 of size 65535 starts at 4294836225, beyond a signed
  // 32-bit offset.
  return static_cast<int64_t>(n) * b.tamanhoRegistro;
}

bool CabeRegistro(const BlocoArquivo& b, size_t tamanhoBloco) {
  return tamanhoBloco >= 2u + b.tamanhoRegistro;
}

// Reads record n into the record block; a failed or short read is tried again.
USHORT LeNumero(BlocoArquivo& b, uint32_t n, std::span<uint8_t> registro) {
  uint8_t* dados = registro.data() + 2;
  const size_t tam = b.tamanhoRegistro;
  for (int tentativa = 0; tentativa < kTentativasLeitura; ++tentativa) {
    if (tentativa > 0) Pausa(kPausaLeituraMs);
    ssize_t lidos;
    // An interrupted read is repeated at once and does not use up one of the attempts.
    do {
      lidos = pread(b.handle, dados, tam, Deslocamento(b, n));
    } while (lidos < 0 && errno == EINTR);
    // The number goes into the record block after a whole read; after a failure the data bytes may
    // already be partly overwritten. An empty record is still delivered, its status letting
    // LeProximoRegistro skip it.
    if (lidos == static_cast<ssize_t>(tam)) {
      GravaBE(registro.data(), static_cast<USHORT>(n));
      return Status(b, dados[0] == 0 ? kStatusRegistroVazio : kStatusFeito);
    }
  }
  return Status(b, kStatusForaDoArquivo);
}

// Writes record n (a file shorter than n records grows with zero bytes) and commits it.
USHORT GravaNumero(BlocoArquivo& b, uint32_t n, std::span<const uint8_t> registro) {
  const uint8_t* dados = registro.data() + 2;
  size_t feito = 0;
  while (feito < b.tamanhoRegistro) {
    ssize_t w = pwrite(b.handle, dados + feito, b.tamanhoRegistro - feito,
                       Deslocamento(b, n) + static_cast<int64_t>(feito));
    if (w < 0 && errno == EINTR) continue;
    // A write of zero bytes counts as a failure, otherwise the loop would never advance.
    if (w <= 0) return Status(b, kStatusFalhaArquivo);
    feito += static_cast<size_t>(w);
  }
  if (DescarregaArquivo(b.handle) != 0) return Status(b, kStatusFalhaArquivo);
  return Status(b, kStatusFeito);
}

// Byte 0 is the appenders' lock, tried like the rest of the library's waits.
bool TravaByteZero(HFILE h) {
  const FILELOCK faixa{0, 1};
  for (int tentativa = 0; tentativa < kTentativasTrava; ++tentativa) {
    if (tentativa > 0) Pausa(kPausaTravaMs);
    // The range goes in the lock argument here and in the unlock argument in DestravaByteZero;
    // both must name the same single byte.
    if (DosSetFileLocks(h, nullptr, &faixa, 0) == 0) return true;
  }
  return false;
}

bool DestravaByteZero(HFILE h) {
  const FILELOCK faixa{0, 1};
  return DosSetFileLocks(h, &faixa, nullptr, 0) == 0;
}

uint32_t Quantidade(const BlocoArquivo& b) {
  const int64_t t = TamanhoArquivo(b.handle);
  // Integer division drops an incomplete tail: 1000 bytes of 128-byte records count as 7. A size
  // that cannot be read counts as no records.
  return t <= 0 ? 0 : static_cast<uint32_t>(t / b.tamanhoRegistro);
}

}  // namespace

void DefineNomeArquivo(BlocoArquivo& bloco, char drive, const char* nome, const char* extensao) {
  bloco.drive = drive == '\0' ? ' ' : drive;
  // Blanks go in first so that a shorter text ends with one; the copies below bring no NUL, and
  // Parte stops at the blank.
  std::memset(bloco.nome, ' ', sizeof bloco.nome);
  std::memset(bloco.extensao, ' ', sizeof bloco.extensao);
  if (nome != nullptr) std::memcpy(bloco.nome, nome, std::min(std::strlen(nome), sizeof bloco.nome));
  if (extensao != nullptr)
    std::memcpy(bloco.extensao, extensao, std::min(std::strlen(extensao), sizeof bloco.extensao));
}

USHORT CriaArquivoRegistros(BlocoArquivo& bloco, std::span<const uint8_t> parametros) {
  return Abre(bloco, parametros, ABRE_SO_NOVO | ABRE_ESCRITA_DIRETA);
}

USHORT AbreArquivoRegistros(BlocoArquivo& bloco, std::span<const uint8_t> parametros) {
  return Abre(bloco, parametros, ABRE_EXISTENTE);
}

USHORT LeRegistro(BlocoArquivo& bloco, std::span<uint8_t> registro) {
  if (!BlocoValido(bloco)) return Status(bloco, kStatusBlocoInvalido);
  if (!CabeRegistro(bloco, registro.size())) return Status(bloco, kStatusForaDoArquivo);
  const USHORT n = LeBE(registro.data());
  // Set before the read, so the position moves even when the read fails. It stays on n itself:
  // after reading record 5 here, LeProximoRegistro returns 5 again and GravaRegistroAtual writes
  // 5.
  bloco.registroAtual = n;
  return LeNumero(bloco, n, registro);
}

USHORT PosicionaRegistro(BlocoArquivo& bloco, std::span<uint8_t> registro) {
  if (!BlocoValido(bloco)) return Status(bloco, kStatusBlocoInvalido);
  if (!CabeRegistro(bloco, registro.size())) return Status(bloco, kStatusForaDoArquivo);
  // Tested against the file size first, so a number past the end is refused at once instead of
  // after LeNumero's pauses. A size of -1 from a failed fstat is refused too. A record that starts
  // inside the file but is cut short passes here and fails in the read.
  if (Deslocamento(bloco, LeBE(registro.data())) >= TamanhoArquivo(bloco.handle))
    return Status(bloco, kStatusForaDoArquivo);
  return LeRegistro(bloco, registro);
}

USHORT LeProximoRegistro(BlocoArquivo& bloco, std::span<uint8_t> registro) {
  if (!BlocoValido(bloco)) return Status(bloco, kStatusBlocoInvalido);
  if (!CabeRegistro(bloco, registro.size())) return Status(bloco, kStatusForaDoArquivo);
  for (;;) {
    const USHORT n = bloco.registroAtual;
    const USHORT s = LeNumero(bloco, n, registro);
    // The position stays put at the end of the file, so a record appended later is found by the
    // next call.
    if (s == kStatusForaDoArquivo) return s;
    if (n == 0xFFFF) return Status(bloco, kStatusForaDoArquivo);  // no record after it
    bloco.registroAtual = static_cast<USHORT>(n + 1);
    // With the position at 3 and records 3 and 4 empty, the call delivers record 5 and leaves the
    // position at 6.
    if (s != kStatusRegistroVazio) return s;
  }
}

USHORT GravaRegistro(BlocoArquivo& bloco, std::span<const uint8_t> registro) {
  if (!BlocoValido(bloco)) return Status(bloco, kStatusBlocoInvalido);
  if (!CabeRegistro(bloco, registro.size())) return Status(bloco, kStatusFalhaArquivo);
  // The number comes from the record block and registroAtual is not changed, so a write in the
  // middle of a sequential read does not disturb it.
  return GravaNumero(bloco, LeBE(registro.data()), registro);
}

USHORT GravaRegistroAtual(BlocoArquivo& bloco, std::span<const uint8_t> registro) {
  if (!BlocoValido(bloco)) return Status(bloco, kStatusBlocoInvalido);
  if (!CabeRegistro(bloco, registro.size())) return Status(bloco, kStatusFalhaArquivo);
  // The number in the record block is ignored here; the position decides where the data goes.
  return GravaNumero(bloco, bloco.registroAtual, registro);
}

USHORT RegravaRegistro(BlocoArquivo& bloco, std::span<const uint8_t> registro) {
  if (!BlocoValido(bloco)) return Status(bloco, kStatusBlocoInvalido);
  if (!CabeRegistro(bloco, registro.size())) return Status(bloco, kStatusFalhaArquivo);
  if (bloco.registroAtual == 0) return Status(bloco, kStatusForaDoArquivo);
  // LeProximoRegistro has already moved on: after it delivers record 5 the position is 6, and 6 -
  // 1 leads back to 5.
  return GravaNumero(bloco, bloco.registroAtual - 1u, registro);
}

USHORT AcrescentaRegistro(BlocoArquivo& bloco, std::span<const uint8_t> registro) {
  if (!BlocoValido(bloco)) return Status(bloco, kStatusBlocoInvalido);
  if (!CabeRegistro(bloco, registro.size())) return Status(bloco, kStatusFalhaArquivo);
  if (!TravaByteZero(bloco.handle)) return Status(bloco, kStatusFalhaArquivo);
  // Counted after taking the lock, so two appenders that both use it cannot pick the same number.
  // Seven records give number 7, the first free place; an empty file gives 1, and the gap left at
  // record 0 reads as empty.
  uint32_t n = Quantidade(bloco);
  if (n == 0) n = 1;
  USHORT s = n > 0xFFFF ? Status(bloco, kStatusFalhaArquivo) : GravaNumero(bloco, n, registro);
  // A failed unlock replaces the result, so a failure status does not prove that the record was
  // not written.
  if (!DestravaByteZero(bloco.handle)) s = Status(bloco, kStatusFalhaArquivo);
  return s;
}

USHORT LeUltimoRegistro(BlocoArquivo& bloco, std::span<uint8_t> registro) {
  if (!BlocoValido(bloco)) return Status(bloco, kStatusBlocoInvalido);
  if (!CabeRegistro(bloco, registro.size())) return Status(bloco, kStatusForaDoArquivo);
  if (!TravaByteZero(bloco.handle)) return Status(bloco, kStatusFalhaArquivo);
  // Counted under the lock so that an append in progress is not seen half done. Eight records lead
  // to number 7, and the position in the block is left alone.
  const uint32_t n = Quantidade(bloco);
  USHORT s = (n == 0 || n - 1 > 0xFFFF) ? Status(bloco, kStatusForaDoArquivo)
                                         : LeNumero(bloco, n - 1, registro);
  if (!DestravaByteZero(bloco.handle)) s = Status(bloco, kStatusFalhaArquivo);
  return s;
}

USHORT ContaRegistros(BlocoArquivo& bloco, ULONG& quantidade) {
  if (!BlocoValido(bloco)) return Status(bloco, kStatusBlocoInvalido);
  quantidade = Quantidade(bloco);
  return Status(bloco, kStatusFeito);
}

void LimpaStatus(BlocoArquivo& bloco) { bloco.status = 0; }

USHORT FechaArquivoRegistros(BlocoArquivo& bloco) {
  if (!BlocoValido(bloco)) return Status(bloco, kStatusBlocoInvalido);
  DosClose(bloco.handle);
  // Makes BlocoValido refuse the block from here on, so a second close cannot hit a descriptor
  // number reused by another file.
  bloco.handle = -1;
  return Status(bloco, kStatusFeito);
}

USHORT InverteBytesWord(USHORT valor) {
  // 0x1234 becomes 0x3412; the cast cuts off the high bits that the shift to int leaves.
  return static_cast<USHORT>((valor << 8) | (valor >> 8));
}

void TocaArquivosLog() {
  char mmdd[5];
  ObtemDataMMDD(mmdd);
  for (const char* ext : {".dat", ".srs", ".tdt", ".apr"}) {
    const std::string nome = std::string("..\\log\\log_") + mmdd + ext;
    // Declared inside the loop so that each file is closed before the next is tried; a missing one
    // is simply passed over.
    ArquivoAberto arq;
    (void)AbreArquivo(nome, ABRE_EXISTENTE | ABRE_SO_LEITURA, arq.Endereco());
  }
}

void DefinePausaArquivoRegistros(void (*pausa)(ULONG ms)) { g_pausa.store(pausa); }
