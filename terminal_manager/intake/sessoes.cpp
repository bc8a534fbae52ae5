#include "terminal_manager/intake/sessoes.h"

#include <algorithm>
#include <cstdlib>

namespace {

bool Iguais(std::span<const uint8_t, 8> a, std::span<const uint8_t, 8> b) {
  return std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace

TabSessoesPdv::TabSessoesPdv(HMTX mtxPedidos, int capacidade)
    : mtx_(mtxPedidos), capacidade_(capacidade > 0 ? capacidade : 1) {}

void TabSessoesPdv::ConfereTrava(const TravaPedidos& t) {
  // A trava of another mutex means the table is not protected at all: a fault of ours.
  if (t.mutex() != mtx_) std::abort();
  std::vector<IdConexao> liberacoes;
  {
    std::lock_guard<std::mutex> g(mtxLiberacoes_);
    liberacoes.swap(liberacoes_);
  }
  for (IdConexao c : liberacoes)
    for (SessaoPdv& s : entradas_)
      if (s.conexao == c) s.conexao = kSemConexao;
}

int TabSessoesPdv::Usadas(const TravaPedidos& t) {
  ConfereTrava(t);
  return static_cast<int>(entradas_.size());
}

SessaoPdv& TabSessoesPdv::Entrada(const TravaPedidos& t, int indice) {
  ConfereTrava(t);
  if (indice < 0 || static_cast<size_t>(indice) >= entradas_.size()) std::abort();
  return entradas_[static_cast<size_t>(indice)];
}

ResultadoSessao TabSessoesPdv::ProcuraOuCria(const TravaPedidos& t, const ChaveSessaoPdv& chave,
                                             IdConexao conexao, bool mantemConexaoAntiga,
                                             int& indice, IdConexao& conexaoAFechar) {
  ConfereTrava(t);
  indice = -1;
  conexaoAFechar = kSemConexao;
  int livre = -1;
  for (size_t i = 0; i < entradas_.size(); ++i) {
    SessaoPdv& s = entradas_[i];
    if (Iguais(s.terminal, chave.terminal) && Iguais(s.empresa, chave.empresa) &&
        s.moduloReentrada == chave.moduloReentrada) {
      indice = static_cast<int>(i);
      // The terminal came back on a new connection: the old one is closed, unless old
      // connections stay open or the entry had none.
      if (!mantemConexaoAntiga && s.conexao != conexao && s.conexao > 0) conexaoAFechar = s.conexao;
      return ResultadoSessao::Encontrada;
    }
    if (livre < 0 && s.Livre()) livre = static_cast<int>(i);
  }
  if (static_cast<int>(entradas_.size()) >= capacidade_) {
    if (livre < 0) return ResultadoSessao::TabelaCheia;
    entradas_[static_cast<size_t>(livre)] = SessaoPdv{};
    indice = livre;
    return ResultadoSessao::Nova;
  }
  entradas_.emplace_back();
  indice = static_cast<int>(entradas_.size()) - 1;
  return ResultadoSessao::Nova;
}

void TabSessoesPdv::LiberaSessoesConexao(IdConexao conexao) {
  if (conexao <= 0) return;
  std::lock_guard<std::mutex> g(mtxLiberacoes_);
  liberacoes_.push_back(conexao);
}

int TabSessoesPdv::ProcuraSessaoResposta(const TravaPedidos& t, std::span<const uint8_t, 8> empresa,
                                         std::span<const uint8_t, 8> terminal, bool haReentrada,
                                         bool sessaoPropria) {
  ConfereTrava(t);
  int normal = -1, reentrada = -1;
  for (size_t i = 0; i < entradas_.size(); ++i) {
    const SessaoPdv& s = entradas_[i];
    if (!Iguais(s.empresa, empresa) || !Iguais(s.terminal, terminal)) continue;
    if (!haReentrada) return static_cast<int>(i);
    (s.moduloReentrada > 0 ? reentrada : normal) = static_cast<int>(i);
  }
  if (sessaoPropria) return normal;
  return reentrada >= 0 ? reentrada : normal;
}

int TabSessoesPdv::ProcuraPrimeira(const TravaPedidos& t, std::span<const uint8_t, 8> empresa,
                                   std::span<const uint8_t, 8> terminal) {
  ConfereTrava(t);
  for (size_t i = 0; i < entradas_.size(); ++i) {
    const SessaoPdv& s = entradas_[i];
    if (Iguais(s.empresa, empresa) && Iguais(s.terminal, terminal)) return static_cast<int>(i);
  }
  return -1;
}

void LiberaSessaoReentrada(const TravaPedidos&, SessaoPdv& sessao) {
  sessao.conexao = kSemConexao;
  sessao.moduloReentrada = 0;
  sessao.terminal[0] = 0;
}
