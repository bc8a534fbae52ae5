// On-disk form of the audit files, shared by the writer (audit.h) and every reader
// (leitor_audit.h, the operator tool). There is no file header; records follow each
// other:
//
//   offset  size  content
//   0       2     unsigned 16-bit little-endian: data length + 9 (bytes after this field)
//   2       8     time of writing, "HH:MM:SS" (24-hour local time)
//   10      1     record type, chosen by the caller
//   11      n     the data, masked and then scrambled with the record's own time text
//
// The scramble is a chained byte rule keyed by the 8 time characters, used in turn:
//   c = ((b ^ kMascaraAudit) ^ key ^ anterior) + kSomaAudit   (mod 256), anterior = c
// starting with anterior = kSementeAudit. The three constants are this system's own and
// must never change: every audit file ever written depends on them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

constexpr size_t kTamCampoTamanhoAudit = 2;
constexpr size_t kTamHoraAudit = 8;                           // "HH:MM:SS"
constexpr size_t kTamCabecalhoAudit = kTamCampoTamanhoAudit + kTamHoraAudit + 1;  // 11
constexpr size_t kMaxDadosAudit = 0xFFFF - (kTamCabecalhoAudit - kTamCampoTamanhoAudit);  // 65526

constexpr uint8_t kSementeAudit = 0x5A;
constexpr uint8_t kMascaraAudit = 0xA7;
constexpr uint8_t kSomaAudit = 0x3D;

// A range of the data that the writer blanks with '*' before scrambling.
struct FaixaMascaraAudit {
  uint16_t deslocamento;  // from the start of the data
  uint16_t tamanho;       // 0: ignored; a range that ends past the data is not applied
};

// Scrambles / unscrambles `dados` in place with the 8-character time text of the record.
void EmbaralhaAudit(std::span<uint8_t> dados, const char hora[kTamHoraAudit]);
void DesembaralhaAudit(std::span<uint8_t> dados, const char hora[kTamHoraAudit]);

// Masking applied to the writer's copy of a record: every range in `faixas`, and for type
// '3' (track data) the middle digits of the card number before the first qualifying '=',
// the discretionary data after its expiry and service code, and around the first
// qualifying '^' the card number, the middle of the cardholder name and the discretionary
// data after the second '^'. Expiry dates, service codes and the first 6 / last 4 digits
// of the card number stay readable.
void MascaraAudit(uint8_t tipo, std::span<uint8_t> dados,
                  std::span<const FaixaMascaraAudit> faixas);

// How far the last pass of a record of type `tipo` looks for cards glued to other digits
// (MascaraCartoesEmClaro): replies ('1', '5') only in their 30-byte header, whose digits
// came from the request; host messages ('3', '4') nowhere, their numeric elements lie
// side by side; every other record everywhere.
size_t FimJanelasAudit(uint8_t tipo);

// True when `hora` has the form of a time text written by the writer (HH 00-23, MM and
// SS 00-59, colons in place); readers use it to tell a record from damage.
bool HoraAuditValida(const char hora[kTamHoraAudit]);
