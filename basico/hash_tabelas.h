// Fingerprint of the EMV table records handed to the terminals: 32 bytes that do not
// depend on the order of the records, since each record's MD5 is XORed in. Bytes 0-15
// take whole records; bytes 16-31 take the application records of kind "03" with their
// variable ranges neutralised, so that a terminal can tell a change of those ranges from
// a change of anything else.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kTamHashTab = 32;
constexpr size_t kTamHashTabHexa = 2 * kTamHashTab + 1;  // with the NUL
constexpr int kRegistroTabAplicacao = 1;

void ZeraHashTab(uint8_t hash[kTamHashTab]);

// Adds one record (its first 1023 characters count). Kind 1 is an application record;
// any other kind adds to bytes 0-15 only.
void AcumulaHashTab(int tipo, const char* registro, uint8_t hash[kTamHashTab]);

// 64 upper-case hex characters and a NUL.
void HashTabParaHexa(char texto[kTamHashTabHexa], const uint8_t hash[kTamHashTab]);
