/*
 * Holds the requests awaiting the host in a vector and finds them by scanning fixed-width keys.
 * IncluiPendente brings the texts to their widths and the searches do the same with their keys, so
 * both sides compare equal. An index from ProcuraPendente holds only until the next
 * RemovePendente, which shifts the later entries. EncerraPendente removes an entry and then brings
 * its log record up to date.
 */
#include "hipercard_module/pending/pendentes.h"

#include <algorithm>

#include "basico/audit.h"
#include "basico/os2/tempo.h"
#include "txlog/leitor_log.h"
#include "txlog/registro_log.h"

namespace {

constexpr size_t kTamTerminal = 8;
constexpr size_t kTamEmpresa = 8;
constexpr size_t kTamNsu = 6;
constexpr size_t kTamMmdd = 4;
constexpr size_t kTamEstab = 15;

// A text held at its fixed width: cut, or padded with NULs as the fixed fields were.
std::string Largura(std::string_view texto, size_t largura) {
  std::string s(texto.substr(0, largura));
  s.resize(largura, '\0');
  return s;
}

// The key is cut or padded like the stored field: "1234" matches a terminal stored as "1234" and
// four NULs, and characters beyond the width are ignored.
bool ChaveIgual(const std::string& campo, std::string_view chave, size_t largura) {
  return campo == Largura(chave, largura);
}

// The text of a fixed field up to its first NUL.
std::string SemNul(const std::string& s) { return std::string(s.c_str()); }

void AuditErroLeitura(const char* texto) {
  GravaRegistroAudit(kTipoAuditErroLeituraLog, 28, texto);
}

}  // namespace

std::optional<uint8_t> TabPendentes::FuncaoPendenteTerminal(std::string_view terminal,
                                                            std::string_view empresa) const {
  size_t i = 0;
  if (ProcuraPendente(kProcuraTerminalEmpresa, terminal, empresa, i) != 1) return std::nullopt;
  return entradas_[i].codigoFuncao;
}

int TabPendentes::IncluiPendente(const DadosPendente& d, std::string_view nomePortador,
                                 const std::array<uint8_t, kTamBlocoCancelamento>& bloco) {
  if (entradas_.size() >= kMaxPendentes) return 0;
  RegistroPendente e;
  e.expira = AgoraZelto() + d.timeoutSegundos;
  e.terminal = Largura(d.terminal, kTamTerminal);
  e.nsu = Largura(d.nsu, kTamNsu);
  e.nomePortador = std::string(nomePortador.substr(0, kMaxNomePortador));
  e.empresa = Largura(d.empresa, kTamEmpresa);
  e.codigoFuncao = d.codigoFuncao;
  e.blocoCancelamento = bloco;
  e.mmdd = Largura(d.mmdd, kTamMmdd);
  e.estabelecimento = Largura(d.estabelecimento, kTamEstab);
  entradas_.push_back(std::move(e));
  return 1;
}

int TabPendentes::ProcuraPendente(int modo, std::string_view chave1, std::string_view chave2,
                                  size_t& indice) const {
  // Without this test an empty key would be padded to all NULs and match an entry whose field was
  // left empty.
  if (chave1.empty() || chave2.empty()) return 0;
  for (size_t i = 0; i < entradas_.size(); ++i) {
    const RegistroPendente& e = entradas_[i];
    // Stays false for a mode other than the two below, so such a search ends with 0.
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

void TabPendentes::RemovePendente(size_t indice) {
  if (indice >= entradas_.size()) return;
  RegistroPendente& e = entradas_[indice];
  // Zeroed while the entry still owns them, since the erase moves the later entries over it.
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

void TabPendentes::EncerraPendente(ContextoLog& log, size_t indice, const Desfazimento& desfaz) {
  if (indice >= entradas_.size()) return;
  // Copied out before the removal, which destroys the entry. The NUL padding is dropped because
  // the log calls and the callback take the plain text.
  const std::string nsu = SemNul(entradas_[indice].nsu);
  const std::string empresa = SemNul(entradas_[indice].empresa);
  const std::string mmdd = SemNul(entradas_[indice].mmdd);
  RemovePendente(indice);

  // The record being built stays in the context's buffer: the superseded one is read
  // into a buffer of its own.
  RegistroLog registro;
  if (LeRegistroLog(log, empresa, registro, nsu, mmdd) != 0) {
    AuditErroLeitura(kTextoErroLeituraLog5);
    return;
  }
  const uint8_t funcao = registro.Byte(kCampoCodigoFuncao);
  // A record that has already left state 1 keeps its response, and function codes 1 and 2 get
  // neither the callback nor the new state.
  if (funcao != 1 && funcao != 2 && registro.Estado() == kEstadoEnviadoHost) {
    if (desfaz) desfaz(nsu, empresa, mmdd);
    auto resposta = registro.Campo(kCampoCodigoResposta);
    resposta[0] = '0';
    resposta[1] = '0';
    registro.DefineByte(kCampoEstado, kEstadoDesfeito);
  }
  // The record is written back even when the test above left it unchanged. A failed write is only
  // audited: the entry has already left the table.
  if (RegravaRegistroLog(log, empresa, registro, nsu, mmdd) != 0)
    GravaAuditTexto(0, "Erro no GravaLog [4]");
}
