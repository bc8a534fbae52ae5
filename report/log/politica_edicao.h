// What the two editions of the report program size differently in the tables they share.
// The multi-company edition and the single-company edition run the same routines; the
// tables take one of these at construction instead of asking which program they are in.
#pragma once
#include <cstddef>

struct PoliticaEdicao {
  size_t larguraNomeCartao;   // characters kept of a card type's display name (blank-padded)
  size_t slotsPadroes;        // card-number patterns one card type holds
  size_t entradasComboNomes;  // first card types whose names the product combo offers
  size_t entradasEmpresasPdv; // companies (or company and terminal) one listing notes
  size_t entradasPdv;         // terminals one listing notes for the PDV combo
};

inline constexpr PoliticaEdicao kEdicaoQuorvin{20, 21, 20, 10000, 5000};
inline constexpr PoliticaEdicao kEdicaoDalbro{30, 31, 30, 2710, 2710};
