/*
 * Picks the version text out of certain terminal messages and keeps the latest one, with the local
 * time, in an ini file per company with a section per terminal. `GravaVersaoTerminal` filters by
 * header, splits the data into fields, finds the marked version and writes it; messages that do
 * not fit are dropped silently. The on/off setting is cached in atomics and read without the
 * mutex, while the directory flag and the file writes are covered by `mtx_`.
 */
#include "terminal_manager/versions/versoes_terminal.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "basico/ini.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "basico/os2/semaforo.h"
#include "basico/os2/tempo.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_pdv.h"
#include "wire/classes_funcao.h"

namespace {


constexpr int kServicoPinPad = 125, kConsultaPinPad = 39;
constexpr std::string_view kMarcaVersao = "VRSCLI:";
// Equals the length of the marker: 7 bytes or fewer cannot hold the marker and a version after it.
constexpr size_t kMinRestoCampo = 7;  // the walk looks at a field while more remains
constexpr int kMaxCamposPinPad = 4;    // fields 3 to 6

// The data of a message as NUL-separated fields (a last field without NUL counts).
std::vector<std::string_view> Campos(std::string_view dados) {
  // Empty fields in the middle count, so positions stay meaningful: "a", NUL, NUL, "b" gives three
  // fields. A NUL at the very end adds none. The views point into `dados`, which must outlive
  // them.
  std::vector<std::string_view> campos;
  size_t pos = 0;
  while (pos < dados.size()) {
    const size_t fim = std::min(dados.find('\0', pos), dados.size());
    campos.push_back(dados.substr(pos, fim - pos));
    pos = fim + 1;
  }
  return campos;
}

// Where `campo` starts in `dados`.
size_t Inicio(std::string_view dados, std::string_view campo) {
  // Valid only for a view cut from `dados` itself, as those of `Campos` are; the result is a
  // difference of pointers into the same buffer.
  return static_cast<size_t>(campo.data() - dados.data());
}

// Also true for the bare marker with nothing after it, so the caller checks the length as well. A
// field shorter than the marker simply compares unequal.
bool EhVersao(std::string_view campo) { return campo.substr(0, kMarcaVersao.size()) == kMarcaVersao; }

std::string Codigo(std::span<const uint8_t> msg, size_t pos) {
  return TextoAteNul(msg.subspan(pos, 8));
}

std::string ComHora(std::string_view texto, const std::tm& h) {
  // `tm_year` counts from 1900 and `tm_mon` from 0, so 100 and 0 are printed as 200001. The stamp
  // has 14 digits and follows the text after a semicolon.
  char hora[32];
  std::snprintf(hora, sizeof hora, "%04d%02d%02d%02d%02d%02d", h.tm_year + 1900, h.tm_mon + 1,
                h.tm_mday, h.tm_hour, h.tm_min, h.tm_sec);
  return std::string(texto) + ";" + hora;
}

}  // namespace

bool VersoesTerminal::Habilitado() {
  const time_t agora = AgoraZelto();
  const int atual = habilitado_.load();
  // A negative value means the setting has not been read yet. Later calls use the cached answer
  // until the interval has passed, so a change in the file takes effect only then.
  if (atual < 0 || agora - lidoEm_.load() >= kIntervaloLeituraVersao) {
    const int lido = LeIniInt("Geral", "HabilitaGravacaoVersaoTerminal", 1, kArqSalvaVersaoTerminal);
    // Stored before the flag, so a thread that finds the flag set also finds the time of a
    // reading.
    lidoEm_.store(agora);
    habilitado_.store(lido != 0 ? 1 : 0);
    return lido != 0;
  }
  return atual != 0;
}

bool VersoesTerminal::CriaDiretorio() {
  // The caller holds `mtx_`, which guards this flag. Success is remembered and not checked again;
  // a failure is retried with the next report.
  if (!diretorioExiste_) {
    // "Already exists" counts only for a directory: a file of that name is tried again.
    std::error_code ec;
    diretorioExiste_ = DosCreateDir(kDirVersaoTerminais) == 0 ||
                       (errno == EEXIST && std::filesystem::is_directory(ResolveCaminho(kDirVersaoTerminais), ec));
  }
  return diretorioExiste_;
}

void VersoesTerminal::GravaVersaoTerminal(std::span<const uint8_t> msg) {
  // The size test comes first because the header bytes are read by position right after it.
  if (msg.size() <= kTamCabecalhoPdv || msg[kPosClasse] != kClasseTransacao ||
      wire::LeU16(msg, kPosVersao) != kVersao0300)
    return;
  const uint8_t funcao = msg[kPosCodigoFuncao];
  if (funcao != kFuncAberturaModulo && funcao != kFuncAberturaTerminal && funcao != kFuncServicos) return;
  const uint16_t tamDados = wire::LeU16(msg, kPosTamDados);
  // The announced length must match the message exactly; both a truncated message and one with
  // extra bytes are dropped.
  if (tamDados == 0 || msg.size() != kTamCabecalhoPdv + tamDados) return;
  // Asked only after the header checks, so other traffic does not cause a read of the setting.
  if (!Habilitado()) return;

  const std::string_view dados(reinterpret_cast<const char*>(msg.data()) + kTamCabecalhoPdv, tamDados);
  const std::vector<std::string_view> campos = Campos(dados);
  if (campos.size() < 3) return;
  const int32_t primeiro = ValorDecimalTexto(campos[0]);
  size_t atual = 2;  // the third field
  std::string_view codigoRetorno, dadosPinPad;
  if (funcao == kFuncServicos) {
    if (primeiro != kServicoPinPad || ValorDecimalTexto(campos[2]) != kConsultaPinPad) return;
    // Walks indexes 2 to 5, stopping early at a version. With "125", "a", "39", "b", "00", "pp",
    // "VRSCLI:5.1" it takes "00" and "pp", leaves `atual` at 6, and the search below finds "5.1".
    // If the version already stands at index 4, both texts stay empty.
    for (int vistos = 0; vistos < kMaxCamposPinPad && atual < campos.size() &&
                         dados.size() - Inicio(dados, campos[atual]) > kMinRestoCampo;
         ++vistos, ++atual) {
      if (EhVersao(campos[atual])) break;
      if (atual == 4) codigoRetorno = campos[atual].substr(0, kMaxCodigoRetorno);
      if (atual == 5) dadosPinPad = campos[atual].substr(0, kMaxDadosPinPad);
    }
    if (atual >= campos.size()) return;
  }
  // Needs text after the marker, so a bare marker is passed over and the search goes on.
  const auto achado = std::find_if(campos.begin() + static_cast<std::ptrdiff_t>(atual), campos.end(),
                                   [](std::string_view c) { return c.size() > kMarcaVersao.size() && EhVersao(c); });
  if (achado == campos.end()) return;
  const std::string_view versao = achado->substr(kMarcaVersao.size(), kMaxVersao);

  // Company and terminal codes name a file and a section: only plain company codes
  // ("********" and anything with a path character name nothing).
  const std::string empresa = Codigo(msg, kPosEmpresa);
  const std::string terminal = Codigo(msg, kPosTerminal);
  if (!CodigoEmpresaValido(empresa) || terminal.empty()) return;
  std::tm hora{};
  // Taken once, so all entries written for one message carry the same time.
  if (!HoraLocalAgora(hora)) return;
  const std::string arquivo = std::string(kDirVersaoTerminais) + "/" + empresa + ".ini";

  // Held through all the writes, so entries of two reports handled by this object do not mix.
  GuardaMutex guarda(mtx_);
  if (!guarda.Obtido() || !CriaDiretorio()) return;
  // The settings writer refuses a text with CR or LF: such a report adds no line.
  if (GravaIniString(terminal.c_str(), "Versao", ComHora(versao, hora).c_str(), arquivo.c_str()) != 1)
    return;
  // Reached only once the version is stored. An empty text writes nothing, so an earlier value of
  // that entry stays with its own older time.
  if (!codigoRetorno.empty())
    (void)GravaIniString(terminal.c_str(), "CodigoRetorno", ComHora(codigoRetorno, hora).c_str(), arquivo.c_str());
  if (!dadosPinPad.empty())
    (void)GravaIniString(terminal.c_str(), "DadosPinPad", ComHora(dadosPinPad, hora).c_str(), arquivo.c_str());
}
