// Terminals of the oldest generation send and expect the 22-byte header (no company
// code). The intake converts their messages to the 30-byte header on arrival and the
// reply path converts the reply back; on the way back the session keeps a few fields of
// the reply's 'H' item, because such a terminal later confirms without sending them.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "wire/cabecalho_pdv.h"

// What a session keeps of the last reply sent to a legacy terminal ('H' bytes 2-5, 6-11,
// 77-82 and 83-84). Empty (never filled) while the first date byte is 0.
struct DadosTransacaoSalvos {
  std::array<uint8_t, 4> data{};   // MMDD
  std::array<uint8_t, 6> campo{};  // the 6-character transaction field
  std::array<uint8_t, 6> nsu{};
  std::array<uint8_t, 2> rede{};   // network code

  bool Vazio() const { return data[0] == 0; }
};

// Messages below version 0x400 come with the legacy header when every byte of the
// terminal code is a letter or digit, the version is neither 0x205 nor 0x300, and either
// fewer than 30 bytes arrived or bytes 20-27 (where the company code would be) hold a
// byte that is no letter or digit and are not "********".
//
// Such a message in `msg` is rewritten with the 30-byte header: company "00000000", the
// data length moved to offset 28 and the data to offset 30 (8 bytes longer), version
// 0x205 when it was 0x105, else 0x200. Returns 1 when converted, 0 when left as it is,
// kMsgCabecalhoCurto (left as it is) when too few bytes are held to tell or to convert.
// `versao` always gets the version found (0 when not even that is held).
int ConverteCabecalhoAntigo(std::vector<uint8_t>& msg, uint16_t& versao);

// Converts a reply in `resposta` (30-byte header) back for a legacy terminal: the first
// 'H' item of its data, when it holds its 85 bytes, fills `salvos`; then the company code
// goes, the data length moves to offset 20 and the data to offset 22 (8 bytes shorter),
// and the version becomes `versaoPedido`, the one the request came with. Malformed items
// only stop the search for 'H'. kMsgOk, or kMsgCabecalhoCurto (unchanged) below 30 bytes.
int RestauraCabecalhoAntigo(std::vector<uint8_t>& resposta, uint16_t versaoPedido,
                            DadosTransacaoSalvos& salvos);
