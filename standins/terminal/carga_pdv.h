// Load mode of the terminal stand-in: N terminals, each on its own connection and with
// its own terminal code, open their work and then loop card sale + confirmation against
// a running suite for a fixed time. What a load run measures and prints:
//
//  - sales answered per second;
//  - latency of the sale, from the moment its frame starts to go out to the moment its
//    whole reply frame is in (p50, p99, mean, maximum). The confirmation is not timed:
//    the suite sends nothing back for a class-0x80 confirmation, so the terminal only
//    knows when it has written it;
//  - approvals, host declines, refusals of the suite (by code and text) and transport
//    errors (connection, send, time-out, closed, invalid frame).
//
// The pieces (message builders, reply reading, percentiles, terminal codes) are separate
// functions so that they can be tested without the suite.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "standins/terminal/terminal_pdv.h"

namespace terminal_pdv {

constexpr uint8_t kFuncaoAbertura = 0x01;       // terminal open
constexpr uint8_t kFuncaoVendaCredito = 0x30;   // credit sale, card read (48)
constexpr uint8_t kClasseConfirmacao = 0x80;
constexpr size_t kTamDadosConfirmacao = 12;     // MMDD, NSU (6), network code (2)

struct OpcoesCarga {
  std::string host = "127.0.0.1";
  uint16_t porta = 4096;
  TipoPorta tipo = TipoPorta::Principal;
  std::string empresa = "00000001";
  std::string primeiroTerminal = "00000001";  // 8 digits; the next codes count up from it
  int terminais = 1;
  double segundos = 10;
  // Track 2 as the reader gives it (';' and '?' included), the card field of the sale.
  std::string cartao = ";6062820000000001=2912101000000?";
  std::string valor = "1000";  // cents
  // 0: version-0x205 messages, the card's BIN decides the module (the road of a sale).
  // 1-249: version-0x300 messages whose routing field names this module.
  int modulo = 0;
  int esperaMs = 10000;      // bound of each reply
  bool abreTerminal = true;  // terminal open (class 1, function 1) before the loop
  bool aquecimento = true;   // one untimed sale + confirmation before the clock starts
};

// ---- Messages --------------------------------------------------------------------------

// The `i`-th terminal code (from 0): `primeiro` (8 decimal digits) plus i, terminal
// numbers 900-999 passed over (the terminal manager drops them). Empty when `primeiro` is
// not 8 digits or the code would not fit in 8 digits.
std::string CodigoTerminalCarga(const std::string& primeiro, int i);

// The credit sale (class 1, function code 0x30) of `terminal`: amount, card (track 2),
// instalments "1", service fee "0", and the empty field that versions from 0x205 carry.
// Version 0x205, or 0x300 with the routing fields (module, "0") before them when
// `o.modulo` names one. The card-field offset points at the card. Header bytes 12-14 are
// the last three digits of the terminal code, byte 15 the terminal's `sequencia`.
std::vector<uint8_t> MontaVendaCarga(const OpcoesCarga& o, const std::string& terminal,
                                     uint8_t sequencia);

// Terminal open of `terminal` (class 1, function 1, version 0x205, no data).
std::vector<uint8_t> MontaAberturaCarga(const OpcoesCarga& o, const std::string& terminal,
                                        uint8_t sequencia);

// MMDD + NSU + network code of an approved sale's reply: the 'Z' item when present (12
// bytes), else bytes 2-5, 77-82 and 83-84 of the 'H' item. False when neither is there.
bool DadosConfirmacaoDaResposta(std::span<const uint8_t> resposta, std::string& dados);

// The confirmation (class 0x80, the sale's function code) of `terminal` with `dados` (12
// bytes, no terminator) as its data; with `o.modulo`, version 0x300 and the routing
// fields first, as for the sale.
std::vector<uint8_t> MontaConfirmacaoCarga(const OpcoesCarga& o, const std::string& terminal,
                                           const std::string& dados, uint8_t sequencia);

// ---- Replies -------------------------------------------------------------------------

enum class DesfechoVenda {
  Aprovada,  // class 0, 'H' code "00"
  Negada,    // class 0, another 'H' code: the host declined
  Recusada,  // any other class (255, 131, ...): the suite refused it
  Ilegivel,  // header or items that do not read
};

struct RespostaVenda {
  DesfechoVenda desfecho = DesfechoVenda::Ilegivel;
  uint8_t classe = 0;
  std::string codigo;  // first 2 bytes of the 'H' item ("" without one)
  std::string texto;   // the 'D' item, trailing blanks cut
};
RespostaVenda LeRespostaVenda(std::span<const uint8_t> resposta);

// ---- Figures -----------------------------------------------------------------------

// Nearest-rank percentile (0 < p <= 100) of `ordenadas`, sorted ascending; 0 when empty.
double Percentil(std::span<const double> ordenadas, double p);

struct ContagemCarga {
  long vendas = 0;          // sales answered (timed)
  long aprovadas = 0;
  long negadas = 0;
  long recusadas = 0;
  long ilegiveis = 0;
  long confirmacoes = 0;    // confirmations written
  long semDadosConfirmacao = 0;  // approvals whose reply gave no MMDD/NSU
  long outrasRespostas = 0;      // frames that answered no sale (confirmation class, keep-alive)
  long errosConexao = 0;
  long errosEnvio = 0;
  long errosTempo = 0;       // a reply that did not come within the bound
  long errosFechada = 0;
  long errosQuadro = 0;      // a frame that does not parse
  std::map<std::string, long> motivos;  // "code text" of declines and refusals

  long Erros() const { return errosConexao + errosEnvio + errosTempo + errosFechada + errosQuadro; }
  void Soma(const ContagemCarga& c);
};

struct ResultadoCarga {
  int terminaisConectados = 0;
  std::map<std::string, long> aberturas;  // terminal-open replies by "code text"
  std::string aquecimento;                // outcome of the untimed first sale
  bool aquecimentoRespondido = false;
  bool aquecimentoAprovado = false;
  double segundos = 0;                    // from the start signal to the last terminal's end
  ContagemCarga contagem;
  std::vector<double> latenciasMs;        // every timed sale, sorted ascending
};

// Runs the load: every terminal connects and opens, the first one does the warm-up sale,
// then all start together and loop until `o.segundos` have passed (a sale sent before the
// end is awaited). A terminal that loses its connection or a reply reconnects (with the
// same code) and goes on. Progress lines go to `log` when not null.
ResultadoCarga ExecutaCarga(const OpcoesCarga& o, std::FILE* log = nullptr);

// The figures, and a last line "resumo: chave=valor ..." for scripts.
void ImprimeResultadoCarga(std::FILE* f, const OpcoesCarga& o, const ResultadoCarga& r);

}  // namespace terminal_pdv
