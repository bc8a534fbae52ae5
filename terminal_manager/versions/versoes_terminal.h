// Which terminal runs which client version: terminals report it in a data field
// "VRSCLI:<text>" of their open (function code 3), of some function-code-1 messages and of
// PIN-pad data messages (0xF0, first field 125, third 39), which may also carry a return
// code and PIN-pad data. The latest report of each terminal is kept, with its local time,
// in one INI file per company, "/zelto/VersaoTerminais/<company>.ini", section = terminal
// code, keys "Versao", "CodigoRetorno", "DadosPinPad", each "<text>;YYYYMMDDhhmmss".
//
// Switch: "/zelto/config/SalvaVersaoTerminal.ini" [Geral] "HabilitaGravacaoVersaoTerminal"
// (default 1, on), read at the first report and again once an hour has passed.
//
// Connection threads call `GravaVersaoTerminal` concurrently: the directory creation and
// the file writes run under the terminal-version mutex (made by the start-up); the switch
// and its time are atomics read without it. The mutex is taken last: a caller may hold the
// request mutex, and nothing here takes another lock.
#pragma once
#include <atomic>
#include <cstdint>
#include <ctime>
#include <span>

#include "basico/os2/os2.h"

constexpr const char* kArqSalvaVersaoTerminal = "/zelto/config/SalvaVersaoTerminal.ini";
constexpr const char* kDirVersaoTerminais = "/zelto/VersaoTerminais";
constexpr int kIntervaloLeituraVersao = 3600;  // seconds between readings of the switch
constexpr size_t kMaxVersao = 64, kMaxCodigoRetorno = 32, kMaxDadosPinPad = 128;

class VersoesTerminal {
 public:
  // `mtx`: the terminal-version mutex; it must outlive the object.
  explicit VersoesTerminal(HMTX mtx) : mtx_(mtx) {}
  VersoesTerminal(const VersoesTerminal&) = delete;
  VersoesTerminal& operator=(const VersoesTerminal&) = delete;

  // `GravaVersaoTerminal`: records the version a message reports. Only class 1, version
  // 0x300, function codes 3, 1 and 0xF0, whose data length is positive and matches the
  // bytes held, are looked at; anything else, a report without text, a company code that
  // cannot name a file or a text the settings writer refuses (CR, LF) leaves the files as
  // they are. Never replies; the clock is AgoraZelto's.
  void GravaVersaoTerminal(std::span<const uint8_t> msg);

 private:
  bool Habilitado();
  bool CriaDiretorio();  // under mtx_

  HMTX mtx_;
  std::atomic<int> habilitado_{-1};  // -1: not read yet
  std::atomic<time_t> lidoEm_{0};
  bool diretorioExiste_ = false;     // under mtx_
};
