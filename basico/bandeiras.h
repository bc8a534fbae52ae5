// Card-brand table: the brand of a card from its number, by ranges of card-number
// prefixes per brand, one table for credit (type 0) and one for debit (type 1), read from
// "/zelto/config/bandeiras.ini":
//
//   [Geral]        HabilitaBandeira=1      switches the whole feature on (anything else: off)
//   [Credito]      <lower>[-<upper>]=NNNNN five-character brand code, credit ranges
//   [Debito]       ...                     debit ranges
//   [NomeBandeira] NNNNN=<name>            display name of a brand (at most 98 characters)
//
// A bound is a prefix of 1 to 9 digits where '?' stands for any digit; the lower bound is
// completed with '0' (and its '?' read as '0'), the upper with '9'. 5067-5069 covers
// 506700000..506999999, 4? covers 400000000..499999999. A card is compared by its first
// 9 characters read as a number; the narrowest range that holds it wins, and between
// ranges of equal width the one that starts lower.
//
// Tables are loaded once at start-up, before the threads that search them; searches only
// read, so no lock is taken.
#pragma once
#include <cstddef>
#include <string>

constexpr int kMaxFaixasBandeira = 5000;
constexpr int kLimiteChavesRuinsBandeira = 21;  // the 21st bad key ends a load
constexpr size_t kTamNomeBandeira = 99;         // out buffer of the name routines

// One range of the table, in the table's field order.
struct FaixaBandeira {
  int bandeira;  // brand code, the key's value read as a number
  int tipo;      // 0 credit, 1 debit
  int inferior;  // lower bound, 9 digits
  int superior;  // upper bound, 9 digits, >= inferior
  int largura;   // superior - inferior: the sort key that puts narrow ranges first
};

// 1 when [Geral] HabilitaBandeira is "1", else 0.
int BandeiraHabilitada();

// Loads the type's section into its table and writes the table to stderr. The number of
// entries, or -1 out of memory, -2 already loaded, -5 no valid entry (nothing loaded),
// -6 feature off, -7 type not 0 or 1. Keys whose value is not exactly five characters,
// or whose upper bound is below the lower, are bad; the 21st bad key ends the load with
// what was read so far. Keys whose lower bound is empty or longer than 9 are skipped.
int CarregaTabBandeiras(int tipo);

// Brand code of the card, or -3 table not loaded, -4 no range holds it, -7 bad type.
int ObtemBandeira(int tipo, const char* cartao);

// ObtemBandeira, then the brand's name into `nome` (kTamNomeBandeira bytes). The name's
// length, the negative code of ObtemBandeira, -8 brand without a name, -1000 `nome` null.
int ObtemNomeBandeiraCartao(int tipo, const char* cartao, char* nome);

// Name of brand `bandeira` into `nome` (kTamNomeBandeira bytes) and its length. A negative
// brand code is returned unchanged; -8 no name; -1000 `nome` null.
int ObtemNomeBandeira(int ignorado, int bandeira, char* nome);

// Frees the type's table so it can be loaded again: 0, -3 not loaded, -7 bad type.
int DescarregaTabBandeiras(int tipo);

// Copies n characters of `texto` into `destino`, leaving the destination character as it
// was where the text has '?'.
void CopiaSemCuringa(char* destino, const char* texto, size_t n);

// Skips the separators at the start of `texto`, returns the characters up to the next
// separator (at most 254) and leaves in `texto` the rest, from that separator on.
std::string ExtraiToken(std::string& texto, char separador);

// Default prefix table of the module, from "/zelto/config/BandPadraoZelto.ini". Nothing
// in the services calls it; it is kept for the module's build of the library.
//   network 125: sections "Credito-%05d" (kind 0) then "Debito-%05d" (kind 1);
//   other networks: section "%05d" (kind 2, any type).
// Each key is a card-number prefix of up to 20 characters ('?' ends it), its integer
// value the brand code; at most 1,000 entries in file order.
int CarregaBandeiraPadrao(int rede);  // reloads the table; returns BandeiraHabilitada()
// Brand of the first entry whose prefix begins the card and whose kind is `tipo` or 2:
// -3 empty table, -4 not found, -7 type not 0 or 1.
int ObtemBandeiraPadrao(int tipo, const char* cartao);
// Writes one key of the default table file (GravaIniInt); 1 written, 0 not.
int GravaBandeiraPadrao(int rede, int debito, const char* chave, int valor);
// CarregaBandeiraPadrao(rede), then, when brands are enabled, CarregaTabBandeiras(tipo);
// otherwise -6.
int CarregaBandeiras(int tipo, int rede);
