// Replies the module builds from the request in hand, and the table that turns a request
// builder's error number into the terminal's text and code.
//
//   MontaRespostaPdv:       request bytes 0-29 with the class replaced and data length
//                           L + 89; item 'D' (L + 1, 'D', the L text bytes); item 'H'
//                           (86, 'H', the two code characters and 83 zero bytes).
//                           L + 119 bytes.
//   MontaRespostaCabecalho: request bytes 0-29 with the class replaced, data length 0.
//
// Both build into the context's reply buffer and return the reply's length; the caller
// sends it (EnviaMsgPdv). The request buffer must hold a whole header: the dispatch
// refuses anything shorter before a builder runs.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

class ContextoModulo;

// Reply classes of the module.
inline constexpr uint8_t kClasseRecusa = 255;
inline constexpr uint8_t kClasseIndisponivel = 131;
inline constexpr uint8_t kClasseAceito = 0;

// Texts and codes of the module's own refusals (at most 16 characters).
inline constexpr std::string_view kTextoTrnAndamento = "Trn em andamento";
inline constexpr std::string_view kTextoNaoExisteConf = "Nao existe conf.";
inline constexpr std::string_view kTextoServicoIndisp = "Servico indisp.";
inline constexpr std::string_view kTextoTrnNaoExiste = "Trn nao existe";
inline constexpr std::string_view kTextoDadosInvalidos = "Dados Invalidos";
inline constexpr std::string_view kTextoTerminalFechado = "Terminal Fechado";

size_t MontaRespostaPdv(ContextoModulo& ctx, uint8_t classe, std::string_view texto,
                        std::string_view codigo);
size_t MontaRespostaCabecalho(ContextoModulo& ctx, uint8_t classe);

// MontaRespostaPdv and EnviaMsgPdv of the reply.
void RespondePdv(ContextoModulo& ctx, uint8_t classe, std::string_view texto,
                 std::string_view codigo);
// Sends the reply buffer as it stands.
void EnviaResposta(ContextoModulo& ctx);
// (255, "Nao existe conf.", "S5") for the request in hand.
void MontaRespostaNaoExisteConf(ContextoModulo& ctx);

struct TextoErroPdv {
  std::string_view texto;
  std::string_view codigo;
};
// TraduzCodigoErro: the text (used exactly, trailing blanks included) and the code of a
// request builder's error number; "ERRO" / "FF" for a number not in the table.
TextoErroPdv TraduzCodigoErro(int numero);
