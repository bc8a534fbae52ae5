// libFuzzer target: the host frame files as the communication process may leave them in
// the module's directory: any name beside the ones the module reads ("R-1f" and four
// characters, in any letter case), any content (a header or less, a scrambled payload or
// a plain one, the bare request for scrambling). The first input byte chooses the name's
// tail length (3 to 5) and the next bytes give it; the rest is the file. The module takes
// only a name of its pattern, deletes what it takes, hands on a payload no longer than
// its buffer, and every frame it sends afterwards reads back as what was sent (scrambled
// exactly when the last frame asked for it); the audit of both passes the mask check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "hipercard_module/host/quadros_host.h"
#include "txlog/embaralha.h"
#include "tests/fuzz/fuzz_util.h"

using fuzz::Confere;
namespace fs = std::filesystem;

namespace {

constexpr size_t kBuffer = 2048;

struct Ambiente {
  Ambiente() {
    setenv("ZELTO_ROOT", (rascunho.dir() + "/zelto").c_str(), 1);
    fs::create_directories(rascunho.dir() + "/zelto/bin");
    fs::create_directories(rascunho.dir() + "/zelto/tmp");
    tmp = rascunho.dir() + "/zelto/tmp";
    link.InicializaLinkHost(51);
  }
  fuzz::Rascunho rascunho;
  std::string tmp;
  QuadrosHost link;
};

// A name character the file system can hold.
char Caractere(uint8_t b) {
  static const char kAlfabeto[] = "0123456789abcdefRXrx-._?*[] ";
  return kAlfabeto[b % (sizeof kAlfabeto - 1)];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  if (n < 1 || n > 4 * kBuffer) return 0;
  static Ambiente* amb = new Ambiente();  // lives for the whole run
  const size_t cauda = 3 + bytes[0] % 3;
  if (n < 1 + cauda) return 0;
  std::string nome = (bytes[0] & 0x80) ? "r-1F" : "R-1f";
  for (size_t i = 0; i < cauda; ++i) nome += Caractere(bytes[1 + i]);
  const std::span<const uint8_t> conteudo(bytes + 1 + cauda, n - 1 - cauda);
  amb->rascunho.Escreve("zelto/tmp/" + nome, conteudo);

  std::vector<uint8_t> buffer(kBuffer, 0);
  const long r = amb->link.RecebeQuadro(buffer);
  const bool doPadrao = cauda == 4;
  const bool existe = fs::exists(amb->tmp + "/" + nome);
  if (!doPadrao) {
    Confere(r == -1 && existe);  // not the module's: never taken, never deleted
  } else {
    Confere(!existe);  // taken (and deleted), whatever it held
    if (conteudo.size() < kTamCabecalhoQuadro || conteudo.size() > kBuffer + kTamCabecalhoQuadro)
      Confere(r < 0);
  }
  if (r >= 0) {
    Confere(static_cast<size_t>(r) <= buffer.size());
    Confere(static_cast<size_t>(r) + kTamCabecalhoQuadro == conteudo.size());
    // A plain payload arrives as it was written.
    if ((conteudo[0] & kBitEmbaralhado) == 0)
      Confere(std::equal(conteudo.begin() + kTamCabecalhoQuadro, conteudo.end(), buffer.begin()));
    fuzz::ConfereMascara(std::span<const uint8_t>(buffer.data(), static_cast<size_t>(r)));
    Confere(amb->link.EnvioEmbaralhado() ==
            (((conteudo[0] & kBitEmbaralhado) != 0) || conteudo[0] == kTipoPedeEmbaralhado));
  }

  // A frame sent now reads back as sent, in the mode the last frame asked for.
  const std::span<const uint8_t> payload(conteudo.data(), std::min<size_t>(conteudo.size(), 300));
  const unsigned numero = amb->link.ContadorTx();
  Confere(amb->link.EnviaHost(0, "00123456", payload) == 0);
  char final[8];
  std::snprintf(final, sizeof final, "%04u", numero);
  const std::string enviado = amb->tmp + "/T-1f" + final;
  std::vector<uint8_t> lido(payload.size() + kTamCabecalhoQuadro + 1);
  FILE* f = std::fopen(enviado.c_str(), "rb");
  Confere(f != nullptr);
  const size_t m = std::fread(lido.data(), 1, lido.size(), f);
  std::fclose(f);
  Confere(m == payload.size() + kTamCabecalhoQuadro);
  Confere(((lido[0] & kBitEmbaralhado) != 0) == amb->link.EnvioEmbaralhado());
  std::vector<uint8_t> corpo(lido.begin() + kTamCabecalhoQuadro, lido.begin() + static_cast<long>(m));
  if (amb->link.EnvioEmbaralhado()) DecifraMsgHost(corpo);
  Confere(std::equal(corpo.begin(), corpo.end(), payload.begin(), payload.end()));

  std::error_code ec;
  for (const auto& e : fs::directory_iterator(amb->tmp, ec)) fs::remove(e.path(), ec);
  return 0;
}
