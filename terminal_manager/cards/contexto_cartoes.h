// What the card queries and the repeated-card control work on besides the intake: the
// settings, the BIN context, the modules, the repeated-card table and the simulator's
// counter. One per process (made by the start-up with the intake), reached through
// `ContextoRecepcao::cartoes`; tests build their own.
#pragma once
#include "terminal_manager/bin/decisao_bin.h"
#include "terminal_manager/cards/tab_cartoes_repetidos.h"
#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/links/modulos_despacho.h"

namespace plugins {
class BibliotecasLanvek;
}

struct ContextoCartoes {
  // All three must outlive the context.
  ContextoCartoes(const ConfigLanvek& cfg, const ContextoBins& bins, GanchoModulos& modulos)
      : cfg(cfg), bins(bins), modulos(modulos) {}
  ContextoCartoes(const ContextoCartoes&) = delete;
  ContextoCartoes& operator=(const ContextoCartoes&) = delete;

  const ConfigLanvek& cfg;
  const ContextoBins& bins;
  GanchoModulos& modulos;
  // Cards of approved purchases within the blocking time (open-company mutex).
  TabCartoesRepetidos repetidos;
  // Simulator mode: the next PIN flag of the card query replies, '0', '1', '2' in turn,
  // one for credit, debit and EMV queries (request mutex).
  unsigned contadorSimulador = 0;
  // The external routing library the EMV credit query asks (set by the start-up; null:
  // the decision stands).
  plugins::BibliotecasLanvek* bibliotecas = nullptr;
};
