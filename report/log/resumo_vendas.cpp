/*
 * Files log records into the figures of a sales summary and takes some of them out again. A
 * record's function code gives its group and column, the entry key its block, the product name its
 * slot, and one cell's count and amount then grow. Withdrawals and payments are also added up in
 * rows of their own. Look-ups go through indexes in EstadoResumo that are checked against the
 * figures before they are used. A cancellation matched to its purchase is remembered with its
 * cell, so that trata_totais_resumo, run after the records, can subtract it.
 */
#include "report/log/resumo_vendas.h"

#include <algorithm>
#include <initializer_list>

#include "report/log/textos.h"

namespace {

bool Em(int v, std::initializer_list<int> lista) {
  return std::find(lista.begin(), lista.end(), v) != lista.end();
}

constexpr size_t kTamProduto = 20;
constexpr size_t kTamRede = 11;
constexpr int kColunaCancelamento = 15;

// Completed, for the filing of a cancellation: state 4 or 132, or 148 with an approved
// response.
bool Completa(const RegistroAvaliado& r) {
  const int e = r.Estado();
  return e == 4 || e == 132 || (e == 148 && RespostaAprovada(r));
}

// The instalment text of the record: whether it is valid, empty, and its number.
struct Parcelamento {
  bool valido = false, vazio = true;
  int64_t numero = 0;
  // A text that is no number also leaves numero at 0, so valido is tested first; otherwise it
  // would pass for a single instalment.
  bool AteUma() const { return valido && (vazio || numero <= 1); }
};

Parcelamento LeParcelas(const std::string& texto) {
  Parcelamento p;
  const std::string t = Apara(texto);
  // Any 18 digits fit an int64_t, so the loop below cannot overflow.
  p.valido = SoDigitos(t) && t.size() <= 18;
  p.vazio = t.empty();
  if (p.valido)
    for (char c : t) p.numero = p.numero * 10 + (c - '0');
  return p;
}

// A count held as text in a grid row, plus one ("" counts as 0; a text that is no count
// starts again from 0, as nothing else writes these cells).
std::string MaisUm(const std::string& qtde) {
  int64_t n = 0;
  // With at most 18 digits both n and n + 1 stay within int64_t.
  if (!qtde.empty() && SoDigitos(qtde) && qtde.size() <= 18)
    for (char c : qtde) n = n * 10 + (c - '0');
  return std::to_string(n + 1);
}

// total + valor with an empty total counting as "0"; a valor that is no number (or is
// empty) adds nothing.
void SomaTexto(std::string& total, const std::string& valor) {
  if (total.empty()) total = "0";
  SomaNoTotal(total, valor);
}

// An amount as a row first holds it: digits without leading zeros ("" stays "": none).
std::string ValorInicial(const std::string& valor) {
  if (valor.empty()) return "";
  std::string t = "0";
  SomaNoTotal(t, valor);
  return t;
}

// The line feed keeps key "12" with product "3A" apart from key "123" with product "A"; joined
// directly, both would read "123A".
std::string ChaveLinhaSaque(const std::string& chave, const std::string& produto) {
  return chave + '\n' + produto;
}

// The TSaque row of (key, product), or -1. Rows are only ever appended, so the rows past
// those already indexed are indexed on a miss; rows fewer than indexed mean the grid was
// emptied and the index starts again.
long ProcuraLinhaSaque(ResumoVendas& resumo, EstadoResumo& estado, const std::string& chave,
                const std::string& produto) {
  std::vector<LinhaSaque>& t = resumo.TSaque;
  // An index entry is only a hint: the row must still exist and still hold this key and product.
  auto confere = [&](size_t i) { return i < t.size() && t[i].chave == chave && t[i].produto == produto; };
  const std::string k = ChaveLinhaSaque(chave, produto);
  if (auto it = estado.linhasSaque.find(k); it != estado.linhasSaque.end() && confere(it->second))
    return static_cast<long>(it->second);
  // Either rows have gone, or the key is indexed but its row no longer matches. Both mean old
  // positions, so the loop below indexes again from row 0.
  if (t.size() < estado.saqueIndexadas || estado.linhasSaque.count(k) != 0) {
    estado.linhasSaque.clear();
    estado.saqueIndexadas = 0;
  }
  for (; estado.saqueIndexadas < t.size(); ++estado.saqueIndexadas) {
    const LinhaSaque& l = t[estado.saqueIndexadas];
    // Rows without a key are passed over but still count as indexed. emplace keeps the first row
    // if a key and product occur twice.
    if (!l.chave.empty()) estado.linhasSaque.emplace(ChaveLinhaSaque(l.chave, l.produto), estado.saqueIndexadas);
  }
  if (auto it = estado.linhasSaque.find(k); it != estado.linhasSaque.end() && confere(it->second))
    return static_cast<long>(it->second);
  return -1;
}

// Works as ProcuraLinhaSaque does, but by entry key alone, so payments for different products of
// one entry share a row.
long ProcuraLinhaPagamento(ResumoVendas& resumo, EstadoResumo& estado, const std::string& chave) {
  std::vector<LinhaPagamento>& t = resumo.TPagamento;
  auto confere = [&](size_t i) { return i < t.size() && t[i].chave == chave; };
  if (auto it = estado.linhasPagamento.find(chave); it != estado.linhasPagamento.end() && confere(it->second))
    return static_cast<long>(it->second);
  if (t.size() < estado.pagamentoIndexadas || estado.linhasPagamento.count(chave) != 0) {
    estado.linhasPagamento.clear();
    estado.pagamentoIndexadas = 0;
  }
  for (; estado.pagamentoIndexadas < t.size(); ++estado.pagamentoIndexadas) {
    const LinhaPagamento& l = t[estado.pagamentoIndexadas];
    if (!l.chave.empty()) estado.linhasPagamento.emplace(l.chave, estado.pagamentoIndexadas);
  }
  if (auto it = estado.linhasPagamento.find(chave); it != estado.linhasPagamento.end() && confere(it->second))
    return static_cast<long>(it->second);
  return -1;
}

// The slot of a product in a block, or -1.
long SlotDoProduto(const BlocoResumoEmpresa& bloco, const std::string& produto) {
  for (size_t s = 0; s < bloco.produtos.size(); ++s)
    if (bloco.produtos[s].produto == produto) return static_cast<long>(s);
  return -1;
}

}  // namespace

void InicializaResumoEmpresa(BlocoResumoEmpresa& bloco) {
  bloco.chave.clear();
  bloco.produtos.clear();
}

std::unique_ptr<BlocoResumoEmpresa> NovoBlocoResumo() {
  auto bloco = std::make_unique<BlocoResumoEmpresa>();
  InicializaResumoEmpresa(*bloco);
  return bloco;
}

std::string ChaveResumo(const CamposRegistro& c, const ClassificaResumo& classifica) {
  return classifica.pdv ? c.TextoEmpresa + c.TextoTerminal : c.TextoEmpresa;
}

std::string ProdutoResumo(const CamposRegistro& c) { return Apara(c.NomeProduto).substr(0, kTamProduto); }

std::string ValorResumo(const CamposRegistro& c) {
  std::string v = c.TextoValor;
  RemovePontoVirgula(v);
  RemoveBrancos(v);
  return v;
}

void insere_registro_na_grade_resumo(ContextoResumo& ctx) {
  const RegistroAvaliado& r = ctx.registro;
  const int f = r.Funcao();
  // The high half of the byte: 0x31 gives 3. For function 131 it decides between the credit rule
  // (3) and the debit rule (2); with another value 131 is not filed.
  const int nibble = r.Byte(kCampoModoEntrada) >> 4;
  if (f == 131 && nibble == 3) {
    const int c = ColunaResumoCredito(ctx);
    if (c >= 0) insere_trn_no_resumo(ctx, c, 1);
  } else if (f >= 0x30 && f <= 0x3E) {
    const int c = ColunaResumoCredito(ctx);
    if (c >= 0) {
      // Network 50 goes to group 5 for processing code 002030 and to group 1 otherwise, and its
      // withdrawals are not added up in TSaque.
      if (r.Rede() == 50) {
        insere_trn_no_resumo(ctx, c, r.Processamento() == "002030" ? 5 : 1);
      } else {
        insere_trn_no_resumo(ctx, c, 1);
        AcumulaResumo(ctx, c);
      }
    }
  } else if (f >= 0x10 && f <= 0x1F) {
    const int c = ColunaResumoCredito(ctx);
    if (c >= 0) insere_trn_no_resumo(ctx, c, 4);
  } else if (f == 131 && nibble == 2) {
    const int c = ColunaResumoDebito(r);
    if (c >= 0) insere_trn_no_resumo(ctx, c, 2);
  } else if (f >= 0x20 && f <= 0x2F && f != 39) {
    const int c = ColunaResumoDebito(r);
    if (c >= 0) {
      insere_trn_no_resumo(ctx, c, 2);
      AcumulaResumo(ctx, c);
    }
  } else if (f >= 0xA0 && f <= 0xAF) {
    const int c = ColunaResumoCredito(ctx);
    if (c >= 0) insere_trn_no_resumo(ctx, c, 1);
  }
  // 116 and 121 lie in none of the ranges above, so this is the one place that files them: column
  // 1 of group 3.
  if ((f == 121 || f == 116) && EstadoCompleto(r) && RespostaAprovada(r)) insere_trn_no_resumo(ctx, 0, 3);
}

// The first test that matches decides, so the order of the tests is part of the rule. Results are
// one less than the column number, because insere_trn_no_resumo adds 1.
int ColunaResumoCredito(const ContextoResumo& ctx) {
  const RegistroAvaliado& r = ctx.registro;
  const int f = r.Funcao(), rede = r.Rede();
  const std::string_view proc = r.Processamento();
  auto completa = [&] { return Em(r.Estado(), {4, 133, 135}) && RespostaAprovada(r); };
  int provisoria = -1;
  // 14 here becomes column 15, which insere_trn_no_resumo treats as a cancellation and not as a
  // sale.
  if (Em(f, {26, 27, 54, 55, 175})) return kColunaCancelamento - 1;
  if (Em(f, {16, 17, 18})) {
    if (!completa()) return -1;
    provisoria = 3;
  }
  if (EhCompraCreditoRede118(r)) return 25;
  // Deferred credit: its own table of columns (network 23's other processing codes are
  // prorata purchases, as on any other network).
  if (f == 52) return ColunaCreditoDiferido(rede, std::string(proc));
  if (f == 53) return ColunaCreditoDiferido2(rede, std::string(proc));
  if (f == 28 || f == 25) {
    if (!completa()) return -1;
    // Only provisional: the instalment tests below can still choose another column. Function 28
    // with "3" instalments can end at 17, but with "1" the AteUma test sends it to 3 first.
    provisoria = 17;
  }
  const Parcelamento p = LeParcelas(ctx.campos.TextoParcelas);
  // For network 58 a stated number settles the column: 1 gives 3, while 6 gives 4 with code 003000
  // and 5 with another code. An empty text goes on to the later tests.
  if (rede == 58 && p.valido && !p.vazio) return p.numero <= 1 ? 3 : (proc == "003000" ? 4 : 5);
  std::string_view ext = ctx.extensaoLogAtual;
  // The extension is accepted with or without its dot, so ".POL" and "POL" are treated alike.
  if (!ext.empty() && ext[0] == '.') ext.remove_prefix(1);
  if (f == 56 && MaiusculasAscii(ext) == "POL") {
    if (proc == "003000") return 3;
    if (proc == "182000") return 5;
    if (proc == "172000") return 4;
  }
  if (rede == 93 && (f == 48 || f == 50)) return p.AteUma() ? 19 : 21;
  if (f == 59 || f == 60) return 20;
  if (p.AteUma()) return 3;
  if (provisoria >= 0) return provisoria;
  if (proc == "003010") return 4;
  if (proc == "003000") return rede == 1 ? 5 : 4;
  if (proc == "003800" && rede == 1) return 4;
  if (rede == 125) {
    const int indicador = ctx.extensoes.indicadorParcelamento125;
    return indicador == 1 ? 5 : (indicador == 2 ? 4 : 3);
  }
  return (f == 48 || (f >= 0xA0 && f <= 0xAF)) ? 4 : 5;
}

int ColunaResumoDebito(const RegistroAvaliado& r) {
  const int f = r.Funcao();
  const std::string_view proc = r.Processamento();
  if (f == 34 || f == 44) return 2;
  // Code 200000 gives column 25, which is filed by the ordinary route; other codes give column 15
  // and go through the cancellation checks.
  if (f == 35 || f == 46) return proc == "200000" ? 24 : kColunaCancelamento - 1;
  if (Em(f, {36, 37, 38, 45})) return 1;
  if (f == 40) return 8;
  if (f == 39) return -1;
  return r.Rede() == 5 && proc == "090000" ? 23 : 0;
}

int localiza_empresa_no_resumo(ResumoVendas& resumo, EstadoResumo& estado, size_t entradasEmUso,
                               const std::string& chave) {
  // Both limits matter: a block beyond the entries in use must not be given out, and an entry
  // without a block cannot be read.
  const size_t n = std::min(entradasEmUso, resumo.blocos.size());
  auto confere = [&](size_t i) { return i < n && resumo.blocos[i] && resumo.blocos[i]->chave == chave; };
  auto reinicia = [&] {
    estado.entradas.clear();
    estado.entradasIndexadas = estado.livreDesde = 0;
  };
  if (n < estado.entradasIndexadas) reinicia();
  if (auto it = estado.entradas.find(chave); it != estado.entradas.end()) {
    if (confere(it->second)) return static_cast<int>(it->second);
    // The indexed block no longer holds this key, so no indexed position can be relied on; the
    // loop below reads the keys again from the first block.
    reinicia();
  }
  // The blocks made since the last look-up; a key that only contains another never
  // matches it.
  for (; estado.entradasIndexadas < n; ++estado.entradasIndexadas) {
    const BlocoResumoEmpresa* b = resumo.blocos[estado.entradasIndexadas].get();
    if (b != nullptr && !b->chave.empty()) estado.entradas.emplace(b->chave, estado.entradasIndexadas);
  }
  if (auto it = estado.entradas.find(chave); it != estado.entradas.end() && confere(it->second))
    return static_cast<int>(it->second);
  // A key met for the first time takes the first block no key took yet.
  for (size_t i = estado.livreDesde; i < n; ++i) {
    BlocoResumoEmpresa* b = resumo.blocos[i].get();
    if (b == nullptr || !b->chave.empty()) continue;
    // Writing the key is what claims the block. With three blocks in use and two taken, a new key
    // gets index 2 and livreDesde becomes 3.
    b->chave = chave;
    estado.entradas[chave] = i;
    estado.livreDesde = i + 1;
    return static_cast<int>(i);
  }
  // No block below n is free, so later unknown keys skip this scan until more blocks come into
  // use.
  estado.livreDesde = n;
  return -1;
}

size_t localiza_rede_no_resumo(BlocoResumoEmpresa& bloco, const std::string& produto) {
  const long s = SlotDoProduto(bloco, produto);
  if (s >= 0) return static_cast<size_t>(s);
  SlotResumo novo;
  novo.produto = produto;
  bloco.produtos.push_back(std::move(novo));
  return bloco.produtos.size() - 1;
}

void soma_trn_no_resumo(BlocoResumoEmpresa& bloco, size_t slot, int grupo, char tipo, int celula,
                        int coluna, std::string_view valor) {
  // The first record of a group and column creates the entry here, so a column that is absent has
  // had nothing filed.
  ColunaResumo& c = bloco.produtos[slot].colunas[{grupo, coluna}];
  // One tipo serves both cells, so it tells only which kind was filed last.
  c.tipo = tipo;
  CelulaResumo& cel = celula == 1 ? c.completas : c.pendentes;
  // The count grows even when the record has no amount.
  ++cel.qtde;
  if (!valor.empty()) SomaNoTotal(cel.valor, valor);
}

// True means that the entry was found, not that a cell changed: a record that fails its group's
// check also returns true. The product slot is made before those checks, so it can exist without
// columns.
bool insere_trn_no_resumo(ContextoResumo& ctx, int coluna0, int grupo) {
  const RegistroAvaliado& r = ctx.registro;
  const int e = localiza_empresa_no_resumo(ctx.resumo, ctx.estado, ctx.entradasEmUso,
                                           ChaveResumo(ctx.campos, ctx.classifica));
  if (e < 0) return false;
  BlocoResumoEmpresa& bloco = *ctx.resumo.blocos[static_cast<size_t>(e)];
  const size_t slot = localiza_rede_no_resumo(bloco, ProdutoResumo(ctx.campos));
  // Without the tick the slot's network name is left as it was.
  if (ctx.classifica.autorizador) bloco.produtos[slot].rede = Apara(ctx.campos.NomeAutorizador).substr(0, kTamRede);
  // From here on the column counts from 1; the hook below is still given coluna0.
  const int coluna = coluna0 + 1;
  const std::string valor = ValorResumo(ctx.campos);
  auto completa = [&] { soma_trn_no_resumo(bloco, slot, grupo, 'C', 1, coluna, valor); };
  auto anota = [&] { ctx.documentos.IncluiTabDocumentos('C', ctx.campos.TextoDocCancelado, ctx.campos.TextoValor); };

  if (coluna != kColunaCancelamento) {
    auto parceladas = [&] {
      // The pointer may be null or point to an empty function, and calling an empty std::function
      // throws, so both are tested.
      if (Em(r.Estado(), {4, 132, 148}) && ctx.IncluiDadosNaTabParceladas != nullptr &&
          *ctx.IncluiDadosNaTabParceladas)
        (*ctx.IncluiDadosNaTabParceladas)(ctx, coluna0, grupo);
    };
    switch (grupo) {
      case 1:
        if (EhCompraCreditoValida(r)) {
          parceladas();
          completa();
        }
        break;
      case 2:
        if (EhCompraDebitoValida(r)) {
          parceladas();
          completa();
        }
        break;
      case 3:
      // These groups have no check of their own here; the caller has already chosen the records.
      case 4: completa(); break;
      case 5:
        if (EhCompraRede50(r)) completa();
        break;
      default: break;
    }
    // Stands outside the switch, so a pending record reaches cell 2 even when its group's check
    // kept it out of cell 1.
    if (EhPendente(r)) soma_trn_no_resumo(bloco, slot, grupo, 'P', 2, coluna, valor);
    return true;
  }

  // Function 26 is filed without looking for its purchase. As it is not added to arquivados, the
  // totals step cannot take it out later; the same holds for network 125 below.
  if (r.Funcao() == 26) {
    completa();
    anota();
  } else if (r.Rede() == 125) {
    if (Completa(r) && EhCancelamentoValido(r)) {
      completa();
      anota();
    }
  } else if (Completa(r) && EhCancelamentoValido(r) &&
             !ctx.documentos.ProcuraTabDocumentos(r.Rede(), ctx.campos.TextoDocCancelado)) {
    bool achada = false;
    uint32_t indiceCompra = 0;
    // achada is set by the call on its left, so the two must keep this order. A purchase that was
    // not found keeps the cancellation out as well.
    if (!cancelamento_trn_pendenteounegada(ctx, achada, indiceCompra) && achada) {
      completa();
      anota();
      // Noted with its purchase, so that the totals step can take it out again.
      const std::string doc = ctx.campos.TextoDocCancelado.substr(0, 9);
      const std::string arquivo(ctx.caminhoLog);
      ++ctx.estado.cancelamentos.QtdeCancelamentos;
      ctx.estado.cancelamentos.casados.push_back({doc, valor, arquivo, indiceCompra, false});
      // Document, file and purchase index are the same as in the casados entry above;
      // trata_tot_resumo joins the two lists by these three values.
      ctx.estado.arquivados.push_back(
          {doc, arquivo, indiceCompra, bloco.chave, bloco.produtos[slot].produto, grupo, coluna, valor, false});
    }
  }
  return true;
}

bool cancelamento_trn_pendenteounegada(const ContextoResumo& ctx, bool& compraAchada, uint32_t& indiceCompra) {
  compraAchada = false;
  // Both outputs are reset first, so each early return below reports the purchase as not found.
  indiceCompra = 0;
  const RegistroAvaliado& r = ctx.registro;
  std::string doc = r.Texto(kCampoDocumentoCancelado);
  // The ten-digit form replaces the text only when there is one; otherwise the document is
  // compared as read.
  if (const std::string doc10 = Numero10Digitos(doc); !doc10.empty()) doc = doc10;
  // No document names no purchase (an empty one would match a purchase without host NSU).
  if (doc.empty()) return false;
  const int64_t posicao = Calcula_Posicao_Registro(r.Texto(kCampoNsu));
  if (posicao < 0) return false;
  BuscaCompraCancelada busca{std::string(ctx.caminhoLog), posicao};
  std::string nsu;
  while (busca.Procura_Compra_Cancelada(nsu)) {
    if (nsu == "?") return false;  // a host NSU that is no number ends the search: not found
    if (nsu != doc) continue;
    compraAchada = true;
    // The first purchase with this number decides: each path from here returns, so later matches
    // are not looked at.
    indiceCompra = busca.Indice();
    const int estadoCompra = busca.Registro().Estado();
    // This is the response of the cancellation, while the state is that of the purchase. With a
    // purchase in state 4, a response "051" on network 1 leaves the cancellation out; "000" goes
    // on to the next tests.
    const std::string_view resp = r.Resposta();
    if ((estadoCompra == 4 || estadoCompra == 132) && resp != "000" && resp != "011" && r.Rede() != 4)
      return true;
    if (estadoCompra == 2) return true;
    return r.Estado() == 33 && r.Rede() == 41;
  }
  return false;
}

std::string ValorSaqueResumo(const ContextoResumo& ctx) {
  const RegistroAvaliado& r = ctx.registro;
  // The sources are tried in order and the first that applies wins: the record's own amount,
  // extension 004, extension 125, then network 5's additional text, which needs no extension
  // reader.
  if (EhCompraComSaqueValida(r)) return r.Texto(kCampoValor);
  CamposRegistro c;
  if (ctx.leitorExtensoes != nullptr) {
    if (ctx.leitorExtensoes->VerificaExtensao004(r.Registro(), c)) return c.ValorSaqueExtensao;
    if (ctx.leitorExtensoes->TemExtensao125(r.Registro(), c)) return c.ValorSaqueExtensao;
  }
  if (r.Rede() == 5 && ExtraiTextoCompl(r.Registro(), c)) return c.ValorSaqueExtensao;
  return "";
}

void AcumulaResumo(ContextoResumo& ctx, int coluna0) {
  const RegistroAvaliado& r = ctx.registro;
  const std::string saque = ValorSaqueResumo(ctx);
  // A purchase counts only with a withdrawal amount, whereas a cancellation is counted even
  // without one.
  const bool compra = !saque.empty() && EhCompraValida(r) && !EhCancelamentoValido(r) && !EhCancelamentoRede50(r);
  const bool cancelamento = EhCancelamentoComSaqueValido(r) || (EhCancelamentoValido(r) && !EhCancelamentoRede50(r));
  if (!compra && !cancelamento) return;
  // Filed under the cell's entry key and product, which is how the print-out finds them.
  const std::string chave = ChaveResumo(ctx.campos, ctx.classifica);
  const std::string produto = ProdutoResumo(ctx.campos);
  const long i = ProcuraLinhaSaque(ctx.resumo, ctx.estado, chave, produto);
  if (i < 0) {
    LinhaSaque l;
    l.chave = chave;
    l.produto = produto;
    // Set when the row is made and not changed later, so it shows the column of the first record
    // filed under this key and product.
    l.coluna = std::to_string(coluna0 + 1);
    if (compra) {
      l.qtde = "1";
      l.valor = ValorInicial(saque);
    } else {
      l.qtdeCanc = "1";
      l.valorCanc = ValorInicial(saque);
    }
    ctx.resumo.TSaque.push_back(std::move(l));
    return;
  }
  LinhaSaque& l = ctx.resumo.TSaque[static_cast<size_t>(i)];
  if (compra) {
    l.qtde = MaisUm(l.qtde);
    SomaTexto(l.valor, saque);
  } else {
    l.qtdeCanc = MaisUm(l.qtdeCanc);
    // Without an amount the total stays as it is; SomaTexto would turn an empty total into "0".
    if (!saque.empty()) SomaTexto(l.valorCanc, saque);
  }
}

void AcumulaPreAutorizacao(ContextoResumo& ctx) {
  const RegistroAvaliado& r = ctx.registro;
  const bool pagamento = EhPagamentoValido(r);
  // Other records leave here, so the routine can be called for any kind of record.
  if (!pagamento && !EhCancelamentoPagamentoValido(r)) return;
  const std::string valor = r.Texto(kCampoValor);
  // Under the entry key: with "PDV" ticked the print-out looks the row up by company and
  // terminal.
  const std::string chave = ChaveResumo(ctx.campos, ctx.classifica);
  const long i = ProcuraLinhaPagamento(ctx.resumo, ctx.estado, chave);
  if (i < 0) {
    LinhaPagamento l;
    l.chave = chave;
    (pagamento ? l.qtde : l.qtdeCanc) = "1";
    (pagamento ? l.valor : l.valorCanc) = ValorInicial(valor);
    ctx.resumo.TPagamento.push_back(std::move(l));
    return;
  }
  LinhaPagamento& l = ctx.resumo.TPagamento[static_cast<size_t>(i)];
  std::string& qtde = pagamento ? l.qtde : l.qtdeCanc;
  qtde = MaisUm(qtde);
  SomaTexto(pagamento ? l.valor : l.valorCanc, valor);
}

bool EhCodigoCompra(std::string_view texto) {
  // Only the first two characters count: "48x" is taken as 48 and accepted, "031" as 03 and
  // refused.
  if (texto.size() < 2 || !SoDigitos(texto.substr(0, 2))) return false;
  const int n = (texto[0] - '0') * 10 + (texto[1] - '0');
  return n >= 32 && n <= 62;
}

void subtrai_trn_do_resumo(BlocoResumoEmpresa& bloco, size_t slot, int grupo, int celula, int coluna,
                           const std::string& valor) {
  if (slot >= bloco.produtos.size()) return;
  auto& colunas = bloco.produtos[slot].colunas;
  const auto it = colunas.find({grupo, coluna});
  if (it == colunas.end()) return;
  CelulaResumo& cel = celula == 1 ? it->second.completas : it->second.pendentes;
  --cel.qtde;
  cel.valor = SubtraiValorCampo(cel.valor, valor);
  // Both cells must be empty before the column goes, so pending records keep it in place after its
  // last completed one is taken out.
  auto vazia = [](const CelulaResumo& c) { return c.qtde == 0 && c.valor == "0"; };
  if (vazia(it->second.completas) && vazia(it->second.pendentes)) colunas.erase(it);
}

bool trata_tot_resumo(ResumoVendas& resumo, EstadoResumo& estado, const CancelamentoCasado& descartado) {
  for (CancelamentoResumido& a : estado.arquivados) {
    // The retirado mark lets two equal entries be matched one after the other, each by its own
    // dropped cancellation.
    if (a.retirado || a.doc != descartado.doc || a.arquivo != descartado.arquivo ||
        a.indiceCompra != descartado.indiceCompra)
      continue;
    // Marked before the cell is looked for, so an entry whose block or slot is missing is not
    // tried again.
    a.retirado = true;
    for (const auto& b : resumo.blocos) {
      if (!b || b->chave != a.chave) continue;
      const long s = SlotDoProduto(*b, a.produto);
      if (s < 0) return false;
      // Always cell 1, because cancellations in arquivados were filed as completed.
      subtrai_trn_do_resumo(*b, static_cast<size_t>(s), a.grupo, 1, a.coluna, a.valor);
      return true;
    }
    return false;
  }
  return false;
}

void trata_totais_resumo(ResumoVendas& resumo, EstadoResumo& estado) {
  VerificaCancelamentos(estado.cancelamentos, [&](const CancelamentoCasado& c, const RegistroLog&) {
    trata_tot_resumo(resumo, estado, c);
  });
}
