// Inner state and shared routines of the log engine: the open-file cache, the
// establishment index, dates and the raw record I/O. Included only by the engine's own
// files; other code uses contexto_log.h, escritor_log.h and leitor_log.h.
#pragma once
#include <array>
#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basico/os2/arquivo.h"
#include "basico/os2/os2.h"
#include "txlog/contexto_log.h"
#include "txlog/registro_log.h"

// A calendar date of a day file.
struct DataLog {
  int ano = 0, mes = 0, dia = 0;
  std::string Texto() const;  // YYYYMMDD
  std::string Mmdd() const;   // MMDD
};

// One open day file of the cache, keyed by date and company ("" when the file is shared
// by every company).
struct EntradaCacheLog {
  std::string data;     // YYYYMMDD
  std::string empresa;
  ArquivoAberto arquivo;
  time_t uso = 0;       // time of last use
};

// One pair of the establishment index, sorted by code.
struct EntradaEstab {
  std::array<char, 16> codigo{};  // 15 characters, zero-filled
  std::array<char, 9> empresa{};  // 8 characters and NUL
  time_t registro = 0;
};

struct EstadoMotorLog {
  bool definido = false;
  bool temMutex = false;
  HMTX mutex = 0;
  DefinicaoLog def;
  ConfiguracaoLog conf;
  size_t tamCampoCartao = 0;      // the scrambled length actually used (<= 20)

  std::vector<EntradaCacheLog> cache;  // sorted by (data, empresa)
  std::string dataUltimaGravacao;      // local date (YYYYMMDD) remembered by GravaLog
  std::vector<EntradaEstab> estab;     // sorted by codigo
};

// ---- Dates --------------------------------------------------------------------------
// The local date and time now (AgoraZelto); false when it cannot be broken down.
bool AgoraLog(std::tm& agora, time_t* segundos = nullptr);
// A valid MMDD text (4 digits, month 1-12, day 1-31).
bool MmddValido(std::string_view mmdd);
// Year of a given MMDD as GravaLog takes it: next year when today is in December and the
// month is January, the year before when the month is later than today's, else this year.
DataLog DataDeMmddGravacao(const std::tm& hoje, std::string_view mmdd);
// Year of a given MMDD as scans take it: the year before when the month is later than
// today's, else this year.
DataLog DataDeMmddLeitura(const std::tm& hoje, std::string_view mmdd);
DataLog DataDeTm(const std::tm& t);

// ---- Files --------------------------------------------------------------------------
// Directory (Windows form) of the day file of a company and a date; false when the
// company code cannot name a directory. Creates the company directory when `cria`.
bool DiretorioDoDia(EstadoMotorLog& m, std::string_view empresa, const DataLog& d, bool cria,
                    std::string& dir);
// Company key of the cache and the mirror: the company when the file is the company's
// own, "" when it lies in PathLogsZelto.
std::string EmpresaDoArquivo(const EstadoMotorLog& m, std::string_view empresa,
                             const DataLog& d);

// Opens the day file of a company and date (per-network fallback; creates it when
// `cria`). 0 with `*arquivo` set, or the negative system error code; -ENOENT when it
// does not exist and `cria` is false.
int AbreArquivoDia(EstadoMotorLog& m, std::string_view empresa, const DataLog& d, bool cria,
                   ArquivoAberto& arquivo);
// The day file through the open-file cache; the handle stays owned by the cache.
int ArquivoDiaCache(EstadoMotorLog& m, std::string_view empresa, const DataLog& d, bool cria,
                    HFILE& h);

// Size of the file in bytes; false on error (errno set).
bool TamanhoArquivo(HFILE h, int64_t& tamanho);
// Reads record `indice` in stored form; the record is as long as `buf` (214 bytes, or
// 592 in network 21's "bsl" files). 0, 1 when it is not whole in the file, or the system
// error code after 5 attempts 100 ms apart.
int LeRegistroBruto(HFILE h, uint32_t indice, std::span<uint8_t> buf);
// Writes record `indice` from `buf` (already in stored form): 0 or the system error code
// after 5 attempts 100 ms apart (one only when the device has no room).
int GravaRegistroBruto(HFILE h, uint32_t indice, std::span<const uint8_t, kTamRegistroLog> buf);

// Scrambles / unscrambles the card field of a record as the definition says.
void CifraRegistro(const EstadoMotorLog& m, std::span<uint8_t, kTamRegistroLog> r);
void DecifraRegistro(const EstadoMotorLog& m, std::span<uint8_t, kTamRegistroLog> r);

// Time limit of the byte lock of a day file: writers of other processes hold it only for
// one write.
inline constexpr ULONG kLimiteTravaMs = 10000;

// The result of a failed ArquivoDiaCache / AbreArquivoDia for a reader: no file (or no
// name for one) is "no such record", anything else the system error code.
int ResultadoAbertura(int rc);
// The error of a byte lock not obtained: errno, or EAGAIN when the lock gave none.
int ErroTrava();

// Reads record `numero` of the day file of a company and date into `registro`, card
// field plain, under the engine mutex and the file's byte lock. 0; 1 when there is no
// such file or whole record (the buffer is then zero); a system error code.
int LeRegistroNoDia(ContextoLog& ctx, std::string_view empresa, RegistroLog& registro,
                    uint32_t numero, const DataLog& d);
// The read-back check after a write ('I') or a rewrite ('G') of record `numero` of the
// day file of `d`: 0, or its error code.
int ConfereRegistroGravado(ContextoLog& ctx, char origem, std::string_view empresa,
                           const RegistroLog& registro, uint32_t numero, const DataLog& d);
// Hands a written record (plain in `registro`) to the mirror feed.
void AlimentaEspelho(ContextoLog& ctx, int operacao, const std::string& data,
                     std::string_view empresa, const std::string& nsu,
                     const RegistroLog& registro);
