#include "terminal_manager/inicio_audit.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "basico/audit.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/tcp_quadros.h"
#include "terminal_manager/wire/cabecalho_pdv.h"

namespace {

constexpr size_t kMaxRegistroCampos = 2048;
constexpr size_t kCorteAuditRecebida = 64;  // '2' records unless AuditCompleto
constexpr size_t kCorteAuditEnviada = 112;  // '1' records unless AuditCompleto
constexpr BYTE kTipoBanner = '0';

// The first-record step. Its lock is a leaf but for the audit writer's own mutex, which
// it may take inside (nothing that holds that mutex ever comes here).
struct EstadoPrimeiroRegistro {
  std::mutex mutex;
  bool bannerConhecido = false;
  bool aberto = false;  // AbreAudit done and the banner written
  std::string banner;
  std::vector<std::pair<BYTE, std::vector<uint8_t>>> pendentes;
};

EstadoPrimeiroRegistro& Estado() {
  static EstadoPrimeiroRegistro e;
  return e;
}

void Escreve(BYTE tipo, std::span<const uint8_t> dados) {
  if (dados.size() > kMaxDadosAudit) return;  // the writer would refuse it too
  GravaRegistroAudit(tipo, static_cast<USHORT>(dados.size()), dados.data());
}

// Under the state's lock: opens the file and writes the banner, once.
void AbreComBanner(EstadoPrimeiroRegistro& e) {
  if (e.aberto) return;
  AbreAudit();
  e.aberto = true;
  if (!e.banner.empty())
    Escreve(kTipoBanner, {reinterpret_cast<const uint8_t*>(e.banner.data()), e.banner.size()});
}

void DescarregaPendentes(EstadoPrimeiroRegistro& e) {
  for (const auto& [tipo, dados] : e.pendentes) Escreve(tipo, dados);
  e.pendentes.clear();
  e.pendentes.shrink_to_fit();
}

void GravaAuditCamposLanvek(BYTE tipo, const CampoAudit* campos, size_t n) {
  std::vector<uint8_t> buffer;
  buffer.reserve(kMaxRegistroCampos);
  for (size_t i = 0; i < n; ++i) {
    if (campos[i].tamanho + 1 > kMaxRegistroCampos - buffer.size()) break;
    const auto* p = static_cast<const uint8_t*>(campos[i].dados);
    buffer.insert(buffer.end(), p, p + campos[i].tamanho);
    buffer.push_back('|');
  }
  GuardaSecaoCritica secao;
  GravaRegistroLanvek(tipo, buffer);
}

}  // namespace

void IniciaAuditLanvek() { DefineGravadorAuditCampos(GravaAuditCamposLanvek); }

void DefineBannerAudit(const std::string& banner) {
  EstadoPrimeiroRegistro& e = Estado();
  std::lock_guard<std::mutex> trava(e.mutex);
  e.banner = banner;
  e.bannerConhecido = true;
  if (e.pendentes.empty()) return;  // the first record will open the file
  AbreComBanner(e);
  DescarregaPendentes(e);
}

void DescarregaAuditPendente() {
  EstadoPrimeiroRegistro& e = Estado();
  std::lock_guard<std::mutex> trava(e.mutex);
  if (e.pendentes.empty()) return;
  AbreComBanner(e);
  DescarregaPendentes(e);
}

void GravaRegistroLanvek(BYTE tipo, std::span<const uint8_t> dados) {
  EstadoPrimeiroRegistro& e = Estado();
  std::unique_lock<std::mutex> trava(e.mutex);
  if (!e.bannerConhecido) {
    e.pendentes.emplace_back(tipo, std::vector<uint8_t>(dados.begin(), dados.end()));
    return;
  }
  AbreComBanner(e);
  trava.unlock();
  Escreve(tipo, dados);
}

void GravaAuditLanvek(const ConfigLanvek& cfg, BYTE tipo, std::span<const uint8_t> dados,
                      IdConexao conexao, int32_t numeroConexao, int32_t modulo,
                      int32_t milissegundos,
                      const std::function<void(std::span<uint8_t>)>& mascara) {
  if (dados.empty() || !cfg.AuditHabilitado) return;
  size_t n = dados.size();
  if (!cfg.AuditCompleto) {
    if (tipo == '2') n = std::min(n, kCorteAuditRecebida);
    if (tipo == '1') n = std::min(n, kCorteAuditEnviada);
  }
  std::vector<uint8_t> copia(dados.begin(), dados.begin() + static_cast<std::ptrdiff_t>(n));
  if (mascara) mascara(copia);
  char sufixo[96] = "";
  size_t k = 0;
  if (conexao > 0)
    k = static_cast<size_t>(std::snprintf(sufixo, sizeof sufixo, "[S= %lld/%d; R=%d]",
                                          static_cast<long long>(conexao), numeroConexao, modulo));
  if (milissegundos > 0 && k < sizeof sufixo)
    std::snprintf(sufixo + k, sizeof sufixo - k, "[T= %d]", milissegundos);
  copia.insert(copia.end(), sufixo, sufixo + std::strlen(sufixo));
  GravaRegistroLanvek(tipo, copia);
}

void GanchoAuditLanvek::GravaAudit(ContextoRecepcao& ctx, const TravaPedidos&, uint8_t tipo,
                                   std::span<const uint8_t> msg, IdConexao conexao,
                                   int32_t numeroConexao, int32_t modulo, int32_t milissegundos) {
  std::function<void(std::span<uint8_t>)> mascara;
  if (tipo == '2') mascara = [&ctx](std::span<uint8_t> c) { ctx.ganchos.cartao->MascaraAuditPdv(c); };
  GravaAuditLanvek(cfg_, tipo, msg, conexao, numeroConexao, modulo, milissegundos, mascara);
}

void AvisosTcpLanvek::GravaAudit(uint8_t tipo, std::span<const uint8_t> dados, IdConexao conexao,
                                 int32_t numeroConexao) {
  std::function<void(std::span<uint8_t>)> mascara;
  // The raw frame of a NAC/MegaNAC connection: the connection number there is the port
  // type. The other 'x' record (a frame that could not be unwrapped) holds only the
  // address and has no connection.
  if (tipo == 'x' && conexao > 0) {
    const int32_t tipoPorta = numeroConexao;
    mascara = [this, tipoPorta](std::span<uint8_t> c) {
      const size_t inicio = TamCabecalhoTransporte(tipoPorta, c) + kTamPalavraTamanho;
      if (c.size() > inicio) ctx_.ganchos.cartao->MascaraAuditPdv(c.subspan(inicio));
    };
  }
  GravaAuditLanvek(cfg_, tipo, dados, conexao, numeroConexao, 0, 0, mascara);
}
