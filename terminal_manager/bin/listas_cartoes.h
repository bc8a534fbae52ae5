// Card and network lists read from configuration files at start-up, besides the range
// tables of faixas_bin.h: a BIN list per card network (INI keys), the flat BIN files
// tbins.cnf and tcred.cnf, two voucher lists, the blocked Redecard BINs, the second-copy
// networks per company and the companies of the top-up gateway. Two of them (tbins.cnf
// and getnet.ini "BinsCredito") also exist per company and are loaded with the company.
//
// The service never writes these files; their writers lie outside it. Every limit (20
// list entries of 15 characters, 150 flat records of 20 patterns, 1000 second-copy
// companies, 100 gateway companies, 250 network flags) is kept by ignoring what lies
// beyond it; a malformed entry (a pattern without its NUL, a bad piece) is dropped and
// the valid ones are kept. Nothing is read past the bytes a file holds.
//
// Lifecycle: loaded once at start-up before the threads start, then only read (no lock).
// The one exception, the hipercard.ini "Bins" list emptied by module 51's table loads,
// is a flag of the context (ContextoBins::binsHipercardEsvaziados).
#pragma once
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>


// ---- Network lists (`ListaBinsRede`) ---------------------------------------------------------

constexpr int kMaxBinsLista = 20;
constexpr size_t kMaxPadraoBin = 15;
constexpr size_t kMaxTextoListaBins = 499;

// Up to 20 patterns of at most 15 characters (digits and '-', or, for the voucher lists,
// any characters).
struct ListaBinsRede {
  std::vector<std::string> padroes;  // size() is the count
};

// `FiltraPadraoBin`: the digit and '-' characters of a piece, at most 15 of them.
std::string FiltraPadraoBin(std::string_view peca);

// The list of a ';'-separated text: each piece filtered; a piece that ends up empty or
// begins with '-' is not kept; at most 20 entries. Only the first 499 characters count.
ListaBinsRede InterpretaListaBinsRede(std::string_view texto);
// The voucher form: each piece unfiltered, cut to 15 characters, at most 20. Empty pieces
// are not entries (an empty pattern would match every card).
ListaBinsRede InterpretaListaVoucher(std::string_view texto);

// `CarregaListaBinsRede`: [Geral] `chave` of the INI file (empty by default).
ListaBinsRede CarregaListaBinsRede(const char* arquivoIni, const char* chave);
// `CarregaBinsRede`: the key "Bins".
inline ListaBinsRede CarregaBinsRede(const char* arquivoIni) {
  return CarregaListaBinsRede(arquivoIni, "Bins");
}

// The lists of the credit and debit chains, one slot each.
enum IdListaBins : int {
  kListaVr,
  kListaSorocred,
  kListaClubcard,
  kListaClubcardLimite,  // clubcard.ini "BinsLimiteEmpresa"
  kListaTarvela,
  kListaHipercard,
  kListaCcs,
  kListaCentralcard,
  kListaPolicard,
  kListaSoftway,
  kListaDulkir,
  kListaCsu,
  kListaRavonel,  // ravonel.ini, or brusketo.ini when ravonel.ini does not exist
  kListaTelenet,
  kListaBrasilcard,
  kListaTotal,
  kListaLosango,
  kListaBanese,
  kListaResomaq,
  kListaBigcard,
  kListaBanpara,
  kListaPortalcard,
  kListaValecard,
  kListaDatatransfer,
  kListaGetnetDebito,
  kListaGetnetCredito,
  kListaRedebase,
  kListaRedebaseDebito,
  kListaSorvan2,
  kListaVoucherRedecard,   // redecard.ini [Voucher] "Bins", unfiltered
  kListaVoucherProibido,   // binsproibidostas.ini [Voucher] "Bins", unfiltered
  kNumListasBins
};

struct ListasCartoes {
  std::array<ListaBinsRede, kNumListasBins> listas;
  const ListaBinsRede& operator[](IdListaBins id) const { return listas[id]; }
  ListaBinsRede& operator[](IdListaBins id) { return listas[id]; }
};

// ---- Flat BIN files (`TabTBins`) -------------------------------------------------------------

constexpr size_t kTamRegistroTBins = 353;
constexpr size_t kMaxRegistrosTBins = 150;
constexpr size_t kMaxBytesTBins = 1 + kMaxRegistrosTBins * kTamRegistroTBins;  // 52,951
constexpr size_t kTamNomeTBins = 31;
constexpr size_t kPosCodigoTBins = 31;
constexpr size_t kPosQtdPadroesTBins = 32;
constexpr size_t kPosPadroesTBins = 33;
constexpr size_t kTamPadraoTBins = 16;
constexpr int kMaxPadroesTBins = 20;
constexpr uint8_t kCodigoTBinsSegue = 254;    // no decision here
constexpr uint8_t kCodigoTBinsSemRede = 255;  // no network
constexpr const char* kArqTBins = "/zelto/config/tbins.cnf";
constexpr const char* kArqTCred = "/zelto/config/tcred.cnf";
constexpr const char* kArqTBinsEmpresa = "/zelto/config/empresas/%s/tbins.cnf";

// One pattern slot of a record. A pattern whose 16 bytes hold no NUL is malformed: it
// keeps its slot (later patterns keep their indexes) but never matches.
struct PadraoTBins {
  std::string texto;
  bool valido = true;
};

// `RegistroTBins`: name (31 bytes, NUL-terminated), code, up to 20 patterns.
struct RegistroTBins {
  std::string nome;
  uint8_t codigo = 0;
  std::vector<PadraoTBins> padroes;  // the record's count, at most 20
};

struct TabTBins {
  std::vector<RegistroTBins> registros;  // at most 150
};

// `TBinsPadrao`: record 0 code 255 "4341"; record 1 code 255 "4237", "5237"; record 2
// code 255 with no pattern; names empty.
TabTBins TBinsPadrao();

// The records of a tbins.cnf / tcred.cnf image: the count byte, then 353-byte records.
// Only whole records present are read, at most 150 and never more than the count byte
// says; a pattern count above 20 counts 20.
TabTBins InterpretaTabTBins(std::span<const uint8_t> imagem);
// The size check of tbins.cnf: not empty, and size - 1 a multiple of 353.
bool TamanhoTBinsValido(size_t tamanho);

// ---- Blocked BINs ------------------------------------------------------------------------

constexpr const char* kArqBloqueioBins = "../config/BloqueioBins.005";
constexpr size_t kCrescimentoBloqueio = 1024;
constexpr size_t kMaxLinhaBloqueio = 80;

struct FaixaBloqueio {
  uint32_t inferior = 0;  // 8 digits
  uint32_t superior = 0;
};

// Sorted by the low bound once loaded.
struct BinsBloqueados {
  std::vector<FaixaBloqueio> faixas;
};

// `IncluiBinBloqueado`: the prefix (at most 8 digits) padded to 8 digits with '0' (low)
// and '9' (high). False when the array could not grow (the prefix is dropped).
bool IncluiBinBloqueado(BinsBloqueados& bloqueados, std::string_view digitos);
// The blocked ranges of the text of BloqueioBins.005: lines (cut to 80 characters) that
// begin with '*' give the digits after it up to the first non-digit, at most 8. Sorted.
BinsBloqueados InterpretaBloqueioBins(std::string_view texto);

// ---- Second copy of the receipt and top-up gateway companies ------------------------------

constexpr size_t kMaxEmpresasSegundaVia = 1000;
constexpr size_t kMaxEmpresasTronsa = 100;
constexpr const char* kArqTronsa = "/Zelto/Config/Tronsa/00000000/Tronsa_R.ini";

struct EmpresaSegundaVia {
  std::string empresa;       // at most 8 characters
  std::bitset<250> redes;    // networks whose receipt gets a second copy
};

// Sorted by company code without regard to case.
struct TabRedeSegundaVia {
  std::vector<EmpresaSegundaVia> empresas;
  bool Vazia() const { return empresas.empty(); }
  // The company's flag for `rede` (0-249); false for an unlisted company or another number.
  bool Rede(std::string_view empresa, int rede) const;
};

// ---- Text of the list files (also read by carga_bins.cpp) -------------------------------

// The pieces of `texto` between ';', empty ones left out; `f` returns false to stop.
template <typename F>
void ParaCadaPeca(std::string_view texto, F&& f) {
  size_t inicio = 0;
  while (inicio <= texto.size()) {
    size_t fim = texto.find(';', inicio);
    if (fim == std::string_view::npos) fim = texto.size();
    if (fim > inicio && !f(texto.substr(inicio, fim - inicio))) return;
    inicio = fim + 1;
  }
}

// A settings value (the profile reader's), cut to `maximo` characters.
std::string ValorIni(const char* arquivo, const char* secao, const char* chave, size_t maximo);

// Compares without regard to ASCII letter case: <0, 0, >0.
int ComparaSemCaso(std::string_view a, std::string_view b);

// Sorted by bytes, no duplicates.
struct EmpresasTronsa {
  std::vector<std::string> empresas;
  bool Contem(std::string_view empresa) const;  // up to 8 characters or a NUL, exact bytes
};
