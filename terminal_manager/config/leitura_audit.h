// Settings readers that leave an audit record when a value differs from its default,
// and the writer of '|'-joined field records behind them. Kept apart from the settings
// themselves so that the message table, which reads its translation file this way, does
// not depend on the whole configuration.
#pragma once
#include <cstddef>

#include "basico/os2/os2.h"

// LeIniInt; when the value differs from the default, an audit record '0' with the fields
// section, key, file name and the value in decimal.
int LeIniIntAudit(const char* secao, const char* chave, int padrao, const char* arquivo);

// LeIniString; when the text read is not empty and differs from the default (exact
// comparison), an audit record '0' with the fields section, key, the text and file name.
// Returns the length given by LeIniString.
USHORT LeIniStringAudit(const char* secao, const char* chave, const char* padrao, char* buffer,
                        USHORT tamanho, const char* arquivo);

// True for a setting whose value is a key or a password: its key name holds "Senha",
// "Password", "Chave", "Key" or "Master" (any case). The audited readers write such a
// value as kValorMascarado.
bool ParametroSigiloso(const char* chave);
constexpr const char* kValorMascarado = "********";

// One field of a '|'-joined audit record.
struct CampoAudit {
  const void* dados;
  size_t tamanho;
};
// Writer of the records above and of the alternative-routing record 'R'. The default
// joins the fields, each followed by '|', stops before the first field that would pass
// 2048 bytes, opens the audit file at its first record and writes with
// GravaRegistroAudit. The audit records of the terminal manager install their own
// builder here; tests install a recorder. Null restores the default.
using GravadorAuditCampos = void (*)(BYTE tipo, const CampoAudit* campos, size_t n);
void DefineGravadorAuditCampos(GravadorAuditCampos gravador);
// A record through the installed writer.
void GravaRegistroCampos(BYTE tipo, const CampoAudit* campos, size_t n);
