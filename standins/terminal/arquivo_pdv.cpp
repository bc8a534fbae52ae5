/*
 * Exchanges framed messages with a service through files, one request name and one reply name per
 * terminal. Sending builds the frame, writes it under a temporary name and renames it once the
 * request name is free; receiving polls for the reply, reads it, deletes it and checks its length
 * word. Both sides poll against a steady-clock deadline, so changes of the system time do not
 * alter the wait.
 */
#include "standins/terminal/arquivo_pdv.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

namespace terminal_pdv {

namespace {

using Relogio = std::chrono::steady_clock;
constexpr auto kPasso = std::chrono::milliseconds(10);

bool Existe(const std::string& caminho) {
  struct stat st;
  return stat(caminho.c_str(), &st) == 0;
}

}  // namespace

// Three digits is a minimum width: 7 gives "007", while 1234 stays "1234".
std::string NumeroArquivo(unsigned terminal) {
  char n[16];
  std::snprintf(n, sizeof n, "%03u", terminal);
  return n;
}

bool EnviaPorArquivo(const ArquivosTerminal& a, unsigned terminal, std::span<const uint8_t> msg,
                     int tempoMs, std::string& erro) {
  // The length word has 16 bits: a message of 65536 bytes would be announced as 0.
  if (msg.size() > 0xFFFF) {
    erro = "mensagem longa demais";
    return false;
  }
  const std::string numero = NumeroArquivo(terminal);
  const std::string final = a.dirRequisicao + "/" + a.prefixo + "." + numero;
  const std::string temporario =
      a.dirRequisicao + "/_" + a.prefixo + "." + numero + "." + std::to_string(getpid());
  // Low byte first: a 300-byte message (0x012C) starts with 2C 01 and makes a file of 302 bytes.
  std::vector<uint8_t> quadro(2 + msg.size());
  quadro[0] = static_cast<uint8_t>(msg.size() & 0xFF);
  quadro[1] = static_cast<uint8_t>(msg.size() >> 8);
  std::memcpy(quadro.data() + 2, msg.data(), msg.size());
  {
    // The inner block closes the stream before the rename, so no bytes are still buffered when the
    // file gets its final name.
    std::ofstream f(temporario, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(quadro.data()), static_cast<std::streamsize>(quadro.size()));
    if (!f) {
      erro = "nao gravou " + temporario;
      return false;
    }
  }
  const auto limite = Relogio::now() + std::chrono::milliseconds(tempoMs);
  for (;;) {
    // RENAME_NOREPLACE makes the test for an earlier request and the rename a single step; a
    // separate existence check would leave a gap in which that request could be overwritten.
    if (renameat2(AT_FDCWD, temporario.c_str(), AT_FDCWD, final.c_str(), RENAME_NOREPLACE) == 0)
      return true;
    // Only EEXIST is worth waiting for. With tempoMs 0 there is still one attempt.
    if (errno != EEXIST || Relogio::now() >= limite) {
      erro = "rename " + final + ": " + std::strerror(errno);
      unlink(temporario.c_str());
      return false;
    }
    std::this_thread::sleep_for(kPasso);
  }
}

Leitura RecebePorArquivo(const ArquivosTerminal& a, unsigned terminal, int tempoMs, Resposta& r) {
  const std::string caminho = a.dirResposta + "/" + a.prefixo + "." + NumeroArquivo(terminal);
  const auto limite = Relogio::now() + std::chrono::milliseconds(tempoMs);
  while (!Existe(caminho)) {
    if (Relogio::now() >= limite) return Leitura::TempoEsgotado;
    std::this_thread::sleep_for(kPasso);
  }
  // The service renames a whole reply into place: what is there is complete.
  std::ifstream f(caminho, std::ios::binary);
  r.bruto.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  f.close();
  // Deleted before the frame is checked, so a malformed reply is not read again by the next call;
  // its bytes remain in r.bruto.
  unlink(caminho.c_str());
  r.mensagem.clear();
  if (r.bruto.size() < 2) return Leitura::Invalida;
  const size_t n = r.bruto[0] | (r.bruto[1] << 8);
  if (n != r.bruto.size() - 2) return Leitura::Invalida;
  r.mensagem.assign(r.bruto.begin() + 2, r.bruto.end());
  return Leitura::Quadro;
}

}  // namespace terminal_pdv
