/*
 * Turns the card field of a terminal request into one text form (number, '=', expiry and service
 * code) and answers questions about that text. CampoCartaoMensagem cuts the field out of the
 * message, ExtraiNumeroCartao brings it to that form, and the predicates read the result by
 * position. No state is kept between calls. The string_view and span results point into the
 * caller's buffer, so they must not outlive it.
 */
#include "terminal_manager/cards/cartao.h"

#include <algorithm>

#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"

namespace {

constexpr bool Digito(char c) { return c >= '0' && c <= '9'; }

// A text shorter than the prefix never matches: substr stops at the end of the text instead of
// failing.
bool ComecaCom(std::string_view cartao, std::string_view prefixo) {
  return cartao.substr(0, prefixo.size()) == prefixo;
}

std::string_view AteNul(std::string_view s) {
  const size_t fim = s.find('\0');
  return fim == std::string_view::npos ? s : s.substr(0, fim);
}

std::string_view ComoTexto(std::span<const uint8_t> b) {
  return {reinterpret_cast<const char*>(b.data()), b.size()};
}

}  // namespace

// ---- Card text and predicates ------------------------------------------------------------

std::string_view AteTrilha1(std::string_view cartao) {
  const size_t p = cartao.find('\x04');
  return p == std::string_view::npos ? cartao : cartao.substr(0, p);
}

size_t TamanhoPan(std::string_view cartao) {
  const std::string_view t = AteTrilha1(cartao);
  const size_t igual = t.find('=');
  return igual == std::string_view::npos ? t.size() : igual;
}

// With "59" and n = 2, 5 * 2 = 10 folds to 1 + 0 = 1, so the check digit must be 10 - 1 = 9 and
// the text passes. The weights start at the first character, so they agree with the usual
// right-to-left Luhn when n is even.
bool ConfereLuhn(std::string_view cartao, size_t n) {
  if (n == 0 || cartao.size() < n) return false;
  int soma = 0;
  for (size_t i = 0; i + 1 < n; ++i) {
    if (!Digito(cartao[i])) return false;
    int v = (cartao[i] - '0') * (i % 2 == 0 ? 2 : 1);
    if (v >= 10) v = v / 10 + v % 10;
    soma += v;
  }
  const int digito = soma % 10 == 0 ? 0 : 10 - soma % 10;
  return Digito(cartao[n - 1]) && cartao[n - 1] - '0' == digito;
}

bool EhDiners(std::string_view c) {
  return !c.empty() && c[0] == '3' && TamanhoPan(c) == 14 && ConfereLuhn(c, 14);
}

// A Diners card also answers true here, so a caller that must tell the two apart has to ask
// EhDiners first.
bool EhMastercard(std::string_view c) {
  if (ComecaCom(c, "6001") || ComecaCom(c, "6002")) return true;
  if (!c.empty() && c[0] == '5' && TamanhoPan(c) == 16) return ConfereLuhn(c, 16);
  return EhDiners(c);
}

bool EhVisa(std::string_view c) {
  return !c.empty() && c[0] == '4' && !ComecaCom(c, "4237") && !ComecaCom(c, "4341");
}

bool EhAmex(std::string_view c) {
  return TamanhoPan(c) == 15 && (ComecaCom(c, "34") || ComecaCom(c, "37"));
}

bool PrefixoEmTabela(std::string_view cartao, std::span<const char* const> lista) {
  for (size_t i = 0; i < lista.size() && lista[i] != nullptr; ++i) {
    const std::string_view texto = lista[i];
    if (!texto.empty()) {
      if (ComecaCom(cartao, texto)) return true;
      continue;
    }
    // A pair cut short by a null or by the end of the span ends the search with no match.
    if (i + 2 >= lista.size() || lista[i + 1] == nullptr || lista[i + 2] == nullptr) return false;
    const std::string_view baixo = lista[i + 1], alto = lista[i + 2];
    const std::string_view inicio = cartao.substr(0, baixo.size());
    // The high bound is cut to the length of the low one. The pair "400", "4059" compares three
    // characters, "400" to "405", so a card starting "4057" matches.
    if (inicio.compare(baixo) >= 0 && inicio.compare(alto.substr(0, baixo.size())) <= 0)
      return true;
    // Together with the loop's own step this passes the empty marker and both bounds.
    i += 2;
  }
  return false;
}

bool ServicoCartaoNormal(std::string_view s) {
  if (s.size() < 2) return false;
  const bool primeiro = s[0] == '1' || s[0] == '2' || s[0] == '5' || s[0] == '6';
  return primeiro && (s[1] == '0' || s[1] == '2');
}

// "101" and "501" end in '1', so the third digit alone does not ask for a PIN; the caller decides
// through the flag.
bool ServicoExigeSenha(std::string_view s, bool permite101e501) {
  if (s.size() < 3) return false;
  if (s[2] == '0' || s[2] == '5' || s[2] == '6' || s[2] == '7') return true;
  const std::string_view tres = s.substr(0, 3);
  return permite101e501 && (tres == "101" || tres == "501");
}

std::string_view ServicoDoCartao(std::string_view cartao) {
  const std::string_view t = AteTrilha1(cartao);
  const size_t igual = t.find('=');
  if (igual == std::string_view::npos || t.size() - igual - 1 < 7) return {};
  // The offset 5 passes '=' and the four expiry characters: "=2512101" gives "101". The length
  // test above keeps the three characters inside the text.
  return t.substr(igual + 5, 3);
}

// Exactly 7 characters after '=' answer false here, although ServicoDoCartao already reads a
// service code from them.
bool ServicoTrilha2Incomum(std::string_view cartao) {
  const std::string_view t = AteTrilha1(cartao);
  const size_t igual = t.find('=');
  if (igual == std::string_view::npos || t.size() - igual - 1 <= 7) return false;
  return !ServicoCartaoNormal(t.substr(igual + 5, 3));
}

// ---- Card checks ---------------------------------------------------------------------------

bool ExtraiNumeroCartao(std::string& cartao, std::span<const uint8_t> campoBytes) {
  cartao.clear();
  std::string_view campo = AteNul(ComoTexto(campoBytes));
  bool trilha = false;
  // The ';' has to go first, or the "CMT:" behind it would not be seen as a prefix.
  if (!campo.empty() && campo[0] == ';') campo.remove_prefix(1);
  if (campo.size() >= 5 && ComecaCom(campo, "CMT:")) {
    trilha = true;
    campo.remove_prefix(4);
  }
  const size_t p04 = campo.find('\x04');
  const std::string_view antes = campo.substr(0, p04);
  // A part over 40 characters is dropped whole, not truncated. `cartao` then stays empty and a
  // track-1 tail, if there is one, is tried instead.
  if (antes.size() <= kMaxTextoCartao) cartao.assign(antes);
  if (!cartao.empty() || p04 == std::string_view::npos) return trilha;

  // Track 1: format code, number '^' name '^' expiry and service code ...
  cartao.clear();
  const std::string_view t1 = campo.substr(p04 + 1);
  // From here a failure returns false even when "CMT:" was seen, because no card text came out.
  if (t1.empty() || t1[0] < 'A' || t1[0] > 'Z') return false;
  const size_t sep1 = t1.find('^', 1);
  if (sep1 == std::string_view::npos) return false;
  const std::string_view numero = t1.substr(1, sep1 - 1);
  if (numero.size() < 12 || numero.size() > 19) return false;
  const size_t sep2 = t1.find('^', sep1 + 1);
  if (sep2 == std::string_view::npos || t1.size() - sep2 - 1 < 7) return false;
  // "B123456789012^NOME^2512101" becomes "123456789012=2512101". The number is limited to 19
  // characters, so the result has at most 27 and stays under kMaxTextoCartao.
  cartao.assign(numero).append("=").append(t1.substr(sep2 + 1, 7));
  return true;
}

bool RedeIsentaValidacao(int rede) {
  static constexpr int kRedes[] = {19,  22,  28,  29,  30,  32,  38,  47,  61,  70,  77,
                                   78,  79,  81,  82,  87,  89,  91,  92,  95,  109, 111,
                                   115, 116, 132, 134, 146, 147, 155, 156, 163};
  return std::find(std::begin(kRedes), std::end(kRedes), rede) != std::end(kRedes);
}

bool CampoCartaoMensagem(std::span<const uint8_t> msg, std::span<const uint8_t>& campo) {
  CabecalhoPdvLeitura cab;
  std::span<const uint8_t> dados;
  if (CabecalhoPdvLeitura::Abre(msg, cab) != kMsgOk || cab.Dados(dados) != kMsgOk) return false;
  const int16_t pos = cab.campoCartao();
  // The sign is tested before the cast; a negative offset turned into size_t would become a huge
  // position.
  if (pos < 0 || static_cast<size_t>(pos) >= dados.size()) return false;
  campo = dados.subspan(static_cast<size_t>(pos));
  const auto fim = std::find(campo.begin(), campo.end(), uint8_t{0});
  // A field that starts with NUL gives an empty span and still returns true, so callers must cope
  // with an empty field.
  campo = campo.first(static_cast<size_t>(fim - campo.begin()));
  return true;
}

std::string_view EmpresaMensagem(std::span<const uint8_t> msg) {
  if (msg.size() < kTamCabecalhoPdv) return {};
  return AteNul(ComoTexto(msg.subspan(kPosEmpresa, kTamCodigoEmpresa)));
}

std::string_view TerminalMensagem(std::span<const uint8_t> msg) {
  if (msg.size() < kTamCabecalhoPdv) return {};
  return AteNul(ComoTexto(msg.subspan(kPosTerminal, kTamCodigoTerminal)));
}

