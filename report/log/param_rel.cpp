/*
 * Carries the server address between the form's edit, the client library's parameters and a
 * fixed-length file. Reading collects the whole block before it touches the caller's values.
 * Writing checks the address, hands it to the parameters, then replaces the file and measures it.
 * Both build the path through one helper, so each finds what the other left.
 */
#include "report/log/param_rel.h"

#include <arpa/inet.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "basico/os2/arquivo.h"
#include "basico/os2/caminho.h"
#include "basico/os2/perfil.h"

namespace {

std::string CaminhoParamRel(const std::string& diretorioTrabalho) {
  return ResolveAbaixo(diretorioTrabalho, kNomeParamRel);
}

}  // namespace

bool EnderecoIpv4Pontuado(std::string_view texto) {
  if (texto.empty() || texto.size() > kMaxEnderecoDigitado) return false;
  const std::string t(texto);
  in_addr a{};
  // The parsed address is thrown away; only the result 1, a complete four-number address, counts.
  return inet_pton(AF_INET, t.c_str(), &a) == 1;
}

std::string MontaParamRel(std::string_view endereco) {
  std::string b(kTamParamRel, ' ');
  b.replace(0, kTipoConexaoTcp.size(), kTipoConexaoTcp);
  const std::string_view e = endereco.substr(0, kMaxEnderecoDigitado);
  b.replace(kPosEnderecoParamRel, e.size(), e);
  b[kPosEnderecoParamRel + e.size()] = '\0';
  return b;
}

ResultadoParamRel LeParamRel(const std::string& diretorioTrabalho, ParametrosConexao& p,
                             std::string& edicao) {
  const std::string caminho = CaminhoParamRel(diretorioTrabalho);
  HFILE h = 0;
  // Read-only: a file the operator may not write still gives its address.
  const APIRET rc = AbreArquivo(CaminhoResolvido(caminho), ABRE_EXISTENTE | ABRE_SO_LEITURA, &h);
  if (rc == ENOENT) {
    edicao.clear();
    p.EnderecoServidor = std::string(kEnderecoPadraoServidor);
    p.TipoConexao = std::string(kTipoConexaoTcp);
    return {};
  }
  if (rc != 0) return {false, std::string(MsgErroAbrirParametros)};

  char b[kTamParamRel];
  size_t lidos = 0;
  bool erro = false;
  // A read may return fewer bytes than asked, so the loop goes on until the block is full or a
  // read of zero bytes marks the end of the file.
  while (lidos < kTamParamRel) {
    ULONG n = 0;
    if (DosRead(h, b + lidos, static_cast<ULONG>(kTamParamRel - lidos), &n) != 0) {
      erro = true;
      break;
    }
    if (n == 0) break;
    lidos += n;
  }
  DosClose(h);
  if (erro) return {false, std::string(MsgErroAbrirParametros)};
  if (lidos < kTamParamRel) return {false, std::string(MsgArquivoParametrosVazio)};

  const char* inicio = b + kPosEnderecoParamRel;
  // The limit ends the text even when no zero byte follows it.
  const size_t n = strnlen(inicio, kMaxEnderecoLido);
  edicao.assign(inicio, n);
  p.TipoConexao = std::string(kTipoConexaoTcp);
  p.EnderecoServidor = edicao;
  return {};
}

ResultadoParamRel GravaParamRel(const std::string& diretorioTrabalho, ParametrosConexao& p,
                                std::string& edicao) {
  const std::string endereco = edicao.empty() ? std::string(kEnderecoPadraoServidor)
                                              : edicao.substr(0, kMaxEnderecoDigitado);
  // Checked before any assignment, so a refused address leaves `p` and the edit alone.
  if (!EnderecoIpv4Pontuado(endereco)) return {false, ""};
  if (edicao.empty()) edicao = endereco;
  p.EnderecoServidor = endereco;
  p.TipoConexao = std::string(kTipoConexaoTcp);

  // Never deleted first: a write that fails keeps the file that was there.
  const std::string caminho = CaminhoParamRel(diretorioTrabalho);
  if (!SubstituiArquivo(caminho, MontaParamRel(endereco)))
    return {false, std::string(MsgErroCriacaoParametros)};
  struct stat st {};
  if (stat(caminho.c_str(), &st) != 0 || st.st_size != static_cast<off_t>(kTamParamRel))
    return {false, std::string(MsgTamanhoParametrosDivergente)};
  return {};
}
