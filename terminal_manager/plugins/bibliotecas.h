// The plug-in libraries of the terminal manager: the external routing library, the
// transaction pre-processing library and the owner-password library, each named in its
// profile file under /zelto/config/, and the check of the module signatures terminals
// report.
//
// Loading: a library file is opened once and read whole; its signature is checked on
// those bytes, and those same bytes are copied into a sealed in-memory file that is
// loaded from /proc/self/fd (the file on disk may change after its check; the loader
// never searches a path). An unsigned library is refused - "not loadable" - unless the
// key "AceitaNaoAssinada" of its section is 1; an allowed unsigned routing library gets
// only a digest of the card number, an allowed unsigned pre-processing library only a
// copy of the header (unless it answers the challenge). Entry points are plain C symbols;
// the challenge entry is "InicializaPreProcessaTransacao_0x100" (the GNU linker reads the
// '@' of a decorated name as a symbol version, so the name carries no decoration).
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

namespace plugins {

// Entry points (argument order as the libraries export them).
extern "C" {
using FuncRoteamento = int (*)(int um, int modulo, const char* cartao, const uint8_t* msg, int tam);
using FuncRoteamentoHash = int (*)(int um, int modulo, const uint8_t digest[16]);
using FuncVerificaTransacao = int (*)(uint8_t* msg, int tam, char* texto);
using FuncDesafio = void (*)(uint8_t resposta[16], const uint8_t desafio[64], int tam);
using FuncChaveSeguranca = void (*)(uint8_t resultado[64], const char a[40], const char b[32],
                                    char status[2]);
using FuncSenhaCliente = void (*)(uint8_t* resultado, const char c[20], const char d[68],
                                  const char b[32], char status[2]);
}

constexpr size_t kTamTextoRecusa = 128;  // the refusal text, NUL included

// Loads the library named by `nome` (a Windows-style path of a setting) as described
// above. `assinada` tells whether its signature verified. Null when it cannot be read,
// is refused or does not load.
void* CarregaBiblioteca(const std::string& nome, bool aceitaNaoAssinada, bool& assinada);

// For tests: runs between the check of a library's bytes and their load.
extern std::function<void(const std::string& caminho)> g_entreVerificacaoECarga;

// The libraries' state. The service has one (Bibliotecas()); tests make their own.
class BibliotecasLanvek {
 public:
  BibliotecasLanvek() = default;
  BibliotecasLanvek(const BibliotecasLanvek&) = delete;
  BibliotecasLanvek& operator=(const BibliotecasLanvek&) = delete;

  // Start-up: each once (a second call does nothing).
  void CarregaDllRoteamento();
  void CarregaDllVerificaTransacao();

  int ConsultaRoteamentoExterno(int um, int modulo, const char* cartao, const uint8_t* msg, int tam);
  // Non-zero: the message may proceed. `texto` (may be null, kTamTextoRecusa bytes) gets
  // the refusal text, NUL-ended.
  int ConsultaDllVerificaTransacao(uint8_t* msg, int tam, char* texto);

  // Owner-password request: fills `itemDados` ("0001"/"0002" + result) and returns the
  // result code (0 with an item; 3 and the like as the library said; 6 without library;
  // 99 for another option).
  int SenhaProprietaria(std::span<const uint8_t> dados, std::vector<uint8_t>& itemDados);

  void LeLiberaErroAssinatura();
  // A list of NUL-ended text forms; 0 or the first status other than 0 and -155 (then an
  // 'A' audit record through `audit`).
  int VerificaAssinaturaModulos(const char* lista, size_t tam, char* info, size_t tamInfo,
                                AuditLanvek* audit);

  bool PreProcessamentoConfiavel() const { return confiavel_; }

 private:
  bool roteamentoLido_ = false;
  FuncRoteamento roteamento_ = nullptr;
  FuncRoteamentoHash roteamentoHash_ = nullptr;

  bool verificaLida_ = false;
  FuncVerificaTransacao verifica_ = nullptr;
  bool confiavel_ = false;
  bool avisouNaoAssinada_ = false;
  uint8_t pad_[64] = {};

  FuncChaveSeguranca chaveSeguranca_ = nullptr;
  FuncSenhaCliente senhaCliente_ = nullptr;

  std::atomic<bool> confereModulos_{true};
};

BibliotecasLanvek& Bibliotecas();

// The public-key record from AssinaturaModulos.ini [ChavePublica] "Registro" (hex of the
// stored record; absent: the embedded one).
void LeRegistroChavePublica();

}  // namespace plugins

// `VerificaTransacao`: called by the intake under the open-company mutex. False refuses
// the message; `texto` may get the refusal text (empty: "Trn nao permitida"). The message
// may be changed only for the length of the call.
bool VerificaTransacao(ContextoRecepcao& ctx, std::vector<uint8_t>& msg, std::string& texto);

// Class 1, function code 0xF0 from version 0x300, third field 37: answers.
void ObtemSenhaProprietaria(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                            SessaoPdv& sessao);
