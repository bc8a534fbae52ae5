/*
 * Turns the network code, function code and card prefix of a log record into the authorizer and
 * product names shown for it, and fills the name lists that go with them. DeterminaNomeProduto
 * drives the naming: the authorizer by code first, then a BIN range, then the rule of the network,
 * with the result left in the CamposRegistro passed in. LeNomeBandeira stands apart and returns a
 * brand name without touching any fields. The edition's policy can replace entries of the fixed
 * tables and the product list. Apart from lists built once on first use, nothing is kept between
 * calls.
 */
#include "report/log/nomes_produto.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>

#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"
#include "report/log/textos.h"

namespace {

// A row of the authorizer table. Its code indexes a 256-entry array without a check, so a new row
// must stay within 0-255. Names with comBrancos set are padded when that array is built, not here:
// "BEM" becomes "BEM" and 8 blanks.
struct NomeRede {
  int rede;
  const char* nome;
  bool comBrancos;  // stored padded to 11 characters, the blanks part of the name
};

// The authorizer of each network code that has one.
constexpr NomeRede kAutorizadores[] = {
    {1, "Tecban", false},
    {2, "Ita\xFA", false},
    {3, "Bradesco", false},
    {4, "Cielo", false},
    {5, "Redecard", false},
    {6, "Amex", false},
    {7, "Sollo", false},
    {10, "Torli de Vask", false},
    {15, "Vorn", false},
    {17, "Ticket (RC)", false},
    {18, "StandBy", false},
    {19, "EdmCard", false},
    {20, "Credicesta", false},
    {22, "RedeBase", false},
    {23, "ClubCard", false},
    {26, "BEM", true},
    {27, "Brusketo", true},
    {30, "Multicheque", false},
    {31, "Ticket Comb", false},
    {32, "Dulkir", true},
    {33, "Citibank", false},
    {35, "Besc", true},
    {36, "CCS", true},
    {37, "Cheque Cash", false},
    {38, "CentralCard", false},
    {39, "V. Refei\xE7\xE3o", false},
    {41, "AccorServices", false},
    {43, "Senff", false},
    {44, "Tokoto", true},
    {45, "CooperCred", false},
    {47, "Sorocred", true},
    {50, "Tarvela", false},
    {51, "HiperCard", false},
    {52, "Tricard", false},
    {54, "Policard", false},
    {58, "CSU", false},
    {59, "Telenet", true},
    {63, "Rede Total", true},
    {65, "Losango", false},
    {68, "Banese", true},
    {69, "Resomaq", true},
    {70, "Sysdata", false},
    {72, "BigCard", true},
    {73, "DataTransfer", false},
    {77, "ValeCard", false},
    {78, "PortalCard", true},
    {79, "BanPara", false},
    {80, "Softnex", false},
    {81, "Supercard", false},
    {82, "GetNet", false},
    {87, "Maxicred", false},
    {89, "Expansiva", false},
    {91, "Sorvan2", false},
    {92, "Somar", false},
    {93, "Aura", false},
    {94, "CabalBrasil", false},
    {95, "CredSystem", false},
    {97, "Cartesys", false},
    {98, "Cisa", false},
    {101, "CardCo", false},
    {102, "Check Check", false},
    {103, "Mirbela", false},
    {104, "Bradesco Prv.Lb", false},
    {105, "Platinum", false},
    {107, "Bolmira2", false},
    {109, "Usecred", false},
    {111, "Tnexx", false},
    {113, "CrediShop", false},
    {115, "IBI Priv. Label", false},
    {116, "Workercard", false},
    {118, "Oboe", false},
    {119, "Protege", false},
    {120, "SerasaCartoes", false},
    {121, "HotCard", false},
    {122, "PanAmericano", false},
    {124, "SigaCred", false},
    {125, "Cielo", false},
    {128, "CoopeLife", false},
    {130, "GCard", false},
    {131, "TCredit", false},
    {132, "Siscred", false},
    {133, "Foxwin Card", false},
    {134, "ConvCard", false},
    {136, "ExpandCards", false},
    {138, "Qualicard", false},
    {141, "SQCF", false},
    {142, "Intellisys", false},
    {144, "ACCREDITO", false},
    {145, "ComproCard", false},
    {146, "OrgCard", false},
    {147, "MinasCred", false},
    {152, "Fortcard", false},
    {155, "Interfarmacia", false},
    {156, "Valecon", false},
    {158, "VegasCard", false},
    {159, "Sccard", false},
    {160, "Orbitall", false},
    {161, "iCards", false},
    {162, "FacilCard", false},
    {163, "Rendavio", false},
    {164, "Finamax", false},
    {165, "Banco GE", false},
    {166, "Unik", false},
    {167, "Tivit", false},
    {169, "BanesCard", false},
    {170, "CSU Dolmav", false},
    {171, "ValeShop", false},
    {172, "SomarCard", false},
    {173, "Omnion", false},
    {174, "Brisol", false},
    {175, "StandBy.Dup", false},
    {178, "Starfiche", false},
    {180, "TopCard", false},
    {181, "GetNetLac", false},
    {182, "UpSight", false},
    {183, "M.A.R.", false},
    {186, "Neus", false},
    {187, "Sicredi", false},
    {191, "GridCard", false},
    {192, "AVista", false},
    {193, "Algorix", false},
    {195, "CompreMax", false},
    {196, "Libercard", false},
    {197, "Seicon", false},
    {199, "SmartN", false},
    {203, "Peela", false},
    {208, "Elavon", false},
};

// A second naming, kept apart from the authorizers because neither the codes nor the spellings
// agree: 8 and 21 are found only here, 10 and 15 only there, and 111 is "TREDENEXX" here but
// "Tnexx" there. The padding to 18 characters is added when the table is loaded.
struct NomeLog {
  int rede;
  const char* nome;
};

// The networks' names as the log files and the per-network listings know them.
constexpr NomeLog kNomesRedes[] = {
    {1, "TECBAN"},
    {2, "ITAU"},
    {3, "BRADESCO"},
    {4, "CIELO"},
    {5, "REDECARD"},
    {6, "AMEX"},
    {7, "SOLLO"},
    {8, "DINNERS"},
    {18, "STANDBY"},
    {19, "EDMCARD"},
    {20, "CREDICESTA"},
    {21, "BANRISUL"},
    {22, "REDEBASE"},
    {23, "CLUBE CARD"},
    {26, "BEM"},
    {29, "SOFTWAY"},
    {30, "MULTICHEQUE"},
    {31, "TICKET_COMBUSTIVEL"},
    {32, "DULKIR"},
    {33, "CITIBANK"},
    {35, "BESC"},
    {38, "CENTRALCARD"},
    {41, "ACCORSERVICES"},
    {43, "SENFF"},
    {44, "TOKORO"},
    {45, "COOPERCRED"},
    {46, "TELCELULAR"},
    {47, "SOROCRED"},
    {50, "TARVELA"},
    {51, "HIPERCARD"},
    {52, "TRICARD"},
    {53, "UNNISA"},
    {54, "POLICARD"},
    {58, "CSU"},
    {59, "TELENET"},
    {63, "RedeTotal"},
    {65, "Losango"},
    {68, "BANESE"},
    {69, "RESOMAQ"},
    {70, "SYSDATA"},
    {72, "BIGCARD"},
    {77, "VALECARD"},
    {78, "PORTALCARD"},
    {79, "BANPARA"},
    {80, "SOFTNEX"},
    {81, "SUPERCARD"},
    {82, "GETNET"},
    {87, "MAXICRED"},
    {89, "EXPANSIVA"},
    {91, "SORVAN"},
    {92, "SOMAR"},
    {93, "AURA"},
    {94, "CABAL"},
    {95, "CREDSYSTEM"},
    {97, "CARTESYS"},
    {98, "CISA"},
    {101, "CARDCO"},
    {103, "MIRBELA"},
    {105, "PLATINUM"},
    {107, "BOLMIRA2"},
    {109, "USECRED"},
    {111, "TREDENEXX"},
    {113, "CREDISHOP"},
    {115, "IBI"},
    {116, "WORKERCARD"},
    {118, "OBOE"},
    {119, "PROTEGE"},
    {120, "SERASACARTOES"},
    {121, "HOTCARD"},
    {122, "PANAMERICANO"},
    {124, "SIGACRED"},
    {125, "CIELO"},
    {128, "COOPELIFE"},
    {130, "GCARD"},
    {131, "TCREDIT"},
    {132, "SISCRED"},
    {133, "FOXWINCARD"},
    {134, "CONVCARD"},
    {136, "EXPANDCARDS"},
    {138, "QUALICARD"},
    {141, "SQCF"},
    {142, "Intellisys"},
    {144, "ACCREDITO"},
    {145, "COMPROCARD"},
    {146, "OrgCard"},
    {147, "MinasCred"},
    {152, "Fortcard"},
    {155, "Interfarmacia"},
    {156, "Valecon"},
    {158, "VegasCard"},
    {159, "Sccard"},
    {160, "Orbitall"},
    {161, "iCards"},
    {162, "FacilCard"},
    {163, "Rendavio"},
    {164, "Finamax"},
    {165, "BANCO GE"},
    {166, "Unik"},
    {167, "Tivit"},
    {169, "BanesCard"},
    {170, "CSU DOLMAV"},
    {171, "ValeShop"},
    {172, "SomarCard"},
    {173, "Omnion"},
    {174, "Brisol"},
    {175, "StandBy.Dup"},
    {178, "Starfiche"},
    {180, "TopCard"},
    {181, "GetNetLac"},
    {182, "UpSight"},
    {183, "M.A.R."},
    {186, "Neus"},
    {187, "Sicredi"},
    {191, "GridCard"},
    {192, "AVista"},
    {193, "Algorix"},
    {195, "CompreMax"},
    {196, "Libercard"},
    {197, "Seicon"},
    {199, "SmartN"},
    {203, "Peela"},
    {208, "Elavon"},
};

// Networks whose entry holds only blanks.
constexpr int kRedesEmBranco[] = {123, 168, 179, 188, 189, 190, 194, 198};

// Pads only and never cuts: a name already at the width or longer comes back whole, so the width
// is a minimum.
std::string Completa(std::string s, size_t largura) {
  if (s.size() < largura) s.resize(largura, ' ');
  return s;
}

int Funcao(const RegistroLog& r) { return r.Byte(kCampoCodigoFuncao); }
// The function code's high four bits pick the group: 48-63 is 0x30-0x3F and debit's 32-47 is
// 0x20-0x2F. The two cannot overlap, so the order in which callers test them does not matter.
bool Credito(int f) { return f >= 48 && f <= 63; }
bool Debito(int f) { return f >= 32 && f <= 47; }
std::string Cartao(const RegistroLog& r) { return r.Texto(kCampoCartao); }
// Compares bytes, letter case included. A text shorter than the prefix fails on the size test, so
// an empty card matches none of the prefixes used below.
bool Comeca(const std::string& texto, std::string_view prefixo) {
  return texto.size() >= prefixo.size() && texto.compare(0, prefixo.size(), prefixo) == 0;
}

// A [NomeBandeira] key names a brand code only when it is wholly a decimal number.
bool CodigoDecimal(const std::string& chave, unsigned& codigo) {
  // Leading zeros are accepted, so "007" and "7" both give 7. On a false return `codigo` may hold
  // a partial number, or nothing at all if the key was refused here, so callers must test the
  // result before reading it.
  if (chave.empty() || !SoDigitos(chave)) return false;
  codigo = 0;
  for (char ch : chave) {
    codigo = codigo * 10 + static_cast<unsigned>(ch - '0');
    // Testing after each digit also keeps the arithmetic in range: the value is at most 65535
    // before the next multiplication, so it cannot pass 655359. "65535" is accepted, while "65536"
    // stops at its last digit.
    if (codigo > 0xFFFF) return false;  // no 16-bit code
  }
  return true;
}

}  // namespace

std::string NomeAutorizadorPorRede(int rede, const PoliticaEdicao& edicao) {
  static constexpr char kOutros[] = "OUTROS     ";
  // This bound guards the array index at the end. It also comes before the edition's list, so an
  // edition entry for code 256 or above has no effect here.
  if (rede < 0 || rede >= 256) return kOutros;
  // The edition's entry wins over the fixed table, and the first one with the code decides. A null
  // name is a deliberate answer too: it turns the network into "OUTROS" instead of falling back to
  // the table.
  for (const NomeDiferente& n : edicao.autorizadores)
    if (n.indice == rede) return n.nome != nullptr ? n.nome : kOutros;
  // Every record asks: one look-up by code.
  static const std::array<std::string, 256> kPorCodigo = [] {
    std::array<std::string, 256> t;
    // Filling with "OUTROS" first gives every unlisted code its answer, so the look-up needs no
    // test for a missing name.
    t.fill(kOutros);
    for (const NomeRede& n : kAutorizadores)
      t[static_cast<size_t>(n.rede)] = n.comBrancos ? Completa(n.nome, 11) : std::string(n.nome);
    return t;
  }();
  return kPorCodigo[static_cast<size_t>(rede)];
}

// The order of the passes matters: everything is cleared, the fixed names go in, then the blank
// entries, and the edition comes last so that it can replace either. A null edition name empties
// the entry, which is not the same as the 18 blanks of kRedesEmBranco: one has size 0, the other
// 18. Entry 0 stays empty, since no pass writes it.
void InicializaTabProdutos(std::array<std::string, 1000>& tab, const PoliticaEdicao& edicao) {
  for (std::string& s : tab) s.clear();
  for (const NomeLog& n : kNomesRedes) tab[static_cast<size_t>(n.rede)] = Completa(n.nome, 18);
  for (int n : kRedesEmBranco) tab[static_cast<size_t>(n)] = std::string(18, ' ');
  for (const NomeDiferente& n : edicao.nomesRedes)
    if (n.indice > 0 && n.indice < static_cast<int>(tab.size()))
      tab[static_cast<size_t>(n.indice)] = n.nome != nullptr ? Completa(n.nome, 18) : std::string();
}

// Built on the first call and shared afterwards, so the reference stays valid for the callers. The
// order here is not the display order, because Carrega_produtos sorts after copying.
const std::vector<std::string>& ListaProdutos() {
  static const std::vector<std::string> kLista = {
      "TODOS", "24 Horas", "Ita\xFA", "Bradesco", "Cielo", "Electron", "MasterCard", "Fininvest",
      "RedeCard", "Sodexho", "Multicheque", "Redecard", "Amex", "J.C.B.", "Sollo", "Diners",
      "PoupCard", "Ticket", "Conv\xEAnio", "Top Premium", "RedeBase", "Besc", "CCS", "HiperCard",
      "Telenet", "Rede Total", "Losango", "Resomaq", "BigCard", "Sorocred", "CentralCard", "Senff",
      "CSU", "Banese", "Vale Refei\xE7\xE3o", "CooperCred", "TransCheck", "Banestik", "VA Smart",
      "Maestro", "ValeCard", "PortalCard", "BanPara", "DataTransfer", "Valetik", "GetNet",
      "Tricard", "TopCard", "Check Check", "Sysdata", "Maxicred", "Expansiva", "Sorvan", "Somar",
      "Aura", "SuperCard", "StandBy", "EdmCard", "CredSystem", "CabalBrasil", "Tarvela",
      "Credicesta", "Cisa", "CardCo", "Mirbela", "Platinum", "IBI Priv. Label", "Usecred", "Tnexx",
      "SigaCred", "HotCard", "BEM", "Private Label Bradesco", "Bolmira2", "Workercard", "CrediShop",
      "Oboe", "Protege", "SerasaCartoes", "PanAmericano", "AccorServices", "Siscred", "Foxwin Card",
      "TCredit", "GCard", "ConvCard", "ExpandCards", "CoopeLife", "Qualicard", "SQCF", "ACCREDITO",
      "OrgCard", "MinasCred", "Intellisys", "ComproCard", "Interfarmacia", "Orbitall", "Valecon",
      "VegasCard", "Icards", "FacilCard", "SomarCard", "ValeShop", "Unik", "Finamax", "Banco Ge",
      "BanesCard", "CSU Dolmav", "Rendavio", "Omnion", "Brisol", "StandBy.Dup", "Starfiche",
      "UpSight", "GetNetLac", "M.A.R.", "Neus", "Sicredi", "GridCard", "AVista", "Algorix",
      "Sccard", "Seicon", "CompreMax", "Libercard", "Policard", "SmartN", "Peela", "Fortcard",
      "Cartesys", "Softnex", "ClubCard", "Nutrik", "Citibank", "Elavon",
  };
  return kLista;
}

namespace {

// Letter case is ignored in the order, and the stable sort leaves names that differ only by case
// in the sequence they were added.
void OrdenaItens(std::vector<std::string>& itens) {
  std::stable_sort(itens.begin(), itens.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  });
}

}  // namespace

void Carrega_produtos(std::vector<std::string>& itens, const PoliticaEdicao& edicao) {
  // An edition's list replaces the built-in one whole; the two are not merged. Either way the
  // names are appended to what `itens` already holds, without a check for duplicates, so a caller
  // that reloads the combo must empty it first.
  if (edicao.produtosFiltro.empty()) {
    const std::vector<std::string>& lista = ListaProdutos();
    itens.insert(itens.end(), lista.begin(), lista.end());
  } else {
    itens.insert(itens.end(), edicao.produtosFiltro.begin(), edicao.produtosFiltro.end());
  }
  OrdenaItens(itens);
}

void AcrescentaProdutoCombo(std::vector<std::string>& itens, const std::string& nome) {
  // Only the comparison is trimmed; the name is stored with its blanks. With "Amex" in the list,
  // "Amex       " adds nothing, while "AMEX" becomes a second item because case counts here,
  // although it does not in the sort.
  const std::string aparado = Apara(nome);
  for (const std::string& i : itens)
    if (Apara(i) == aparado) return;
  itens.push_back(nome);
  OrdenaItens(itens);
}

std::string LeNomeBandeira(const std::string& diretorioConfig, const RegistroLog& r) {
  // The record's own mark is tested before the file, so a record without a brand code costs no
  // disk access.
  if (r.Byte(kCampoMarcaBandeira) != '#') return "";
  const CaminhoResolvido ini(ResolveAbaixo(diretorioConfig, "Bandeiras.ini"));
  if (ExisteArquivo(ini) == 0) return "";
  if (PerfilLeString(ini, "Geral", "HabilitaBandeira", "") != "1") return "";
  // The low byte comes first: bytes 0x34 and 0x12 give 0x1234, which is 4660. The second byte is
  // read straight from the record, one past the field's offset.
  const unsigned codigo = r.Byte(kCampoCodigoBandeira) |
                          (static_cast<unsigned>(r.Bytes()[kCampoCodigoBandeira.offset + 1]) << 8);
  std::string nome;
  std::vector<std::string> vistas;
  // Two rules meet in this loop. A key repeated with the same text counts only once, by its first
  // line, while different texts for the same number are separate keys and the later one wins. For
  // code 7, the lines "7=A", "7=B" and "007=C" give "C"; without the third they give "A".
  for (const LinhaChave& linha : PerfilLeLinhasSecao(ini, "NomeBandeira")) {
    // A repeated key reads as its first line, as the profile reader reads it.
    const bool repetida = std::any_of(vistas.begin(), vistas.end(), [&](const std::string& v) {
      return strcasecmp(v.c_str(), linha.chave.c_str()) == 0;
    });
    if (repetida) continue;
    // Noted before the value is looked at, so a first line with an empty value still hides later
    // lines with the same key.
    vistas.push_back(linha.chave);
    unsigned c;
    if (CodigoDecimal(linha.chave, c) && c == codigo && !linha.valor.empty()) nome = linha.valor;
  }
  return nome;
}

void LeNomeCartaoCsu(const std::string& diretorioConfig, CamposRegistro& c) {
  const CaminhoResolvido ini(ResolveAbaixo(diretorioConfig, "CSU.INI"));
  // Leaves the name untouched when there is no file, so the caller must have set one already, as
  // NomeAutorizadorCsu does.
  if (ExisteArquivo(ini) == 0) return;
  // Byte by byte: a locale's upper case would change the CP1252 letters.
  c.NomeAutorizador = MaiusculasAscii(PerfilLeString(ini, "NomeCartao", "Nome", "CSU"));
}

// The card prefix alone is not enough for some products: 530219 counts only with a credit function
// and 600818 only with a debit one. A 530219 card with function 33 therefore falls through to
// "Bco24Horas ". The authorizer is overwritten too, whatever the edition's table gave.
void NomeAutorizadorTecban(const RegistroLog& r, CamposRegistro& c) {
  const std::string cartao = Cartao(r);
  const int f = Funcao(r);
  c.NomeAutorizador = "Tecban ";
  if (Comeca(cartao, "530219") && Credito(f))
    c.NomeProduto = "Banestik   ";
  else if (Comeca(cartao, "603389"))
    c.NomeProduto = "TransCheck ";
  else if ((Comeca(cartao, "34") || Comeca(cartao, "37")) && Credito(f))
    c.NomeProduto = "Amex       ";
  else if (Comeca(cartao, "603316") || (Comeca(cartao, "600818") && Debito(f)))
    c.NomeProduto = "V.Refei\xE7\xE3o";
  else
    c.NomeProduto = "Bco24Horas ";
}

void NomeAutorizadorBradesco(const RegistroLog& r, CamposRegistro& c) {
  const std::string cartao = Cartao(r);
  c.NomeAutorizador = "Bradesco   ";
  // The ninth card character decides between the two names, and the size test before it keeps the
  // index inside the text. A debit card beginning 4237 whose ninth character is "1" becomes
  // "PoupCard   "; with "0" there, or with fewer than 9 characters, it stays "Bradesco   ".
  if (Debito(Funcao(r)) && (Comeca(cartao, "4237") || Comeca(cartao, "5237")) && cartao.size() >= 9 &&
      cartao[8] != '0')
    c.NomeAutorizador = "PoupCard   ";
}

void NomeProdutoRede4(const RegistroLog& r, CamposRegistro& c) {
  const std::string cartao = Cartao(r);
  const int f = Funcao(r);
  // Both names are set before any test, so a record without a card leaves with them. The branches
  // below change only the product; the authorizer stays "Cielo    " in each case.
  c.NomeProduto = c.NomeAutorizador = "Cielo    ";
  if (cartao.empty()) return;
  if (Debito(f)) {
    if (Comeca(cartao, "499904"))
      c.NomeProduto = "Valetik";
    else if (Comeca(cartao, "402587") || Comeca(cartao, "402588"))
      c.NomeProduto = "Visa Vale";
    else
      c.NomeProduto = "Electron";
  } else if (Credito(f) || (f >= 16 && f <= 31)) {
    // Functions 16-31 share the credit prefixes. No two of these prefixes can match the same card,
    // so their order is free; one that overlaps, such as a plain "3", would have to come after 35,
    // 37 and 38.
    if (Comeca(cartao, "4"))
      c.NomeProduto = "Cielo";
    else if (Comeca(cartao, "9"))
      c.NomeProduto = "Fininvest";
    else if (Comeca(cartao, "37"))
      c.NomeProduto = "Amex       ";
    else if (Comeca(cartao, "35"))
      c.NomeProduto = "J.C.B.";
    else if (Comeca(cartao, "6"))
      c.NomeProduto = "PRV Label";
    else if (Comeca(cartao, "38"))
      c.NomeProduto = "HiperCard  ";
    else
      c.NomeProduto = "Cielo";
  } else {
    c.NomeProduto = "Cielo    ";
  }
}

void NomeProdutoRede10(const RegistroLog& r, CamposRegistro& c) {
  // The product leaves this default only for a credit function on a record that has a card.
  c.NomeAutorizador = c.NomeProduto = "Torli Vask ";
  if (!Cartao(r).empty() && Credito(Funcao(r))) c.NomeProduto = "SpecialCard";
}

void NomeAutorizadorCsu(const std::string& diretorioConfig, CamposRegistro& c) {
  // The network's own name until CSU.INI names the card otherwise, whatever name the
  // edition's authorizer table gave the network.
  c.NomeAutorizador = "CSU";
  LeNomeCartaoCsu(diretorioConfig, c);
}

// Must see the authorizer's name first, because the default branch and the BIN path both rely on
// it being set. A BIN match returns at once: the rules of networks 1, 3, 4, 10 and 58, which also
// rewrite the authorizer, do not run, and neither does the VISA adjustment at the end.
void DeterminaNomeProduto(const RegistroLog& r, CamposRegistro& c, const TabelaRedesBins& bins,
                          LeitorExtensoes& extensoes, const std::string& diretorioConfig) {
  c.NomeAutorizador = NomeAutorizadorPorRede(r.Rede(), bins.Politica());
  // A BIN range of RELZELTO.INI names the product as the operator wrote it.
  if (bins.ProcuraBinRede(r, c)) return;
  const int f = Funcao(r);
  // For functions 1 and 2, networks 5, 125 and 181 take a fixed product name and their extension
  // reader is not asked.
  const bool abreFecha = f == 1 || f == 2;
  switch (r.Rede()) {
    case 1: NomeAutorizadorTecban(r, c); break;
    case 3:
      NomeAutorizadorBradesco(r, c);
      // Copied after the rule has run, so a "PoupCard   " authorizer is carried into the product
      // as well. Network 58 depends on the same order for the name from CSU.INI.
      c.NomeProduto = c.NomeAutorizador;
      break;
    case 4: NomeProdutoRede4(r, c); break;
    case 5: c.NomeProduto = abreFecha ? "REDECARD" : extensoes.NomeProdutoExt005(r); break;
    case 10: NomeProdutoRede10(r, c); break;
    case 58:
      NomeAutorizadorCsu(diretorioConfig, c);
      c.NomeProduto = c.NomeAutorizador;
      break;
    case 125: c.NomeProduto = abreFecha ? "Cielo" : extensoes.NomeProdutoExt125(r, c); break;
    case 181: c.NomeProduto = abreFecha ? "GetNetLac" : extensoes.NomeProdutoExt181(r); break;
    default: c.NomeProduto = c.NomeAutorizador; break;
  }
  // Case matters: "VISA ELE" qualifies, while the "Visa Vale" of network 4 is left alone. A
  // product shorter than four characters just fails to match.
  if (c.NomeProduto.compare(0, 4, "VISA") == 0) {
    // The blanks are removed from a copy, so a VISA product that is not Electron keeps its own
    // spacing.
    std::string semBrancos = c.NomeProduto;
    RemoveBrancos(semBrancos);
    if (semBrancos.compare(0, 7, "VISAELE") == 0) c.NomeProduto = "VISA ELECTRON";
  }
}
