// The words of a log record: state mnemonic, function-code mnemonic, transaction
// description and the 3-character response code. The tables are fixed; the same
// function code is named differently by network, processing code, card entry mode or
// chip flag. Texts are CP1252.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "txlog/registro_log.h"
#include "report/log/politica_edicao.h"

// What the tables read besides the record itself.
struct EntradaTabelas {
  std::string textoParcelas;         // as ExtraiNumParcelas left it ("", "03", "??")
  int indicadorParcelamento125 = 0;  // from the record's network-125 extension (0: none)
  const PoliticaEdicao* edicao = &kEdicaoQuorvin;  // whose wording of the first purchases
};

// Network 125: the 3 stored characters; elsewhere "0" + the 2 stored ones; "" when none.
std::string ObtemCodigoResposta(const RegistroLog& r);

// A record with what the tables and the classifiers ask of it worked out once: function
// code, state, network, processing code, entry mode and response code (as
// ObtemCodigoResposta gives it). Made from the record wherever one is expected; the
// record loop makes one per record and hands it to every classifier. The texts are views
// of the record's bytes (and of the response kept here): the record must outlive it, and
// Reavalia must follow a change of the record.
class RegistroAvaliado {
 public:
  RegistroAvaliado(const RegistroLog& registro) : registro_(registro) { Reavalia(); }  // NOLINT: implicit
  RegistroAvaliado(const RegistroAvaliado&) = delete;
  RegistroAvaliado& operator=(const RegistroAvaliado&) = delete;
  void Reavalia();

  const RegistroLog& Registro() const { return registro_; }
  uint8_t Funcao() const { return funcao_; }
  uint8_t Estado() const { return estado_; }
  uint8_t Rede() const { return rede_; }
  uint8_t Byte(CampoLog c) const { return registro_.Byte(c); }
  std::string Texto(CampoLog c) const { return registro_.Texto(c); }
  std::string_view Processamento() const { return processamento_; }
  std::string_view Modo() const { return modo_; }
  std::string_view Resposta() const { return {resposta_, tamResposta_}; }

 private:
  const RegistroLog& registro_;
  uint8_t funcao_ = 0, estado_ = 0, rede_ = 0;
  std::string_view processamento_, modo_;
  char resposta_[3] = {};
  uint8_t tamResposta_ = 0;
};

// The field's text up to its first NUL, as a view of the record's bytes.
std::string_view VistaTexto(const RegistroLog& r, CampoLog c);

// The state mnemonic padded with blanks to 9 characters.
std::string DeterminaEstadoTransacao(const RegistroAvaliado& r);
std::string DeterminaCodigoTransacao(const RegistroAvaliado& r, const EntradaTabelas& e);
std::string DeterminaDescricaoTransacao(const RegistroAvaliado& r, const EntradaTabelas& e);
// The mnemonic and the description as the two above give them, without making texts.
std::string_view CodigoTransacao(const RegistroAvaliado& r, const EntradaTabelas& e);
std::string_view DescricaoTransacao(const RegistroAvaliado& r, const EntradaTabelas& e);

// Deferred credit purchases (function codes 52 and 53) by network and processing code.
std::string TipoCreditoDiferido(int rede, const std::string& processamento);
std::string TipoCreditoDiferido2(int rede, const std::string& processamento);
std::string DescricaoCreditoDiferido(int rede, const std::string& processamento);
std::string DescricaoCreditoNaoMag(int rede, const std::string& processamento);
// Their column of the sales summary: 22 on networks 4 and 125; 18 on network 23 with its
// pre-dated processing code; 6 on every other network and also on network 23 with any
// other processing code (those are prorata purchases like any other network's).
int ColunaCreditoDiferido(int rede, const std::string& processamento);
int ColunaCreditoDiferido2(int rede, const std::string& processamento);
