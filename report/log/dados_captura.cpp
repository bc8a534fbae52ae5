/*
 * Loads the upload settings as raw text and turns them into a port number and a remote file name.
 * Dados_Captura_ini validates nothing, so bad values surface when PortaFtp or NomeRemotoFtpValido
 * is called. NomeRemotoFtpValido checks the date and extension and then leaves the building to
 * NomeRemotoFtp, so its empty result has to be tested before an upload.
 */
#include "report/log/dados_captura.h"

#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"

namespace {

bool Digito(char c) { return c >= '0' && c <= '9'; }
bool Letra(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// "DD/MM/YYYY": characters 4-5 then 1-2; what is missing of a shorter text stays out.
std::string MesDia(std::string_view data) {
  std::string r;
  // The guard is needed because substr throws when its start lies past the end. "25/12/2024" gives
  // "1225", while "25" gives just "25".
  if (data.size() > 3) r += data.substr(3, 2);
  r += data.substr(0, 2);
  return r;
}

}  // namespace

bool Dados_Captura_ini(const std::string& diretorioConfig, DadosCaptura& dados) {
  // The lookup is case-blind like every configuration name; the same resolved path is
  // then read, so the file that counted is the file read.
  const CaminhoResolvido arquivo(ResolveAbaixo(diretorioConfig, kNomeCaptArq));
  // An empty directory is refused before the disk is asked.
  if (diretorioConfig.empty() || !ExisteArquivo(arquivo)) return false;
  dados.EnderecoIp = PerfilLeString(arquivo, kSecaoCaptArq, "EnderecoIp", "");
  dados.Porta = PerfilLeString(arquivo, kSecaoCaptArq, "Porta", "");
  dados.Usuario = PerfilLeString(arquivo, kSecaoCaptArq, "Usuario", "");
  dados.Senha = PerfilLeString(arquivo, kSecaoCaptArq, "Senha", "");
  dados.Extensao = PerfilLeString(arquivo, kSecaoCaptArq, "Extensao", "");
  return true;
}

bool ExtensaoRtf(std::string_view extensao) { return extensao == "rtf" || extensao == "RTF"; }

std::optional<uint16_t> PortaFtp(std::string_view porta) {
  // Five digits at most keep the sum within 99999, far from overflow. Leading zeros are accepted:
  // "00080" gives 80.
  if (porta.empty() || porta.size() > 5) return std::nullopt;
  uint32_t v = 0;
  for (char c : porta) {
    if (!Digito(c)) return std::nullopt;
    v = v * 10 + static_cast<uint32_t>(c - '0');
  }
  if (v < 1 || v > 65535) return std::nullopt;
  return static_cast<uint16_t>(v);
}

bool ExtensaoFtpValida(std::string_view extensao) {
  for (char c : extensao)
    if (!Letra(c) && !Digito(c)) return false;
  return true;
}

std::string NomeRemotoFtp(int tipoRelatorio, std::string_view dataLog, std::string_view extensao) {
  std::string nome(kPastaRemotaFtp);
  nome += tipoRelatorio == kTipoRelatorioResumo ? kPrefixoRemotoResumo : kPrefixoRemotoDetalhado;
  nome += MesDia(dataLog);
  nome += '.';
  for (char c : extensao) nome += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return nome;
}

std::string NomeRemotoFtpValido(int tipoRelatorio, std::string_view dataLog,
                                std::string_view extensao) {
  const std::string md = MesDia(dataLog);
  // Length alone is not enough: "5/1/2024" gives "/25/", four characters that the digit test below
  // rejects.
  if (md.size() != 4) return {};
  for (char c : md)
    if (!Digito(c)) return {};
  if (!ExtensaoFtpValida(extensao)) return {};
  return NomeRemotoFtp(tipoRelatorio, dataLog, extensao);
}
