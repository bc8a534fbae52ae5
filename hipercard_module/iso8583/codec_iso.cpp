/*
 * Builds ISO 8583 text messages into a caller's buffer and takes received ones apart, both driven
 * by the element dictionary. To build, Inicia lays down the message type and a zeroed bitmap, the
 * secondary bitmap is reserved if needed, elements are appended in order, and MontaBitmap finally
 * writes the marked bits as hexadecimal text. To read, the header step decodes the bitmaps and the
 * element step walks them, recording positions in the original text instead of copying values. The
 * converters at the end serve both directions.
 */
#include "hipercard_module/iso8583/codec_iso.h"

#include <algorithm>
#include <cstring>

#include "basico/console.h"

namespace {

constexpr char kHexa[] = "0123456789ABCDEF";
constexpr char kEot = 0x04;
constexpr size_t kMaxCartaoTrilha = 19;

// Elements that carry card data: their values never reach the console.
constexpr bool CampoSigiloso(int campo) {
  return campo == 2 || campo == 14 || campo == 35 || campo == 36 || campo == 45 ||
         campo == 52 || campo == 53;
}

// For a sensitive element only the message text is passed on, with length 0 and no data. Other
// values are capped at 65535 characters because the length travels in 16 bits.
void MostraErroCampo(const char* texto, int campo, std::string_view valor) {
  if (CampoSigiloso(campo)) {
    MostraErroConsistencia(texto, 0, nullptr);
    return;
  }
  size_t n = std::min<size_t>(valor.size(), 0xFFFF);
  MostraErroConsistencia(texto, static_cast<uint16_t>(n), valor.data());
}

bool Digito(char c) { return c >= '0' && c <= '9'; }
bool Letra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// An empty value passes for every content kind, and kinds without a rule of their own accept
// anything.
bool CaracteresPermitidos(uint16_t conteudo, std::string_view v) {
  switch (conteudo) {
    case kConteudoNumerico:
      return std::all_of(v.begin(), v.end(),
                         [](char c) { return Digito(c) || c == '+' || c == '-'; });
    case kConteudoLetras:
      return std::all_of(v.begin(), v.end(), [](char c) { return Letra(c) || c == ' '; });
    case kConteudoAlfanumerico:
      return std::all_of(v.begin(), v.end(), [](char c) {
        return Letra(c) || Digito(c) || c == ' ' || c == '+' || c == '-';
      });
    default:
      return true;
  }
}

// Nothing is rejected here: outside 'A' to 'F' the low four bits are taken, so '7' (0x37) gives 7.
// Callers that need real digits must check them first.
uint8_t Nibble(char c) {
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return static_cast<uint8_t>(static_cast<unsigned char>(c) & 0x0F);
}

// Relies on the date and time size constants being numbered without a break between these two.
bool TamanhoDataHora(uint8_t tipo) { return tipo >= kTamanhoDataMMDD && tipo <= kTamanhoDataAAMM; }

// Lays out an element of n value characters at the write position (prefix or fill) and
// returns where the value goes, or null when it does not fit. n is within the limits.
char* AbreElemento(char* destino, const EntradaDicionarioIso& e, size_t n, char preenche,
                   bool direita) {
  size_t digitos = DigitosPrefixoIso(e);
  if (digitos != 0) {
    // The prefix is written from its last digit back: with two digits and n = 37 the '7' goes in
    // first, then the '3'; n = 5 gives "05".
    for (size_t i = digitos, v = n; i-- > 0; v /= 10) destino[i] = static_cast<char>('0' + v % 10);
    return destino + digitos;
  }
  size_t largura = MaximoCaracteresIso(e);
  // The whole width is filled first and the value laid over it later. With width 6 and "42"
  // aligned right, the value starts at offset 4 and the result is "000042".
  std::memset(destino, preenche, largura);
  return direita ? destino + (largura - n) : destino;
}

// Characters the element occupies with n value characters.
size_t LarguraElemento(const EntradaDicionarioIso& e, size_t n) {
  // Must agree with what AbreElemento lays out, since callers both reserve this width and advance
  // the message length by it.
  size_t digitos = DigitosPrefixoIso(e);
  return digitos != 0 ? digitos + n : MaximoCaracteresIso(e);
}

// Most value characters the layout can carry: the maximum, and for a variable element
// what its prefix can count.
size_t LimiteElemento(const EntradaDicionarioIso& e) {
  size_t limite = MaximoCaracteresIso(e);
  if (e.tipoTamanho == kTamanhoLlvar) limite = std::min<size_t>(limite, 99);
  if (e.tipoTamanho == kTamanhoLllvar) limite = std::min<size_t>(limite, 999);
  return limite;
}

// `CopiaTrilha`: the track as sent, without a leading ';', up to '?', EOT or the end.
std::string_view CopiaTrilha(std::string_view valor) {
  // Only one ';' is dropped: ";123=4912?" becomes "123=4912".
  if (!valor.empty() && valor.front() == ';') valor.remove_prefix(1);
  const char fins[] = {'?', kEot};
  size_t fim = valor.find_first_of(std::string_view(fins, sizeof fins));
  return fim == std::string_view::npos ? valor : valor.substr(0, fim);
}

}  // namespace

// ---- Message under construction ---------------------------------------------------------

int MensagemIso::Inicia(std::string_view mti) {
  if (mti.size() != kTamMtiIso || buf_.size() < kInicioCamposIso) return kErroIsoTamanho;
  std::memcpy(buf_.data(), mti.data(), kTamMtiIso);
  // These zeros only hold the place of the bitmap until MontaBitmap overwrites them.
  std::memset(buf_.data() + kTamMtiIso, '0', kTamTextoBitmapIso);
  tamanho_ = kInicioCamposIso;
  bitmap_.fill(0);
  secundario_ = false;
  trilha_ = DadosTrilhaIso{};
  return kIsoOk;
}

int MensagemIso::ReservaBitmapSecundario() {
  if (secundario_) return kIsoOk;
  // The secondary bitmap sits directly before the first element, so it can no longer be inserted
  // once an element has been written. A repeated call returns earlier and changes nothing.
  if (tamanho_ != kInicioCamposIso) return kErroIsoTamanho;
  char* p = Espaco(kTamTextoBitmapIso);
  if (p == nullptr) return kErroIsoTamanho;
  std::memset(p, '0', kTamTextoBitmapIso);
  tamanho_ += kTamTextoBitmapIso;
  secundario_ = true;
  MarcaCampo(1);
  return kIsoOk;
}

void MensagemIso::MarcaCampo(int campo) {
  if (campo < 1 || campo > static_cast<int>(kCamposIso)) return;
  // Element 1 is the top bit of the first byte. Element 11 gives byte 10 / 8 = 1 and shift 10 % 8
  // = 2, so mask 0x20 in the second byte.
  bitmap_[(campo - 1) / 8] |= static_cast<uint8_t>(0x80u >> ((campo - 1) % 8));
}

void MensagemIso::DesmarcaCampo(int campo) {
  if (campo < 1 || campo > static_cast<int>(kCamposIso)) return;
  bitmap_[(campo - 1) / 8] &= static_cast<uint8_t>(~(0x80u >> ((campo - 1) % 8)));
}

bool MensagemIso::CampoMarcado(int campo) const {
  if (campo < 1 || campo > static_cast<int>(kCamposIso)) return false;
  return (bitmap_[(campo - 1) / 8] & (0x80u >> ((campo - 1) % 8))) != 0;
}

void MensagemIso::DefineCodigoProcessamento(std::string_view codigo) {
  codigoProcessamento_.fill('\0');
  // One byte is held back so that the text always ends in a null; a longer code is cut.
  std::memcpy(codigoProcessamento_.data(), codigo.data(),
              std::min(codigo.size(), codigoProcessamento_.size() - 1));
}

char* MensagemIso::Espaco(size_t n) {
  // The first test keeps the subtraction from wrapping below zero. The write position is not
  // moved: the caller adds to tamanho_ once the element is written.
  if (tamanho_ > buf_.size() || n > buf_.size() - tamanho_) return nullptr;
  return buf_.data() + tamanho_;
}

// Appends one element at the write position; indice is the element number less one. The bitmap is
// not touched, so the caller marks the element itself. On an error tamanho_ stays as it was, and
// the next element would start at the same place.
int FormataCampoIso(MensagemIso& msg, std::string_view valor, size_t indice) {
  if (indice >= kCamposIso) return kErroIsoCampoIndefinido;
  const EntradaDicionarioIso& e = DicionarioIso[indice];
  if (e.tipoTamanho < kTamanhoFixo || e.tipoTamanho > kTamanhoDataAAMM) return kIsoOk;

  switch (e.tipoConteudo) {
    case kConteudoNumerico:
    case kConteudoLetras:
    case kConteudoAlfanumerico:
    case kConteudoQualquer: {
      if (!CaracteresPermitidos(e.tipoConteudo, valor)) {
        MostraErroCampo("DADOS INCONSISTENTES", e.campo, valor);
        return kErroIsoCaracteres;
      }
      // The limit is tested before the layout because a value wider than a fixed element would
      // make the right-aligned offset in AbreElemento wrap.
      char* p = valor.size() > LimiteElemento(e) ? nullptr
                                                 : msg.Espaco(LarguraElemento(e, valor.size()));
      if (p == nullptr) {
        MostraErroCampo("TAMANHO ERRADO", e.campo, valor);
        return kErroIsoTamanho;
      }
      bool numerico = e.tipoConteudo == kConteudoNumerico;
      // Numbers are aligned right over zeros, other text left over blanks.
      char* v = AbreElemento(p, e, valor.size(), numerico ? '0' : ' ', numerico);
      if (!valor.empty()) std::memcpy(v, valor.data(), valor.size());
      msg.tamanho_ += LarguraElemento(e, valor.size());
      return kIsoOk;
    }

    case kConteudoBinario: {
      if (TamanhoDataHora(e.tipoTamanho)) return kIsoOk;
      // Limits and prefix count hexadecimal characters, not bytes: the single byte 0x3F goes out
      // as "3F" with length 2.
      size_t n = valor.size() * 2;
      char* p = n > LimiteElemento(e) ? nullptr : msg.Espaco(LarguraElemento(e, n));
      if (p == nullptr) {
        MostraErroCampo("TAMANHO ERRADO", e.campo, valor);
        return kErroIsoTamanho;
      }
      char* v = AbreElemento(p, e, n, '0', true);
      for (unsigned char c : valor) {
        *v++ = kHexa[c >> 4];
        *v++ = kHexa[c & 0x0F];
      }
      msg.tamanho_ += LarguraElemento(e, n);
      return kIsoOk;
    }

    case kConteudoTrilha: {
      if (TamanhoDataHora(e.tipoTamanho)) return kIsoOk;
      std::string_view copia = CopiaTrilha(valor);
      size_t igual = copia.find('=');
      if (igual == std::string_view::npos) return kErroIsoTrilha;
      // The bound on the card number also limits the copy into t.cartao below.
      if (copia.size() > LimiteElemento(e) || igual > kMaxCartaoTrilha) {
        MostraErroCampo("TAMANHO ERRADO", e.campo, copia);
        return kErroIsoTamanho;
      }
      if (copia.size() - igual - 1 < 4) return kErroIsoTrilha;
      std::string_view validade = copia.substr(igual + 1, 4);
      // An expiry of "0000" means none was given: the track is still sent unchanged, but
      // t.validade keeps its initial value.
      bool semValidade = validade == "0000";
      char* p = msg.Espaco(LarguraElemento(e, copia.size()));
      if (p == nullptr) {
        MostraErroCampo("TAMANHO ERRADO", e.campo, copia);
        return kErroIsoTamanho;
      }
      char* v = AbreElemento(p, e, copia.size(), '0', false);
      std::memcpy(v, copia.data(), copia.size());
      msg.tamanho_ += LarguraElemento(e, copia.size());

      // Stored only after the element is written, so a refused track leaves the earlier track data
      // in place.
      DadosTrilhaIso t;
      t.presente = true;
      std::memcpy(t.cartao, copia.data(), igual);
      if (!semValidade) std::memcpy(t.validade, validade.data(), validade.size());
      msg.trilha_ = t;
      return kIsoOk;
    }

    default:
      return kIsoOk;
  }
}

int FormataCampoIso(MensagemIso& msg, std::span<const uint8_t> valor, size_t indice) {
  return FormataCampoIso(
      msg, std::string_view(reinterpret_cast<const char*>(valor.data()), valor.size()), indice);
}

// Takes the marks as they stand now, so it must run after the last MarcaCampo or DesmarcaCampo;
// later changes need another call.
int MontaBitmap(MensagemIso& msg) {
  size_t bytes = msg.secundario_ ? 2 * kTamBitmapIso : kTamBitmapIso;
  if (msg.tamanho_ < kTamMtiIso + 2 * bytes) return kErroIsoTamanho;
  ConverteBytesHexa(std::span(msg.bitmap_).first(bytes), msg.buf_.subspan(kTamMtiIso, 2 * bytes));
  return kIsoOk;
}

// ---- Received messages --------------------------------------------------------------------

void MensagemRecebidaIso::LimpaCampos() {
  // The text, header flag and bitmap are kept, which lets SeparaCamposIso run again on the same
  // header.
  presentes_.fill(0);
  restantes_ = 0;
  campoFalho_ = 0;
}

void MensagemRecebidaIso::Limpa() {
  texto_ = {};
  cabecalho_ = false;
  bitmap_.fill(0);
  tamBitmap_ = 0;
  LimpaCampos();
}

bool MensagemRecebidaIso::CampoNoBitmap(int campo) const {
  // The bound follows the bitmaps actually received, so without a secondary one elements above the
  // primary range are absent. Presente differs: it tells which elements were located.
  if (campo < 1 || campo > static_cast<int>(tamBitmap_ * 8)) return false;
  return (bitmap_[(campo - 1) / 8] & (0x80u >> ((campo - 1) % 8))) != 0;
}

bool MensagemRecebidaIso::Presente(int campo) const {
  if (campo < 1 || campo > static_cast<int>(kCamposIso)) return false;
  return (presentes_[(campo - 1) / 8] & (0x80u >> ((campo - 1) % 8))) != 0;
}

void MensagemRecebidaIso::Localiza(int campo, size_t posicao, size_t tamanho) {
  // No range check here: the callers pass numbers taken from the bitmap loop.
  campos_[campo - 1] = Campo_{posicao, tamanho};
  presentes_[(campo - 1) / 8] |= static_cast<uint8_t>(0x80u >> ((campo - 1) % 8));
}

size_t MensagemRecebidaIso::Posicao(int campo) const {
  return Presente(campo) ? campos_[campo - 1].posicao : 0;
}

size_t MensagemRecebidaIso::Tamanho(int campo) const {
  return Presente(campo) ? campos_[campo - 1].tamanho : 0;
}

std::string_view MensagemRecebidaIso::Campo(int campo) const {
  if (!Presente(campo)) return {};
  // The result is a view into the text given to LeCabecalhoIso, which must outlive it.
  return texto_.substr(campos_[campo - 1].posicao, campos_[campo - 1].tamanho);
}

FalhaIso LeCabecalhoIso(std::string_view texto, MensagemRecebidaIso& msg) {
  msg.Limpa();
  if (texto.size() < kInicioCamposIso) return FalhaIso::kMensagemCurta;
  ConverteHexaBytes(texto.substr(kTamMtiIso, kTamTextoBitmapIso),
                    std::span(msg.bitmap_).first(kTamBitmapIso));
  size_t bytes = kTamBitmapIso;
  // The top bit is element 1, which announces the secondary bitmap.
  if ((msg.bitmap_[0] & 0x80) != 0) {
    if (texto.size() < kInicioCamposIso + kTamTextoBitmapIso) {
      msg.bitmap_.fill(0);
      return FalhaIso::kBitmapSecundarioAusente;
    }
    ConverteHexaBytes(texto.substr(kInicioCamposIso, kTamTextoBitmapIso),
                      std::span(msg.bitmap_).subspan(kTamBitmapIso, kTamBitmapIso));
    bytes = 2 * kTamBitmapIso;
  }
  // Set only after both bitmaps are read; after a failure cabecalho_ stays false and
  // SeparaCamposIso refuses the message.
  msg.texto_ = texto;
  msg.cabecalho_ = true;
  msg.tamBitmap_ = bytes;
  msg.restantes_ = texto.size() - kTamMtiIso - 2 * bytes;
  return FalhaIso::kNenhuma;
}

// Locates one element at leitura and moves past it. A failure may leave leitura already beyond the
// prefix, so the caller has to abandon the walk.
FalhaIso MensagemRecebidaIso::SeparaCampoIso(int campo, size_t& leitura) {
  const EntradaDicionarioIso& e = DicionarioIso[campo - 1];
  size_t n = 0;
  switch (e.tipoTamanho) {
    case kTamanhoFixo:
    case kTamanhoDataMMDD:
    case kTamanhoHora:
    case kTamanhoDataHora:
    case kTamanhoDataAAMM:
      n = MaximoCaracteresIso(e);
      if (n > restantes_) return FalhaIso::kCampoAlemDoFim;
      break;
    case kTamanhoLlvar:
    case kTamanhoLllvar: {
      size_t digitos = DigitosPrefixoIso(e);
      if (digitos > restantes_) return FalhaIso::kPrefixoIncompleto;
      std::string_view prefixo = texto_.substr(leitura, digitos);
      // ValorDecimal would turn any character into a number, so a prefix that is not all digits
      // must be stopped here.
      if (!std::all_of(prefixo.begin(), prefixo.end(), Digito)) return FalhaIso::kPrefixoNaoNumerico;
      n = ValorDecimal(prefixo);
      if (n > MaximoCaracteresIso(e)) return FalhaIso::kCampoAcimaMaximo;
      if (e.tipoConteudo == kConteudoBinario && n % 2 != 0) return FalhaIso::kHexaImpar;
      leitura += digitos;
      // The prefix is taken off before the length is compared: with 12 characters left and prefix
      // "11", only 10 remain and the element is refused.
      restantes_ -= digitos;
      if (n > restantes_) return FalhaIso::kCampoAlemDoFim;
      break;
    }
    default:
      break;  // present, no characters
  }
  Localiza(campo, leitura, n);
  leitura += n;
  restantes_ -= n;
  return FalhaIso::kNenhuma;
}

FalhaIso SeparaCamposIso(MensagemRecebidaIso& msg) {
  if (!msg.cabecalho_) return FalhaIso::kMensagemCurta;
  msg.LimpaCampos();
  size_t leitura = kTamMtiIso + 2 * msg.tamBitmap_;
  msg.restantes_ = msg.texto_.size() - leitura;
  for (int campo = 1; campo <= static_cast<int>(msg.tamBitmap_ * 8); ++campo) {
    if (!msg.CampoNoBitmap(campo)) continue;
    if (campo == 1) {
      // The secondary bitmap was read with the header.
      msg.Localiza(1, kInicioCamposIso, 0);
      continue;
    }
    FalhaIso f = msg.SeparaCampoIso(campo, leitura);
    if (f != FalhaIso::kNenhuma) {
      // Each position depends on the lengths before it, so one bad element discards them all. The
      // failed number is set afterwards because LimpaCampos resets it.
      msg.LimpaCampos();
      msg.campoFalho_ = campo;
      return f;
    }
  }
  // Text left after the last element is no failure; its length stays in restantes_.
  return FalhaIso::kNenhuma;
}

FalhaIso SeparaMensagemIso(std::string_view texto, MensagemRecebidaIso& msg) {
  FalhaIso f = LeCabecalhoIso(texto, msg);
  return f != FalhaIso::kNenhuma ? f : SeparaCamposIso(msg);
}

// ---- Converters ---------------------------------------------------------------------------

int ConverteHexaBytes(std::string_view texto, std::span<uint8_t> bytes) {
  size_t n = (texto.size() + 1) / 2;
  if (n > bytes.size()) return -1;
  for (size_t i = 0; i < n; ++i) {
    uint8_t alto = Nibble(texto[2 * i]);
    // An odd last digit is completed with 0xF: "ABC" becomes 0xAB, 0xCF.
    uint8_t baixo = 2 * i + 1 < texto.size() ? Nibble(texto[2 * i + 1]) : 0x0F;
    bytes[i] = static_cast<uint8_t>(alto << 4 | baixo);
  }
  return static_cast<int>(n);
}

int ConverteBytesHexa(std::span<const uint8_t> bytes, std::span<char> texto) {
  // Tested before anything is written, so -1 leaves the output untouched.
  if (bytes.size() > texto.size() / 2) return -1;
  for (size_t i = 0; i < bytes.size(); ++i) {
    texto[2 * i] = kHexa[bytes[i] >> 4];
    texto[2 * i + 1] = kHexa[bytes[i] & 0x0F];
  }
  return static_cast<int>(2 * bytes.size());
}

uint32_t ConverteHexaValor(std::string_view texto) {
  uint32_t v = 0;
  // Eight digits fill the 32 bits; further ones are ignored instead of pushing the first out. "1F"
  // gives 31.
  for (char c : texto.substr(0, 8)) v = v << 4 | Nibble(c);
  return v;
}

uint32_t ValorDecimal(std::string_view texto) {
  uint32_t v = 0;
  // Characters are not checked, and a value beyond 32 bits wraps around.
  for (char c : texto) v = v * 10 + (static_cast<unsigned char>(c) & 0x0F);
  return v;
}

size_t RemoveControles(char* texto, size_t n) {
  if (texto == nullptr) return 0;
  size_t j = 0;
  for (size_t i = 0; i < n; ++i)
    if (static_cast<unsigned char>(texto[i]) >= 32) texto[j++] = texto[i];
  // The freed tail is zeroed; when nothing was removed there is no tail, so no null is added.
  std::memset(texto + j, '\0', n - j);
  return j;
}
