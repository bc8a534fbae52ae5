// Envelope of terminal messages (`EnvelopePdv`). A terminal sends its messages in one of
// three protected forms, or plain, and expects every reply in the form that matches:
//
//  - plain scramble: the whole message through EmbaralhaBytes, no marker;
//  - envelope: "[Zelto-" + mode digit + "]", a pair of CRC-16 values over the plain
//    message, then the message; digits '1' and '2' encipher the CRC pair and message:
//
//      0  7  "[Zelto-"
//      7  1  '0' CRC only, '1' DES in 8-byte blocks, '2' DES in 12-byte groups
//      8  1  "]"
//      9  2  CRC A, u16 LE: CalculaCrc16 over the first n/2 bytes of the plain message
//     11  2  CRC B, u16 LE: CalculaCrc16 over the other n - n/2 bytes
//     13  n  the message (enciphered with the CRC pair from offset 9 for '1' and '2')
//
//  - extended reply form: "[CripExt=2]" + message, all of it through EmbaralhaBytes.
//
// DecifraMensagemPdv recognises the form of a received message, restores the plain
// message at the start of the caller's buffer and yields the terminal's reply mode;
// CifraMensagemPdv applies a reply mode to an outgoing message. Both work in place on
// the caller's buffer with an explicit length (and, when the message grows, capacity),
// never touch a byte outside it, keep no state, take no lock and write no message:
// the callers report.
//
// Cipher values: the key text and the mixing constants are shared with the terminals
// that use these forms. They are the built-in values below unless the settings file
// "\zelto\config\envelope.ini" says otherwise (CarregaChaveEnvelope, at start-up). The
// values are never written anywhere by this code.
#pragma once
#include <cstddef>
#include <cstdint>

// Reply mode of a terminal, kept in its session and passed with every reply.
using ModoResposta = int32_t;
constexpr ModoResposta kModoPlano = 0;         // arrived plain: replies go plain
constexpr ModoResposta kModoEmbaralhado = 1;   // arrived plainly scrambled (also: failure)
constexpr ModoResposta kModoEnvelope0 = 0x80;  // envelope '0'
constexpr ModoResposta kModoEnvelope1 = 0x81;  // envelope '1'
constexpr ModoResposta kModoEnvelope2 = 0x82;  // envelope '2' (answered with '1')
constexpr ModoResposta kModoCripExt = 0x8001;  // terminal open with a "CripExt=" field
// The send side decides by bits: kBitCripExt first, then kBitEnvelope; then 0 is plain
// and every other value plain scramble.
constexpr ModoResposta kBitCripExt = 0x8000;
constexpr ModoResposta kBitEnvelope = 0x80;

// Results below zero.
constexpr int kEnvelopeDanificado = -1;  // receive: damaged envelope (mode left at 1)
constexpr int kEnvelopeSemEspaco = -2;   // send: the result would not fit (buffer untouched)

constexpr size_t kTamMinimoEnvelope = 30;          // shorter messages pass both sides unchanged
constexpr size_t kTamPrefixoEnvelope = 13;         // "[Zelto-d]" and the CRC pair
constexpr size_t kTamPrefixoCripExt = 11;          // "[CripExt=2]"
constexpr size_t kTamMaximoEnvelope = 0x7FFF0000;  // longer buffers are refused

// Receive side. `msg` holds `tamanho` bytes. Returns the length of the plain message now
// at the start of `msg`, or kEnvelopeDanificado for an envelope with a mode digit other
// than '0'-'2', without a closing "]", with an enciphered block shorter than 34 bytes, a
// block shorter than its CRC pair or a CRC pair that does not match (the buffer's content
// is then undefined). A message below 30 bytes is returned unchanged and *modo is not
// written; otherwise *modo is set to 1 and, when the result is 30 or more, to the form
// found: 0 plain, 1 plainly scrambled, 0x80/0x81/0x82 envelope, and 0x8001 when the
// message is a terminal-open request (version below 0x400, class 1, function 1) whose
// data holds a field beginning "CripExt=". `modo` may be null.
// Without the "[Zelto-" prefix a message is taken as plain when its terminal code (offset
// 4, or 18 from version 0x400 on) holds only letters, digits and blanks, with '?' allowed
// first, and its unscrambled header does not; otherwise it is unscrambled in place.
int DecifraMensagemPdv(uint8_t* msg, size_t tamanho, ModoResposta* modo);

// Send side. `msg` holds `tamanho` bytes in a buffer of `capacidade` bytes. Returns the
// new length: tamanho (plain, plain scramble, or below 30 bytes: unchanged), tamanho + 11
// (extended form) or tamanho + 13 (envelope), or kEnvelopeSemEspaco, with the buffer
// untouched, when that length would exceed `capacidade`. An envelope mode is answered
// with digit '0' when the message's version is below 0x400 and its function code is 21
// or its data length (offset 28) is below 32, or when the mode is exactly 0x80; otherwise
// with '1'. Digit '2' is never written.
int CifraMensagemPdv(uint8_t* msg, size_t tamanho, size_t capacidade, ModoResposta modo);

// ---- Settings of the cipher values ----------------------------------------------------
//
// "\zelto\config\envelope.ini", section [EnvelopePdv] (profile reader; an absent or empty
// key keeps its built-in value):
//   ChaveEnvelope        the 16-character key text (quote it when it begins or ends with a
//                        blank)
//   ValorInicialChave    leading value of the key derivation, 1-8 hex digits
//   MascaraChave         key mask byte, 1-2 hex digits
//   ConstanteEmbaralhaA  plain-scramble constants, 1-2 hex digits each; the pair must
//   ConstanteEmbaralhaB  keep a plain message from ever reading as scrambled: B is 00 or
//                        80 and A differs from B in its top bit
//   ModuloPermutacao     modulus of the byte permutation, decimal 1-255
// A file that holds any value not of that form is refused as a whole: the built-in values
// stay in force. The file is read by CarregaChaveEnvelope only, once at start-up before
// the threads that use the envelope start; the routines above only read the values.

constexpr const char* kArqEnvelopeIni = "\\zelto\\config\\envelope.ini";
constexpr const char* kSecaoEnvelopeIni = "EnvelopePdv";

constexpr int kChaveEnvelopePadrao = 0;       // no value configured: built-in values
constexpr int kChaveEnvelopeConfigurada = 1;  // at least one configured value in force
constexpr int kChaveEnvelopeInvalida = -1;    // a malformed value: built-in values
constexpr int kChaveEnvelopeInsegura = -2;    // the scramble pair would let a plain
                                              // message read as scrambled: built-in values

// Reads the settings file and puts its values (or the built-in ones) in force.
int CarregaChaveEnvelope();

// ---- Steps shared with the terminals' side --------------------------------------------
// Both directions use these; the terminal stand-in and the tests call them too.

// Chained byte scramble with the constants A and B: r = 0; each byte p becomes
// c = ((p ^ A) + B) ^ r and r = c. DesembaralhaBytes undoes it.
void EmbaralhaBytes(uint8_t* p, size_t n);
void DesembaralhaBytes(uint8_t* p, size_t n);

// Swaps b[a] and b[n - a] for a = 1, 1 + s, 1 + 2s, ... below m = (n - 1) / 2, with
// s = b[m] mod M + 1. b[0] and b[m] stay, so a second call undoes the first; n <= 4
// changes nothing.
void PermutaBytes(uint8_t* b, size_t n);

constexpr size_t kTamChaveEnvelope = 24;
constexpr size_t kTamBaseChaveEnvelope = 30;  // bytes of the block the key comes from

// Working key from the first 30 bytes of an envelope block (CRC pair and header): twelve
// chained CRC-16 values over the leading value and those bytes, masked. Returns 0, or -1
// (key untouched) when the block holds fewer than 30 bytes.
int GeraChaveEnvelope(uint8_t chave[kTamChaveEnvelope], const uint8_t* bloco, size_t tamanho);
// Bytes 4-19 of the working key become the key text.
void RenovaChaveEnvelope(uint8_t chave[kTamChaveEnvelope]);

// Writes the message in the given mode without choosing a digit: 0x80, 0x81 and 0x82 give
// envelope '0', '1' and '2' (any other value with bit 0x80: '1'), 0 plain, any other
// value the plain scramble (the extended form is CifraMensagemPdv's). Results as
// CifraMensagemPdv.
int AplicaModoEnvelope(uint8_t* msg, size_t tamanho, size_t capacidade, ModoResposta modo);
