// Audit files: the trail of messages and faults that both services keep. The callers
// choose a record type and hand over the data; the writer owns everything else: the
// directory and file name, the on/off switch of "\zelto\config\audit.ini", a new file
// when the date changes, the masking of card data, the scramble of every record and the
// commit of every record to disk (by a group sync shortly after the write, off every
// lock: sincronia_grupo.h). Record format: registro_audit.h. After the layout's
// masking, every record passes the last-pass card mask (mascara_cartao.h).
//
// File name "<dir>/<MMDD><HHMM>.<instance, 3 digits>", date and time of opening; files
// are created 0600 and opened for appending (a second opening in the same minute adds to
// the file), directories made 0700.
//
// audit.ini (profile reader):
//   [Geral] DiretorioAudit     audit directory (at most 64 characters); empty: the caller's
//   [Geral] EstadoPadraoAudit  1 on / 0 off for an instance without a key of its own
//   [ControleAudit] <instance> 1 on / 0 off; read at opening and every 1,000 records;
//                              never for instance 0, which is always on
//
// Lifecycle: nothing is written before the first AbreAudit/AbreAuditDiretorio, which makes
// the audit mutex (ErroFatal 9 when it cannot) and installs the crash-report hook of the
// mutex layer. Then on (a file open) or off; off retries the opening with the first
// record written 300 s or more after the last attempt. FechaAudit closes; later records
// are dropped until the next opening.
//
// Every record is built in one buffer and written with one write, so a failure never
// leaves half a record that would shift every later one; a short write is cut back off
// the file. A record with more than kMaxDadosAudit bytes of data does not fit the 16-bit
// length field and is refused (console line, nothing written).
//
// Locking: each call requests the audit mutex once and never nests it; the writer never
// enters the library critical section, so callers may hold that section around it.
// None of the calls returns a result.
#pragma once
#include "basico/os2/os2.h"
#include "basico/registro_audit.h"

// Instance code: 0 in the terminal manager (the default), the module's own number in the
// authorizer module. A code outside 0-999 keeps the audit off for good.
constexpr int kInstanciaAuditLanvek = 0;
constexpr int kInstanciaAuditMardol = 51;
void DefineInstanciaAudit(int codigo);  // before the first opening

// AbreAuditDiretorio("\zelto\audit").
void AbreAudit();
// Reads audit.ini, decides on or off, prepares the directory and opens a new file.
void AbreAuditDiretorio(const char* diretorioPadrao);
// Closes the file when one is open.
void FechaAudit();

// One record of `tamanho` bytes without masking ranges.
void GravaRegistroAudit(BYTE tipo, USHORT tamanho, const void* dados);
// The same entry for the mirror log's failure records.
void GravaRegistroAuditEspelho(BYTE tipo, USHORT tamanho, const void* dados);
// One record holding the text without its terminator.
void GravaAuditTexto(BYTE tipo, const char* texto);
// One record whose copy has `faixas` (nFaixas entries, may be null) blanked with '*'
// and, for type '3', the card number, discretionary data and cardholder name of track
// data partly masked. The caller's data is never changed.
void GravaAuditMascarado(BYTE tipo, const void* dados, int tamanho,
                         const FaixaMascaraAudit* faixas, int nFaixas);
