// The transaction lists a terminal asks for (class 1, function code 0x0A): the company's
// transactions of a day that the host approved and the terminal neither confirmed nor
// undid (state 2), read from the day files the modules write, a page at a time.
//
// The terminal manager keeps no transactions of its own: it reads the files under its
// fixed log directory, "\zelto\log\empresas\<company>\" (location 0) and then
// "\zelto\log\" (location 1), each under the 13 extensions of kExtensoesLista in order,
// read-only. Every item carries an 8-character key naming the record it came from; the
// terminal's next request goes on after that record.
//
// Request data (NUL-ended fields; version 0x300 puts two routing fields first): the
// sub-function (empty or 0), a field not used, the date YYYYMMDD (only MMDD names the
// files), the key ("00000000" for the first page) and the count of items wanted.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "txlog/leitor_log.h"
#include "terminal_manager/intake/recepcao.h"

// Extensions of the day files searched, by index: the common "dat", network 21's "bsl"
// (592-byte records), the others named by their network's number.
inline constexpr std::array<std::string_view, 13> kExtensoesLista = {
    "dat", "001", "004", "005", "006", "bsl", "047", "051", "077", "078", "082", "125", "160"};
constexpr int kLocaisLista = 2;  // 0 the company's directory, 1 the general one

// Where a list stands: the day file (location, extension index) and its record last read.
struct PosicaoConsultaTrn {
  int local = 0;
  int indice = 0;
  uint32_t registro = 0;
};

constexpr size_t kTamChaveConsultaTrn = 8;
// The largest record number a key can name (5 hexadecimal digits).
constexpr uint32_t kMaxRegistroChave = 0xFFFFF;

// `ChaveConsultaTrn`: '0', the location, the index in 3 digits, the record number in 3
// hexadecimal digits ("00000001" is record 1 of the company's "dat" file). A record
// number above 0xfff has no room there; it takes the wide form: '0', '2' + location, the
// index as one hexadecimal digit, the record number in 5 hexadecimal digits. Empty for a
// record number above kMaxRegistroChave.
std::string ChaveConsultaTrn(const PosicaoConsultaTrn& p);
// Reads either form back. false for anything else (the list then ends).
bool LeChaveConsultaTrn(std::string_view chave, PosicaoConsultaTrn& p);

// `ItemConsultaTrn`: the 57 bytes of one listed record.
constexpr size_t kTamItemConsultaTrn = 57;
using ItemConsultaTrn = std::array<uint8_t, kTamItemConsultaTrn>;
constexpr size_t kPosItemEmpresa = 0;        // 8
constexpr size_t kPosItemTerminal = 8;       // 8
constexpr size_t kPosItemData = 16;          // 4: MMDD
constexpr size_t kPosItemNsu = 20;           // 6
constexpr size_t kPosItemRede = 26;          // 2: network code
constexpr size_t kPosItemAutorizacao = 28;   // 6
constexpr size_t kPosItemReferencia = 34;    // 9: host reference, right-aligned in '0'
constexpr size_t kPosItemFuncao = 43;        // 3: function code, decimal
constexpr size_t kPosItemTipo = 46;          // 3: transaction type
constexpr size_t kPosItemChave = 49;         // 8

// Fills `item` from `registro` (a record as stored, 214 or 592 bytes) and its key.
void MontaItemConsultaTrn(std::span<const uint8_t> registro, std::string_view chave,
                          ItemConsultaTrn& item);

// One open day file of a list: the read-only reader and the block of records read last.
// A list reads its files through in blocks; nothing is kept from one request to the next.
struct LogTransacoes {
  ArquivoLogLeitura arquivo;
  std::vector<uint8_t> bloco;
  uint32_t primeiro = 0;   // record number of the block's first record
  size_t registros = 0;    // whole records in the block
};

// `AbreLogTransacoes`: opens, read-only, the day file of `mmdd` (four digits, checked by
// the caller) under extension `indice`, in the company's directory when `empresa` is
// given (a code that cannot name a directory opens nothing), else in the general one.
// 0, or -1 when there is no such file.
int AbreLogTransacoes(LogTransacoes& log, std::string_view mmdd, int indice,
                      std::string_view empresa);
void FechaLogTransacoes(LogTransacoes& log);

// `ProximoItemTransacao`: reads the record after the one `chave` names, moving on through
// the files as they end or are missing; `log` stays open on the key's file between calls
// of one list. 1 = `item` filled; 0 = the record read is not the company's pending one
// (`chave` names it now); -1 = no more records, or `chave` is not a key.
int ProximoItemTransacao(LogTransacoes& log, ItemConsultaTrn& item, std::string& chave,
                         std::string_view mmdd, std::span<const uint8_t, 8> empresa);

// `IncluiItemP`: appends the item (`tag`, `dados`) to the reply in `resposta`. false when
// the reply cannot grow; the reply is then emptied.
bool IncluiItemP(std::vector<uint8_t>& resposta, uint8_t tag, std::span<const uint8_t> dados);

// The most items one reply carries: 59 bytes each after the 30-byte header, within the
// 16-bit frame length even in the longest envelope. A larger count (0 asks for 32,767)
// stops there, and the terminal goes on from the last key.
constexpr size_t kMaxItensLista = 1110;

// `ListaTransacoes`: the answer to a list request, called by the intake under the request
// mutex, before any company load, with a session made for the message.
void ListaTransacoes(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                     SessaoPdv& sessao);
