// libFuzzer target: lanvek's intake as a whole, one frame in on a fresh context (a fresh
// open-company table, no modules), as a terminal's TCP connection hands it over: envelope, header
// layouts, codes, session, card field, local answers. Whatever it does, it answers with
// frames whose length word is right, and what it sends passes the last-pass mask.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "terminal_manager/bin/listas_cartoes.h"
#include "terminal_manager/companies/carga_empresa.h"
#include "terminal_manager/companies/links_carga.h"
#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/links/despacho.h"
#include "tests/fuzz/ambiente_lanvek.h"
#include "tests/terminal_manager/links/modulos_parados.h"

namespace {

// No module link was ever started: a company load asks nobody and its wait takes no time.
struct SemModulos : lanvek::GanchosCargaEmpresa {
  bool ModuloAtivo(int) override { return false; }
  void EnviaPedidoCarga(int, std::span<const uint8_t, 8>, std::span<const uint8_t>) override {}
  void Pausa(unsigned) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  static fuzz::AmbienteLanvek* amb = new fuzz::AmbienteLanvek();  // lives for the whole run
  ContextoBins bins(amb->cfg);
  lanvek::TabEmpresasAbertas empresas(bins);
  fuzz::Confere(empresas.Cria());
  SemModulos semModulos;
  lanvek::CargaEmpresas carga(empresas, amb->cfg, semModulos);
  EmpresasTronsa tronsa;
  ContextoRecepcao ctx(amb->mtxPedidos, amb->mtxEmpresas, amb->audit, 8);
  ctx.transporte.store(&amb->transporte);
  ctx.carga = &carga;
  ctx.tronsa = &tronsa;
  // The real dispatch with no module linked: every request it would send is refused.
  ModulosParados modulos;
  DespachoLanvek despacho(amb->cfg, amb->versao, bins, modulos);
  ctx.despacho = &despacho;
  OrigemMensagemPdv origem;
  origem.conexao = 7;
  origem.numeroConexao = 3;
  origem.enderecoIp = 0x0302010A;
  std::vector<uint8_t> msg(bytes, bytes + n);
  RecebeMensagemPdv(ctx, origem, msg);
  return 0;
}
