// A summary line as the print-out's nine printf patterns make it, for expected texts.
#pragma once
#include <cstdio>
#include <string>

inline std::string LinhaEsperada(const char* f1, const char* f2 = "", const char* f3 = "", const char* f4 = "",
                                 const char* f5 = "", const char* f6 = "", const char* f7 = "", const char* f8 = "",
                                 const char* f9 = "") {
  char b[512];
  std::snprintf(b, sizeof b, "%-9s%-17s%-10s%-10s%9s%15s%12s%15s%15s", f1, f2, f3, f4, f5, f6, f7, f8, f9);
  return b;
}
