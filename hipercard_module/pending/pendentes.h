// The pending table: one entry for every message sent to the host whose answer is awaited
// (a sale, a cancellation, a sign-on). The host-answer handler finds an entry by NSU and
// establishment and removes it; the supervisor's tick expires the entries whose time has
// passed (expiracao_pendentes.h). At most 199 entries, kept packed in arrival order.
// Nothing here survives a restart: the log is the durable record.
//
// The table calls the transaction log and nothing of the flow above it. Everything here
// runs under the module mutex.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class ContextoLog;

inline constexpr size_t kTamBlocoCancelamento = 56;
inline constexpr size_t kMaxNomePortador = 38;

// One entry as the flow hands it over.
struct DadosPendente {
  std::string terminal;        // 8 characters
  std::string nsu;             // 6 digits
  uint16_t timeoutSegundos = 0;
  std::string empresa;         // 8 characters
  uint8_t codigoFuncao = 0;
  std::string mmdd;            // 4 digits
  std::string estabelecimento; // 15 characters
};

// `RegistroPendente`: one entry. Texts are held at their fixed widths.
struct RegistroPendente {
  time_t expira = 0;               // time of entry + the company's time-out
  std::string terminal;            // 8
  std::string nsu;                 // 6 digits
  std::string nomePortador;        // at most 38; empty for other requests
  std::string empresa;             // 8
  uint8_t codigoFuncao = 0;        // 1 for a sign-on
  std::array<uint8_t, kTamBlocoCancelamento> blocoCancelamento{};  // zero but for cancellations
  std::string mmdd;                // 4 digits
  std::string estabelecimento;     // 15
};

// Search modes of ProcuraPendente.
inline constexpr int kProcuraTerminalEmpresa = 1;  // terminal (8), company (8)
inline constexpr int kProcuraNsuEstabelecimento = 2;  // NSU (6), establishment (15)

inline constexpr uint8_t kFuncaoSignOn = 1;

// Audit texts of the expiry and of a superseded entry.
inline constexpr char kTextoErroLeituraLog5[] = "Erro na leitura da LOG * 5 *";
inline constexpr uint8_t kTipoAuditErroLeituraLog = 49;

class TabPendentes {
 public:
  static constexpr size_t kMaxPendentes = 199;

  // Function code of the first entry of this terminal and company in table order, or
  // nothing when the table holds none.
  std::optional<uint8_t> FuncaoPendenteTerminal(std::string_view terminal,
                                                std::string_view empresa) const;
  // The entry expires `dados.timeoutSegundos` after now (AgoraZelto). The cardholder name
  // (at most 38 characters kept) and the BlocoCancelamento are those the message builder
  // left (empty and zero for the messages that carry none). 1 = added; 0 = the table is
  // full.
  [[nodiscard]]
  int IncluiPendente(const DadosPendente& dados, std::string_view nomePortador = {},
                     const std::array<uint8_t, kTamBlocoCancelamento>& blocoCancelamento = {});
  // 1 with the index of the first entry matching both keys in table order; 0 when none
  // matches or a key is empty. Keys are compared on their fixed widths.
  int ProcuraPendente(int modo, std::string_view chave1, std::string_view chave2,
                      size_t& indice) const;
  // Removes the entry; the later ones move up. Out-of-range indices are ignored.
  void RemovePendente(size_t indice);
  // Closes an entry that a new sign-on of the same terminal and company supersedes: the
  // entry goes and its record, when still waiting (state 1) for a function code other
  // than 1 and 2, becomes state 6 with response "00". `desfaz`, when given, is called
  // with the entry's NSU, company and MMDD just before that record is rewritten: the
  // request's 0420 goes first, so that a module killed in between leaves the record
  // waiting for the start-up's undo rather than undone with the host unaware.
  using Desfazimento = std::function<void(const std::string& nsu, const std::string& empresa,
                                          const std::string& mmdd)>;
  void EncerraPendente(ContextoLog& log, size_t indice, const Desfazimento& desfaz = {});
  // True when some entry of the company has this function code (any code when none).
  bool TemPendenteEmpresa(std::string_view empresa,
                          std::optional<uint8_t> codigoFuncao = std::nullopt) const;

  size_t Quantidade() const { return entradas_.size(); }
  const RegistroPendente& Entrada(size_t indice) const { return entradas_.at(indice); }

 private:
  std::vector<RegistroPendente> entradas_;
};
