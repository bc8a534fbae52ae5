/*
 * Keeps the loaded companies in one vector and fills their entries from the company file and the
 * ini settings. AbreEntrada makes room through AmpliaTabela or, failing that, CompactaTabela,
 * appends an entry and takes it off again when a later step refuses the company.
 * ProcuraEstabelecimento turns a code into an index and state, and TornaCorrente copies that
 * entry's blocks into the EmpresaCorrente. RecarregaEntrada refills an entry in place and may
 * leave it without its blocks, which TornaCorrente then reports as false.
 */
#include "hipercard_module/companies/tabela_empresas.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "basico/monitor.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "basico/texto.h"
#include "hipercard_module/config/configuracao_inicial.h"
#include "hipercard_module/pending/pendentes.h"
#include "hipercard_module/terminal/resposta_pdv.h"
#include "wire/bytes_le.h"

namespace {

// ---- Dates of the configuration block -----------------------------------------------------

std::string Dois(int v) {
  // The remainder turns tm_year, counted from 1900, into a two-digit year: 124 gives "24".
  char t[8];
  std::snprintf(t, sizeof t, "%02d", v % 100);
  return t;
}

// The MMDD of the block: bytes 88-91 as they stand, or, when byte 91 is NUL, today plus
// the number of days written at byte 88.
std::string DataBloco(const ConfEmpresa& conf, const std::tm& hoje) {
  if (conf[91] != 0) return std::string(reinterpret_cast<const char*>(&conf[88]), 4);
  const std::string texto(reinterpret_cast<const char*>(&conf[88]),
                          strnlen(reinterpret_cast<const char*>(&conf[88]), 3));
  // atoi gives 0 for text without a leading number, so an empty field adds no days.
  const int dias = std::atoi(texto.c_str());
  const std::string ddmmaa = Dois(hoje.tm_mday) + Dois(hoje.tm_mon + 1) + Dois(hoje.tm_year);
  char saida[8] = {};
  if (!SomaDiasData(ddmmaa.c_str(), dias, saida)) return "0000";
  // The sum works on DDMMYY (5 March 2024 goes in as "050324"), so day and month are swapped to
  // give MMDD, "0305" for that date.
  return std::string(saida + 2, 2) + std::string(saida, 2);
}

}  // namespace

// ---- Company files and settings -----------------------------------------------------------

std::string ArquivoConfEmpresa(std::string_view empresa) {
  return "\\zelto\\config\\" + std::string(empresa) + ".cnf";
}

std::optional<ConfEmpresa> LeConfEmpresa(std::string_view caminho) {
  ArquivoAberto arquivo;
  if (AbreArquivo(caminho, ABRE_EXISTENTE | ABRE_SO_LEITURA, arquivo.Endereco()) != 0)
    return std::nullopt;
  ConfEmpresa conf{};
  size_t total = 0;
  // DosRead may deliver fewer bytes than asked for, so reading goes on until the block is full or
  // a read delivers 0 bytes, the end of the file.
  while (total < conf.size()) {
    ULONG lidos = 0;
    if (DosRead(arquivo.get(), conf.data() + total, static_cast<ULONG>(conf.size() - total),
                &lidos) != 0)
      return std::nullopt;
    if (lidos == 0) break;
    total += lidos;
  }
  // The length read is not tested, only the word the file begins with; an empty file leaves it 0
  // and is refused here.
  if (wire::LeU16(conf, 0) < kMinimoConfEmpresa) return std::nullopt;
  return conf;
}

std::array<uint8_t, kTamBlocoConfiguracao> MontaServicoC(ConfEmpresa& conf, const std::tm& hoje) {
  const std::string mmdd = DataBloco(conf, hoje);
  const std::string hojeMmdd = Dois(hoje.tm_mon + 1) + Dois(hoje.tm_mday);
  // An MMDD before today's is taken as next year's: on 20 December 2024 "0115" gives 2025, while
  // "1220" stays in 2024. The "0000" of a failed day sum also sorts before today and gets next
  // year.
  const int ano = hoje.tm_year + 1900 + (hojeMmdd > mmdd ? 1 : 0);
  char textoAno[8] = {};
  std::snprintf(textoAno, sizeof textoAno, "%04d", ano % 10000);
  // The date must be in conf before the copy below, which carries bytes 48-55 to bytes 20-27 of
  // the block.
  std::copy_n(textoAno, 4, conf.begin() + 48);
  std::copy_n(mmdd.begin(), 4, conf.begin() + 52);

  std::array<uint8_t, kTamBlocoConfiguracao> bloco{};
  // Bytes 28-99 give the first 72 bytes of the block; the pieces of 2, 2, 2 and 3 bytes after them
  // fill it to 81.
  std::copy(conf.begin() + 28, conf.begin() + 100, bloco.begin());
  // Byte 60 of the block is byte 88 of conf. Only the block gets the computed MMDD there, so a day
  // count in conf survives and is worked out again from the date of the next call.
  std::copy_n(mmdd.begin(), 4, bloco.begin() + 60);
  std::copy_n(conf.begin() + 16, 2, bloco.begin() + 72);
  std::copy_n(conf.begin() + 512, 2, bloco.begin() + 74);
  std::copy_n(conf.begin() + 514, 2, bloco.begin() + 76);
  std::copy_n(conf.begin() + 516, 3, bloco.begin() + 78);
  return bloco;
}

// ---- The table --------------------------------------------------------------------------

TabEmpresasAbertas::TabEmpresasAbertas(size_t capacidadeInicial, size_t capacidadeMaxima)
    : capacidadeInicial_(capacidadeInicial), capacidadeMaxima_(capacidadeMaxima) {}

// An initial size above the maximum takes the same path as exhausted memory. Entries from an
// earlier call are dropped once the size is accepted.
bool TabEmpresasAbertas::CriaTabela() {
  try {
    if (capacidadeInicial_ > capacidadeMaxima_) throw std::bad_alloc();
    entradas_.clear();
    entradas_.reserve(capacidadeInicial_);
  } catch (const std::bad_alloc&) {
    EnviaMsgMonitor("Erro memoria TabEmpresasAbertas");
    return false;
  }
  capacidade_ = capacidadeInicial_;
  return true;
}

// The limit is capacidade_, not the vector's own capacity: with 2,000 entries at a limit of 2,000
// it becomes 3,000. A refused growth leaves both the limit and the entries as they were.
bool TabEmpresasAbertas::AmpliaTabela() {
  if (entradas_.size() < capacidade_) return true;
  const size_t nova = capacidade_ + kAumentoCapacidade;
  try {
    if (nova > capacidadeMaxima_) throw std::bad_alloc();
    entradas_.reserve(nova);
  } catch (const std::bad_alloc&) {
    EnviaMsgMonitor("Falta memoria TabEmpresasAbertas");
    return false;
  }
  capacidade_ = nova;
  char texto[64];
  std::snprintf(texto, sizeof texto, "TabEmpresasAbertas: %zu", capacidade_);
  EnviaMsgMonitor(texto);
  return true;
}

// Removal shifts the entries behind it, so indices obtained earlier no longer fit. Signed-on and
// blocked entries go too when nothing is pending; the state and blocking text they held are lost.
size_t TabEmpresasAbertas::CompactaTabela(const TabPendentes& pendentes) {
  std::erase_if(entradas_, [&](const EmpresaAberta& e) {
    return e.estado != kEstabSignOnEnviado && !pendentes.TemPendenteEmpresa(e.empresa);
  });
  return entradas_.size();
}

// The -1 of a failed lookup gives null here, so an index can be passed on untested as long as the
// pointer is tested.
EmpresaAberta* TabEmpresasAbertas::Entrada(int indice) {
  if (indice < 0 || static_cast<size_t>(indice) >= entradas_.size()) return nullptr;
  return &entradas_[static_cast<size_t>(indice)];
}

const EmpresaAberta* TabEmpresasAbertas::Entrada(int indice) const {
  if (indice < 0 || static_cast<size_t>(indice) >= entradas_.size()) return nullptr;
  return &entradas_[static_cast<size_t>(indice)];
}

// Compares the whole code from the front and stops at the first match.
int TabEmpresasAbertas::ProcuraEstabelecimento(std::string_view empresa, int& indice) const {
  for (size_t i = 0; i < entradas_.size(); ++i) {
    if (entradas_[i].empresa == empresa) {
      indice = static_cast<int>(i);
      return entradas_[i].estado;
    }
  }
  indice = -1;
  return kEstabNaoCarregado;
}

// An entry already open for the same code is not looked for: the caller looks it up first, as a
// second one would stay hidden behind the first. A call that fails may still have compacted the
// table and moved other entries.
int TabEmpresasAbertas::AbreEntrada(std::string_view codigo, uint16_t versao, bool multiEmpresa,
                                    const TabPendentes& pendentes) {
  const std::string empresa(codigo);
  // 1: the company file must be there before the table is touched.
  {
    ArquivoAberto arquivo;
    if (AbreArquivo(ArquivoConfEmpresa(empresa), ABRE_EXISTENTE | ABRE_SO_LEITURA,
                    arquivo.Endereco()) != 0)
      return -1;
  }

  // 2: room.
  if (!AmpliaTabela()) {
    EnviaMsgMonitor("Compactando tabela empresas...");
    CompactaTabela(pendentes);
    // Compaction does not raise the limit, so there is room only if it removed at least one entry.
    if (entradas_.size() >= capacidade_) {
      EnviaMsgMonitor("Limite de empresas excedido");
      return -1;
    }
  }

  // 3-4: the new entry, state 5.
  entradas_.emplace_back();
  // The reference holds until the return because nothing more is appended; the failures below
  // remove the entry with pop_back, which leaves the other indices alone.
  EmpresaAberta& e = entradas_.back();
  e.empresa = empresa;
  e.conf = LeConfEmpresa(ArquivoConfEmpresa(empresa));
  e.enviaServicoU = LeEnviaServicoU(empresa);
  e.versao = versao;
  e.estado = kEstabCarregado;

  // 5: a file that cannot be read whole enough is no configuration.
  if (!e.conf) {
    entradas_.pop_back();
    return -1;
  }

  // 6: the settings file.
  const std::string arquivo = ArquivoParametrosEmpresa(empresa, multiEmpresa);
  // In multi-company mode this is the company's own file, and its absence refuses the company even
  // if the general file exists.
  if (ExisteArquivo(arquivo) == 0) {
    entradas_.pop_back();
    return -1;
  }
  e.parametros.emplace();
  LeParametrosEmpresa(arquivo, *e.parametros, empresa);

  // 7: an establishment made only of zeros cannot talk to the host.
  if (EstabelecimentoNulo(e.parametros->codigoEstabelecimento)) {
    entradas_.pop_back();
    return -1;
  }

  // 8
  LeTransacoesHabilitadas(empresa, multiEmpresa, *e.parametros);
  return static_cast<int>(entradas_.size()) - 1;
}

bool TabEmpresasAbertas::TornaCorrenteIndice(EmpresaCorrente& corrente, int indice) const {
  const EmpresaAberta* e = Entrada(indice);
  if (e == nullptr || !e->conf || !e->parametros) {
    // Clearing keeps the previous company's blocks from being used for this one.
    corrente.Limpa();
    return false;
  }
  const auto bloco = BlocoParametros(*e->parametros);
  corrente.Define(e->empresa, *e->conf, bloco);
  return true;
}

// An index without an entry is ignored, and the change from one state to another is not checked.
void TabEmpresasAbertas::DefineEstado(int indice, int estado) {
  if (EmpresaAberta* e = Entrada(indice)) e->estado = estado;
}

std::string TabEmpresasAbertas::TextoBloqueio(int indice) const {
  const EmpresaAberta* e = Entrada(indice);
  if (e == nullptr || e->textoBloqueio.empty()) return std::string(kTextoServicoIndisp);
  return e->textoBloqueio;
}

void TabEmpresasAbertas::DefineTextoBloqueio(int indice, std::string_view texto) {
  // Stores a copy, so the caller's text need not outlive the call. An empty text brings back the
  // default of TextoBloqueio.
  if (EmpresaAberta* e = Entrada(indice)) e->textoBloqueio = std::string(texto.substr(0, 16));
}

bool TabEmpresasAbertas::TornaCorrente(EmpresaCorrente& corrente, int indice, uint16_t versao,
                                       DadosEstabelecimento& dados) {
  EmpresaAberta* e = Entrada(indice);
  if (e == nullptr) {
    corrente.Limpa();
    return false;
  }
  // The version is kept even when the blocks turn out to be missing; `dados` is then left
  // untouched.
  e->versao = versao;
  if (!TornaCorrenteIndice(corrente, indice)) return false;
  // Both blocks can be dereferenced because TornaCorrenteIndice has just found them present.
  dados.codigo = e->parametros->codigoEstabelecimento;
  dados.timeoutSegundos = wire::LeU16(*e->conf, kConfTimeout);
  return true;
}

bool TabEmpresasAbertas::RecarregaEntrada(int indice, bool multiEmpresa) {
  EmpresaAberta* e = Entrada(indice);
  if (e == nullptr) return false;
  // Entries hold only codes that passed at their load; checked again before any path.
  if (!CodigoEmpresaValido(e->empresa)) return false;

  // 1-2: the company file and the 'U' flag.
  e->conf.reset();
  // The old blocks go first, so a failed read cannot leave outdated settings in use.
  e->parametros.reset();
  e->enviaServicoU = false;
  e->conf = LeConfEmpresa(ArquivoConfEmpresa(e->empresa));
  e->enviaServicoU = LeEnviaServicoU(e->empresa);

  // 3: the parameter block. The switches are read again too: left zero they would put
  // NUL bytes into the special-treatment reply. Settings that give no establishment leave
  // the company without a block, as a load would refuse them.
  const ArquivoRecarga arquivo = ArquivoParametrosRecarga(e->empresa);
  // Read into a local block so that the entry receives it only after the establishment code has
  // been checked.
  ParametrosEmpresa p;
  LeParametrosEmpresa(arquivo.arquivo, p, arquivo.empresa);
  LeTransacoesHabilitadas(e->empresa, multiEmpresa, p);
  if (!EstabelecimentoNulo(p.codigoEstabelecimento)) e->parametros = std::move(p);
  // True means that the entry was found and read again, not that it is usable: conf or parametros
  // may be empty.
  return true;
}
