// Which payment types a network allows a company: the '0'/'1' flag strings of the card
// query replies, and the fee, instalments and date limits they write into item '1'.
//
// Sources: one INI file per network ("/zelto/config/empresas/<company>/<NAME>.ini" when
// it exists, else "/zelto/config/<NAME>.ini"), built-in defaults when neither exists;
// network 1 reads tecban.ini at three levels (the company's, company "00000000"'s, the
// installation's "../config/tecban.ini"); terminals below message version 0x205 get
// three credit flags from the company's brand file "/zelto/config/<company>.bin".
// Company codes reach a file name only when they are plain 8-character codes: "********"
// and anything else from outside read the installation's files.
//
// A flag is '1' when its key's text (up to 20 characters) is exactly "Sim".
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

class ContextoBins;

constexpr size_t kTamItemConsulta = 25;     // item '1' of the card query replies
constexpr size_t kTamItemConsultaEmv = 43;  // item '1' of the EMV card query answers
constexpr int kFlagsCredito = 8, kFlagsCreditoEmv = 11, kFlagsDebito = 10, kFlagsCreditoAntigo = 3;

// `NomeArquivoRede`: 1 "TECBAN", 4 "VISANET", 5 "REDECARD", 6 "AMEX", 29 "SOFTWAY",
// anything else "OUTROS".
const char* NomeArquivoRede(int rede);
// The network's INI file: the company's when it exists, else the installation's; empty
// when neither exists.
std::string ArquivoIniRede(int rede, std::string_view empresa);

// `TiposCreditoPadrao`, `TiposDebitoPadrao`: the built-in flags.
std::string TiposCreditoPadrao(int rede);
std::string TiposDebitoPadrao(int rede);

// `TiposPagamentoCredito`: the credit flags for a request of message version `versao`:
// 3 (old terminals: network 58, or the company's brand file) or 8. `item1` is the
// 25-character item '1' the fee and instalments go into.
int TiposPagamentoCredito(const ContextoBins& bins, uint16_t versao, int rede,
                          std::string_view empresa, std::string_view cartao, std::string& flags,
                          std::span<char, kTamItemConsulta> item1);
// `TiposPagamentoCreditoRede`: the 8 credit flags of the network's file (or defaults).
int TiposPagamentoCreditoRede(int rede, std::string_view empresa, std::string& flags,
                              std::span<char, kTamItemConsulta> item1);
// `TiposPagamentoDebito`: the 10 debit flags, fee, instalments and pre-dated limit.
int TiposPagamentoDebito(int rede, std::string_view empresa, std::string& flags,
                         std::span<char, kTamItemConsulta> item1);

// Network 1 through tecban.ini, 25-character item.
int TiposCreditoTecban(std::string_view empresa, std::string& flags,
                       std::span<char, kTamItemConsulta> item1);
int TiposDebitoTecban(std::string_view empresa, std::string& flags,
                      std::span<char, kTamItemConsulta> item1);
// The extended readers of the EMV card query, 43-character item: 11 credit flags (with
// the CVV2 flag from "CapturaCVV2", else the magnetic or typed key by the card text's
// '='), 10 debit flags with both date limits, the CVV2 and the guarantee flags.
int TiposCreditoTecbanEmv(std::string_view empresa, std::string_view cartao, std::string& flags,
                          std::span<char, kTamItemConsultaEmv> item1);
int TiposDebitoTecbanEmv(std::string_view empresa, std::string& flags,
                         std::span<char, kTamItemConsultaEmv> item1);
// `TiposCreditoPadraoEmv`: the 11 built-in credit flags of the EMV card query: '1' at 0,
// 1, 2 and 5, at 6 unless network 1, at 8, 9 and 10 for network 5. Returns 11.
int TiposCreditoPadraoEmv(int rede, std::string& flags);
// `TiposPagamentoCreditoEmv`, `TiposPagamentoDebitoEmv`: the extended readers for any
// network (network 1 through tecban.ini; no network file: the defaults, 11 and 10 flags).
// They return the number of flags and write fee, instalments, dates, CVV2 and guarantee
// flags into the 43-character item '1'.
int TiposPagamentoCreditoEmv(int rede, std::string_view empresa, std::string_view cartao,
                             std::string& flags, std::span<char, kTamItemConsultaEmv> item1);
int TiposPagamentoDebitoEmv(int rede, std::string_view empresa, std::string& flags,
                            std::span<char, kTamItemConsultaEmv> item1);

// `LeTecbanTexto`, `LeTecbanInteiro`: the three-level tecban.ini lookup. A text counts as
// absent when empty (values up to 19 characters), an integer when it reads -1.
std::string LeTecbanTexto(std::string_view empresa, const char* secao, const char* chave,
                          const char* padrao);
int LeTecbanInteiro(std::string_view empresa, const char* secao, const char* chave, int padrao);
