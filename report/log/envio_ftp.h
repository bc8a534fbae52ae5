// The upload of a report file by FTP (`Dados_Ftp`), after "Para Arquivo" wrote it.
//
// One libcurl handle and one control connection: log-in (USER, PASS), "TYPE L 8", then
// STOR of the file on an active data connection announced with PORT, and QUIT. A TYPE
// the server refuses is only noted: the file still goes, and the success box is left out.
// Plain FTP, as the receiving server speaks it: the password crosses the network in
// clear. It is handed to libcurl alone (no trace, no box, no URL holding it).
//
// Every network wait (connection, each reply, the server's data connection, a stalled
// transfer) is bounded by the time-out, 60 s unless a test gives a shorter one.
#pragma once
#include <string>
#include <string_view>

#include "qt_comum/dialogos.h"
#include "report/log/dados_captura.h"

inline constexpr long kTempoLimiteFtpMs = 60000;

// Texts of the upload's boxes (Latin-1), information icon, the edition's caption.
inline constexpr std::string_view MsgNaoConectouFtp = "N\xE3o Conectou Ftp ";
inline constexpr std::string_view MsgFtpNaoRealizado = "Ftp n\xE3o realizado com sucesso";
inline constexpr std::string_view MsgFtpRealizado = "Ftp realizado com sucesso ";

// What the main form shows while a file goes out.
class PainelEnvio {
 public:
  virtual ~PainelEnvio() = default;
  // Keeps the current cursor, shows the hourglass, makes `pnl_enviando` ("Enviando o
  // Arquivo...") visible and painted.
  virtual void MostraEnviando() = 0;
  // Hides `pnl_enviando` and puts the kept cursor back.
  virtual void EscondeEnviando() = 0;
};

enum class ResultadoFtp {
  Enviado,            // "Ftp realizado com sucesso "
  EnviadoSemTipo,     // stored, but TYPE L 8 was refused: no box
  NaoConectou,        // "Nao Conectou Ftp ": bad Porta, no connection, log-in refused, no answer
  NaoEnviado,         // "Ftp nao realizado com sucesso": bad name or file, STOR failed
};

// Uploads `arquivoLocal` (the report file just written) as the remote name of
// `tipoRelatorio` and `dataLog` ("DD/MM/YYYY", the log date chosen) with `dados`' Extensao
// (NomeRemotoFtp), and shows the outcome's box, titled `titulo` (the edition's caption of
// its boxes). The panel is shown for the whole upload
// and hidden, with the cursor put back, on every path: the caller does neither.
//  - `Porta` not a whole number 1-65535: MsgNaoConectouFtp, nothing sent.
//  - a remote name that NomeRemotoFtpValido refuses, or a local file that cannot be
//    read: MsgFtpNaoRealizado without connecting.
ResultadoFtp Dados_Ftp(const DadosCaptura& dados, const std::string& arquivoLocal,
                       int tipoRelatorio, std::string_view dataLog, Dialogos& dialogos,
                       std::string_view titulo, PainelEnvio& painel, long tempoLimiteMs = kTempoLimiteFtpMs);
