// Terminal sessions (`SessaoPdv`) and their table (`TabSessoesPdv`).
//
// A session ties a terminal (terminal code, company key, re-entry module) to the
// connection its replies must go to, and keeps what the replies need from the request:
// the reply mode of the envelope, the legacy-header flag and version, the transaction
// data saved for legacy terminals, the reply flags, the Adm data of the sale.
//
// The table holds at most kMaxSessoesPdv entries. Entries 0 to Usadas()-1 are in use or
// free; the used count never goes down. An entry is free when it has no connection and
// its re-entry module is 0; free entries are reused only once the table is full, so an
// entry keeps its identity while its terminal keeps sending.
//
// Locking: the table has one lock, the request mutex, which also serialises the whole
// handling of terminal messages and module replies. Every call but LiberaSessoesConexao
// takes a TravaPedidos as proof that the caller holds it (the mutex never nests: a thread
// that holds the trava passes it on, it never takes a second one). Entries live in a
// deque: a reference to a session stays valid while the lock is held, across later
// additions.
//
// Lookups by terminal do not walk the table: an index keyed by (company key, terminal
// code) gives the entries of that identity in table order, and one keyed by connection
// the entries a closed connection releases. The intake and the reply paths change an
// entry's identity or connection through the reference Entrada gives (the fill of a new
// session, the establishment reply's "********", the release after a re-entry reply), so
// every entry handed out is checked against the index again at each call of the same
// request-mutex scope and once at the start of the next; such changes happen only under
// the request mutex. Only the search for a free entry in a full table walks it.
#pragma once
#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <unordered_map>
#include <span>
#include <string_view>
#include <vector>

#include "basico/os2/os2.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/tcp/tcp_conexoes.h"
#include "terminal_manager/tcp/tcp_quadros.h"
#include "wire/cabecalho_antigo.h"
#include "wire/cabecalho_pdv.h"

constexpr int kMaxSessoesPdv = 20000;

// Sessions refer to the transport's connection ids (IdConexao), never to bare
// descriptors, so a reply never reaches a later connection that reuses a descriptor.
// kSemConexao: no connection (file interface, re-entry module, free entry).

// The store's own data of a sale, from the "Adm:" routing field of version-0x300
// requests: date, time and four texts (third, fifth = operator, sixth and fourth text of
// the field, in this order), each NUL-padded. 98 bytes in all.
struct DadosAdm {
  std::array<char, 8> data{};
  std::array<char, 6> hora{};
  std::array<std::array<char, 21>, 4> textos{};

  void Limpa() { *this = DadosAdm{}; }
};

using CodigoPdv = std::array<uint8_t, kTamCodigoTerminal>;  // 8 bytes, not terminated

// The session's request that a module still has to answer: what the module's reply
// carries back of it (the function code and header bytes 12-15, the terminal's digits
// and its sequence, which the module copies from the request into every reply, also
// into the one built from the host's answer) and the connection it came on. A reply is
// delivered only when it answers this request; the next message of the terminal
// replaces it, the delivered reply ends it.
struct PedidoAguardandoModulo {
  bool ativo = false;
  int32_t modulo = 0;
  uint8_t codigoFuncao = 0;
  std::array<uint8_t, 4> identificacao{};  // header bytes 12-15
  IdConexao conexao = kSemConexao;
};

// One terminal session. Invariants: `empresa`, `terminal` and `moduloReentrada` are the
// entry's identity; `conexao` (the socket of the design) is kSemConexao or an id above 0.
struct SessaoPdv {
  int32_t numeroTerminal = 0;          // decimal value of the terminal code
  CodigoPdv empresa{};                 // company key: the header's, "00000000" for 0xFF
  CodigoPdv terminal{};                // terminal code
  int32_t cartaoPendente = 0;          // repeated-card control: a request is pending
  std::array<uint8_t, 20> textoCartao{};  // and its card text
  IdConexao conexao = kSemConexao;     // the terminal's connection; kSemConexao when none
  int32_t legado = 0;                  // the request came with the 22-byte header
  uint16_t versaoPedido = 0;           // the request's version before any conversion
  DadosTransacaoSalvos salvos;         // of the last reply to a legacy terminal
  uint32_t flagsResposta = 0;          // 0x01 establishment, 0x02 EMV, 0x20 paired EMV
  int32_t modoResposta = 0;            // envelope reply mode (`ModoResposta`)
  int32_t diretorioPrimario = 0;       // given by the file interface
  uint32_t flagsEmpresa = 0;           // copy of the company's open-company flags
  uint32_t enderecoIp = 0;             // IPv4 address, network byte order
  DadosAdm dadosAdm;
  int32_t moduloReentrada = 0;         // module that originated the request; 0 terminals
  int32_t numeroConexao = 0;           // connection number, for audit records
  EstadoPortaPdv estadoPorta;
  PedidoAguardandoModulo aguardando;   // cleared by every message the intake fills in

  bool Livre() const { return conexao == kSemConexao && moduloReentrada == 0; }
};

// Proof of holding the request mutex for a scope (see the file comment).
class TravaPedidos {
 public:
  explicit TravaPedidos(HMTX mtxPedidos);
  TravaPedidos(const TravaPedidos&) = delete;
  TravaPedidos& operator=(const TravaPedidos&) = delete;
  HMTX mutex() const { return mtx_; }
  // A number of its own for every scope, so the table knows when a scope has ended.
  uint64_t escopo() const { return escopo_; }

 private:
  HMTX mtx_;
  GuardaMutex guarda_;
  uint64_t escopo_;
};

// What the intake knows of a message when it looks for its session.
struct ChaveSessaoPdv {
  CodigoPdv empresa{};
  CodigoPdv terminal{};
  int32_t moduloReentrada = 0;
};

enum class ResultadoSessao {
  Encontrada,  // an entry with the same identity
  Nova,        // a free entry (table full) or a new one at the end
  TabelaCheia  // kMaxSessoesPdv entries used and none free: not served
};

class TabSessoesPdv {
 public:
  // `mtxPedidos`: the request mutex that guards the table. `capacidade` is
  // kMaxSessoesPdv in the service.
  explicit TabSessoesPdv(HMTX mtxPedidos, int capacidade = kMaxSessoesPdv);

  int Usadas(const TravaPedidos& t);
  int Capacidade() const { return capacidade_; }
  SessaoPdv& Entrada(const TravaPedidos& t, int indice);

  // The lookup of the intake: the first used entry with the same identity, else the
  // first free entry when the table is full, else a new entry at the end. The entry is
  // neither filled nor changed (the intake fills it). `conexaoAFechar` gets the entry's
  // old connection when the terminal came back on another one and the old must be
  // closed: not when `mantemConexaoAntiga` (file mode, `NaoLiberaSocketPdv`), not when
  // the old one is the message's, not when the entry had none; else kSemConexao.
  // A free entry taken for reuse is cleared first.
  ResultadoSessao ProcuraOuCria(const TravaPedidos& t, const ChaveSessaoPdv& chave,
                                IdConexao conexao, bool mantemConexaoAntiga, int& indice,
                                IdConexao& conexaoAFechar);

  // A connection ended: every used entry on it loses it. Never waits for the request
  // mutex: the release is queued and applied by the next call that holds it (before it
  // looks at any entry). The transport calls this inside the library critical section,
  // which code holding the request mutex may enter; waiting here could deadlock.
  void LiberaSessoesConexao(IdConexao conexao);

  // The session of a module reply (company at header offset 20, terminal at offset 4):
  // while no re-entry reader exists, the first match. Otherwise the last matching entry
  // of a re-entry module when there is one, unless `sessaoPropria` (class 0, function
  // code 0x0F), which always takes the last matching terminal entry. -1 when none.
  int ProcuraSessaoResposta(const TravaPedidos& t, std::span<const uint8_t, 8> empresa,
                            std::span<const uint8_t, 8> terminal, bool haReentrada,
                            bool sessaoPropria);

  // The first used entry with this company key and terminal code (replies of version
  // 0x400), or -1.
  int ProcuraPrimeira(const TravaPedidos& t, std::span<const uint8_t, 8> empresa,
                      std::span<const uint8_t, 8> terminal);

 private:
  // Checks the trava and applies the queued releases.
  void ConfereTrava(const TravaPedidos& t);
  // Company key + terminal code: the identity the lookups ask for.
  using ChaveIndice = std::array<uint8_t, 16>;
  struct Indexada {
    ChaveIndice chave{};
    IdConexao conexao = kSemConexao;
  };
  // The entry's identity and connection as they are now, in the indexes.
  void Reindexa(int indice);
  // An entry whose reference goes to the caller: checked again until the scope ends.
  void Entregue(int indice);
  static ChaveIndice Chave(std::span<const uint8_t, 8> empresa,
                           std::span<const uint8_t, 8> terminal);
  const std::set<int>* DaChave(const ChaveIndice& chave) const;

  HMTX mtx_;
  int capacidade_;
  std::deque<SessaoPdv> entradas_;
  std::vector<Indexada> indexadas_;  // what the indexes hold for each entry
  std::map<ChaveIndice, std::set<int>> porTerminal_;
  std::unordered_map<IdConexao, std::set<int>> porConexao_;
  std::vector<int> entregues_;       // handed out in the current scope
  bool todasEntregues_ = false;      // so many that every entry is checked
  uint64_t escopo_ = 0;
  std::mutex mtxLiberacoes_;  // a leaf: held only to queue or take the releases
  std::vector<IdConexao> liberacoes_;
};

// After a reply went back to its re-entry module, the entry becomes free and loses its
// terminal: no connection, re-entry module 0, first terminal byte 0.
void LiberaSessaoReentrada(const TravaPedidos& t, SessaoPdv& sessao);
