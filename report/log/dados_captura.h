// CaptArq.ini: where and how a report file goes out by FTP, and which layout it takes.
//
// [Geral] EnderecoIp, Porta, Usuario, Senha, Extensao, all read as text (empty when
// absent). The file is looked for and read in the configuration directory only: another
// CaptArq.ini in whatever folder the program was started from never counts. `Senha` is
// kept here for the log-in and goes nowhere else (no box, no log, no file).
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

inline constexpr std::string_view kNomeCaptArq = "CaptArq.ini";
inline constexpr std::string_view kSecaoCaptArq = "Geral";
// The receiving server's folder, and the name stems of the summary and of every other
// report type.
inline constexpr std::string_view kPastaRemotaFtp = "/usr/k7300/rpt/";
inline constexpr std::string_view kPrefixoRemotoResumo = "S_RESUMIDO_";
inline constexpr std::string_view kPrefixoRemotoDetalhado = "S_DETALHADO_";
inline constexpr int kTipoRelatorioResumo = 9;

// The five values, kept from one read to the next.
struct DadosCaptura {
  std::string EnderecoIp, Porta, Usuario, Senha, Extensao;
};

// `Dados_Captura_ini`: when `diretorioConfig` holds CaptArq.ini (any letter case), reads
// the five values into `dados` and returns true. Without the file, false and `dados` as
// it was.
bool Dados_Captura_ini(const std::string& diretorioConfig, DadosCaptura& dados);

// The report file is RTF when `Extensao` is exactly "rtf" or "RTF" ("Rtf" is plain text).
bool ExtensaoRtf(std::string_view extensao);

// `Porta` as a TCP port: a whole decimal number 1-65535 (blanks, signs, anything else, or
// empty: none).
std::optional<uint16_t> PortaFtp(std::string_view porta);

// `Extensao` may go into the remote name: letters and digits only, or empty. Anything
// else could forge a command ("\r\n") or reach another folder ("/").
bool ExtensaoFtpValida(std::string_view extensao);

// The remote name: kPastaRemotaFtp, "S_RESUMIDO_" for the summary (type 9) or
// "S_DETALHADO_", the month and day of `dataLog` ("DD/MM/YYYY" gives "MMDD"), ".", and
// `extensao` upper-cased. Built as it stands; the upload checks it (NomeRemotoFtpValido).
std::string NomeRemotoFtp(int tipoRelatorio, std::string_view dataLog, std::string_view extensao);

// The name NomeRemotoFtp builds when `dataLog` gives four digits and `extensao` passes
// ExtensaoFtpValida; empty otherwise.
std::string NomeRemotoFtpValido(int tipoRelatorio, std::string_view dataLog,
                                std::string_view extensao);
