#include "basico/mascara_cartao.h"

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

bool TamanhoCartao(size_t n) { return n >= kMinCartao && n <= kMaxCartao; }

// A run [inicio, fim) is a card number: Luhn-valid, or followed by a track separator.
bool EhCartao(std::span<const uint8_t> d, size_t inicio, size_t fim) {
  if (!TamanhoCartao(fim - inicio)) return false;
  if (fim < d.size() && (d[fim] == '=' || d[fim] == '^')) return true;
  return Luhn(d.subspan(inicio, fim - inicio));
}

// The digits of a track's discretionary data: those after expiry and service code.
void MascaraDiscricionario(std::span<uint8_t> d, size_t de) {
  const size_t fim = FimDigitos(d, de);
  for (size_t k = de + kValidadeServico; k < fim; ++k) d[k] = '*';
}

}  // namespace

bool PassaLuhn(std::string_view digitos) {
  for (char c : digitos)
    if (!Digito(static_cast<uint8_t>(c))) return false;
  return Luhn({reinterpret_cast<const uint8_t*>(digitos.data()), digitos.size()});
}

void MascaraCartoesEmClaro(std::span<uint8_t> d) {
  size_t i = 0;
  while (i < d.size()) {
    if (!Digito(d[i])) {
      ++i;
      continue;
    }
    const size_t fim = FimDigitos(d, i);
    if (!EhCartao(d, i, fim)) {
      i = fim;
      continue;
    }
    for (size_t k = i + kVisivelInicio; k < fim - kVisivelFim; ++k) d[k] = '*';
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

void MascaraCartoesEmClaro(std::string& texto) {
  MascaraCartoesEmClaro(std::span<uint8_t>(reinterpret_cast<uint8_t*>(texto.data()), texto.size()));
}

std::string CopiaMascarada(std::string_view texto) {
  std::string copia(texto);
  MascaraCartoesEmClaro(copia);
  return copia;
}

bool TemCartaoEmClaro(std::span<const uint8_t> d) {
  for (size_t i = 0; i < d.size();) {
    if (!Digito(d[i])) {
      ++i;
      continue;
    }
    const size_t fim = FimDigitos(d, i);
    if (EhCartao(d, i, fim)) return true;
    i = fim;
  }
  return false;
}

bool TemCartaoEmClaro(std::string_view texto) {
  return TemCartaoEmClaro({reinterpret_cast<const uint8_t*>(texto.data()), texto.size()});
}
