// The mirror (export) log: selected transactions copied into day files under
// "\zelto\espelho.log" for a program outside the system that collects them. Both
// services may append to the same day file, so every append holds a lock on the file's
// first byte. A record that cannot be written goes to the audit file instead (an 'A'
// record with the system error and the text, then the whole mirror record under the
// failed step's type) and its text to the monitor.
//
// Switch: "\zelto\config\zelto.ini" [EspelhoLog] GeraEspelhoLog (non-zero on), read once
// per process at the first record; while off nothing is created. The day file's name
// comes from the record's own time, taken once: a record stamped 23:59:59 stays in its
// day even when the append happens after midnight.
//
// Record layouts (all numbers little-endian):
//   short: length (data + 46), B, A, time (9 x 32 bits), identifier (6, "000000"), data
//   long:  length (data + block + 66), 0x1000, A, B, C, time, identifier 1 (8,
//          "00000000"), identifier 2 (8, "********"), identifier 3 (6, "000000"), data,
//          second block
// Time: seconds, minutes, hours, day of month, month (0-11), years since 1900, weekday,
// day of year, daylight-saving flag of the local time.
//
// Lock order: the mirror's own lock before the audit mutex. None of the calls returns a
// result; nothing ends the process.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "basico/os2/os2.h"

inline constexpr size_t kMaxDadosEspelho = 2048;  // data and second block together
inline constexpr size_t kTamCabecalhoEspelhoCurto = 48;
inline constexpr size_t kTamCabecalhoEspelhoLongo = 68;
inline constexpr USHORT kMarcaEspelhoLongo = 0x1000;

// The authorizer module also names the day files of network 902; set once at its start.
void DefineEspelhoConheceRede902(bool conhece);

// "112", "125", "901" (and "902" where known) for those networks; "log" for any other.
std::string SufixoEspelhoRede(int rede);

// Identifiers may be null (their fill characters are written); the short form's is 6
// bytes, the long form's 8, 8 and 6.
void GravaEspelho(USHORT a, USHORT b, const char* id, const void* dados, size_t n);
void GravaEspelhoRede(USHORT a, USHORT b, const char* id, const void* dados, size_t n, int rede);
// Day file of the fixed suffix: the one the first record of the process chose (the
// SufixoEspelhoRede of a long record's C, "log" for a short one).
void GravaEspelhoLongo(USHORT a, USHORT b, USHORT c, const char* id1, const char* id2,
                       const char* id3, const void* dados, size_t n);
void GravaEspelhoLongoRede(USHORT a, USHORT b, USHORT c, const char* id1, const char* id2,
                           const char* id3, const void* dados, size_t n);
// The second block follows the data when given and m is not 0.
void GravaEspelhoComplemento(USHORT a, USHORT b, USHORT c, const char* id1, const char* id2,
                             const char* id3, const void* dados, size_t n, const void* bloco2,
                             size_t m);
// Day file "car", written whatever the switch says.
void GravaEspelhoCartao(USHORT a, USHORT b, USHORT c, const char* id1, const char* id2,
                        const char* id3, const void* dados, size_t n);
// Creates (or opens) the day file of the fixed suffix at the first call and at the first
// call after 04:00 of each later day.
void CriaEspelhoDia(int rede);

// The record bytes, for the writers above and for tests.
std::vector<uint8_t> MontaEspelhoCurto(USHORT a, USHORT b, const std::tm& hora, const char* id,
                                       const void* dados, size_t n);
std::vector<uint8_t> MontaEspelhoLongo(USHORT a, USHORT b, USHORT c, const std::tm& hora,
                                       const char* id1, const char* id2, const char* id3,
                                       const void* dados, size_t n, const void* bloco2,
                                       size_t m);

// For tests: the pause between attempts (DosSleep when null), and forgetting the switch,
// the fixed suffix and the day check so the next record reads them afresh.
void DefinePausaEspelho(void (*pausa)(ULONG ms));
void ReiniciaEspelho();
