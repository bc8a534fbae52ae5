/*
 * Loads a COMUNIC.cnf into a flat array of fixed-size records, reads or changes the settings of
 * one network, and writes the array back behind its two-byte header. An edit runs through
 * CaminhoArquivo, Le, Config, Aplica and GravaArquivo; Descricao needs only a loaded object.
 * Records are found by type and number and then addressed by index, and their numbers are 16-bit
 * with the low byte first.
 */
#include "standins/trevalin/arquivo_comunic.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"

namespace trevalin {

// Nullopt means refused, which callers must keep apart from an empty object: a missing file and a
// zero-length one both give an object with no records, ready for Aplica to fill.
std::optional<ArquivoComunic> ArquivoComunic::Le(const std::string& caminho) {
  ArquivoComunic a;
  std::ifstream f(caminho, std::ios::binary);
  if (!f) return a;
  std::string dados;
  // One byte more than the limit is asked for, so a file that is too big shows up as a count above
  // kMaxBytesComunic instead of passing as a full one.
  dados.resize(kMaxBytesComunic + 1);
  f.read(dados.data(), static_cast<std::streamsize>(dados.size()));
  if (f.bad()) return std::nullopt;
  dados.resize(static_cast<size_t>(f.gcount()));
  if (dados.empty()) return a;
  // The services would read only a part of a bigger file: it is refused whole.
  if (dados.size() > kMaxBytesComunic) return std::nullopt;
  std::vector<RegistroComunic> registros;
  if (DecodificaComunic(std::span(reinterpret_cast<const uint8_t*>(dados.data()), dados.size()),
                        registros) != ResultadoComunic::Ok)
    return std::nullopt;
  for (const RegistroComunic& r : registros) a.bytes_.insert(a.bytes_.end(), r.bytes.begin(), r.bytes.end());
  return a;
}

// No bounds check: r must be below Registros(). Bytes FB 00 read as 251.
uint16_t ArquivoComunic::Palavra(size_t r, size_t off) const {
  const uint8_t* p = bytes_.data() + r * kTamRegistro + off;
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void ArquivoComunic::DefinePalavra(size_t r, size_t off, uint16_t v) {
  uint8_t* p = bytes_.data() + r * kTamRegistro + off;
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// The first match wins, so a later duplicate of the same type and number is neither read nor
// changed.
std::optional<size_t> ArquivoComunic::Acha(uint16_t tipo, uint16_t numero) const {
  for (size_t r = 0; r < Registros(); ++r)
    if (Palavra(r, 0) == tipo && Palavra(r, 2) == numero) return r;
  return std::nullopt;
}

// Growing bytes_ may move it, so pointers taken into it earlier are dead after this call; indexes
// stay valid.
size_t ArquivoComunic::Novo(uint16_t tipo, uint16_t numero) {
  const size_t r = Registros();
  bytes_.resize(bytes_.size() + kTamRegistro, 0);
  DefinePalavra(r, 0, tipo);
  DefinePalavra(r, 2, numero);
  return r;
}

ConfigRede ArquivoComunic::Config(int rede, int modulo) const {
  ConfigRede c;
  if (auto h = Acha(kComunicHostRede, static_cast<uint16_t>(rede))) {
    const char* t = reinterpret_cast<const char*>(bytes_.data() + *h * kTamRegistro + kOffEndereco);
    // strnlen stops at the end of the record, since a file may hold an address with no NUL.
    c.endereco.assign(t, strnlen(t, kTamRegistro - kOffEndereco));
    c.link = Palavra(*h, 4);
  }
  if (auto l = Acha(kComunicLink, c.link)) {
    c.temLink = true;
    c.tipoLink = Palavra(*l, 4);
  }
  if (auto m = Acha(kComunicRede, static_cast<uint16_t>(modulo)))
    c.moduloAtende = Palavra(*m, 4) == static_cast<uint16_t>(modulo);
  return c;
}

void ArquivoComunic::Aplica(int rede, int modulo, const ConfigRede& c) {
  const auto redeNum = static_cast<uint16_t>(rede);
  const auto modNum = static_cast<uint16_t>(modulo);
  size_t h = Acha(kComunicHostRede, redeNum).value_or(SIZE_MAX);
  if (h == SIZE_MAX) h = Novo(kComunicHostRede, redeNum);
  DefinePalavra(h, 4, c.link);
  uint8_t* texto = bytes_.data() + h * kTamRegistro + kOffEndereco;
  // Clearing first removes the tail of a longer old address; the copy then stops at kLargEndereco
  // so that a NUL remains. texto must not be used after the Novo calls below.
  std::memset(texto, 0, kTamRegistro - kOffEndereco);
  std::memcpy(texto, c.endereco.data(), std::min(c.endereco.size(), kLargEndereco));
  if (!Acha(kComunicLink, c.link)) DefinePalavra(Novo(kComunicLink, c.link), 4, 0);
  size_t m = Acha(kComunicRede, modNum).value_or(SIZE_MAX);
  if (m == SIZE_MAX) m = Novo(kComunicRede, modNum);
  DefinePalavra(m, 4, c.moduloAtende ? modNum : kRedeNaoConfiguradaComunic);
}

std::string ArquivoComunic::Imagem() const {
  std::string img;
  img.push_back(static_cast<char>(kCabecalhoComunic & 0xFF));
  img.push_back(static_cast<char>(kCabecalhoComunic >> 8));
  img.append(bytes_.begin(), bytes_.end());
  return img;
}

std::string CaminhoArquivo(const std::string& arquivo) {
  const size_t barra = arquivo.find_last_of('/');
  if (barra == std::string::npos) return ResolveAbaixo(".", arquivo);
  // The slash stays with the directory, so "/x.cnf" splits into "/" and "x.cnf" and not into an
  // empty directory.
  return ResolveAbaixo(arquivo.substr(0, barra + 1), arquivo.substr(barra + 1));
}

bool GravaArquivo(const std::string& caminho, const ArquivoComunic& a) {
  return SubstituiArquivo(caminho, a.Imagem());
}

std::string Descricao(const ArquivoComunic& a, int rede, int modulo) {
  const ConfigRede c = a.Config(rede, modulo);
  char linha[256];
  std::string t;
  std::snprintf(linha, sizeof linha, "Rede %d - endere\xE7o do host: %s\n", rede,
                c.endereco.empty() ? "(n\xE3o configurado)" : c.endereco.c_str());
  t += linha;
  if (c.temLink)
    std::snprintf(linha, sizeof linha, "Link %u (tipo %u)\n", c.link, c.tipoLink);
  else
    std::snprintf(linha, sizeof linha, "Link %u (sem registro)\n", c.link);
  t += linha;
  std::snprintf(linha, sizeof linha, "Rede %d: %s\n", modulo,
                c.moduloAtende ? "atendida pelo m\xF3" "dulo" : "n\xE3o configurada");
  t += linha;
  std::snprintf(linha, sizeof linha, "%zu registros\n", a.Registros());
  t += linha;
  return t;
}

}  // namespace trevalin
