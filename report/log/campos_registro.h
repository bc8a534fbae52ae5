// The display texts of the current log record: one text per listing column, each checked
// and edited the way the listing shows it, and the record's validity. A field that breaks
// its rule shows "?" marks; the key fields make the record invalid.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "txlog/registro_log.h"
#include "report/log/tabelas_transacao.h"

// The texts of one record (CP1252). Field names are the listing's.
struct CamposRegistro {
  std::string TextoEmpresa, TextoNsuHost, NsuHostBruto, TextoResposta, TextoCpfCnpj,
      TextoHora, TextoNsuZelto, TextoTerminal, TextoAutorizacao, TextoProcessamento,
      TextoParcelas, TextoValorParcial, TextoDataLancamento, TextoEstabelecimento,
      TextoDocCancelado, NomeAutorizador, NomeProduto, TextoCodigoTransacao, TextoCartao,
      CartaoAlinhado, TextoEstado, TextoValor, TextoTaxaServico, TaxaEmbarque, TextoBit22,
      TextoDescricao, TextoProdutoRendavio, ValorSaqueExtensao;
  int Indicador1 = 0;  // byte 125
  int Indicador2 = 0;  // byte 126
};

// Work of other parts of the listing that the extraction calls (network and product
// names, the network-125 extension record). Empty: names stay empty, indicator 0.
struct GanchosExtracao {
  std::function<void(const RegistroLog&, CamposRegistro&)> DeterminaNomeProduto;
  std::function<int(const RegistroLog&)> IndicadorParcelamento125;
  // The record's brand name when brand names are on and it carries a brand code; "" else.
  // The extraction puts a brand name in the place of the product name.
  std::function<std::string(const RegistroLog&)> NomeBandeira;
  // The edition's fee, instalment and wording rules.
  const PoliticaEdicao* Edicao = &kEdicaoQuorvin;
};

// Fills every text from the record (card field already restored or masked); true when
// the record is valid. An invalid record adds 1 to `qtdeRegistrosInvalidos`.
bool ExtraiCamposRegistro(const RegistroAvaliado& r, CamposRegistro& c,
                          int32_t& qtdeRegistrosInvalidos, const GanchosExtracao& ganchos = {});
void LimpaCamposRegistro(CamposRegistro& c);

// The single extractors: each fills its text(s) and returns whether its field is valid.
bool ExtraiEmpresa(const RegistroLog& r, CamposRegistro& c);
bool ExtraiNsuHost(const RegistroLog& r, CamposRegistro& c);
bool ExtraiCodigoResposta(const RegistroAvaliado& r, CamposRegistro& c);
bool ExtraiCpfCnpj(const RegistroLog& r, CamposRegistro& c);
bool ExtraiHora(const RegistroLog& r, CamposRegistro& c);
bool ExtraiNsuZelto(const RegistroLog& r, CamposRegistro& c);
bool ExtraiTerminal(const RegistroLog& r, CamposRegistro& c);
bool ExtraiCodigoAutorizacao(const RegistroLog& r, CamposRegistro& c);
bool ExtraiCodigoProcessamento(const RegistroLog& r, CamposRegistro& c);
bool ExtraiNumParcelas(const RegistroLog& r, CamposRegistro& c, const PoliticaEdicao& edicao = kEdicaoQuorvin);
bool ExtraiValorParcial(const RegistroLog& r, CamposRegistro& c);
bool ExtraiDataLancamento(const RegistroLog& r, CamposRegistro& c);
bool ExtraiEstabelecimento(const RegistroLog& r, CamposRegistro& c);
bool ExtraiDocCancelado(const RegistroLog& r, CamposRegistro& c);
bool ExtraiIndicadores(const RegistroLog& r, CamposRegistro& c);
bool ExtraiCartao(const RegistroLog& r, CamposRegistro& c);
bool ExtraiValor(const RegistroLog& r, CamposRegistro& c);
bool ExtraiTaxaServico(const RegistroLog& r, CamposRegistro& c, const PoliticaEdicao& edicao = kEdicaoQuorvin);
bool ExtraiBit22(const RegistroLog& r, CamposRegistro& c);
bool ExtraiProdutoRendavio(const RegistroLog& r, CamposRegistro& c);

// Network 5's withdrawal amount: purchase with withdrawal (function 32, processing
// "090000") or its cancellation ("200000") fills ValorSaqueExtensao and gives true.
bool ExtraiTextoCompl(const RegistroLog& r, CamposRegistro& c);
// Empties ValorSaqueExtensao, ExtraiTextoCompl on network 5; always true.
bool VerificaTextoCompl(const RegistroLog& r, CamposRegistro& c);
// Re-extracts TextoDocCancelado; true when one of the first `entradas` documents (the
// edition's count), up to its first NUL and not empty, occurs inside it.
bool EhDocumentoCancelado(const RegistroLog& r, CamposRegistro& c,
                          const std::vector<std::string>& docsCancelados,
                          size_t entradas = kEdicaoQuorvin.documentosCancelados);
// Balance and instalment queries (function codes 29, 39, 170-173).
bool EhConsulta(const RegistroLog& r);
// Cancellation function codes (26, 27, 35, 46, 54, 55, 58, 65, 74, 175, 195).
bool EhCodigoEstorno(int codigoFuncao);
