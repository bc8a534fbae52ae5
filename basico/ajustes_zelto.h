// The product-wide settings of "/zelto/config/zelto.ini", section "ZELTO", read and
// written through the process's profile slot (perfil.h): each call opens the slot, reads
// or writes one key (two for the coordinates) and closes it. A key with an empty value
// counts as absent. Results: 1 done / present, 0 not.
#pragma once
#include <cstddef>
#include <string>

inline constexpr size_t kMaxTabLog = 289;
inline constexpr size_t kMaxTabAudit = 129;
inline constexpr long kAbscissaPadrao = 60;
inline constexpr long kOrdenadaPadrao = 25;

// "ULTIMADATA" as a decimal number; `data` is left alone when the key is absent.
int LeUltimaData(long& data);
int GravaUltimaData(long data);

// "ABSCISSA" and "ORDENADA"; an absent one gives its default. 1 only when both are there.
int LeCoordenadas(long& x, long& y);
int GravaCoordenadas(long x, long y);

// "TAB_LOG" (at most kMaxTabLog characters) and "TAB_AUDIT" (kMaxTabAudit).
int LeTabLog(std::string& texto);
int GravaTabLog(const std::string& texto);
int LeTabAudit(std::string& texto);
int GravaTabAudit(const std::string& texto);

// 1 when the 6-character `codigo` equals one of the consecutive 6-character slices of
// `lista`.
int CodigoNaLista(const char* codigo, const char* lista);
