// Finding, reading and rewriting logged records, sequential scans, the start-up
// recovery scan, the establishment index; and a plain reader of one log file for the
// programs that read logs without the engine (the report programs).
//
// Only whole records are records: a torn last record (a writer died mid-write) is not
// read by anything here, and record 0 (the header) is never read or rewritten as a
// transaction. Records are handed out with their card field plain and stored with it
// scrambled.
#pragma once
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "basico/os2/arquivo.h"
#include "txlog/contexto_log.h"
#include "txlog/registro_log.h"

// ---- By NSU, under the engine mutex and the day file's byte lock ----------------------
// The day file comes from the NSU: its day in the current month when not after today,
// else in the month before; an NSU that names no day (prefix above 93) takes `mmdd`
// (year rule of GravaLog). Company directory and name as GravaLog's; files are opened,
// never created.

// Reads the record of an NSU. 0 = read (card field plain); kLeLogNaoDefinido; 1 = no
// such record (no file, beyond its last whole record, the header, an NSU or MMDD that is
// not valid, a company code that cannot name a directory): `registro` is then zero; or a
// system error code.
int LeRegistroLog(ContextoLog& ctx, std::string_view empresa, RegistroLog& registro,
                  std::string_view nsu, std::string_view mmdd);

// Rewrites the record of an NSU in place (card field scrambled on disk, `registro` stays
// plain), flushes, feeds the mirror log (operation 1) and, with ComparaRegistroGravado,
// reads it back. 0; kRegravaLogNaoDefinido; 1 = no such whole record (nothing is
// written past the end of a file); a system error code; the read-back check's code.
int RegravaRegistroLog(ContextoLog& ctx, std::string_view empresa, const RegistroLog& registro,
                       std::string_view nsu, std::string_view mmdd);

// ---- Establishment index (host-initiated messages name only the establishment) --------
// Enters the pair or moves an establishment to another company. Codes are compared on
// their first 15 characters. Does nothing before DefineEstrLog.
void IncluiEstabelecimentoEmpresa(ContextoLog& ctx, std::string_view empresa,
                                  std::string_view estabelecimento);
// 1 with the company in `empresa`, or 0 when the establishment is not in the index.
int ProcuraEmpresaEstabelecimento(ContextoLog& ctx, std::string& empresa,
                                  std::string_view estabelecimento);
// LeRegistroLog with the company of the establishment; 1 when it is not in the index.
int LeRegistroLogEstab(ContextoLog& ctx, std::string_view estabelecimento,
                       RegistroLog& registro, std::string_view nsu, std::string_view mmdd);

// ---- Sequential scans (no engine mutex, no byte lock: they run at start-up, before the
// worker threads, or under the module mutex) -------------------------------------------
enum class DirecaoLeitura { Frente, Tras };

// The state of one scan. Owns its file; it closes when the scan is destroyed or closed.
class LeituraLog {
 public:
  LeituraLog() = default;
  LeituraLog(const LeituraLog&) = delete;
  LeituraLog& operator=(const LeituraLog&) = delete;

  // Index of the record last read, and the MMDD of the scan's file.
  uint32_t IndiceLido() const { return lido_; }
  const std::string& Mmdd() const { return mmdd_; }

 private:
  friend struct AcessoLeituraLog;  // the engine's scan routines

  ArquivoAberto arquivo_;
  DirecaoLeitura direcao_ = DirecaoLeitura::Frente;
  int64_t proximo_ = 0;   // index of the next record to read
  int64_t ultimo_ = -1;   // last whole record when the scan was opened
  int64_t inicio_ = 1;    // lowest index a scan reads (never the header)
  uint32_t lido_ = 0;
  bool temLido_ = false;
  std::string empresa_;   // company of the scan; "" for a file of every company
  std::string data_;      // YYYYMMDD of the file
  std::string mmdd_;
};

// Opens the day file of a company for MMDD (this year, or last year when the month is
// later than the current one). Forward scans start at record 1 (at OffsetNsu with
// HabilitaOffsetNsu), backward scans at the last whole record. 0 = open; 1 otherwise.
int AbreLeituraLog(ContextoLog& ctx, LeituraLog& leitura, std::string_view empresa,
                   std::string_view mmdd, DirecaoLeitura direcao);
// 0 = a record read (card field plain); 1 = error; 2 = end of the scan.
int LeProximoRegistroLog(ContextoLog& ctx, LeituraLog& leitura, RegistroLog& registro);
// Rewrites the record last read at its place (scrambled, flushed) and feeds the mirror
// log (operation 1). 0, or 1 on error or when nothing was read.
int RegravaRegistroCorrente(ContextoLog& ctx, LeituraLog& leitura, const RegistroLog& registro);
void FechaLeituraLog(LeituraLog& leitura);

// Callback results of LeTodoLog.
inline constexpr int kLeTodoRegrava = 0x8000;  // rewrite the record just handed over
inline constexpr int kLeTodoFimArquivo = 1;    // (low 15 bits) stop reading this file

// The start-up recovery: collects the `arquivosPorDiretorio` newest day files of every
// log directory (an MMDD later than today counts as last year) and hands each of their
// records, forward, to `callback` with the file's MMDD. 0; kLeTodoLogNaoDefinido.
int LeTodoLog(ContextoLog& ctx, int arquivosPorDiretorio,
              const std::function<int(RegistroLog&, std::string_view mmdd)>& callback);

// The module's start-up callback: a record of network 51 left in state 1 (sent to the
// host, no answer recorded) becomes state 6 with response "00" and is rewritten.
int MarcaRegistroInterrompido(RegistroLog& registro, std::string_view mmdd);

// Looks, newest first, in the company's file of `ddmm` for a finished cancellation
// (function 35, 54, 55 or 58, response "00", state 4 or 132) of the same card, document
// (compared right-aligned in nine '0') and amount (compared as numbers). 1 with the
// record in `registro`; 0 when there is none.
int ProcuraCancelamentoEfetuado(ContextoLog& ctx, std::string_view empresa,
                                std::string_view cartao, std::string_view valor,
                                std::string_view documento, std::string_view ddmm,
                                RegistroLog& registro);

// TrocaEstado: the record no longer held the expected state.
inline constexpr int kEstadoMudou = 2;

// ---- One log file by its path, for programs without the engine ----------------------
// Records are handed over as stored: the caller unscrambles the card field
// (DecifraCampoCartao) when it shows it, and a rewrite writes back the stored form.
class ArquivoLogLeitura {
 public:
  // Opens the file for reading and writing, shared with the writers. 0 or the system
  // error code. The header is not checked here: see Cabecalho / CabecalhoLogValido.
  int Abre(std::string_view caminho);
  // The same on a resolved Linux path; `somenteLeitura` opens it read-only (listings:
  // they never write, and RegravaRegistro / TrocaEstado then fail). `tamanhoRegistro` is
  // the size of the file's records: kTamRegistroLog, or kTamRegistroLogBsl for a "bsl"
  // file, which is only ever read.
  int Abre(const CaminhoResolvido& caminho, bool somenteLeitura,
           size_t tamanhoRegistro = kTamRegistroLog);
  void Fecha() { arquivo_.Fecha(); }
  bool Aberto() const { return arquivo_.aberto(); }
  size_t TamanhoRegistro() const { return tamanho_; }

  // Whole records in the file now, the header included (0 when even it is not whole).
  int64_t QuantidadeRegistros();
  // Record 0 as stored: 0, 1 when the file holds no whole header, or an error code.
  int Cabecalho(std::span<uint8_t, kTamRegistroLog> buf);
  // The first bytes of the file, up to a whole header: 0 with their count in `lidos`
  // (fewer at the end of a short file), or the system error code.
  int InicioArquivo(std::span<uint8_t, kTamRegistroLog> buf, size_t& lidos);
  // Record `indice` (1 and up) as stored, into `buf` of the file's record size: 0; 1 when
  // it is not a whole record of the file (or is the header); EINVAL for a buffer of
  // another size; or the system error code.
  int LeRegistro(uint32_t indice, std::span<uint8_t> buf);
  // Whole records from `indice` (1 and up) on, as stored, as many as `buf` holds and the
  // file has, in one read: their count (0 past the last whole record or for the header),
  // or the negated system error code. For scans of a whole file.
  int64_t LeRegistros(uint32_t indice, std::span<uint8_t> buf);
  // Rewrites whole record `indice` (1 and up) in place under the byte lock the writers
  // take. 0; 1 when it is not a whole record of the file; EINVAL in a file whose records
  // are not 214 bytes; or the system error code.
  int RegravaRegistro(uint32_t indice, std::span<const uint8_t, kTamRegistroLog> buf);

  // Changes the state byte of record `indice` from `de` to `para` without losing what a
  // writer did meanwhile: under the writers' byte lock the record is read again, and
  // only when it still holds `de` is it written back as now stored with the state byte
  // changed (card field still scrambled), and flushed. 0 = changed; kEstadoMudou = it no
  // longer held `de`, nothing written; 1 = not a whole record (or the header); or the
  // system error code (a failed or short write among them); EINVAL as RegravaRegistro.
  int TrocaEstado(uint32_t indice, uint8_t de, uint8_t para);

 private:
  ArquivoAberto arquivo_;
  size_t tamanho_ = kTamRegistroLog;
};
