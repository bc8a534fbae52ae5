/*
 * Turns a log record into printable words by looking its bytes up in constant tables. Reavalia
 * extracts the fields once; Determina then takes the plain row of the function code and lets
 * matching variations replace its text, the last match winning. Codes 131, 52 and 53 are worded
 * before that lookup. Mnemonic and description come from separate runs of the same walk, so a row
 * can change one and leave the other. The index over the tables is built at first use and only
 * read afterwards; the state mnemonic is worked out apart, from the state and the response code.
 */
#include "report/log/tabelas_transacao.h"

#include <array>
#include <cstring>
#include <vector>

#include "report/log/textos.h"

namespace {

// The code also indexes a 256-slot array in IndiceCodigos, so it must stay within 0 to 255; with
// two rows for one code the later row would win.
struct Entrada {
  int codigo;
  const char* mnemonico;
  const char* descricao;
};

// Plain entry of each function code. Codes 103, 131 and 240 have none.
const Entrada kEntradas[] = {
    {1, "ABERTERM", "Abertura PDV"},
    {2, "FECHTERM", "Fechamento PDV"},
    {5, "PARAMEST", "Parametro Estabelecimento"},
    {13, "FECHAMEN", "Fechamento"},
    {16, "PREAUTCM", "Pr\xE9" " Autorizacao MAG"},
    {17, "PREAUTCN", "Pr\xE9" " Autorizacao Digitada"},
    {18, "PREAUTCN", "Pr\xE9" " Autorizacao Digitada"},
    {22, "CONSAVS", "Consulta AVS"},
    {25, "CAPTAUTO", "Captura de pre-autoriza\xE7" "\xE3" "o"},
    {26, "ESTORNOP", "Estorno Pre-Autoriza\xE7" "\xE3" "o"},
    {27, "ESTORNOC", "Estorno Captura"},
    {28, "CAPMAUTO", "Captura Manual Autoriza\xE7" "\xE3" "o"},
    {29, "CONSCRED", "Consulta Saldo Cr\xE9" "dito"},
    {32, "CMPCTDEB", "Compra Debito MAG"},
    {33, "CMPCTDEF", "Compra Debito MAG For\xE7" "ada"},
    {34, "CMPPRECD", "Compra Debito MAG Pr\xE9" "-Datada"},
    {35, "CANCDEBI", "Cancelamento Debito MAG"},
    {36, "PARCVIST", "Compra Parcelada a Vista"},
    {37, "PARCFORC", "Compra Parcelada Forcada"},
    {38, "PARCSVIS", "Compra Parcelada Sem Entrada"},
    {39, "CONPRCDC", "Consulta Parcelada CDC"},
    {40, "CMPDBCDC", "Venda Parcelada CDC"},
    {41, "CONSDEBI", "Consulta Saldo Debito"},
    {42, "CMPDBPAR", "Venda D\xE9" "bito Parcelada"},
    {43, "CMPVTNIC", "Compra Debito NIC"},
    {44, "CMPPRECD", "Compra Debito NIC Pre-Datada"},
    {45, "CMPPARCE", "Compra Debito NIC Parcelada"},
    {46, "CANCDEBI", "Cancelamento Debito NIC"},
    {47, "CMPCTDEN", "Compra Debito Digitada"},
    {48, "CMPCTCRM", "Compra Credito MAG"},
    {49, "IATAVISM", "Compra IATA a Vista MAG"},
    {50, "CMPCTCRN", "Compra Credito Digitada"},
    {51, "IATAVISN", "Compra IATA Digitada a Vista"},
    {52, "CMPRORAT", "Compra Credito Mag. Prorata"},
    {53, "CNMPRORA", "Compra Credito N\xE3" "o Mag. Prorata"},
    {54, "CANCREDM", "Cancelamento Credito MAG"},
    {55, "CANCREDN", "Cancelamento Credito Digitada"},
    {56, "CMPCRMJU", "Compra Credito MAG JUROS"},
    {57, "CMPCRNJU", "Compra Credito Digitada Juros"},
    {58, "CANCREDI", "Cancelamento de Credito"},
    {59, "IATACJUM", "Compra Iata Com Juros Mag."},
    {60, "IATACJUN", "Compra Iata Com Juros N\xE3" "o Mag."},
    {61, "IATASJUM", "Compra IATA sem juros Mag."},
    {62, "IATASJUN", "Compra IATA sem juros N\xE3" "o Mag."},
    {63, "CONSPCRE", "Consulta Parcelas Cr\xE9" "dito"},
    {64, "PAGAMENT", "Pagamento"},
    {65, "CANCPAGT", "Cancelamento de Pagamento"},
    {71, "PAGTCONT", "Pagamento de Contas"},
    {73, "SAQUE", "Saque"},
    {74, "CANC.SAQ", "Cancelamento de Saque"},
    {75, "SAQDEBIT", "Saque D\xE9" "bito"},
    {77, "SAQUETRA", "Saque Transfer\xEA" "ncia"},
    {80, "TRANLOGL", "Transferencia LOG local"},
    {96, "EXTRPARC", "Extrato parcial"},
    {97, "EXTRTOTA", "Extrato Total"},
    {98, "POSCONTB", "Posicao Contabil"},
    {99, "RESUMOVD", "Resumo de Vendas"},
    {104, "REIMPCTR", "Reimpress\xE3" "o da Contrata\xE7" "\xE3" "o"},
    {105, "TESTECOM", "Teste de Comunica\xE7" "\xE3" "o"},
    {106, "ESTATIST", "Estatistica"},
    {107, "BAIXA_OS", "Baixa OS"},
    {112, "CONSCHEQ", "Consulta Cheque Papel"},
    {116, "GARANTCH", "Garantia Telecheque"},
    {119, "CANCEGAR", "Cancelamento garantia cheques"},
    {121, "GARANCHP", "Garantia cheque papel"},
    {129, "DESFZELT", "Desfazimento Eletr\xF4" "nico"},
    {133, "TRANSMOC", "Transmite Transa\xE7" "\xE3" "o Off Line Chip"},
    {134, "ATUALPRC", "Atualiza Par\xE2" "meros Cart\xE3" "o Chip"},
    {160, "FINROTV", "Venda rotativo a vista"},
    {161, "FINROTP", "Venda rotativo pre-datada"},
    {162, "FINPARV", "Venda parcelada a vista"},
    {163, "FINPARP", "Venda parcelada pre-datada"},
    {168, "FINROTA", "Saque rotativo"},
    {169, "FINSAQU", "Saque parcelado"},
    {170, "FINCOPV", "Consulta parcelado a vista"},
    {171, "FINCOPP", "Consulta parcelado pre-datada"},
    {172, "FINCOSR", "Consulta saque rotativo"},
    {173, "FINCOSP", "Consulta saque parcelado"},
    {175, "FINESTO", "Estorno Fininvest"},
    {192, "TROCPREM", "Troco Premiado"},
    {193, "CONSPRES", "Consulta Cart\xE3" "o Presente"},
    {194, "RECAPRES", "Recarga Cart\xE3" "o Presente"},
    {195, "CANRECPR", "Cancelamento Recarga Cart\xE3" "o Presente"},
    {197, "REST.LIM", "Restabelece Limite"},
    {198, "CANCRLIM", "Cancelamento Restabelece Limite"},
    {200, "CONSSLPP", "Consulta Saldo Pr\xE9" "-Pago"},
    {201, "RECARGPP", "Recarga de Pr\xE9" "-Pago"},
    {202, "PAGTOCEL", "Pagamento com celular"},
    {203, "CANC.CEL", "Cancelamento com celular"},
    {204, "CONSGIFT", "Consulta GIFT"},
    {205, "ATIVGIFT", "Ativa\xE7" "\xE3" "o GIFT"},
    {206, "PRIMCOMP", "Primeira Compra"},
    {208, "CANCRCPP", "Cancelamento de Recarga de Pr\xE9" "-Pago"},
};

// What a variation asks of the record. Empty texts and -1 ask nothing.
enum class Condicao {
  Sempre,        // the network (and texts) below only
  Chip,          // chip read
  Parcelas93,    // network 93 with a valid instalment count above 1
  Chip125,       // network 125, byte 41 = 1
  Juros125Chip,  // network 125, byte 41 = 1, instalment indicator 1
  Juros125Mag,   // network 125, byte 41 not 1, instalment indicator 1
  ChipFora125,   // chip read, other than network 125
  Byte209,       // byte 209 equals `texto`
};

// A row applies when network, condition, processing code and entry mode hold together. A general
// row must come before the special ones of its code: moved below them, it would overwrite their
// texts.
struct Variacao {
  int codigo;
  Condicao condicao;
  int rede;                   // -1: any
  const char* processamento;  // "": any; several separated by '|'
  const char* modo;           // POS entry mode; "": any; a final '*' matches a prefix
  const char* mnemonico;      // nullptr: unchanged
  const char* descricao;      // nullptr: unchanged
};

// In the order they apply: a later match overrides an earlier one.
const Variacao kVariacoes[] = {
    {1, Condicao::Sempre, 125, "", "", "INICIALIZ", "Inicializa\xE7" "\xE3" "o"},
    {16, Condicao::Chip, -1, "", "", "PREAUTCC", "Pr\xE9" " Autorizacao Chip"},
    {29, Condicao::Sempre, 125, "", "", "CONSSPRL", "Consulta Saldo Private Label"},
    {32, Condicao::Chip, -1, "", "", "CMPCTDEC", "Compra Debito Chip"},
    {32, Condicao::Sempre, 5, "", "999", "CMPDPAYP", "Compra D\xE9" "bito PayPass"},
    {32, Condicao::Sempre, 5, "090000", "", "CMPSAQUE", "Compre & Saque"},
    {32, Condicao::Sempre, 5, "090000", "051", "CMPSAQUC", "Compre & Saque Chip"},
    {32, Condicao::Sempre, 158, "002001", "", "DEBMALIM", "D\xE9" "bito Alimenta\xE7" "\xE3" "o"},
    {32, Condicao::Sempre, 158, "002002", "", "DEBMCOMB", "D\xE9" "bito Combust\xED" "vel"},
    {32, Condicao::Sempre, 97, "002020", "", "CMPDEBDG", "Compra D\xE9" "bito Mag. Gift"},
    {33, Condicao::Chip, -1, "", "", "CPCTDEFC", "Compra Debito Chip For\xE7" "ada"},
    {34, Condicao::Chip, -1, "", "", "CMPPREDC", "Compra Debito Chip Pr\xE9" "-Datada"},
    {35, Condicao::Chip, -1, "", "", "CANCDEBC", "Cancelamento Debito Chip"},
    {35, Condicao::Sempre, 5, "", "910", "CDEBPAYP", "Cancelamento Debito Mag PayPass"},
    {35, Condicao::Sempre, 5, "200000", "", "CANCCSAQ", "Cancelamento de Compre & Saque"},
    {35, Condicao::Sempre, 5, "200000", "051", "CANCCSQC", "Cancelamento de Compre & Saque Chip"},
    {41, Condicao::Sempre, 41, "", "05*", "CONSDEBC", "Consulta Saldo D\xE9" "bito Chip"},
    {49, Condicao::Sempre, 70, "", "", "CMPCMFOR", "Compra Credito Mag. For\xE7" "ada"},
    {51, Condicao::Sempre, 70, "", "", "CMPCNMFO", "Compra Cr\xE9" "dito N\xE3" "o Mag. For\xE7" "ada"},
    {54, Condicao::Chip, -1, "", "", "CANCREDC", "Cancelamento Credito Chip"},
    {54, Condicao::Sempre, 5, "", "910", "CANCPAYP", "Cancelamento Credito Mag PayPass"},
    {54, Condicao::Sempre, 181, "200000", "", "CANCPCMM", "Cancelamento Primeira Compra Mag"},
    {55, Condicao::Sempre, 50, "002030", "", "CANCVIRT", "Cancelamento Cr\xE9" "dito N\xE3" "o Mag. Virtual"},
    {55, Condicao::Sempre, 181, "200000", "", "CANCPCMD", "Cancelamento Primeira Compra Dig"},
    {55, Condicao::Sempre, 5, "", "910", "CCRNMPPA", nullptr},
    {59, Condicao::Sempre, 93, "", "", "CMPCREDM", "Compra Credi\xE1" "rio Mag."},
    {59, Condicao::Sempre, 160, "", "", "CRED.CDC", "Cr\xE9" "dito CDC"},
    {60, Condicao::Sempre, 93, "", "", "CMPCREDD", "Compra Credi\xE1" "rio Digitado"},
    {63, Condicao::Sempre, 125, "", "", "PARPRIVL", "Simula\xE7" "\xE3" "o Parcelas Private Label"},
    {103, Condicao::Byte209, -1, "1", "", "CONTRAT1", "Contrata\xE7" "\xE3" "o Cart\xE3" "o 1a."},
    {103, Condicao::Byte209, -1, "2", "", "CONTRAT2", "Contrata\xE7" "\xE3" "o Cart\xE3" "o 2a."},
    {240, Condicao::Sempre, 118, "900040", "", "ACUMPTOS", "Acumulo de Pontos"},
    {240, Condicao::Sempre, 118, "209040", "", "CANCPTOS", "Cancelamento de Acumulo de Pontos"},
    {240, Condicao::Sempre, 45, "010040", "", "VENDMILH", "Venda Milhagem"},
    {240, Condicao::Sempre, 45, "200040", "", "CANCMILH", "Cancelamento de Venda Milhagem"},
    {240, Condicao::Sempre, 45, "902090", "", "CADASTRA", "Cadastra EPayment"},
    {240, Condicao::Sempre, 45, "909090", "", "DESABILI", "Desabilita EPayment"},
    {240, Condicao::Sempre, 45, "002090", "", "PAGTOID", "Pagamento EPayment"},
    // Credit purchases, magnetic (48) and typed (50).
    {48, Condicao::ChipFora125, -1, "", "", "CMPCTCRC", "Compra Credito Chip"},
    {50, Condicao::ChipFora125, -1, "", "", "CMPCTDGC", "Compra Credito Digitada Chip"},
    {48, Condicao::Chip125, 125, "", "", "CMPCTCRC", "Compra Credito Mag. Chip"},
    {50, Condicao::Chip125, 125, "", "", "CMPCTDGC", "Compra Credito Digitada Chip"},
    {48, Condicao::Juros125Chip, 125, "", "", "CMPCTMCJ", "Compra Credito Mag. Chip Com Juros"},
    {50, Condicao::Juros125Chip, 125, "", "", "CMPCDGCJ", "Compra Credito Digitada Chip Com Juros"},
    {48, Condicao::Juros125Mag, 125, "", "", "CMPCTCMJ", "Compra Credito MAG Com Juros"},
    {50, Condicao::Juros125Mag, 125, "", "", "CMPCTCNJ", "Compra Credito Digitada Com Juros"},
    {48, Condicao::Sempre, 93, "", "", "CMPROTMA", "Compra Rotativo Mag."},
    {50, Condicao::Sempre, 93, "", "", "CMPROTDI", "Compra Rotativo Digitado"},
    {48, Condicao::Parcelas93, 93, "", "", "CMPROTMP", "Compra Rotativo Mag. Parcelado"},
    {50, Condicao::Parcelas93, 93, "", "", "CMPROTDP", "Compra Rotativo Digitado Parcelado"},
    {48, Condicao::Sempre, 5, "", "999", "CMPCPAYP", "Compra Credito Mag PayPass"},
    {50, Condicao::Sempre, 5, "", "999", "CMPCNPPA", "Compra Credito Digitada PayPass"},
    {48, Condicao::Sempre, 77, "033000", "", "CMPCMCMB", "Compra Cr\xE9" "dito Mag. Combust\xED" "vel"},
    {50, Condicao::Sempre, 77, "033000", "", "CMPCNCMB", "Compra Cr\xE9" "dito N\xE3" "o Mag. Combust\xED" "vel"},
    {48, Condicao::Sempre, 118, "003040", "", "CMPCTMPT", "Compra Cr\xE9" "dito \xE0" " Vista com Pontos Mag"},
    {50, Condicao::Sempre, 118, "003040", "", "CMPCTDPT", "Compra Cr\xE9" "dito \xE0" " Vista com Pontos Dig."},
    {48, Condicao::Sempre, 82, "003100|003110|003120", "", "CMPCMPBM", "Compra Cr\xE9" "dito Mag. PBM"},
    {50, Condicao::Sempre, 82, "003100|003110|003120", "", "CMPCDPBM", "Compra Cr\xE9" "dito N\xE3" "o Mag. PBM"},
    {50, Condicao::Sempre, 50, "002030", "", "CMPVIRTU", "Compra Cr\xE9" "dito N\xE3" "o Mag. Virtual"},
    {48, Condicao::Sempre, 181, "003000", "", "PRIMCOMP", nullptr},
};

struct Offline {
  int codigo;
  const char* mnemonico;
  const char* descricao;
};
const Offline kOffline[] = {
    {16, "PREAUTCO", "Pr\xE9" " Autorizacao Off Line"},
    {32, "CMPCTDEO", "Compra Debito Off Line"},
    {33, "CPCTDEFO", "Compra Debito Off Line For\xE7" "ada"},
    {34, "CMPPREDO", "Compra Debito Off Line Pr\xE9" "-Datada"},
    {48, "CMPCTCRO", "Compra Credito Off Line"},
    {56, "CMPCRJUO", "Compra Credito Juros Off Line"},
};

struct Dados {
  int codigo, rede;
  std::string_view processamento, modo;
  int chip41;  // byte 41
};

Dados DadosDe(const RegistroAvaliado& r) {
  return {r.Funcao(), r.Rede(), r.Processamento(), r.Modo(), r.Byte(kCampoChip125)};
}

// Chip read. `redeNaoChip41` is 41 for mnemonics, 17 for the descriptions of some codes.
bool LeituraChip(const Dados& d, int rede41) {
  if (d.rede == 125) return d.chip41 == 1;
  // `rede41` is the network the caller wants treated like 21, either 41 or 17. With 17 passed, a
  // record of network 41 falls through to false even when its mode is 051.
  if (d.rede == rede41 || d.rede == 21) return d.modo.starts_with("05");
  // Network 5 needs exactly 051; 052 would pass on network 21 but not here.
  if (d.rede == 5) return d.modo == "051";
  return false;
}

bool CasaProcessamento(const char* lista, std::string_view proc) {
  std::string_view l(lista);
  if (l.empty()) return true;
  size_t i = 0;
  while (i <= l.size()) {
    size_t j = l.find('|', i);
    if (j == std::string_view::npos) j = l.size();
    if (l.substr(i, j - i) == proc) return true;
    i = j + 1;
  }
  return false;
}

bool CasaModo(std::string_view padrao, std::string_view modo) {
  if (padrao.empty()) return true;
  if (padrao.back() == '*') return modo.starts_with(padrao.substr(0, padrao.size() - 1));
  return modo == padrao;
}

bool ParcelasAcimaDeUm(const std::string& parcelas) {
  return !parcelas.empty() && SoDigitos(parcelas) && std::stoi(parcelas) > 1;
}

// Tells whether one variation applies. `paraDescricao` matters only to the chip conditions: it can
// make a record count as chip read for its description and not for its mnemonic, or the reverse.
bool Casa(const Variacao& v, const Dados& d, const RegistroAvaliado& r, const EntradaTabelas& e,
          bool paraDescricao) {
  if (v.rede >= 0 && v.rede != d.rede) return false;
  switch (v.condicao) {
    case Condicao::Sempre: break;
    case Condicao::Chip: {
      // The descriptions of these codes take network 17 where the mnemonics take 41.
      const bool com17 = paraDescricao && (d.codigo == 33 || d.codigo == 34 || d.codigo == 35 ||
                                           d.codigo == 48 || d.codigo == 50 || d.codigo == 54);
      // A record of code 33 on network 17 with mode 051 gets the chip description but keeps the
      // mnemonic CMPCTDEF; on network 41 it is the other way round. Codes 16 and 32 use 41 for
      // both texts.
      if (!LeituraChip(d, com17 ? 17 : 41)) return false;
      break;
    }
    case Condicao::ChipFora125: {
      // Network 125 is turned away first because LeituraChip would accept it with byte 41 at 1;
      // its chip wording comes from the Chip125 rows.
      if (d.rede == 125 || !LeituraChip(d, paraDescricao ? 17 : 41)) return false;
      break;
    }
    case Condicao::Parcelas93:
      // The network was already settled by the row's `rede`. A refused count leaves the text of
      // the row before, so "01" on code 48 stays CMPROTMA and "03" becomes CMPROTMP.
      if (!ParcelasAcimaDeUm(e.textoParcelas)) return false;
      break;
    case Condicao::Chip125:
      if (d.chip41 != 1) return false;
      break;
    case Condicao::Juros125Chip:
      // Such a record passes the Chip125 test too, so the order of the rows matters: code 48 with
      // byte 41 at 1 first becomes CMPCTCRC and then, with indicator 1, CMPCTMCJ.
      if (d.chip41 != 1 || e.indicadorParcelamento125 != 1) return false;
      break;
    case Condicao::Juros125Mag:
      if (d.chip41 == 1 || e.indicadorParcelamento125 != 1) return false;
      break;
    case Condicao::Byte209:
      // Returns at once because `processamento` holds the flag here; going on to CasaProcessamento
      // would compare it with the record's processing code. The flag is matched as a character,
      // '1' and not the number 1.
      return r.Byte(kCampoFlag) == static_cast<uint8_t>(v.processamento[0]);
  }
  return CasaProcessamento(v.processamento, d.processamento) && CasaModo(v.modo, d.modo);
}

// The plain entry and the variations of each function code, looked up by the code (the
// loop names every record of a day).
struct IndiceCodigos {
  // Null where a code has no plain entry. The 256 slots cover what the one-byte function code can
  // hold, so looking a record up needs no bounds test.
  std::array<const Entrada*, 256> entrada{};
  std::array<std::vector<const Variacao*>, 256> variacoes;
  IndiceCodigos() {
    for (const Entrada& e : kEntradas) entrada[static_cast<size_t>(e.codigo)] = &e;
    // Appending keeps the table order within a code, on which the override rule depends.
    for (const Variacao& v : kVariacoes) variacoes[static_cast<size_t>(v.codigo)].push_back(&v);
  }
};

const IndiceCodigos& Indice() {
  // Built by the first call, with the language guarding against two threads building it at once.
  // The pointers stay good because the tables they point into last as long as the program.
  static const IndiceCodigos indice;
  return indice;
}

struct Diferido {
  const char* m52;
  const char* d52;
  const char* m53;
  const char* d53;
};

// Picks the texts for both function codes by network. `codigo53` affects only network 23, so the
// caller must pass the flag that goes with the pair it will read.
Diferido CreditoDiferido(int rede, std::string_view proc, bool codigo53) {
  if (rede == 4)
    return {"CMPCDIFM", "Compra Credito Diferida Mag.", "CCRDIFNM",
            "Compra Credito Diferida N\xE3" "o Mag."};
  if (rede == 125)
    return {"CMPRORAT", "Compra Credito Diferida Mag.", "CNMPRORA",
            "Compra Credito Diferida N\xE3" "o Mag."};
  if (rede == 23) {
    if (proc == (codigo53 ? "003901" : "003900"))
      return {"CMPREDAT", "Compra Credito Mag. Pr\xE9" "-Datada", "CNMPREDT",
              "Compra Cred. N\xE3" "o Mag. Pr\xE9" "-Datada"};
    return {"", "", "", ""};
  }
  return {"CMPRORAT", "Compra Credito Mag. Prorata", "CNMPRORA",
          "Compra Credito N\xE3" "o Mag. Prorata"};
}

// Mnemonic (false) or description (true) of the record's function code: a text of the
// tables (never null).
const char* Determina(const RegistroAvaliado& r, const EntradaTabelas& e, bool descricao) {
  const Dados d = DadosDe(r);
  // The number in the entry mode field, read as a byte and not as text, selects the kOffline row:
  // 48 gives CMPCTCRO. Network 41 is settled before that and reads as an off-line debit purchase
  // whatever the number.
  if (d.codigo == 131) {
    if (d.rede == 41) return descricao ? "Compra Debito Off Line" : "CMPCTDEO";
    const int offline = r.Byte(kCampoModoEntrada);
    for (const Offline& o : kOffline)
      if (o.codigo == offline) return descricao ? o.descricao : o.mnemonico;
    return "";
  }
  // These codes return before the index is used, so a row for 52 or 53 in kVariacoes would have no
  // effect.
  if (d.codigo == 52 || d.codigo == 53) {
    const Diferido t = CreditoDiferido(d.rede, d.processamento, d.codigo == 53);
    if (d.codigo == 52) return descricao ? t.d52 : t.m52;
    return descricao ? t.d53 : t.m53;
  }
  const IndiceCodigos& indice = Indice();
  const Entrada* en = indice.entrada[static_cast<size_t>(d.codigo)];
  // 103 and 240 are let through without a plain entry because their variations supply the wording.
  // Another code that has only variations would have to be added here, or it would be named as
  // new.
  if (en == nullptr && d.codigo != 103 && d.codigo != 240)
    return descricao ? "Transacao Nova" : "TRN NOVA";
  const char* texto = en == nullptr ? "" : descricao ? en->descricao : en->mnemonico;
  const PoliticaEdicao& ed = e.edicao != nullptr ? *e.edicao : kEdicaoQuorvin;
  // There is no break, since later rows must be seen too. Code 32 on network 5 with processing
  // code 090000 and mode 051 goes from CMPCTDEB to CMPCTDEC, CMPSAQUE and finally CMPSAQUC.
  for (const Variacao* v : indice.variacoes[static_cast<size_t>(d.codigo)]) {
    if (!Casa(*v, d, r, e, descricao)) continue;
    const char* novo = descricao ? v->descricao : v->mnemonico;
    if (v->rede == 181 && v->codigo == 48 && ed.descricaoPrimeiraCompra181 != nullptr)
      // An edition that words the first purchase keeps the plain credit mnemonic.
      novo = descricao ? ed.descricaoPrimeiraCompra181 : nullptr;
    else if (v->rede == 181 && v->codigo == 55 && descricao)
      novo = ed.descricaoCancPrimeiraCompraDig181;
    // A null keeps the text reached so far. For code 55 on network 5 with mode 910 the mnemonic
    // becomes CCRNMPPA and the description stays "Cancelamento Credito Digitada".
    if (novo != nullptr) texto = novo;
  }
  // No variation of code 240 names network 107, so nothing set in the loop is overwritten here.
  // 'F' is a character, while the indicator below is compared as a number.
  if (d.codigo == 240 && d.rede == 107 && r.Byte(kCampoIndicador2) == 'F') {
    const int ind1 = r.Byte(kCampoIndicador1);
    if (ind1 == 4) texto = descricao ? "" : "TROCPREM";
    if (ind1 == 5) texto = descricao ? "" : "CTROCPRE";
  }
  return texto;
}

// `preDatado` must be the processing code that CreditoDiferido tests for network 23, 003900 for
// code 52 and 003901 for 53; otherwise a purchase worded as pre-dated would be given another
// column.
int ColunaDiferido(int rede, const std::string& proc, const char* preDatado) {
  if (rede == 4 || rede == 125) return 22;
  if (rede == 23 && proc == preDatado) return 18;
  return 6;
}

}  // namespace

std::string ObtemCodigoResposta(const RegistroLog& r) {
  // The temporary RegistroAvaliado holds the characters Resposta() points at and dies with this
  // statement, so the string copy has to be made here.
  return std::string(RegistroAvaliado(r).Resposta());
}

std::string_view VistaTexto(const RegistroLog& r, CampoLog c) {
  const std::span<const uint8_t> campo = r.Campo(c);
  const auto* inicio = reinterpret_cast<const char*>(campo.data());
  const void* nul = std::memchr(inicio, 0, campo.size());
  // A field filled to its full width has no NUL, and then the whole field is the text.
  return {inicio, nul == nullptr ? campo.size() : static_cast<size_t>(static_cast<const char*>(nul) - inicio)};
}

// Reads everything anew from the record. The constructor calls it, and a caller must call it after
// changing the record, because the function code, state, network and response kept here are
// copies.
void RegistroAvaliado::Reavalia() {
  funcao_ = registro_.Byte(kCampoCodigoFuncao);
  estado_ = registro_.Estado();
  rede_ = registro_.Rede();
  processamento_ = VistaTexto(registro_, kCampoCodigoProcessamento);
  modo_ = VistaTexto(registro_, kCampoModoEntrada);
  // Cleared first so that the early return for an empty response does not leave the length of the
  // previous one.
  tamResposta_ = 0;
  if (rede_ == 125) {
    const std::string_view t = VistaTexto(registro_, kCampoResposta125);
    tamResposta_ = static_cast<uint8_t>(t.size());
    // Copies without the leading '0' that the other networks get. The field must not be longer
    // than the 3 characters of `resposta_`.
    std::memcpy(resposta_, t.data(), t.size());
    return;
  }
  // At most two characters are taken, which together with the '0' just fit `resposta_`: "00"
  // becomes 000, "P1" becomes 0P1, and a lone "5" becomes 05.
  const std::string_view t = VistaTexto(registro_, kCampoCodigoResposta).substr(0, 2);
  if (t.empty()) return;
  resposta_[0] = '0';
  std::memcpy(resposta_ + 1, t.data(), t.size());
  tamResposta_ = static_cast<uint8_t>(t.size() + 1);
}

// State 4 is the only one the response code splits; the other states come from the table, and one
// that is not there keeps TRN.NOVA.
std::string DeterminaEstadoTransacao(const RegistroAvaliado& r) {
  static const struct {
    int estado;
    const char* texto;
  } kEstados[] = {{1, "ESP.RESP"}, {2, "PENDENTE"}, {5, "CANC.TIM"},  {6, "CANC.PDV"},
                  {33, "PENDCONF"}, {34, "TRCANPDV"}, {35, "PENVIOFF"}, {36, "PRESPHOS"},
                  {37, "NEGAHOST"}, {49, "PENVDEFZ"}, {50, "PHOSTDEZ"}, {51, "DESFAZOK"},
                  {132, "EFET.LOC"}, {133, "CANCPARC"}, {134, "CANC.LOC"}, {135, "CANC.TRN"},
                  {137, "CANC.ELT"}, {148, "EFET.ADM"}, {150, "CANC.ADM"}};
  std::string t = "TRN.NOVA";
  const int estado = r.Estado();
  if (estado == 4) {
    const std::string_view resp = r.Resposta();
    // 011 counts as done only on network 4 and 001 only for function code 34. A stored "11" is
    // therefore EFETUADA on network 4 and NEGADA on network 5.
    const bool efetuada = resp == "000" || resp == "0P1" || resp == "0P8" ||
                          (resp == "011" && r.Rede() == 4) ||
                          (resp == "001" && r.Funcao() == 34);
    t = efetuada ? "EFETUADA" : "NEGADA";
  } else {
    for (const auto& e : kEstados)
      if (e.estado == estado) t = e.texto;
  }
  // The mnemonics above have at most 8 characters, so the result ends in at least one blank; the
  // maximum keeps a longer one from being cut.
  t.resize(std::max<size_t>(t.size(), 9), ' ');
  return t;
}

std::string DeterminaCodigoTransacao(const RegistroAvaliado& r, const EntradaTabelas& e) {
  return Determina(r, e, false);
}

std::string_view CodigoTransacao(const RegistroAvaliado& r, const EntradaTabelas& e) {
  return Determina(r, e, false);
}

std::string DeterminaDescricaoTransacao(const RegistroAvaliado& r, const EntradaTabelas& e) {
  return Determina(r, e, true);
}

std::string_view DescricaoTransacao(const RegistroAvaliado& r, const EntradaTabelas& e) {
  return Determina(r, e, true);
}

// `false` makes network 23 look for 003900, the code that belongs to the 52 texts read here; the
// 53 functions below pass `true` for 003901.
std::string TipoCreditoDiferido(int rede, const std::string& p) {
  return CreditoDiferido(rede, p, false).m52;
}
std::string DescricaoCreditoDiferido(int rede, const std::string& p) {
  return CreditoDiferido(rede, p, false).d52;
}
std::string TipoCreditoDiferido2(int rede, const std::string& p) {
  return CreditoDiferido(rede, p, true).m53;
}
std::string DescricaoCreditoNaoMag(int rede, const std::string& p) {
  return CreditoDiferido(rede, p, true).d53;
}
int ColunaCreditoDiferido(int rede, const std::string& p) {
  return ColunaDiferido(rede, p, "003900");
}
int ColunaCreditoDiferido2(int rede, const std::string& p) {
  return ColunaDiferido(rede, p, "003901");
}
