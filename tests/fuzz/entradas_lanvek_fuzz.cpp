// libFuzzer target: two inputs lanvek takes from outside besides the terminal port, the
// first byte choosing which: a request file of the file-based terminal interface (its name
// suffix and its contents, as a terminal or a program acting for it drops it) and the
// operator's tabip.ini (the IP tables, then the lookup of a few addresses).
// A request is taken only once its file holds what its length word promises, and the file
// is then gone; a company a lookup answers can always name a directory.
#include <sys/stat.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>

#include "basico/os2/caminho.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/files/interface_arquivos.h"
#include "terminal_manager/ip/tabelas_ip.h"
#include "tests/fuzz/fuzz_util.h"
#include "wire/bytes_le.h"

using fuzz::Confere;

namespace {

struct Ambiente {
  Ambiente() {
    const std::string raiz = rascunho.dir() + "/zelto";
    Confere(mkdir(raiz.c_str(), 0700) == 0);
    Confere(mkdir((raiz + "/config").c_str(), 0700) == 0);
    Confere(mkdir((rascunho.dir() + "/pdv").c_str(), 0700) == 0);
    Confere(mkdir((rascunho.dir() + "/resp").c_str(), 0700) == 0);
    setenv("ZELTO_ROOT", raiz.c_str(), 1);
    Confere(DosCreateMutexSem(nullptr, &mtx, 0, 0) == 0);
  }
  fuzz::Rascunho rascunho;
  HMTX mtx = 0;
};

// The suffix after "req." comes from the input too: digits, letters, too long, empty.
void Pedido(Ambiente& amb, std::span<const uint8_t> dados) {
  const size_t tamSufixo = dados.empty() ? 0 : dados[0] % 6;
  std::string sufixo;
  for (size_t i = 1; i <= tamSufixo && i < dados.size(); ++i)
    sufixo += static_cast<char>('0' + dados[i] % 43);  // digits, punctuation, capitals
  for (char& c : sufixo)
    if (c == '/' || c == '\\') c = '9';
  const std::span<const uint8_t> conteudo = dados.subspan(std::min(dados.size(), tamSufixo + 1));
  const std::string nome = "pdv/req." + sufixo;
  (void)amb.rascunho.Escreve(nome, conteudo);

  ConfigArquivosPdv cfg;
  cfg.diretorioRequisicao = "C:\\pdv";
  cfg.prefixo = "\\req";
  cfg.diretorioResposta = "C:\\resp";
  TransporteArquivosPdv transporte(cfg, amb.mtx);
  PedidoArquivo pedido;
  const std::string caminho = amb.rascunho.dir() + "/" + nome;
  if (transporte.LeArquivoPdv(pedido)) {
    // What follows the length word, as far as the buffer holds; the intake checks the
    // message's own lengths.
    Confere(conteudo.size() > 2 && wire::LeU16(conteudo, 0) <= conteudo.size() - 2);
    Confere(pedido.mensagem.size() == std::min(conteudo.size(), kTamBufferArquivoPdv) - 2);
    Confere(std::equal(pedido.mensagem.begin(), pedido.mensagem.end(), conteudo.begin() + 2));
    Confere(pedido.sufixo.size() <= 4);
    Confere(!std::filesystem::exists(caminho));
  }
  std::error_code ec;
  std::filesystem::remove(caminho, ec);
}

void TabIp(Ambiente& amb, std::span<const uint8_t> dados) {
  (void)amb.rascunho.Escreve("zelto/config/tabip.ini", dados);
  CarregaTabelasIp(nullptr);
  // Addresses from the input's first bytes, and two fixed ones.
  uint32_t enderecos[4] = {0x0100007F, 0x0708090A, 0, 0};
  for (size_t i = 0; i < 8 && i < dados.size(); ++i)
    enderecos[2 + i / 4] |= static_cast<uint32_t>(dados[i]) << (8 * (i % 4));
  for (uint32_t e : enderecos) {
    CodigoPdv empresa{}, terminal{};
    if (ConverteEnderecoConexao(e, empresa, terminal) != ResultadoConversaoIp::Aceita) continue;
    const std::string codigo(empresa.begin(), empresa.end());
    Confere(codigo == std::string(8, '\0') || codigo[0] == '&' || CodigoEmpresaValido(codigo));
  }
  fuzz::ConfereMascara(TextoAuditConversaoEmpresa() + TextoAuditConversaoTerminal());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t n) {
  static Ambiente* amb = new Ambiente();  // lives for the whole run
  if (n == 0) return 0;
  const std::span<const uint8_t> dados(bytes + 1, n - 1);
  if (bytes[0] % 2 == 0)
    Pedido(*amb, dados);
  else
    TabIp(*amb, dados);
  return 0;
}
