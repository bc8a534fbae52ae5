#include "txlog/escritor_log.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "basico/estado_gravacao.h"
#include "basico/os2/caminho.h"
#include "basico/os2/semaforo.h"
#include "txlog/motor_log.h"
#include "txlog/nsu.h"

namespace {

// The values one GravaLog hands out.
struct Valores {
  std::string nsu, mmdd, aammdd, aaaammdd, aaaa, hora;
  std::string horaG, mmddG;  // the shifted clock (equal to the plain ones when off)
};

uint8_t Nibble(char c) {
  if (c >= '0' && c <= '9') return static_cast<uint8_t>(c - '0');
  if (c >= 'A' && c <= 'F') return static_cast<uint8_t>(c - 'A' + 10);
  return 0;
}

// Two characters a byte, the first in the high four bits; an odd last character gets
// 0xF in the low four bits.
void Empacota(std::string_view s, uint8_t* saida) {
  for (size_t i = 0; i < s.size(); i += 2) {
    const uint8_t baixo = i + 1 < s.size() ? Nibble(s[i + 1]) : 0x0F;
    *saida++ = static_cast<uint8_t>(Nibble(s[i]) << 4 | baixo);
  }
}

void Copia(uint8_t* d, std::string_view s) { std::memcpy(d, s.data(), s.size()); }
void Texto(uint8_t* d, std::string_view s) {
  Copia(d, s);
  d[s.size()] = 0;
}

void Carimba(const CarimboLog& c, const Valores& v) {
  uint8_t* d = c.destino;
  if (d == nullptr) return;
  switch (c.tag) {
    case 1: Copia(d, v.nsu); break;
    case 2: Texto(d, v.nsu); break;
    case 3: Copia(d, v.mmdd); break;
    case 4: Texto(d, v.mmdd); break;
    case 5: Copia(d, v.aammdd); break;
    case 6: Texto(d, v.aammdd); break;
    case 7: Copia(d, v.aaaammdd); break;
    case 8: Texto(d, v.aaaammdd); break;
    case 9: Copia(d, v.hora); break;
    case 10: Texto(d, v.hora); break;
    case 11: Copia(d, v.mmdd + v.hora); break;
    case 12: Texto(d, v.aaaa); break;
    case 13: Copia(d, v.horaG); break;
    case 14: Texto(d, v.horaG); break;
    case 15: Copia(d, v.mmddG + v.horaG); break;
    case 16: Empacota(v.nsu, d); break;
    case 17: Empacota(v.mmdd, d); break;
    case 18: Empacota(v.hora, d); break;
    case 19:
      Empacota(v.mmdd, d);
      Empacota(v.hora, d + 2);
      break;
    default: break;
  }
}

std::string Formata(const char* formato, const std::tm& t) {
  char s[32];
  const size_t n = std::strftime(s, sizeof s, formato, &t);
  return std::string(s, n);
}

// Closes the cached files of past days once the day has changed and it is 01:00 or
// later; writes of 00:00-00:59 may still belong to the day before.
void FechaDiasPassados(EstadoMotorLog& m, const std::tm& agora) {
  const std::string hoje = DataDeTm(agora).Texto();
  if (hoje == m.dataUltimaGravacao || agora.tm_hour < 1) return;
  const std::string ultima = m.dataUltimaGravacao;
  std::erase_if(m.cache, [&](const EntradaCacheLog& e) { return e.data <= ultima; });
  m.dataUltimaGravacao = hoje;
}

// The file back to its first `registros` records, when it is longer. False (errno set)
// when it could not be cut.
bool CortaArquivo(HFILE h, uint32_t registros) {
  const off_t tamanho = static_cast<off_t>(registros) * kTamRegistroLog;
  struct stat st{};
  if (fstat(h, &st) != 0) return false;
  if (st.st_size <= tamanho) return true;
  return ftruncate(h, tamanho) == 0;
}

void RelataFalhaLog(const EstadoMotorLog& m, int erro) {
  RelataGravacao(TipoGravacao::kLogDia, erro, ResolveCaminho(m.conf.pathLogs));
}

}  // namespace

std::string NomeArquivoLog(std::string_view mmdd, std::string_view extensao) {
  std::string nome = "LOG_";
  nome += mmdd;
  nome += '.';
  nome += extensao;
  return nome;
}

size_t TamanhoCarimboLog(int tag) {
  static constexpr size_t kTamanhos[] = {0, 6, 7, 4, 5, 6, 7, 8, 9, 6, 7,
                                         10, 5, 6, 7, 10, 3, 2, 3, 5};
  return tag >= 1 && tag <= 19 ? kTamanhos[tag] : 0;
}

int GravaLog(ContextoLog& ctx, std::string_view empresa, RegistroLog& registro,
             std::string_view mmdd, std::initializer_list<CarimboLog> carimbos) {
  for (const CarimboLog& c : carimbos)
    if (c.destino != nullptr && c.tamanho < TamanhoCarimboLog(c.tag)) std::abort();

  EstadoMotorLog& m = ctx.Motor();
  if (!m.definido) return kLogNaoDefinido;

  Valores v;
  DataLog data;
  uint32_t numero = 0;
  {
    GuardaMutex guarda(m.mutex);
    std::tm agora{};
    time_t segundos = 0;
    if (!AgoraLog(agora, &segundos)) return -EINVAL;
    FechaDiasPassados(m, agora);

    if (mmdd.empty()) {
      data = DataDeTm(agora);
    } else {
      if (!MmddValido(mmdd)) return -EINVAL;
      data = DataDeMmddGravacao(agora, mmdd);
    }
    v.aaaammdd = data.Texto();
    v.aammdd = v.aaaammdd.substr(2);
    v.aaaa = v.aaaammdd.substr(0, 4);
    v.mmdd = data.Mmdd();
    v.hora = Formata("%H%M%S", agora);
    v.horaG = v.hora;
    v.mmddG = v.mmdd;
    if (m.conf.horarioDeslocado) {
      const time_t g = segundos + m.conf.deslocamentoSegundos;
      std::tm tg{};
      if (gmtime_r(&g, &tg) != nullptr) {
        v.horaG = Formata("%H%M%S", tg);
        v.mmddG = Formata("%m%d", tg);
      }
    }

    HFILE h = -1;
    int rc = ArquivoDiaCache(m, empresa, data, true, h);
    if (rc != 0) {
      if (ErroSemEspaco(-rc)) RelataFalhaLog(m, -rc);
      return rc;
    }

    TravaArquivo trava(h, 1, 1, kLimiteTravaMs);
    if (!trava.obtida()) return errno != 0 ? errno : EAGAIN;

    int64_t tamanho = 0;
    if (!TamanhoArquivo(h, tamanho)) return errno;
    if (tamanho < static_cast<int64_t>(kTamRegistroLog)) {
      // No whole header (a file cut short by hand): the file starts again with its
      // header so readers keep accepting it.
      rc = GravaRegistroBruto(h, 0, MontaCabecalhoLog(data.ano, data.mes, data.dia));
      if (rc != 0) {
        RelataFalhaLog(m, rc);
        return rc;
      }
      numero = 1;
    } else {
      numero = static_cast<uint32_t>(std::min<int64_t>(tamanho / kTamRegistroLog, UINT32_MAX));
      // A torn last record (a writer that died mid-write, or an old full disk) is cut
      // off: its NSU was never handed to anyone, and readers must meet only whole
      // records, never a stretch of zeros in their place.
      if (tamanho % kTamRegistroLog != 0 && !CortaArquivo(h, numero)) return errno;
    }
    if (numero > kMaiorRegistroComNsu || GeraNsu(numero, data.dia, v.nsu) != 0)
      return kLogSemNsu;

    for (const CarimboLog& c : carimbos) Carimba(c, v);

    RegistroLog armazenado = registro;
    CifraRegistro(m, armazenado.Bytes());
    rc = GravaRegistroBruto(h, numero, armazenado.Bytes());
    if (rc != 0) {
      // Whole or not at all: what part of the record got in is cut off again.
      const int erro = rc;
      (void)CortaArquivo(h, numero);
      RelataFalhaLog(m, erro);
      return erro;
    }
    RelataGravacao(TipoGravacao::kLogDia, 0);
  }

  AlimentaEspelho(ctx, 0, v.aaaammdd, empresa, v.nsu, registro);
  if (m.conf.comparaRegistroGravado)
    return ConfereRegistroGravado(ctx, 'I', empresa, registro, numero, data);
  return 0;
}
