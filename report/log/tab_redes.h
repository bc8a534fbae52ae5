// The network and BIN table of RELZELTO.INI: per network section, the card types with
// their display name and the card-number patterns (BINs) that belong to them. It names
// the product of a card that several networks log under one network code.
//
// Both tables number their entries from 1, as the file's loader fills them; they are
// blanked and reloaded at every activation of the main form, and only read between.
// Their sizes are fixed (200 networks, 200 card types in all, the edition's pattern
// slots per type): what does not fit is refused and counted, never written past.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "txlog/registro_log.h"
#include "report/log/campos_registro.h"
#include "report/log/politica_edicao.h"

// One network section.
struct EntradaRede {
  std::string codigo;        // three digits ("004"); blank: no entry
  int32_t qtdeTipos = 0;     // card types of the network
  int32_t primeiroTipo = 0;  // index in TabBinsRede of its first type
};

// One card type of a network.
struct EntradaBins {
  char tipo = ' ';                   // first character of Tipo_NNN: 'C', 'D', 'P'
  std::string nome;                  // display name, blank-padded to the edition's width
  int32_t qtdePadroes = 0;           // patterns held in `padroes`
  std::vector<std::string> padroes;  // the edition's slots, each at most 30 characters
};

class TabelaRedesBins {
 public:
  static constexpr size_t kMaxRedes = 200;
  static constexpr size_t kMaxTipos = 200;
  static constexpr size_t kTamPadrao = 30;  // characters kept of one pattern
  static constexpr size_t kTamBins = 255;   // characters read of a Bins_NNN value

  explicit TabelaRedesBins(const PoliticaEdicao& politica = kEdicaoQuorvin);

  // Both tables blank, the counters back to 1, nothing refused yet.
  void Limpa();
  // Loads RELZELTO.INI (a resolved Linux path) after Limpa. A missing file leaves the
  // tables blank. Sections other than [Geral] and [ConsultaCartao] are networks when
  // their name is a decimal number 0-255; any other name is skipped without an entry.
  void LeCodRedeIni(const std::string& arquivo);
  // Stores a type just read into the next TabBinsRede entry; false (and counted) when
  // the table is full.
  bool IncluiDadosTabBins(std::string_view tipo, std::string_view nome, std::string_view bins);
  // Splits a Bins_NNN value at ';' into the entry's slots; the number stored. Pieces
  // beyond the slots are counted in PadroesRecusados.
  int VerificaQtdeBins(std::string_view bins, EntradaBins& entrada);
  // The card (trimmed) matches the pattern: "low-high" range on the card's first
  // len(low) characters, "prefix***NN" masked (prefix and last two characters), or a
  // plain prefix. A card or pattern too short for the comparison does not match.
  static bool NomeProdutoCartao(std::string_view cartao, std::string_view padrao);
  // The type of entry k fits the function code: 'C' 0x30-0x3F, 29, 64, 65; 'D'
  // 0x20-0x2F; 'P' 0xA0-0xAF.
  bool TipoBinConfere(size_t k, int codigoFuncao) const;
  // Looks the record's card (ExtraiCartao's aligned text, trimmed) up in the types of
  // its network; each match sets c.NomeProduto to the type's name, so the last matching
  // type and pattern win. False for an empty card or no match.
  bool ProcuraBinRede(const RegistroLog& r, CamposRegistro& c) const;
  // The display names the product combo offers: the first entries of the edition's
  // count, up to the first blank name.
  std::vector<std::string> NomesCombo() const;

  const PoliticaEdicao& Politica() const { return politica_; }
  // Entries 1..kMaxRedes and 1..kMaxTipos; entry 0 is never used.
  const std::vector<EntradaRede>& TabRedes() const { return redes_; }
  const std::vector<EntradaBins>& TabBinsRede() const { return bins_; }

  // What the last load could not hold.
  int RedesRecusadas = 0, TiposRecusados = 0, PadroesRecusados = 0;

 private:
  PoliticaEdicao politica_;
  std::vector<EntradaRede> redes_;
  std::vector<EntradaBins> bins_;
  size_t proximaRede_ = 1, proximoTipo_ = 1;
};
