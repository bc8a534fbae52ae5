/*
 * Builds the journal's lines and appends them to its file. Abre must succeed before Escreve has an
 * effect: until then fd_ is negative and events are dropped without an error. Each line is put
 * together whole in memory, with keys and values passed through LimpaValor, so only the tabs and
 * the newline added by Escreve can separate words and lines.
 */
#include "standins/host/diario.h"

#include <fcntl.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace simhost {

// A 16-digit number keeps positions 0-5 and 12-15; from 13 digits up the two kept parts cannot
// overlap.
std::string MascaraCartao(std::string_view numero) {
  std::string s(numero.size(), '*');
  if (numero.size() >= 13) {
    for (size_t i = 0; i < 6; ++i) s[i] = numero[i];
    for (size_t i = numero.size() - 4; i < numero.size(); ++i) s[i] = numero[i];
  }
  return LimpaValor(s);
}

std::string LimpaValor(std::string_view v) {
  std::string s(v);
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F) c = '?';
  return s;
}

Diario::~Diario() {
  if (fd_ >= 0) close(fd_);
}

bool Diario::Abre(const std::string& caminho, std::string& erro) {
  fd_ = open(caminho.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    erro = "diario " + caminho + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void Diario::Escreve(std::string_view evento, const Campos& campos) {
  if (fd_ < 0) return;
  timeval tv{};
  gettimeofday(&tv, nullptr);
  std::tm tm{};
  localtime_r(&tv.tv_sec, &tm);
  char instante[48];
  std::snprintf(instante, sizeof instante, "%04d-%02d-%02d %02d:%02d:%02d.%03d",
                tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                tm.tm_sec, static_cast<int>(tv.tv_usec / 1000));
  std::string linha = "instante=";
  linha += instante;
  linha += "\tev=";
  linha += LimpaValor(evento);
  for (const auto& [chave, valor] : campos) {
    linha += '\t';
    linha += LimpaValor(chave);
    linha += '=';
    linha += LimpaValor(valor);
  }
  linha += '\n';
  size_t feito = 0;
  // write may take only part of the line, so the loop resumes at feito; an interrupted call is
  // repeated, any other failure ends the attempt.
  while (feito < linha.size()) {
    const ssize_t n = write(fd_, linha.data() + feito, linha.size() - feito);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    feito += static_cast<size_t>(n);
  }
}

}  // namespace simhost
