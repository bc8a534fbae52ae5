/*
 * Fills a tm from ordinary calendar numbers and lets mktime resolve it.
 */
#include "tests/comum/relogio_util.h"

time_t HoraLocalTeste(int ano, int mes, int dia, int h, int m, int s) {
  std::tm t{};
  t.tm_year = ano - 1900;
  t.tm_mon = mes - 1;
  t.tm_mday = dia;
  t.tm_hour = h;
  t.tm_min = m;
  t.tm_sec = s;
  // Negative: mktime itself works out whether daylight saving applies.
  t.tm_isdst = -1;
  return std::mktime(&t);
}
