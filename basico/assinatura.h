// Signatures of plug-in libraries and of the software modules terminals report, and the
// public-key record they are checked with. Shared with the signing tool
// (standins/assinador): the markers, layouts and the record's scramble live here only.
//
// Signature block (352 bytes, somewhere after the first 1024 bytes of a signed file, with
// at least one byte after it). D = SHA-512 of the file's first 1024 bytes.
//     0  32  marker 1 XOR D[0..31]
//    32   2  version, little-endian, 256 (in clear)
//    34 158  information (five fields of 64, 16, 32, 14, 32), XOR D repeated
//   192 128  RSA signature, big-endian, XOR D repeated (continuing the count from 34)
//   320  32  marker 2 XOR D[32..63]
// The signature is PKCS #1 v1.5 over the raw SHA-512 of the file with the block unmasked,
// less its 128 signature bytes.
//
// Public-key record (229 bytes, kept scrambled): marker (16), version 256 (2), modulus
// (128, big-endian), exponent (3), SHA-512 of bytes 18-148 (64), second marker (16).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

constexpr size_t kInicioBuscaAssinatura = 1024;
constexpr size_t kTamBlocoAssinatura = 352;
constexpr size_t kPosVersaoAssinatura = 32;
constexpr size_t kPosInfoAssinatura = 34;
constexpr size_t kTamInfoAssinatura = 158;
constexpr size_t kPosRsaAssinatura = 192;
constexpr size_t kTamRsaAssinatura = 128;
constexpr size_t kPosMarca2Assinatura = 320;
constexpr size_t kTamMarcaAssinatura = 32;
constexpr uint16_t kVersaoAssinatura = 256;
constexpr int kFormatoTextoAssinatura = 257;

extern const uint8_t kMarcaAssinatura1[kTamMarcaAssinatura];
extern const uint8_t kMarcaAssinatura2[kTamMarcaAssinatura];

constexpr size_t kTamRegistroChavePublica = 229;
constexpr size_t kPosVersaoRegistro = 16;
constexpr size_t kPosModuloRegistro = 18;
constexpr size_t kTamModuloRegistro = 128;
constexpr size_t kPosExpoenteRegistro = 146;
constexpr size_t kTamExpoenteRegistro = 3;
constexpr size_t kPosDigestRegistro = 149;
constexpr size_t kPosMarca2Registro = 213;
constexpr size_t kTamMarcaRegistro = 16;
extern const uint8_t kMarcaRegistro1[kTamMarcaRegistro];
extern const uint8_t kMarcaRegistro2[kTamMarcaRegistro];

// The project's own record (stored form). Whoever sets another record (see
// DefineRegistroChavePublica) decides which signatures are trusted.
extern const uint8_t kRegistroChavePublicaEmbutido[kTamRegistroChavePublica];

// Status codes.
constexpr int kAssinaturaOk = 0;
constexpr int kAssinaturaSemHeap = -107;
constexpr int kAssinaturaSemArquivo = -151;
constexpr int kAssinaturaArquivoVazio = -152;
constexpr int kAssinaturaSemMemoria = -153;
constexpr int kAssinaturaLeituraCurta = -154;
constexpr int kAssinaturaSemBloco = -155;
constexpr int kAssinaturaVersao = -156;
constexpr int kAssinaturaChaveInvalida = -157;
constexpr int kAssinaturaNaoConfere = -158;
constexpr int kAssinaturaTextoInvalido = -163;

// What a caller may ask for: set `pedido` to 256; on success `versao` and the five
// information fields in order.
struct InfoAssinatura {
  uint16_t pedido = 0;
  uint16_t versao = 0;
  uint8_t info[kTamInfoAssinatura] = {};
};

// The stored record the checks use from now on (the process starts with the embedded
// one). It is still opened and checked on every use.
void DefineRegistroChavePublica(const uint8_t armazenado[kTamRegistroChavePublica]);

// Opens a stored record into `aberto`; false when version, markers or digest do not hold.
bool AbreRegistroChavePublica(const uint8_t armazenado[kTamRegistroChavePublica],
                              uint8_t aberto[kTamRegistroChavePublica]);
// The inverse, for the signing tool: an open record (whose digest it fills) into its
// stored form.
void FechaRegistroChavePublica(uint8_t aberto[kTamRegistroChavePublica],
                               uint8_t armazenado[kTamRegistroChavePublica]);

// D of a file image (SHA-512 of its first 1024 bytes); false below 1024 bytes.
bool DigestInicioArquivo(std::span<const uint8_t> imagem, uint8_t d[64]);
// XORs a block with D as stored (masking and unmasking are the same step).
void MascaraBlocoAssinatura(uint8_t bloco[kTamBlocoAssinatura], const uint8_t d[64]);
// SHA-512 over the image less the 128 signature bytes of the block at `pos`.
void DigestArquivoAssinado(std::span<const uint8_t> imagem, size_t pos, uint8_t digest[64]);
// Position of the first block from 1024 on whose markers match, with at least one byte
// after it; -1 when none.
long LocalizaBlocoAssinatura(std::span<const uint8_t> imagem);

// The signing side (the signing tool and the tests), with the private key loaded in the
// RSA context: appends a block for `imagem` (at least 1024 bytes) and one byte after it.
// `info` (may be null) fills the information fields. 0, or the RSA layer's result.
int AnexaBlocoAssinatura(std::vector<uint8_t>& imagem, const char* info);
// The stored record of the public key loaded in the RSA context; 0 or -1.
int RegistroDaChaveCarregada(uint8_t armazenado[kTamRegistroChavePublica]);

// Checks the signature of the file at `caminho` (a Linux path).
int VerificaAssinaturaArquivo(const char* caminho, InfoAssinatura* info);
// The same on bytes the caller already holds (they are not changed): a loader checks and
// then loads exactly these bytes.
int VerificaAssinaturaImagem(std::span<const uint8_t> imagem, InfoAssinatura* info);

// The text form a terminal sends for a module: "257;status;info;digest64;256;signature64;"
// (info with '^' escaping the next character). `saida` (may be null) is cleared and gets
// the information, at most tam - 1 characters. A non-zero status field is returned as sent.
int VerificaAssinaturaTexto(const char* texto, InfoAssinatura* info, char* saida, size_t tam);
int VerificaAssinaturaTextoSimples(const char* texto, InfoAssinatura* info);

// One ';'-ended field with the '^' rule into `saida` (at most tam - 1 characters, NUL
// ended); the position of its ';', or null when the text ends first.
const char* CopiaCampoTexto(const char* campo, char* saida, size_t tam);
// The same into a fixed-width field filled with blanks first, up to tam characters.
const char* CopiaCampoTextoFixo(const char* campo, char* saida, size_t tam);
