// The operator tables of the authorising networks (mobile top-up, bill payments): per
// network, which operators a module accepts. One installation-wide list and one per open
// company (`EmpresaAberta::operadoras`, freed with the company), loaded from the modules'
// table loads (function code 0xFE, first item 'r'), answered to the terminals' operator
// query (class 1, 0xF1, query 17).
//
// Lists and loads run under the open-company mutex; the query takes it inside the
// request mutex (that order).
#pragma once
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_manager/intake/recepcao.h"

namespace lanvek {
class TabEmpresasAbertas;
}
struct ConfigLanvek;
struct TextosVersao;

constexpr size_t kTamRegistroOperadora = 23;  // 3-digit operator number, 20 of name
constexpr uint8_t kServicoOperadora = 'r';
constexpr uint8_t kRedeNoItemOperadora = 0x40;  // an 'r' item naming the network
constexpr size_t kMaxRespostaOperadoras = 4096;  // with the 16-bit length word
constexpr int kMaxContagemOperadoras = 99;       // 2-digit counts
constexpr const char* kTextoSemOperadoras = "Erro carga concessionarias";

using RegistroOperadora = std::array<uint8_t, kTamRegistroOperadora>;

// `NoOperadoras`: the operators of one authorising network.
struct NoOperadoras {
  uint16_t redeAutorizadora = 0;
  std::vector<RegistroOperadora> registros;  // `QtdeOperadoras` is its size
};

// A list, in load order.
struct ListaOperadoras {
  std::vector<NoOperadoras> nos;
};

// What the loads and the query work on: one per process, reached through
// `ContextoRecepcao::operadoras`. The table and settings must outlive it.
struct ContextoOperadoras {
  ContextoOperadoras(const ConfigLanvek& cfg, const TextosVersao& versao,
                     lanvek::TabEmpresasAbertas& empresas)
      : cfg(cfg), versao(versao), empresas(empresas) {}
  const ConfigLanvek& cfg;
  const TextosVersao& versao;
  lanvek::TabEmpresasAbertas& empresas;
  ListaOperadoras padrao;  // `pTabPadraoRedesCelular` (open-company mutex)
};

// `CarregaOperadoras`: a table load of module `modulo` (open-company mutex held). Company
// "*..." loads the default list, any other the open entry of its company and terminal
// (none: ignored). The network is the module's number, or the 3 digits after 0x40 of a
// first 'r' item of exactly 4 bytes. The network's nodes are replaced by one node at the
// end holding every 'r' item's 23-byte record; an item shorter than 23 bytes is skipped.
void CarregaOperadoras(ContextoOperadoras& c, int modulo, std::span<const uint8_t> msg);

// `RespondeOperadoras`: the query's reply: the long item 'X' holding 'C', the node count
// and the nodes (default list first, then the company's), then the version item 'v'.
// Whole nodes while the reply stays within 4,096 bytes and the counts within 99; a cut
// is reported to the monitor. No node: class 255 with 'D' "Erro carga concessionarias".
void RespondeOperadoras(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                        SessaoPdv& sessao);

// `SerializaOperadoras`: the nodes of `lista` appended to `saida` (3-digit network,
// 2-digit count, records) while `saida` stays within `limite` bytes and `nos` below 100;
// false when something was left out.
bool SerializaOperadoras(std::vector<uint8_t>& saida, const ListaOperadoras& lista, int& nos,
                         size_t limite);

// `DumpOperadoras`: with [Geral] "HabilitaDumpRanges" on, the list appended to
// "/zelto/audit/operadoras-<YYYYMMDD>.txt" under a header with `rotulo` and the company.
void DumpOperadoras(const ConfigLanvek& cfg, const char* rotulo, const ListaOperadoras& lista,
                    std::string_view empresa);

// `NumeroDeTexto`: the decimal value of the first n characters (n below 6), -1 otherwise.
int NumeroDeTexto(std::span<const uint8_t> texto, int n);
// `TextoDeNumero`: n zero-filled digits (the last n of larger numbers) for n below 6, a
// single '*' otherwise.
std::string TextoDeNumero(int numero, int n);
