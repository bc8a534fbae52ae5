#include "report/log/envio_ftp.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <mutex>


namespace {

// The panel is hidden and the cursor put back whichever way the upload ends.
class PainelMostrado {
 public:
  explicit PainelMostrado(PainelEnvio& p) : p_(p) { p_.MostraEnviando(); }
  ~PainelMostrado() { p_.EscondeEnviando(); }
  PainelMostrado(const PainelMostrado&) = delete;
  PainelMostrado& operator=(const PainelMostrado&) = delete;

 private:
  PainelEnvio& p_;
};

struct FechaCurl {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }  // sends QUIT on a live connection
};
struct FechaUrl {
  void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
struct FechaLista {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
struct FechaArquivo {
  void operator()(FILE* f) const { std::fclose(f); }
};

void IniciaCurl() {
  static std::once_flag uma;
  std::call_once(uma, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// "/usr/k7300/rpt/NAME" as a URL path: each component escaped, and the leading slash as
// "%2F" so that the server takes the path from its root, not from the log-in folder.
std::string CaminhoUrl(const std::string& remoto, CURL* h) {
  std::string r = "/%2F";
  size_t i = remoto.empty() || remoto[0] != '/' ? 0 : 1;
  while (i <= remoto.size()) {
    size_t fim = remoto.find('/', i);
    if (fim == std::string::npos) fim = remoto.size();
    const std::string parte = remoto.substr(i, fim - i);
    char* esc = curl_easy_escape(h, parte.c_str(), static_cast<int>(parte.size()));
    if (esc == nullptr) return {};
    r += esc;
    curl_free(esc);
    if (fim < remoto.size()) r += '/';
    i = fim + 1;
  }
  return r;
}

void Caixa(Dialogos& d, std::string_view titulo, std::string_view texto) {
  d.Mensagem({std::string(titulo), std::string(texto), IconeDialogo::Informacao, BotoesDialogo::Ok});
}

}  // namespace

ResultadoFtp Dados_Ftp(const DadosCaptura& dados, const std::string& arquivoLocal,
                       int tipoRelatorio, std::string_view dataLog, Dialogos& dialogos,
                       std::string_view titulo, PainelEnvio& painel, long tempoLimiteMs) {
  PainelMostrado mostrado(painel);
  auto naoConectou = [&] {
    Caixa(dialogos, titulo, MsgNaoConectouFtp);
    return ResultadoFtp::NaoConectou;
  };
  auto naoEnviado = [&] {
    Caixa(dialogos, titulo, MsgFtpNaoRealizado);
    return ResultadoFtp::NaoEnviado;
  };

  const std::optional<uint16_t> porta = PortaFtp(dados.Porta);
  if (!porta) return naoConectou();
  // Checked before any connection: a name that is refused never reaches the server.
  const std::string remoto = NomeRemotoFtpValido(tipoRelatorio, dataLog, dados.Extensao);
  if (remoto.empty()) return naoEnviado();
  std::unique_ptr<FILE, FechaArquivo> arquivo(std::fopen(arquivoLocal.c_str(), "rb"));
  struct stat st {};
  if (!arquivo || fstat(fileno(arquivo.get()), &st) != 0 || !S_ISREG(st.st_mode))
    return naoEnviado();

  IniciaCurl();
  std::unique_ptr<CURL, FechaCurl> h(curl_easy_init());
  std::unique_ptr<CURLU, FechaUrl> url(curl_url());
  if (!h || !url) return naoConectou();
  CURL* c = h.get();

  // An IPv6 literal goes into the URL in brackets.
  std::string host = dados.EnderecoIp;
  if (host.find(':') != std::string::npos && host.front() != '[') host = "[" + host + "]";
  const std::string textoPorta = std::to_string(*porta);
  if (curl_url_set(url.get(), CURLUPART_SCHEME, "ftp", 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_HOST, host.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PORT, textoPorta.c_str(), 0) != CURLUE_OK ||
      curl_url_set(url.get(), CURLUPART_PATH, "/", 0) != CURLUE_OK)
    return naoConectou();

  const long segundos = tempoLimiteMs <= 0 ? 1 : (tempoLimiteMs + 999) / 1000;
  curl_easy_setopt(c, CURLOPT_VERBOSE, 0L);  // a trace would hold the PASS line
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(c, CURLOPT_PROXY, "");  // no proxy, whatever the environment says
  curl_easy_setopt(c, CURLOPT_CURLU, url.get());
  curl_easy_setopt(c, CURLOPT_USERNAME, dados.Usuario.c_str());
  curl_easy_setopt(c, CURLOPT_PASSWORD, dados.Senha.c_str());
  // Active data connections announced with PORT from the control connection's address.
  curl_easy_setopt(c, CURLOPT_FTPPORT, "-");
  curl_easy_setopt(c, CURLOPT_FTP_USE_EPRT, 0L);
  // One STOR of the whole path; no CWD walk, no folder created.
  curl_easy_setopt(c, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, tempoLimiteMs);
  curl_easy_setopt(c, CURLOPT_SERVER_RESPONSE_TIMEOUT, segundos);
  curl_easy_setopt(c, CURLOPT_ACCEPTTIMEOUT_MS, tempoLimiteMs);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, segundos);

  // First transfer: connect, log in and ask for bytes of 8 bits, nothing else. The '*'
  // keeps a refused TYPE from ending the session; its reply is the last one read.
  std::unique_ptr<curl_slist, FechaLista> tipo(curl_slist_append(nullptr, "*TYPE L 8"));
  if (!tipo) return naoConectou();
  curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(c, CURLOPT_QUOTE, tipo.get());
  if (curl_easy_perform(c) != CURLE_OK) {
    h.reset();
    return naoConectou();
  }
  long codigo = 0;
  const bool tipoAceito =
      curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &codigo) == CURLE_OK && codigo >= 200 &&
      codigo < 300;

  // Second transfer on the same connection: PORT, STOR.
  const std::string caminho = CaminhoUrl(remoto, c);
  if (caminho.empty() || curl_url_set(url.get(), CURLUPART_PATH, caminho.c_str(), 0) != CURLUE_OK)
    return naoEnviado();
  curl_easy_setopt(c, CURLOPT_QUOTE, nullptr);
  curl_easy_setopt(c, CURLOPT_NOBODY, 0L);
  curl_easy_setopt(c, CURLOPT_CURLU, url.get());
  curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(c, CURLOPT_READDATA, arquivo.get());
  curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(st.st_size));
  const CURLcode enviado = curl_easy_perform(c);
  h.reset();  // QUIT
  if (enviado != CURLE_OK) return naoEnviado();
  if (!tipoAceito) return ResultadoFtp::EnviadoSemTipo;
  Caixa(dialogos, titulo, MsgFtpRealizado);
  return ResultadoFtp::Enviado;
}
