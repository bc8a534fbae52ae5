// The establishment data query and the establishment transaction (class 1, function
// code 0xF0 below version 0x300, first field 10 and 20), for terminals that know their
// card machine's number (network 4) or their establishment code (network 5) but not
// their company code.
//
// Per machine number a file "/zelto/config/visanet/<key>.ini" (key: ChaveArquivoMaquineta),
// section = the 10-character number, keys "SituacaoEstabelecimento" (integer),
// "DadosVisanet" (29 characters), "DadosUsuario" (up to 8), "EmpresaZelto" (the company
// code). The number only ever names a section; the file name is made of its key.
//
// Refusals are class 1 with 'D' (the message table's text) and 'H' "S1". Everything runs
// under the request mutex (the caller's TravaPedidos).
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

constexpr size_t kTamNumeroMaquineta = 10;
constexpr size_t kTamCodigoEstabelecimento = 15;
constexpr size_t kTamDadosVisanet = 29;
constexpr size_t kTamItemEstabelecimento = 43;  // item 'A'
constexpr uint8_t kServicoEstabelecimento = 'A';

// Status of the establishment data.
constexpr std::string_view kEstabAtivo = "00";
constexpr std::string_view kEstabSemDados = "01";
constexpr std::string_view kEstabInativo = "02";
constexpr std::string_view kEstabIncompleto = "03";

// `ChaveArquivoMaquineta`: 5 characters, one per pair of the number's characters: the sum
// of their low 4 bits as '0'-'9', then 'a', 'b'... from 10. "0123456789" gives "159dh".
std::string ChaveArquivoMaquineta(std::string_view numero);

// `LeDadosEstabelecimento`: what the machine's file says. Complete data has an
// "EmpresaZelto" that is a plain company code and a 29-character "DadosVisanet";
// otherwise the company is "********".
struct DadosEstabelecimento {
  std::string_view situacao = kEstabSemDados;
  std::string empresa = "********";
  std::string usuario;  // "DadosUsuario", complete data only
  std::string visanet;  // "DadosVisanet", complete data only
  bool Completos() const { return situacao == kEstabAtivo || situacao == kEstabInativo; }
};
DadosEstabelecimento LeDadosEstabelecimento(std::string_view numero);

// First field 10: answers.
void ConsultaDadosEstabelecimento(ContextoRecepcao& ctx, const TravaPedidos& t,
                                  std::vector<uint8_t>& msg, SessaoPdv& sessao);

// First field 20: answers a refusal (Encerra) or rewrites the request into a transaction
// of the machine's or establishment's company, marks the session (its company, reply
// flag 0x01) and lets it go on to the dispatch (Segue).
ContinuacaoRecepcao TransformaConsultaEstabelecimento(ContextoRecepcao& ctx, const TravaPedidos& t,
                                                      std::vector<uint8_t>& msg, SessaoPdv& sessao);

// `DeslocamentoCartaoTransformado`: the card-field offset of the rewritten request: for
// 0x30 the new first field's length + 1, for 0x38 4, otherwise 0.
int16_t DeslocamentoCartaoTransformado(uint8_t funcao, std::span<const uint8_t> dados);

// `AcrescentaServicoA`: the reply to an establishment transaction (the session's reply
// flag 0x01) gets company "********" and, when it has an 'H' item of at least 85 bytes,
// the item 'A' at the end of its data, from the 'H' item, its class and the year.
// The caller then sets the session's company back to "********".
void AcrescentaServicoA(std::vector<uint8_t>& resposta, SessaoPdv& sessao);
