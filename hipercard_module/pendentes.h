// The pending table: one entry for every message sent to the host whose answer is awaited
// (a sale, a cancellation, a sign-on). The host-answer handler finds an entry by NSU and
// establishment and removes it; the supervisor's tick expires the entries whose time has
// passed. At most 199 entries, kept packed in arrival order. Nothing here survives a
// restart: the log is the durable record.
//
// Expiry of an entry (VerificaTimeoutPendentes, every second): its logged record becomes
// state 5 and the terminal is answered with the 134-byte class-131 reply
// "Servico indisp." / "S0" built from the record; a sign-on's expiry instead answers the
// requests retained for its company (the establishment returns to state 5). Then
// EnviaDesfazimento (desfechos.h) sends the 0420 when the record's function code is 48
// to 63. An entry
// expires at the first tick strictly after its expiry second.
//
// Everything here runs under the module mutex.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hipercard_module/costuras.h"
#include "hipercard_module/desfechos.h"  // EnviaDesfazimento

class ContextoModulo;
class RegistroLog;

// `RegistroPendente`: one entry. Texts are held at their fixed widths.
struct RegistroPendente {
  time_t expira = 0;               // time of entry + the company's time-out
  std::string terminal;            // 8
  std::string nsu;                 // 6 digits
  std::string nomePortador;        // at most 38; empty for other requests
  std::string empresa;             // 8
  uint8_t codigoFuncao = 0;        // 1 for a sign-on
  std::array<uint8_t, 56> blocoCancelamento{};  // zero but for cancellations
  std::string mmdd;                // 4 digits
  std::string estabelecimento;     // 15
};

// Search modes of ProcuraPendente.
inline constexpr int kProcuraTerminalEmpresa = 1;  // terminal (8), company (8)
inline constexpr int kProcuraNsuEstabelecimento = 2;  // NSU (6), establishment (15)

inline constexpr uint8_t kFuncaoSignOn = 1;

// Audit texts of the expiry and of a superseded entry.
inline constexpr char kTextoErroLeituraLog3[] = "Erro na leitura da LOG * 3 *";
inline constexpr char kTextoErroLeituraLog5[] = "Erro na leitura da LOG * 5 *";
inline constexpr uint8_t kTipoAuditErroLeituraLog = 49;

class TabPendentes : public TabelaPendentes {
 public:
  static constexpr size_t kMaxPendentes = 199;

  // ---- TabelaPendentes ----
  std::optional<uint8_t> FuncaoPendenteTerminal(std::string_view terminal,
                                                std::string_view empresa) override;
  // Takes NomePortador and BlocoCancelamento from the context. 1 = added; 0 = full.
  int IncluiPendente(ContextoModulo& ctx, const DadosPendente& dados) override;
  // The expiries (see the top of this file), then the establishments' sign-on deadlines
  // (TabEmpresasAbertas::VerificaSignOnVencido).
  void VerificaTimeoutPendentes(ContextoModulo& ctx) override;

  // ---- The table itself ----
  // 1 with the index of the first entry matching both keys in table order; 0 when none
  // matches or a key is empty. Keys are compared on their fixed widths.
  int ProcuraPendente(int modo, std::string_view chave1, std::string_view chave2,
                      size_t& indice) const;
  // Removes the entry; the later ones move up. Out-of-range indices are ignored.
  void RemovePendente(size_t indice);
  // Closes an entry that a new sign-on of the same terminal and company supersedes: the
  // entry goes and its record, when still waiting (state 1) for a function code other
  // than 1 and 2, becomes state 6 with response "00".
  void EncerraPendente(ContextoModulo& ctx, size_t indice);
  // Expiry of one entry with the record's new state (5 from the tick). The entry is
  // always removed.
  void TrataTimeoutPendente(ContextoModulo& ctx, size_t indice, uint8_t estado);
  // True when some entry of the company has this function code (any code when none).
  bool TemPendenteEmpresa(std::string_view empresa,
                          std::optional<uint8_t> codigoFuncao = std::nullopt) const;

  size_t Quantidade() const { return entradas_.size(); }
  const RegistroPendente& Entrada(size_t indice) const { return entradas_.at(indice); }

 private:
  std::vector<RegistroPendente> entradas_;
};

// The context's pending table when it is a TabPendentes, else null.
TabPendentes* TabelaPendentesModulo(ContextoModulo& ctx);

// MontaRespostaServicoIndisp: the 134-byte class-131 reply of a timed-out transaction,
// built from its log record alone into the context's reply buffer (message version from
// the company's establishment entry, 0x200 when it is not loaded). Returns the length.
size_t MontaRespostaServicoIndisp(ContextoModulo& ctx, const RegistroLog& registro);
