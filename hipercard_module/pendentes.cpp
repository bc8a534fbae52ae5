/*
 * Holds the in-memory table of host messages awaiting an answer and settles the entries that end
 * without one, by expiry or by being superseded. An entry carries the keys of its log record (NSU,
 * company, MMDD); the outcome is written to that record, and the reply for a timed-out transaction
 * is built from it in the context's reply buffer. Removing an entry shifts the later ones, so the
 * methods that settle one copy its keys first and use the copies from then on.
 */
#include "hipercard_module/pendentes.h"

#include <algorithm>

#include "basico/audit.h"
#include "basico/os2/caminho.h"
#include "basico/os2/tempo.h"
#include "hipercard_module/contexto_modulo.h"
#include "hipercard_module/estabelecimentos.h"
#include "hipercard_module/resposta_pdv.h"
#include "hipercard_module/txlog/leitor_log.h"
#include "hipercard_module/txlog/registro_log.h"
#include "wire/cabecalho_pdv.h"
#include "wire/servico_resposta.h"

namespace {

constexpr size_t kTamTerminal = 8;
constexpr size_t kTamEmpresa = 8;
constexpr size_t kTamNsu = 6;
constexpr size_t kTamMmdd = 4;
constexpr size_t kTamEstab = 15;
constexpr size_t kTamRespostaServicoIndisp = 134;
constexpr uint8_t kEstadoExpirado = kEstadoTimeoutHost;

// A text held at its fixed width: cut, or padded with NULs as the fixed fields were.
std::string Largura(std::string_view texto, size_t largura) {
  std::string s(texto.substr(0, largura));
  s.resize(largura, '\0');
  return s;
}

// Stored fields are padded with NULs, so the key is widened the same way before comparing: "123"
// matches a terminal stored as "123" plus five NULs, while a key filled up with blanks does not. A
// key longer than the field is compared on its first `largura` characters.
bool ChaveIgual(const std::string& campo, std::string_view chave, size_t largura) {
  return campo == Largura(chave, largura);
}

// The text of a fixed field up to its first NUL.
std::string SemNul(const std::string& s) { return std::string(s.c_str()); }

void AuditErroLeitura(const char* texto) {
  GravaRegistroAudit(kTipoAuditErroLeituraLog, 28, texto);
}

}  // namespace

// ---- TabelaPendentes ------------------------------------------------------------------------

std::optional<uint8_t> TabPendentes::FuncaoPendenteTerminal(std::string_view terminal,
                                                            std::string_view empresa) {
  size_t i = 0;
  if (ProcuraPendente(kProcuraTerminalEmpresa, terminal, empresa, i) != 1) return std::nullopt;
  return entradas_[i].codigoFuncao;
}

// Appends without looking for an entry with the same keys; with duplicates, ProcuraPendente finds
// the older one. A full table is refused before anything is copied. The holder's name is cut to
// its maximum but, unlike the other texts, not padded.
int TabPendentes::IncluiPendente(ContextoModulo& ctx, const DadosPendente& d) {
  if (entradas_.size() >= kMaxPendentes) return 0;
  RegistroPendente e;
  e.expira = AgoraZelto() + d.timeoutSegundos;
  e.terminal = Largura(d.terminal, kTamTerminal);
  e.nsu = Largura(d.nsu, kTamNsu);
  e.nomePortador = ctx.nomePortador.substr(0, kMaxNomePortador);
  e.empresa = Largura(d.empresa, kTamEmpresa);
  e.codigoFuncao = d.codigoFuncao;
  e.blocoCancelamento = ctx.blocoCancelamento;
  e.mmdd = Largura(d.mmdd, kTamMmdd);
  e.estabelecimento = Largura(d.estabelecimento, kTamEstab);
  entradas_.push_back(std::move(e));
  return 1;
}

// The clock is read once, so one pass judges all entries by the same second. An expired entry is
// removed inside TrataTimeoutPendente, which is why the index advances only past entries that
// stay.
void TabPendentes::VerificaTimeoutPendentes(ContextoModulo& ctx) {
  const time_t agora = AgoraZelto();
  size_t i = 0;
  while (i < entradas_.size()) {
    // The expiry second itself still counts as waiting: an entry made at 1000 with a 30-second
    // time-out has expira 1030, stays at 1030 and goes at 1031.
    if (entradas_[i].expira >= agora) {
      ++i;
      continue;
    }
    // The entry leaves the table: the next one moves into this index.
    const std::string nsu = SemNul(entradas_[i].nsu);
    const std::string empresa = SemNul(entradas_[i].empresa);
    const std::string mmdd = SemNul(entradas_[i].mmdd);
    TrataTimeoutPendente(ctx, i, kEstadoExpirado);
    // Runs after the expiry has been handled and works from the copies, because index i may by now
    // hold another entry or none.
    EnviaDesfazimento(ctx, nsu, empresa, mmdd);
  }
  if (TabEmpresasAbertas* tabela = TabelaEmpresas(ctx)) tabela->VerificaSignOnVencido(ctx);
}

// ---- The table itself -----------------------------------------------------------------------

int TabPendentes::ProcuraPendente(int modo, std::string_view chave1, std::string_view chave2,
                                  size_t& indice) const {
  // An empty key would widen to all NULs and match an entry whose field was stored empty, so it is
  // refused. When nothing is found, or the mode is unknown, `indice` keeps the caller's value.
  if (chave1.empty() || chave2.empty()) return 0;
  for (size_t i = 0; i < entradas_.size(); ++i) {
    const RegistroPendente& e = entradas_[i];
    bool igual = false;
    if (modo == kProcuraTerminalEmpresa)
      igual = ChaveIgual(e.terminal, chave1, kTamTerminal) &&
              ChaveIgual(e.empresa, chave2, kTamEmpresa);
    else if (modo == kProcuraNsuEstabelecimento)
      igual = ChaveIgual(e.nsu, chave1, kTamNsu) && ChaveIgual(e.estabelecimento, chave2, kTamEstab);
    if (igual) {
      indice = i;
      return 1;
    }
  }
  return 0;
}

// Indices found before this call are stale after it: the entries behind the removed one drop by
// one. The holder's name and the cancellation block are overwritten before the entry is erased.
void TabPendentes::RemovePendente(size_t indice) {
  if (indice >= entradas_.size()) return;
  RegistroPendente& e = entradas_[indice];
  std::fill(e.nomePortador.begin(), e.nomePortador.end(), '\0');
  e.blocoCancelamento.fill(0);
  entradas_.erase(entradas_.begin() + static_cast<std::ptrdiff_t>(indice));
}

bool TabPendentes::TemPendenteEmpresa(std::string_view empresa,
                                      std::optional<uint8_t> codigoFuncao) const {
  return std::any_of(entradas_.begin(), entradas_.end(), [&](const RegistroPendente& e) {
    return ChaveIgual(e.empresa, empresa, kTamEmpresa) &&
           (!codigoFuncao || e.codigoFuncao == *codigoFuncao);
  });
}

// The entry goes first, so it is out of the table even when its record cannot be read or
// rewritten; those failures are only audited. No reply is sent to the terminal from here.
void TabPendentes::EncerraPendente(ContextoModulo& ctx, size_t indice) {
  if (indice >= entradas_.size()) return;
  const std::string nsu = SemNul(entradas_[indice].nsu);
  const std::string empresa = SemNul(entradas_[indice].empresa);
  const std::string mmdd = SemNul(entradas_[indice].mmdd);
  RemovePendente(indice);

  // The record being built stays in the context's buffer: the superseded one is read
  // into a buffer of its own.
  RegistroLog registro;
  if (LeRegistroLog(ctx.log, empresa, registro, nsu, mmdd) != 0) {
    AuditErroLeitura(kTextoErroLeituraLog5);
    return;
  }
  const uint8_t funcao = registro.Byte(kCampoCodigoFuncao);
  // A record that already left the waiting state keeps its outcome, and functions 1 and 2 are left
  // as they are. The record is written back in either case.
  if (funcao != 1 && funcao != 2 && registro.Estado() == kEstadoEnviadoHost) {
    auto resposta = registro.Campo(kCampoCodigoResposta);
    resposta[0] = '0';
    resposta[1] = '0';
    registro.DefineByte(kCampoEstado, kEstadoDesfeito);
  }
  if (RegravaRegistroLog(ctx.log, empresa, registro, nsu, mmdd) != 0)
    GravaAuditTexto(0, "Erro no GravaLog [4]");
}

void TabPendentes::TrataTimeoutPendente(ContextoModulo& ctx, size_t indice, uint8_t estado) {
  if (indice >= entradas_.size()) return;
  const std::string nsu = SemNul(entradas_[indice].nsu);
  const std::string empresa = SemNul(entradas_[indice].empresa);
  const std::string mmdd = SemNul(entradas_[indice].mmdd);
  // Taken from the entry because the log read below may fail, and then the record cannot tell
  // whether this was a sign-on.
  const bool signOn = entradas_[indice].codigoFuncao == kFuncaoSignOn;

  RegistroLog registro;
  // The unavailable reply is built from the record, so without it only a sign-on's retained
  // requests are answered, using the company held in the entry.
  if (LeRegistroLog(ctx.log, empresa, registro, nsu, mmdd) != 0) {
    if (signOn) RespondePedidosRetidos(ctx, empresa);
    AuditErroLeitura(kTextoErroLeituraLog3);
    RemovePendente(indice);
    return;
  }
  RemovePendente(indice);
  registro.DefineByte(kCampoEstado, estado);
  // A failed rewrite is audited and does not stop the answer below, which uses the record in
  // memory.
  if (RegravaRegistroLog(ctx.log, empresa, registro, nsu, mmdd) != 0)
    GravaAuditTexto(0, "Erro no GravaLog [3]");

  // From here the record, not the entry, decides the function and the company. A sign-on ends
  // here: the retained requests get the answers, and no unavailable reply is built for the sign-on
  // itself.
  if (registro.Byte(kCampoCodigoFuncao) == kFuncaoSignOn) {
    const std::string empresaRegistro = registro.Texto(kCampoEmpresa);
    if (CodigoEmpresaValido(empresaRegistro)) RespondePedidosRetidos(ctx, empresaRegistro);
    return;
  }
  MontaRespostaServicoIndisp(ctx, registro);
  EnviaResposta(ctx);
}

// Null both when the context has no pending table and when it holds another implementation of
// TabelaPendentes, so callers must test the result.
TabPendentes* TabelaPendentesModulo(ContextoModulo& ctx) {
  return dynamic_cast<TabPendentes*>(ctx.pendentes.get());
}

// ---- Replies -------------------------------------------------------------------------------

size_t MontaRespostaServicoIndisp(ContextoModulo& ctx, const RegistroLog& registro) {
  const std::string empresa = registro.Texto(kCampoEmpresa);
  uint16_t versao = kVersao0200;
  if (TabEmpresasAbertas* tabela = TabelaEmpresas(ctx)) {
    int indice = -1;
    // `indice` is used only once the search says the company is loaded; otherwise it may still be
    // -1 and the default version stands.
    if (tabela->ProcuraEstabelecimento(empresa, indice) != kEstabNaoCarregado)
      versao = tabela->Entrada(indice)->versao;
  }
  std::vector<uint8_t>& r = ctx.resposta;
  // Resets the shared buffer to a zeroed header, so nothing of the previous reply remains and
  // fields not set below go out as zero.
  r.assign(kTamCabecalhoPdv, 0);
  wire::GravaU16(r, kPosVersao, versao);
  r[kPosClasse] = kClasseIndisponivel;
  r[kPosCodigoFuncao] = registro.Byte(kCampoCodigoFuncao);
  const auto terminal = registro.Campo(kCampoTerminal);
  std::copy_n(terminal.begin(), kTamCodigoTerminal, r.begin() + kPosTerminal);
  const auto sufixo = registro.Campo(kCampoSufixoTerminal);
  std::copy_n(sufixo.begin(), 3, r.begin() + kPosReservado);
  r[kPosReservado + 3] = registro.Byte(kCampoSequenciaPdv);
  // Bytes 16-17 stay zero; no card field in this reply (18-19 = -1).
  wire::GravaI16(r, kPosCampoCartao, -1);
  const auto codigoEmpresa = registro.Campo(kCampoEmpresa);
  std::copy_n(codigoEmpresa.begin(), kTamCodigoEmpresa, r.begin() + kPosEmpresa);
  MontaRespostaErro(r, kClasseIndisponivel, "S0", kTextoServicoIndisp);
  return r.size();
}
