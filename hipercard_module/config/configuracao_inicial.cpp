/*
 * Reads start-up settings from the two ini files, the communication file and the environment, and
 * turns them into plain values. The functions keep no state between calls; LeBins hands its text
 * to SeparaBins, which holds the splitting rule.
 */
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

// The cast keeps the low 16 bits: 65537 becomes 1.
uint16_t LeMascaraCartao() {
  return static_cast<uint16_t>(LeIniInt("Ticket", "MascaraCartao", 1, kArquivoHipercard));
}

namespace {

constexpr uint16_t kRedeHipercardComunic = 46;

}  // namespace

// The caller's default survives the early returns, since `endereco` is written only once host and
// link have both been accepted.
void LeEndRenp(std::string& endereco) {
  std::vector<RegistroComunic> registros;
  if (LeArquivoComunic(kArquivoComunic, registros) != ResultadoComunic::Ok) return;
  // The first host record of the network, then the first link record it names: the
  // address counts only on a link of kind 0.
  const RegistroComunic* host = nullptr;
  for (const RegistroComunic& r : registros)
    if (r.Tipo() == kComunicHostRede && LeHostRedeComunic(r).rede == kRedeHipercardComunic) {
      host = &r;
      break;
    }
  if (host == nullptr) return;
  const HostRedeComunic h = LeHostRedeComunic(*host);
  for (const RegistroComunic& r : registros) {
    if (r.Tipo() != kComunicLink || LeLinkComunic(r).id != h.link) continue;
    // The first link with the right id decides; a later record with the same id is not tried.
    if (LeLinkComunic(r).tipo != 0) return;
    endereco = h.endereco;
    if (endereco.size() > kMaxEnderecoHost) endereco.resize(kMaxEnderecoHost);
    return;
  }
}

// "1234-56;-9;;ab12" gives "1234-56" and "12": other characters are skipped before the first one
// is tested for '-'.
std::vector<std::string> SeparaBins(const std::string& valor) {
  std::vector<std::string> bins;
  size_t inicio = 0;
  // With `<=` a start at the very end still makes one pass, whose empty piece is dropped; the next
  // start lies past the end and stops the loop.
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
  // The comparison is exact, so "off" in small letters leaves the trace on.
  const char* valor = std::getenv("ZLTRACE");
  return valor != nullptr && std::strcmp(valor, "OFF") != 0;
}
