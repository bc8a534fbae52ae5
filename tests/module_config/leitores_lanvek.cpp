/*
 * Builds a small communication file for tests to write, and reads the installed one back through
 * the terminal manager's own LeComunic into plain types.
 */
#include "comunic/comunic.h"
#include "terminal_manager/config/configuracao.h"
#include "tests/module_config/leitores_servicos.h"

VistaLanvek LeVistaLanvek() {
  ConfigLanvek cfg;
  VistaLanvek v;
  v.aceito = LeComunic(cfg) == 1;
  // Network numbers are tried in ascending order, so a file with only network 51 configured gives
  // {51}.
  for (int r = 0; r < kNumRedes; ++r)
    if (cfg.RedeConfigurada(r)) v.redes.push_back(r);
  return v;
}

std::string ComunicDemo(const std::string& endereco) {
  // Tests patch and compare records by position: with 2 leading bytes and 130 per record, the
  // network record starts at 132 and link 7 at 392.
  const RegistroComunic registros[] = {
      MontaRegistroComunic(kComunicInterface).Palavra(kOffEmbaralhaAdm, 1).Registro(),
      MontaRegistroComunic(kComunicRede).Palavra(kOffRedeNumero, 51).Palavra(kOffRedeValor, 51).Registro(),
      MontaRegistroComunic(kComunicHostRede)
          .Palavra(kOffHostRede, 46)
          .Palavra(kOffHostLink, 7)
          .Texto(kOffHostEndereco, kLargHostEndereco, endereco)
          .Registro(),
      MontaRegistroComunic(kComunicLink).Palavra(kOffLinkId, 7).Palavra(kOffLinkTipo, 0).Registro(),
  };
  const std::vector<uint8_t> img = ImagemComunic(registros);
  return std::string(img.begin(), img.end());
}
