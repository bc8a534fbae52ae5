// Dispatch to a module: after the intake found the terminal's session, the request goes
// to one module (`NumeroModulo` 1-249), to every connected module (252), to the PIN-pad
// monitor (901), or nowhere (251: the terminal gets the error reply of class 255, code
// "S1"). The decision reads the class, the function code and its group, the routing
// fields of version-0x300 requests, the network-to-module table of the module links, the
// BIN decision chain and a few configuration files. Everything runs under the request
// mutex (the caller's TravaPedidos).
//
// Module numbers taken from a message (routing fields, data fields, the 0x400 header,
// service codes, the byte of function 0x63) are bounded before they index anything: the
// modules below are only ever asked about numbers 0-249.
//
// The modules are reached through `GanchoModulos` (modulos_despacho.h), the one seam;
// the BIN decision of card requests and the trimming of their card field are direct
// calls of the card rules (cards/cartao.h) on the BIN context.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "terminal_manager/bin/decisao_bin.h"
#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/links/links_modulo.h"
#include "terminal_manager/links/modulos_despacho.h"
#include "terminal_manager/intake/despacho_pdv.h"
#include "terminal_manager/intake/recepcao.h"

// Module numbers (links_modulo.h): kSemModulo 251 no module (invalid network),
// kTodosModulos 252 every connected module, kModuloAdm901 the PIN-pad monitor pair,
// NumeroModuloValido 1-249. 67 also stands for 800-899 in a routing field.
constexpr int kModuloPagamentos = 67;

// A broadcast copy holds at most this much (header and whole leading fields).
constexpr size_t kMaxMensagemDifusao = 1024;

// Files read by the dispatch.
constexpr const char* kArqConsultaCheque = "/zelto/config/consultacheque.ini";
constexpr const char* kArqAcsp = "/zelto/config/acsp.ini";
constexpr const char* kArqConfRotGift = "/zelto/config/confrotgift.ini";

// ---- The modules --------------------------------------------------------------------

// The modules as the service sees them: the module links' tables and sends
// (`ContextoModulos`, `envia_msg_zelto`, `EnviaMsgZelto_0x0400`) and their capability
// bits.
class ModulosPorLinks : public GanchoModulos {
 public:
  explicit ModulosPorLinks(ContextoModulos& links) : links_(links) {}
  bool ModuloAtivo(int modulo) override;
  bool ModuloConectado(int modulo) override;
  int TabRedeModulo(int rede) override;
  bool TestaFlagModulo(int modulo, uint32_t bits) override;
  [[nodiscard]]
  int EnviaMsgZelto(ContextoRecepcao& ctx, const TravaPedidos& t, int modulo,
                    std::vector<uint8_t>& msg, SessaoPdv* sessao, bool semReconexao) override;
  [[nodiscard]]
  int EnviaMsgZelto0400(ContextoRecepcao& ctx, const TravaPedidos& t, int modulo,
                        std::vector<uint8_t>& msg, SessaoPdv& sessao, bool semReconexao) override;

 private:
  ContextoModulos& links_;
};

// ---- The dispatch ------------------------------------------------------------------------

// The dispatch step of the intake. The start-up sets it in the intake context
// (`ContextoRecepcao::despacho`) before the first message.
class DespachoLanvek : public DespachoPdv {
 public:
  // `versao` gives the 'v' item of the terminal-open answer; `bins` the BIN decision of
  // card requests and the trimming of their card field (cards/cartao.h); `modulos` the
  // modules' tables and queues. All must outlive the object.
  DespachoLanvek(const ConfigLanvek& cfg, const TextosVersao& versao, const ContextoBins& bins,
                 GanchoModulos& modulos)
      : cfg_(cfg), versao_(versao), bins_(bins), modulos_(modulos) {}

  // Chooses the module and sends, broadcasts, stores for the PIN-pad monitor or answers
  // with the error reply; see the class comment of the file.
  void Despacha(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                SessaoPdv& sessao, const ConfEmpresa* conf = nullptr) override;
  // Version 0x400: sent as it is to the header's module when that is 1-249 and
  // connected; otherwise nothing is sent and the terminal gets no reply.
  void Despacha0400(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
                    SessaoPdv& sessao, uint16_t modulo) override;

  // `ObtemNumeroModulo`: the module of a current-header request (at least 30 bytes). It
  // may remove the routing fields of a confirmation (the message shrinks).
  int ObtemNumeroModulo(ContextoRecepcao& ctx, const TravaPedidos& t, SessaoPdv& sessao,
                        std::vector<uint8_t>& msg) override;
  // `DeterminaModuloConsulta`: the module of function group 0x70.
  int DeterminaModuloConsulta(std::span<const uint8_t> msg);
  // `RoteamentoGift`: the module of function code 0xF7.
  int RoteamentoGift(std::span<const uint8_t> msg);

 private:
  int ModuloConfirmacao(ContextoRecepcao& ctx, const TravaPedidos& t, SessaoPdv& sessao,
                        std::vector<uint8_t>& msg);
  int ModuloTransacao(std::span<const uint8_t> msg, bool& semVerificacao);
  int ModuloServico(std::span<const uint8_t> msg);
  int VerificacoesFinais(int n, std::span<const uint8_t> msg);
  void Difunde(ContextoRecepcao& ctx, const TravaPedidos& t, std::vector<uint8_t>& msg,
               SessaoPdv& sessao, const ConfEmpresa* conf);
  bool Ativo(int modulo);
  bool Conectado(int modulo);
  int RedeModulo(int rede);
  int RedeChequeConfigurada(std::span<const uint8_t> msg, const char* chave);

  const ConfigLanvek& cfg_;
  const TextosVersao& versao_;
  const ContextoBins& bins_;
  GanchoModulos& modulos_;
};

// ---- Rules on the request's bytes ---------------------------------------------------------

// `TemCampoCmt`: a data field begins with "CMT:" (fields are looked at while more than 3
// bytes of data remain).
bool TemCampoCmt(std::span<const uint8_t> msg);

// `RetiraCamposRoteamento`: removes the first two data fields. When the data does not
// hold both (each with its NUL), the request keeps no data: data length 0, card-field
// offset 0, 30 bytes. Otherwise the data length and the message shrink by the removed
// bytes, and a card-field offset at least that large shrinks by them too.
void RetiraCamposRoteamento(std::vector<uint8_t>& msg);

// `LeRoteamentoGift`: [Roteamento] `chave` of the company's confrotgift.ini, falling back
// to the key "*" when that gives 0 and `chave` is not "*"; when the result is not above
// 0, the same in the general confrotgift.ini; still not above 0: 251. A company code
// that is not 8 letters or digits has no file of its own.
int LeRoteamentoGift(std::string_view empresa, std::string_view chave);

// `CortaMensagemDifusao`: the 30-byte header and the leading whole data fields (each with
// its NUL) while the copy stays below 1024 bytes; the copy's data length is set to match.
// Returns the copy's size.
size_t CortaMensagemDifusao(std::span<const uint8_t> msg, std::vector<uint8_t>& copia);
