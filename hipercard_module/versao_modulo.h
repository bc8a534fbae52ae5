// The module's version: its text and the announcement made at start and at the daily
// roll-over.
#pragma once

inline constexpr char kVersaoModulo[] = "Versao 3.01E17    ";
inline constexpr char kTextoVersaoAtivada[] = "Versao 3.01E17 ativado corretamente...";

// Monitor message and audit record of the running version.
void AnunciaVersao();
