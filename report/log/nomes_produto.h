// The two names the listing shows for a log record, which carries only a network code:
// the authorizer (COL_AUTORIZ) and the product (COL_NOMEPROD). The product comes, in this
// order, from the BIN table of RELZELTO.INI, from the network's extension file or its
// card-prefix rule, or is the authorizer's name; Bandeiras.ini may then rename it by the
// record's brand code. Also the program's fixed name tables: authorizer by network code,
// the network names the log files and the network combo know, the product filter list.
//
// Texts are CP1252 bytes. Names keep the trailing blanks of their tables; whoever
// compares them trims them.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "txlog/registro_log.h"
#include "report/log/campos_registro.h"
#include "report/log/extensoes.h"
#include "report/log/tab_redes.h"

// The authorizer name of a network code: its table name (as the edition names it),
// "OUTROS" and 5 blanks for the codes the table does not list.
std::string NomeAutorizadorPorRede(int rede, const PoliticaEdicao& edicao = kEdicaoQuorvin);

// TabNomesRedes: entry n (1-999) is network n's name padded with blanks to 18
// characters (as the edition names it); networks without a name have an empty entry.
void InicializaTabProdutos(std::array<std::string, 1000>& tabNomesRedes,
                           const PoliticaEdicao& edicao = kEdicaoQuorvin);

// The product filter list, in the order it is added to the combo.
const std::vector<std::string>& ListaProdutos();
// Adds the edition's product filter list to the combo's items (kept sorted).
void Carrega_produtos(std::vector<std::string>& itens, const PoliticaEdicao& edicao = kEdicaoQuorvin);
// Adds `nome` (as it is) unless an item is equal to it, both trimmed, with letter case;
// the items stay sorted as the combo sorts them.
void AcrescentaProdutoCombo(std::vector<std::string>& itens, const std::string& nome);

// The brand name of Bandeiras.ini in `diretorioConfig` for a record whose byte 9 is "#"
// and whose bytes 10-11 hold the brand code (16 bits little-endian); "" when the file is
// missing, [Geral] HabilitaBandeira is not exactly "1", the record carries no code, or no
// wholly decimal key of [NomeBandeira] names that code with a non-empty value (the last
// such key in the file wins).
std::string LeNomeBandeira(const std::string& diretorioConfig, const RegistroLog& r);
// With CSU.INI in `diretorioConfig`: c.NomeAutorizador := [NomeCartao] Nome (default
// "CSU"), its letters a-z upper-cased. Without the file the name stays as it is.
void LeNomeCartaoCsu(const std::string& diretorioConfig, CamposRegistro& c);

// The naming rules by card prefix and function code (card text of the record buffer up
// to its first NUL; credit = function 48-63, debit = 32-47).
void NomeAutorizadorTecban(const RegistroLog& r, CamposRegistro& c);    // network 1
void NomeAutorizadorBradesco(const RegistroLog& r, CamposRegistro& c);  // network 3
void NomeProdutoRede4(const RegistroLog& r, CamposRegistro& c);         // network 4
void NomeProdutoRede10(const RegistroLog& r, CamposRegistro& c);        // network 10
void NomeAutorizadorCsu(const std::string& diretorioConfig, CamposRegistro& c);  // network 58

// Sets c.NomeAutorizador and c.NomeProduto of the record. A card matching a BIN range
// of its network keeps the range's name as it stands; otherwise the name given by the
// network's rule, where a product beginning "VISA" that reads "VISAELE..." without
// blanks becomes "VISA ELECTRON".
void DeterminaNomeProduto(const RegistroLog& r, CamposRegistro& c, const TabelaRedesBins& bins,
                          LeitorExtensoes& extensoes, const std::string& diretorioConfig);
