// Files of fixed-size records under "..\log\", behind a control block that checks
// itself before every operation, and the byte swap of a 16-bit word (the record files
// keep their numbers big-endian, and the terminal manager's extra ports their length
// words).
//
// Record n lies at byte n x record size; a record whose first byte is 0 is empty. Every
// operation sets the block's status word (kStatus*) and returns it. A block whose check
// word no longer matches its handle and record size is refused with kStatusBlocoInvalido
// and nothing else is touched.
//
// Record block: a big-endian 16-bit record number, then the record's bytes (record
// size of them). Opening parameters: the record size, big-endian, at offset 18.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "basico/os2/os2.h"

inline constexpr USHORT kStatusFeito = 0x0000;
inline constexpr USHORT kStatusJaExiste = 0x0006;       // creation refused: the file exists
inline constexpr USHORT kStatusForaDoArquivo = 0x0100;  // beyond the end, or not read whole
inline constexpr USHORT kStatusRegistroVazio = 0x0300;
inline constexpr USHORT kStatusFalhaArquivo = 0x2500;   // open, lock, write or unlock failed
inline constexpr USHORT kStatusBlocoInvalido = 0x2800;

inline constexpr size_t kOffTamanhoRegistroParametros = 18;
inline constexpr size_t kTamParametrosArquivo = 20;

struct BlocoArquivo {
  char drive = ' ';      // blank: none
  char nome[8] = {};     // ended early by a blank
  char extensao[3] = {};  // ended early by a blank
  HFILE handle = -1;
  USHORT tamanhoRegistro = 0;
  USHORT registroAtual = 0;
  USHORT verificacao = 0;
  USHORT status = 0;
};

// Fills drive, name and extension of a block (longer texts are cut; shorter ones end
// with a blank).
void DefineNomeArquivo(BlocoArquivo& bloco, char drive, const char* nome, const char* extensao);

// Creates the file (refused when it exists), for reading and writing, written through.
// A record size of 0 is refused: the record count divides by it.
USHORT CriaArquivoRegistros(BlocoArquivo& bloco, std::span<const uint8_t> parametros);
// Opens the existing file, shared for reading and writing. Record size 0 refused too.
USHORT AbreArquivoRegistros(BlocoArquivo& bloco, std::span<const uint8_t> parametros);

// The record operations take the record block (2 + record size bytes).
USHORT LeRegistro(BlocoArquivo& bloco, std::span<uint8_t> registro);
USHORT PosicionaRegistro(BlocoArquivo& bloco, std::span<uint8_t> registro);
// Reads the current record and moves on, past empty records; the number read goes into
// the record block.
USHORT LeProximoRegistro(BlocoArquivo& bloco, std::span<uint8_t> registro);
USHORT GravaRegistro(BlocoArquivo& bloco, std::span<const uint8_t> registro);
USHORT GravaRegistroAtual(BlocoArquivo& bloco, std::span<const uint8_t> registro);
// Rewrites the record LeProximoRegistro just read. Before any read there is none:
// kStatusForaDoArquivo rather than a write at record 65535.
USHORT RegravaRegistro(BlocoArquivo& bloco, std::span<const uint8_t> registro);
// Under the lock on byte 0: writes the record numbered by the record count (at least 1,
// so record 0 is never appended).
USHORT AcrescentaRegistro(BlocoArquivo& bloco, std::span<const uint8_t> registro);
// Under the same lock: reads the record numbered record count - 1.
USHORT LeUltimoRegistro(BlocoArquivo& bloco, std::span<uint8_t> registro);
USHORT ContaRegistros(BlocoArquivo& bloco, ULONG& quantidade);
void LimpaStatus(BlocoArquivo& bloco);
USHORT FechaArquivoRegistros(BlocoArquivo& bloco);

USHORT InverteBytesWord(USHORT valor);

// Opens and at once closes "..\log\log_<MMDD of today>" with .dat, .srs, .tdt and .apr,
// each only when it exists.
void TocaArquivosLog();

// The pause between attempts (reads, byte-0 lock); DosSleep unless a test replaces it.
// Null restores DosSleep.
void DefinePausaArquivoRegistros(void (*pausa)(ULONG ms));
