// Time. Everything with a time rule (the 06:00 roll-over, expiries, blocking windows,
// day files, the date-time record) reads the wall clock through AgoraZelto, so tests can
// move it with DefineRelogioZelto. Local time is the zone of TZ, broken down with
// localtime_r. Time-outs and waits use the monotonic clock instead: a wall clock that is
// set back must not stretch a wait.
#pragma once
#include "basico/os2/os2.h"

#include <cstdint>
#include <ctime>

// Wall-clock seconds now, from the injected source when one is set.
time_t AgoraZelto();

// Replaces the wall-clock source of AgoraZelto for the whole process; null restores the
// system clock. Meant for tests; safe to call while other threads read the clock.
void DefineRelogioZelto(time_t (*fonte)());

// Local-time breakdown of `t` (localtime_r); false when it cannot be computed.
bool HoraLocal(time_t t, std::tm& saida);
// HoraLocal(AgoraZelto(), saida).
bool HoraLocalAgora(std::tm& saida);

// Milliseconds of CLOCK_MONOTONIC: only differences mean anything.
int64_t RelogioMonotonicoMs();

// OS/2 date-time record, in its field order.
struct DATETIME {
  UCHAR hours;       // 0-23
  UCHAR minutes;     // 0-59
  UCHAR seconds;     // 0-59 (60 on a leap second)
  UCHAR hundredths;  // always 0
  UCHAR day;         // 1-31
  UCHAR month;       // 1-12
  USHORT year;       // with century
  int16_t timezone;  // always 0
  UCHAR weekday;     // 0 = Sunday
};

// Fills `dt` with the local date and time of AgoraZelto(); 0, or 1 when the local time
// cannot be computed (the record is then left untouched).
APIRET DosGetDateTime(DATETIME* dt);
