/*
 * Finds, reads and rewrites records of the day files that GravaLog appends to. A record is reached
 * by its NSU, by a forward or backward scan held in a LeituraLog, or by its index in a file opened
 * by path through ArquivoLogLeitura. The first two routes give out plain records and scramble a
 * copy before storing it, while ArquivoLogLeitura moves the bytes as stored. A scan must be opened
 * before it is read, and a record read before it can be rewritten. The establishment index, kept
 * sorted in the shared engine state under its mutex, supplies the company when a caller knows just
 * the establishment.
 */
#include "txlog/leitor_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <new>

#include "basico/os2/busca.h"
#include "basico/os2/caminho.h"
#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "basico/texto.h"
#include "txlog/escritor_log.h"
#include "txlog/motor_log.h"
#include "txlog/nsu.h"

namespace {

// Date of the day file an NSU names (see LeRegistroLog).
bool DataDoNsu(const std::tm& hoje, std::string_view nsu, std::string_view mmdd, DataLog& d) {
  // A day carried by the NSU wins over mmdd, which is consulted when DiaDoNsu gives 0.
  const int dia = DiaDoNsu(nsu);
  if (dia != 0) {
    d = DataDeTm(hoje);
    // A day later than today's must belong to the month before, and in January to December of the
    // year before. On 3 January 2024, day 31 gives 2023-12-31, while day 2 stays in January 2024.
    if (dia > d.dia && --d.mes == 0) {
      d.mes = 12;
      --d.ano;
    }
    d.dia = dia;
    return true;
  }
  if (!MmddValido(mmdd)) return false;
  // Uses the same year rule as GravaLog, so the date leads back to the file the record was written
  // to.
  d = DataDeMmddGravacao(hoje, mmdd);
  return true;
}

// Record number of an NSU: 1 and up (record 0 is the header, never a transaction).
bool NumeroDoNsu(std::string_view nsu, uint32_t& numero) {
  const int32_t n = NumeroRegistroNsu(nsu);
  if (n <= 0) return false;
  numero = static_cast<uint32_t>(n);
  return true;
}

// Index key: at most 15 characters, cut at the first NUL, the rest zeros. The fixed zero fill is
// what lets keys be compared as whole 16-byte blocks. Codes that differ after the fifteenth
// character share one key.
std::array<char, 16> ChaveEstab(std::string_view codigo) {
  std::array<char, 16> k{};
  for (size_t i = 0; i < codigo.size() && i < 15 && codigo[i] != '\0'; ++i) k[i] = codigo[i];
  return k;
}

// Byte order of the index. The sort in IncluiEstabelecimentoEmpresa must use this same order, or
// the binary searches miss entries.
bool MenorCodigo(const EntradaEstab& e, const std::array<char, 16>& k) {
  return std::memcmp(e.codigo.data(), k.data(), k.size()) < 0;
}

// Pads with zeros on the left to nine characters, so "123" and "000000123" compare equal. Longer
// texts stay as they are.
std::string AlinhaDocumento(std::string_view s) {
  if (s.size() >= 9) return std::string(s);
  return std::string(9 - s.size(), '0') + std::string(s);
}

// The leading digits of an amount text as a number (18 digits at most are taken).
uint64_t ValorNumerico(std::string_view s) {
  // Stops at the first character that is not a digit, so an empty text gives 0 and "000000001050"
  // equals "1050". The 18-digit limit keeps the value within 64 bits.
  uint64_t v = 0;
  for (size_t i = 0; i < s.size() && i < 18 && s[i] >= '0' && s[i] <= '9'; ++i)
    v = v * 10 + static_cast<uint64_t>(s[i] - '0');
  return v;
}

// One day file found by LeTodoLog.
struct ArquivoColetado {
  std::string caminho;  // Windows form
  std::string empresa;
  std::string mmdd;
  DataLog data;
  std::string chave;    // ordering: later is newer
};

// The `n` newest day files of a directory with the log's extension (for "dat", also the
// network's). An MMDD later than today's counts as last year's.
std::vector<ArquivoColetado> ColetaArquivos(const EstadoMotorLog& m, const std::string& dir,
                                            const std::string& empresa, const std::tm& hoje,
                                            int n) {
  std::vector<ArquivoColetado> achados;
  char rede[8];
  // The remainder keeps the number to three digits, the length of a file extension: network 51
  // gives "051".
  std::snprintf(rede, sizeof rede, "%03u", static_cast<unsigned>(m.def.rede % 1000));
  const std::string mmddHoje = DataDeTm(hoje).Mmdd();
  BuscaAberta busca;
  RegistroBusca reg;
  for (APIRET rc = DosFindFirst(dir + "\\LOG_????.???", busca.Endereco(), 0, &reg); rc == 0;
       rc = DosFindNext(busca.get(), &reg)) {
    const std::string& nome = reg.nome;
    // The length test comes first because the fixed positions below rely on it: four characters of
    // prefix, four of MMDD, the dot at 8 and three of extension.
    if ((reg.atributos & ATRIBUTO_DIRETORIO) != 0 || nome.size() != 12 || nome[8] != '.' ||
        !IguaisSemCaixa(nome.substr(0, 4), "LOG_"))
      continue;
    const std::string mmdd = nome.substr(4, 4);
    const std::string ext = nome.substr(9);
    if (!MmddValido(mmdd)) continue;
    if (!IguaisSemCaixa(ext, m.def.extensao) &&
        !(IguaisSemCaixa(m.def.extensao, "dat") && ext == rede))
      continue;
    ArquivoColetado a;
    a.caminho = dir + "\\" + nome;
    a.empresa = empresa;
    a.mmdd = mmdd;
    a.data = DataDeMmddLeitura(hoje, mmdd);
    // The leading digit puts last year's files below this year's, so plain text order is date
    // order. On 5 January, the file of 31 December gets "01231" and that of 4 January "10104",
    // which sorts as newer.
    a.chave = (mmdd > mmddHoje ? "0" : "1") + mmdd;
    achados.push_back(std::move(a));
  }
  std::stable_sort(achados.begin(), achados.end(),
                   [](const auto& a, const auto& b) { return a.chave > b.chave; });
  // A negative n keeps the whole list, and 0 keeps nothing.
  if (n >= 0 && achados.size() > static_cast<size_t>(n)) achados.resize(static_cast<size_t>(n));
  return achados;
}

}  // namespace

// The engine's access to the state of a scan.
struct AcessoLeituraLog {
  static bool Inicia(const EstadoMotorLog& m, LeituraLog& l, ArquivoAberto&& arquivo,
                     DirecaoLeitura direcao, std::string_view empresa, const DataLog& d) {
    // The size is taken before the file is moved in, so on failure the scan is unchanged and the
    // file stays with the caller.
    int64_t tamanho = 0;
    if (!TamanhoArquivo(arquivo.get(), tamanho)) return false;
    l.arquivo_ = std::move(arquivo);
    l.direcao_ = direcao;
    // With HabilitaOffsetNsu, the records before OffsetNsu are zero filler from the file's
    // creation, so a scan must not hand them out. The floor of 1 keeps the header out even with an
    // offset of 0.
    l.inicio_ = m.conf.habilitaOffsetNsu ? std::max<int64_t>(1, m.conf.offsetNsu) : 1;
    // Last whole record, fixed at opening: records appended later are not seen by this scan. Six
    // whole records and a torn tail give 5, and a file with just its header gives 0, which is
    // below inicio_ and so an empty scan.
    l.ultimo_ = tamanho / static_cast<int64_t>(kTamRegistroLog) - 1;  // a torn tail is no record
    l.proximo_ = direcao == DirecaoLeitura::Frente ? l.inicio_ : l.ultimo_;
    l.lido_ = 0;
    l.temLido_ = false;
    l.empresa_ = std::string(empresa);
    l.data_ = d.Texto();
    l.mmdd_ = d.Mmdd();
    return true;
  }

  // Result 0 is a record, 1 a failed read, 2 the end of the range or a closed scan. After a failed
  // read the position has not moved, so a further call tries the same record again.
  static int Le(const EstadoMotorLog& m, LeituraLog& l, RegistroLog& registro) {
    if (!l.arquivo_.aberto()) return 2;
    if (l.proximo_ < l.inicio_ || l.proximo_ > l.ultimo_) return 2;
    if (LeRegistroBruto(l.arquivo_.get(), static_cast<uint32_t>(l.proximo_), registro.Bytes()) !=
        0)
      return 1;
    // Remembered before the position moves on, because Regrava must hit the record just handed out
    // and not the next one.
    l.lido_ = static_cast<uint32_t>(l.proximo_);
    l.temLido_ = true;
    l.proximo_ += l.direcao_ == DirecaoLeitura::Frente ? 1 : -1;
    DecifraRegistro(m, registro.Bytes());
    return 0;
  }

  static int Regrava(ContextoLog& ctx, LeituraLog& l, const RegistroLog& registro) {
    if (!l.arquivo_.aberto() || !l.temLido_) return 1;
    // The scrambling is done on a copy, so the caller's record stays plain for the mirror feed and
    // for further use.
    RegistroLog armazenado = registro;
    CifraRegistro(ctx.Motor(), armazenado.Bytes());
    // The day files are opened written through: the record is on disk when this returns.
    if (GravaRegistroBruto(l.arquivo_.get(), l.lido_, armazenado.Bytes()) != 0) return 1;
    std::string nsu;
    // The scan holds a number, not an NSU, so the NSU for the mirror is rebuilt from the number
    // and the day, the last two digits of YYYYMMDD. If that fails, the mirror is fed an empty NSU.
    const int dia = l.data_.size() == 8 ? std::stoi(l.data_.substr(6, 2)) : 0;
    if (GeraNsu(l.lido_, dia, nsu) != 0) nsu.clear();
    // A scan of the common directory has no company of its own, so the company comes from the
    // record.
    const std::string empresa =
        l.empresa_.empty() ? registro.Texto(kCampoEmpresa) : l.empresa_;
    AlimentaEspelho(ctx, 1, l.data_, empresa, nsu, registro);
    return 0;
  }

  // Leaves an empty range and no record read, so a later Le gives 2 and a later Regrava gives 1.
  static void Fecha(LeituraLog& l) {
    l.arquivo_.Fecha();
    l.temLido_ = false;
    l.proximo_ = 0;
    l.ultimo_ = -1;
  }
};

// ---- By NSU -------------------------------------------------------------------------

int LeRegistroLog(ContextoLog& ctx, std::string_view empresa, RegistroLog& registro,
                  std::string_view nsu, std::string_view mmdd) {
  // Cleared before the first test, so an early return cannot leave the caller with the data of a
  // previous read.
  registro.Limpa();
  if (!ctx.Motor().definido) return kLeLogNaoDefinido;
  uint32_t numero = 0;
  std::tm hoje{};
  DataLog d;
  if (!NumeroDoNsu(nsu, numero) || !AgoraLog(hoje) || !DataDoNsu(hoje, nsu, mmdd, d)) return 1;
  return LeRegistroNoDia(ctx, empresa, registro, numero, d);
}

int RegravaRegistroLog(ContextoLog& ctx, std::string_view empresa, const RegistroLog& registro,
                       std::string_view nsu, std::string_view mmdd) {
  EstadoMotorLog& m = ctx.Motor();
  if (!m.definido) return kRegravaLogNaoDefinido;
  uint32_t numero = 0;
  std::tm hoje{};
  DataLog d;
  if (!NumeroDoNsu(nsu, numero) || !AgoraLog(hoje) || !DataDoNsu(hoje, nsu, mmdd, d)) return 1;
  {
    // Held while the cached handle is in use, because FechaDiasPassados, run by a GravaLog in
    // another thread, may close cached files. The block ends before the mirror feed and the
    // read-back check, which run with both mutex and file lock released.
    GuardaMutex guarda(m.mutex);
    HFILE h = -1;
    int rc = ArquivoDiaCache(m, empresa, d, false, h);
    if (rc != 0) return ResultadoAbertura(rc);
    // The same byte 1 that GravaLog locks, so a rewrite and an append from another process cannot
    // overlap.
    TravaArquivo trava(h, 1, 1, kLimiteTravaMs);
    if (!trava.obtida()) return ErroTrava();
    // Measured with the lock held, so that no append under way changes it. The header is record 0,
    // so rewriting record 5 needs at least six whole records. The sum is done in 64 bits so that a
    // large number cannot wrap.
    int64_t tamanho = 0;
    if (!TamanhoArquivo(h, tamanho)) return errno;
    // Only a whole record that exists is rewritten: a write past the end would leave a
    // gap of zeros and move the numbering of every later record.
    if ((int64_t{numero} + 1) * static_cast<int64_t>(kTamRegistroLog) > tamanho) return 1;
    RegistroLog armazenado = registro;
    CifraRegistro(m, armazenado.Bytes());
    // Written through (the cache opens day files so): on disk when the write returns.
    rc = GravaRegistroBruto(h, numero, armazenado.Bytes());
    if (rc != 0) return rc;
  }
  // Reached after a successful write, so the mirror gets no rewrite that the day file refused.
  AlimentaEspelho(ctx, 1, d.Texto(), empresa, std::string(nsu), registro);
  if (m.conf.comparaRegistroGravado)
    return ConfereRegistroGravado(ctx, 'G', empresa, registro, numero, d);
  return 0;
}

// ---- Establishment index ------------------------------------------------------------

void IncluiEstabelecimentoEmpresa(ContextoLog& ctx, std::string_view empresa,
                                  std::string_view estabelecimento) {
  EstadoMotorLog& m = ctx.Motor();
  if (!m.temMutex) return;
  GuardaMutex guarda(m.mutex);
  // The entry for this code is replaced if there is one, otherwise it is inserted at its sorted
  // place, so a code appears once.
  const auto chave = ChaveEstab(estabelecimento);
  EntradaEstab nova;
  nova.codigo = chave;
  // ProcuraEmpresaEstabelecimento reads this field back as NUL-terminated text, so a zero byte
  // must follow the code.
  for (size_t i = 0; i < empresa.size() && i < 8 && empresa[i] != '\0'; ++i)
    nova.empresa[i] = empresa[i];
  // The time of the latest inclusion, which decides the entries that survive when memory runs out.
  nova.registro = AgoraZelto();

  auto it = std::lower_bound(m.estab.begin(), m.estab.end(), chave, MenorCodigo);
  if (it != m.estab.end() && it->codigo == chave) {
    it->empresa = nova.empresa;
    it->registro = nova.registro;
    return;
  }
  try {
    m.estab.insert(it, nova);
  } catch (const std::bad_alloc&) {
    // Full and cannot grow: only the newer half stays.
    std::sort(m.estab.begin(), m.estab.end(),
              [](const auto& a, const auto& b) { return a.registro > b.registro; });
    // The sort above put the newest first, so 1001 entries leave the 500 most recently included.
    m.estab.resize(m.estab.size() / 2);
    // Back to code order, which the binary searches here and in ProcuraEmpresaEstabelecimento
    // depend on.
    std::sort(m.estab.begin(), m.estab.end(), [](const auto& a, const auto& b) {
      return std::memcmp(a.codigo.data(), b.codigo.data(), a.codigo.size()) < 0;
    });
    // The place is searched again because the sorting and cutting made the earlier iterator
    // useless.
    m.estab.insert(std::lower_bound(m.estab.begin(), m.estab.end(), chave, MenorCodigo), nova);
  }
}

int ProcuraEmpresaEstabelecimento(ContextoLog& ctx, std::string& empresa,
                                  std::string_view estabelecimento) {
  EstadoMotorLog& m = ctx.Motor();
  if (!m.temMutex) return 0;
  GuardaMutex guarda(m.mutex);
  const auto chave = ChaveEstab(estabelecimento);
  auto it = std::lower_bound(m.estab.begin(), m.estab.end(), chave, MenorCodigo);
  // The binary search gives the first code not below the key, which may be another establishment,
  // hence the equality test. When nothing is found, empresa is left untouched.
  if (it == m.estab.end() || it->codigo != chave) return 0;
  empresa = std::string(it->empresa.data());
  return 1;
}

int LeRegistroLogEstab(ContextoLog& ctx, std::string_view estabelecimento,
                       RegistroLog& registro, std::string_view nsu, std::string_view mmdd) {
  registro.Limpa();
  if (!ctx.Motor().definido) return kLeLogNaoDefinido;
  std::string empresa;
  // Works for establishments included in the index beforehand; for an unknown one the result is 1,
  // with the record already cleared.
  if (ProcuraEmpresaEstabelecimento(ctx, empresa, estabelecimento) != 1) return 1;
  return LeRegistroLog(ctx, empresa, registro, nsu, mmdd);
}

// ---- Scans --------------------------------------------------------------------------

int AbreLeituraLog(ContextoLog& ctx, LeituraLog& leitura, std::string_view empresa,
                   std::string_view mmdd, DirecaoLeitura direcao) {
  // Closing first means that a failed opening leaves a closed scan, on which LeProximoRegistroLog
  // gives 2, and not the previous file still running.
  AcessoLeituraLog::Fecha(leitura);
  EstadoMotorLog& m = ctx.Motor();
  std::tm hoje{};
  if (!m.definido || !MmddValido(mmdd) || !AgoraLog(hoje)) return 1;
  // The year rule for reading looks backwards, unlike the one for writing: on 20 December 2024,
  // "0102" means January 2025 to GravaLog but January 2024 here.
  const DataLog d = DataDeMmddLeitura(hoje, mmdd);
  ArquivoAberto arquivo;
  if (AbreArquivoDia(m, empresa, d, false, arquivo) != 0) return 1;
  return AcessoLeituraLog::Inicia(m, leitura, std::move(arquivo), direcao, empresa, d) ? 0 : 1;
}

int LeProximoRegistroLog(ContextoLog& ctx, LeituraLog& leitura, RegistroLog& registro) {
  return AcessoLeituraLog::Le(ctx.Motor(), leitura, registro);
}

int RegravaRegistroCorrente(ContextoLog& ctx, LeituraLog& leitura, const RegistroLog& registro) {
  return AcessoLeituraLog::Regrava(ctx, leitura, registro);
}

void FechaLeituraLog(LeituraLog& leitura) { AcessoLeituraLog::Fecha(leitura); }

int LeTodoLog(ContextoLog& ctx, int arquivosPorDiretorio,
              const std::function<int(RegistroLog&, std::string_view mmdd)>& callback) {
  EstadoMotorLog& m = ctx.Motor();
  if (!m.definido) return kLeTodoLogNaoDefinido;
  std::tm hoje{};
  if (!AgoraLog(hoje)) return 0;
  const std::string hojeTexto = DataDeTm(hoje).Texto();

  std::vector<std::pair<std::string, std::string>> diretorios;  // directory, company
  const bool tipoEmpresa = m.conf.tipoLog == kLogPorEmpresa || m.conf.tipoLog == kLogPorEmpresaRede;
  // Dates are held as YYYYMMDD, so comparing the texts compares the days.
  if (tipoEmpresa && !m.conf.dataInicio.empty() && hojeTexto >= m.conf.dataInicio) {
    const std::string empresas = m.conf.pathLogs + "\\Empresas";
    BuscaAberta busca;
    RegistroBusca reg;
    for (APIRET rc = DosFindFirst(empresas + "\\????????", busca.Endereco(), 0, &reg); rc == 0;
         rc = DosFindNext(busca.get(), &reg)) {
      if ((reg.atributos & ATRIBUTO_DIRETORIO) != 0 && CodigoEmpresaValido(reg.nome))
        diretorios.emplace_back(empresas + "\\" + reg.nome, reg.nome);
    }
    // Files of the days before DataInicio still lie in the common directory.
    std::tm antes = hoje;
    // The subtraction may give a day below 1, which mktime turns into a date of the month before:
    // 3 March becomes 26 February in a common year. Noon, with daylight saving left for mktime to
    // decide, keeps a clock change from moving the date.
    antes.tm_mday -= 5;
    antes.tm_hour = 12;
    antes.tm_isdst = -1;
    std::mktime(&antes);
    // The common directory stays in the scan for the first days after the change. With DataInicio
    // 20240310, it is still read on 14 March (the 9th is before it) and no longer on 15 March.
    if (DataDeTm(antes).Texto() < m.conf.dataInicio) diretorios.emplace_back(m.conf.pathLogs, "");
  } else {
    diretorios.emplace_back(m.conf.pathLogs, "");
  }

  // One buffer serves the whole scan: the callback edits it in place, and the rewrite stores what
  // the callback left there.
  RegistroLog registro;
  for (const auto& [dir, empresa] : diretorios) {
    // The limit applies to each directory separately, so the total grows with the number of
    // companies.
    for (const ArquivoColetado& a : ColetaArquivos(m, dir, empresa, hoje, arquivosPorDiretorio)) {
      ArquivoAberto arquivo;
      if (AbreArquivo(a.caminho, ABRE_EXISTENTE | ABRE_ESCRITA_DIRETA, arquivo.Endereco()) != 0)
        continue;
      LeituraLog leitura;
      if (!AcessoLeituraLog::Inicia(m, leitura, std::move(arquivo), DirecaoLeitura::Frente,
                                    a.empresa, a.data))
        continue;
      while (AcessoLeituraLog::Le(m, leitura, registro) == 0) {
        // The result carries two things: the kLeTodoRegrava flag and, in the low 15 bits, a code.
        // The rewrite comes before the end test, so one result can both store the record and end
        // its file. Ending a file does not end the scan, which goes on with the next one.
        const int r = callback(registro, a.mmdd);
        if ((r & kLeTodoRegrava) != 0) AcessoLeituraLog::Regrava(ctx, leitura, registro);
        if ((r & 0x7FFF) == kLeTodoFimArquivo) break;
      }
    }
  }
  return 0;
}

int MarcaRegistroInterrompido(RegistroLog& registro, std::string_view) {
  // Usable as a LeTodoLog callback. A record of another network or in another state gives 0 and is
  // not written; one changed here no longer passes the state test, so a second pass leaves it
  // alone.
  if (registro.Rede() != kRedeHipercard || registro.Estado() != kEstadoEnviadoHost) return 0;
  registro.Bytes()[kCampoCodigoResposta.offset] = '0';
  registro.Bytes()[kCampoCodigoResposta.offset + 1] = '0';
  registro.DefineByte(kCampoEstado, kEstadoDesfeito);
  return kLeTodoRegrava;
}

int ProcuraCancelamentoEfetuado(ContextoLog& ctx, std::string_view empresa,
                                std::string_view cartao, std::string_view valor,
                                std::string_view documento, std::string_view ddmm,
                                RegistroLog& registro) {
  if (ddmm.size() != 4) return 0;
  // The caller gives day then month, and files are named month first: "2503" becomes "0325".
  const std::string mmdd = std::string(ddmm.substr(2, 2)) + std::string(ddmm.substr(0, 2));
  LeituraLog leitura;
  // Read from the end, so when several records match, the latest one is returned.
  if (AbreLeituraLog(ctx, leitura, empresa, mmdd, DirecaoLeitura::Tras) != 0) return 0;
  const std::string documentoAlinhado = AlinhaDocumento(documento);
  const uint64_t valorProcurado = ValorNumerico(valor);
  while (LeProximoRegistroLog(ctx, leitura, registro) == 0) {
    // The card compares directly because the scan has already unscrambled it. Document and amount
    // are normalised on both sides, so differing zero padding does not hide a match.
    const uint8_t funcao = registro.Byte(kCampoCodigoFuncao);
    const uint8_t estado = registro.Estado();
    if ((funcao == 35 || funcao == 54 || funcao == 55 || funcao == 58) &&
        registro.Texto(kCampoCodigoResposta) == "00" &&
        (estado == kEstadoFinalizado || estado == kEstadoEfetuadoAdm) &&
        registro.Texto(kCampoCartao) == cartao &&
        AlinhaDocumento(registro.Texto(kCampoDocumentoCancelado)) == documentoAlinhado &&
        ValorNumerico(registro.Texto(kCampoValor)) == valorProcurado)
      return 1;
  }
  // Also the result when a read failed partway. In that case, or with no match, registro may hold
  // the last record examined, so its content counts just when the result is 1.
  return 0;
}

// ---- One file by its path -----------------------------------------------------------

int ArquivoLogLeitura::Abre(std::string_view caminho) {
  tamanho_ = kTamRegistroLog;
  return static_cast<int>(AbreArquivo(caminho, ABRE_EXISTENTE, arquivo_.Endereco()));
}

int ArquivoLogLeitura::Abre(const CaminhoResolvido& caminho, bool somenteLeitura,
                            size_t tamanhoRegistro) {
  // Closed before the size is checked, so after EINVAL no file is open and the reading methods
  // give EBADF.
  arquivo_.Fecha();
  if (tamanhoRegistro != kTamRegistroLog && tamanhoRegistro != kTamRegistroLogBsl) return EINVAL;
  tamanho_ = tamanhoRegistro;
  return static_cast<int>(AbreArquivo(caminho, somenteLeitura ? ABRE_SO_LEITURA : ABRE_EXISTENTE,
                                      arquivo_.Endereco()));
}

int64_t ArquivoLogLeitura::QuantidadeRegistros() {
  int64_t tamanho = 0;
  if (!arquivo_.aberto() || !TamanhoArquivo(arquivo_.get(), tamanho)) return 0;
  // The count includes the header and drops a torn tail, so the highest valid index is one less
  // than the result.
  return tamanho / static_cast<int64_t>(tamanho_);
}

int ArquivoLogLeitura::Cabecalho(std::span<uint8_t, kTamRegistroLog> buf) {
  if (!arquivo_.aberto()) return EBADF;
  return LeRegistroBruto(arquivo_.get(), 0, buf);
}

int ArquivoLogLeitura::InicioArquivo(std::span<uint8_t, kTamRegistroLog> buf, size_t& lidos) {
  // A file shorter than one record is no error here: lidos tells how many bytes of buf are
  // meaningful, and stays 0 on failure.
  lidos = 0;
  if (!arquivo_.aberto()) return EBADF;
  ULONG n = 0;
  int rc = static_cast<int>(PosicionaArquivo(arquivo_.get(), 0, POSICAO_INICIO, nullptr));
  if (rc == 0) rc = static_cast<int>(DosRead(arquivo_.get(), buf.data(), kTamRegistroLog, &n));
  if (rc == 0) lidos = n;
  return rc;
}

int ArquivoLogLeitura::LeRegistro(uint32_t indice, std::span<uint8_t> buf) {
  if (!arquivo_.aberto()) return EBADF;
  // The buffer must match the record size chosen at opening, since that size also sets where the
  // record lies in the file.
  if (buf.size() != tamanho_) return EINVAL;
  if (indice == 0) return 1;
  return LeRegistroBruto(arquivo_.get(), indice, buf);
}

int64_t ArquivoLogLeitura::LeRegistros(uint32_t indice, std::span<uint8_t> buf) {
  if (!arquivo_.aberto()) return -EBADF;
  if (indice == 0) return 0;
  // Rounded down to whole records: 1000 bytes of buffer with 214-byte records asks for 856 bytes,
  // four records. The result is the number read, 0 at the end of the file, or a negative error
  // code.
  const ULONG quantidade = static_cast<ULONG>(buf.size() - buf.size() % tamanho_);
  ULONG lidos = 0;
  int rc = static_cast<int>(
      PosicionaArquivo(arquivo_.get(), int64_t{indice} * static_cast<int64_t>(tamanho_),
                       POSICAO_INICIO, nullptr));
  if (rc == 0) rc = static_cast<int>(DosRead(arquivo_.get(), buf.data(), quantidade, &lidos));
  if (rc != 0) return -rc;
  return lidos / tamanho_;  // a torn last record is no record
}

// The bytes are stored as given, so the card field must already be in its scrambled form.
int ArquivoLogLeitura::RegravaRegistro(uint32_t indice,
                                       std::span<const uint8_t, kTamRegistroLog> buf) {
  if (!arquivo_.aberto()) return EBADF;
  if (tamanho_ != kTamRegistroLog) return EINVAL;
  if (indice == 0) return 1;
  TravaArquivo trava(arquivo_.get(), 1, 1, kLimiteTravaMs);
  if (!trava.obtida()) return ErroTrava();
  // Checked under the lock, so the rewrite cannot extend the file: index 5 needs a count of at
  // least 6, header included.
  if (static_cast<int64_t>(indice) + 1 > QuantidadeRegistros()) return 1;
  int rc = GravaRegistroBruto(arquivo_.get(), indice, buf);
  // This class opens files without ABRE_ESCRITA_DIRETA, so an explicit flush is needed to put the
  // record on disk before returning.
  if (rc == 0) rc = static_cast<int>(DescarregaArquivo(arquivo_.get()));
  return rc;
}

int ArquivoLogLeitura::TrocaEstado(uint32_t indice, uint8_t de, uint8_t para) {
  if (!arquivo_.aberto()) return EBADF;
  if (tamanho_ != kTamRegistroLog) return EINVAL;
  if (indice == 0) return 1;
  // Reading, comparing and writing happen under one lock, so of two processes that both try to
  // move a record out of the same state, just one succeeds and the other gets kEstadoMudou.
  TravaArquivo trava(arquivo_.get(), 1, 1, kLimiteTravaMs);
  if (!trava.obtida()) return ErroTrava();
  RegistroLog armazenado;
  int rc = LeRegistroBruto(arquivo_.get(), indice, armazenado.Bytes());
  if (rc != 0) return rc;
  if (armazenado.Estado() != de) return kEstadoMudou;
  // Just the state byte changes; the card field goes back scrambled exactly as it was read.
  armazenado.DefineByte(kCampoEstado, para);
  rc = GravaRegistroBruto(arquivo_.get(), indice, armazenado.Bytes());
  if (rc == 0) rc = static_cast<int>(DescarregaArquivo(arquivo_.get()));
  return rc;
}
