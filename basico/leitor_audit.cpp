#include "basico/leitor_audit.h"

#include <sys/types.h>

#include <cerrno>
#include <cstring>

#include "basico/registro_audit.h"

LeitorAudit::~LeitorAudit() {
  if (arq_ != nullptr) std::fclose(arq_);
}

bool LeitorAudit::Abre(const std::string& caminho) {
  if (arq_ != nullptr) std::fclose(arq_);
  arq_ = std::fopen(caminho.c_str(), "rbe");
  deslocamento_ = 0;
  parado_ = ResultadoLeituraAudit::Registro;
  motivo_ = "";
  return arq_ != nullptr;
}

namespace {

// Reads up to n bytes; the count actually read (short only at end of file or on error).
size_t LeTudo(std::FILE* f, uint8_t* p, size_t n) {
  size_t lidos = 0;
  while (lidos < n) {
    size_t r = std::fread(p + lidos, 1, n - lidos, f);
    if (r == 0) break;
    lidos += r;
  }
  return lidos;
}

}  // namespace

ResultadoLeituraAudit LeitorAudit::Proximo(RegistroAuditLido& reg) {
  if (parado_ != ResultadoLeituraAudit::Registro) return parado_;
  auto para = [&](ResultadoLeituraAudit r, const char* motivo) {
    parado_ = r;
    motivo_ = motivo;
    // Every record is read from a known offset, so the stream can be put back there even
    // after a partial read; later calls keep answering from the same place.
    fseeko(arq_, static_cast<off_t>(deslocamento_), SEEK_SET);
    return r;
  };
  if (arq_ == nullptr) return para(ResultadoLeituraAudit::ErroLeitura, "arquivo nao aberto");

  uint8_t cab[kTamCabecalhoAudit];
  size_t n = LeTudo(arq_, cab, sizeof cab);
  if (std::ferror(arq_)) return para(ResultadoLeituraAudit::ErroLeitura, std::strerror(errno));
  if (n == 0) return para(ResultadoLeituraAudit::Fim, "fim do arquivo");

  // What can be judged from the bytes present is judged before calling the file short,
  // so a damaged tail is not reported as a mere truncation.
  if (n >= kTamCampoTamanhoAudit) {
    size_t tam = cab[0] | (static_cast<size_t>(cab[1]) << 8);
    if (tam < kTamCabecalhoAudit - kTamCampoTamanhoAudit)
      return para(ResultadoLeituraAudit::Danificado, "campo de tamanho menor que 9");
  }
  if (n > kTamCampoTamanhoAudit) {
    char hora[kTamHoraAudit];
    std::memcpy(hora, "00:00:00", kTamHoraAudit);
    size_t presentes = n - kTamCampoTamanhoAudit;
    if (presentes > kTamHoraAudit) presentes = kTamHoraAudit;
    std::memcpy(hora, cab + kTamCampoTamanhoAudit, presentes);
    if (!HoraAuditValida(hora))
      return para(ResultadoLeituraAudit::Danificado, "hora do registro invalida");
  }
  if (n < sizeof cab) return para(ResultadoLeituraAudit::Truncado, "cabecalho incompleto");

  const size_t tam = cab[0] | (static_cast<size_t>(cab[1]) << 8);
  const size_t nDados = tam - (kTamCabecalhoAudit - kTamCampoTamanhoAudit);
  std::vector<uint8_t> dados(nDados);
  size_t lidos = LeTudo(arq_, dados.data(), nDados);
  if (std::ferror(arq_)) return para(ResultadoLeituraAudit::ErroLeitura, std::strerror(errno));
  if (lidos < nDados) return para(ResultadoLeituraAudit::Truncado, "dados incompletos");

  reg.deslocamento = deslocamento_;
  std::memcpy(reg.hora, cab + kTamCampoTamanhoAudit, kTamHoraAudit);
  reg.hora[kTamHoraAudit] = '\0';
  reg.tipo = cab[kTamCabecalhoAudit - 1];
  DesembaralhaAudit(dados, reg.hora);
  reg.dados = std::move(dados);
  deslocamento_ += kTamCabecalhoAudit + nDados;
  return ResultadoLeituraAudit::Registro;
}

const char* TextoResultadoAudit(ResultadoLeituraAudit r) {
  switch (r) {
    case ResultadoLeituraAudit::Registro: return "registro";
    case ResultadoLeituraAudit::Fim: return "fim";
    case ResultadoLeituraAudit::Truncado: return "truncado";
    case ResultadoLeituraAudit::Danificado: return "danificado";
    case ResultadoLeituraAudit::ErroLeitura: return "erro de leitura";
  }
  return "?";
}
