// The single-company edition's name tables, where they differ from the shared ones.
#include "report/single_company/edicao_dalbro.h"

// The product filter list: the shared one with this edition's spellings, without the
// second "Redecard" and without "CSU Dolmav", and with "Tivit".
const char* const kProdutosFiltroDalbro[134] = {
    "TODOS", "24 Horas", "Ita\xFA", "Bradesco", "Cielo", "Electron", "MasterCard", "Fininvest",
    "RedeCard", "Sodexho", "Multicheque", "Amex", "J.C.B.", "Sollo", "Diners", "PoupCard", "Ticket",
    "Conv\xEAnio", "Top Premium", "RedeBase", "Besc", "CCS", "HiperCard", "Telenet", "Rede Total",
    "Losango", "Resomaq", "BigCard", "Sorocred", "CentralCard", "Senff", "CSU", "Banese",
    "Vale Refei\xE7\xE3o", "CooperCred", "TransCheck", "Banestik", "VA Smart", "Maestro",
    "ValeCard", "PortalCard", "BanPara", "DataTransfer", "Valetik", "GetNet", "Tricard", "TopCard",
    "Check Check", "Sysdata", "Maxicred", "Expansiva", "Sorvan", "Somar", "Aura", "SuperCard",
    "StandBy", "EdmCard", "CredSystem", "CabalBrasil", "Tarvela", "Credicesta", "Cisa", "CardCo",
    "Mirbela", "Platinum", "IBI Priv. Label", "Usecred", "Tnexx", "SigaCred", "HotCard", "BEM",
    "Private Label Bradesco", "Bolmira2", "Workercard", "CrediShop", "Oboe", "Protege",
    "SerasaCartoes", "PanAmericano", "AccorServices", "Siscred", "Foxwin Card", "TCredit", "GCard",
    "ConvCard", "ExpandCards", "CoopeLife", "Qualicard", "SQCF", "ACCREDITO", "OrgCard",
    "MinasCred", "Intellisys", "ComproCard", "Interfarmacia", "Orbitall", "Valecon", "VegasCard",
    "iCards", "FacilCard", "SomarCard", "ValeShop", "Unik", "Tivit", "Finamax", "Banco GE",
    "BanesCard", "Rendavio", "Omnion", "Brisol", "StandBy.Dup", "Starfiche", "UpSight", "GetNetLac",
    "M.A.R.", "Neus", "Sicredi", "GridCard", "AVista", "Algorix", "Sccard", "Seicon", "CompreMax",
    "Libercard", "Policard", "SmartN", "Peela", "FortCard", "Cartesys", "Softnex", "ClubCard",
    "Nutrik", "Citibank", "Elavon",
};

// TabNomesRedes: padded to 18 characters as the shared entries; no names for the
// networks this edition does not read.
const NomeDiferente kNomesRedesDalbro[13] = {
    {4, "VISANET           "},  {23, "CLUB CARD         "}, {33, "Citibank          "},
    {39, "VALE_REFEICAO     "}, {71, "SYSDATA           "}, {199, "SMARTN            "},
    {203, "PEELA             "}, {208, "ELAVON            "}, {20, nullptr},
    {50, nullptr},              {82, nullptr},              {94, nullptr},
    {170, nullptr},
};

// Authorizer names: padded to 11 characters; network 170 is one of the others.
const NomeDiferente kAutorizadoresDalbro[3] = {
    {33, "Citibank   "},
    {45, "CooperCred "},
    {170, nullptr},
};
