#include "hipercard_module/config/configuracao_inicial.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "basico/ini.h"
#include "basico/os2/caminho.h"
#include "hipercard_module/contexto_modulo.h"

std::string LeTipoConfZelto() {
  char buffer[21] = {};
  LeIniString("Config", "TipoConfZelto", "", buffer, sizeof buffer, kArquivoZeltoCfg);
  return buffer;
}

bool MultiEmpresa(const std::string& tipoConfZelto) {
  return strcasecmp(tipoConfZelto.c_str(), "multiempresa") == 0;
}

uint16_t LeMascaraCartao() {
  return static_cast<uint16_t>(LeIniInt("Ticket", "MascaraCartao", 1, kArquivoHipercard));
}

namespace {

constexpr size_t kMaxComunic = 67342;
constexpr size_t kTamCabecalhoComunic = 2;
constexpr size_t kTamRegistroComunic = 130;
constexpr uint16_t kVersaoComunic = 312;
constexpr uint16_t kRedeHipercardComunic = 46;
constexpr size_t kPosEnderecoComunic = 32;

uint16_t Palavra(const std::vector<uint8_t>& b, size_t pos) {
  return static_cast<uint16_t>(b[pos] | (b[pos + 1] << 8));
}

}  // namespace

void LeEndRenp(std::string& endereco) {
  FILE* f = std::fopen(ResolveCaminho(kArquivoComunic).c_str(), "rb");
  if (f == nullptr) return;
  std::vector<uint8_t> b(kMaxComunic);
  const size_t n = std::fread(b.data(), 1, b.size(), f);
  std::fclose(f);
  b.resize(n);
  if (n < kTamCabecalhoComunic || (n - kTamCabecalhoComunic) % kTamRegistroComunic != 0) return;
  if (Palavra(b, 0) != kVersaoComunic) return;

  const size_t registros = (n - kTamCabecalhoComunic) / kTamRegistroComunic;
  auto inicio = [](size_t i) { return kTamCabecalhoComunic + i * kTamRegistroComunic; };
  size_t a = registros;
  for (size_t i = 0; i < registros && a == registros; ++i)
    if (Palavra(b, inicio(i)) == 1 && Palavra(b, inicio(i) + 2) == kRedeHipercardComunic) a = i;
  if (a == registros) return;
  const uint16_t alvo = Palavra(b, inicio(a) + 4);
  for (size_t i = 0; i < registros; ++i) {
    if (Palavra(b, inicio(i)) == 0 && Palavra(b, inicio(i) + 2) == alvo) {
      if (Palavra(b, inicio(i) + 4) != 0) return;
      const char* texto = reinterpret_cast<const char*>(b.data() + inicio(a) + kPosEnderecoComunic);
      const size_t max = kTamRegistroComunic - kPosEnderecoComunic;
      endereco.assign(texto, strnlen(texto, max));
      if (endereco.size() > kMaxEnderecoHost) endereco.resize(kMaxEnderecoHost);
      return;
    }
  }
}

std::vector<std::string> SeparaBins(const std::string& valor) {
  std::vector<std::string> bins;
  size_t inicio = 0;
  while (inicio <= valor.size() && bins.size() < kMaxBins) {
    size_t fim = valor.find(';', inicio);
    if (fim == std::string::npos) fim = valor.size();
    std::string bin;
    for (size_t i = inicio; i < fim && bin.size() < kMaxTamBin; ++i)
      if ((valor[i] >= '0' && valor[i] <= '9') || valor[i] == '-') bin.push_back(valor[i]);
    if (!bin.empty() && bin[0] != '-') bins.push_back(bin);
    inicio = fim + 1;
  }
  return bins;
}

std::vector<std::string> LeBins() {
  char buffer[500] = {};
  LeIniString("Geral", "Bins", "", buffer, sizeof buffer, kArquivoHipercard);
  return SeparaBins(buffer);
}

bool TraceLigado() {
  const char* valor = std::getenv("ZLTRACE");
  return valor != nullptr && std::strcmp(valor, "OFF") != 0;
}
