#include "basico/mascara_cartao.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace {

constexpr size_t kMinCartao = 13;
constexpr size_t kMaxCartao = 19;
constexpr size_t kVisivelInicio = 6;
constexpr size_t kVisivelFim = 4;
constexpr size_t kValidadeServico = 7;  // expiry YYMM and service code after the separator
constexpr size_t kMaxNomeTrilha = 40;

bool Digito(uint8_t c) { return c >= '0' && c <= '9'; }

size_t FimDigitos(std::span<const uint8_t> d, size_t i) {
  while (i < d.size() && Digito(d[i])) ++i;
  return i;
}

bool Luhn(std::span<const uint8_t> d) {
  if (d.size() < 2) return false;
  unsigned soma = 0;
  bool dobra = false;
  for (size_t k = d.size(); k-- > 0;) {
    unsigned v = d[k] - '0';
    if (dobra) v = v * 2 > 9 ? v * 2 - 9 : v * 2;
    soma += v;
    dobra = !dobra;
  }
  return soma % 10 == 0;
}

// The run starting at `inicio` follows a track's start sentinel: ';' (track 2) or "%B"
// (track 1).
bool AposSentinela(std::span<const uint8_t> d, size_t inicio) {
  if (inicio >= 1 && d[inicio - 1] == ';') return true;
  return inicio >= 2 && d[inicio - 2] == '%' && d[inicio - 1] == 'B';
}

bool AntesDeSeparador(std::span<const uint8_t> d, size_t fim) {
  return fim < d.size() && (d[fim] == '=' || d[fim] == '^');
}

// A run [inicio, fim) that is a card number as a whole: 13 or more digits in a track's
// place (after its sentinel, before its separator) or, when `todas`, anywhere; or 13 to
// 19 digits that pass Luhn.
bool EhCartao(std::span<const uint8_t> d, size_t inicio, size_t fim, bool todas) {
  const size_t n = fim - inicio;
  if (n < kMinCartao) return false;
  if (todas || AposSentinela(d, inicio) || AntesDeSeparador(d, fim)) return true;
  return n <= kMaxCartao && Luhn(d.subspan(inicio, n));
}

void MascaraMeio(std::span<uint8_t> d, size_t inicio, size_t fim) {
  for (size_t k = inicio + kVisivelInicio; k < fim - kVisivelFim; ++k) d[k] = '*';
}

// A run longer than any card, not in a track's place: a card glued to other digits. Every
// window of 13 to 19 digits that passes Luhn (on the digits as they came) is masked.
// True when something was masked.
bool MascaraJanelas(std::span<uint8_t> d, size_t inicio, size_t fim) {
  const std::vector<uint8_t> original(d.begin() + static_cast<std::ptrdiff_t>(inicio),
                                      d.begin() + static_cast<std::ptrdiff_t>(fim));
  const std::span<const uint8_t> o(original);
  bool mascarou = false;
  for (size_t n = kMinCartao; n <= kMaxCartao; ++n)
    for (size_t i = 0; i + n <= o.size(); ++i)
      if (Luhn(o.subspan(i, n))) {
        MascaraMeio(d, inicio + i, inicio + i + n);
        mascarou = true;
      }
  return mascarou;
}

// The digits of a track's discretionary data: those after expiry and service code.
void MascaraDiscricionario(std::span<uint8_t> d, size_t de) {
  const size_t fim = FimDigitos(d, de);
  for (size_t k = de + kValidadeServico; k < fim; ++k) d[k] = '*';
}

void Mascara(std::span<uint8_t> d, bool todas, size_t fimJanelas) {
  size_t i = 0;
  while (i < d.size()) {
    if (!Digito(d[i])) {
      ++i;
      continue;
    }
    const size_t fim = FimDigitos(d, i);
    if (!EhCartao(d, i, fim, todas)) {
      if (fim - i > kMaxCartao && i < fimJanelas) (void)MascaraJanelas(d, i, fim);
      i = fim;
      continue;
    }
    MascaraMeio(d, i, fim);
    i = fim;
    if (i < d.size() && d[i] == '=') {
      MascaraDiscricionario(d, i + 1);
    } else if (i < d.size() && d[i] == '^') {
      for (size_t j = i + 1; j < d.size() && j <= i + 1 + kMaxNomeTrilha; ++j) {
        if (d[j] != '^') continue;
        MascaraDiscricionario(d, j + 1);
        break;
      }
    }
  }
}

}  // namespace

bool PassaLuhn(std::string_view digitos) {
  for (char c : digitos)
    if (!Digito(static_cast<uint8_t>(c))) return false;
  return Luhn({reinterpret_cast<const uint8_t*>(digitos.data()), digitos.size()});
}

void MascaraCartoesEmClaro(std::span<uint8_t> d, size_t fimJanelas) {
  Mascara(d, false, fimJanelas);
}

void MascaraNaoInterpretada(std::span<uint8_t> d) { Mascara(d, true, kJanelasEmTudo); }

void MascaraCartoesEmClaro(std::string& texto) {
  MascaraCartoesEmClaro(std::span<uint8_t>(reinterpret_cast<uint8_t*>(texto.data()), texto.size()));
}

std::string CopiaMascarada(std::string_view texto) {
  std::string copia(texto);
  MascaraCartoesEmClaro(copia);
  return copia;
}

bool TemCartaoEmClaro(std::span<const uint8_t> d, size_t fimJanelas) {
  // Whatever the mask would change is a card number left in clear.
  std::vector<uint8_t> copia(d.begin(), d.end());
  MascaraCartoesEmClaro(copia, fimJanelas);
  const bool muda = !std::equal(copia.begin(), copia.end(), d.begin());
  std::fill(copia.begin(), copia.end(), uint8_t{0});
  return muda;
}

bool TemCartaoEmClaro(std::string_view texto, size_t fimJanelas) {
  return TemCartaoEmClaro({reinterpret_cast<const uint8_t*>(texto.data()), texto.size()},
                          fimJanelas);
}
