// The search of the search form and the times of the two time forms. While a search is
// active the record filter keeps exactly the records that match it, whatever the report
// type; the forms keep the search's texts here as the operator changes them, so that a
// listing started from the main form meanwhile sees the same search.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "report/log/campos_registro.h"

enum class TipoPesquisa { NsuHost, Valor, Horario };

struct PesquisaRegistros {
  TipoPesquisa Tipo = TipoPesquisa::NsuHost;  // the radio button selected
  std::string NsuHost;                        // ed_nsuhost, all nine digits
  std::string Valor;                          // msk_valor, in money form
  std::string HoraInicial = "00:00:00", HoraFinal = "23:59:59";  // checked times
};

// The record's extracted texts match the search. A record whose time is not a time of
// day matches no time range.
bool Verifica_Pesquisa_Host_Valor(const PesquisaRegistros& p, const CamposRegistro& campos);

// ---- The forms' edits ------------------------------------------------------------------
inline constexpr char kHoraInicialVazia[] = "00:00:00";
inline constexpr char kHoraFinalVazia[] = "23:59:59";
inline constexpr char kHoraInicialInvalida[] = "Hora Inicial Inv\xE1lida";
inline constexpr char kHoraFinalInvalida[] = "Hora Final Inv\xE1lida";
inline constexpr char kCampoVazio[] = "Campo Vazio";

// A key the NSU and amount edits take: a digit or Backspace.
bool TeclaDaPesquisa(char c);
// The amount edit after a key: its digits read as cents, in money form ("1234" -> "12,34").
std::string ValorDigitado(std::string_view texto);
// A time edit holds no digit ("  :  :  ", "::").
bool HoraVazia(std::string_view texto);
// A time edit's text as "HH:MM:SS": `vazia` when nothing was typed; nothing when the text
// is no time of day (hours 0-23, minutes and seconds 0-59).
std::optional<std::string> HoraDaEdicao(std::string_view texto, std::string_view vazia);
