/*
 * Turns the blocks of a sales summary into fixed-width text lines. The two mostra_ functions build
 * an Impressao, whose constructor indexes the withdrawal and payment rows and whose Monta empties
 * the list and prints the entries in key order. For an entry, Slot prints each product and adds
 * its figures to an array of group sums, and TotaisEntrada then prints the foot from that array,
 * so the slots have to come first. Amounts travel as digit texts and are edited only when a line
 * is put together, and LinhaResumo pads the nine columns.
 */
#include "report/log/impressao_resumo.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <map>
#include <unordered_map>

#include "report/log/textos.h"
#include "report/log/totais.h"

namespace {

constexpr size_t kLarguraLinha = 255;
// The figures of columns 15 and 25 are cancellations and go to the x and w sums of SomasGrupo; the
// other columns go to the q and v sums.
constexpr int kColunasCancelamento[] = {15, 25};
// Indexed by group number, which starts at 1, so place 0 is a filler. The accented letter is a
// single Latin-1 byte, which keeps the padding by size() in LinhaResumo right.
const char* const kRotulosGrupo[kGruposResumo + 1] = {"", "Credito", "Debito", "Garantia", "Pr\xE9-Aut", "Virtual"};

bool EhColunaCancelamento(int c) { return c == kColunasCancelamento[0] || c == kColunasCancelamento[1]; }

// An amount text other than zero (any digit but '0').
bool NaoZero(std::string_view v) { return v.find_first_of("123456789") != std::string_view::npos; }

// The number a text holds (blanks around it allowed); false when it holds none.
bool LeInteiro(std::string_view t, int64_t& n) {
  const std::string a = Apara(t);
  if (a.empty()) return false;
  const char* fim = a.data() + a.size();
  const auto [p, ec] = std::from_chars(a.data(), fim, n);
  // The whole trimmed text has to be used up. "12a" is refused, but n has by then been set to 12,
  // so callers must not use n after false.
  return ec == std::errc() && p == fim;
}

// Zero becomes an empty text, which leaves the cell of the line blank.
std::string Qtde(int64_t n) { return n == 0 ? std::string() : std::to_string(n); }
std::string Menos(const std::string& a, const std::string& b) { return SubtraiValorCampo(a, b); }
// Sum of digit texts.
std::string Mais(std::initializer_list<const std::string*> valores) {
  std::string t = "0";
  for (const std::string* v : valores) SomaNoTotal(t, *v);
  return t;
}

// The sums of one group, for a slot or for the whole entry.
struct SomasGrupo {
  // The first letter tells sales (q counts, v amounts) from cancellations (x counts, w amounts);
  // the second tells completed (c), pending (p) and withdrawal (s). Cancellations stay apart and
  // are subtracted only when a total line is made.
  int64_t qc = 0, qp = 0, xc = 0, xp = 0;
  std::string vc = "0", vp = "0", vs = "0", wc = "0", wp = "0", ws = "0";
  void Acumula(const SomasGrupo& s) {
    qc += s.qc, qp += s.qp, xc += s.xc, xp += s.xp;
    SomaNoTotal(vc, s.vc), SomaNoTotal(vp, s.vp), SomaNoTotal(vs, s.vs);
    SomaNoTotal(wc, s.wc), SomaNoTotal(wp, s.wp), SomaNoTotal(ws, s.ws);
  }
};

// Kept as two texts and not joined into one, so that "AB" with "C" and "A" with "BC" remain
// different keys.
struct ChaveProduto {
  std::string chave, produto;
  bool operator<(const ChaveProduto& o) const { return chave != o.chave ? chave < o.chave : produto < o.produto; }
};

class Impressao {
 public:
  Impressao(const FontesResumo& f, std::vector<std::string>& lista, bool porRede)
      : f_(f), lista_(lista), porRede_(porRede) {
    // Each (entry key, product) finds its withdrawal row, each entry key its payment row,
    // without a scan of the grids per printed cell: the first row from the top wins.
    for (const LinhaSaque& s : f.resumo.TSaque)
      if (!s.chave.empty() && !Apara(s.produto).empty()) saques_.try_emplace({s.chave, s.produto}, &s);
    for (const LinhaPagamento& p : f.resumo.TPagamento) pagamentos_.try_emplace(p.chave, &p);
  }

  void Monta(const std::vector<std::string>* redes) {
    lista_.clear();
    try {
      if (f_.QtdeRegistrosInvalidos > 0) {
        lista_.emplace_back();
        lista_.push_back("Existe(m) " + std::to_string(f_.QtdeRegistrosInvalidos) + " registro(s) invalido(s).");
        lista_.emplace_back();
      }
      // Pointers are sorted, not the blocks, because the summary is only read here. Null blocks
      // and blocks without a key are left out of the print-out.
      std::vector<const BlocoResumoEmpresa*> entradas;
      for (const auto& b : f_.resumo.blocos)
        if (b && !b->chave.empty()) entradas.push_back(b.get());
      // Byte order of the keys, whatever the locale; equal keys in entry order.
      std::stable_sort(entradas.begin(), entradas.end(),
                       [](const BlocoResumoEmpresa* a, const BlocoResumoEmpresa* b) { return a->chave < b->chave; });
      for (const BlocoResumoEmpresa* b : entradas) Entrada(*b, redes);
      // An exception above jumps past this line, so a summary that broke off ends with
      // kResumoIncompleto alone.
      if (f_.tabelas.EntradasRecusadas() > 0) lista_.push_back(kResumoExcedeuEmpresas);
    } catch (const std::exception&) {
      // What was built stays on screen, but it must not pass for the whole summary.
      lista_.push_back(kResumoIncompleto);
    }
  }

 private:
  void Linha(std::string_view c1, std::string_view c2, std::string_view c3, std::string_view c4, std::string_view c5,
             std::string_view c6, std::string_view c7, std::string_view c8, std::string_view c9) {
    lista_.push_back(LinhaResumo({c1, c2, c3, c4, c5, c6, c7, c8, c9}));
  }
  void Totais(std::string_view titulo, std::string_view operacao, int64_t q1, int64_t q2, const std::string& v1,
              const std::string& v2, const std::string& v3) {
    formata_linha_resumo_PorRede(lista_, titulo, operacao, q1, q2, v1, v2, v3);
  }

  void Entrada(const BlocoResumoEmpresa& b, const std::vector<std::string>* redes) {
    Linha("Empresa", "Instituicao", "Cartao", "Operacao", "Transacoes", "Completas", "Transacoes", "Pendentes",
          "Valor");
    Linha("", "", "", "", "Quantidade", "Valor", "Quantidade", "Valor", "Saque");
    if (porRede_) {
      Linha("", "", "", "", "", "", "", "", "");
      Linha("Autorizador", "", "", "", "", "", "", "", "");
    }
    lista_.emplace_back();
    // With classifica.pdv the key is 8 characters followed by up to 8 of the PDV:
    // "LOJA000100000012" prints as "LOJA0001  PDV 00000012". The size test is needed because
    // substr throws when it starts beyond the end of a short key.
    const std::string rotulo =
        f_.classifica.pdv ? b.chave.substr(0, 8) + "  PDV " + (b.chave.size() > 8 ? b.chave.substr(8, 8) : "")
                          : b.chave;
    Linha(rotulo, "", "", "", "", "", "", "", "");
    lista_.emplace_back();

    std::array<SomasGrupo, kGruposResumo + 1> somas{};
    // Cleared for each entry, so that its first network gets a name line even when the entry
    // before ended with the same network.
    redeImpressa_.clear();
    if (redes != nullptr) {
      // Slots match a name by the first 11 characters of the trimmed texts. A slot is printed and
      // summed once for each item it matches, so the list must not repeat a network, and a slot
      // whose network is not in the list does not reach the totals.
      for (const std::string& item : *redes) {
        const std::string nome = Apara(item);
        for (const SlotResumo& s : b.produtos)
          if (Apara(s.rede).substr(0, 11) == nome.substr(0, 11)) Slot(b, s, somas, &nome);
      }
    } else {
      for (const SlotResumo& s : b.produtos) Slot(b, s, somas, nullptr);
    }
    TotaisEntrada(b, somas);
  }

  // `rede`: the ListBox4 item being printed (by network), null by product.
  void Slot(const BlocoResumoEmpresa& b, const SlotResumo& s, std::array<SomasGrupo, kGruposResumo + 1>& somas,
            const std::string* rede) {
    // The withdrawal row belongs to the product as a whole; the column loop below decides which of
    // its lines shows the amount.
    const auto saque = saques_.find({b.chave, s.produto});
    const LinhaSaque* linhaSaque = saque == saques_.end() ? nullptr : saque->second;
    for (int g = 1; g <= kGruposResumo; ++g) {
      SomasGrupo sg;
      bool aberto = true, escreveu = false;
      // The keys are (group, column) pairs in order: the search lands on the first column of group
      // g, and the loop stops where the group changes.
      for (auto it = s.colunas.lower_bound({g, 1}); it != s.colunas.end() && it->first.first == g; ++it) {
        const int c = it->first.second;
        const ColunaResumo& col = it->second;
        // A column with a blank type is neither printed nor summed. The range test also guards the
        // index into TitulosResumo below.
        if (c < 1 || c > kColunasResumo || col.tipo == ' ' || col.tipo == '\0') continue;
        std::string w, x;
        // The withdrawal amount w goes only to the column the row names: a row naming column 3
        // fills w at c = 3 and leaves it empty elsewhere. The cancelled amount x goes to a
        // cancellation column, and needs both an amount in the row and a cancellation count other
        // than 0.
        if (linhaSaque != nullptr) {
          int64_t n = 0;
          if (LeInteiro(linhaSaque->coluna, n) && n == c) w = linhaSaque->valor;
          if (EhColunaCancelamento(c) && !linhaSaque->valor.empty() && LeInteiro(linhaSaque->qtdeCanc, n) && n != 0)
            x = linhaSaque->valorCanc;
        }
        if (EhColunaCancelamento(c)) {
          sg.xc += col.completas.qtde, sg.xp += col.pendentes.qtde;
          SomaNoTotal(sg.wc, col.completas.valor), SomaNoTotal(sg.wp, col.pendentes.valor), SomaNoTotal(sg.ws, x);
        } else {
          sg.qc += col.completas.qtde, sg.qp += col.pendentes.qtde;
          SomaNoTotal(sg.vc, col.completas.valor), SomaNoTotal(sg.vp, col.pendentes.valor), SomaNoTotal(sg.vs, w);
        }
        std::string_view produto, grupo;
        // Product and group names appear only on the first line of the group. The network's name
        // line waits until here as well, so a network with nothing to print gets no heading, and
        // redeImpressa_ keeps it from being repeated by later groups and slots.
        if (aberto) {
          produto = s.produto, grupo = kRotulosGrupo[g];
          aberto = false;
          if (rede != nullptr && *rede != redeImpressa_) {
            Linha(s.rede, "", "", "", "", "", "", "", "");
            redeImpressa_ = *rede;
          }
        }
        Linha("", produto, grupo, f_.TitulosResumo[static_cast<size_t>(c)], Qtde(col.completas.qtde),
              EditaValor(col.completas.valor), Qtde(col.pendentes.qtde), EditaValor(col.pendentes.valor),
              EditaValor(EhColunaCancelamento(c) ? x : w));
        escreveu = true;
      }
      if (escreveu) {
        // Net figures of the group: 5 completed sales with 2 cancellations give "3", while 2 with
        // 2 give an empty text. When all five texts are empty the total line is left out, but the
        // blank line after the group still comes.
        const std::string q1 = Qtde(sg.qc - sg.xc), q2 = Qtde(sg.qp - sg.xp);
        const std::string v1 = EditaValorTotal(Menos(sg.vc, sg.wc)), v2 = EditaValorTotal(Menos(sg.vp, sg.wp)),
                          v3 = EditaValorTotal(Menos(sg.vs, sg.ws));
        if (!q1.empty() || !v1.empty() || !q2.empty() || !v2.empty() || !v3.empty())
          Linha("", "", "", "Total", q1, v1, q2, v2, v3);
        lista_.emplace_back();
      }
      // Added even when the group printed nothing; its sums are then zero.
      somas[static_cast<size_t>(g)].Acumula(sg);
    }
  }

  // Sales, cancellations and their difference of one group at the entry's foot.
  void TresLinhas(const char* titulo, const SomasGrupo& s) {
    // Each of the three lines needs at least one figure other than zero. Three sales and three
    // cancellations of the same amounts print the first two lines but no total, and then no blank
    // line either.
    if (s.qc || s.qp || NaoZero(s.vc) || NaoZero(s.vp) || NaoZero(s.vs)) Totais(titulo, "Venda", s.qc, s.qp, s.vc, s.vp, s.vs);
    if (s.xc || s.xp || NaoZero(s.wc) || NaoZero(s.wp) || NaoZero(s.ws))
      Totais("", "Canc.", s.xc, s.xp, s.wc, s.wp, s.ws);
    const std::string d1 = Menos(s.vc, s.wc), d2 = Menos(s.vp, s.wp), d3 = Menos(s.vs, s.ws);
    if (s.qc - s.xc || s.qp - s.xp || NaoZero(d1) || NaoZero(d2) || NaoZero(d3)) {
      Totais("", "Total", s.qc - s.xc, s.qp - s.xp, d1, d2, d3);
      lista_.emplace_back();
    }
  }

  // Groups that keep completed figures only (pre-authorisation, virtual).
  void TresLinhasSoCompletas(const char* titulo, const SomasGrupo& s) {
    static const std::string kVazio;
    // The pending count goes in as 0, which Qtde turns into a blank cell.
    if (s.qc || NaoZero(s.vc)) Totais(titulo, "Venda", s.qc, 0, s.vc, kVazio, kVazio);
    // Both the count and the amount must be other than zero here, while for the sales line above
    // either one is enough.
    if (s.xc && NaoZero(s.wc)) Totais("", "Canc.", s.xc, 0, s.wc, kVazio, kVazio);
    const std::string d = Menos(s.vc, s.wc);
    if (s.qc - s.xc || NaoZero(d)) {
      Totais("", "Total", s.qc - s.xc, 0, d, kVazio, kVazio);
      lista_.emplace_back();
    }
  }

  void TotaisEntrada(const BlocoResumoEmpresa& b, const std::array<SomasGrupo, kGruposResumo + 1>& s) {
    static const std::string kVazio;
    const ContadoresChave& k = f_.tabelas.ContadoresDaChave(b.chave);
    // A zero amount shows as "0" on these lines and does not go through EditaValor.
    auto valor192 = [](const std::string& v) { return NaoZero(v) ? EditaValor(v) : std::string("0"); };
    auto troco = [&](std::string_view titulo) {
      Linha("", titulo, "", "TrocoPrem", std::to_string(k.QtdeTroco), valor192(k.ValorTroco),
            std::to_string(k.QtdeTrocoPendente), valor192(k.ValorTrocoPendente), "");
      lista_.emplace_back();
    };
    // The same figures are printed twice in an entry: here, when there is a completed count, and
    // again after the group totals, where a completed amount alone is enough.
    if (k.QtdeTroco != 0) troco("GetNet");

    TresLinhas("Total credito", s[1]);
    TresLinhas("Total debito", s[2]);
    const SomasGrupo& g3 = s[3];
    if (g3.qc || g3.qp || NaoZero(g3.vc) || NaoZero(g3.vp)) Totais("Total garantia", "Venda", g3.qc, g3.qp, g3.vc, g3.vp, kVazio);
    // All four figures must be other than zero for this line. The total below subtracts the
    // cancellations whether or not the line was printed.
    if (g3.xc && g3.xp && NaoZero(g3.wc) && NaoZero(g3.wp)) Totais("", "Canc.", g3.xc, g3.xp, g3.wc, g3.wp, kVazio);
    {
      const std::string d1 = Menos(g3.vc, g3.wc), d2 = Menos(g3.vp, g3.wp);
      if (g3.qc - g3.xc || g3.qp - g3.xp || NaoZero(d1) || NaoZero(d2)) {
        Totais("", "Total", g3.qc - g3.xc, g3.qp - g3.xp, d1, d2, kVazio);
        lista_.emplace_back();
      }
    }
    TresLinhasSoCompletas("Total Pr\xE9-Aut", s[4]);
    TresLinhasSoCompletas("Total Virtual", s[5]);
    if (k.QtdeTroco != 0 || NaoZero(k.ValorTroco)) troco("Total Troco Premiado");

    if (const auto p = pagamentos_.find(b.chave); p != pagamentos_.end()) {
      const LinhaPagamento& l = *p->second;
      Linha("", "Total Pagamento", "", "Pagam.", l.qtde, EditaValor(l.valor), "", "", "");
      int64_t canc = 0;
      // The count is text in the row: a blank, non-numeric or zero one leaves the line out, and
      // "007" is printed as 7.
      if (LeInteiro(l.qtdeCanc, canc) && canc != 0)
        Linha("", "", "", "Canc.", std::to_string(canc), EditaValor(l.valorCanc), "", "", "");
      lista_.emplace_back();
    }

    const std::string cheque = EditaValor(k.ValorConsultaCheque);
    // An empty edited amount still gets a line, with "0,00", when ConsultaChequeSemValor is set;
    // otherwise the line needs both an amount and a count.
    if (cheque.empty() && f_.tabelas.ConsultaChequeSemValor)
      Linha("", "Total Consulta", "", "Cheque", Qtde(k.QtdeConsultaCheque), "0,00", "", "", "");
    else if (!cheque.empty() && k.QtdeConsultaCheque != 0)
      Linha("", "Total Consulta", "", "Cheque", std::to_string(k.QtdeConsultaCheque), cheque, "", "", "");
    if (k.QtdeConsultaAVS != 0) {
      // The title is left to the cheque line when there is a cheque amount, so that AVS reads as a
      // second line under it.
      Linha("", cheque.empty() ? "Total Consulta" : "", "", "AVS", std::to_string(k.QtdeConsultaAVS), "", "", "", "");
      lista_.emplace_back();
    }

    // Grand total: groups 1 to 4 and function code 192; the guarantee and
    // pre-authorisation cancellations count only in the number of transactions.
    const std::string g1 = Mais({&s[1].vc, &s[2].vc, &s[3].vc, &s[4].vc, &k.ValorTroco});
    // Group 4 prints completed figures only, so the pending side stops at group 3. The withdrawals
    // below come from groups 1 and 2 alone, and group 5 enters none of these sums.
    const std::string g2 = Mais({&s[1].vp, &s[2].vp, &s[3].vp, &k.ValorTrocoPendente});
    const std::string g3s = Mais({&s[1].vs, &s[2].vs});
    const std::string l1 = Mais({&s[1].wc, &s[2].wc}), l2 = Mais({&s[1].wp, &s[2].wp}), l3 = Mais({&s[1].ws, &s[2].ws});
    const int64_t qc = s[1].qc + s[2].qc + s[3].qc + s[4].qc + k.QtdeTroco;
    const int64_t qp = s[1].qp + s[2].qp + s[3].qp + k.QtdeTrocoPendente;
    // Only groups 1 and 2 are tested by count; groups 3 and 4 and code 192 bring the line out
    // through their amounts in g1 and g2.
    if (s[1].qc + s[2].qc || s[1].qp + s[2].qp || NaoZero(g1) || NaoZero(g2) || NaoZero(g3s))
      Totais("Total geral", "Venda", qc, qp, g1, g2, g3s);
    if (s[1].xc + s[2].xc || s[1].xp + s[2].xp || NaoZero(l1) || NaoZero(l2) || NaoZero(l3))
      Totais("", "Canc.", s[1].xc + s[2].xc, s[1].xp + s[2].xp, l1, l2, l3);
    const std::string d1 = Menos(g1, l1), d2 = Menos(g2, l2), d3 = Menos(g3s, l3);
    if ((s[1].qc + s[2].qc + s[3].qc) - (s[1].xc + s[2].xc + s[3].xc) ||
        (s[1].qp + s[2].qp + s[3].qp) - (s[1].xp + s[2].xp + s[3].xp) || NaoZero(d1) || NaoZero(d2) || NaoZero(d3)) {
      // The counts here lose the cancellations of more groups than the "Canc." line shows. With qc
      // at 10 and one completed cancellation in each of groups 1 to 4, that line shows 2 and this
      // one 6, while d1 has lost only the amounts of groups 1 and 2.
      Totais("", "Total", qc - (s[1].xc + s[2].xc + s[3].xc + s[4].xc), qp - (s[1].xp + s[2].xp + s[3].xp), d1, d2,
             d3);
      lista_.emplace_back();
    }
  }

  // The references here and the row pointers in the two maps lead into the caller's data, so an
  // Impressao must not outlive it and the rows must not move while it works.
  const FontesResumo& f_;
  std::vector<std::string>& lista_;
  bool porRede_;
  std::string redeImpressa_;  // network whose name line was printed last in this entry
  std::map<ChaveProduto, const LinhaSaque*> saques_;
  std::unordered_map<std::string, const LinhaPagamento*> pagamentos_;
};

}  // namespace

std::string LinhaResumo(const std::array<std::string_view, 9>& campos) {
  // Widths of the nine columns, 112 characters in all when no field is too long. The four text
  // columns are padded on the right and the five number columns on the left.
  static constexpr size_t kLargura[9] = {9, 17, 10, 10, 9, 15, 12, 15, 15};
  static constexpr bool kEsquerda[9] = {true, true, true, true, false, false, false, false, false};
  const bool garantia = campos[2].find("Garantia") != std::string_view::npos;
  std::string linha;
  linha.reserve(128);
  for (size_t i = 0; i < 9; ++i) {
    const std::string_view t = (i == 3 && garantia) ? std::string_view() : campos[i];
    // A field longer than its column gets no blanks and pushes the rest of the line to the right.
    // The comparison comes first because the sizes are unsigned: 9 minus 12 would wrap to a huge
    // count.
    const size_t brancos = t.size() < kLargura[i] ? kLargura[i] - t.size() : 0;
    if (!kEsquerda[i]) linha.append(brancos, ' ');
    linha.append(t);
    if (kEsquerda[i]) linha.append(brancos, ' ');
  }
  if (linha.size() > kLarguraLinha) linha.resize(kLarguraLinha);
  return linha;
}

void insere_linha_resumo_PorRede(std::vector<std::string>& ListBox_RESUMO, const std::array<std::string_view, 9>& campos) {
  ListBox_RESUMO.push_back(LinhaResumo(campos));
}

void insere_linha_resumo_PorProduto(std::vector<std::string>& ListBox_RESUMO,
                                    const std::array<std::string_view, 9>& campos) {
  ListBox_RESUMO.push_back(LinhaResumo(campos));
}

void formata_linha_resumo_PorRede(std::vector<std::string>& ListBox_RESUMO, std::string_view titulo,
                                  std::string_view operacao, int64_t qtde1, int64_t qtde2, const std::string& valor1,
                                  const std::string& valor2, const std::string& valor3) {
  const std::string q1 = Qtde(qtde1), q2 = Qtde(qtde2);
  const std::string v1 = EditaValorTotal(valor1), v2 = EditaValorTotal(valor2), v3 = EditaValorTotal(valor3);
  ListBox_RESUMO.push_back(LinhaResumo({"", titulo, "", operacao, q1, v1, q2, v2, v3}));
}

void formata_linha_resumo_PorProduto(std::vector<std::string>& ListBox_RESUMO, std::string_view titulo,
                                     std::string_view operacao, int64_t qtde1, int64_t qtde2,
                                     const std::string& valor1, const std::string& valor2, const std::string& valor3) {
  formata_linha_resumo_PorRede(ListBox_RESUMO, titulo, operacao, qtde1, qtde2, valor1, valor2, valor3);
}

void mostra_resumo_de_vendas_PorRede(const FontesResumo& f, std::vector<std::string>& ListBox4,
                                     std::vector<std::string>& ListBox_RESUMO) {
  std::sort(ListBox4.begin(), ListBox4.end());
  Impressao(f, ListBox_RESUMO, true).Monta(&ListBox4);
}

void mostra_resumo_de_vendas_PorProduto(const FontesResumo& f, std::vector<std::string>& ListBox_RESUMO) {
  Impressao(f, ListBox_RESUMO, false).Monta(nullptr);
}
