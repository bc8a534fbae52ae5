/*
 * Local date and time flow from AgoraZelto, through HoraLocalAgora, into DosGetDateTime;
 * RelogioMonotonicoMs bypasses the replaceable source, so swapping it never shifts measured
 * intervals.
 */
#include "basico/os2/tempo.h"

#include <atomic>

namespace {
std::atomic<time_t (*)()> g_fonteRelogio{nullptr};
}

time_t AgoraZelto() {
  // Loaded once into a local: a second load could yield null if another thread removed the source
  // after the test.
  time_t (*fonte)() = g_fonteRelogio.load(std::memory_order_acquire);
  if (fonte != nullptr) return fonte();
  return time(nullptr);
}

void DefineRelogioZelto(time_t (*fonte)()) {
  g_fonteRelogio.store(fonte, std::memory_order_release);
}

bool HoraLocal(time_t t, std::tm& saida) { return localtime_r(&t, &saida) != nullptr; }

bool HoraLocalAgora(std::tm& saida) { return HoraLocal(AgoraZelto(), saida); }

int64_t RelogioMonotonicoMs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Fractions are cut: 2 s and 1999999 ns give 2001.
  return static_cast<int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

APIRET DosGetDateTime(DATETIME* dt) {
  std::tm t;
  if (dt == nullptr || !HoraLocalAgora(t)) return 1;
  dt->hours = static_cast<UCHAR>(t.tm_hour);
  dt->minutes = static_cast<UCHAR>(t.tm_min);
  dt->seconds = static_cast<UCHAR>(t.tm_sec);
  dt->hundredths = 0;
  dt->day = static_cast<UCHAR>(t.tm_mday);
  // tm_mon counts from 0, tm_year from 1900: 11 and 124 become 12 and 2024.
  dt->month = static_cast<UCHAR>(t.tm_mon + 1);
  dt->year = static_cast<USHORT>(t.tm_year + 1900);
  dt->timezone = 0;
  dt->weekday = static_cast<UCHAR>(t.tm_wday);
  return 0;
}
