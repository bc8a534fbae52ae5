#include "hipercard_module/host/quadros_host.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "basico/audit.h"
#include "basico/estado_gravacao.h"
#include "basico/monitor.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/busca.h"
#include "basico/os2/caminho.h"
#include "basico/os2/fila.h"
#include "basico/os2/processo.h"
#include "hipercard_module/config/configuracao_inicial.h"
#include "hipercard_module/iso8583/codec_iso.h"
#include "txlog/embaralha.h"

namespace {

constexpr int kTentativasTemporario = 2;
constexpr int kTentativasEscrita = 5;
constexpr int kTentativasLeitura = 5;
constexpr uint32_t kPausaTentativaMs = 100;
constexpr uint8_t kTipoAuditEnvio = '3';
constexpr uint8_t kTipoAuditRecepcao = '4';

// A work area that is wiped when it goes: frames carry card data.
struct AreaQuadro {
  std::vector<uint8_t> bytes;
  ~AreaQuadro() { std::fill(bytes.begin(), bytes.end(), uint8_t{0}); }
  // false when the memory cannot be had.
  bool Aloca(size_t n) {
    try {
      bytes.assign(n, 0);
      return true;
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
};

void MonitorErro(const char* formato, long valor) {
  char texto[96];
  std::snprintf(texto, sizeof texto, formato, valor);
  EnviaMsgMonitor(texto);
}

// The drive of ZELTO_TMP when it is exactly a letter and ':'.
std::string DriveTmp() {
  const char* v = std::getenv("ZELTO_TMP");
  if (v == nullptr || std::strlen(v) != 2 || v[1] != ':') return {};
  const char c = v[0];
  if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return {};
  return std::string(v, 2);
}

// Masking ranges (audit.h) over the ISO elements of `payload` that hold card data, at
// `base` bytes into the audited data. The card number keeps its first 6 and last 4
// digits, as the audit writer leaves track data; security code and PIN block, and on
// received frames whole track and card-holder elements, are blanked. A payload that
// does not parse is audited as it is (nothing of it is located).
std::vector<FaixaMascaraAudit> FaixasCartao(std::span<const uint8_t> payload, size_t base,
                                            bool trilhasInteiras) {
  std::vector<FaixaMascaraAudit> faixas;
  const std::string_view texto(reinterpret_cast<const char*>(payload.data()), payload.size());
  MensagemRecebidaIso msg;
  if (SeparaMensagemIso(texto, msg) != FalhaIso::kNenhuma) return faixas;
  auto inclui = [&](size_t pos, size_t n) {
    const size_t ini = base + pos;
    if (n == 0 || ini + n > 0xFFFF) return;
    faixas.push_back({static_cast<uint16_t>(ini), static_cast<uint16_t>(n)});
  };
  if (msg.Presente(2)) {
    const size_t n = msg.Tamanho(2);
    if (n > 10)
      inclui(msg.Posicao(2) + 6, n - 10);
    else
      inclui(msg.Posicao(2), n);
  }
  for (int campo : {52, 53}) inclui(msg.Posicao(campo), msg.Tamanho(campo));
  if (trilhasInteiras)
    for (int campo : {35, 36, 45}) inclui(msg.Posicao(campo), msg.Tamanho(campo));
  return faixas;
}

void Audita(uint8_t tipo, std::span<const uint8_t> dados,
            const std::vector<FaixaMascaraAudit>& faixas) {
  if (dados.size() > kMaxDadosAudit) return;  // never built: payloads are at most 2,048
  GravaAuditMascarado(tipo, dados.data(), static_cast<int>(dados.size()),
                      faixas.empty() ? nullptr : faixas.data(), static_cast<int>(faixas.size()));
}

// The directory part of a prefix ("\zelto\tmp\" of "\zelto\tmp\R-1f").
std::string DiretorioDoPrefixo(const std::string& prefixo, char separador = '\\') {
  const size_t barra = prefixo.find_last_of(separador);
  return barra == std::string::npos ? std::string() : prefixo.substr(0, barra + 1);
}

}  // namespace

void QuadrosHost::InicializaLinkHost(uint16_t numeroModulo) {
  const std::string drive = DriveTmp();
  const std::string id = NumeroBase36(numeroModulo);  // lower case: 51 is "1f"
  if (numeroModulo <= 35) {
    prefixoTx_ = drive + "\\zelto\\tmp\\TX" + id + "-";
    prefixoRx_ = drive + "\\zelto\\tmp\\RX" + id + "-";
  } else {
    prefixoTx_ = drive + "\\zelto\\tmp\\T-" + id;
    prefixoRx_ = drive + "\\zelto\\tmp\\R-" + id;
  }
  idLink_ = numeroModulo;
  contadorTmp_ = 0;
  // Without a watch (no descriptor left, no inotify) RecebeHost looks every pause.
  const std::string dirRx = DiretorioDoPrefixo(prefixoRx_);
  (void)vigiaRx_.Abre(ResolveCaminho(dirRx), prefixoRx_.substr(dirRx.size()), 4);
  if (TraceLigado()) std::printf("%s %s\n", prefixoTx_.c_str(), prefixoRx_.c_str());
}

int QuadrosHost::EnviaHost(uint8_t tipo, std::string_view identificador,
                           std::span<const uint8_t> payload) {
  AreaQuadro quadro;
  if (!quadro.Aloca(payload.size() + kTamCabecalhoQuadro)) {
    MonitorErro(kTextoErroEnvioHost, kGravaSemMemoria);
    return kGravaSemMemoria;
  }
  quadro.bytes[0] = tipo;
  for (size_t i = 0; i < kTamIdentificadorQuadro; ++i)
    quadro.bytes[1 + i] = i < identificador.size() ? static_cast<uint8_t>(identificador[i]) : ' ';
  std::copy(payload.begin(), payload.end(), quadro.bytes.begin() + kTamCabecalhoQuadro);

  Audita(kTipoAuditEnvio, payload, FaixasCartao(payload, 0, false));

  if (envioEmbaralhado_.load()) {
    quadro.bytes[0] |= kBitEmbaralhado;
    CifraMsgHost(std::span<uint8_t>(quadro.bytes).subspan(kTamCabecalhoQuadro));
  }
  const int rc = GravaArquivoTx(quadro.bytes);
  if (rc != 0) MonitorErro(kTextoErroEnvioHost, rc);
  return rc;
}

int QuadrosHost::GravaArquivoTx(std::span<const uint8_t> quadro) {
  if (idLink_ == 0) return kGravaSemLink;
  char numero[8];
  std::snprintf(numero, sizeof numero, "%04u", contadorTx_ % 10000);
  // Names of our own in our own directory: no case-blind search of a busy tmp.
  const CaminhoResolvido final(ResolveNomeProprio(prefixoTx_ + numero));

  CaminhoResolvido temporario{std::string()};
  ArquivoAberto arquivo;
  APIRET erroAbertura = 0;
  for (int t = 0; t < kTentativasTemporario && !arquivo.aberto(); ++t) {
    temporario.linux = ResolveNomeProprio(prefixoTx_ + "tmp." + std::to_string(contadorTmp_));
    DosDelete(temporario);
    erroAbertura = AbreArquivo(temporario, ABRE_SO_NOVO | ABRE_ESCRITA_DIRETA, arquivo.Endereco());
    if (erroAbertura != 0) ++contadorTmp_;
  }
  const std::string diretorio = DiretorioDoPrefixo(final.linux, '/');
  if (!arquivo.aberto()) {
    RelataGravacao(TipoGravacao::kQuadrosHost, erroAbertura != 0 ? static_cast<int>(erroAbertura) : EIO,
                   diretorio);
    return kGravaSemLink;
  }

  // Written through: when the write returns the frame is on disk, nothing to flush.
  bool gravado = false;
  int erro = 0;
  for (int t = 0; t < kTentativasEscrita && !gravado; ++t) {
    if (t > 0) DosSleep(kPausaTentativaMs);
    ULONG gravados = 0;
    APIRET rc = PosicionaArquivo(arquivo.get(), 0, POSICAO_INICIO, nullptr);
    if (rc == 0)
      rc = DosWrite(arquivo.get(), quadro.data(), static_cast<ULONG>(quadro.size()), &gravados);
    gravado = rc == 0 && gravados == quadro.size();
    erro = rc != 0 ? static_cast<int>(rc) : (gravado ? 0 : EIO);
    if (ErroSemEspaco(erro)) break;  // no room: waiting brings none back
  }
  if (!gravado) {
    arquivo.Fecha();
    DosDelete(temporario);
    RelataGravacao(TipoGravacao::kQuadrosHost, erro, diretorio);
    return kGravaErroEscrita;
  }
  arquivo.Fecha();

  // The final name appears only now, whole; the rename replaces one that a previous
  // run left, in one step.
  if (std::rename(temporario.linux.c_str(), final.linux.c_str()) != 0) {
    DosDelete(temporario);
    DosDelete(final);
    return kGravaErroRenomeia;
  }
  contadorTx_ = (contadorTx_ + 1) % 10000;
  RelataGravacao(TipoGravacao::kQuadrosHost, 0);
  return 0;
}

int QuadroMaisAntigo(std::span<const std::string> nomes) {
  if (nomes.empty()) return -1;
  // The number in the last four characters; -1 when they are not four digits.
  auto numero = [](const std::string& n) {
    if (n.size() < 4) return -1;
    int v = 0;
    for (size_t i = n.size() - 4; i < n.size(); ++i) {
      if (n[i] < '0' || n[i] > '9') return -1;
      v = v * 10 + (n[i] - '0');
    }
    return v;
  };
  std::vector<std::pair<int, int>> numerados;  // number, position in `nomes`
  int primeiroSemNumero = -1;
  for (size_t i = 0; i < nomes.size(); ++i) {
    const int v = numero(nomes[i]);
    if (v >= 0)
      numerados.emplace_back(v, static_cast<int>(i));
    else if (primeiroSemNumero < 0)
      primeiroSemNumero = static_cast<int>(i);
  }
  // A name that is no number has no age to compare: it goes first, never waits forever.
  if (primeiroSemNumero >= 0) return primeiroSemNumero;
  std::sort(numerados.begin(), numerados.end());
  // The waiting numbers lie on a circle of 10000; the oldest is the one after the widest
  // gap (the gap the counter has not yet run through).
  const size_t n = numerados.size();
  size_t maisAntigo = 0;
  int maiorSalto = -1;
  for (size_t i = 0; i < n; ++i) {
    const int anterior = numerados[(i + n - 1) % n].first;
    const int salto = (numerados[i].first - anterior + kQuadrosContador) % kQuadrosContador;
    if (salto > maiorSalto) {
      maiorSalto = salto;
      maisAntigo = i;
    }
  }
  return numerados[maisAntigo].second;
}

long QuadrosHost::LeArquivoRx(std::span<uint8_t> buffer) {
  if (idLink_ == 0) return kLeSemLink;
  std::string nome;
  {
    // Every waiting frame is looked at, so the oldest goes first: the search returns the
    // names sorted, and after the peer's counter wraps "0000" would sort before "9999".
    std::vector<std::string> nomes;
    BuscaAberta busca;
    RegistroBusca reg;
    for (APIRET rc = DosFindFirst(prefixoRx_ + "????", busca.Endereco(), 0, &reg); rc == 0;
         rc = DosFindNext(busca.get(), &reg))
      if ((reg.atributos & ATRIBUTO_DIRETORIO) == 0) nomes.push_back(reg.nome);
    const int escolhido = QuadroMaisAntigo(nomes);
    if (escolhido >= 0)
      nome = DiretorioDoPrefixo(prefixoRx_) + nomes[static_cast<size_t>(escolhido)];
  }
  if (nome.empty()) return 0;
  // The search gave the name as it is on disk.
  const CaminhoResolvido caminho(ResolveNomeProprio(nome));

  ArquivoAberto arquivo;
  const APIRET aberto = AbreArquivo(caminho, ABRE_EXISTENTE | ABRE_SO_LEITURA, arquivo.Endereco());
  if (aberto == ENOENT) return 0;  // taken away meanwhile: nothing is there
  if (aberto != 0) {
    // A frame that can never be opened would hide every later one behind it.
    DosDelete(caminho);
    return kLeErroLeitura;
  }
  ULONG lidos = 0;
  bool lido = false;
  for (int t = 0; t < kTentativasLeitura && !lido; ++t) {
    if (t > 0) DosSleep(kPausaTentativaMs);
    lido = PosicionaArquivo(arquivo.get(), 0, POSICAO_INICIO, nullptr) == 0 &&
           DosRead(arquivo.get(), buffer.data(), static_cast<ULONG>(buffer.size()), &lidos) == 0;
  }
  arquivo.Fecha();
  DosDelete(caminho);
  if (!lido) return kLeErroLeitura;
  return static_cast<long>(lidos);
}

long QuadrosHost::RecebeQuadro(std::span<uint8_t> buffer) {
  // One byte more than a frame may have, so that a longer one shows.
  AreaQuadro area;
  if (!area.Aloca(buffer.size() + kTamCabecalhoQuadro + 1)) return -1;
  const long n = LeArquivoRx(area.bytes);
  if (n == 0) return -1;
  if (n < 0) {
    EnviaMsgMonitor(kTextoErroRecepcaoHost);
    return -1;
  }
  const size_t tam = static_cast<size_t>(n);
  if (tam < kTamCabecalhoQuadro) {
    MonitorErro("Erro Recepcao Host: quadro de %ld bytes descartado", n);
    return -2;
  }
  if (tam > buffer.size() + kTamCabecalhoQuadro) {
    MonitorErro("Erro Recepcao Host: quadro acima de %ld bytes descartado",
                static_cast<long>(buffer.size() + kTamCabecalhoQuadro));
    return -2;
  }
  std::span<uint8_t> quadro(area.bytes.data(), tam);
  std::span<uint8_t> payload = quadro.subspan(kTamCabecalhoQuadro);
  if (quadro[0] & kBitEmbaralhado) {
    envioEmbaralhado_.store(true);
    DecifraMsgHost(payload);
  } else {
    envioEmbaralhado_.store(quadro[0] == kTipoPedeEmbaralhado);
  }
  Audita(kTipoAuditRecepcao, quadro, FaixasCartao(payload, kTamCabecalhoQuadro, true));
  std::copy(payload.begin(), payload.end(), buffer.begin());
  return static_cast<long>(payload.size());
}

size_t QuadrosHost::RecebeHost(std::span<uint8_t> buffer) {
  for (;;) {
    // Events of frames already there are spent: the look below takes them.
    vigiaRx_.Descarta();
    const long n = RecebeQuadro(buffer);
    if (n >= 0) return static_cast<size_t>(n);
    if (n == -1) (void)vigiaRx_.Espera(kPausaRecepcaoMs);
  }
}
