/*
 * Reads ini settings and leaves a trace in the audit when a value differs from its default. Both
 * readers fetch the value first, mask it when ParametroSigiloso recognises the key name, and hand
 * four fields to GravaRegistroCampos, which calls whichever writer g_gravador holds. The default
 * writer joins the fields in a local buffer; the pointer is atomic, so another writer can be
 * installed while readers run.
 */
#include "terminal_manager/config/leitura_audit.h"

#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "basico/audit.h"
#include "basico/ini.h"
#include "basico/os2/semaforo.h"

namespace {

// ---- Audit of the settings ---------------------------------------------------------

constexpr size_t kMaxRegistroCampos = 2048;

std::atomic<bool> g_auditAberto{false};

void GravaAuditCamposPadrao(BYTE tipo, const CampoAudit* campos, size_t n) {
  char buffer[kMaxRegistroCampos];
  size_t total = 0;
  for (size_t i = 0; i < n; ++i) {
    // The extra 1 is room for the '|'. With 2000 bytes used, a field of 47 still fits and one of
    // 48 ends the record, so a field is written whole or left out.
    if (campos[i].tamanho + 1 > kMaxRegistroCampos - total) break;
    std::memcpy(buffer + total, campos[i].dados, campos[i].tamanho);
    total += campos[i].tamanho;
    buffer[total++] = '|';
  }
  GuardaSecaoCritica secao;
  // exchange returns the old value, so a single caller sees false and opens the audit, ahead of
  // its own record.
  if (!g_auditAberto.exchange(true)) AbreAudit();
  GravaRegistroAudit(tipo, static_cast<USHORT>(total), buffer);
}

// Process-wide on purpose: the settings readers run before any context exists (the
// message table reads its translation file this way) and are called with no context, so
// the writer they use is installed here; the default opens the audit file once
// (g_auditAberto).
std::atomic<GravadorAuditCampos> g_gravador{&GravaAuditCamposPadrao};

CampoAudit Campo(const char* texto) { return {texto, std::strlen(texto)}; }

bool ContemSemCaixa(std::string_view texto, std::string_view parte) {
  if (parte.size() > texto.size()) return false;
  // The bound on i keeps each comparison inside the text: "MinhaSenha" matches "senha" at i = 5.
  for (size_t i = 0; i + parte.size() <= texto.size(); ++i) {
    if (strncasecmp(texto.data() + i, parte.data(), parte.size()) == 0) return true;
  }
  return false;
}

}  // namespace

// ---- Audited readers -----------------------------------------------------------------

bool ParametroSigiloso(const char* chave) {
  if (chave == nullptr) return false;
  for (const char* parte : {"Senha", "Password", "Chave", "Key", "Master"})
    if (ContemSemCaixa(chave, parte)) return true;
  return false;
}

void GravaRegistroCampos(BYTE tipo, const CampoAudit* campos, size_t n) {
  g_gravador.load()(tipo, campos, n);
}

void DefineGravadorAuditCampos(GravadorAuditCampos gravador) {
  // Null is replaced here, so GravaRegistroCampos can call the pointer without testing it.
  g_gravador.store(gravador != nullptr ? gravador : &GravaAuditCamposPadrao);
}

int LeIniIntAudit(const char* secao, const char* chave, int padrao, const char* arquivo) {
  int valor = LeIniInt(secao, chave, padrao, arquivo);
  if (valor != padrao) {
    char decimal[16];
    std::snprintf(decimal, sizeof decimal, "%d", valor);
    const CampoAudit campos[4] = {Campo(secao), Campo(chave), Campo(arquivo),
                                  Campo(ParametroSigiloso(chave) ? kValorMascarado : decimal)};
    GravaRegistroCampos('0', campos, 4);
  }
  return valor;
}

USHORT LeIniStringAudit(const char* secao, const char* chave, const char* padrao, char* buffer,
                        USHORT tamanho, const char* arquivo) {
  int n = LeIniString(secao, chave, padrao, buffer, tamanho, arquivo);
  // Size and pointer are tested before buffer[0] is read. A null default compares as the empty
  // text.
  if (tamanho > 0 && buffer != nullptr && buffer[0] != '\0' && secao != nullptr &&
      chave != nullptr && std::strcmp(buffer, padrao != nullptr ? padrao : "") != 0) {
    const CampoAudit campos[4] = {Campo(secao), Campo(chave),
                                  Campo(ParametroSigiloso(chave) ? kValorMascarado : buffer),
                                  Campo(arquivo)};
    GravaRegistroCampos('0', campos, 4);
  }
  return static_cast<USHORT>(n);
}
