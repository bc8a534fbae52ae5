/*
 * Turns ISO 8583 messages in text form into numbered elements and back. One table gives each
 * element's length kind, content and maximum, and both directions depend on it, so changing an
 * entry changes what is read and what is built. Reading goes through Percorre, which checks the
 * message strictly from left to right and hands each element to a visitor: LeMensagemIso uses it
 * to collect values, LocalizaCampoIso to find a position. Building pads short fixed values, while
 * reading demands the full width.
 */
#include "standins/host/iso_host.h"

#include <cstdio>

namespace simhost {
namespace {

constexpr Tamanho F = Tamanho::Fixo;
constexpr Tamanho LL = Tamanho::LLVAR;
constexpr Tamanho LLL = Tamanho::LLLVAR;
constexpr Conteudo B = Conteudo::Binario;
constexpr Conteudo N = Conteudo::Numerico;
constexpr Conteudo AN = Conteudo::Alfanumerico;
constexpr Conteudo ANS = Conteudo::Qualquer;
constexpr Conteudo Z = Conteudo::Trilha;

// The network's dictionary of data elements, by runs of equal entries. The date and time
// kinds of the network's table are laid out exactly like fixed elements, so they are
// plain fixed entries here.
struct Faixa {
  // Both ends are included, so a single element has the same number twice.
  int primeiro, ultimo;
  ElementoIso e;
};
// The runs cover 1 to 128 without gaps or overlaps; keep that when editing, as the lookup takes
// the first run that matches. For binary entries the maximum is in bits, for the others in
// characters.
constexpr Faixa kFaixas[] = {
    {1, 1, {F, B, 64}},       {2, 2, {LL, N, 19}},      {3, 3, {F, N, 6}},
    {4, 6, {F, N, 12}},       {7, 7, {F, N, 10}},       {8, 10, {F, N, 8}},
    {11, 11, {F, N, 6}},      {12, 12, {F, N, 6}},      {13, 17, {F, N, 4}},
    {18, 18, {F, N, 4}},      {19, 24, {F, N, 3}},      {25, 26, {F, N, 2}},
    {27, 27, {F, N, 1}},      {28, 31, {F, AN, 9}},     {32, 33, {LL, N, 11}},
    {34, 34, {LL, ANS, 28}},  {35, 35, {LL, Z, 37}},    {36, 36, {LLL, Z, 104}},
    {37, 37, {F, AN, 12}},    {38, 38, {F, AN, 6}},     {39, 39, {F, AN, 2}},
    {40, 40, {F, AN, 3}},     {41, 41, {F, ANS, 8}},    {42, 42, {F, ANS, 15}},
    {43, 43, {F, ANS, 40}},   {44, 44, {LL, ANS, 25}},  {45, 45, {LL, ANS, 76}},
    {46, 48, {LLL, ANS, 999}}, {49, 51, {F, N, 3}},     {52, 52, {F, B, 64}},
    {53, 53, {F, N, 16}},     {54, 54, {LL, ANS, 120}}, {55, 60, {LLL, ANS, 999}},
    {61, 61, {LLL, B, 32}},   {62, 63, {LLL, ANS, 999}}, {64, 64, {F, B, 64}},
    {65, 65, {F, B, 1}},      {66, 66, {F, N, 1}},      {67, 67, {F, N, 2}},
    {68, 70, {F, N, 3}},      {71, 72, {F, N, 4}},      {73, 73, {F, N, 6}},
    {74, 81, {F, N, 10}},     {82, 85, {F, N, 12}},     {86, 89, {F, N, 16}},
    {90, 90, {F, N, 42}},     {91, 91, {F, AN, 1}},     {92, 92, {F, AN, 2}},
    {93, 93, {F, AN, 5}},     {94, 94, {F, AN, 7}},     {95, 95, {F, AN, 42}},
    {96, 96, {F, B, 64}},     {97, 97, {F, AN, 17}},    {98, 98, {F, ANS, 25}},
    {99, 100, {LL, N, 11}},   {101, 101, {LL, ANS, 17}}, {102, 103, {LL, ANS, 28}},
    {104, 104, {LLL, ANS, 100}}, {105, 127, {LLL, ANS, 999}}, {128, 128, {F, B, 64}},
};

bool Digito(char c) { return c >= '0' && c <= '9'; }
bool Letra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

int ValorHexa(char c) {
  if (Digito(c)) return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// What the network's encoder lets through for each kind of content.
bool ConteudoValido(const ElementoIso& e, std::string_view v) {
  for (char c : v) {
    switch (e.conteudo) {
      case Conteudo::Numerico:
        if (!Digito(c) && c != '+' && c != '-') return false;
        break;
      case Conteudo::Alfanumerico:
        if (!Digito(c) && !Letra(c) && c != ' ' && c != '+' && c != '-') return false;
        break;
      case Conteudo::Binario:
        if (ValorHexa(c) < 0) return false;
        break;
      case Conteudo::Trilha:
        if (!Digito(c) && c != '=' && c != 'D' && c != 'd') return false;
        break;
      case Conteudo::Qualquer:
        break;
    }
  }
  return true;
}

size_t Digitos(Tamanho t) { return t == Tamanho::LLVAR ? 2 : t == Tamanho::LLLVAR ? 3 : 0; }

// Binary content travels as two hexadecimal digits per byte, so 64 bits become 64 / 8 * 2 = 16
// characters.
size_t MaximoTexto(const ElementoIso& e) {
  return e.conteudo == Conteudo::Binario ? e.maximo / 8 * 2 : e.maximo;
}

// Element 1 is the highest bit of the first byte. For element 11, (11 - 1) / 8 = 1 picks the
// second byte and 7 - 10 % 8 = 5 picks bit 5, that is 0x20.
bool BitLigado(const uint8_t* mapa, int campo) {
  return (mapa[(campo - 1) / 8] >> (7 - (campo - 1) % 8)) & 1;
}

// Needs at least 16 characters in `texto`, which it does not check; Percorre verifies the length
// before each call. On a bad digit the bytes already converted stay in `mapa`.
bool LeMapa(std::string_view texto, uint8_t* mapa) {
  for (size_t i = 0; i < 8; ++i) {
    const int alto = ValorHexa(texto[2 * i]), baixo = ValorHexa(texto[2 * i + 1]);
    if (alto < 0 || baixo < 0) return false;
    mapa[i] = static_cast<uint8_t>(alto << 4 | baixo);
  }
  return true;
}

// Walks the elements of `texto`. For each present element calls
// visita(campo, inicio do prefixo, inicio do valor, tamanho do valor).
template <typename Visita>
std::string Percorre(std::string_view texto, std::string& mti, bool& secundario,
                     Visita&& visita) {
  if (texto.size() < 20) return "mensagem menor que MTI e bitmap";
  mti = std::string(texto.substr(0, 4));
  for (char c : mti)
    if (!Digito(c)) return "MTI nao numerico";
  uint8_t mapa[16] = {};
  if (!LeMapa(texto.substr(4, 16), mapa)) return "bitmap primario com caracteres nao hexadecimais";
  size_t pos = 20;
  // Bit 1 stands for no element of its own here: it says that a second bitmap follows, which is
  // why the walk below starts at 2.
  secundario = BitLigado(mapa, 1);
  if (secundario) {
    if (texto.size() < 36) return "bitmap secundario incompleto";
    if (!LeMapa(texto.substr(20, 16), mapa + 8))
      return "bitmap secundario com caracteres nao hexadecimais";
    pos = 36;
  }
  const int ultimo = secundario ? 128 : 64;
  for (int c = 2; c <= ultimo; ++c) {
    if (!BitLigado(mapa, c)) continue;
    const ElementoIso& e = ElementoDicionario(c);
    // Kept from before the prefix, so the visitor can tell the start of the whole element from the
    // start of its value.
    const size_t inicio = pos;
    size_t n;
    if (e.tamanho == Tamanho::Fixo) {
      n = TamanhoFixoTexto(e);
    } else {
      const size_t d = Digitos(e.tamanho);
      // `pos` never passes the end of the text, since each advance is preceded by a length check;
      // the unsigned subtraction therefore cannot wrap.
      if (texto.size() - pos < d) return "campo " + std::to_string(c) + " sem prefixo de tamanho";
      n = 0;
      for (size_t i = 0; i < d; ++i) {
        const char ch = texto[pos + i];
        if (!Digito(ch)) return "campo " + std::to_string(c) + " com prefixo nao numerico";
        n = n * 10 + static_cast<size_t>(ch - '0');
      }
      if (n > MaximoTexto(e)) return "campo " + std::to_string(c) + " acima do tamanho maximo";
      pos += d;
    }
    if (texto.size() - pos < n) return "campo " + std::to_string(c) + " alem do fim da mensagem";
    const std::string_view valor = texto.substr(pos, n);
    if (!ConteudoValido(e, valor)) return "campo " + std::to_string(c) + " com conteudo invalido";
    // Called while the rest is still unchecked, so a visitor may have seen several elements by the
    // time an error is returned.
    visita(c, inicio, pos, n);
    pos += n;
  }
  // Leftover characters mean that the bitmap and the contents disagree, so the message is refused
  // even though each element was valid.
  if (pos != texto.size()) return "bytes sobrando apos o ultimo campo";
  return {};
}

}  // namespace

const ElementoIso& ElementoDicionario(int campo) {
  for (const Faixa& f : kFaixas)
    if (campo >= f.primeiro && campo <= f.ultimo) return f.e;
  return kFaixas[0].e;  // every number 1..128 is in the table; callers stay in range
}

size_t TamanhoFixoTexto(const ElementoIso& e) {
  return e.conteudo == Conteudo::Binario ? e.maximo / 8 * 2 : e.maximo;
}

// Returns an empty string on success, otherwise the reason. `msg` is cleared first, but after an
// error it can hold the elements that came before the fault, so check the result before using it.
std::string LeMensagemIso(std::string_view texto, MensagemIso& msg) {
  msg = MensagemIso{};
  return Percorre(texto, msg.mti, msg.secundario, [&](int c, size_t, size_t pos, size_t n) {
    msg.campos[c] = std::string(texto.substr(pos, n));
  });
}

// The range includes the length prefix: a 16-digit value in element 2 gives a size of 2 + 16 = 18.
// The whole message must be valid, so false can also come after `inicio` and `tamanho` were set.
bool LocalizaCampoIso(std::string_view texto, int campo, size_t& inicio, size_t& tamanho) {
  std::string mti;
  bool secundario = false;
  bool achou = false;
  const std::string erro =
      Percorre(texto, mti, secundario, [&](int c, size_t ini, size_t pos, size_t n) {
        if (c != campo) return;
        achou = true;
        inicio = ini;
        tamanho = pos + n - ini;
      });
  return erro.empty() && achou;
}

// Whether a second bitmap is needed is worked out from the elements present; the flag in `msg` is
// not consulted. `saida` is assigned only after every element has been accepted, so a failure
// leaves it untouched.
bool MontaMensagemIso(const MensagemIso& msg, std::string& saida) {
  if (msg.mti.size() != 4) return false;
  uint8_t mapa[16] = {};
  bool secundario = false;
  for (int c = 2; c <= 128; ++c) {
    if (!msg.campos[c]) continue;
    // Mirrors BitLigado. Element 70 sets 0x80 >> 5 = 0x04 in mapa[8] and, being above 64, also
    // brings in the second bitmap.
    mapa[(c - 1) / 8] |= static_cast<uint8_t>(0x80 >> ((c - 1) % 8));
    if (c > 64) secundario = true;
  }
  if (secundario) mapa[0] |= 0x80;

  std::string corpo;
  for (int c = 2; c <= 128; ++c) {
    if (!msg.campos[c]) continue;
    const ElementoIso& e = ElementoDicionario(c);
    const std::string& v = *msg.campos[c];
    if (!ConteudoValido(e, v)) return false;
    if (e.tamanho == Tamanho::Fixo) {
      const size_t n = TamanhoFixoTexto(e);
      if (v.size() > n) return false;
      // Numbers and binary values are filled with zeros on the left, text with blanks on the
      // right: "1500" in element 4 becomes 000000001500, and "T1" in element 41 gets six blanks
      // after it.
      const bool direita = e.conteudo == Conteudo::Numerico || e.conteudo == Conteudo::Binario;
      const char enche = direita || e.conteudo == Conteudo::Trilha ? '0' : ' ';
      if (direita) corpo.append(n - v.size(), enche);
      corpo += v;
      if (!direita) corpo.append(n - v.size(), enche);
    } else {
      if (v.size() > MaximoTexto(e)) return false;
      char prefixo[8];
      // A five-character value gets the prefix 05 or 005, according to the element's length kind.
      std::snprintf(prefixo, sizeof prefixo, e.tamanho == Tamanho::LLVAR ? "%02zu" : "%03zu",
                    v.size());
      corpo += prefixo;
      corpo += v;
    }
  }
  saida = msg.mti;
  static const char kHexa[] = "0123456789ABCDEF";
  for (int i = 0; i < (secundario ? 16 : 8); ++i) {
    saida += kHexa[mapa[i] >> 4];
    saida += kHexa[mapa[i] & 0x0F];
  }
  saida += corpo;
  return true;
}

}  // namespace simhost
