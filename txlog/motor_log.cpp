/*
 * Finds, creates, reads and writes day files of fixed-length records and keeps their open handles
 * in a cache sorted by date and company. A request turns a company and date into a directory, then
 * a file name, then a cached handle, and the raw routines place each record at its index times the
 * record size. LeRegistroNoDia takes the engine mutex and the file's byte lock itself; the cache
 * and raw I/O routines take neither, so their callers must. Opening errors travel as negative
 * codes until ResultadoAbertura turns them into a reader's result.
 */
#include "txlog/motor_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "basico/estado_gravacao.h"
#include "basico/monitor.h"
#include "basico/os2/caminho.h"
#include "basico/os2/processo.h"
#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "basico/texto.h"
#include "txlog/embaralha.h"
#include "txlog/escritor_log.h"

namespace {

constexpr int kTentativasIo = 5;
constexpr ULONG kPausaIoMs = 100;
constexpr int kTentativasAbertura = 5;
constexpr ULONG kPausaCriacaoMs = 1000;
constexpr size_t kPedacoZeros = 32768;

// The day file lies in the company's own directory: per-company type and a date from
// DataInicio on.
bool PorEmpresa(const ConfiguracaoLog& c, const DataLog& d) {
  // Both dates are YYYYMMDD text, so string order is calendar order. The empty test is needed
  // because every date compares greater than an empty DataInicio.
  return (c.tipoLog == kLogPorEmpresa || c.tipoLog == kLogPorEmpresaRede) &&
         !c.dataInicio.empty() && d.Texto() >= c.dataInicio;
}

// Builds a new day file under a temporary name of its directory and renames it into
// place only when complete; a file that appeared meanwhile is left alone (EEXIST).
int CriaArquivoDia(const EstadoMotorLog& m, const std::string& dir, const std::string& nome,
                   const DataLog& d) {
  // Process and thread id in the name keep simultaneous creators from writing into each other's
  // unfinished file.
  char sufixo[48];
  std::snprintf(sufixo, sizeof sufixo, ".%d.%u.tmp", static_cast<int>(getpid()),
                static_cast<unsigned>(ObtemIdThread()));
  const std::string temporario = dir + "\\." + nome + sufixo;
  DosDelete(temporario);  // a leftover of a process that died with this pid and tid
  int rc = 0;
  {
    ArquivoAberto a;
    rc = static_cast<int>(AbreArquivo(temporario, ABRE_SO_NOVO, a.Endereco()));
    if (rc != 0) return rc;
    const auto cabecalho = MontaCabecalhoLog(d.ano, d.mes, d.dia);
    ULONG gravados = 0;
    rc = static_cast<int>(DosWrite(a.get(), cabecalho.data(), kTamRegistroLog, &gravados));
    // The reserved records follow the header as zeros: an offset of 1000 adds 214,000 bytes,
    // written as six full chunks and one of 17,392, and the file then ends where record 1001
    // begins. The product is widened first so that a large offset cannot overflow 32 bits.
    uint64_t falta =
        m.conf.habilitaOffsetNsu ? uint64_t{m.conf.offsetNsu} * kTamRegistroLog : 0;
    static const std::array<uint8_t, kPedacoZeros> zeros{};
    while (rc == 0 && falta > 0) {
      const ULONG n = static_cast<ULONG>(std::min<uint64_t>(falta, kPedacoZeros));
      rc = static_cast<int>(DosWrite(a.get(), zeros.data(), n, &gravados));
      falta -= n;
    }
    // The content must reach the disk before the rename, or a power cut could leave the final name
    // on an incomplete file.
    if (rc == 0) rc = static_cast<int>(DescarregaArquivo(a.get()));
  }
  const std::string origem = ResolveCaminho(temporario);
  if (rc == 0) {
    const std::string destino = ResolveCaminho(dir + "\\" + nome);
    if (renameat2(AT_FDCWD, origem.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) != 0) {
      rc = errno;
    } else {
      // The new name must survive a power cut as the records written into it do.
      const int d = open(destino.substr(0, destino.rfind('/') + 1).c_str(),
                         O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (d >= 0) {
        fsync(d);
        close(d);
      }
    }
  }
  // Also reached on EEXIST, when another creator was first: only this thread's temporary copy
  // goes.
  if (rc != 0) unlink(origem.c_str());
  return rc;
}

}  // namespace

std::string DataLog::Texto() const {
  char s[16];
  // The remainders bound each field's width, so the text stays at eight characters.
  std::snprintf(s, sizeof s, "%04d%02d%02d", ano % 10000, mes % 100, dia % 100);
  return s;
}

std::string DataLog::Mmdd() const {
  char s[8];
  std::snprintf(s, sizeof s, "%02d%02d", mes % 100, dia % 100);
  return s;
}

bool AgoraLog(std::tm& agora, time_t* segundos) {
  const time_t t = AgoraZelto();
  if (segundos != nullptr) *segundos = t;
  return HoraLocal(t, agora);
}

bool MmddValido(std::string_view mmdd) {
  if (mmdd.size() != 4) return false;
  for (char c : mmdd)
    if (c < '0' || c > '9') return false;
  const int mes = (mmdd[0] - '0') * 10 + (mmdd[1] - '0');
  const int dia = (mmdd[2] - '0') * 10 + (mmdd[3] - '0');
  return mes >= 1 && mes <= 12 && dia >= 1 && dia <= 31;
}

DataLog DataDeTm(const std::tm& t) { return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday}; }

DataLog DataDeMmddGravacao(const std::tm& hoje, std::string_view mmdd) {
  // The reading rule already covers a past December seen from January; only January seen from
  // December needs a correction. In December 2030, "0102" comes back as 2030 and becomes 2031
  // here.
  DataLog d = DataDeMmddLeitura(hoje, mmdd);
  if (hoje.tm_mon + 1 == 12 && d.mes == 1) d.ano = hoje.tm_year + 1900 + 1;
  return d;
}

// Indexes four characters without checking them, so the text must have passed MmddValido first.
DataLog DataDeMmddLeitura(const std::tm& hoje, std::string_view mmdd) {
  DataLog d;
  d.mes = (mmdd[0] - '0') * 10 + (mmdd[1] - '0');
  d.dia = (mmdd[2] - '0') * 10 + (mmdd[3] - '0');
  d.ano = hoje.tm_year + 1900;
  // Only months are compared: on 10 March, "0401" is last year's, while "0331" stays in this year.
  if (d.mes > hoje.tm_mon + 1) --d.ano;
  return d;
}

std::string EmpresaDoArquivo(const EstadoMotorLog& m, std::string_view empresa,
                             const DataLog& d) {
  // The empty key lets all companies share one cache entry, and so one handle, for a common file.
  return PorEmpresa(m.conf, d) ? std::string(empresa) : std::string();
}

bool DiretorioDoDia(EstadoMotorLog& m, std::string_view empresa, const DataLog& d, bool cria,
                    std::string& dir) {
  if (!PorEmpresa(m.conf, d)) {
    dir = m.conf.pathLogs;
    return true;
  }
  // The code usually comes from a terminal's request: it may only name a directory
  // once it is known to be a plain company code.
  if (!CodigoEmpresaValido(empresa)) return false;
  const std::string empresas = m.conf.pathLogs + "\\Empresas";
  dir = empresas + "\\" + std::string(empresa);
  if (cria && !ExisteArquivo(dir)) {
    DosCreateDir(empresas);
    DosCreateDir(dir);
  }
  return true;
}

int AbreArquivoDia(EstadoMotorLog& m, std::string_view empresa, const DataLog& d, bool cria,
                   ArquivoAberto& arquivo) {
  std::string dir;
  if (!DiretorioDoDia(m, empresa, d, cria, dir)) return -EINVAL;
  const std::string mmdd = d.Mmdd();
  std::string nomes[2] = {NomeArquivoLog(mmdd, m.def.extensao), {}};
  int quantos = 1;
  if (IguaisSemCaixa(m.def.extensao, "dat") &&
      (m.conf.tipoLog == kLogPorRede || m.conf.tipoLog == kLogPorEmpresaRede)) {
    char rede[8];
    std::snprintf(rede, sizeof rede, "%03u", static_cast<unsigned>(m.def.rede % 1000));
    nomes[quantos++] = NomeArquivoLog(mmdd, rede);
  }

  int erro = ENOENT;
  // Creation returns no handle, so a new file is opened by the next pass. EEXIST goes round
  // without a pause because the file is already there; other failures wait a second. Without
  // `cria` a single pass is made.
  for (int tentativa = 0; tentativa < kTentativasAbertura; ++tentativa) {
    for (int i = 0; i < quantos; ++i) {
      const int rc = static_cast<int>(AbreArquivo(dir + "\\" + nomes[i],
                                                  ABRE_EXISTENTE | ABRE_ESCRITA_DIRETA,
                                                  arquivo.Endereco()));
      if (rc == 0) return 0;
      erro = rc;
    }
    if (!cria) break;
    // Creation uses the last name in the list: the per-network one when there is a fallback, else
    // the one with the defined extension.
    const int rc = CriaArquivoDia(m, dir, nomes[quantos - 1], d);
    if (ErroSemEspaco(rc)) return -rc;  // waiting brings no room back
    if (rc != 0 && rc != EEXIST) DosSleep(kPausaCriacaoMs);
  }
  return -erro;
}

int ArquivoDiaCache(EstadoMotorLog& m, std::string_view empresa, const DataLog& d, bool cria,
                    HFILE& h) {
  const std::string data = d.Texto();
  const std::string chave = EmpresaDoArquivo(m, empresa, d);
  auto menor = [](const EntradaCacheLog& e, const std::pair<std::string, std::string>& k) {
    return e.data != k.first ? e.data < k.first : e.empresa < k.second;
  };
  const auto k = std::make_pair(data, chave);
  // The position found serves both the lookup and the insertion, which is what keeps the cache
  // sorted without a separate sort.
  auto it = std::lower_bound(m.cache.begin(), m.cache.end(), k, menor);
  if (it != m.cache.end() && it->data == data && it->empresa == chave) {
    it->uso = AgoraZelto();
    h = it->arquivo.get();
    return 0;
  }
  ArquivoAberto arquivo;
  const int rc = AbreArquivoDia(m, empresa, d, cria, arquivo);
  if (rc != 0) return rc;
  EntradaCacheLog nova{data, chave, std::move(arquivo), AgoraZelto()};
  try {
    // If the vector cannot get a larger block it throws before moving anything, so `nova` is still
    // whole for the handler below.
    it = m.cache.insert(it, std::move(nova));
  } catch (const std::bad_alloc&) {
    // No room to grow: the first entry gives up its file for the new one.
    if (m.cache.empty()) return -ENOMEM;
    // The front holds the oldest date. Its handle is given up here, so a handle from this cache
    // must not be kept beyond the mutex hold in which it was obtained. The new entry may not
    // belong in front, hence the sort and second search.
    m.cache.front() = std::move(nova);
    std::sort(m.cache.begin(), m.cache.end(), [](const auto& a, const auto& b) {
      return a.data != b.data ? a.data < b.data : a.empresa < b.empresa;
    });
    it = std::lower_bound(m.cache.begin(), m.cache.end(), k, menor);
  }
  h = it->arquivo.get();
  return 0;
}

bool TamanhoArquivo(HFILE h, int64_t& tamanho) {
  // This leaves the file pointer at the end, which does not disturb the record routines because
  // they position before every transfer.
  const APIRET rc = PosicionaArquivo(h, 0, POSICAO_FIM, &tamanho);
  if (rc != 0) errno = static_cast<int>(rc);
  return rc == 0;
}

int LeRegistroBruto(HFILE h, uint32_t indice, std::span<uint8_t> buf) {
  const ULONG tamanho = static_cast<ULONG>(buf.size());
  int rc = 0;
  for (int tentativa = 0; tentativa < kTentativasIo; ++tentativa) {
    if (tentativa > 0) DosSleep(kPausaIoMs);
    ULONG lidos = 0;
    // Positioning is repeated on each attempt, since a failed read may leave the pointer anywhere.
    // The index is widened to 64 bits before multiplying; record 3 of a 214-byte file starts at
    // byte 642.
    rc = static_cast<int>(
        PosicionaArquivo(h, int64_t{indice} * tamanho, POSICAO_INICIO, nullptr));
    if (rc == 0) rc = static_cast<int>(DosRead(h, buf.data(), tamanho, &lidos));
    // A short read is an answer, not a failure, so it is not retried.
    if (rc == 0) return lidos == tamanho ? 0 : 1;  // not whole: not a record yet
  }
  return rc;
}

int GravaRegistroBruto(HFILE h, uint32_t indice,
                       std::span<const uint8_t, kTamRegistroLog> buf) {
  int rc = 0;
  for (int tentativa = 0; tentativa < kTentativasIo; ++tentativa) {
    if (tentativa > 0) DosSleep(kPausaIoMs);
    ULONG gravados = 0;
    rc = static_cast<int>(
        PosicionaArquivo(h, int64_t{indice} * kTamRegistroLog, POSICAO_INICIO, nullptr));
    if (rc == 0) rc = static_cast<int>(DosWrite(h, buf.data(), kTamRegistroLog, &gravados));
    if (rc == 0 || ErroSemEspaco(rc)) break;  // no room: waiting brings none back
  }
  return rc;
}

void CifraRegistro(const EstadoMotorLog& m, std::span<uint8_t, kTamRegistroLog> r) {
  // Works in place: a caller that still needs the plain card field must pass a copy, as
  // AlimentaEspelho does.
  CifraCampoCartao(std::span(r).subspan(m.def.offsetCampoCartao, m.tamCampoCartao));
}

void DecifraRegistro(const EstadoMotorLog& m, std::span<uint8_t, kTamRegistroLog> r) {
  DecifraCampoCartao(std::span(r).subspan(m.def.offsetCampoCartao, m.tamCampoCartao));
}

void AlimentaEspelho(ContextoLog& ctx, int operacao, const std::string& data,
                     std::string_view empresa, const std::string& nsu,
                     const RegistroLog& registro) {
  if (!ctx.espelho) return;
  // The copy keeps the caller's record plain, and it lives only until this function returns.
  RegistroLog armazenado = registro;
  CifraRegistro(ctx.Motor(), armazenado.Bytes());
  ctx.espelho(AlimentacaoEspelho{operacao, ctx.Motor().def.rede, data, std::string(empresa),
                                 nsu, armazenado.Bytes()});
}

// The result of a failed ArquivoDiaCache / AbreArquivoDia for a reader: no file (or no
// name for one) is "no such record", anything else the system error code.
int ResultadoAbertura(int rc) { return rc == -ENOENT || rc == -EINVAL ? 1 : -rc; }

// Never returns 0, which callers would take for success. It must run before any other call can
// change errno.
int ErroTrava() { return errno != 0 ? errno : EAGAIN; }

int LeRegistroNoDia(ContextoLog& ctx, std::string_view empresa, RegistroLog& registro,
                    uint32_t numero, const DataLog& d) {
  // Cleared before anything can fail, so no early return leaves an earlier record in the caller's
  // buffer.
  registro.Limpa();
  EstadoMotorLog& m = ctx.Motor();
  if (numero == 0) return 1;
  // The mutex is held to the end because the handle belongs to the cache, and another thread could
  // otherwise evict it during the read. Being declared first, it is released after the byte lock.
  GuardaMutex guarda(m.mutex);
  HFILE h = -1;
  const int rc = ArquivoDiaCache(m, empresa, d, false, h);
  if (rc != 0) return ResultadoAbertura(rc);
  TravaArquivo trava(h, 1, 1, kLimiteTravaMs);
  if (!trava.obtida()) return ErroTrava();
  const int lido = LeRegistroBruto(h, numero, registro.Bytes());
  if (lido != 0) {
    // A short read may have put part of a record in the buffer.
    registro.Limpa();
    return lido;
  }
  DecifraRegistro(m, registro.Bytes());
  return 0;
}

int ConfereRegistroGravado(ContextoLog& ctx, char origem, std::string_view empresa,
                           const RegistroLog& registro, uint32_t numero, const DataLog& d) {
  RegistroLog lido;
  const int rc = LeRegistroNoDia(ctx, empresa, lido, numero, d);
  char msg[64];
  if (rc != 0) {
    std::snprintf(msg, sizeof msg, "%c: %d/LeLog", origem, rc);
    EnviaMsgMonitor(msg);
    return rc;
  }
  // The read has already unscrambled the card field, so `registro` must be plain too, or every
  // comparison would differ.
  if (!(lido == registro)) {
    std::snprintf(msg, sizeof msg, "%c: %d/memcmp", origem, 1);
    EnviaMsgMonitor(msg);
    return kConferenciaDiferente;
  }
  return 0;
}
