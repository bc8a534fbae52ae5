/*
 * Reads the version, builds whole messages in the current and legacy layouts, and turns code
 * fields into strings and numbers. The two builders share the writing of bytes 0-19 and differ in
 * header size, company code and the place of the data length.
 */
#include "wire/cabecalho_pdv.h"

#include <algorithm>
#include <climits>

int LeVersaoPdv(std::span<const uint8_t> msg, uint16_t& versao) {
  if (msg.size() < 2) return kMsgCabecalhoCurto;
  versao = wire::LeU16(msg, kPosVersao);
  return kMsgOk;
}

namespace {

// Needs `msg` already sized to at least 20 bytes, which is why both builders assign the header
// first.
void GravaCamposIniciais(const CamposCabecalhoPdv& c, std::span<uint8_t> msg) {
  wire::GravaU16(msg, kPosVersao, c.versao);
  msg[kPosClasse] = c.classe;
  msg[kPosCodigoFuncao] = c.codigoFuncao;
  wire::GravaCodigo(msg.subspan(kPosTerminal, kTamCodigoTerminal), c.terminal);
  std::copy_n(c.reservado, kTamReservadoPdv, msg.begin() + kPosReservado);
  wire::GravaI16(msg, kPosCampoCartao, c.campoCartao);
}

}  // namespace

int MontaMensagemPdv(const CamposCabecalhoPdv& campos, std::span<const uint8_t> dados,
                     std::vector<uint8_t>& msg) {
  // Refusing before the assign leaves `msg` untouched, and keeps the cast below exact: 65536 would
  // be written as 0. `dados` must not point into `msg`, which is overwritten before the data is
  // appended.
  if (dados.size() > kTamMaxDadosPdv) return kMsgSemEspaco;
  msg.assign(kTamCabecalhoPdv, 0);
  GravaCamposIniciais(campos, msg);
  wire::GravaCodigo(std::span(msg).subspan(kPosEmpresa, kTamCodigoEmpresa), campos.empresa);
  wire::GravaU16(msg, kPosTamDados, static_cast<uint16_t>(dados.size()));
  msg.insert(msg.end(), dados.begin(), dados.end());
  return kMsgOk;
}

int MontaMensagemAntiga(const CamposCabecalhoPdv& campos, std::span<const uint8_t> dados,
                        std::vector<uint8_t>& msg) {
  if (dados.size() > kTamMaxDadosPdv) return kMsgSemEspaco;
  msg.assign(kTamCabecalhoAntigo, 0);
  GravaCamposIniciais(campos, msg);
  wire::GravaU16(msg, kPosTamDadosAntigo, static_cast<uint16_t>(dados.size()));
  msg.insert(msg.end(), dados.begin(), dados.end());
  return kMsgOk;
}

std::string TextoAteNul(std::span<const uint8_t> campo) {
  std::string s;
  for (uint8_t c : campo) {
    if (c == 0) break;
    s.push_back(static_cast<char>(c));
  }
  return s;
}

int32_t ValorDecimalTexto(std::span<const uint8_t> texto) {
  size_t i = 0;
  auto branco = [](uint8_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (i < texto.size() && branco(texto[i])) ++i;
  bool negativo = false;
  if (i < texto.size() && (texto[i] == '+' || texto[i] == '-')) negativo = texto[i++] == '-';
  int64_t valor = 0;
  for (; i < texto.size() && texto[i] >= '0' && texto[i] <= '9'; ++i) {
    valor = valor * 10 + (texto[i] - '0');
    // Pinning at each digit keeps the next multiplication far inside 64 bits however long the text
    // is. "9999999999" stays at 2147483648 and ends as 2147483647, or as -2147483648 with a minus
    // sign.
    if (valor > INT32_MAX) {
      valor = INT32_MAX + int64_t{1};  // keeps -2147483648 reachable; clamped below
    }
  }
  if (negativo) valor = -valor;
  return static_cast<int32_t>(std::clamp<int64_t>(valor, INT32_MIN, INT32_MAX));
}

int32_t NumeroTerminal(std::span<const uint8_t, kTamCodigoTerminal> codigo) {
  int32_t n = ValorDecimalTexto(codigo);
  // "AB000950" stops at the 'A' and gives 0, so "000950" is read instead and gives 950. A code of
  // zeros still ends as 0.
  if (n == 0) n = ValorDecimalTexto(std::span<const uint8_t>(codigo).subspan(2));
  return n;
}

int32_t NumeroTerminal(std::string_view codigo) {
  uint8_t c[kTamCodigoTerminal];
  wire::GravaCodigo(c, codigo);
  return NumeroTerminal(std::span<const uint8_t, kTamCodigoTerminal>(c));
}
