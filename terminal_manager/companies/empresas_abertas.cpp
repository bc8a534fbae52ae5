/*
 * Keeps the open companies in one vector sorted by company and terminal code, where a company's
 * own entry has an empty terminal code and an independent terminal gets a further entry. Lookups
 * and insertions share one binary search, and a new entry is filled completely before it goes in.
 * Entry pointers hold only until the next insertion or release, because entries move or the block
 * is replaced. The lists of independent terminals and the dual-currency pairs come from profile
 * files that are read again when a periodic check finds their modification time changed. The
 * open-company mutex is taken here only for the pair reload.
 */
#include "terminal_manager/companies/empresas_abertas.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>

#include "basico/ini.h"
#include "basico/monitor.h"
#include "basico/os2/arquivo.h"
#include "terminal_manager/bin/carga_bins.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "terminal_manager/emv/multibandeira.h"

namespace lanvek {

namespace {

bool IguaisSemCaixa(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Compares two codes as bytes up to 8 characters or the first NUL (strncmp).
int ComparaCodigo(const CodigoEmpresaAberta& a, const CodigoEmpresaAberta& b) {
  // Stops at the first NUL, so two codes equal up to it compare equal whatever follows. The
  // unsigned casts order bytes above 127 after the ASCII ones.
  for (size_t i = 0; i < 8; ++i) {
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
  return 0;
}

// The names of a NUL-separated list as PerfilLeBuffer gives it (`n` bytes).
std::vector<std::string> Nomes(const char* lista, size_t n) {
  std::vector<std::string> nomes;
  size_t pos = 0;
  // An empty name ends the list: "AB", NUL, "CD", NUL, NUL gives two names. `strnlen` keeps the
  // last name within `n` even when no NUL follows it.
  while (pos < n && lista[pos] != '\0') {
    const size_t fim = pos + strnlen(lista + pos, n - pos);
    nomes.emplace_back(lista + pos, fim - pos);
    pos = fim + 1;
  }
  return nomes;
}

std::string ArquivoTerminaisIndependentes(std::string_view empresa) {
  char nome[128];
  std::snprintf(nome, sizeof nome, kArqTerminaisIndependentes, std::string(empresa).c_str());
  return nome;
}

}  // namespace

// A full eight-character code leaves no room for a closing NUL, so these arrays must be read with
// a limit of 8, as TextoCodigoAberto does; "1234" is followed by four NULs.
CodigoEmpresaAberta CodigoAberto(std::string_view texto) {
  CodigoEmpresaAberta c{};
  for (size_t i = 0; i < 8 && i < texto.size() && texto[i] != '\0'; ++i) c[i] = texto[i];
  return c;
}

std::string_view TextoCodigoAberto(const CodigoEmpresaAberta& codigo) {
  return std::string_view(codigo.data(), strnlen(codigo.data(), 8));
}

int ComparaChaveEmpresa(const CodigoEmpresaAberta& empresaA, const CodigoEmpresaAberta& terminalA,
                        const CodigoEmpresaAberta& empresaB, const CodigoEmpresaAberta& terminalB) {
  // An empty terminal code sorts before any other, so a company's own entry stands directly before
  // those of its independent terminals.
  const int r = ComparaCodigo(empresaA, empresaB);
  return r != 0 ? r : ComparaCodigo(terminalA, terminalB);
}

// ---- What the table takes from the machine and the service ----------------------------------

bool RecursosSistemaEmpresas::AlocaEntradas(std::vector<EmpresaAberta>& bloco, size_t capacidade) {
  try {
    bloco.reserve(capacidade);
  } catch (const std::exception&) {
    return false;
  }
  return true;
}
uint32_t RecursosSistemaEmpresas::AgoraSegundos() { return static_cast<uint32_t>(AgoraZelto()); }
uint32_t RecursosSistemaEmpresas::HoraArquivo(const std::string& nome) {
  struct stat st {};
  if (stat(ResolveCaminho(nome).c_str(), &st) != 0) return 0;
  // 100-nanosecond ticks cut to their low 32 bits, which wrap about every 429 seconds; the result
  // serves to tell whether a file changed, not which time is later. 0 stands for a file that
  // cannot be examined.
  const uint64_t ticks = static_cast<uint64_t>(st.st_mtim.tv_sec) * 10000000u +
                         static_cast<uint64_t>(st.st_mtim.tv_nsec) / 100u;
  return static_cast<uint32_t>(ticks);
}

RecursosEmpresasAbertas& RecursosDoSistema() {
  static RecursosSistemaEmpresas sistema;
  return sistema;
}

namespace {
void Monitor(const std::string& texto) { EnviaMsgMonitor(texto.c_str()); }
}  // namespace

// ---- The table ---------------------------------------------------------------------------

TabEmpresasAbertas::TabEmpresasAbertas(const ContextoBins& bins, RecursosEmpresasAbertas& recursos)
    : bins_(bins), recursos_(recursos) {}

bool TabEmpresasAbertas::Cria(size_t capacidade) {
  std::vector<EmpresaAberta> bloco;
  if (!recursos_.AlocaEntradas(bloco, capacidade)) return false;
  entradas_.swap(bloco);
  capacidade_ = capacidade;
  return true;
}

size_t TabEmpresasAbertas::PosicaoChave(const CodigoEmpresaAberta& empresa,
                                        const CodigoEmpresaAberta& terminal) const {
  // Finds the first entry not below the key, which is also where a missing key belongs. With A, C,
  // E and key D: position 1 (C) is below, so the search moves to 2; E is not, so it ends at 2,
  // between C and E.
  size_t baixo = 0, alto = entradas_.size();
  while (baixo < alto) {
    const size_t meio = baixo + (alto - baixo) / 2;
    const EmpresaAberta& e = entradas_[meio];
    if (ComparaChaveEmpresa(e.empresa, e.terminal, empresa, terminal) < 0)
      baixo = meio + 1;
    else
      alto = meio;
  }
  return baixo;
}

EmpresaAberta* TabEmpresasAbertas::ProcuraChave(std::string_view empresa,
                                                std::string_view terminal) {
  const CodigoEmpresaAberta e = CodigoAberto(empresa), t = CodigoAberto(terminal);
  const size_t pos = PosicaoChave(e, t);
  if (pos < entradas_.size() &&
      ComparaChaveEmpresa(entradas_[pos].empresa, entradas_[pos].terminal, e, t) == 0)
    return &entradas_[pos];
  return nullptr;
}

EmpresaAberta* TabEmpresasAbertas::ProcuraEmpresaAberta(std::string_view empresa,
                                                        std::string_view terminal) {
  // The company's entry holds the list that tells which terminals are independent, so it is looked
  // up first. An independent terminal without an entry of its own gives null, not the company's
  // entry.
  EmpresaAberta* e = ProcuraChave(empresa, {});
  if (e == nullptr || TextoCodigoAberto(CodigoAberto(terminal)).empty()) return e;
  if (TerminalIndependente(*e, terminal)) return ProcuraChave(empresa, terminal);
  return e;
}

EmpresaAberta* TabEmpresasAbertas::AbreEmpresaTerminal(EmpresaAberta** entradaTerminal,
                                                       std::string_view empresa,
                                                       std::string_view terminal) {
  if (entradaTerminal != nullptr) *entradaTerminal = nullptr;
  EmpresaAberta* e = IncluiEmpresaAberta(empresa, {});
  if (e == nullptr || entradaTerminal == nullptr) return e;
  if (TextoCodigoAberto(CodigoAberto(terminal)).empty()) return e;
  AtualizaTerminaisIndependentes(*e);
  if (!TerminalIndependente(*e, terminal)) return e;
  EmpresaAberta* t = IncluiEmpresaAberta(empresa, terminal);
  if (t == nullptr) return nullptr;
  *entradaTerminal = t;
  return ProcuraChave(empresa, {});  // the insertion may have moved it
}

bool TabEmpresasAbertas::Cresce() {
  const size_t nova = capacidade_ + kAumentoTabEmpresas;
  std::vector<EmpresaAberta> bloco;
  if (!recursos_.AlocaEntradas(bloco, nova)) {
    // The entries already held stay: only this insertion is refused.
    Monitor("Erro memoria TabEmpresasAbertas");
    return false;
  }
  // The new block has room for the entries, so these moves allocate nothing. After the swap the
  // old block is freed on return, and pointers into it must no longer be used.
  for (EmpresaAberta& e : entradas_) bloco.push_back(std::move(e));
  entradas_.swap(bloco);
  capacidade_ = nova;
  char texto[64];
  std::snprintf(texto, sizeof texto, "TabEmpresasAbertas: %d", static_cast<int>(nova));
  Monitor(texto);
  return true;
}

bool TabEmpresasAbertas::PreencheEntrada(EmpresaAberta& e) {
  // Runs on an entry still outside the table, so a failure here leaves nothing half-filled behind.
  try {
    e.estadoCarga = kCargaNova;
    e.bins = CriaBinsEmpresa(bins_, e.Empresa(), e.Terminal());
    if (!e.bins) return false;
    if (bins_.cfg.PermiteAlterarNumeroTerminal != 0) LeOffsetTerminal(e.Empresa(), e.offsetTerminal);
    // An independent terminal's requests carry its company's indicator.
    e.multiMarca = e.Terminal().empty() ? ObtemMultibandeira(nullptr, e.Empresa()) : -1;
    // -1 leaves the question open: the first AtualizaTerminaisIndependentes that gets past its
    // interval test settles it as 0 or 1.
    e.terminaisIndependentes = -1;
    e.empresaPar = CodigoAberto(ProcuraEmpresaDuplaMoeda(e.Empresa()));
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

EmpresaAberta* TabEmpresasAbertas::IncluiEmpresaAberta(std::string_view empresa,
                                                       std::string_view terminal) {
  const CodigoEmpresaAberta ce = CodigoAberto(empresa), ct = CodigoAberto(terminal);
  size_t pos = PosicaoChave(ce, ct);
  if (pos < entradas_.size() &&
      ComparaChaveEmpresa(entradas_[pos].empresa, entradas_[pos].terminal, ce, ct) == 0)
    return &entradas_[pos];
  // `pos` is an index, so it stays right when Cresce replaces the block: the entries keep their
  // order.
  if (entradas_.size() >= capacidade_ && !Cresce()) return nullptr;

  EmpresaAberta nova;
  nova.empresa = ce;
  nova.terminal = ct;
  if (!PreencheEntrada(nova)) {
    Monitor("Erro memoria TabEmpresasAbertas");
    return nullptr;
  }
  // Within the block's room: the insertion moves entries up, never to a new block.
  entradas_.insert(entradas_.begin() + static_cast<std::ptrdiff_t>(pos), std::move(nova));
  return &entradas_[pos];
}

void TabEmpresasAbertas::AtualizaTerminaisIndependentes(EmpresaAberta& e) {
  // 0 ends the checks: this method does not look at the file again for such an entry.
  if (e.terminaisIndependentes == 0) return;
  const uint32_t agora = recursos_.AgoraSegundos();
  // Signed 64-bit subtraction makes a clock set back give a negative difference, not a huge
  // unsigned one, so the check is put off rather than run.
  if (static_cast<int64_t>(agora) - static_cast<int64_t>(e.ultimaVerificacaoTerminais) <
      kIntervaloVerificacaoSeg)
    return;
  e.ultimaVerificacaoTerminais = agora;
  // Only a plain company code names a directory ("********" has none).
  if (!CodigoEmpresaValido(e.Empresa())) {
    e.terminaisIndependentes = 0;
    return;
  }
  const std::string arquivo = ArquivoTerminaisIndependentes(e.Empresa());
  if (e.terminaisIndependentes == -1) {
    if (LeIniInt("Geral", "HabilitaTratamentoTerminaisIndependentes", 0, arquivo.c_str()) != 1) {
      e.terminaisIndependentes = 0;
      return;
    }
    e.terminaisIndependentes = 1;
  }
  const uint32_t hora = recursos_.HoraArquivo(arquivo);
  if (hora == e.horaArquivoTerminais) return;
  // The time is kept before the read, so a file saved during it shows another time at the next
  // check. The old list goes first; when nothing can be read, no terminal counts as independent.
  e.horaArquivoTerminais = hora;
  e.listaTerminais.reset();
  e.listaTerminais = LeTerminaisIndependentes(arquivo);
}

void TabEmpresasAbertas::LiberaEmpresasAbertas(bool libera) {
  // State 0 makes the next message of each company ask for its load again. Without `libera` the
  // entries keep their place and contents, so pointers to them remain valid.
  for (EmpresaAberta& e : entradas_) e.estadoCarga = kCargaNova;
  if (!libera) return;
  for (EmpresaAberta& e : entradas_) {
    e.bins.reset();
    e.operadoras.reset();
    e.listaTerminais.reset();
    e.chaveCartao.fill(0);
  }
  entradas_.clear();  // the block and its room stay
}

// ---- Dual currency -----------------------------------------------------------------------

void TabEmpresasAbertas::CarregaEmpresasDuplaMoeda() {
  Monitor("Iniciou carga EmpresaDuplaMoeda");
  // The time is taken before the read: a file saved while it is being read then still
  // differs at the next check, instead of being taken as already loaded.
  horaArquivoPares_ = recursos_.HoraArquivo(kArqEmpresasDuplaMoeda);
  std::vector<char> lista(kMaxNomesDuplaMoeda + 1, '\0');
  const uint32_t n = PerfilLeBuffer(kArqEmpresasDuplaMoeda, kSecaoEmpresasDuplaMoeda, nullptr, "",
                                    lista.data(), lista.size());
  pares_.clear();
  char texto[128];
  for (const std::string& nome : Nomes(lista.data(), n)) {
    if (pares_.size() >= kMaxParesDuplaMoeda) break;
    if (nome.size() != 8) continue;
    char valor[9] = {};
    PerfilLeBuffer(kArqEmpresasDuplaMoeda, kSecaoEmpresasDuplaMoeda, nome.c_str(), "", valor,
                   sizeof valor);
    const std::string par(valor);
    if (par.size() != 8) continue;
    // A code may stand in one pair only, so that a lookup has one answer. With AAAA0001:BBBB0001
    // taken, CCCC0001:aaaa0001 is refused, since case is ignored here, and so is a code paired
    // with itself.
    bool repetida = !pares_.empty() && IguaisSemCaixa(nome, par);
    for (const auto& [a, b] : pares_)
      repetida = repetida || IguaisSemCaixa(nome, a) || IguaisSemCaixa(nome, b) ||
                 IguaisSemCaixa(par, a) || IguaisSemCaixa(par, b);
    if (repetida) {
      std::snprintf(texto, sizeof texto, "EmpresaDuplaMoeda: %s ou %s repetida(s)", nome.c_str(),
                    par.c_str());
      Monitor(texto);
      continue;
    }
    pares_.emplace_back(nome, par);
    std::snprintf(texto, sizeof texto, "EmpresaDuplaMoeda: %s:%s", nome.c_str(), par.c_str());
    Monitor(texto);
  }

  // Open entries hold their own copy of the partner's code, so each is brought into line with the
  // new list; unchanged ones are passed over and keep their EMV check state.
  for (EmpresaAberta& e : entradas_) {
    const std::string parceira = ProcuraEmpresaDuplaMoeda(e.Empresa());
    const std::string_view atual = TextoCodigoAberto(e.empresaPar);
    if ((parceira.empty() && atual.empty()) || parceira == atual) continue;
    e.empresaPar = CodigoAberto(parceira);
    // The paired-company variant of the EMV tables is checked again.
    e.tabelasEmv[2].ultimaVerificacao = 0;
    e.tabelasEmv[2].versao.clear();
    std::snprintf(texto, sizeof texto, "Mudou EmpresaDuplaMoeda %s:%s %s",
                  std::string(e.Empresa()).c_str(), parceira.c_str(),
                  parceira.empty() ? "removida" : "incluida");
    Monitor(texto);
  }
  Monitor("Finalizou carga EmpresaDuplaMoeda");
}

void TabEmpresasAbertas::VerificaEmpresasDuplaMoeda(HMTX mtxEmpresas) {
  const uint32_t agora = recursos_.AgoraSegundos();
  // The first call checks at once, whatever the clock says; later ones wait for the interval. Only
  // a changed file costs the mutex, and when the file is gone the pairs already loaded stay.
  if (paresVerificados_ && static_cast<int64_t>(agora) -
                                   static_cast<int64_t>(ultimaVerificacaoPares_) <
                               kIntervaloVerificacaoSeg)
    return;
  paresVerificados_ = true;
  ultimaVerificacaoPares_ = agora;
  if (!ExisteArquivo(kArqEmpresasDuplaMoeda)) return;
  if (recursos_.HoraArquivo(kArqEmpresasDuplaMoeda) == horaArquivoPares_) return;
  GuardaMutex trava(mtxEmpresas);
  CarregaEmpresasDuplaMoeda();
}

std::string TabEmpresasAbertas::ProcuraEmpresaDuplaMoeda(std::string_view empresa) const {
  const CodigoEmpresaAberta c = CodigoAberto(empresa);
  const std::string_view codigo = TextoCodigoAberto(c);
  for (const auto& [a, b] : pares_) {
    if (a == codigo) return b;
    if (b == codigo) return a;
  }
  return {};
}

// ---- Independent terminals ------------------------------------------------------------------

std::optional<std::string> LeTerminaisIndependentes(const std::string& arquivo) {
  try {
    std::vector<char> lista(kMaxNomesTerminaisIndependentes, '\0');
    const uint32_t n = PerfilLeBuffer(arquivo, kSecaoTerminaisIndependentes, nullptr, "",
                                      lista.data(), lista.size());
    std::string texto;
    for (const std::string& nome : Nomes(lista.data(), n)) texto.append(nome).push_back(';');
    if (texto.empty()) return std::nullopt;
    return texto;
  } catch (const std::bad_alloc&) {
    return std::nullopt;  // no terminal of the company is independent until the file changes
  }
}

bool TerminalIndependente(const EmpresaAberta& entrada, std::string_view terminal) {
  const CodigoEmpresaAberta c = CodigoAberto(terminal);
  const std::string_view codigo = TextoCodigoAberto(c);
  // An empty code would be found at position 0 of whatever list there is, so it is turned away
  // first.
  if (codigo.empty() || !entrada.listaTerminais) return false;
  return entrada.listaTerminais->find(codigo) != std::string::npos;
}

bool TabEmpresasAbertas::ContaFalhaChaveCartao() {
  // After a true result the counter stands at 100: the next 101 calls bring it to -1 and return
  // false, and the one after them returns true. LeArquivoChaveCartao calls this under the
  // open-company mutex, as the counter is shared by all companies.
  if (falhasChaveCartao_ >= 0) {
    --falhasChaveCartao_;
    return false;
  }
  falhasChaveCartao_ = 100;
  return true;
}

}  // namespace lanvek
