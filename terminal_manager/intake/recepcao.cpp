/*
 * Carries one message from its arrival to a reply, a drop or the dispatch to a module.
 * RecebeMensagemPdv builds one Recepcao object per message; Executa removes the envelope, brings
 * the header to the current layout, settles the codes, loads the company, finds the session and
 * tries the local answers before dispatching. Version 0x400 messages branch off early to the
 * shorter Executa0400. Company work runs under the company mutex, session work and replies under
 * the request mutex. The functions after the class are checks on raw messages, the company lock
 * and the reader of the company file.
 */
#include "terminal_manager/intake/recepcao.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basico/audit.h"
#include "basico/ini.h"
#include "basico/monitor.h"
#include "basico/os2/caminho.h"
#include "terminal_manager/adm/dados_adm.h"
#include "terminal_manager/bin/listas_cartoes.h"
#include "terminal_manager/cards/consulta_cartao.h"
#include "terminal_manager/companies/carga_empresa.h"
#include "terminal_manager/companies/estabelecimento.h"
#include "terminal_manager/emv/consulta_cartao_emv.h"
#include "terminal_manager/emv/tabelas_emv.h"
#include "terminal_manager/intake/casos_especiais.h"
#include "terminal_manager/intake/envelope_pdv.h"
#include "terminal_manager/intake/respostas_locais.h"
#include "terminal_manager/intake/despacho_pdv.h"
#include "terminal_manager/ip/tabelas_ip.h"
#include "terminal_manager/lists/lista_transacoes.h"
#include "terminal_manager/operators/operadoras.h"
#include "terminal_manager/pinpad/monitor_pinpad.h"
#include "terminal_manager/plugins/bibliotecas.h"
#include "terminal_manager/versions/versoes_terminal.h"
#include "terminal_manager/config/configuracao.h"
#include "wire/cabecalho_antigo.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"

namespace {

constexpr const char* kArquivoTracePdv = "\\zelto\\log\\_trace_.pdv";
constexpr const char* kArquivoIpsEmUso = "\\zelto\\audit\\ips.em.uso.txt";
constexpr const char* kArquivoTabIpsEmUso = "\\zelto\\audit\\Tabips.em.uso.txt";
// Bit of the conversion types that makes the code known for the address replace the terminal's
// own, even when that one does not start with '?'.
constexpr uint16_t kConversaoObrigatoria = 0x8000;

bool TemControle(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed and would pass
    // for control characters.
    auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

// A terminal code may end up in file names and in directory-search patterns: printable
// text (NUL padding only at the end), no path separator, no drive colon, no wildcard,
// not "." or "..", and not empty.
bool CodigoTerminalValido(std::span<const uint8_t> codigo) {
  size_t n = 0;
  while (n < codigo.size() && codigo[n] != 0) ++n;
  // "AB" followed by six NULs is the code "AB"; "AB", a NUL and "C" is refused, since the text
  // taken below would silently lose the "C".
  for (size_t i = n; i < codigo.size(); ++i)
    if (codigo[i] != 0) return false;
  const std::string_view texto(reinterpret_cast<const char*>(codigo.data()), n);
  if (!ComponenteSeguro(texto) || TemControle(texto)) return false;
  return texto.find_first_of("*?") == std::string_view::npos;
}

bool CodigoEmpresaAceito(std::span<const uint8_t> codigo) {
  return CodigoEmpresaValido(
      std::string_view(reinterpret_cast<const char*>(codigo.data()), codigo.size()), true);
}

// 7 base-36 digits ('0'-'9', then letters in either case) into a 32-bit number.
bool LeBase36(std::span<const uint8_t> texto, uint32_t& numero) {
  // Seven digits can reach 36^7 - 1, about 78 billion, so the sum is kept in 64 bits and tested at
  // the end: "1Z141Z3" is 4294967295 and passes, "1Z141Z4" does not.
  uint64_t v = 0;
  for (uint8_t c : texto) {
    int d;
    if (c >= '0' && c <= '9') d = c - '0';
    else if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
    else if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
    else return false;
    v = v * 36 + static_cast<uint64_t>(d);
  }
  if (v > 0xFFFFFFFFull) return false;
  numero = static_cast<uint32_t>(v);
  return true;
}

// The address whose first byte is the number's most significant one, in network order.
uint32_t EnderecoDeNumero(uint32_t n) {
  // Shifts give the same bytes on any host: 0x0A0B0C0D is stored as 0A 0B 0C 0D, the order in
  // which TextoEnderecoIp reads them back.
  const uint8_t b[4] = {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                        static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  uint32_t e;
  std::memcpy(&e, b, 4);
  return e;
}

void AcrescentaTracePdv(const std::string& linha) {
  const std::string caminho = ResolveCaminho(kArquivoTracePdv);
  // Tracing is best effort: a failed open or write is ignored, so it cannot hold up the message
  // being handled.
  int fd = open(caminho.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  ssize_t w = write(fd, linha.data(), linha.size());
  (void)w;
  close(fd);
}

void Monitor(const std::string& texto) { EnviaMsgMonitor(texto.c_str()); }

void FechaConexao(ContextoRecepcao& ctx, IdConexao conexao) {
  if (conexao <= 0) return;
  if (TransportePdv* t = ctx.transporte.load(std::memory_order_acquire)) t->FechaSocket(conexao);
}

// The data of a current-header message as far as it is held.
std::span<const uint8_t> DadosDe(std::span<const uint8_t> msg) {
  if (msg.size() < kTamCabecalhoPdv) return {};
  // A header claiming 100 bytes when only 60 follow it yields 60, so readers of the span stay
  // inside the message.
  const size_t tam = std::min<size_t>(wire::LeU16(msg, kPosTamDados), msg.size() - kPosDados);
  return msg.subspan(kPosDados, tam);
}

// One message on its way through the intake.
class Recepcao {
 public:
  // Keeps references to the caller's context, origin and message, so it must not outlive them. A
  // negative re-entry module is stored as 0, the value for a message straight from a terminal.
  Recepcao(ContextoRecepcao& ctx, const OrigemMensagemPdv& origem, std::vector<uint8_t>& msg)
      : ctx_(ctx), origem_(origem), msg_(msg),
        reentrada_(origem.moduloReentrada > 0 ? origem.moduloReentrada : 0),
        endereco_(origem.enderecoIp) {}
  ~Recepcao() { explicit_bzero(conf_.data(), conf_.size()); }  // it holds the password
  Recepcao(const Recepcao&) = delete;
  Recepcao& operator=(const Recepcao&) = delete;

  void Executa();

 private:
  bool RetiraEnvelope();
  void Descarta();
  void Executa0400();
  bool CodigosDoEndereco(size_t posEmpresa, size_t posTerminal);
  void GravaIpsEmUso(std::span<const uint8_t> empresa, std::span<const uint8_t> terminal,
                     bool convertido);
  bool TerminalServido() const;
  // A writable view of eight message bytes: writing through it changes the message. The caller
  // must know that `pos` + 8 lies inside, and must ask again after msg_ is resized.
  std::span<uint8_t, 8> Codigo(size_t pos) { return std::span<uint8_t, 8>(msg_.data() + pos, 8); }
  SessaoPdv SessaoDaMensagem(size_t posEmpresa, size_t posTerminal) const;
  void PreencheSessao(SessaoPdv& s, size_t posTerminal) const;
  SessaoPdv* Sessao(const TravaPedidos& t, size_t posTerminal);
  void RespondeErro(const TravaPedidos& t, SessaoPdv& s, std::string_view codigo,
                    std::string_view texto) {
    RespostaErro(ctx_, t, msg_, s, kClasseRespostaErro, codigo, texto);
  }
  bool RespostaLocal(const TravaPedidos& t, SessaoPdv& s);
  // Opens the header again after the message was (or may have been) changed, with a
  // data length that never runs past the bytes held. false below 30 bytes: a local
  // handler (the card field, another part's answer) broke its contract and the message
  // is dropped.
  bool AbreCabecalho(CabecalhoPdv& cab) {
    if (CabecalhoPdv::Abre(msg_, cab) != kMsgOk) return false;
    // A header that claims more data than arrived is taken at what arrived.
    if (cab.tamDados() > msg_.size() - kTamCabecalhoPdv)
      cab.defineTamDados(static_cast<uint16_t>(msg_.size() - kTamCabecalhoPdv));
    return true;
  }

  ContextoRecepcao& ctx_;
  const OrigemMensagemPdv& origem_;
  std::vector<uint8_t>& msg_;
  const int32_t reentrada_;
  // Goes from the envelope into the session, where the send of the reply picks it up.
  int32_t modo_ = 0;
  bool legado_ = false;
  uint16_t versao_ = 0;  // before any conversion
  // Starts as the connection's address and is replaced by the one the terminal names after '&',
  // when that leads to a company.
  uint32_t endereco_;
  int32_t numeroTerminal_ = 0;
  // All zeros until the codes are accepted; SessaoDaMensagem tests the first byte to know whether
  // it was set.
  CodigoPdv chave_{};  // company key of the session
  EmpresaCarregada empresa_;
  ConfEmpresa conf_{};  // the company file of a terminal open
  bool temConf_ = false;
};

// Ends a message whose envelope or header could not be read: nothing is answered, the operator is
// told and the connection is closed.
void Recepcao::Descarta() {
  Monitor(std::string(kTextoMensagemNaoIntegra));
  FechaConexao(ctx_, origem_.conexao);
}

bool Recepcao::RetiraEnvelope() {
  if (reentrada_ > 0) return true;  // modules never wrap their messages
  int32_t modo = 0;
  const int n = RetiraEnvelopePdv(msg_, modo);
  if (n <= 0 || static_cast<size_t>(n) > msg_.size()) {
    Descarta();
    return false;
  }
  msg_.resize(static_cast<size_t>(n));
  modo_ = modo;
  return true;
}

void Recepcao::Executa() {
  if (!RetiraEnvelope()) return;
  if (ctx_.parametros.trace && ctx_.parametros.modoSimulador) ctx_.audit.MostraDumpHex(msg_, 2);
  {
    // Recorded before the header is examined, so a message refused further on still leaves its
    // trace. The lock ends with this block because later steps take the company mutex, or this one
    // again.
    TravaPedidos t(ctx_.mtxPedidos());
    ctx_.audit.GravaAudit('2', msg_, origem_.conexao, origem_.numeroConexao, 0, 0);
  }

  uint16_t versao = 0;
  if (LeVersaoPdv(msg_, versao) != kMsgOk) return Descarta();
  // Decided before the conversion below: this layout keeps its codes at other positions and has
  // its own minimum length, so it must not reach the code for the current header.
  if (versao >= kVersao0400) {
    if (msg_.size() < kTamCabecalhoPdv0400) return Descarta();
    versao_ = versao;
    return Executa0400();
  }

  const int convertido = ConverteCabecalhoAntigo(msg_, versao_);
  if (convertido < 0 || msg_.size() < kTamCabecalhoPdv) return Descarta();
  legado_ = convertido == 1;

  CabecalhoPdv cab;
  // The result can be ignored, as the length was tested just above; the call matters for cutting
  // an overlong data length.
  AbreCabecalho(cab);

  // Over TCP/IP the codes may be filled in from the address and the terminal number is derived
  // from them; otherwise the number comes with the message.
  if (!ctx_.parametros.modoArquivo) {
    if (!CodigosDoEndereco(kPosEmpresa, kPosTerminal)) return;
  } else {
    numeroTerminal_ = origem_.numeroTerminal;
  }

  // Both codes become file and directory names further on: a code that could not be
  // one is refused here, before anything looks it up.
  if (!CodigoEmpresaAceito(Codigo(kPosEmpresa)) || !CodigoTerminalValido(Codigo(kPosTerminal))) {
    TravaPedidos t(ctx_.mtxPedidos());
    SessaoPdv s = SessaoDaMensagem(kPosEmpresa, kPosTerminal);
    RespondeErro(t, s, kCodigoErroS1, ctx_.Texto(MsgMensagemInvalida));
    return;
  }
  if (!TerminalServido()) return;

  // Has to stand before chave_ is filled from the header: the zeros written here then serve as the
  // company for the load and the session too.
  if (ctx_.parametros.habilitaCorrecaoBugPosRedecard && cab.codigoFuncao() == kFuncServicoF1 &&
      (cab.classe() & 0x80) && ctx_.tronsa != nullptr &&
      ctx_.tronsa->Contem(TextoAteNul(Codigo(kPosEmpresa))))
    cab.defineEmpresa(kEmpresaZeros);

  {
    TravaEmpresas te(ctx_.mtxEmpresas());
    std::string texto;
    const bool permitida = VerificaTransacao(ctx_, msg_, texto);
    // The check may have resized the message and left `cab` pointing at old bytes. It is opened
    // again even for a refusal, because the error reply is built from the message.
    if (!AbreCabecalho(cab)) return;
    if (!permitida) {
      // The company mutex is let go before the request mutex is requested, here and at the other
      // exits of this block. Further down the card field step is handed the company mutex with the
      // request mutex held, so holding both in the opposite order could deadlock.
      te.Solta();
      if (texto.empty()) texto = kTextoTrnNaoPermitida;
      TravaPedidos t(ctx_.mtxPedidos());
      Monitor(TextoAteNul(Codigo(kPosEmpresa)) + "/" + TextoAteNul(Codigo(kPosTerminal)) + "-" +
              texto);
      SessaoPdv s = SessaoDaMensagem(kPosEmpresa, kPosTerminal);
      RespondeErro(t, s, kCodigoErroS1, texto);
      return;
    }

    // For this function the company is loaded and the session kept under the code of zeros,
    // whatever code the message carries.
    if (cab.codigoFuncao() == kFuncServicoFF) {
      std::copy(kEmpresaZeros.begin(), kEmpresaZeros.end(), chave_.begin());
    } else {
      auto e = Codigo(kPosEmpresa);
      std::copy(e.begin(), e.end(), chave_.begin());
    }

    const bool classe1 = cab.classe() == kClasseTransacao;
    if (classe1 && cab.codigoFuncao() == kFuncListaTransacoes) {
      te.Solta();
      TravaPedidos t(ctx_.mtxPedidos());
      SessaoPdv s = SessaoDaMensagem(kPosEmpresa, kPosTerminal);
      ListaTransacoes(ctx_, t, msg_, s);
      return;
    }
    if (classe1 && cab.codigoFuncao() == kFuncCargaTabelas) {
      // Runs with the company lock still held and passed along; no session is looked up for this
      // message.
      ctx_.carga->RecarregaTabelas(te, msg_);
      return;
    }
    if (classe1 && cab.codigoFuncao() == kFuncAberturaTerminal) {
      // Read ahead of the company load, so that an open without a readable file is refused with
      // its own code. The contents travel to the dispatch through conf_ and temConf_.
      if (!CarregaConfEmpresa(conf_, cab.textoEmpresa())) {
        te.Solta();
        TravaPedidos t(ctx_.mtxPedidos());
        SessaoPdv s = SessaoDaMensagem(kPosEmpresa, kPosTerminal);
        RespondeErro(t, s, kCodigoErroS5, ctx_.Texto(MsgNaoExisteConfig));
        return;
      }
      temConf_ = true;
    }

    std::string textoErro;
    const ResultadoCargaEmpresa carga = ctx_.carga->CarregaEmpresa(
        ctx_, te, chave_, Codigo(kPosTerminal), true, empresa_, textoErro);
    te.Solta();
    // The only outcome that stops here; the others go on with what empresa_ holds.
    if (carga == ResultadoCargaEmpresa::EmpresaSumiu) {
      TravaPedidos t(ctx_.mtxPedidos());
      SessaoPdv s = SessaoDaMensagem(kPosEmpresa, kPosTerminal);
      RespondeErro(t, s, kCodigoErroS1,
                   textoErro.empty() ? ctx_.Texto(MsgSemMemoria) : textoErro);
      return;
    }
    // The load may have replaced the terminal code inside the message. The number then has to be
    // derived again, and the reserved test repeated, since the first one was made for the old
    // code.
    if (empresa_.terminalAlterado) {
      numeroTerminal_ = NumeroTerminal(Codigo(kPosTerminal));
      if (!TerminalServido()) return;
    }
  }

  // Held from here until the dispatch returns, which keeps the session entry found below valid for
  // all the steps that use it.
  TravaPedidos t(ctx_.mtxPedidos());
  if (ctx_.parametros.modoSimulador) {
    char linha[96];
    std::snprintf(linha, sizeof linha, "Chegou Msg Pdv %s, Socket %lld\n",
                  TextoAteNul(Codigo(kPosTerminal)).c_str(), static_cast<long long>(origem_.conexao));
    AcrescentaTracePdv(linha);
  }

  // Answered from a temporary session, so the request takes no entry in the session table and
  // leaves the terminal's stored session as it was.
  if (cab.classe() == kClasseTransacao && cab.codigoFuncao() == kFuncTabelaEmv) {
    SessaoPdv s = SessaoDaMensagem(kPosEmpresa, kPosTerminal);
    // With 0 here, EnviaQuadroResposta applies the envelope and picks the terminal transport even
    // when the message came from a re-entry module.
    s.moduloReentrada = 0;
    RespondeTabelaEmv(ctx_, t, msg_, s, empresa_.terminalProprio, empresa_.temEmpresaPar);
    return;
  }

  SessaoPdv* sessao = Sessao(t, kPosTerminal);
  if (sessao == nullptr) return;
  SessaoPdv& s = *sessao;

  if (ctx_.carga != nullptr &&
      AbreCampoCartaoCifrado(msg_, empresa_.chaveCartao, ctx_.carga->Tabela(), ctx_.mtxEmpresas())) {
    // The message no longer matches its first audit record or the open header, so both are renewed
    // before any handler reads the data.
    if (!AbreCabecalho(cab)) return;
    ctx_.audit.GravaAudit('2', msg_, origem_.conexao, origem_.numeroConexao, 0, 0);
  }
  if (RespostaLocal(t, s)) return;

  if (!AbreCabecalho(cab)) return;
  if (cab.classe() == kClasseConfirmacao || cab.classe() == kClasseNaoConfirmacao) {
    cab.defineCampoCartao(0);
    if (cab.tamDados() == 0) {
      // A confirmation without data confirms the last transaction of a legacy terminal.
      if (s.salvos.Vazio()) return;
      // A data length of 0 does not mean that no bytes follow the header; cutting them first makes
      // the saved data start where the data must start.
      msg_.resize(kTamCabecalhoPdv);
      msg_.insert(msg_.end(), s.salvos.data.begin(), s.salvos.data.end());
      msg_.insert(msg_.end(), s.salvos.nsu.begin(), s.salvos.nsu.end());
      msg_.insert(msg_.end(), s.salvos.rede.begin(), s.salvos.rede.end());
      // The inserts may have moved the buffer, so the header is opened again before the length is
      // written into it.
      CabecalhoPdv::Abre(msg_, cab);
      cab.defineTamDados(static_cast<uint16_t>(msg_.size() - kTamCabecalhoPdv));
    }
  }

  if (!TransacaoDigitadaPermitida(msg_)) {
    RespondeErro(t, s, kCodigoErroS1, ctx_.Texto(MsgTrancaoInvalida));
    return;
  }
  // No module may be handed a card request whose card field lies outside its data.
  if (CampoCartaoInvalido(msg_)) {
    RespondeErro(t, s, kCodigoErroS1, TextoErroSemModulo(*ctx_.mensagens, msg_));
    return;
  }
  // The company file is passed for a terminal open and null otherwise. The pointer aims into this
  // object, which is wiped when the intake returns, so it must not be kept.
  ctx_.despacho->Despacha(ctx_, t, msg_, s, temConf_ ? &conf_ : nullptr);
}

// The same path as Executa for the other layout, without the transaction check, the card field
// step and the local answers. Refusals end in silence or in a monitor message. The caller has
// already checked that the whole header is there, which the fixed positions rely on.
void Recepcao::Executa0400() {
  if (!ctx_.parametros.modoArquivo) {
    if (!CodigosDoEndereco(kPos0400Empresa, kPos0400Terminal)) return;
  } else {
    numeroTerminal_ = origem_.numeroTerminal;
  }
  // This layout has no error reply: a refused code is only reported.
  if (!CodigoEmpresaAceito(Codigo(kPos0400Empresa)) ||
      !CodigoTerminalValido(Codigo(kPos0400Terminal))) {
    Monitor(ctx_.Texto(MsgMensagemInvalida));
    return;
  }
  if (!TerminalServido()) return;
  {
    auto e = Codigo(kPos0400Empresa);
    std::copy(e.begin(), e.end(), chave_.begin());
  }
  {
    TravaEmpresas te(ctx_.mtxEmpresas());
    std::string textoErro;
    const ResultadoCargaEmpresa carga = ctx_.carga->CarregaEmpresa(
        ctx_, te, chave_, Codigo(kPos0400Terminal), false, empresa_, textoErro);
    te.Solta();
    if (carga == ResultadoCargaEmpresa::EmpresaSumiu) return;
    if (empresa_.terminalAlterado) {
      numeroTerminal_ = NumeroTerminal(Codigo(kPos0400Terminal));
      if (!TerminalServido()) return;
    }
  }

  TravaPedidos t(ctx_.mtxPedidos());
  if (ctx_.parametros.modoSimulador) {
    char linha[96];
    std::snprintf(linha, sizeof linha, "Chegou Msg Pdv %s, Socket %lld\n",
                  TextoAteNul(Codigo(kPos0400Terminal)).c_str(),
                  static_cast<long long>(origem_.conexao));
    AcrescentaTracePdv(linha);
  }
  SessaoPdv* s = Sessao(t, kPos0400Terminal);
  if (s == nullptr) return;
  CabecalhoPdv0400 cab;
  CabecalhoPdv0400::Abre(msg_, cab);
  ctx_.despacho->Despacha0400(ctx_, t, msg_, *s, cab.numeroModulo());
}

// A reserved terminal gets no reply, only a line on the monitor. Needs numeroTerminal_ to be up to
// date with the code in the message.
bool Recepcao::TerminalServido() const {
  if (!TerminalReservado(numeroTerminal_)) return true;
  Monitor(ctx_.Texto(MsgPDVReservado));
  return false;
}

// Fills in codes from what is known of the connection's address and sets numeroTerminal_. On false
// the connection has already been closed and the caller just returns. Must be called without the
// locks held, as the address record takes the request mutex itself.
bool Recepcao::CodigosDoEndereco(size_t posEmpresa, size_t posTerminal) {
  CodigoPdv empresaEndereco = origem_.empresaEndereco;
  auto empresa = Codigo(posEmpresa);
  auto terminal = Codigo(posTerminal);

  // "&": the connection's address named no company; the terminal names its address in
  // the company field, as 7 base-36 digits after the '&'.
  if (empresaEndereco[0] == '&') {
    uint32_t numero = 0;
    CodigoPdv achada{};
    if (empresa[0] != '&' || !LeBase36(empresa.subspan(1, 7), numero) ||
        !EmpresaPorIp(EnderecoDeNumero(numero), achada)) {
      Monitor(std::string(ctx_.Texto(MsgIpSemEmpresa)) + " " + TextoEnderecoIp(origem_.enderecoIp) + " ");
      FechaConexao(ctx_, origem_.conexao);
      return false;
    }
    endereco_ = EnderecoDeNumero(numero);
    empresaEndereco = achada;
  }

  // Evaluated after the '&' case, so the record goes under the address the terminal named rather
  // than the connection's.
  const bool salva = endereco_ != 0 && ctx_.parametros.salvaIpEmpresaTerminal;
  if (salva) GravaIpsEmUso(empresa, terminal, false);

  bool trocou = false;
  // A first byte of 0 means that the address supplies no company. Otherwise its code is used when
  // the terminal sent '?' first, or whatever it sent if the conversion is mandatory.
  if (empresaEndereco[0] != 0 &&
      (empresa[0] == '?' || (TipoConversaoEmpresa() & kConversaoObrigatoria))) {
    std::copy(empresaEndereco.begin(), empresaEndereco.end(), empresa.begin());
    trocou = true;
  }
  const CodigoPdv& terminalEndereco = origem_.terminalEndereco;
  if (terminalEndereco[0] != 0 &&
      (terminal[0] == '?' || (TipoConversaoTerminal() & kConversaoObrigatoria))) {
    std::copy(terminalEndereco.begin(), terminalEndereco.end(), terminal.begin());
    trocou = true;
  }
  // Written a second time only after a replacement: the first record holds the codes as sent, this
  // one those in use.
  if (salva && trocou) GravaIpsEmUso(empresa, terminal, true);

  // Derived last, from the code that stays in the message after any replacement.
  numeroTerminal_ = NumeroTerminal(terminal);
  return true;
}

// The record of which address uses which codes, for the operator. The codes come from
// the terminal: a value with control bytes is not written (it could forge lines).
void Recepcao::GravaIpsEmUso(std::span<const uint8_t> empresa, std::span<const uint8_t> terminal,
                             bool convertido) {
  const std::string valor = TextoAteNul(empresa) + "/" + TextoAteNul(terminal);
  if (TemControle(valor)) return;
  const std::string chave = TextoEnderecoIp(endereco_);
  TravaPedidos t(ctx_.mtxPedidos());
  if (convertido) {
    GravaIniString("EmpresaTerminalConvertido", chave.c_str(), valor.c_str(), kArquivoIpsEmUso);
    return;
  }
  GravaIniString("TabIpEmpresaTerminal", chave.c_str(), valor.c_str(), kArquivoIpsEmUso);
  uint8_t b[4];
  std::memcpy(b, &endereco_, 4);
  char subRede[16];
  // Groups addresses by their first three bytes, so a later company from the same group overwrites
  // the entry. The longest text, 13 characters, fits the buffer.
  std::snprintf(subRede, sizeof subRede, "%d.%d.%d.0", b[0], b[1], b[2]);
  GravaIniString("TabSubRedeEmpresa", subRede, TextoAteNul(empresa).c_str(), kArquivoTabIpsEmUso);
}

// Brings a session, stored or temporary, in line with the current message. `salvos` is
// deliberately not touched: it must last from one message to the next, since a confirmation
// without data is completed from it.
void Recepcao::PreencheSessao(SessaoPdv& s, size_t posTerminal) const {
  s.numeroTerminal = numeroTerminal_;
  const uint8_t* terminal = msg_.data() + posTerminal;
  std::copy(terminal, terminal + kTamCodigoTerminal, s.terminal.begin());
  s.empresa = chave_;
  s.conexao = origem_.conexao;
  s.numeroConexao = origem_.numeroConexao;
  s.legado = legado_ ? 1 : 0;
  s.versaoPedido = versao_;
  s.flagsResposta = 0;
  s.modoResposta = modo_;
  s.diretorioPrimario = origem_.diretorioPrimario;
  s.flagsEmpresa = empresa_.flagsEmpresa;
  // A new message of the terminal: whatever it asked a module before has been given up.
  s.aguardando = PedidoAguardandoModulo{};
  s.enderecoIp = endereco_;
  s.moduloReentrada = reentrada_;
  s.estadoPorta = origem_.estadoPorta;
  s.dadosAdm.Limpa();
}

// A session that lives only for one reply, for the answers given before (or instead of)
// the session lookup.
SessaoPdv Recepcao::SessaoDaMensagem(size_t posEmpresa, size_t posTerminal) const {
  SessaoPdv s;
  PreencheSessao(s, posTerminal);
  // Replies given before the key was set, such as the refusal of a bad code, take the company from
  // the message itself.
  if (chave_[0] == 0) std::copy(msg_.data() + posEmpresa, msg_.data() + posEmpresa + 8,
                                s.empresa.begin());
  return s;
}

SessaoPdv* Recepcao::Sessao(const TravaPedidos& t, size_t posTerminal) {
  ChaveSessaoPdv chave;
  chave.empresa = chave_;
  std::copy(msg_.data() + posTerminal, msg_.data() + posTerminal + 8, chave.terminal.begin());
  // Part of the key, so a terminal reached through a re-entry module has a session apart from its
  // direct one.
  chave.moduloReentrada = reentrada_;

  const bool mantem = ctx_.parametros.modoArquivo || ctx_.parametros.naoLiberaSocketPdv;
  int indice = -1;
  IdConexao fechar = kSemConexao;
  const ResultadoSessao r =
      ctx_.sessoes.ProcuraOuCria(t, chave, origem_.conexao, mantem, indice, fechar);
  if (r == ResultadoSessao::TabelaCheia) {
    Monitor(ctx_.Texto(MsgExcedeuPDVSimult));
    return nullptr;
  }
  if (fechar != kSemConexao) {
    // The terminal came back on a new connection: the old one is finished.
    if (ctx_.parametros.modoSimulador) {
      char linha[128];
      std::snprintf(linha, sizeof linha, "Fechou conexao Pdv %lld, Pdv %s, novo Socket %lld\n",
                    static_cast<long long>(fechar), TextoAteNul(chave.terminal).c_str(),
                    static_cast<long long>(origem_.conexao));
      AcrescentaTracePdv(linha);
    }
    std::printf("Fechando PDV %d\n", numeroTerminal_);
    FechaConexao(ctx_, fechar);
  }
  SessaoPdv& s = ctx_.sessoes.Entrada(t, indice);
  // A stored entry still carries the values of the terminal's previous message; all of them that
  // depend on the message are replaced before the pointer is handed out.
  PreencheSessao(s, posTerminal);
  return &s;
}

// The messages answered here; true when the handling ends.
bool Recepcao::RespostaLocal(const TravaPedidos& t, SessaoPdv& s) {
  CabecalhoPdv cab;
  CabecalhoPdv::Abre(msg_, cab);
  if (cab.classe() != kClasseTransacao) return false;
  const uint16_t versao = cab.versao();
  switch (cab.codigoFuncao()) {
    case kFuncAssinaturaModulo:
      ConsultaAssinaturaModulos(ctx_, t, msg_, s);
      return true;
    case kFuncDadosAdm:
      TrataDadosAdm(ctx_, t, msg_, s);
      return true;
    case kFuncConsultaCartao:
      if (versao == kVersao0300)
        ConsultaCartaoEmv(ctx_, t, msg_, s);
      else
        TrataConsultaCartao(ctx_, t, msg_, s);
      return true;
    case kFuncSubFuncaoInvalida:
      RespondeSubFuncaoInvalida(ctx_, t, msg_, s);
      return true;
    case kFuncServicos:
      // The service number is in field 1 below version 0x300 and in field 3 from there on.
      if (versao < kVersao0300) {
        const int32_t servico = ValorCampoDados(msg_, 1);
        if (servico == 10) {
          ConsultaDadosEstabelecimento(ctx_, t, msg_, s);
          return true;
        }
        // This handler may rewrite the message and let it go on to a module, which is why Executa
        // opens the header again after a false result.
        if (servico == 20)
          return TransformaConsultaEstabelecimento(ctx_, t, msg_, s) ==
                 ContinuacaoRecepcao::Encerra;
      } else {
        const int32_t servico = ValorCampoDados(msg_, 3);
        if (servico == 37) {
          ObtemSenhaProprietaria(ctx_, t, msg_, s);
          return true;
        }
        // Handled on the side: the message is noted here and still goes on to the dispatch through
        // the false below.
        if (servico == 39 && msg_.size() > kTamCabecalhoPdv && ValorCampoDados(msg_, 1) == 125)
        {
          MensagemPinPad(ctx_, t, msg_, s);
          if (ctx_.versoes != nullptr) ctx_.versoes->GravaVersaoTerminal(msg_);
        }
      }
      return false;
    case kFuncServicoF1: {
      const int32_t primeiro = ValorCampoDados(msg_, 1);
      // From version 0x300 on the query number in field 3 counts only when field 1 is 0; -1 stands
      // for no query and matches nothing below.
      const int32_t consulta =
          versao < kVersao0300 ? primeiro : (primeiro == 0 ? ValorCampoDados(msg_, 3) : -1);
      if (consulta == 17) {
        RespondeOperadoras(ctx_, t, msg_, s);
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

}  // namespace

// ---- Entries and shared rules --------------------------------------------------------

void RecebeMensagemPdv(ContextoRecepcao& ctx, const OrigemMensagemPdv& origem,
                       std::vector<uint8_t>& msg) {
  // The object lives for this call only, so its copy of the company file is wiped on return,
  // whichever way the handling ended.
  Recepcao(ctx, origem, msg).Executa();
}

bool CodigosPdvAceitos(std::span<const uint8_t> msg) {
  return msg.size() >= kTamCabecalhoPdv &&
         CodigoEmpresaAceito(msg.subspan(kPosEmpresa, kTamCodigoEmpresa)) &&
         CodigoTerminalValido(msg.subspan(kPosTerminal, kTamCodigoTerminal));
}

void LiberaSessoesSocket(ContextoRecepcao& ctx, IdConexao conexao) {
  ctx.sessoes.LiberaSessoesConexao(conexao);
}

bool CampoCartaoInvalido(std::span<const uint8_t> msg) {
  if (msg.size() < kTamCabecalhoPdv) return false;
  const uint8_t classe = msg[kPosClasse];
  if (classe != kClasseTransacao && classe != kClasseConsulta) return false;
  const uint8_t grupo = GrupoFuncao(msg[kPosCodigoFuncao]);
  const bool cartao = (grupo >= kGrupoCredito && grupo <= kGrupoCredito30) ||
                      (grupo >= kGrupoConsultas && grupo <= 0xE0);
  if (!cartao) return false;
  const size_t tam = DadosDe(msg).size();
  // A card request without data passes: there is nothing for the position to point into.
  if (tam == 0) return false;
  const int16_t pos = wire::LeI16(msg, kPosCampoCartao);
  // At least 8 bytes must remain from the position: with 40 bytes of data, 32 passes and 33 is
  // refused. The sign is tested first because a negative value would become a huge size_t.
  return pos < 0 || static_cast<size_t>(pos) + 8 > tam;
}

const char* TextoErroSemModulo(const TabelaMensagens& mensagens, std::span<const uint8_t> msg) {
  // The length is tested first, since the checks below read fixed header positions.
  if (msg.size() < kTamCabecalhoPdv || msg[kPosTerminal] == 0)
    return mensagens.Texto(MsgMensagemInvalida);
  if (msg[kPosClasse] != kClasseTransacao) return mensagens.Texto(MsgRedeInvalida);
  switch (GrupoFuncao(msg[kPosCodigoFuncao])) {
    case kGrupoConsultas:
      return mensagens.Texto(MsgConsultaInvalida);
    case kGrupoServicos:
      return mensagens.Texto(MsgErroModuloInativo);
    case kGrupoModuloDados40:
      return mensagens.Texto(MsgErroLeituraCartao);
    default:
      return mensagens.Texto(MsgCartaoNaoConfigurado);
  }
}

// Refuses two function codes of the transaction class when the environment variable holds "OK" in
// any case; unset or with another value, they pass. Other messages, including ones too short to
// tell, pass as well.
bool TransacaoDigitadaPermitida(std::span<const uint8_t> msg) {
  if (msg.size() <= kPosCodigoFuncao || msg[kPosClasse] != kClasseTransacao) return true;
  const uint8_t func = msg[kPosCodigoFuncao];
  if (func != kFuncDigitada32 && func != kFuncDigitada39) return true;
  const char* ndig = std::getenv("ZLT_NDIG");
  return ndig == nullptr || strcasecmp(ndig, "OK") != 0;
}

// Fields end with a NUL and count from 1. In "39", NUL, NUL, "7" field 1 is 39, field 2 is empty
// and field 3 is 7. A missing field also gives 0, so a caller that must tell the difference passes
// `existe`.
int32_t ValorCampoDados(std::span<const uint8_t> msg, int n, bool* existe) {
  const std::span<const uint8_t> dados = DadosDe(msg);
  size_t inicio = 0;
  for (int i = 1; inicio < dados.size(); ++i) {
    size_t fim = inicio;
    while (fim < dados.size() && dados[fim] != 0) ++fim;
    if (i == n) {
      if (existe) *existe = true;
      return ValorDecimalTexto(dados.subspan(inicio, fim - inicio));
    }
    // Steps over the NUL. When that was the last byte the loop ends, so a closing NUL does not add
    // an empty field.
    inicio = fim + 1;
  }
  if (existe) *existe = false;
  return 0;
}

std::string TextoEnderecoIp(uint32_t enderecoRede) {
  uint8_t b[4];
  std::memcpy(b, &enderecoRede, 4);
  char texto[16];
  std::snprintf(texto, sizeof texto, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
  return texto;
}

ParametrosRecepcao ParametrosRecepcaoDaConfiguracao(const ConfigLanvek& cfg) {
  ParametrosRecepcao p;
  // Any interface other than TCP/IP counts as file mode.
  p.modoArquivo = cfg.ModoInterface != kInterfaceTcpIp;
  p.modoSimulador = cfg.ModoSimulador;
  p.trace = cfg.Trace;
  p.naoLiberaSocketPdv = cfg.NaoLiberaSocketPdv != 0 || cfg.TemPortaExtra();
  p.habilitaCorrecaoBugPosRedecard = cfg.HabilitaCorrecaoBugPosRedecard != 0;
  p.salvaIpEmpresaTerminal = cfg.SalvaIpEmpresaTerminal != 0;
  return p;
}

// ---- Locks ----------------------------------------------------------------------------

TravaEmpresas::TravaEmpresas(HMTX mtxEmpresas) : mtx_(mtxEmpresas) { Retoma(); }

TravaEmpresas::~TravaEmpresas() { Solta(); }

// Does nothing when already released, so callers can let go early and leave the destructor to
// cover the remaining paths.
void TravaEmpresas::Solta() {
  if (!obtida_) return;
  DosReleaseMutexSem(mtx_);
  obtida_ = false;
}

void TravaEmpresas::Retoma() {
  // OS/2 mutexes count nested requests by their owner; without this test a second request would
  // need a second release, which Solta would not make.
  if (obtida_) return;
  // A timeout of -1 waits without limit.
  DosRequestMutexSem(mtx_, -1);
  obtida_ = true;
}

// ---- The company file ---------------------------------------------------------------------

bool CarregaConfEmpresa(ConfEmpresa& conf, std::string_view empresa) {
  // Cleared first, so a refused code leaves zeros and a file shorter than the buffer is followed
  // by zeros.
  conf.fill(0);
  // '*' can be no part of a file name there, and would be a pattern to the resolver.
  if (!CodigoEmpresaValido(empresa, true) || empresa.find('*') != std::string_view::npos)
    return false;
  const std::string caminho = ResolveCaminho("../config/" + std::string(empresa) + ".cnf");
  const int fd = open(caminho.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  size_t lidos = 0;
  bool ok = true;
  // A read may return less than asked or be interrupted, so it is repeated until the buffer is
  // full or the file ends. Reaching the end early is not an error; bytes beyond the buffer are not
  // read.
  while (lidos < conf.size()) {
    const ssize_t n = read(fd, conf.data() + lidos, conf.size() - lidos);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    lidos += static_cast<size_t>(n);
  }
  close(fd);
  // After a read error the part already read is erased, so the caller never sees half a file.
  if (!ok) conf.fill(0);
  return ok;
}
