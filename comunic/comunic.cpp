/*
 * Turns the bytes of a configuration file into fixed-size records and typed fields, and builds
 * such bytes again. Reading goes from LeArquivoComunic through DecodificaComunic to the Le...
 * functions, which pick fields out of one record. Those functions do not look at the record's
 * type, so callers must test Tipo() before choosing one. MontaRegistroComunic and ImagemComunic do
 * the reverse, sharing the same offsets and byte order.
 */
#include "comunic/comunic.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "basico/os2/arquivo.h"

namespace {

uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Subtracts rather than adding offset and width, since a huge sum could wrap and pass. Offset 129
// with width 2 aborts because only 1 byte remains.
void ExigeCampo(size_t deslocamento, size_t largura) {
  if (deslocamento > kTamRegistroComunic || largura > kTamRegistroComunic - deslocamento)
    std::abort();
}

}  // namespace

uint16_t RegistroComunic::Palavra(size_t deslocamento) const {
  ExigeCampo(deslocamento, 2);
  return U16(bytes.data() + deslocamento);
}

std::string RegistroComunic::Texto(size_t deslocamento, size_t largura) const {
  ExigeCampo(deslocamento, largura);
  const uint8_t* ini = bytes.data() + deslocamento;
  const uint8_t* fim = std::find(ini, ini + largura, uint8_t{0});
  return std::string(reinterpret_cast<const char*>(ini), static_cast<size_t>(fim - ini));
}

ResultadoComunic DecodificaComunic(std::span<const uint8_t> imagem,
                                   std::vector<RegistroComunic>& registros) {
  registros.clear();
  // The cut comes before the length test, so an image longer than 67342 bytes yields its first 518
  // records whatever the length of its tail.
  const size_t n = std::min(imagem.size(), kMaxBytesComunic);
  // Keeps the subtraction below from wrapping and guarantees the two header bytes exist.
  if (n < kTamCabecalhoComunic) return ResultadoComunic::Malformado;
  if ((n - kTamCabecalhoComunic) % kTamRegistroComunic != 0 ||
      U16(imagem.data()) != kCabecalhoComunic)
    return ResultadoComunic::Malformado;
  const size_t quantos = (n - kTamCabecalhoComunic) / kTamRegistroComunic;
  registros.resize(quantos);
  for (size_t k = 0; k < quantos; ++k)
    std::memcpy(registros[k].bytes.data(),
                imagem.data() + kTamCabecalhoComunic + k * kTamRegistroComunic,
                kTamRegistroComunic);
  return ResultadoComunic::Ok;
}

ResultadoComunic LeArquivoComunic(std::string_view nome, std::vector<RegistroComunic>& registros) {
  registros.clear();
  ArquivoAberto arq;
  if (AbreArquivo(nome, ABRE_EXISTENTE | ABRE_SO_LEITURA, arq.Endereco()) != NO_ERROR)
    return ResultadoComunic::NaoAbriu;
  std::vector<uint8_t> bloco(kMaxBytesComunic);
  ULONG lidos = 0;
  if (DosRead(arq.get(), bloco.data(), static_cast<ULONG>(bloco.size()), &lidos) != NO_ERROR)
    return ResultadoComunic::ErroLeitura;
  arq.Fecha();
  // Only the bytes read are passed on: the whole zero-filled block has a valid length, and its
  // unread part would decode as extra type-0 records.
  return DecodificaComunic(std::span<const uint8_t>(bloco.data(), lidos), registros);
}

LinkComunic LeLinkComunic(const RegistroComunic& r) {
  return {r.Palavra(kOffLinkId), r.Palavra(kOffLinkTipo)};
}

HostRedeComunic LeHostRedeComunic(const RegistroComunic& r) {
  return {r.Palavra(kOffHostRede), r.Palavra(kOffHostLink),
          r.Texto(kOffHostEndereco, kLargHostEndereco)};
}

RedeComunic LeRedeComunic(const RegistroComunic& r) {
  return {r.Palavra(kOffRedeNumero), r.Palavra(kOffRedeValor)};
}

// The scramble flag is inverted, so a record that leaves that word at zero reads as true.
InterfaceComunic LeInterfaceComunic(const RegistroComunic& r) {
  return {r.Palavra(kOffModoInterface), r.Texto(kOffPathRequisicao, kLargPathInterface),
          r.Texto(kOffPathResposta, kLargPathInterface), r.Palavra(kOffEmbaralhaAdm) == 0};
}

bool LeVersaoTecbanComunic(const RegistroComunic& r) { return r.Palavra(kOffVersaoTecban) != 0; }

// Directory plus name always gives back the path: "/req" stays whole as the name. `caminho` must
// not view either output string, as both are overwritten.
void SeparaCaminhoComunic(std::string_view caminho, std::string& diretorio, std::string& nome) {
  size_t p = caminho.find_last_of("/\\");
  if (p == std::string_view::npos || p == 0) {
    diretorio.clear();
    nome.assign(caminho);
    return;
  }
  diretorio.assign(caminho.substr(0, p));
  nome.assign(caminho.substr(p));
}

// Every byte not set later stays zero.
MontaRegistroComunic::MontaRegistroComunic(uint16_t tipo) { Palavra(0, tipo); }

MontaRegistroComunic& MontaRegistroComunic::Palavra(size_t deslocamento, uint16_t valor) {
  ExigeCampo(deslocamento, 2);
  r_.bytes[deslocamento] = static_cast<uint8_t>(valor & 0xFF);
  r_.bytes[deslocamento + 1] = static_cast<uint8_t>(valor >> 8);
  return *this;
}

MontaRegistroComunic& MontaRegistroComunic::Texto(size_t deslocamento, size_t largura,
                                                  std::string_view texto) {
  ExigeCampo(deslocamento, largura);
  const size_t n = std::min(texto.size(), largura);
  std::memcpy(r_.bytes.data() + deslocamento, texto.data(), n);
  // Clears the rest of the field, so a shorter text written over a longer one leaves no old
  // characters.
  std::fill(r_.bytes.begin() + static_cast<ptrdiff_t>(deslocamento + n),
            r_.bytes.begin() + static_cast<ptrdiff_t>(deslocamento + largura), uint8_t{0});
  return *this;
}

// No records gives a 2-byte image, which DecodificaComunic accepts as empty. Nothing limits the
// count here, but decoding stops at 518.
std::vector<uint8_t> ImagemComunic(std::span<const RegistroComunic> registros) {
  std::vector<uint8_t> img(kTamCabecalhoComunic + registros.size() * kTamRegistroComunic);
  img[0] = static_cast<uint8_t>(kCabecalhoComunic & 0xFF);
  img[1] = static_cast<uint8_t>(kCabecalhoComunic >> 8);
  for (size_t k = 0; k < registros.size(); ++k)
    std::memcpy(img.data() + kTamCabecalhoComunic + k * kTamRegistroComunic,
                registros[k].bytes.data(), kTamRegistroComunic);
  return img;
}
