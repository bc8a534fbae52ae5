// The module's settings of a company: its parameter block and the readers that fill it.
//
// Every file the module reads settings from, and where each value goes (paths from the
// product root; "../config/" of the working directory names the same directory):
//
//   file                                  section / key                     default  goes to
//   config\zeltocfg.ini                   Config  TipoConfZelto             ""       multi-company switch
//                                         Config  HabilitaTicketReduzido    -1       block 6-9 (second choice)
//                                         Geral   LiberaBloqueioCodigo03    0        block 4
//                                         HorarioGMT PermiteHorarioGMT, TimeZone 0   log engine
//   config\hipercard.ini (general)        Ticket  MascaraCartao             1        receipts
//                                         Geral   Bins                      ""       BIN list (LeBins)
//                                         Geral   LiberaBloqueioTrnDuplicada 0       block 5
//                                         <company> HabilitaTicketReduzido  -1       block 6-9 (first choice)
//                                         Credito <switches below>                   block 26-38 (fallback)
//   company's settings file (below)       Credito CodigoMoeda, NumeroParcelas,
//                                                 TaxaServico               0        block 0, 1, 2-3
//                                         Geral   CodigoEstabelecimento     "0"x15   block 10-24
//                                         Geral   HabilitaTicketReduzido    0        block 6-9 (last choice)
//   config\empresas\<company>\hipercard.ini  Credito <switches>  (multi-company only) block 26-38 (first)
//   config\empresas\<company>\Zelto.ini, else config\Zelto.ini
//                                         Servicos EnviaServicoU            "NAO"    the company's 'U' flag
//   config\comunic.cnf                    records of network 46                      host address (LeEndRenp)
//   config\<company>.cnf                  ConfEmpresa, 688 bytes                     the company's entry
//   config\ConfLog.ini, config\Geral.001  log settings                               log engine (txlog)
//
// The company's settings file: on a company load, the company's own hipercard.ini with
// the multi-company switch on, else the general one (ArquivoParametrosEmpresa); on a
// reload, the company's own file whenever it exists, else the general one read as
// company "00000000" (ArquivoParametrosRecarga).
//
// None of these values is a secret, and none is written to the audit, monitor or
// console. Company codes become file names only after CodigoEmpresaValido.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hipercard_module/config/empresa_corrente.h"

// The company's parameter block. Bytes 0-25 come from the company's settings file
// (LeParametrosEmpresa); the enabled-transaction switches from LeTransacoesHabilitadas,
// and stay zero bytes until it ran.
struct ParametrosEmpresa {
  uint8_t codigoMoeda = 0;                 // [Credito] CodigoMoeda
  uint8_t numeroParcelas = 0;              // [Credito] NumeroParcelas
  uint16_t taxaServico = 0;                // [Credito] TaxaServico
  uint8_t liberaBloqueioCodigo03 = 0;      // [Geral] of zeltocfg.ini
  uint8_t liberaBloqueioTrnDuplicada = 0;  // [Geral] of the general hipercard.ini
  int32_t habilitaTicketReduzido = 0;
  std::string codigoEstabelecimento = std::string(kTamEstabelecimento, '0');  // 15 chars

  // Enabled-transaction switches, as characters ('1'/'0', digits).
  char capturaTaxaDeServico = 0;
  std::array<char, 4> taxaServicoTexto{};
  std::array<char, 2> numeroParcelasTexto{};
  char creditoVista = 0;
  char parceladoJurosEstabelecimento = 0;
  char parceladoJurosEmissor = 0;
  char cancelamento = 0;
  char preAutorizacao = 0;
  char capturaCodigoSeguranca = 0;
};

// Offsets of the enabled-transaction switches in the stored block.
inline constexpr size_t kParamCapturaTaxaDeServico = 26;
inline constexpr size_t kParamTaxaServicoTexto = 27;     // 4 characters
inline constexpr size_t kParamNumeroParcelasTexto = 31;  // 2 characters
inline constexpr size_t kParamCreditoVista = 33;
inline constexpr size_t kParamParceladoJurosEstabelecimento = 34;
inline constexpr size_t kParamParceladoJurosEmissor = 35;
inline constexpr size_t kParamCancelamento = 36;
inline constexpr size_t kParamPreAutorizacao = 37;
inline constexpr size_t kParamCapturaCodigoSeguranca = 38;

// The 39-byte parameter block in its stored layout (the one EmpresaCorrente reads):
// 0 CodigoMoeda, 1 NumeroParcelas, 2-3 TaxaServico (u16), 4 LiberaBloqueioCodigo03,
// 5 LiberaBloqueioTrnDuplicada, 6-9 HabilitaTicketReduzido (i32), 10-24 establishment
// code, 25 NUL, 26 CapturaTaxaDeServico, 27-30 TaxaServico, 31-32 NumeroParcelas,
// 33 CreditoVista, 34 ParceladoJurosEstabelecimento, 35 ParceladoJurosEmissor,
// 36 Cancelamento, 37 PreAutorizacao, 38 CapturaCodigoSeguranca. Integers little-endian.
std::array<uint8_t, kTamParametrosEmpresa> BlocoParametros(const ParametrosEmpresa& p);

// True when the establishment code is made only of '0' characters (or is empty): such a
// company cannot talk to the host.
bool EstabelecimentoNulo(std::string_view codigo);

// The settings file of a company load: "\zelto\config\empresas\<company>\hipercard.ini"
// with the multi-company switch on, else "\zelto\config\hipercard.ini". The code must
// have passed CodigoEmpresaValido.
std::string ArquivoParametrosEmpresa(std::string_view empresa, bool multiEmpresa);

// The settings file of a reload and the company code it is read for: the company's own
// hipercard.ini with the company's code when that file exists, else the general file
// with "00000000". The code must have passed CodigoEmpresaValido.
struct ArquivoRecarga {
  std::string arquivo;
  std::string empresa;
};
ArquivoRecarga ArquivoParametrosRecarga(std::string_view empresa);

// LeParametrosEmpresa: the [Credito] values, the unblocking switches, HabilitaTicketReduzido
// (the company's section of the general hipercard.ini, else [Config] of zeltocfg.ini, else
// [Geral] of `arquivo`) and CodigoEstabelecimento of `arquivo` (blank-padded to 15; fifteen
// '0' when empty). A missing file or key gives the default.
void LeParametrosEmpresa(const std::string& arquivo, ParametrosEmpresa& parametros,
                         std::string_view empresa);

// LeTransacoesHabilitadas: the [Credito] switches, each from the company's own
// hipercard.ini when the multi-company switch is on and it gives a value, else from the
// general file with the key's default:
//   CapturaTaxaDeServico, CapturaCodigoSeguranca  "0"    '1' when it begins with '1' or 'S'
//   NumeroParcelas "99", TaxaServico "0000"              right-aligned in '0'
//   CreditoVista "S", ParceladoJurosEmissor "N",
//   ParceladoJurosEstabelecimento "N", Cancelamento "S",
//   PreAutorizacao "N"                                   '1' when it begins with 'S' or 's'
void LeTransacoesHabilitadas(std::string_view empresa, bool multiEmpresa,
                             ParametrosEmpresa& parametros);

// LeEnviaServicoU: [Servicos] EnviaServicoU of the company's Zelto.ini (else the general
// one), default "NAO": true when the value, in capitals, is not "NAO".
bool LeEnviaServicoU(std::string_view empresa);
