/*
 * Composes the start-up banner and the two fixed-width version texts from the version constants,
 * the settings and the message table. CarregaTabelaMensagens has to run first, or the banner
 * carries default texts.
 */
#include "terminal_manager/config/versao.h"

#include <cstdio>

#include "terminal_manager/config/mensagens.h"

void MontaTextosVersao(const ConfigLanvek& cfg, TextosVersao& versao) {
  char numero[32];
  std::snprintf(numero, sizeof numero, "%d.%d.%d.%d", kVersaoMaior, kVersaoMenor, kVersaoRelease,
                kVersaoBuild);
  std::string banner = std::string(TextoMsg(MsgVersao)) + " " + numero;
  switch (cfg.ModoInterface) {
    case kInterfaceTcpIp:
      banner += "/TcpIp";
      break;
    case kInterfaceArquivos:
      banner += "/Arq";
      break;
    case kInterfaceOutrosArquivos:
      banner += "/OutrosArq";
      break;
    default:
      break;
  }
  if (cfg.HabilitaMasterKeyCorvane != 0) {
    banner += "/MkCv";
    if (cfg.ConfiguraPorTerminal != 0) banner += "/MkTerm";
  }
  if (cfg.RedeConfigurada(67)) banner += "/Pgto";
  // No blank is added here: the default text begins with its own.
  banner += TextoMsg(MsgLanvekAtivado);
  // The cut takes the end, so with long translations the activation text is lost before the
  // version number.
  if (banner.size() > kMaxBannerVersao) banner.resize(kMaxBannerVersao);
  versao.BannerVersao = banner;

  char texto[kMaxTextoVersaoParm + 1];
  // Zero padding fixes the width at nine digits: 4, 0, 0, 19 become 04 00 00 019.
  std::snprintf(texto, sizeof texto, "ParmsLanvek:%02d%02d%02d%03d;", kVersaoMaior, kVersaoMenor,
                kVersaoRelease, kVersaoBuild);
  versao.VersaoRequisicao = texto;
  std::snprintf(texto, sizeof texto, "000000%02d%02d%02d%03d", kVersaoMaior, kVersaoMenor,
                kVersaoRelease, kVersaoBuild);
  versao.VersaoResposta = texto;
}
