#include "qt_comum/texto_cp1252.h"

namespace {

// Unicode of bytes 0x80-0x9F. The undefined bytes (0x81, 0x8D, 0x8F, 0x90, 0x9D) keep
// their own value, as Windows' own conversion does.
constexpr char16_t kAlto[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88-8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98-9F
};

}  // namespace

QString DeCp1252(std::string_view bytes) {
  QString s;
  s.reserve(static_cast<qsizetype>(bytes.size()));
  for (char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    s.append(QChar(b >= 0x80 && b <= 0x9F ? kAlto[b - 0x80] : static_cast<char16_t>(b)));
  }
  return s;
}

std::string ParaCp1252(const QString& texto) {
  std::string s;
  s.reserve(static_cast<size_t>(texto.size()));
  for (QChar q : texto) {
    const char16_t u = q.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF)) {
      s += static_cast<char>(u);
      continue;
    }
    char b = '?';
    for (int i = 0; i < 32; ++i)
      if (kAlto[i] == u) {
        b = static_cast<char>(0x80 + i);
        break;
      }
    s += b;
  }
  return s;
}
