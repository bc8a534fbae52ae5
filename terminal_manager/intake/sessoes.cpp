/*
 * Keeps the table of terminal sessions and the two indexes that find entries by identity and by
 * connection. Callers change sessions through plain references, so the indexes can lag behind the
 * entries; each lookup therefore starts in ConfereTrava, which files the handed-out entries again
 * and then applies the queued connection releases. The table, its indexes and the list of
 * handed-out entries are guarded by the request mutex, while the release queue has a lock of its
 * own so that a closing connection need not wait.
 */
#include "terminal_manager/intake/sessoes.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace {

// Past this many entries handed out in one scope (a walk over every session), the next
// check looks at all of them instead of keeping a list.
constexpr size_t kMaxEntreguesListadas = 64;

// Counted up before use, so the first scope is 1 and differs from the 0 a new table starts with.
std::atomic<uint64_t> g_escopos{0};

}  // namespace

TravaPedidos::TravaPedidos(HMTX mtxPedidos)
    : mtx_(mtxPedidos), guarda_(mtxPedidos), escopo_(++g_escopos) {}

TabSessoesPdv::TabSessoesPdv(HMTX mtxPedidos, int capacidade)
    : mtx_(mtxPedidos), capacidade_(capacidade > 0 ? capacidade : 1) {}

TabSessoesPdv::ChaveIndice TabSessoesPdv::Chave(std::span<const uint8_t, 8> empresa,
                                                std::span<const uint8_t, 8> terminal) {
  ChaveIndice c;
  std::copy(empresa.begin(), empresa.end(), c.begin());
  std::copy(terminal.begin(), terminal.end(), c.begin() + 8);
  return c;
}

const std::set<int>* TabSessoesPdv::DaChave(const ChaveIndice& chave) const {
  const auto it = porTerminal_.find(chave);
  return it == porTerminal_.end() ? nullptr : &it->second;
}

// The old key and connection come from indexadas_, since the entry itself may already have been
// overwritten. Sets left empty are erased, so a set found in an index has at least one entry;
// ProcuraPrimeira relies on this when it dereferences begin().
void TabSessoesPdv::Reindexa(int indice) {
  const SessaoPdv& s = entradas_[static_cast<size_t>(indice)];
  Indexada& ix = indexadas_[static_cast<size_t>(indice)];
  const ChaveIndice chave = Chave(s.empresa, s.terminal);
  if (chave != ix.chave) {
    auto it = porTerminal_.find(ix.chave);
    if (it != porTerminal_.end()) {
      it->second.erase(indice);
      if (it->second.empty()) porTerminal_.erase(it);
    }
    porTerminal_[chave].insert(indice);
    ix.chave = chave;
  }
  if (s.conexao != ix.conexao) {
    auto it = porConexao_.find(ix.conexao);
    if (it != porConexao_.end()) {
      it->second.erase(indice);
      if (it->second.empty()) porConexao_.erase(it);
    }
    if (s.conexao > 0) porConexao_[s.conexao].insert(indice);
    ix.conexao = s.conexao;
  }
}

void TabSessoesPdv::Entregue(int indice) {
  if (todasEntregues_) return;
  if (std::find(entregues_.begin(), entregues_.end(), indice) != entregues_.end()) return;
  if (entregues_.size() >= kMaxEntreguesListadas) {
    todasEntregues_ = true;
    entregues_.clear();
    return;
  }
  entregues_.push_back(indice);
}

// The entries are filed again before the releases are applied: if a session moved from connection
// 7 to 9 and the index still had it under 7, the release of 7 would take away its new connection.
void TabSessoesPdv::ConfereTrava(const TravaPedidos& t) {
  // A trava of another mutex means the table is not protected at all: a fault of ours.
  if (t.mutex() != mtx_) std::abort();
  // What was handed out may have been changed since: in this scope, or in the last one.
  if (todasEntregues_) {
    for (size_t i = 0; i < entradas_.size(); ++i) Reindexa(static_cast<int>(i));
  } else {
    for (int i : entregues_) Reindexa(i);
  }
  // The last scope's entries have just been checked, so the list can start afresh. Within one
  // scope it is kept, because the caller may still write through its references.
  if (t.escopo() != escopo_) {
    escopo_ = t.escopo();
    entregues_.clear();
    todasEntregues_ = false;
  }
  std::vector<IdConexao> liberacoes;
  {
    std::lock_guard<std::mutex> g(mtxLiberacoes_);
    liberacoes.swap(liberacoes_);
  }
  for (IdConexao c : liberacoes) {
    const auto it = porConexao_.find(c);
    if (it == porConexao_.end()) continue;
    // A copy, because Reindexa erases from this very set and, with its last entry, the set itself.
    const std::set<int> indices = it->second;
    for (int i : indices) {
      entradas_[static_cast<size_t>(i)].conexao = kSemConexao;
      Reindexa(i);
    }
  }
}

int TabSessoesPdv::Usadas(const TravaPedidos& t) {
  ConfereTrava(t);
  return static_cast<int>(entradas_.size());
}

SessaoPdv& TabSessoesPdv::Entrada(const TravaPedidos& t, int indice) {
  ConfereTrava(t);
  if (indice < 0 || static_cast<size_t>(indice) >= entradas_.size()) std::abort();
  Entregue(indice);
  return entradas_[static_cast<size_t>(indice)];
}

ResultadoSessao TabSessoesPdv::ProcuraOuCria(const TravaPedidos& t, const ChaveSessaoPdv& chave,
                                             IdConexao conexao, bool mantemConexaoAntiga,
                                             int& indice, IdConexao& conexaoAFechar) {
  ConfereTrava(t);
  indice = -1;
  conexaoAFechar = kSemConexao;
  if (const std::set<int>* mesmas = DaChave(Chave(chave.empresa, chave.terminal))) {
    // Indexes come in ascending order, so the first match is the lowest entry. The re-entry module
    // is not part of the key and has to be compared here.
    for (int i : *mesmas) {
      SessaoPdv& s = entradas_[static_cast<size_t>(i)];
      if (s.moduloReentrada != chave.moduloReentrada) continue;
      indice = i;
      // The terminal came back on a new connection: the old one is closed, unless old
      // connections stay open or the entry had none.
      if (!mantemConexaoAntiga && s.conexao != conexao && s.conexao > 0) conexaoAFechar = s.conexao;
      Entregue(i);
      return ResultadoSessao::Encontrada;
    }
  }
  if (static_cast<int>(entradas_.size()) >= capacidade_) {
    // Reached only once the table is full: the walk for the first free entry.
    int livre = -1;
    for (size_t i = 0; i < entradas_.size() && livre < 0; ++i)
      if (entradas_[i].Livre()) livre = static_cast<int>(i);
    if (livre < 0) return ResultadoSessao::TabelaCheia;
    entradas_[static_cast<size_t>(livre)] = SessaoPdv{};
    Reindexa(livre);
    indice = livre;
  } else {
    entradas_.emplace_back();
    indexadas_.emplace_back();
    indice = static_cast<int>(entradas_.size()) - 1;
    // Reindexa moves an entry only when its key differs from the one in indexadas_, so a new entry
    // must be filed here under its default key.
    porTerminal_[indexadas_.back().chave].insert(indice);
  }
  Entregue(indice);
  return ResultadoSessao::Nova;
}

void TabSessoesPdv::LiberaSessoesConexao(IdConexao conexao) {
  if (conexao <= 0) return;
  std::lock_guard<std::mutex> g(mtxLiberacoes_);
  // An id queued twice does no harm: the second finds no entries left on it.
  liberacoes_.push_back(conexao);
}

int TabSessoesPdv::ProcuraSessaoResposta(const TravaPedidos& t, std::span<const uint8_t, 8> empresa,
                                         std::span<const uint8_t, 8> terminal, bool haReentrada,
                                         bool sessaoPropria) {
  ConfereTrava(t);
  const std::set<int>* mesmas = DaChave(Chave(empresa, terminal));
  if (mesmas == nullptr) return -1;
  int normal = -1, reentrada = -1;
  // Later matches overwrite earlier ones. With entries 3 (module 0), 8 (module 5) and 12 (module
  // 0), the result is 3 without re-entry readers, otherwise 8, or 12 for sessaoPropria.
  for (int i : *mesmas) {
    if (!haReentrada) return i;
    (entradas_[static_cast<size_t>(i)].moduloReentrada > 0 ? reentrada : normal) = i;
  }
  if (sessaoPropria) return normal;
  return reentrada >= 0 ? reentrada : normal;
}

int TabSessoesPdv::ProcuraPrimeira(const TravaPedidos& t, std::span<const uint8_t, 8> empresa,
                                   std::span<const uint8_t, 8> terminal) {
  ConfereTrava(t);
  const std::set<int>* mesmas = DaChave(Chave(empresa, terminal));
  return mesmas == nullptr ? -1 : *mesmas->begin();
}

// Only the entry changes here. The indexes follow at the table's next call, provided the reference
// came from Entrada or ProcuraOuCria.
void LiberaSessaoReentrada(const TravaPedidos&, SessaoPdv& sessao) {
  sessao.conexao = kSemConexao;
  sessao.moduloReentrada = 0;
  sessao.terminal[0] = 0;
}
