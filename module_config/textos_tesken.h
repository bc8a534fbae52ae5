// Captions and texts shared by the configuration program's forms (CP1252).
#pragma once

inline constexpr char kTituloTesken[] = "Configurador HiperCard";
inline constexpr char kVersaoTesken[] = "2.2";
// The two numbers the communication library is called with: the Hipercard network in the
// communication configuration and the module's own number.
inline constexpr int kRedeHipercard = 46;
inline constexpr int kModuloHipercard = 51;
