#include "basico/envelope.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "basico/cripto.h"
#include "basico/os2/perfil.h"

namespace {

// ---- Cipher values --------------------------------------------------------------------

constexpr size_t kTamTextoChave = 16;

struct ValoresEnvelope {
  uint8_t texto[kTamTextoChave];  // key text, replaces bytes 4-19 of the working key
  uint32_t valorInicial;          // leads the work buffer of the key derivation
  uint8_t mascara;                // XORed into every byte of the derived key
  uint8_t embA;                   // plain scramble: c = ((p ^ A) + B) ^ r
  uint8_t embB;
  uint8_t modulo;  // permutation stride: b[m] mod M + 1, M >= 1
};

// Built-in values, shared with the terminals. A and B are chosen so that the scramble
// amounts to an XOR with a byte whose top bit is set (see ParEmbaralhaSeguro).
constexpr ValoresEnvelope kValoresPadrao = {
    {'Z', 'e', 'l', 't', 'o', 'E', 'n', 'v', 'P', 'd', 'v', '#', '2', '0', '0', '4'},
    0x7E3A91C5u,
    0x6B,
    0x5C,
    0x80,
    7,
};

// Written only by CarregaChaveEnvelope, before the threads that read it start.
ValoresEnvelope g_valores = kValoresPadrao;

// The plain-message test below accepts only ASCII header bytes. Unscrambling a genuine
// plain header turns each byte into ((p ^ previous) - B) ^ A; with B 00 or 80 and the top
// bits of A and B different that is p ^ previous ^ (A ^ B) with the top bit set, so no
// unscrambled byte of an ASCII field is ASCII and a plain message never reads as
// scrambled. The same holds the other way: a scrambled plain header alternates the top
// bit across its code field, so it never looks plain either.
constexpr bool ParEmbaralhaSeguro(uint8_t a, uint8_t b) {
  return (b & 0x7F) == 0 && ((a ^ b) & 0x80) != 0;
}
static_assert(ParEmbaralhaSeguro(kValoresPadrao.embA, kValoresPadrao.embB));

// ---- Layout ---------------------------------------------------------------------------

constexpr char kMarcaEnvelope[] = "[Zelto-";  // followed by the digit and "]"
constexpr size_t kTamMarcaEnvelope = 7;
constexpr size_t kPosDigito = 7;
constexpr size_t kPosFecho = 8;
constexpr size_t kTamCrcPar = 4;
constexpr char kPrefixoCripExt[] = "[CripExt=2]";
constexpr char kCampoCripExt[] = "CripExt=";
constexpr size_t kTamCampoCripExt = 8;

constexpr size_t kTamPrimeiraSecao = 34;  // CRC pair + 30-byte header, inside a block
constexpr size_t kTamBlocoDes = 8;
constexpr size_t kTamGrupoModo2 = 12;

// Header fields read here (the full format belongs to the terminal manager).
constexpr size_t kPosVersao = 0;
constexpr size_t kPosClasse = 2;
constexpr size_t kPosFuncao = 3;
constexpr size_t kPosTerminal = 4;
constexpr size_t kPosTerminal0400 = 18;
constexpr size_t kPosTamDados = 28;
constexpr size_t kPosDados = 30;
constexpr size_t kTamCodigo = 8;
constexpr uint16_t kVersao0400 = 0x400;
constexpr uint8_t kFuncaoConsultaCartao = 21;
constexpr size_t kDadosMinimoEnvelope1 = 32;
constexpr size_t kDadosMinimoCripExt = 10;

inline uint16_t LeU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline void GravaU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v & 0xFF);
  p[1] = static_cast<uint8_t>(v >> 8);
}

// Wipes a local key on every way out.
template <size_t N>
struct ChaveLocal {
  uint8_t b[N] = {};
  ~ChaveLocal() { ApagaMemoria(b, N); }
};

// ---- Plain header ---------------------------------------------------------------------

constexpr bool ByteCodigoPlano(uint8_t c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ';
}

// A terminal code of letters, digits and blanks; a leading '?' (fill from the IP tables)
// counts too, since terminals send it plain.
bool CodigoTerminalPlano(const uint8_t* codigo) {
  if (!ByteCodigoPlano(codigo[0]) && codigo[0] != '?') return false;
  for (size_t i = 1; i < kTamCodigo; ++i)
    if (!ByteCodigoPlano(codigo[i])) return false;
  return true;
}

// `VerificaCabecalhoPlano`: the terminal code, where the version's layout keeps it, is
// plain text. Needs 30 bytes.
bool VerificaCabecalhoPlano(const uint8_t* msg) {
  const uint16_t versao = LeU16(msg + kPosVersao);
  return CodigoTerminalPlano(msg + (versao < kVersao0400 ? kPosTerminal : kPosTerminal0400));
}

// ---- CRC pair -------------------------------------------------------------------------

// Block = CRC pair + message; the pair covers the two halves of the message.
void CalculaCrcPar(const uint8_t* bloco, size_t tamBloco, uint16_t& a, uint16_t& b) {
  const uint8_t* msg = bloco + kTamCrcPar;
  const size_t n = tamBloco - kTamCrcPar;
  a = CalculaCrc16(msg, n / 2);
  b = CalculaCrc16(msg + n / 2, n - n / 2);
}

void GravaCrcEnvelope(uint8_t* bloco, size_t tamBloco) {
  uint16_t a, b;
  CalculaCrcPar(bloco, tamBloco, a, b);
  GravaU16(bloco, a);
  GravaU16(bloco + 2, b);
}

bool ConfereCrcEnvelope(const uint8_t* bloco, size_t tamBloco) {
  uint16_t a, b;
  CalculaCrcPar(bloco, tamBloco, a, b);
  return LeU16(bloco) == a && LeU16(bloco + 2) == b;
}

// ---- Block ciphers --------------------------------------------------------------------

inline void Des(int direcao, uint8_t* p, const uint8_t* chave) {
  CifraBlocoDes(direcao, p, chave, p);
}
inline int Oposta(int direcao) { return direcao == kDesCifra ? kDesDecifra : kDesCifra; }

// Mode '1' walks the body's whole blocks with the key window at 0, 4, ..., 16; after the
// fifth block the window returns to 0, the direction flips and the key is refreshed.
struct PassoModo1 {
  int direcao;
  size_t janela = 0;
  void Avanca(uint8_t* chave) {
    janela += 4;
    if (janela > 16) {
      janela = 0;
      direcao = Oposta(direcao);
      RenovaChaveEnvelope(chave);
    }
  }
};

// Mode '2': windows 0, 4, 8 per group; after the third group back to 0 and refreshed.
// The direction flips with every group.
struct PassoModo2 {
  int direcao;
  size_t janela = 0;
  void Avanca(uint8_t* chave) {
    direcao = Oposta(direcao);
    janela += 4;
    if (janela > 8) {
      janela = 0;
      RenovaChaveEnvelope(chave);
    }
  }
};

// Block of L >= 34 bytes. Steps common to both modes: derive the key from the block as
// it stands, scramble the first section, permute the body.
void PreparaBloco(uint8_t* bloco, size_t tam, uint8_t* chave) {
  GeraChaveEnvelope(chave, bloco, tam);
  EmbaralhaBytes(bloco, kTamPrimeiraSecao);
  PermutaBytes(bloco + kTamPrimeiraSecao, tam - kTamPrimeiraSecao);
}

// Undoes the outer permutation and the first-section scramble, then derives the key.
void AbreBloco(uint8_t* bloco, size_t tam, uint8_t* chave) {
  PermutaBytes(bloco, tam);
  DesembaralhaBytes(bloco, kTamPrimeiraSecao);
  GeraChaveEnvelope(chave, bloco, tam);
}

// Short body: neither DES nor the outer permutation ran.
void AbreBlocoCurto(uint8_t* bloco, size_t tam) {
  PermutaBytes(bloco + kTamPrimeiraSecao, tam - kTamPrimeiraSecao);
  DesembaralhaBytes(bloco, kTamPrimeiraSecao);
}

void CifraBlocosModo1(uint8_t* bloco, size_t tam) {
  ChaveLocal<kTamChaveEnvelope> k;
  PreparaBloco(bloco, tam, k.b);
  ChaveLocal<kTamBlocoDes> cauda;
  std::memcpy(cauda.b, k.b + 16, kTamBlocoDes);
  uint8_t* corpo = bloco + kTamPrimeiraSecao;
  const size_t tamCorpo = tam - kTamPrimeiraSecao;
  if (tamCorpo < kTamBlocoDes) return;
  PassoModo1 passo{kDesCifra};
  for (size_t pos = 0; pos + kTamBlocoDes <= tamCorpo; pos += kTamBlocoDes) {
    Des(passo.direcao, corpo + pos, k.b + passo.janela);
    passo.Avanca(k.b);
  }
  if (tamCorpo % kTamBlocoDes != 0) Des(kDesCifra, bloco + tam - kTamBlocoDes, cauda.b);
  PermutaBytes(bloco, tam);
}

void DecifraBlocosModo1(uint8_t* bloco, size_t tam) {
  const size_t tamCorpo = tam - kTamPrimeiraSecao;
  if (tamCorpo < kTamBlocoDes) {
    AbreBlocoCurto(bloco, tam);
    return;
  }
  ChaveLocal<kTamChaveEnvelope> k;
  AbreBloco(bloco, tam, k.b);
  uint8_t* corpo = bloco + kTamPrimeiraSecao;
  if (tamCorpo % kTamBlocoDes != 0) Des(kDesDecifra, bloco + tam - kTamBlocoDes, k.b + 16);
  PassoModo1 passo{kDesDecifra};
  for (size_t pos = 0; pos + kTamBlocoDes <= tamCorpo; pos += kTamBlocoDes) {
    Des(passo.direcao, corpo + pos, k.b + passo.janela);
    passo.Avanca(k.b);
  }
  PermutaBytes(corpo, tamCorpo);
}

void CifraBlocosModo2(uint8_t* bloco, size_t tam) {
  ChaveLocal<kTamChaveEnvelope> k;
  PreparaBloco(bloco, tam, k.b);
  ChaveLocal<kTamChaveEnvelope> salva;
  std::memcpy(salva.b, k.b, kTamChaveEnvelope);
  uint8_t* corpo = bloco + kTamPrimeiraSecao;
  const size_t tamCorpo = tam - kTamPrimeiraSecao;
  if (tamCorpo < kTamGrupoModo2) return;
  PassoModo2 passo{kDesCifra};
  for (size_t pos = 0; pos + kTamGrupoModo2 <= tamCorpo; pos += kTamGrupoModo2) {
    uint8_t* g = corpo + pos;
    Des(passo.direcao, g, k.b + passo.janela);
    Des(Oposta(passo.direcao), g + 2, k.b + passo.janela + 4);
    Des(passo.direcao, g + 4, k.b + passo.janela + 8);
    passo.Avanca(k.b);
  }
  if (tamCorpo % kTamGrupoModo2 != 0) {
    uint8_t* g = bloco + tam - kTamGrupoModo2;
    Des(kDesCifra, g, salva.b);
    Des(kDesDecifra, g + 2, salva.b + 8);
    Des(kDesCifra, g + 4, salva.b + 16);
  }
  PermutaBytes(bloco, tam);
}

void DecifraBlocosModo2(uint8_t* bloco, size_t tam) {
  const size_t tamCorpo = tam - kTamPrimeiraSecao;
  if (tamCorpo < kTamGrupoModo2) {
    AbreBlocoCurto(bloco, tam);
    return;
  }
  ChaveLocal<kTamChaveEnvelope> k;
  AbreBloco(bloco, tam, k.b);
  uint8_t* corpo = bloco + kTamPrimeiraSecao;
  if (tamCorpo % kTamGrupoModo2 != 0) {
    uint8_t* g = bloco + tam - kTamGrupoModo2;
    Des(kDesDecifra, g + 4, k.b + 16);
    Des(kDesCifra, g + 2, k.b + 8);
    Des(kDesDecifra, g, k.b);
  }
  PassoModo2 passo{kDesDecifra};
  for (size_t pos = 0; pos + kTamGrupoModo2 <= tamCorpo; pos += kTamGrupoModo2) {
    uint8_t* g = corpo + pos;
    Des(passo.direcao, g + 4, k.b + passo.janela + 8);
    Des(Oposta(passo.direcao), g + 2, k.b + passo.janela + 4);
    Des(passo.direcao, g, k.b + passo.janela);
    passo.Avanca(k.b);
  }
  PermutaBytes(corpo, tamCorpo);
}

// ---- Receive side ---------------------------------------------------------------------

// `RemoveEnvelope` for a message of at least 30 bytes: the plain message's length (now at
// the start of msg) and its form, or kEnvelopeDanificado.
long RemoveEnvelope(uint8_t* msg, size_t n, ModoResposta& modo) {
  if (std::memcmp(msg, kMarcaEnvelope, kTamMarcaEnvelope) != 0) {
    if (!VerificaCabecalhoPlano(msg)) {
      DesembaralhaBytes(msg, n);
      modo = kModoEmbaralhado;
      return static_cast<long>(n);
    }
    // Looks plain: still scrambled when its unscrambled header looks plain too. The
    // header's unscrambled bytes depend on the header alone, so try on a copy.
    uint8_t cab[kTamMinimoEnvelope];
    std::memcpy(cab, msg, sizeof cab);
    DesembaralhaBytes(cab, sizeof cab);
    if (VerificaCabecalhoPlano(cab)) {
      DesembaralhaBytes(msg, n);
      modo = kModoEmbaralhado;
    } else {
      modo = kModoPlano;
    }
    ApagaMemoria(cab, sizeof cab);
    return static_cast<long>(n);
  }

  switch (msg[kPosDigito]) {
    case '0': modo = kModoEnvelope0; break;
    case '1': modo = kModoEnvelope1; break;
    case '2': modo = kModoEnvelope2; break;
    default: return kEnvelopeDanificado;
  }
  const auto* fecho = static_cast<const uint8_t*>(std::memchr(msg + kPosFecho, ']', n - kPosFecho));
  if (fecho == nullptr) return kEnvelopeDanificado;
  const size_t inicio = static_cast<size_t>(fecho - msg) + 1;
  uint8_t* bloco = msg + inicio;
  const size_t tamBloco = n - inicio;
  if (tamBloco < kTamCrcPar) return kEnvelopeDanificado;
  if (modo != kModoEnvelope0) {
    if (tamBloco < kTamPrimeiraSecao) return kEnvelopeDanificado;
    if (modo == kModoEnvelope1)
      DecifraBlocosModo1(bloco, tamBloco);
    else
      DecifraBlocosModo2(bloco, tamBloco);
  }
  if (!ConfereCrcEnvelope(bloco, tamBloco)) return kEnvelopeDanificado;
  const size_t tamMsg = tamBloco - kTamCrcPar;
  std::memmove(msg, bloco + kTamCrcPar, tamMsg);
  return static_cast<long>(tamMsg);
}

// A terminal-open request whose data holds a field beginning "CripExt=". The walk stops
// when fewer than 10 data bytes remain.
bool PedeCripExt(const uint8_t* msg, size_t n) {
  if (LeU16(msg + kPosVersao) >= kVersao0400) return false;
  if (msg[kPosClasse] != 1 || msg[kPosFuncao] != 1) return false;
  const size_t tamDados = LeU16(msg + kPosTamDados);
  if (tamDados < kDadosMinimoCripExt) return false;
  size_t resto = std::min(tamDados, n - kPosDados);
  const uint8_t* campo = msg + kPosDados;
  while (resto >= kDadosMinimoCripExt) {
    if (std::memcmp(campo, kCampoCripExt, kTamCampoCripExt) == 0) return true;
    const auto* fim = static_cast<const uint8_t*>(std::memchr(campo, 0, resto));
    if (fim == nullptr) break;
    const size_t passo = static_cast<size_t>(fim - campo) + 1;
    campo += passo;
    resto -= passo;
  }
  return false;
}

// ---- Settings -------------------------------------------------------------------------

int ValorHexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// 1 to `digitos` hex digits and nothing else.
bool LeHexa(const std::string& texto, size_t digitos, uint32_t& valor) {
  if (texto.empty() || texto.size() > digitos) return false;
  uint32_t v = 0;
  for (char c : texto) {
    const int d = ValorHexa(c);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  valor = v;
  return true;
}

bool LeDecimal(const std::string& texto, uint32_t maximo, uint32_t& valor) {
  if (texto.empty() || texto.size() > 3) return false;
  uint32_t v = 0;
  for (char c : texto) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v > maximo) return false;
  valor = v;
  return true;
}

// Wipes a value read from the settings file when it goes.
struct TextoLido {
  std::string s;
  explicit TextoLido(const char* chave)
      : s(PerfilLeString(kArqEnvelopeIni, kSecaoEnvelopeIni, chave, "")) {}
  ~TextoLido() {
    if (!s.empty()) ApagaMemoria(s.data(), s.size());
  }
};

}  // namespace

// ---- Shared steps ---------------------------------------------------------------------

void EmbaralhaBytes(uint8_t* p, size_t n) {
  const uint8_t a = g_valores.embA, b = g_valores.embB;
  uint8_t r = 0;
  for (size_t i = 0; i < n; ++i) {
    const auto c = static_cast<uint8_t>(static_cast<uint8_t>((p[i] ^ a) + b) ^ r);
    p[i] = c;
    r = c;
  }
}

void DesembaralhaBytes(uint8_t* p, size_t n) {
  const uint8_t a = g_valores.embA, b = g_valores.embB;
  uint8_t r = 0;
  for (size_t i = 0; i < n; ++i) {
    const uint8_t c = p[i];
    p[i] = static_cast<uint8_t>(static_cast<uint8_t>((c ^ r) - b) ^ a);
    r = c;
  }
}

void PermutaBytes(uint8_t* b, size_t n) {
  if (n <= 4) return;
  const size_t m = (n - 1) / 2;
  const size_t s = b[m] % g_valores.modulo + 1;
  for (size_t a = 1; a < m; a += s) std::swap(b[a], b[n - a]);
}

int GeraChaveEnvelope(uint8_t chave[kTamChaveEnvelope], const uint8_t* bloco, size_t tamanho) {
  if (bloco == nullptr || tamanho < kTamBaseChaveEnvelope) return -1;
  constexpr size_t kValores = kTamChaveEnvelope / 2;
  constexpr size_t kInicio = 4 + kTamBaseChaveEnvelope;
  uint8_t trabalho[kInicio + kTamChaveEnvelope];
  const uint32_t v = g_valores.valorInicial;
  for (size_t i = 0; i < 4; ++i) trabalho[i] = static_cast<uint8_t>(v >> (8 * i));
  std::memcpy(trabalho + 4, bloco, kTamBaseChaveEnvelope);
  for (size_t i = 0; i < kValores; ++i) {
    const size_t fim = kInicio + 2 * i;
    GravaU16(trabalho + fim, CalculaCrc16(trabalho, fim));
  }
  for (size_t i = 0; i < kTamChaveEnvelope; ++i)
    chave[i] = trabalho[kInicio + i] ^ g_valores.mascara;
  ApagaMemoria(trabalho, sizeof trabalho);
  return 0;
}

void RenovaChaveEnvelope(uint8_t chave[kTamChaveEnvelope]) {
  std::memcpy(chave + 4, g_valores.texto, kTamTextoChave);
}

int AplicaModoEnvelope(uint8_t* msg, size_t tamanho, size_t capacidade, ModoResposta modo) {
  if (tamanho < kTamMinimoEnvelope) return static_cast<int>(tamanho);
  if (msg == nullptr || tamanho > kTamMaximoEnvelope || capacidade < tamanho)
    return kEnvelopeSemEspaco;
  if ((modo & kBitEnvelope) == 0) {
    if (modo != kModoPlano) EmbaralhaBytes(msg, tamanho);
    return static_cast<int>(tamanho);
  }
  if (capacidade - tamanho < kTamPrefixoEnvelope) return kEnvelopeSemEspaco;
  const char digito = modo == kModoEnvelope0 ? '0' : modo == kModoEnvelope2 ? '2' : '1';
  std::memmove(msg + kTamPrefixoEnvelope, msg, tamanho);
  std::memcpy(msg, kMarcaEnvelope, kTamMarcaEnvelope);
  msg[kPosDigito] = static_cast<uint8_t>(digito);
  msg[kPosFecho] = ']';
  uint8_t* bloco = msg + kPosFecho + 1;
  const size_t tamBloco = tamanho + kTamCrcPar;
  GravaCrcEnvelope(bloco, tamBloco);
  if (digito == '1') CifraBlocosModo1(bloco, tamBloco);
  if (digito == '2') CifraBlocosModo2(bloco, tamBloco);
  return static_cast<int>(tamanho + kTamPrefixoEnvelope);
}

// ---- The two sides --------------------------------------------------------------------

int DecifraMensagemPdv(uint8_t* msg, size_t tamanho, ModoResposta* modo) {
  if (tamanho < kTamMinimoEnvelope) return static_cast<int>(tamanho);
  ModoResposta descartado;
  ModoResposta& saida = modo != nullptr ? *modo : descartado;
  saida = kModoEmbaralhado;
  if (msg == nullptr || tamanho > kTamMaximoEnvelope) return kEnvelopeDanificado;

  ModoResposta achado = kModoEmbaralhado;
  const long r = RemoveEnvelope(msg, tamanho, achado);
  if (r < static_cast<long>(kTamMinimoEnvelope)) return static_cast<int>(r);
  saida = PedeCripExt(msg, static_cast<size_t>(r)) ? kModoCripExt : achado;
  return static_cast<int>(r);
}

int CifraMensagemPdv(uint8_t* msg, size_t tamanho, size_t capacidade, ModoResposta modo) {
  if (tamanho < kTamMinimoEnvelope) return static_cast<int>(tamanho);
  if (msg == nullptr || tamanho > kTamMaximoEnvelope || capacidade < tamanho)
    return kEnvelopeSemEspaco;
  if ((modo & kBitCripExt) != 0) {
    if (capacidade - tamanho < kTamPrefixoCripExt) return kEnvelopeSemEspaco;
    std::memmove(msg + kTamPrefixoCripExt, msg, tamanho);
    std::memcpy(msg, kPrefixoCripExt, kTamPrefixoCripExt);
    EmbaralhaBytes(msg, tamanho + kTamPrefixoCripExt);
    return static_cast<int>(tamanho + kTamPrefixoCripExt);
  }
  if ((modo & kBitEnvelope) != 0) {
    const bool curta = LeU16(msg + kPosVersao) < kVersao0400 &&
                       (msg[kPosFuncao] == kFuncaoConsultaCartao ||
                        LeU16(msg + kPosTamDados) < kDadosMinimoEnvelope1);
    modo = (curta || modo == kModoEnvelope0) ? kModoEnvelope0 : kModoEnvelope1;
  }
  return AplicaModoEnvelope(msg, tamanho, capacidade, modo);
}

// ---- Settings -------------------------------------------------------------------------

int CarregaChaveEnvelope() {
  ValoresEnvelope v = kValoresPadrao;
  bool configurado = false;
  bool valido = true;

  {
    TextoLido t("ChaveEnvelope");
    if (!t.s.empty()) {
      configurado = true;
      if (t.s.size() == kTamTextoChave)
        std::memcpy(v.texto, t.s.data(), kTamTextoChave);
      else
        valido = false;
    }
  }
  struct Numero {
    const char* chave;
    size_t digitos;  // hex digits; 0: decimal 1-255
    uint32_t ValoresEnvelope::*campo32;
    uint8_t ValoresEnvelope::*campo8;
  };
  const Numero numeros[] = {
      {"ValorInicialChave", 8, &ValoresEnvelope::valorInicial, nullptr},
      {"MascaraChave", 2, nullptr, &ValoresEnvelope::mascara},
      {"ConstanteEmbaralhaA", 2, nullptr, &ValoresEnvelope::embA},
      {"ConstanteEmbaralhaB", 2, nullptr, &ValoresEnvelope::embB},
      {"ModuloPermutacao", 0, nullptr, &ValoresEnvelope::modulo},
  };
  for (const Numero& n : numeros) {
    TextoLido t(n.chave);
    if (t.s.empty()) continue;
    configurado = true;
    uint32_t x = 0;
    const bool ok = n.digitos != 0 ? LeHexa(t.s, n.digitos, x) : LeDecimal(t.s, 255, x) && x >= 1;
    if (!ok) {
      valido = false;
      continue;
    }
    if (n.campo32 != nullptr)
      v.*n.campo32 = x;
    else
      v.*n.campo8 = static_cast<uint8_t>(x);
    x = 0;
  }

  int resultado = configurado ? kChaveEnvelopeConfigurada : kChaveEnvelopePadrao;
  if (!valido)
    resultado = kChaveEnvelopeInvalida;
  else if (!ParEmbaralhaSeguro(v.embA, v.embB))
    resultado = kChaveEnvelopeInsegura;
  g_valores = resultado < 0 ? kValoresPadrao : v;
  ApagaMemoria(&v, sizeof v);
  return resultado;
}
