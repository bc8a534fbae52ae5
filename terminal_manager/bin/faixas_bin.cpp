/*
 * Builds, orders and searches tables of card-prefix ranges, one list per query type, each range
 * tied to a network number. Range texts, many of them read from a tabrot.bin image, become numeric
 * limits and are appended unsorted; sorting then puts the narrowest ranges first, and the search
 * returns the first range that holds the card's key. A table must therefore be sorted after
 * loading and before it is searched. Tables that change while running are replaced whole under a
 * mutex, so readers keep the snapshot they took. The rest keeps per-module capability bits in
 * atomics, prints tables as text and reads binary files.
 */
#include "terminal_manager/bin/faixas_bin.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <tuple>

#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"

namespace {

constexpr bool Digito(char c) { return c >= '0' && c <= '9'; }

// The first 9 digits of `digitos` padded on the right with `enchimento`.
uint32_t Limite(std::string_view digitos, char enchimento) {
  // Digits past the ninth are ignored and missing ones are filled, so "4011" gives 401100000 with
  // '0' and 401199999 with '9'. Nine digits fit in 32 bits.
  uint32_t v = 0;
  for (int i = 0; i < kDigitosFaixa; ++i) {
    const char c = static_cast<size_t>(i) < digitos.size() ? digitos[i] : enchimento;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  return v;
}

// The run of digits at `pos` (advanced past all of them).
std::string_view Digitos(std::string_view texto, size_t& pos) {
  // The whole run is consumed, even beyond the nine digits that count, so that the caller finds a
  // '-' right after a long number.
  const size_t inicio = pos;
  while (pos < texto.size() && Digito(texto[pos])) ++pos;
  return texto.substr(inicio, pos - inicio);
}

// Turns an allocation failure into false, leaving the list's contents as they were.
bool Cresce(ListaFaixasBin& lista, size_t minimo) {
  if (lista.faixas.capacity() >= minimo) return true;
  try {
    lista.faixas.reserve(minimo);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

bool TipoValido(int tipo) { return tipo >= 0 && tipo < kNumTiposBin; }

}  // namespace

const char* NomeTipoBin(int tipo) {
  static const char* const kNomes[kNumTiposBin] = {"Credito", "Debito", "Combustivel",
                                                   "Bin Oito"};
  return TipoValido(tipo) ? kNomes[tipo] : "";
}

// ---- Operations --------------------------------------------------------------------------

void InterpretaFaixaBin(FaixaBin& faixa, std::string_view texto) {
  // A text without '-' is a prefix standing for both ends. "4011-4013" gives 401100000 to
  // 401399999, width 299999. With nothing after the '-', the upper end is 999999999.
  size_t pos = 0;
  const std::string_view p = Digitos(texto, pos);
  std::string_view q = p;
  if (pos < texto.size() && texto[pos] == '-') {
    ++pos;
    q = Digitos(texto, pos);
  }
  faixa.inferior = Limite(p, '0');
  faixa.superior = Limite(q, '9');
  faixa.largura = faixa.superior - faixa.inferior;
}

// False means a bad type or no memory. A text that does not start with a digit is skipped and
// still gives true, so a caller that needs to know whether a range went in must compare the list's
// size. The range goes at the end, which leaves a sorted list unsorted.
bool IncluiFaixaBin(int tipo, TabFaixasBin& tab, std::string_view texto, int16_t rede) {
  if (!TipoValido(tipo)) return false;
  if (texto.empty() || !Digito(texto[0])) return true;
  ListaFaixasBin& lista = tab.listas[tipo];
  if (lista.faixas.size() == lista.faixas.capacity() &&
      !Cresce(lista, lista.faixas.size() + kCrescimentoFaixas))
    return false;
  FaixaBin f;
  f.rede = rede;
  InterpretaFaixaBin(f, texto);
  lista.faixas.push_back(f);  // capacity reserved: no allocation
  return true;
}

void RemoveFaixasRede(int16_t rede, TabFaixasBin& tab) {
  for (ListaFaixasBin& lista : tab.listas)
    std::erase_if(lista.faixas, [rede](const FaixaBin& f) { return f.rede == rede; });
}

// Each list is copied on its own: when one cannot grow it keeps its former ranges, though its
// default network is already the new one, and the others are still copied. False tells that at
// least one list failed.
bool CopiaTabFaixasBin(TabFaixasBin& destino, const TabFaixasBin& origem) {
  bool ok = true;
  for (int t = 0; t < kNumTiposBin; ++t) {
    ListaFaixasBin& d = destino.listas[t];
    const ListaFaixasBin& o = origem.listas[t];
    d.redePadrao = o.redePadrao;
    if (o.faixas.empty()) {
      d.faixas.clear();
      continue;
    }
    if (d.faixas.capacity() < o.faixas.size() &&
        !Cresce(d, o.faixas.size() + kCrescimentoFaixas)) {
      ok = false;
      continue;
    }
    d.faixas.assign(o.faixas.begin(), o.faixas.end());
  }
  return ok;
}

// A tie-break for ranges of equal width and lower limit: the lower weight sorts first and so wins
// the search, which puts network 5 behind all others.
int PesoRedeFaixa(int16_t rede) {
  switch (rede) {
    case 82: return 1;
    case 4:
    case 125: return 2;
    case 5: return 3;
    default: return 0;
  }
}

// Width comes first so that the most specific range wins: for key 401150000, "4011" (width 99999)
// is met before "4" (width 99999999).
bool ComparaFaixas(const FaixaBin& a, const FaixaBin& b) {
  return std::make_tuple(a.largura, a.inferior, PesoRedeFaixa(a.rede)) <
         std::make_tuple(b.largura, b.inferior, PesoRedeFaixa(b.rede));
}

bool ComparaFaixasEmv(const FaixaBin& a, const FaixaBin& b) {
  // Among ranges of one width, network 125's come before every other network's; the
  // rest of the order is ComparaFaixas's. As one key this stays a strict weak order.
  const int a125 = a.rede == 125 ? 0 : 1, b125 = b.rede == 125 ? 0 : 1;
  return std::make_tuple(a.largura, a125, a.inferior, PesoRedeFaixa(a.rede)) <
         std::make_tuple(b.largura, b125, b.inferior, PesoRedeFaixa(b.rede));
}

// The stable sort keeps ranges that compare equal in insertion order, so the one included first is
// the one found.
void OrdenaTabFaixasBin(TabFaixasBin& tab, bool emv) {
  for (ListaFaixasBin& lista : tab.listas)
    std::stable_sort(lista.faixas.begin(), lista.faixas.end(),
                     emv ? &ComparaFaixasEmv : &ComparaFaixas);
}

void LimpaTabFaixasBin(TabFaixasBin& tab) {
  for (ListaFaixasBin& lista : tab.listas) {
    // The swap gives the memory back; clear() would keep the capacity.
    std::vector<FaixaBin>().swap(lista.faixas);
    lista.redePadrao = kRedeSemPadrao;
  }
}

// The key is not padded, unlike the range limits, so the two are on the same scale only when the
// card starts with nine digits.
uint32_t ChaveCartao(std::string_view cartao) {
  uint32_t v = 0;
  for (size_t i = 0; i < cartao.size() && i < static_cast<size_t>(kDigitosFaixa); ++i) {
    if (!Digito(cartao[i])) break;
    v = v * 10 + static_cast<uint32_t>(cartao[i] - '0');
  }
  return v;
}

// Both limits are inclusive. The returned pointer leads into the table's own list, so it holds
// only while that table is alive and unchanged.
ResultadoProcuraFaixa ProcuraFaixaBinSemTrace(int tipo, uint32_t chave, const TabFaixasBin& tab) {
  ResultadoProcuraFaixa r;
  if (!TipoValido(tipo)) return r;
  for (const FaixaBin& f : tab.listas[tipo].faixas) {
    if (f.inferior <= chave && chave <= f.superior) {
      r.rede = f.rede;
      r.faixa = &f;
      break;
    }
  }
  return r;
}

// ---- Published tables ------------------------------------------------------------------

TabelaFaixasPublicada::TabelaFaixasPublicada() : tab_(std::make_shared<const TabFaixasBin>()) {}

std::shared_ptr<const TabFaixasBin> TabelaFaixasPublicada::Le() const {
  std::lock_guard<std::mutex> g(mutex_);
  return tab_;
}

void TabelaFaixasPublicada::Publica(std::shared_ptr<const TabFaixasBin> nova) {
  // An empty table stands in for null, so readers can use what Le returns without a test.
  if (!nova) nova = std::make_shared<const TabFaixasBin>();
  std::shared_ptr<const TabFaixasBin> antiga;
  {
    std::lock_guard<std::mutex> g(mutex_);
    antiga = std::move(tab_);
    tab_ = std::move(nova);
  }
  // `antiga` goes here, outside the lock, unless a reader still holds it.
}

// ---- tabrot.bin --------------------------------------------------------------------------

int InterpretaTabRot(std::span<const uint8_t> arq, TabFaixasBin& tab) {
  // A file holding nothing beyond the header is refused too.
  if (arq.size() <= kTamCabecalhoTabRot) return kTabRotCurto;
  if (wire::LeU16(arq, 0) != 1) return kTabRotVersao;
  const int16_t grupos = wire::LeI16(arq, 2);
  if (grupos < 0) return kTabRotGruposNegativo;

  bool aplicou = false;
  size_t pos = kTamCabecalhoTabRot;
  for (int g = 0; g < grupos; ++g) {
    // `pos` does not pass the file's size, because it advances only after a size check; the
    // unsigned subtraction therefore cannot wrap.
    if (arq.size() - pos < kTamGrupoTabRot) return kTabRotTruncado;
    int16_t rede = wire::LeI16(arq, pos + kPosRedeGrupoTabRot);
    const int8_t tipo = static_cast<int8_t>(arq[pos + kPosTipoGrupoTabRot]);
    const int16_t registros = wire::LeI16(arq, pos + kPosQtdGrupoTabRot);
    if (registros < 0) return kTabRotTruncado;
    pos += kTamGrupoTabRot;
    // An out-of-range network does not drop the group: its ranges go in under the replacement
    // number.
    if (rede < 1 || rede > 203) rede = kRedeFaixaInvalida;

    // Negative types set a list's default network: -1 is list 0, -2 list 1 and -3 list 2.
    if (tipo >= -3 && tipo <= -1) {
      tab.listas[-tipo - 1].redePadrao = rede;
      aplicou = true;
    }
    // Records are stepped over even for types that hold no ranges, to reach the next group. A
    // truncated file ends the load with what was already applied left in the table.
    for (int r = 0; r < registros; ++r) {
      if (arq.size() - pos < kTamRegistroTabRot) return kTabRotTruncado;
      const std::span<const uint8_t> reg = arq.subspan(pos, kTamRegistroTabRot);
      pos += kTamRegistroTabRot;
      if (tipo < 1 || tipo > 3) continue;
      const auto fim = std::find(reg.begin(), reg.end(), uint8_t{0});
      if (fim == reg.end()) continue;  // no NUL: not a range text
      const std::string_view texto(reinterpret_cast<const char*>(reg.data()),
                                   static_cast<size_t>(fim - reg.begin()));
      const size_t antes = tab.listas[tipo - 1].faixas.size();
      IncluiFaixaBin(tipo - 1, tab, texto, rede);
      if (tab.listas[tipo - 1].faixas.size() > antes) aplicou = true;
    }
  }
  return aplicou ? kTabRotOk : kTabRotNadaAplicado;
}

// Ranges are added to what the table already holds, and neither clearing nor sorting is done here.
// An empty company selects the installation's file; a company code is checked before it becomes
// part of a file name.
int CarregaTabRot(TabFaixasBin& tab, std::string_view empresa, bool habilitaBinsPorEmpresa) {
  if (!habilitaBinsPorEmpresa) return kTabRotDesabilitado;
  std::string nome = kArqTabRot;
  if (!empresa.empty()) {
    if (!CodigoEmpresaValido(empresa)) return kTabRotSemArquivo;
    char buf[96];
    std::snprintf(buf, sizeof buf, kArqTabRotEmpresa, std::string(empresa).c_str());
    nome = buf;
  }
  std::vector<uint8_t> dados;
  const int r = LeArquivoBinario(nome, SIZE_MAX, dados);
  if (r == 2) return kTabRotSemArquivo;
  if (r == -2) return kTabRotSemMemoria;
  if (r != 0) return kTabRotLeituraCurta;
  return InterpretaTabRot(dados, tab);
}

// ---- Module capabilities -----------------------------------------------------------------

uint32_t InterpretaFlagsModulo(std::string_view texto) {
  // Each number from 1 to 5 sets bit number-1 when the non-digit that ends it is reached: "1,3;"
  // gives 1 + 4 = 5. Other numbers are ignored.
  uint32_t flags = 0;
  long numero = 0;
  bool temNumero = false;
  for (char c : texto) {
    if (Digito(c)) {
      // Growth stops once the value reaches 1000000, which avoids overflow on long digit runs and
      // still leaves it outside 1 to 5.
      if (numero < 1000000) numero = numero * 10 + (c - '0');
      temNumero = true;
      continue;
    }
    if (temNumero && numero >= 1 && numero <= 5) flags |= 1u << (numero - 1);
    numero = 0;
    temNumero = false;
  }
  return flags;
}

namespace {
// Guards the index into the flag array: other module numbers are ignored on writes and read as no
// flags.
bool ModuloDasFlags(int modulo) { return modulo >= 1 && modulo <= 249; }
}  // namespace

void FlagsModulo::Le(int modulo, std::string_view texto) {
  if (ModuloDasFlags(modulo)) flags_[modulo].store(InterpretaFlagsModulo(texto));
}
// True when at least one of the asked bits is set, not necessarily all.
bool FlagsModulo::Testa(int modulo, uint32_t bits) const {
  return ModuloDasFlags(modulo) && (flags_[modulo].load() & bits) != 0;
}
void FlagsModulo::Liga(int modulo, uint32_t bits) {
  // The atomic OR keeps bits that another thread sets at the same moment; a separate load and
  // store could lose them.
  if (ModuloDasFlags(modulo)) flags_[modulo].fetch_or(bits);
}
void FlagsModulo::Zera(int modulo) {
  if (ModuloDasFlags(modulo)) flags_[modulo].store(0);
}
void FlagsModulo::ZeraTodas() {
  for (auto& f : flags_) f.store(0);
}
uint32_t FlagsModulo::Valor(int modulo) const {
  return ModuloDasFlags(modulo) ? flags_[modulo].load() : 0;
}

// ---- Dumps -------------------------------------------------------------------------------

std::string TextoDumpFaixasBin(const TabFaixasBin& tab, std::string_view rotulo, int hora,
                               int minuto, int segundo, std::string_view fimLinha) {
  // The label is cut to 8 characters, and an empty one prints as eight asterisks.
  const std::string nome = rotulo.empty() ? std::string(8, '*') : std::string(rotulo.substr(0, 8));
  std::string texto;
  char linha[160];
  for (int t = 0; t < kNumTiposBin; ++t) {
    const ListaFaixasBin& lista = tab.listas[t];
    std::snprintf(linha, sizeof linha, "--- %s: %02d:%02d:%02d %s (%d) ---", nome.c_str(), hora,
                  minuto, segundo, NomeTipoBin(t), static_cast<int>(lista.faixas.size()));
    texto.append(linha).append(fimLinha);
    for (const FaixaBin& f : lista.faixas) {
      std::snprintf(linha, sizeof linha, "%07u-%07u(%6d)>%03d", f.inferior, f.superior,
                    static_cast<int>(f.largura), f.rede);
      texto.append(linha).append(fimLinha);
    }
  }
  texto.append(fimLinha);
  return texto;
}

// Returns 0 when read, 2 when the file cannot be opened for whatever reason, -2 without memory and
// -3 on a read error, in which case `dados` keeps the blocks already read.
int LeArquivoBinario(std::string_view nome, size_t limite, std::vector<uint8_t>& dados) {
  dados.clear();
  ArquivoAberto f;
  if (AbreArquivo(nome, ABRE_EXISTENTE | ABRE_SO_LEITURA, f.Endereco()) != 0) return 2;
  char bloco[16384];
  while (dados.size() < limite) {
    // Asking for no more than what remains keeps the result within `limite`; a longer file is cut
    // there and still returns 0.
    const ULONG pedir = static_cast<ULONG>(std::min(sizeof bloco, limite - dados.size()));
    ULONG lidos = 0;
    if (DosRead(f.get(), bloco, pedir, &lidos) != 0) return -3;
    if (lidos == 0) break;
    try {
      dados.insert(dados.end(), bloco, bloco + lidos);
    } catch (const std::bad_alloc&) {
      dados.clear();
      return -2;
    }
  }
  return 0;
}
