/*
 * Keeps the tables that a report run fills as it reads records: summary keys tied to total blocks,
 * distinct terminals, and summary keys with their counters. Company entries are numbered from 1,
 * with 0 for none; counter entries start at 0, with -1 for none. ContaConsultas and
 * ContaTrocoPremiado add to the entry that ChaveResumoAtual selects and do nothing while it
 * selects none, so it must be set before they are called. Each keyed table has an index that must
 * be filled and cleared together with it.
 */
#include "report/log/tabelas_resumo.h"

#include <algorithm>

#include "report/log/classificadores.h"
#include "report/log/resumo_vendas.h"
#include "report/log/textos.h"
#include "report/log/totais.h"

namespace {

// The company text the extraction leaves for a valid code: 8 letters and digits.
bool EmpresaValida(std::string_view empresa) { return empresa.size() == 8 && SoLetrasDigitos(empresa); }

// The record's amount up to its first NUL; empty counts as 0.
std::string_view ValorRegistro(const RegistroAvaliado& r) { return VistaTexto(r.Registro(), kCampoValor); }

}  // namespace

TabelasResumo::TabelasResumo(const PoliticaEdicao& politica) : politica_(politica) {}

int32_t TabelasResumo::CarregaTabEmpresas(const CamposRegistro& c, const ClassificaResumo& classifica, bool passeResumo,
                                          ResumoVendas& resumo) {
  if (!EmpresaValida(c.TextoEmpresa)) return 0;
  const std::string chave = ChaveResumo(c, classifica);
  int32_t entrada = 0;
  if (auto it = indiceEmpresas_.find(chave); it != indiceEmpresas_.end()) {
    entrada = it->second;
  } else if (TabEmpresasPdv.size() >= politica_.entradasEmpresasPdv) {
    // Full: the entry is refused; writing it over the last one would hand that
    // company's block to another.
    ExcedeuEmpresas = true;
    ++recusadas_;
    return 0;
  } else {
    TabEmpresasPdv.push_back(chave);
    entrada = static_cast<int32_t>(TabEmpresasPdv.size());
    indiceEmpresas_.emplace(chave, entrada);
    // The flag rises as soon as the last place is taken, not at the first refusal: with room for
    // 3, the third new key still gets entry 3, and a fourth gets 0.
    if (TabEmpresasPdv.size() >= politica_.entradasEmpresasPdv) ExcedeuEmpresas = true;
  }
  // Entry n's block is blocos[n - 1]; entries noted outside a summary pass get theirs
  // when one is first needed.
  if (passeResumo)
    while (resumo.blocos.size() < TabEmpresasPdv.size()) resumo.blocos.push_back(NovoBlocoResumo());
  return entrada;
}

void TabelasResumo::libera_tb_resuvendas(ResumoVendas& resumo) {
  // clear() alone would keep the vector's capacity; shrink_to_fit asks for that memory to be
  // released too.
  resumo.blocos.clear();
  resumo.blocos.shrink_to_fit();
}

void TabelasResumo::ZeraTabEmpresasPdv() {
  // The blocks in ResumoVendas are not touched here. Unless libera_tb_resuvendas drops them as
  // well, the next key to become entry 1 would go on adding to the old first block.
  TabEmpresasPdv.clear();
  indiceEmpresas_.clear();
  recusadas_ = 0;
}

void TabelasResumo::CarregaTabPDV(std::string_view terminal) {
  if (TabPdvCheia) return;
  if (!SoCaracteresIdentificador(terminal, terminal.size())) return;
  if (std::find(TabPdv.begin(), TabPdv.end(), terminal) != TabPdv.end()) return;
  TabPdv.emplace_back(terminal);
  // ProxPdv is the number of the next free entry and stops at the last one: with room for 2, it
  // becomes 2 after the first terminal and stays 2 after the second.
  if (TabPdv.size() >= politica_.entradasPdv) TabPdvCheia = true;
  else ProxPdv = static_cast<int32_t>(TabPdv.size()) + 1;
}

void TabelasResumo::ZeraTabPdv() {
  TabPdv.clear();
  ProxPdv = 1;
}

int32_t TabelasResumo::IncluiChaveResumo(const std::string& chave) {
  // The size before the insertion is the new key's position. A known key leaves the map unchanged
  // and gets its earlier position back, so keys and counters grow in step.
  auto [it, nova] = indiceChaves_.emplace(chave, static_cast<int32_t>(TabChavesResumo.size()));
  if (nova) {
    TabChavesResumo.push_back(chave);
    Contadores.emplace_back();
  }
  return it->second;
}

int32_t TabelasResumo::ProcuraChaveResumo(const std::string& chave) const {
  const auto it = indiceChaves_.find(chave);
  return it == indiceChaves_.end() ? -1 : it->second;
}

const ContadoresChave& TabelasResumo::ContadoresDaChave(const std::string& chave) const {
  // Static so that the returned reference stays valid; an unknown key reads as a fresh set of
  // counters without being added to the table.
  static const ContadoresChave kZero;
  const int32_t i = ProcuraChaveResumo(chave);
  return i < 0 ? kZero : Contadores[static_cast<size_t>(i)];
}

void TabelasResumo::ZeraTabChavesResumo() {
  TabChavesResumo.clear();
  Contadores.clear();
  indiceChaves_.clear();
  // An index kept from before would select an unrelated key once the table fills again.
  ChaveResumoAtual = -1;
}

ContadoresChave* TabelasResumo::ContadoresAtuais() {
  if (ChaveResumoAtual < 0 || static_cast<size_t>(ChaveResumoAtual) >= Contadores.size()) return nullptr;
  return &Contadores[static_cast<size_t>(ChaveResumoAtual)];
}

void TabelasResumo::ContaConsultas(const RegistroAvaliado& r) {
  ContadoresChave* k = ContadoresAtuais();
  if (k == nullptr) return;
  if (r.Funcao() == 112) {
    const std::string_view valor = ValorRegistro(r);
    // A cheque query without an amount raises the flag but is still counted, adding 0 to the
    // total.
    if (valor.empty()) ConsultaChequeSemValor = true;
    SomaNoTotal(k->ValorConsultaCheque, valor);
    ++k->QtdeConsultaCheque;
  } else if (r.Funcao() == 22) {
    ++k->QtdeConsultaAVS;
  }
}

void TabelasResumo::ContaTrocoPremiado(const RegistroAvaliado& r) {
  ContadoresChave* k = ContadoresAtuais();
  if (k == nullptr) return;
  if (EhTransacao192Valida(r)) {
    SomaNoTotal(k->ValorTroco, ValorRegistro(r));
    ++k->QtdeTroco;
  }
  // Not an else: a record that passes both tests is added to both totals. Network 41 in state 33
  // counts as pending whatever its function code.
  if ((r.Funcao() == 192 && r.Estado() == 2) || (r.Rede() == 41 && r.Estado() == 33)) {
    SomaNoTotal(k->ValorTrocoPendente, ValorRegistro(r));
    ++k->QtdeTrocoPendente;
  }
}

void TabelasResumo::ZeraValoresConsultaCheque() {
  // The flag tells of the amounts being zeroed, so it is lowered with them; the keys and counts
  // stay.
  ConsultaChequeSemValor = false;
  for (ContadoresChave& k : Contadores) k.ValorConsultaCheque = "0";
}
void TabelasResumo::ZeraContadoresConsulta() {
  for (ContadoresChave& k : Contadores) k.QtdeConsultaCheque = k.QtdeConsultaAVS = 0;
}
void TabelasResumo::ZeraValoresTroco() {
  // Totals are held as text, so zero is written "0"; the matching counts have their own reset.
  for (ContadoresChave& k : Contadores) k.ValorTroco = "0";
}
void TabelasResumo::ZeraQtdesTroco() {
  for (ContadoresChave& k : Contadores) k.QtdeTroco = 0;
}
void TabelasResumo::ZeraValoresTrocoPendente() {
  for (ContadoresChave& k : Contadores) k.ValorTrocoPendente = "0";
}
void TabelasResumo::ZeraQtdesTrocoPendente() {
  for (ContadoresChave& k : Contadores) k.QtdeTrocoPendente = 0;
}
