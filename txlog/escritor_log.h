// Appending to the transaction log: the day files, their names and GravaLog.
//
// Day files: PathLogsZelto\LOG_<MMDD>.<ext>, or PathLogsZelto\Empresas\<company>\...
// under the per-company types from DataInicio on. The extension is the definition's
// ("dat"); under the per-network types a day file LOG_<MMDD>.dat that already exists is
// still used, and only a new day file gets the network number ("051").
//
// A new file appears whole: it is built under a temporary name (header and, with
// HabilitaOffsetNsu, the zero records up to OffsetNsu) and renamed into place, so no
// reader or other writer ever sees it half made.
//
// Writers take an exclusive lock on byte 1 of the day file for the whole append, so
// several processes can write one file: each record lands whole at its own number.
#pragma once
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "txlog/contexto_log.h"
#include "txlog/registro_log.h"

// "LOG_" + MMDD + "." + extension.
std::string NomeArquivoLog(std::string_view mmdd, std::string_view extensao);

// One value GravaLog hands out: a tag (1-19) and the caller's destination, which must
// hold the tag's width (TamanhoCarimboLog). A null destination is passed over.
struct CarimboLog {
  int tag;
  uint8_t* destino;
  size_t tamanho;
  CarimboLog(int t, std::span<uint8_t> d) : tag(t), destino(d.data()), tamanho(d.size()) {}
  CarimboLog(int t, std::span<char> d)
      : tag(t), destino(reinterpret_cast<uint8_t*>(d.data())), tamanho(d.size()) {}
  CarimboLog(int t, std::nullptr_t) : tag(t), destino(nullptr), tamanho(0) {}
};

// Bytes a tag writes into its destination (0 for an unknown tag):
//   1 N (6)      2 N+NUL (7)       3 MMDD (4)     4 MMDD+NUL (5)   5 YYMMDD (6)
//   6 YYMMDD+NUL 7 YYYYMMDD (8)    8 +NUL (9)     9 hhmmss (6)     10 hhmmss+NUL (7)
//   11 MMDDhhmmss (10)  12 YYYY+NUL (5)  13 time (6)  14 time+NUL (7)  15 MMDDhhmmss (10)
//   16 N packed (3)  17 MMDD packed (2)  18 hhmmss packed (3)  19 MMDD,hhmmss packed (5)
// N is the NSU, the date is the day file's, the time local; tags 13-15 take the shifted
// clock when PermiteHorarioGMT is on (UTC plus TimeZone hours).
size_t TamanhoCarimboLog(int tag);

// Appends `registro` to the day file of `empresa` for today, or for `mmdd` (with the
// year rule: next year when today is in December and the month is January, the year
// before when the month is later than today's). The NSU, date and time are handed to
// the stamps before the record is written, so stamps that point into `registro` are
// written with it. The card field is stored scrambled; `registro` stays plain.
// Result: 0; kLogNaoDefinido; the negative system error code when the day file cannot
// be opened or created (-EINVAL for a company code or MMDD that cannot name a file); the
// system error code when the lock, positioning or write failed; kLogSemNsu; or the
// read-back check's code (ComparaRegistroGravado).
// A destination smaller than its tag's width is a programming fault: the process aborts.
int GravaLog(ContextoLog& ctx, std::string_view empresa, RegistroLog& registro,
             std::string_view mmdd, std::initializer_list<CarimboLog> carimbos);
