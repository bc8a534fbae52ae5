// The modules as a test stands in for them, before it says otherwise: none was ever
// linked, every network maps to 251, no capability bits, every send fails. Fakes derive
// from it and answer what their test is about.
#pragma once
#include "terminal_manager/links/links_modulo.h"
#include "terminal_manager/links/modulos_despacho.h"

class ModulosParados : public GanchoModulos {
 public:
  bool ModuloAtivo(int) override { return false; }
  bool ModuloConectado(int) override { return false; }
  int TabRedeModulo(int) override { return kSemModulo; }
  bool TestaFlagModulo(int, uint32_t) override { return false; }
  int EnviaMsgZelto(ContextoRecepcao&, const TravaPedidos&, int, std::vector<uint8_t>&,
                    SessaoPdv*, bool) override {
    return 0;
  }
  int EnviaMsgZelto0400(ContextoRecepcao&, const TravaPedidos&, int, std::vector<uint8_t>&,
                        SessaoPdv&, bool) override {
    return 0;
  }
};
