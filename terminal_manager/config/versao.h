// Version texts of the terminal manager, built once at start-up from the version
// numbers 4.0.0.19 (major, minor, release, build).
#pragma once
#include <cstddef>
#include <string>

#include "terminal_manager/config/configuracao.h"

constexpr int kVersaoMaior = 4, kVersaoMenor = 0, kVersaoRelease = 0, kVersaoBuild = 19;

constexpr size_t kMaxBannerVersao = 128;  // held in 129 bytes with the terminator
constexpr size_t kMaxTextoVersaoParm = 64;

struct TextosVersao {
  // MsgVersao " 4.0.0.19", "/TcpIp", "/Arq" or "/OutrosArq" (interface mode), "/MkCv"
  // with the master key and then "/MkTerm" with per-terminal configuration, "/Pgto" when
  // network 67 is configured, then MsgLanvekAtivado; at most 128 characters. Sent to the
  // monitor when the terminals are served and written as the first audit record.
  std::string BannerVersao;
  // "ParmsLanvek:040000019;": added to the requests sent to modules.
  std::string VersaoRequisicao;
  // "000000040000019": item 'v' of every module reply.
  std::string VersaoResposta;
};

// Builds the three texts from the settings and the current message table.
void MontaTextosVersao(const ConfigLanvek& cfg, TextosVersao& versao);
