// What the services read from the files the configuration program and its library write,
// through the services' own readers. The services' headers are included only by the two
// files behind this one (leitores_modulo.cpp, leitores_lanvek.cpp).
#pragma once
#include <string>
#include <vector>

// The Hipercard module's view of a company's settings (the product root of ZELTO_ROOT).
struct VistaModulo {
  std::string estabelecimento;  // LeParametrosEmpresa: 15 characters
  // LeTransacoesHabilitadas: '1' / '0' each
  char creditoVista, capturaTaxa, jurosEmissor, jurosEstab, cancelamento, preAutorizacao,
      codigoSeguranca;
  std::string taxaServico;     // 4 characters
  std::string numeroParcelas;  // 2 characters
  std::vector<std::string> bins;  // LeBins
};
VistaModulo LeVistaModulo(const std::string& empresa, bool multi);

// LeEndRenp of the module: the host address, or "(nada)".
std::string EnderecoHostDoModulo();

// LeComunic of the terminal manager: whether it accepted the file, and its configured
// networks.
struct VistaLanvek {
  bool aceito = false;
  std::vector<int> redes;
};
VistaLanvek LeVistaLanvek();

// A communication file like the demo's: terminal interface, network 51 served by module
// 51, the Hipercard host (network 46) on link 7 with `endereco`, and link 7 of kind 0.
std::string ComunicDemo(const std::string& endereco);
