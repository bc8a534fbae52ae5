// libFuzzer target: the two binary tables of lanvek's settings, tabrot.bin (BIN ranges
// by network) and comunic.cnf (interface, networks, host addresses, links), read from
// the same bytes. Ranges keep their invariant, every record is whole, and the range dump
// passes the last-pass mask.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "terminal_manager/bin/faixas_bin.h"
#include "comunic/comunic.h"
#include "tests/fuzz/fuzz_util.h"

using fuzz::Confere;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  const std::span<const uint8_t> imagem(bytes, n);

  TabFaixasBin tab;
  LimpaTabFaixasBin(tab);
  (void)InterpretaTabRot(imagem, tab);
  for (int tipo = 0; tipo < kNumTiposBin; ++tipo)
    for (const FaixaBin& f : tab.listas[tipo].faixas) Confere(f.largura == f.superior - f.inferior);
  OrdenaTabFaixasBin(tab, n % 2 == 1);
  for (int tipo = 0; tipo < kNumTiposBin; ++tipo)
    (void)ProcuraFaixaBinSemTrace(tipo, ChaveCartao("606282000"), tab);
  fuzz::ConfereMascara(TextoDumpFaixasBin(tab, "", 12, 0, 0, "\r\n"));

  std::vector<RegistroComunic> registros;
  if (DecodificaComunic(imagem, registros) == ResultadoComunic::Ok) {
    Confere(kTamCabecalhoComunic + registros.size() * kTamRegistroComunic <= n);
    for (const RegistroComunic& r : registros) {
      switch (r.Tipo()) {
        case 0: (void)LeLinkComunic(r); break;
        case 1: fuzz::ConfereMascara(LeHostRedeComunic(r).endereco); break;
        case 2: (void)LeRedeComunic(r); break;
        case 3: {
          const InterfaceComunic i = LeInterfaceComunic(r);
          std::string dir, nome;
          SeparaCaminhoComunic(i.requisicao, dir, nome);
          break;
        }
        default: (void)LeVersaoTecbanComunic(r); break;
      }
    }
  } else {
    Confere(registros.empty());
  }
  return 0;
}
