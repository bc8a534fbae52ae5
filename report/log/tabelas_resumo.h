// The tables a listing keeps about the companies and terminals it meets: the company/PDV
// table, whose new entries get the sales summary's blocks; the terminals behind the PDV
// combo; the summary keys with their counters of cheque and AVS queries and of function
// code 192 ("Troco Premiado"). The listing driver clears them, the record loop fills them,
// the summary print-out reads them.
//
// Limits come from the edition. A company (or company and terminal) met once the table is
// full is refused and counted, never written over the last entry, so no block's figures
// are lost to another company. Counters exist for every key, however many keys a listing
// meets. Amounts are summed as digit texts: an empty amount is 0, nothing is cut.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "report/log/campos_registro.h"
#include "report/log/politica_edicao.h"
#include "report/log/resumo_dados.h"
#include "report/log/tabelas_transacao.h"

class TabelasResumo {
 public:
  explicit TabelasResumo(const PoliticaEdicao& politica = kEdicaoQuorvin);

  // --- company/PDV table -------------------------------------------------------------
  // Entry n (1..) is TabEmpresasPdv[n - 1]: the company code, followed by the terminal
  // code when the listing goes by PDV.
  std::vector<std::string> TabEmpresasPdv;
  bool ExcedeuEmpresas = false;  // the table is full: the summary menu item refuses
  // Next free entry number (1 = empty table); every entry below it is in use.
  int32_t ProxEmpresaPdv() const { return static_cast<int32_t>(TabEmpresasPdv.size()) + 1; }
  // Entries met once the table was full, left out of the table and of the summary.
  int64_t EntradasRecusadas() const { return recusadas_; }

  // Notes the record's entry key (ChaveResumo: company, and terminal with "PDV" ticked); a
  // company text that is not valid is not noted. A new entry of a summary pass (`passeResumo`) gets its block in
  // `resumo.blocos`, at the entry's index. Returns the entry number, 0 when none.
  int32_t CarregaTabEmpresas(const CamposRegistro& c, const ClassificaResumo& classifica, bool passeResumo,
                             ResumoVendas& resumo);
  // Frees the summary blocks once they are printed.
  static void libera_tb_resuvendas(ResumoVendas& resumo);
  void ZeraTabEmpresasPdv();

  // --- PDV table ---------------------------------------------------------------------
  // Entry n (1..) is TabPdv[n - 1].
  std::vector<std::string> TabPdv;
  bool TabPdvCheia = false;
  // Next free entry number; it stays at the last entry once the table is full, so the
  // PDV combo, which offers the entries below it, shows one terminal fewer than noted.
  int32_t ProxPdv = 1;
  // Notes a terminal text that is valid and new, while the table has room.
  void CarregaTabPDV(std::string_view terminal);
  void ZeraTabPdv();

  // --- summary keys and their counters ---------------------------------------------
  // Keys in the order first met; Contadores[i] belongs to TabChavesResumo[i].
  std::vector<std::string> TabChavesResumo;
  std::vector<ContadoresChave> Contadores;
  int32_t ChaveResumoAtual = -1;  // index of the current record's key
  bool ConsultaChequeSemValor = false;

  // Index of the key, inserted at the end when new.
  int32_t IncluiChaveResumo(const std::string& chave);
  // Index of a key met in the listing, -1 when it was not.
  int32_t ProcuraChaveResumo(const std::string& chave) const;
  // The counters of a key; all zero for a key never met.
  const ContadoresChave& ContadoresDaChave(const std::string& chave) const;
  void ZeraTabChavesResumo();

  // Counts the current query record (function code 112, cheque; 22, AVS) under
  // ChaveResumoAtual.
  void ContaConsultas(const RegistroAvaliado& r);
  // Counts the record under ChaveResumoAtual when it concerns function code 192.
  void ContaTrocoPremiado(const RegistroAvaliado& r);

  void ZeraValoresConsultaCheque();
  void ZeraContadoresConsulta();
  void ZeraValoresTroco();
  void ZeraQtdesTroco();
  void ZeraValoresTrocoPendente();
  void ZeraQtdesTrocoPendente();

  const PoliticaEdicao& Politica() const { return politica_; }

 private:
  ContadoresChave* ContadoresAtuais();
  PoliticaEdicao politica_;
  std::unordered_map<std::string, int32_t> indiceEmpresas_, indiceChaves_;
  int64_t recusadas_ = 0;
};
