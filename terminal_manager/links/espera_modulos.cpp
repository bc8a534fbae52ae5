/*
 * Keeps the list of requests that modules have not answered, in the order they were made, holding
 * at most one note for each session.
 */
#include "terminal_manager/links/espera_modulos.h"

#include <algorithm>

bool MesmaSessao(const PedidoEmEspera& e, const SessaoPdv& s) {
  return e.empresa == s.empresa && e.terminal == s.terminal &&
         e.moduloReentrada == s.moduloReentrada;
}

void EsperaModulos::Anota(const TravaPedidos&, int modulo, std::span<const uint8_t> pedido,
                          const SessaoPdv& sessao) {
  if (pedido.size() < kTamCabecalhoPdv) return;
  // Removing the session's own older note first means that, with a full list, replacing it does
  // not also push out another session's oldest note.
  std::erase_if(esperas_, [&](const PedidoEmEspera& e) { return MesmaSessao(e, sessao); });
  if (esperas_.size() >= kMaxEsperas) esperas_.erase(esperas_.begin());
  PedidoEmEspera e;
  e.modulo = modulo;
  std::copy_n(pedido.begin(), kTamCabecalhoPdv, e.cabecalho.begin());
  e.empresa = sessao.empresa;
  e.terminal = sessao.terminal;
  e.moduloReentrada = sessao.moduloReentrada;
  e.conexao = sessao.conexao;
  esperas_.push_back(e);
}

// The re-entry module is not compared, so one answer clears the notes of this terminal under
// different re-entry modules.
void EsperaModulos::Retira(const TravaPedidos&, int modulo, std::span<const uint8_t, 8> empresa,
                           std::span<const uint8_t, 8> terminal) {
  std::erase_if(esperas_, [&](const PedidoEmEspera& e) {
    return e.modulo == modulo && std::equal(empresa.begin(), empresa.end(), e.empresa.begin()) &&
           std::equal(terminal.begin(), terminal.end(), e.terminal.begin());
  });
}

std::vector<PedidoEmEspera> EsperaModulos::RetiraModulo(const TravaPedidos&, int modulo) {
  std::vector<PedidoEmEspera> deles;
  // The predicate copies each match out just before it is removed.
  std::erase_if(esperas_, [&](const PedidoEmEspera& e) {
    if (e.modulo != modulo) return false;
    deles.push_back(e);
    return true;
  });
  return deles;
}

