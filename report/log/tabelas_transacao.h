// The words of a log record: state mnemonic, function-code mnemonic, transaction
// description and the 3-character response code. The tables are fixed; the same
// function code is named differently by network, processing code, card entry mode or
// chip flag. Texts are CP1252.
#pragma once
#include <string>

#include "txlog/registro_log.h"

// What the tables read besides the record itself.
struct EntradaTabelas {
  std::string textoParcelas;         // as ExtraiNumParcelas left it ("", "03", "??")
  int indicadorParcelamento125 = 0;  // from the record's network-125 extension (0: none)
};

// Network 125: the 3 stored characters; elsewhere "0" + the 2 stored ones; "" when none.
std::string ObtemCodigoResposta(const RegistroLog& r);
// The state mnemonic padded with blanks to 9 characters.
std::string DeterminaEstadoTransacao(const RegistroLog& r);
std::string DeterminaCodigoTransacao(const RegistroLog& r, const EntradaTabelas& e);
std::string DeterminaDescricaoTransacao(const RegistroLog& r, const EntradaTabelas& e);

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
