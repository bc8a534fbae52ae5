/*
 * Builds audit records from messages and field lists, and hex dumps for the console, working on
 * copies so that the caller's message stays unchanged. GravaAudit and the transport's
 * AvisosTcpLanvek::GravaAudit choose a mask by record type and pass it to GravaMensagem, which
 * masks, cuts and adds the suffixes; GravaAuditCampos joins fields instead. Both paths end in
 * Grava, which queues the record in pendentes_ during the start-up hold or writes it after
 * PrimeiroRegistro. The hold flag and the queue are shared between threads, so they are touched
 * only inside the critical section.
 */
#include "terminal_manager/audit/audit_lanvek.h"

#include <algorithm>
#include <cstring>
#include <string.h>
#include <vector>

#include "basico/audit.h"
#include "basico/mascara_cartao.h"
#include "basico/monitor.h"
#include "basico/registro_audit.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/audit/mascara_senha.h"
#include "terminal_manager/cards/dados_cartao.h"
#include "terminal_manager/tcp/tcp_quadros.h"

// The exchange returns the old flag, so only the first caller opens the file. While the banner
// text is still empty bannerGravado_ stays false, and the next record tries again; the banner then
// lands in the middle of the file, not at its start, unless the records were held.
void AuditLanvek::PrimeiroRegistro() {
  if (!aberto_.exchange(true)) AbreAudit();
  if (bannerGravado_.load()) return;
  const std::string& banner = versao_.BannerVersao;
  if (banner.empty()) return;
  bannerGravado_.store(true);
  const size_t n = std::min(banner.size(), kMaxBannerVersao);
  GravaRegistroAudit(kAuditBanner, static_cast<USHORT>(n), banner.data());
}

void AuditLanvek::Grava(uint8_t tipo, std::span<const uint8_t> dados) {
  if (dados.size() > kMaxDadosAudit) return;  // the writer would refuse it too
  if (retendo_) {
    pendentes_.emplace_back(tipo, std::vector<uint8_t>(dados.begin(), dados.end()));
    return;
  }
  PrimeiroRegistro();
  GravaRegistroAudit(tipo, static_cast<USHORT>(dados.size()), dados.data());
}

void AuditLanvek::IniciaAudit() {
  GuardaSecaoCritica secao;
  // During the hold the file is not opened from here; the step runs later, when the first held
  // record is written.
  if (!retendo_) PrimeiroRegistro();
}

void AuditLanvek::RetemAteBanner() {
  GuardaSecaoCritica secao;
  retendo_ = true;
}

void AuditLanvek::BannerPronto() {
  GuardaSecaoCritica secao;
  retendo_ = false;
  // This enters the critical section a second time on the same thread, so the section has to allow
  // nested entry.
  DescarregaPendentes();
}

void AuditLanvek::DescarregaPendentes() {
  GuardaSecaoCritica secao;
  if (pendentes_.empty()) return;
  const bool retendo = retendo_;
  // With the flag still set, Grava would append to pendentes_ while the loop walks it, which
  // invalidates the iteration and writes nothing. The old value comes back at the end, so a flush
  // made during a hold leaves later records held.
  retendo_ = false;
  for (auto& [tipo, dados] : pendentes_) {
    Grava(tipo, dados);
    // Held copies may carry configuration or message data, so each is zeroed before its memory is
    // released.
    std::fill(dados.begin(), dados.end(), 0);
  }
  pendentes_.clear();
  pendentes_.shrink_to_fit();
  retendo_ = retendo;
}

void AuditLanvek::GravaAudit(uint8_t tipo, std::span<const uint8_t> msg, IdConexao conexao,
                             int32_t numeroConexao, int32_t modulo, int32_t milissegundos) {
  // A type other than these three leaves the function empty, and GravaMensagem then copies the
  // message as it is.
  std::function<void(std::span<uint8_t>)> mascara;
  if (tipo == kAuditRecebida) mascara = MascaraAuditPdv;
  if (tipo == kAuditEnviada || tipo == kAuditReentrada) mascara = lanvek::MascaraRespostaAudit;
  GravaMensagem(tipo, msg, conexao, numeroConexao, modulo, milissegundos, mascara);
}

void AuditLanvek::GravaMensagem(uint8_t tipo, std::span<const uint8_t> msg, IdConexao conexao,
                                int32_t numeroConexao, int32_t modulo, int32_t milissegundos,
                                const std::function<void(std::span<uint8_t>)>& mascara) {
  if (msg.empty() || !cfg_.AuditHabilitado.get()) return;

  char sufixo[96] = "";
  int k = 0;
  // The longest suffixes take 51 and 15 characters, 66 with both, so the 96-byte buffer never
  // truncates and k is always a valid offset for the second one.
  if (conexao > 0)
    k = std::snprintf(sufixo, sizeof sufixo, "[S= %lld/%d; R=%d]", static_cast<long long>(conexao),
                      numeroConexao, modulo);
  if (milissegundos > 0)
    std::snprintf(sufixo + k, sizeof sufixo - static_cast<size_t>(k), "[T= %d]", milissegundos);
  const size_t tamSufixo = std::strlen(sufixo);

  size_t n = msg.size();
  if (!cfg_.AuditCompleto.get()) {
    if (tipo == kAuditRecebida) n = std::min(n, kMaxAuditRecebida);
    if (tipo == kAuditEnviada) n = std::min(n, kMaxAuditEnviada);
  }
  // Room for the suffixes is taken from the message, since Grava drops a record that is too long.
  // For example, a 200-byte '2' message without the full audit keeps 64 bytes, and the suffix "[S=
  // 7/3; R=12]" makes the record 78 bytes.
  n = std::min(n, kMaxDadosAudit - tamSufixo);

  // The whole message is masked before the cut: a cut inside a field (a track without
  // its '=', a card field) would leave the masking nothing to recognise.
  std::vector<uint8_t> copia(msg.begin(), msg.end());
  if (mascara) mascara(copia);
  // resize only moves the end of the vector, so the cut bytes are zeroed while they can still be
  // reached.
  std::fill(copia.begin() + static_cast<std::ptrdiff_t>(n), copia.end(), 0);
  copia.resize(n);
  copia.insert(copia.end(), sufixo, sufixo + tamSufixo);
  {
    GuardaSecaoCritica secao;
    Grava(tipo, copia);
  }
  std::fill(copia.begin(), copia.end(), 0);
}

void AuditLanvek::GravaAuditCampos(BYTE tipo, std::span<const CampoAudit> campos) {
  std::vector<uint8_t> buffer;
  buffer.reserve(kMaxAuditCampos);
  for (const CampoAudit& c : campos) {
    // A null pointer ends the list; the fields before it are still written.
    if (c.dados == nullptr) break;
    // The extra 1 is the '|'. With 2000 bytes used, a 47-byte field just fits and a 48-byte one
    // ends the record. The buffer never passes the limit, so the subtraction cannot wrap.
    if (c.tamanho + 1 > kMaxAuditCampos - buffer.size()) break;
    const auto* p = static_cast<const uint8_t*>(c.dados);
    buffer.insert(buffer.end(), p, p + c.tamanho);
    buffer.push_back('|');
  }
  GuardaSecaoCritica secao;
  Grava(tipo, buffer);
}

void AuditLanvek::MostraDumpHex(std::span<const uint8_t> msg, int direcao) {
  std::vector<uint8_t> copia(msg.begin(), msg.end());
  if (direcao == kDumpPdvParaZelto)
    MascaraAuditPdv(copia);
  else
    lanvek::MascaraRespostaAudit(copia);
  EscreveDumpHex(stdout, copia, direcao);
  explicit_bzero(copia.data(), copia.size());
}

void EscreveDumpHex(std::FILE* saida, std::span<const uint8_t> original, int direcao) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::vector<uint8_t> msg(original.begin(), original.end());
  // A reply is laid out as the audit record of a reply is.
  MascaraCartoesEmClaro(msg, FimJanelasAudit(direcao == kDumpPdvParaZelto ? '2' : '1'));
  std::fputs(direcao == kDumpPdvParaZelto ? "PDV -> Zelto\n" : "Zelto -> PDV\n", saida);
  for (size_t inicio = 0; inicio < msg.size(); inicio += 16) {
    // The line is written by length and has no terminating NUL. A last line with fewer than 16
    // bytes keeps its blanks, so the character column stays aligned.
    char linha[80];
    std::memset(linha, ' ', sizeof linha);
    const size_t n = std::min<size_t>(16, msg.size() - inicio);
    for (size_t k = 0; k < n; ++k) {
      const uint8_t b = msg[inicio + k];
      linha[3 * k] = kHex[b >> 4];
      linha[3 * k + 1] = kHex[b & 0x0F];
      linha[60 + k] = (b < 0x20 || b > 0x7D) ? '.' : static_cast<char>(b);
    }
    // Column 23 is the gap between byte 7 (columns 21 and 22) and byte 8 (24 and 25).
    if (n > 8) linha[23] = '-';
    linha[79] = '\n';
    std::fwrite(linha, 1, sizeof linha, saida);
  }
  std::fflush(saida);
  if (!msg.empty()) explicit_bzero(msg.data(), msg.size());
}

namespace {

// Process-wide on purpose: the settings readers' field-record writer is a plain function
// pointer (config/leitura_audit.h) that takes no context, so the installed writer is
// found here.
std::atomic<AuditLanvek*> g_instalado{nullptr};

void GravaCamposInstalado(BYTE tipo, const CampoAudit* campos, size_t n) {
  if (AuditLanvek* audit = g_instalado.load())
    audit->GravaAuditCampos(tipo, std::span<const CampoAudit>(campos, n));
}

}  // namespace

void InstalaAuditLanvek(AuditLanvek* audit) {
  // The pointer is stored before the hook is set, so the first call through the hook already finds
  // the object.
  g_instalado.store(audit);
  DefineGravadorAuditCampos(audit != nullptr ? &GravaCamposInstalado : nullptr);
}

void GravaAuditCampos(BYTE tipo, std::initializer_list<CampoAudit> campos) {
  GravaRegistroCampos(tipo, campos.begin(), campos.size());
}

void AvisosTcpLanvek::MsgMonitor(const std::string& texto) { EnviaMsgMonitor(texto.c_str()); }

void AvisosTcpLanvek::Console(const std::string& texto) { ConsoleMascarado(texto); }

void AvisosTcpLanvek::GravaAudit(uint8_t tipo, std::span<const uint8_t> dados, IdConexao conexao,
                                 int32_t numeroConexao) {
  std::function<void(std::span<uint8_t>)> mascara;
  // The raw frame of a NAC/MegaNAC connection: the connection number there is the port
  // type. The other 'x' record (a frame that could not be unwrapped) holds only the
  // address and has no connection.
  if (tipo == 'x' && conexao > 0) {
    const int32_t tipoPorta = numeroConexao;
    mascara = [tipoPorta](std::span<uint8_t> c) {
      // Skips the transport header and the size word to reach the inner message. The offset counts
      // from the start of the frame, which works because GravaMensagem applies the mask before
      // cutting.
      const size_t inicio = TamCabecalhoTransporte(tipoPorta, c) + kTamPalavraTamanho;
      if (c.size() > inicio) MascaraAuditPdv(c.subspan(inicio));
    };
  }
  audit_.GravaMensagem(tipo, dados, conexao, numeroConexao, 0, 0, mascara);
}

void ConsoleMascarado(std::string_view texto) {
  const std::string mascarado = CopiaMascarada(texto);
  std::fwrite(mascarado.data(), 1, mascarado.size(), stdout);
  std::fflush(stdout);
}
