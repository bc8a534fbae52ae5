// The multi-brand source of a company: the file that says which network processes each
// chip application (AID) when several brands share a card. Its indicator (0 none, 1 the
// older "multibandeira.ini", 2 a "multibandeiraII.ini") is kept in the company's
// open-company entry, read by the card rules, and chooses how an AID's kind number is
// found in the file.
#pragma once
#include <string>
#include <string_view>

namespace lanvek {

constexpr int kSemMultibandeira = 0;
constexpr int kMultibandeira = 1;
constexpr int kMultibandeiraII = 2;
constexpr size_t kMaxValorMultibandeira = 127;

// `ProcuraFonteMultibandeira`: the first found of the company's "multibandeiraII.ini",
// the group profile's file (grupo.ini -> perfil.ini [grupo] -> [perfil] -> "\zelto\perfil\"
// + its value), the installation's "multibandeiraII.ini" (indicator 2), the company's then
// the installation's "multibandeira.ini" (1). `fonte` gets its name, or "" and 0. A
// company code that cannot name a directory ("********") skips the company's places.
int ProcuraFonteMultibandeira(std::string_view empresa, std::string& fonte);

// `ObtemMultibandeira`: the indicator of the company's source. With `fonte`, the name is
// copied there ("" when none) and a found source gets the 'E' record "Tratando arquivo: ".
int ObtemMultibandeira(std::string* fonte, std::string_view empresa);

// `QuemProcessaAid`: the network that processes `aid` (exactly 32 characters) by the
// multi-brand file `arquivo`, or 0. [Aid] gives a number n, optionally ";kind" (the last
// ';' for indicator 2, the first otherwise): kind 1 credit, 2 debit, 3 voucher choose
// their "QuemProcessa..." section, other positive kinds the plain one, 0 or less none.
int QuemProcessaAid(std::string_view aid, const std::string& arquivo, int indicador);

}  // namespace lanvek
