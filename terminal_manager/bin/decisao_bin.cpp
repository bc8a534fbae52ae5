/*
 * Chooses the network for a card, with one chain for credit, one for debit and a plain range
 * search for two more kinds. Each chain returns at the first step that answers, starting with
 * configured ranges and ending with defaults, so the order of the steps is the priority. In the
 * range searches 0 means keep looking, ProcuraDinamicos turns a full miss into -1, and kSemRede is
 * an answer of no network. The open-company entry is fetched under its mutex and held by shared
 * pointer, so the rest of a decision runs without that lock.
 */
#include "terminal_manager/bin/decisao_bin.h"

#include <cstdio>
#include <cstring>

#include "basico/audit.h"
#include "basico/mascara_cartao.h"
#include "basico/monitor.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/audit/audit_lanvek.h"
#include "terminal_manager/cards/cartao.h"
#include "terminal_manager/companies/empresas_abertas.h"
#include "terminal_manager/companies/links_carga.h"
#include "terminal_manager/config/leitura_audit.h"
#include "terminal_manager/links/modulos_despacho.h"
#include "wire/cabecalho_pdv.h"

namespace {

constexpr bool Digito(char c) { return c >= '0' && c <= '9'; }

// The BinsEmpresa constructor takes at most 8 characters and then cuts at the first NUL, so a
// padded field and a plain code give the same key.
std::string_view AteNul(std::string_view s) {
  const size_t fim = s.find('\0');
  return fim == std::string_view::npos ? s : s.substr(0, fim);
}

}  // namespace

// ---- The BIN part of an open company ---------------------------------------------------

BinsEmpresa::BinsEmpresa(std::string_view e, std::string_view t)
    : empresa(AteNul(e.substr(0, 8))), terminal(AteNul(t.substr(0, 8))) {}

// ---- The modules and the open-company table ------------------------------------------------

bool ModuloAtivoBins(const ContextoBins& ctx, int modulo) {
  // With no module table no module is active, which turns off each step of the chains that asks
  // for one.
  return ctx.modulos != nullptr && ctx.modulos->ModuloAtivo(modulo);
}

int ModuloDaRedeBins(const ContextoBins& ctx, int rede) {
  return ctx.modulos != nullptr ? ctx.modulos->TabRedeModulo(rede) : kSemRede;
}

// The returned shared pointer is copied before the lock is released, so the entry outlives its
// removal from the table. Code that already holds the mutex calls the Travada form.
std::shared_ptr<BinsEmpresa> ProcuraBinsEmpresa(const ContextoBins& ctx, std::string_view empresa,
                                                std::string_view terminal) {
  if (ctx.empresas == nullptr || ctx.mtxEmpresas == 0) return nullptr;
  GuardaMutex trava(ctx.mtxEmpresas);
  return ProcuraBinsEmpresaTravada(ctx, empresa, terminal);
}

std::shared_ptr<BinsEmpresa> ProcuraBinsEmpresaTravada(const ContextoBins& ctx,
                                                       std::string_view empresa,
                                                       std::string_view terminal) {
  if (ctx.empresas == nullptr) return nullptr;
  const lanvek::EmpresaAberta* e = ctx.empresas->ProcuraEmpresaAberta(empresa, terminal);
  return e != nullptr ? e->bins : nullptr;
}

void MarcaEmpresaCarregada(const ContextoBins& ctx, const BinsEmpresa& entrada) {
  if (ctx.empresas == nullptr) return;
  lanvek::EmpresaAberta* e = ctx.empresas->ProcuraChave(entrada.empresa, entrada.terminal);
  // The pointer comparison keeps a new entry under the same key from being marked by a load meant
  // for the old one. The notice below goes out either way.
  if (e != nullptr && e->bins.get() == &entrada) e->estadoCarga = lanvek::kCargaConcluida;
  if (ctx.avisoCarga != nullptr) ctx.avisoCarga->Avisa();
}

void EntradasTerminaisEmpresa(const ContextoBins& ctx, std::string_view empresa,
                              std::vector<std::shared_ptr<BinsEmpresa>>& entradas) {
  entradas.clear();
  if (ctx.empresas == nullptr) return;
  const lanvek::TabEmpresasAbertas& tab = *ctx.empresas;
  bool achou = false;
  // Relies on the table keeping a company's entries side by side. For B in A, B, B/T1, B/T2, C it
  // passes A, notes B without returning it, collects the two terminals and stops at C.
  for (size_t i = 0; i < tab.Quantidade(); ++i) {
    const lanvek::EmpresaAberta& e = tab.Entrada(i);
    if (e.Empresa() != empresa) {
      if (achou) break;  // past the company's entries
      continue;
    }
    if (!e.Terminal().empty()) entradas.push_back(e.bins);
    achou = true;
  }
}

void TodasEmpresas(const ContextoBins& ctx, std::vector<std::shared_ptr<BinsEmpresa>>& entradas) {
  entradas.clear();
  if (ctx.empresas == nullptr) return;
  for (size_t i = 0; i < ctx.empresas->Quantidade(); ++i)
    entradas.push_back(ctx.empresas->Entrada(i).bins);
}

// ---- Pattern matching ----------------------------------------------------------------------

bool ComparaBin(std::string_view cartao, std::string_view padrao) {
  // With a dash, each bound is compared with as many leading characters of the card:
  // "600300-600399" takes "6003501234" because "600350" lies between the two, both bounds
  // included.
  const size_t traco = padrao.find('-');
  if (traco != std::string_view::npos) {
    const std::string_view baixo = padrao.substr(0, traco), alto = padrao.substr(traco + 1);
    // Byte-wise over the bound's length, as strncmp: a shorter card compares below.
    return cartao.substr(0, baixo.size()).compare(baixo) >= 0 &&
           cartao.substr(0, alto.size()).compare(alto) <= 0;
  }
  // Without a dash, a digit must match and any other character accepts whatever the card has
  // there, but the card must be long enough: "60X3" takes "6013" and refuses "60". An empty
  // pattern takes every card.
  for (size_t i = 0; i < padrao.size(); ++i) {
    if (i >= cartao.size()) return false;
    const char p = padrao[i];
    if (Digito(p) && p != cartao[i]) return false;
  }
  return true;
}

bool BinNaLista(std::string_view cartao, const ListaBinsRede& lista) {
  for (auto it = lista.padroes.rbegin(); it != lista.padroes.rend(); ++it)
    if (ComparaBin(cartao, *it)) return true;
  return false;
}

// The start index lets a caller leave out leading patterns; the Electron tests pass 1 to skip the
// first. Patterns not marked valid are passed over.
bool BinNoRegistroTBins(const RegistroTBins& registro, std::string_view cartao, size_t primeiro) {
  for (size_t i = primeiro; i < registro.padroes.size(); ++i)
    if (registro.padroes[i].valido && ComparaBin(cartao, registro.padroes[i].texto)) return true;
  return false;
}

// ---- Table searches --------------------------------------------------------------------------

int ProcuraFaixaBin(const ContextoBins& ctx, int tipo, std::string_view cartao,
                    const TabFaixasBin& tab, const char* nomeTrace) {
  const uint32_t chave = ChaveCartao(cartao);
  const ResultadoProcuraFaixa r = ProcuraFaixaBinSemTrace(tipo, chave, tab);
  if (ctx.cfg.DepuracaoConsultaBin.get()) {
    uint8_t indice[4], valorChave[4], inferior[4], superior[4], rede[2];
    auto grava32 = [](uint8_t* b, uint32_t v) {
      // Low byte first whatever the machine: 0x01020304 is stored as 04 03 02 01.
      for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
    };
    grava32(indice, static_cast<uint32_t>(tipo));
    grava32(valorChave, chave);
    static constexpr char kNaoEncontrado[] = "Nao encontrado";
    if (r.faixa != nullptr) {
      grava32(inferior, r.faixa->inferior);
      grava32(superior, r.faixa->superior);
      rede[0] = static_cast<uint8_t>(r.faixa->rede & 0xFF);
      rede[1] = static_cast<uint8_t>((r.faixa->rede >> 8) & 0xFF);
      const CampoAudit campos[] = {{nomeTrace, std::strlen(nomeTrace)},
                                   {indice, 4}, {valorChave, 4}, {inferior, 4},
                                   {superior, 4}, {rede, 2}};
      GravaRegistroCampos(48, campos, std::size(campos));
    } else {
      // A miss has a shorter layout: the text, without its final NUL, stands in place of the two
      // bounds and the network.
      const CampoAudit campos[] = {{nomeTrace, std::strlen(nomeTrace)},
                                   {indice, 4}, {valorChave, 4},
                                   {kNaoEncontrado, sizeof kNaoEncontrado - 1}};
      GravaRegistroCampos(48, campos, std::size(campos));
    }
  }
  return r.rede;
}

int ProcuraBinConfigurado(const ContextoBins& ctx, int tipo, std::string_view cartao,
                          const TabFaixasBin& tab) {
  return ProcuraFaixaBin(ctx, tipo, cartao, tab, "BinConfigurado");
}

namespace {

int ProcuraEmTabela(const ContextoBins& ctx, int tipo, std::string_view cartao,
                    const TabelaFaixasPublicada& tabela, const char* nome) {
  // The local shared pointer keeps this table alive for the whole search even if a load publishes
  // a new one meanwhile.
  const std::shared_ptr<const TabFaixasBin> tab = tabela.Le();
  return ProcuraFaixaBin(ctx, tipo, cartao, *tab, nome);
}

// ProcuraBinsDinamicos with the company's entry already found (may be null).
int ProcuraDinamicos(const ContextoBins& ctx, int tipo, std::string_view cartao,
                     const BinsEmpresa* entrada) {
  // The setting gives the search order. Negative is common table, then company; zero is common,
  // zero company, company; positive is company, common, zero company. A negative value also avoids
  // the extra lookup under the mutex.
  const int ordem = ctx.cfg.ConsultaBinUtilizaEmpresaZeroComoAlternativa;
  std::shared_ptr<BinsEmpresa> zero;
  if (ordem >= 0) zero = ProcuraBinsEmpresa(ctx, kEmpresaZeros, {});

  auto global = [&] { return ProcuraEmTabela(ctx, tipo, cartao, ctx.binsDinamicos, "TabBinsDinamicos"); };
  auto propria = [&] {
    return entrada ? ProcuraEmTabela(ctx, tipo, cartao, entrada->dinamica, "pTabEmpresaAberta") : 0;
  };
  auto daZero = [&] {
    return zero ? ProcuraEmTabela(ctx, tipo, cartao, zero->dinamica, "pTabEmpresaZeroAberta") : 0;
  };

  int r = 0;
  if (ordem < 0) {
    if ((r = global()) != 0 || (r = propria()) != 0) return r;
  } else if (ordem == 0) {
    if ((r = global()) != 0 || (r = daZero()) != 0 || (r = propria()) != 0) return r;
  } else {
    if ((r = propria()) != 0 || (r = global()) != 0 || (r = daZero()) != 0) return r;
  }
  // Distinct from the 0 of a single table, so the chains can test for >= 0 and otherwise go on to
  // their later steps.
  return -1;
}

bool ComecaCom(std::string_view cartao, std::string_view prefixo) {
  return cartao.substr(0, prefixo.size()) == prefixo;
}

// Counted per kind: a table with only debit ranges is no configured table to the credit chain.
bool TemEntradas(const TabFaixasBin* tab, int tipo) {
  return tab != nullptr && !tab->listas[tipo].faixas.empty();
}

}  // namespace

int ProcuraBinsDinamicos(const ContextoBins& ctx, int tipo, std::string_view cartao,
                         std::string_view empresa, std::string_view terminal) {
  const std::shared_ptr<BinsEmpresa> entrada = ProcuraBinsEmpresa(ctx, empresa, terminal);
  return ProcuraDinamicos(ctx, tipo, cartao, entrada.get());
}

// ---- Card tests of particular networks ---------------------------------------------------------

bool CartaoRede115(std::string_view c) {
  if (c.empty() || c[0] != '1') return false;
  // The accepted layouts all have at least 16 characters, which is what makes the fixed indexes 4
  // to 14 below valid. Without '=' the card has exactly 16, or more than 18 with the "000" and
  // "001" marks; with '=' the separator must stand at 23 or 16, each with its own mark.
  const size_t igual = c.find('=');
  if (igual == std::string_view::npos) {
    const bool longo = c.size() > 18 && c.ends_with("001") && c.substr(16, 3) == "000";
    if (!longo && c.size() != 16) return false;
  } else {
    const bool em24 = igual == 23 && c.substr(16, 2) == "01";
    const bool em17 = igual == 16 && c.size() >= 34 && c.substr(32, 2) == "63";
    if (!em24 && !em17) return false;
  }
  static constexpr int kPesos[10] = {5, 4, 3, 2, 7, 6, 5, 4, 3, 2};
  // Modulus 11 check over the ten digits from index 4, with the check digit at index 14. If the
  // first is 1 and the others 0, the sum is 5 and the check digit must be 6; a result of 10 or 11
  // becomes 0.
  int soma = 0;
  for (int i = 0; i < 10; ++i) {
    if (!Digito(c[4 + i])) return false;
    soma += (c[4 + i] - '0') * kPesos[i];
  }
  int r = 11 - soma % 11;
  if (r >= 10) r = 0;
  if (!Digito(c[14]) || r != c[14] - '0') return false;
  return ConfereLuhn(c, 16);
}

bool CartaoRede134(std::string_view c) {
  // Twelve digits plus an EAN-13 style check digit, with weights 1 and 3 in turn; a trailing '?'
  // is accepted. For 123456789012 the sum is 26 + 66 = 92, so the last digit must be 8. The outer
  // % 10 turns 10 into 0 when the sum ends in 0.
  if (!(c.size() == 13 || (c.size() == 14 && c[13] == '?'))) return false;
  int soma = 0;
  for (int i = 0; i < 12; ++i) {
    if (!Digito(c[i])) return false;
    soma += (c[i] - '0') * (i % 2 == 0 ? 1 : 3);
  }
  return Digito(c[12]) && (10 - soma % 10) % 10 == c[12] - '0';
}

// ---- Flat-file decisions -------------------------------------------------------------------------

int DeterminaRedeTBins(const ContextoBins& ctx, const TabTBins& tab, std::string_view cartao,
                       bool& decidiu, int& redePadraoDebito) {
  // Records are read by position: 0 and 1 have their own rules, 2 gives only the default, 3 is the
  // Electron record and the rest share one code table. decidiu starts true so that each early
  // return counts as an answer, kSemRede included.
  const std::vector<RegistroTBins>& r = tab.registros;
  decidiu = true;
  redePadraoDebito = kSemRede;
  // The patterns of record 2 are not tested. Its code gives the fallback that DeterminaRedeDebito
  // returns when the later steps find nothing; a code not listed leaves kSemRede.
  if (r.size() > 2) {
    switch (r[2].codigo) {
      case 0:
      case 1: redePadraoDebito = 1; break;
      case 2: redePadraoDebito = 4; break;
      case 3: redePadraoDebito = 5; break;
      case 22: redePadraoDebito = 26; break;
      case 31: redePadraoDebito = 35; break;
      default: break;
    }
  }
  const bool visanet = ctx.cfg.VersaoVisanet;
  const bool electron = !visanet && r.size() >= 4 && r[3].nome == "Electron" && r[3].codigo == 2;

  if (ctx.cfg.VersaoRedecard && !r.empty() && BinNoRegistroTBins(r[0], cartao, 0)) {
    if (r[0].codigo == kCodigoTBinsSemRede) return kSemRede;
    // kCodigoTBinsSegue means matched but undecided, so the card goes on to the following records.
    // When network 2 has no module the answer is 5.
    if (r[0].codigo != kCodigoTBinsSegue) {
      const int m = ModuloDaRedeBins(ctx, 2);
      return m == kSemRede ? 5 : m;
    }
  }
  if (!visanet && r.size() > 1 && BinNoRegistroTBins(r[1], cartao, 0)) {
    // A card of record 1 that also fits an Electron pattern and has '0' at index 8 is held back
    // from network 3. It goes on to the records from 4 up, and if none decides, the Electron test
    // below gives 4.
    const bool electronDoVisanet =
        electron && BinNoRegistroTBins(r[3], cartao, 1) && cartao.size() > 8 && cartao[8] == '0';
    if (!electronDoVisanet) {
      if (r[1].codigo == kCodigoTBinsSemRede) return kSemRede;
      if (r[1].codigo != kCodigoTBinsSegue) return ModuloDaRedeBins(ctx, 3);
    }
  }
  // The first matching record with a listed code decides; a match with any other code does not end
  // the search.
  for (size_t k = 4; k < r.size(); ++k) {
    if (!BinNoRegistroTBins(r[k], cartao, 0)) continue;
    switch (r[k].codigo) {
      case 0:
      case 1: return 1;
      case 2: return 4;
      case 3: return 5;
      case 13: return 17;
      case 17: return 21;
      case 22: return 26;
      case 31: return 35;
      case kCodigoTBinsSemRede: return kSemRede;
      default: break;  // passed over
    }
  }
  if (electron) {
    if (BinNoRegistroTBins(r[3], cartao, 1)) return 4;
    // Track 2 has four expiry digits after '=' and then the three-digit service code, hence igual
    // + 5. With '=' at 16 the code is at 21 to 23, and the 7 characters required after '=' make
    // sure it is there.
    const size_t igual = cartao.find('=');
    if (!cartao.empty() && cartao[0] == '4' && igual != std::string_view::npos && igual >= 12 &&
        cartao.size() - igual - 1 >= 7 && ServicoCartaoNormal(cartao.substr(igual + 5, 3)))
      return 4;
  }
  decidiu = false;
  return kSemRede;
}

int DeterminaRedeTCred(const TabTBins& tab, std::string_view cartao, bool& decidiu) {
  decidiu = false;
  // Unlike the tbins walk, the first record that matches ends the search even if its code is not
  // listed, and the answer is then no network.
  for (const RegistroTBins& reg : tab.registros) {
    bool casou = false;
    for (auto it = reg.padroes.rbegin(); it != reg.padroes.rend() && !casou; ++it)
      casou = it->valido && ComparaBin(cartao, it->texto);
    if (!casou) continue;
    decidiu = true;
    switch (reg.codigo) {
      case 0:
      case 1: return 1;
      case 2: return 4;
      case 3: return 5;
      case 156: return 160;
      default: return kSemRede;
    }
  }
  return kSemRede;
}

// ---- Chains ---------------------------------------------------------------------------------

namespace {

// Rows are tried in order, so an earlier row wins when a card is in two lists. The number in rede
// serves both for the active test and for the module map.
struct TesteLista {
  int rede;
  IdListaBins lista;
};

// Steps 6 to 12 of the credit chain.
constexpr TesteLista kListasCredito1[] = {
    {65, kListaLosango}, {68, kListaBanese}, {69, kListaResomaq}, {27, kListaRavonel},
    {59, kListaTelenet}, {54, kListaPolicard}, {63, kListaTotal},
};
// Steps 15 to 19.
constexpr TesteLista kListasCredito2[] = {
    {47, kListaSorocred}, {72, kListaBigcard}, {78, kListaPortalcard},
    {77, kListaValecard}, {73, kListaDatatransfer},
};
// Step 5 of the debit chain.
constexpr TesteLista kListasDebito[] = {
    {39, kListaVr},         {59, kListaTelenet},  {79, kListaBanpara},
    {82, kListaGetnetDebito}, {78, kListaPortalcard}, {69, kListaResomaq},
    {22, kListaRedebaseDebito},
};

constexpr const char* kPrefixosRede4[] = {"919671", "930171", "929271", "929371", "928971",
                                          "",       "907600", "907699", nullptr};

// Binds the context and the card for one decision. It keeps a reference and a view, so it must not
// outlive the call that made it.
class Cadeia {
 public:
  Cadeia(const ContextoBins& ctx, std::string_view cartao) : ctx_(ctx), c_(cartao) {}
  bool Ativo(int rede) const { return ModuloAtivoBins(ctx_, rede); }
  int Modulo(int rede) const { return ModuloDaRedeBins(ctx_, rede); }
  bool Lista(IdListaBins id) const {
    // After an accepted load from module 51 the hipercard.ini list counts as empty, and its cards
    // are left to the other steps and the dynamic ranges.
    if (id == kListaHipercard && ctx_.binsHipercardEsvaziados.load()) return false;
    return BinNaLista(c_, ctx_.listas[id]);
  }

 private:
  const ContextoBins& ctx_;
  std::string_view c_;
};

}  // namespace

int DeterminaRedeCredito(const ContextoBins& ctx, std::string_view c, std::string_view empresa,
                         std::string_view terminal) {
  const std::shared_ptr<BinsEmpresa> entrada = ProcuraBinsEmpresa(ctx, empresa, terminal);
  const Cadeia k(ctx, c);
  const TabFaixasBin* daEmpresa = entrada ? &entrada->configurada : nullptr;
  const bool empresaTem = TemEntradas(daEmpresa, kBinCredito);
  const bool zeroTem = TemEntradas(&ctx.tabRotZero, kBinCredito);
  int r;

  if (empresaTem && (r = ProcuraBinConfigurado(ctx, kBinCredito, c, *daEmpresa)) != 0) return r;
  if (zeroTem && (r = ProcuraBinConfigurado(ctx, kBinCredito, c, ctx.tabRotZero)) != 0) return r;
  // With module 48 active, each card that the configured ranges did not settle ends here, and no
  // later step runs.
  if (k.Ativo(48)) return k.Modulo(48);
  if (k.Ativo(115) && CartaoRede115(c)) return k.Modulo(115);
  // Only a card without '=' and of 13 or at least 20 characters goes this way; a 16-digit number
  // of the list falls to the later steps.
  if (k.Ativo(91) && k.Lista(kListaSorvan2) && c.find('=') == std::string_view::npos &&
      (c.size() == 13 || c.size() >= 20))
    return k.Modulo(91);
  for (const TesteLista& t : kListasCredito1)
    if (k.Ativo(t.rede) && k.Lista(t.lista)) return k.Modulo(t.rede);
  // A '4' card of the tarvela list goes there only with an unusual track-2 service code.
  if (k.Ativo(50) && k.Lista(kListaTarvela) && (c.empty() || c[0] != '4' || ServicoTrilha2Incomum(c)))
    return k.Modulo(50);
  if (k.Ativo(51) && k.Lista(kListaHipercard)) return k.Modulo(51);
  for (const TesteLista& t : kListasCredito2)
    if (k.Ativo(t.rede) && k.Lista(t.lista)) return k.Modulo(t.rede);
  if (k.Ativo(28) && ComecaCom(c, "310")) return 28;  // the network itself
  if (k.Ativo(19) && ComecaCom(c, "600001")) return k.Modulo(19);
  if (k.Ativo(58) && k.Lista(kListaCsu)) return k.Modulo(58);
  if (k.Ativo(23) && (ComecaCom(c, "603396") || k.Lista(kListaClubcard) || k.Lista(kListaClubcardLimite)))
    return k.Modulo(23);
  if (k.Ativo(22) && k.Lista(kListaRedebase)) return k.Modulo(22);
  if (k.Ativo(32) && (ComecaCom(c, "1000") || ComecaCom(c, "2000") || ComecaCom(c, "3000") ||
                      k.Lista(kListaDulkir)))
    return k.Modulo(32);
  if (k.Ativo(29) && k.Lista(kListaSoftway)) return k.Modulo(29);
  if (k.Ativo(38) && (ComecaCom(c, "0000") || k.Lista(kListaCentralcard))) return k.Modulo(38);
  if (k.Ativo(36) && (ComecaCom(c, "9000") || k.Lista(kListaCcs))) return k.Modulo(36);
  if (k.Ativo(43) && ComecaCom(c, "603409")) return k.Modulo(43);
  if (k.Ativo(61) && k.Lista(kListaBrasilcard)) return k.Modulo(61);
  if (k.Ativo(82)) {
    const bool casou = entrada && entrada->getnet ? BinNaLista(c, *entrada->getnet)
                                                  : k.Lista(kListaGetnetCredito);
    if (casou) return k.Modulo(82);
  }
  if (k.Ativo(134) && CartaoRede134(c)) return k.Modulo(134);
  // tcred serves only when neither the company nor company 0 has configured credit ranges. When it
  // decides on kSemRede the chain ends there.
  if (!empresaTem && !zeroTem) {
    bool decidiu = false;
    r = DeterminaRedeTCred(ctx.tcred, c, decidiu);
    if (decidiu) return r;
  }
  // Needs an open entry without EMV tables; with no entry a Diners card goes on to the dynamic
  // ranges.
  if (entrada && !entrada->emv.load() && EhDiners(c)) return k.Modulo(5);
  if ((r = ProcuraDinamicos(ctx, kBinCredito, c, entrada.get())) >= 0) return r;
  if (PrefixoEmTabela(c, kPrefixosRede4)) return k.Modulo(4);
  if (EhMastercard(c)) return k.Modulo(5);
  if (EhVisa(c)) return k.Modulo(4);
  // The configured default is the last resort, the company's before company 0's, and counts only
  // for a table that has credit ranges.
  if (empresaTem && daEmpresa->listas[kBinCredito].redePadrao > 0)
    return daEmpresa->listas[kBinCredito].redePadrao;
  if (zeroTem && ctx.tabRotZero.listas[kBinCredito].redePadrao > 0)
    return ctx.tabRotZero.listas[kBinCredito].redePadrao;
  return kSemRede;
}

int DeterminaRedeDebito(const ContextoBins& ctx, std::string_view c, std::string_view empresa,
                        std::string_view terminal) {
  const size_t tamanho = AteTrilha1(c).size();
  if (tamanho < 12 || tamanho > 40) return kSemRede;
  const std::shared_ptr<BinsEmpresa> entrada = ProcuraBinsEmpresa(ctx, empresa, terminal);
  const Cadeia k(ctx, c);
  const TabFaixasBin* daEmpresa = entrada ? &entrada->configurada : nullptr;
  const bool empresaTem = TemEntradas(daEmpresa, kBinDebito);
  const bool zeroTem = TemEntradas(&ctx.tabRotZero, kBinDebito);
  int r;

  if (empresaTem && (r = ProcuraBinConfigurado(ctx, kBinDebito, c, *daEmpresa)) != 0) return r;
  if (zeroTem && (r = ProcuraBinConfigurado(ctx, kBinDebito, c, ctx.tabRotZero)) != 0) return r;
  // Stays kSemRede when configured ranges exist, as the flat file is then not consulted for a
  // default either.
  int padraoDebito = kSemRede;
  if (!empresaTem && !zeroTem) {
    const TabTBins& tab = entrada && entrada->tbins ? *entrada->tbins : ctx.tbins;
    bool decidiu = false;
    r = DeterminaRedeTBins(ctx, tab, c, decidiu, padraoDebito);
    if (decidiu) return r;
  }
  for (const TesteLista& t : kListasDebito)
    if (k.Ativo(t.rede) && k.Lista(t.lista)) return k.Modulo(t.rede);
  if ((r = ProcuraDinamicos(ctx, kBinDebito, c, entrada.get())) >= 0) return r;
  if (empresaTem && daEmpresa->listas[kBinDebito].redePadrao > 0)
    return daEmpresa->listas[kBinDebito].redePadrao;
  if (zeroTem && ctx.tabRotZero.listas[kBinDebito].redePadrao > 0)
    return ctx.tabRotZero.listas[kBinDebito].redePadrao;
  return padraoDebito;
}

// Query kinds other than 7 and 8 get kSemRede without a search. The -1 of a miss is turned into
// kSemRede so that it does not leave here as a network number.
int DeterminaRedeTipoBin(const ContextoBins& ctx, std::string_view cartao,
                         std::string_view empresa, std::string_view terminal, int tipoConsulta) {
  int tipo;
  if (tipoConsulta == 7)
    tipo = kBinCombustivel;
  else if (tipoConsulta == 8)
    tipo = kBinOito;
  else
    return kSemRede;
  const int r = ProcuraBinsDinamicos(ctx, tipo, cartao, empresa, terminal);
  return r < 0 ? kSemRede : r;
}
