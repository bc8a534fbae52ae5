/*
 * Derives a connection's company and terminal codes from its IPv4 address, as tabip.ini directs.
 * CarregaTabelasIp reads the conversion settings, the exempt addresses and the absolute table into
 * g_ip; the subnet and terminal tables are read one key at a time during lookups and cached.
 * ConverteEnderecoConexao ties the lookups together: exemption first, then company, then terminal.
 * Only the two caches are locked, so loading must be finished before other threads look anything
 * up.
 */
#include "terminal_manager/ip/tabelas_ip.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "basico/monitor.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/config/leitura_audit.h"

namespace {

constexpr const char* kArqTabIp = "/zelto/config/tabip.ini";
constexpr const char* kSecaoAssociacao = "AssociacaoIpEmpresaTerminal";
constexpr size_t kMaxNomesAbsoluto = 3000;  // characters of key names read

using Entrada = std::pair<uint32_t, CodigoPdv>;

struct EstadoIp {
  ConversoesIp conv;
  std::vector<uint32_t> semConversao;
  std::vector<Entrada> absoluto;  // by address in network order, ascending
  std::vector<Entrada> subRedes;  // by subnet number, ascending
  std::vector<Entrada> terminais;
  // Points to the handle, not a copy of it: it is read again at each lock, so the mutex may be
  // created after the tables are loaded.
  const HMTX* mutexEmpresas = nullptr;
};
EstadoIp g_ip;
std::mutex g_travaPropria;  // the caches' lock when no open-company mutex was given

// The open-company mutex (or the tables' own lock) for one cache access.
class TravaCaches {
 public:
  // Holders of the two different locks do not exclude each other, so the handle has to be set
  // before lookups run in parallel.
  TravaCaches() {
    if (g_ip.mutexEmpresas != nullptr && *g_ip.mutexEmpresas != 0)
      mtx_.emplace(*g_ip.mutexEmpresas);
    else
      propria_ = std::unique_lock<std::mutex>(g_travaPropria);
  }

 private:
  std::optional<GuardaMutex> mtx_;
  std::unique_lock<std::mutex> propria_;
};

// Masks and shifts need host order, with the first octet in the top byte. The subnet and terminal
// caches are keyed by this number, the absolute and exempt tables by the network-order address.
uint32_t Numero(uint32_t enderecoRede) { return ntohl(enderecoRede); }

std::string Pontuado(uint32_t numero) {
  char t[16];
  std::snprintf(t, sizeof t, "%u.%u.%u.%u", numero >> 24, (numero >> 16) & 0xFF,
                (numero >> 8) & 0xFF, numero & 0xFF);
  return t;
}

// Shorter text is filled up with zero bytes and longer text is cut at 8.
CodigoPdv Codigo(std::string_view texto) {
  CodigoPdv c{};
  std::memcpy(c.data(), texto.data(), std::min(texto.size(), c.size()));
  return c;
}

std::string_view Texto(const CodigoPdv& c) {
  return {reinterpret_cast<const char*>(c.data()), c.size()};
}

// A masked value shifted down; a zero mask (shift 32) leaves nothing to shift.
uint32_t Campo(uint32_t numero, uint32_t mascara, int deslocamento) {
  // C++ leaves a 32-bit shift by 32 undefined, hence the early return. For 0x0A010203 with mask
  // 0x0000FF00 and shift 8 the field is 2.
  if (deslocamento >= 32) return 0;
  return (numero & mascara) >> deslocamento;
}

// The vector must be in ascending key order; among equal keys the first is returned. The pointer
// lasts only until the vector changes, so cache users copy the code while they hold the lock.
const Entrada* Procura(const std::vector<Entrada>& v, uint32_t chave) {
  auto it = std::lower_bound(v.begin(), v.end(), chave,
                             [](const Entrada& e, uint32_t k) { return e.first < k; });
  return it != v.end() && it->first == chave ? &*it : nullptr;
}

// Does not look for duplicates: callers insert only after Procura missed under the same lock.
void Insere(std::vector<Entrada>& v, uint32_t chave, const CodigoPdv& codigo) {
  auto it = std::lower_bound(v.begin(), v.end(), chave,
                             [](const Entrada& e, uint32_t k) { return e.first < k; });
  v.insert(it, {chave, codigo});
}

std::string LeTextoAudit(const char* secao, const char* chave, USHORT tamanho) {
  std::string buffer(tamanho, '\0');
  const USHORT n = LeIniStringAudit(secao, chave, "", buffer.data(), tamanho, kArqTabIp);
  // The size includes the terminator, so 16 leaves 15 characters, just enough for the longest
  // dotted address, and 3 leaves a two-character prefix.
  buffer.resize(std::min<size_t>(n, tamanho > 0 ? tamanho - 1u : 0u));
  return buffer;
}

// A value of the on-demand sections, read plainly and cut to 8 characters.
std::string LeValorTabela(const char* secao, uint32_t numero) {
  std::string v = PerfilLeString(kArqTabIp, secao, Pontuado(numero));
  // The cut comes before the callers' length test, so a nine-character value passes as its first
  // eight.
  if (v.size() > 8) v.resize(8);
  return v;
}

// The conversion's type when it is switched on and its low 15 bits name a form (1 bit
// field, 2 tables, 3 both); else 0.
uint16_t LeTipoConversao(const char* chaveLigada, const char* chaveTipo) {
  if (LeIniIntAudit(kSecaoAssociacao, chaveLigada, 0, kArqTabIp) == 0) return 0;
  const auto tipo = static_cast<uint16_t>(LeIniIntAudit(kSecaoAssociacao, chaveTipo, 0, kArqTabIp));
  // The top bit is left out of the test but stays in the result: 0x8002 is returned whole, while
  // 0x8004 gives 0.
  const uint16_t forma = tipo & 0x7FFF;
  return forma >= 1 && forma <= 3 ? tipo : 0;
}

uint32_t LeMascara(const char* chave) {
  return Numero(ConverteEnderecoIp(LeTextoAudit(kSecaoAssociacao, chave, 16)));
}

}  // namespace

// Returns network order. 0 means text that is not a dotted address, but also the address of all
// zeros, so callers treat both as absent.
uint32_t ConverteEnderecoIp(std::string_view texto) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  const std::string t(texto);
  in_addr a{};
  if (inet_pton(AF_INET, t.c_str(), &a) != 1) return 0;
  return a.s_addr;
}

// Counts the zero bits below the mask's lowest set bit: 0x00FFFF00 gives 8. Takes a host-order
// mask. Without the test for zero the loop would never end.
int DeslocamentoMascara(uint32_t mascara) {
  if (mascara == 0) return 32;
  int n = 0;
  while ((mascara & 1u) == 0) {
    mascara >>= 1;
    ++n;
  }
  return n;
}

// The caches are emptied under the lock in force before the pointer is replaced. They must go on a
// reload, since they hold values from the earlier file contents and terminal codes with the
// earlier prefix already joined.
void CarregaTabelasIp(const HMTX* mutexEmpresas) {
  {
    TravaCaches t;
    g_ip.subRedes.clear();
    g_ip.terminais.clear();
  }
  g_ip.mutexEmpresas = mutexEmpresas;
  LeConversaoIpEmpresa();
  LeConversaoIpTerminal();
  LeTabIpSemConversao();
  LeTabIpAbsoluto();
}

void LeConversaoIpEmpresa() {
  ConversoesIp& c = g_ip.conv;
  c.podeObterIpCodigoEmpresa = LeIniIntAudit("Geral", "PodeObterIpCodigoEmpresa", 0, kArqTabIp) != 0;
  // The type stays 0, which switches the conversion off, until a usable form and a subnet mask
  // have both been read. Masks left from an earlier load are then not used by
  // ConverteEnderecoConexao.
  c.tipoEmpresa = 0;
  const uint16_t tipo = LeTipoConversao("ConverteIpEmpresa", "TipoConversaoEmpresa");
  if (tipo == 0) return;
  c.mascaraSubRede = LeMascara("MascaraSubRedeEmpresa");
  if (c.mascaraSubRede == 0) return;
  c.mascaraSecundaria = LeMascara("MascaraSecundariaSubRedeEmpresa");
  c.mascaraEmpresa = LeMascara("MascaraIsolarEmpresa");
  c.tipoEmpresa = tipo;
  c.deslocamentoEmpresa = DeslocamentoMascara(c.mascaraEmpresa);
}

void LeConversaoIpTerminal() {
  ConversoesIp& c = g_ip.conv;
  c.tipoTerminal = LeTipoConversao("ConverteIpTerminal", "TipoConversaoTerminal");
  if (c.tipoTerminal == 0) return;
  c.mascaraTerminal = LeMascara("MascaraIsolarTerminal");
  c.prefixoTerminal = LeTextoAudit(kSecaoAssociacao, "PrefixoTerminal", 3);
  c.deslocamentoTerminal = DeslocamentoMascara(c.mascaraTerminal);
}

void LeTabIpSemConversao() {
  g_ip.semConversao.clear();
  for (int i = 0; i < static_cast<int>(kMaxIpSemConversao); ++i) {
    // Room for three digits and the terminator, so kMaxIpSemConversao must not exceed 1000. Gaps
    // in the numbering are allowed, as each key is tried.
    char chave[4];
    std::snprintf(chave, sizeof chave, "%03d", i);
    const uint32_t a = ConverteEnderecoIp(LeTextoAudit("TabIpSemConversao", chave, 16));
    if (a != 0) g_ip.semConversao.push_back(a);
  }
}

void LeTabIpAbsoluto() {
  g_ip.absoluto.clear();
  constexpr const char* kSecao = "TabIpEmpresaTerminalAbsoluto";
  std::vector<char> nomes(kMaxNomesAbsoluto, '\0');
  PerfilLeBuffer(kArqTabIp, kSecao, nullptr, nullptr, nomes.data(), nomes.size());
  size_t alemDaCapacidade = 0;
  // The key names are themselves the addresses, each ending in NUL, with an empty name closing the
  // list. The zero-filled buffer makes an empty section end at once.
  for (const char* p = nomes.data(); *p != '\0'; p += std::strlen(p) + 1) {
    const std::string valor = LeTextoAudit(kSecao, p, 16);
    const uint32_t a = ConverteEnderecoIp(p);
    // The value was read with room for 15 characters, so one longer than 8 is refused here instead
    // of being cut.
    if (valor.size() != 8 || a == 0) continue;
    if (g_ip.absoluto.size() >= kMaxIpAbsoluto) {
      ++alemDaCapacidade;
      continue;
    }
    g_ip.absoluto.emplace_back(a, Codigo(valor));
  }
  // Procura needs this order. The sort is stable, so when an address is listed twice the entry
  // read first is the one found.
  std::stable_sort(g_ip.absoluto.begin(), g_ip.absoluto.end(),
                   [](const Entrada& x, const Entrada& y) { return x.first < y.first; });
  if (alemDaCapacidade > 0) {
    char texto[96];
    std::snprintf(texto, sizeof texto, "tabip.ini: %zu enderecos alem de %zu ignorados",
                  alemDaCapacidade, kMaxIpAbsoluto);
    EnviaMsgMonitor(texto);
  }
}

const ConversoesIp& ConversoesIpCarregadas() { return g_ip.conv; }

bool IpSemConversao(uint32_t enderecoRede) {
  return std::find(g_ip.semConversao.begin(), g_ip.semConversao.end(), enderecoRede) !=
         g_ip.semConversao.end();
}

// The lock is held across the file read, so two threads cannot insert the same subnet. Failures
// are not cached and are read again next time; once the cache is full, new subnets are still
// answered, from the file. On failure `empresa` is left as it was.
bool EmpresaPorSubRede(uint32_t subRede, CodigoPdv& empresa) {
  TravaCaches t;
  if (const Entrada* e = Procura(g_ip.subRedes, subRede)) {
    empresa = e->second;
    return true;
  }
  const std::string v = LeValorTabela("TabSubRedeEmpresa", subRede);
  if (v.size() != 8 || !CodigoEmpresaValido(v)) return false;
  empresa = Codigo(v);
  if (g_ip.subRedes.size() < kMaxCacheSubRede) Insere(g_ip.subRedes, subRede, empresa);
  return true;
}

// The field must print as exactly eight digits: 0xBC614E00 with mask 0xFFFFFF00 and shift 8 gives
// "12345678". Nine or more digits make n differ from 8.
bool EmpresaPorBitsIp(uint32_t numero, CodigoPdv& empresa) {
  char t[16];
  const int n = std::snprintf(t, sizeof t, "%8lu",
                              static_cast<unsigned long>(Campo(numero, g_ip.conv.mascaraEmpresa,
                                                                g_ip.conv.deslocamentoEmpresa)));
  // A short value comes out blank-padded, which names no company's files.
  if (n != 8 || !CodigoEmpresaValido(std::string_view(t, 8))) return false;
  empresa = Codigo(std::string_view(t, 8));
  return true;
}

// Goes from the most specific source to the least: the exact address, the subnet, the wider
// secondary subnet, then the address bits. An absolute entry whose company is not valid does not
// end the search. For 0x0A010203 and subnet mask 0xFFFFFF00 the table key is 0x0A010200.
bool EmpresaPorIp(uint32_t enderecoRede, CodigoPdv& empresa) {
  if (const Entrada* e = Procura(g_ip.absoluto, enderecoRede)) {
    if (CodigoEmpresaValido(Texto(e->second))) {
      empresa = e->second;
      return true;
    }
  }
  const ConversoesIp& c = g_ip.conv;
  const uint32_t a = Numero(enderecoRede);
  const uint32_t m = a & c.mascaraSubRede;
  if (c.tipoEmpresa & kConversaoIpTabela) {
    if (EmpresaPorSubRede(m, empresa)) return true;
    if (c.mascaraSecundaria != 0 && EmpresaPorSubRede(a & c.mascaraSecundaria, empresa)) return true;
  }
  // Takes the address already cut by the subnet mask, so company bits outside that mask count as
  // zero.
  if (c.tipoEmpresa & kConversaoIpBits) return EmpresaPorBitsIp(m, empresa);
  return false;
}

bool TerminalPorTabela(uint32_t numero, CodigoPdv& terminal) {
  TravaCaches t;
  if (const Entrada* e = Procura(g_ip.terminais, numero)) {
    terminal = e->second;
    return true;
  }
  std::string v = LeValorTabela("TabIpTerminal", numero);
  // A six-character value needs a two-character prefix to reach 8: "AB" and "123456" give
  // "AB123456". The joined code is what gets cached.
  if (v.size() == 6) v = g_ip.conv.prefixoTerminal + v;
  if (v.size() != 8) return false;
  terminal = Codigo(v);
  if (g_ip.terminais.size() < kMaxCacheTerminal) Insere(g_ip.terminais, numero, terminal);
  return true;
}

// With prefix "AB", mask 0x00FFFFFF and shift 0, 0x0A01E240 gives field 123456 and "AB123456". A
// field of seven digits makes nine characters and is refused.
bool TerminalPorBitsIp(uint32_t numero, CodigoPdv& terminal) {
  char t[32];
  const int n = std::snprintf(t, sizeof t, "%2s%6lu", g_ip.conv.prefixoTerminal.c_str(),
                              static_cast<unsigned long>(Campo(numero, g_ip.conv.mascaraTerminal,
                                                                g_ip.conv.deslocamentoTerminal)));
  if (n != 8) return false;
  terminal = Codigo(std::string_view(t, 8));
  return true;
}

bool TerminalPorIp(uint32_t enderecoRede, CodigoPdv& terminal) {
  const uint32_t a = Numero(enderecoRede);
  const uint16_t tipo = g_ip.conv.tipoTerminal;
  if ((tipo & kConversaoIpTabela) && TerminalPorTabela(a, terminal)) return true;
  return (tipo & kConversaoIpBits) && TerminalPorBitsIp(a, terminal);
}

uint16_t TipoConversaoEmpresa() { return g_ip.conv.tipoEmpresa; }

uint16_t TipoConversaoTerminal() { return g_ip.conv.tipoTerminal; }

// Exempt addresses are accepted with both codes zeroed. A failed lookup refuses the connection
// only when that conversion is mandatory; otherwise the code stays zeroed. With
// podeObterIpCodigoEmpresa a missing mandatory company is marked by '&' in its first byte, and the
// terminal is still looked up.
ResultadoConversaoIp ConverteEnderecoConexao(uint32_t enderecoRede, CodigoPdv& empresa,
                                             CodigoPdv& terminal) {
  empresa = {};
  terminal = {};
  if (IpSemConversao(enderecoRede)) return ResultadoConversaoIp::Aceita;
  const ConversoesIp& c = g_ip.conv;
  if (c.tipoEmpresa != 0 && !EmpresaPorIp(enderecoRede, empresa)) {
    empresa = {};
    if (c.tipoEmpresa & kConversaoIpObrigatoria) {
      if (!c.podeObterIpCodigoEmpresa) return ResultadoConversaoIp::SemEmpresa;
      empresa[0] = '&';
    }
  }
  if (c.tipoTerminal != 0 && !TerminalPorIp(enderecoRede, terminal)) {
    terminal = {};
    if (c.tipoTerminal & kConversaoIpObrigatoria) return ResultadoConversaoIp::SemTerminal;
  }
  return ResultadoConversaoIp::Aceita;
}

// Type and host-order masks in hexadecimal, then the shift in decimal, as in
// "8003/ffffff00/ffff0000/ffffff00/8". Empty when the conversion is off, which
// GravaAuditConversoesIp takes as nothing to record.
std::string TextoAuditConversaoEmpresa() {
  const ConversoesIp& c = g_ip.conv;
  if (c.tipoEmpresa == 0) return {};
  char t[96];
  std::snprintf(t, sizeof t, "%x/%lx/%lx/%lx/%d", c.tipoEmpresa,
                static_cast<unsigned long>(c.mascaraSubRede),
                static_cast<unsigned long>(c.mascaraSecundaria),
                static_cast<unsigned long>(c.mascaraEmpresa), c.deslocamentoEmpresa);
  return t;
}

// Same layout with one mask, then the shift and the prefix: "8001/ffffff/0/AB".
std::string TextoAuditConversaoTerminal() {
  const ConversoesIp& c = g_ip.conv;
  if (c.tipoTerminal == 0) return {};
  char t[96];
  std::snprintf(t, sizeof t, "%x/%lx/%d/%s", c.tipoTerminal,
                static_cast<unsigned long>(c.mascaraTerminal), c.deslocamentoTerminal,
                c.prefixoTerminal.c_str());
  return t;
}
