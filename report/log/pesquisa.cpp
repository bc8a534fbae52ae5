/*
 * Compares a record's extracted texts with the active search, and turns what is typed in the forms
 * into the texts that comparison expects. Amounts are matched as money text, times as seconds
 * within a range.
 */
#include "report/log/pesquisa.h"

#include "report/log/textos.h"

bool Verifica_Pesquisa_Host_Valor(const PesquisaRegistros& p, const CamposRegistro& campos) {
  switch (p.Tipo) {
    case TipoPesquisa::NsuHost:
      // Only the record's side is trimmed, so the search text must hold no blanks around it.
      return Apara(campos.TextoNsuHost) == p.NsuHost;
    case TipoPesquisa::Valor:
      return Apara(campos.TextoValor) == p.Valor;
    case TipoPesquisa::Horario: {
      const int t = SegundosHorario(campos.TextoHora);
      // Both ends are included; a start later than the end matches nothing.
      return t >= 0 && SegundosHorario(p.HoraInicial) <= t && t <= SegundosHorario(p.HoraFinal);
    }
  }
  return false;
}

bool TeclaDaPesquisa(char c) { return (c >= '0' && c <= '9') || c == '\b'; }

std::string ValorDigitado(std::string_view texto) {
  std::string digitos;
  // Dropping the separators lets the edit's own output be read again: "12,34" followed by 5 gives
  // the digits 12345.
  for (char c : texto)
    if (c >= '0' && c <= '9') digitos.push_back(c);
  return EditaValor(digitos);
}

bool HoraVazia(std::string_view texto) {
  for (char c : texto)
    if (c >= '0' && c <= '9') return false;
  return true;
}

std::optional<std::string> HoraDaEdicao(std::string_view texto, std::string_view vazia) {
  if (HoraVazia(texto)) return std::string(vazia);
  // Three parts of one or two digits; blanks of the mask around them do not count.
  int partes[3] = {0, 0, 0};
  size_t parte = 0, digitos = 0;
  for (char c : texto) {
    if (c == ' ') continue;
    if (c == ':') {
      // A colon needs a digit before it, and a third colon is refused.
      if (digitos == 0 || ++parte > 2) return std::nullopt;
      digitos = 0;
    } else if (c >= '0' && c <= '9') {
      if (++digitos > 2) return std::nullopt;
      partes[parte] = partes[parte] * 10 + (c - '0');
    } else {
      return std::nullopt;
    }
  }
  // Exactly two colons and a digit after the last: "9:5:7" passes and becomes "09:05:07", "9:5"
  // does not.
  if (parte != 2 || digitos == 0) return std::nullopt;
  if (partes[0] > 23 || partes[1] > 59 || partes[2] > 59) return std::nullopt;
  std::string hora;
  for (int p : partes) {
    if (!hora.empty()) hora.push_back(':');
    hora.push_back(static_cast<char>('0' + p / 10));
    hora.push_back(static_cast<char>('0' + p % 10));
  }
  return hora;
}
