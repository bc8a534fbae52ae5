/*
 * Moves terminal requests and replies through directories of small files. The loop thread takes
 * one complete request file, deletes it and passes its message to the intake; the reply comes back
 * through EnviaRespostaPdv, is written under a temporary name and renamed into place. A second
 * thread sweeps the reply directories and retries renames left undone. Writer and sweeper share
 * one mutex, so a half-written temporary file is never renamed by the sweep.
 */
#include "terminal_manager/files/interface_arquivos.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "basico/monitor.h"
#include "basico/os2/arquivo.h"
#include "basico/os2/busca.h"
#include "basico/os2/caminho.h"
#include "basico/os2/processo.h"
#include "basico/os2/semaforo.h"
#include "terminal_manager/intake/recepcao.h"

namespace {

// Decimal value of the leading digits ("12ab" is 12), as the name's number is read.
int32_t ValorDecimal(std::string_view t) {
  int32_t v = 0;
  for (char c : t) {
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
  }
  return v;
}

// Splits at the first dot: "req.012.x" gives "012.x". temPonto tells "req." from a name with no
// dot, as both return an empty string.
std::string DepoisDoPonto(const std::string& nome, bool& temPonto) {
  const size_t p = nome.find('.');
  temPonto = p != std::string::npos;
  return temPonto ? nome.substr(p + 1) : std::string();
}

// The directory part of a pattern's resolved path, for names found by the search.
std::string DiretorioDe(const std::string& nomeWindows) {
  const std::string linux = ResolveCaminho(nomeWindows);
  // Keeps the final slash, so a found name can be appended directly; a path without a slash gives
  // an empty directory.
  return linux.substr(0, linux.rfind('/') + 1);
}

// Deletes a regular file only: a directory or anything else with the request's name is
// never touched.
int ApagaArquivoRegular(const std::string& caminhoLinux) {
  struct stat st;
  // lstat does not follow a symbolic link, so a link fails the regular-file test and neither it
  // nor its target is removed.
  if (lstat(caminhoLinux.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EISDIR;
  return unlink(caminhoLinux.c_str()) == 0 ? 0 : errno;
}

// The prefix's file-name part ("\\req" -> "req").
std::string NomePrefixo(const std::string& prefixo) {
  const size_t p = prefixo.find_last_of("\\/");
  return p == std::string::npos ? prefixo : prefixo.substr(p + 1);
}

}  // namespace

// The first two places are exchanged ("012" is "BAC"): that is how the names were always
// formed, and leftover temporary replies of an earlier run must still be recognised.
std::string CodificaSufixo(std::string_view digitos) {
  std::string s;
  for (char c : digitos) {
    if (c < '0' || c > '9') return {};
    s += static_cast<char>(c + 17);
  }
  if (s.size() >= 2) std::swap(s[0], s[1]);
  return s;
}

bool DecodificaSufixo(std::string_view letras, std::string& digitos) {
  if (letras.size() != 3 && letras.size() != 4) return false;
  std::string d;
  for (char c : letras) {
    if (c >= 'A' && c <= 'J')
      d += static_cast<char>(c - 17);
    else if (c >= 'a' && c <= 'j')
      d += static_cast<char>(c - 49);
    else
      return false;
  }
  // The length check above guarantees both places exist. The output is assigned only on success,
  // so a rejected suffix leaves the caller's string untouched.
  std::swap(d[0], d[1]);
  digitos = d;
  return true;
}

TransporteArquivosPdv::TransporteArquivosPdv(ConfigArquivosPdv cfg, HMTX mtxArquivos)
    : cfg_(std::move(cfg)), mtx_(mtxArquivos) {}

bool TransporteArquivosPdv::LeArquivoPdv(PedidoArquivo& pedido) {
  // The secondary side is searched only in dual mode and when the primary pass found nothing to
  // take.
  if (LeLado(false, pedido)) return true;
  return cfg_.dual && LeLado(true, pedido);
}

bool TransporteArquivosPdv::LeLado(bool secundario, PedidoArquivo& pedido) {
  const std::string base =
      cfg_.diretorioRequisicao + (secundario ? kSubdiretorioSecundario : "") + cfg_.prefixo;
  const std::string padrao = base + ".*";
  const std::string dir = DiretorioDe(padrao);
  BuscaAberta busca;
  RegistroBusca reg;
  for (APIRET rc = DosFindFirst(padrao, busca.Endereco(), 0, &reg); rc == 0;
       rc = DosFindNext(busca.get(), &reg)) {
    if (reg.atributos & ATRIBUTO_DIRETORIO) continue;
    const std::string caminho = dir + reg.nome;
    bool temPonto = false;
    const std::string resto = DepoisDoPonto(reg.nome, temPonto);
    // "req.000" and "req.abc" both give zero and are removed here, while "req.012" gives 12 and
    // goes on.
    if (!temPonto || ValorDecimal(resto) == 0) {
      (void)ApagaArquivoRegular(caminho);  // names no terminal: nobody will take it
      continue;
    }
    ArquivoAberto arq;
    if (AbreArquivo(CaminhoResolvido(caminho), ABRE_EXISTENTE | ABRE_SO_LEITURA, arq.Endereco()) != 0)
      continue;
    struct stat st;
    if (fstat(arq.get(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    // Taken from the open descriptor, so it describes the very file being read. Size and time are
    // part of the key, so a file later rewritten with a different size or time counts as a new
    // request.
    const auto identidade = std::make_tuple(st.st_dev, st.st_ino, st.st_size, st.st_mtime);
    if (jaExecutados_.count(identidade) != 0) continue;

    std::vector<uint8_t> buffer(kTamBufferArquivoPdv);
    ULONG lidos = 0;
    if (DosRead(arq.get(), buffer.data(), static_cast<ULONG>(buffer.size()), &lidos) != 0) continue;
    // Still being written: its length word promises more than the file holds yet.
    if (lidos <= 2) continue;
    // Little-endian: bytes 0x2C 0x01 give 300, so the file must hold at least 302 bytes before it
    // is taken.
    const uint32_t palavra = buffer[0] | (buffer[1] << 8);
    if (palavra > static_cast<uint64_t>(st.st_size) - 2) continue;
    arq.Fecha();

    // Deletion comes before the request is handed over, so a file that was removed cannot be found
    // again by the next search.
    const int apagado = ApagaPedido(caminho);
    if (apagado != 0) {
      std::printf("Falha no DosDelete: rc = %d\n", apagado);
      std::fflush(stdout);
      // The request still runs this time; the remembered key makes later passes skip the file,
      // which also keeps the message above from repeating.
      jaExecutados_.insert(identidade);
    }
    pedido.mensagem.assign(buffer.begin() + 2, buffer.begin() + lidos);
    // Only four characters count: "012.bak" is cut to "012." and read as terminal 12.
    pedido.sufixo = resto.substr(0, 4);
    pedido.numeroTerminal = ValorDecimal(pedido.sufixo);
    pedido.primario = !secundario;
    return true;
  }
  return false;
}

int TransporteArquivosPdv::ApagaPedido(const std::string& caminhoLinux) {
  return ApagaArquivoRegular(caminhoLinux);
}

std::string TransporteArquivosPdv::DiretorioResposta(bool secundario) const {
  return cfg_.diretorioResposta + (secundario ? kSubdiretorioSecundario : "");
}

size_t TransporteArquivosPdv::GravaArquivoPdv(const SessaoPdv& sessao,
                                              std::span<const uint8_t> quadro) {
  char numero[16];
  // At least three digits, never cut: 7 becomes "007" with temporary suffix "AAH", and 1012 stays
  // "1012" with suffix "ABBC".
  std::snprintf(numero, sizeof numero, "%03u", static_cast<unsigned>(sessao.numeroTerminal));
  // Outside dual mode the session's side is ignored and the reply goes to the main directory.
  const std::string dir = DiretorioResposta(sessao.diretorioPrimario == 0 && cfg_.dual);
  const std::string temporario = ResolveCaminho(dir + cfg_.prefixo + "tmp." + CodificaSufixo(numero));
  const std::string resposta = ResolveCaminho(dir + cfg_.prefixo + "." + numero);

  // Held from creating the temporary file through its rename, so the sweeper cannot publish a
  // reply that is still being written.
  GuardaMutex trava(mtx_);
  ArquivoAberto arq(open(temporario.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!arq.aberto()) return 0;
  ULONG gravados = 0;
  const APIRET rc = DosWrite(arq.get(), quadro.data(), static_cast<ULONG>(quadro.size()), &gravados);
  // A failed close is only reported; the result of the write decides whether the reply is
  // published.
  if (arq.Fecha() != 0) {
    std::printf("Nao foi possivel o CLOSE %d \n", errno);
    std::fflush(stdout);
  }
  if (rc != 0) return 0;
  // One atomic rename replaces a reply the terminal has not taken; when even that fails
  // the sweeper tries again.
  (void)std::rename(temporario.c_str(), resposta.c_str());
  return gravados;
}

void TransporteArquivosPdv::RenomeiaRespostasPendentes(bool secundario) {
  const std::string padrao = DiretorioResposta(secundario) + cfg_.prefixo + "tmp.*";
  const std::string dir = DiretorioDe(padrao);
  // The prefix carries its separator and dir already ends in one, so only the name part is used
  // for the target.
  const std::string nome = NomePrefixo(cfg_.prefixo);
  GuardaMutex trava(mtx_);
  BuscaAberta busca;
  RegistroBusca reg;
  for (APIRET rc = DosFindFirst(padrao, busca.Endereco(), 0, &reg); rc == 0;
       rc = DosFindNext(busca.get(), &reg)) {
    if (reg.atributos & ATRIBUTO_DIRETORIO) continue;
    bool temPonto = false;
    std::string digitos;
    // A suffix that does not decode to three or four digits is left alone.
    if (!DecodificaSufixo(DepoisDoPonto(reg.nome, temPonto), digitos)) continue;
    (void)std::rename((dir + reg.nome).c_str(), (dir + nome + "." + digitos).c_str());
  }
}

void TransporteArquivosPdv::Varredura(void* transporte) {
  auto& t = *static_cast<TransporteArquivosPdv*>(transporte);
  // The sides alternate with one pause after each pass, so in dual mode each side is swept about
  // every 600 ms.
  bool secundario = t.cfg_.dual;
  for (;;) {
    t.RenomeiaRespostasPendentes(secundario);
    if (t.cfg_.dual) secundario = !secundario;
    DosSleep(kPausaVarreduraMs);
  }
}

void TransporteArquivosPdv::EnviaRespostaPdv(const TravaPedidos&, SessaoPdv& sessao,
                                             std::span<const uint8_t> quadro) {
  // No reply file is written for a session whose moduloReentrada is above zero.
  if (sessao.moduloReentrada > 0) return;
  (void)GravaArquivoPdv(sessao, quadro);
}

bool PassoInterfaceArquivos(TransporteArquivosPdv& transporte, ContextoRecepcao& ctx) {
  PedidoArquivo pedido;
  if (!transporte.LeArquivoPdv(pedido)) return false;
  OrigemMensagemPdv o;
  o.conexao = kSemConexao;
  o.numeroTerminal = pedido.numeroTerminal;
  o.diretorioPrimario = pedido.primario ? 1 : 0;
  // Changes capacity, not size: a 200-byte message gets room for 1024 bytes and a 1000-byte one
  // for 1128, so it can grow in place.
  pedido.mensagem.reserve(std::max<size_t>(kTamBufferArquivoPdv, pedido.mensagem.size() + 128));
  RecebeMensagemPdv(ctx, o, pedido.mensagem);
  return true;
}

void LacoInterfaceArquivos(TransporteArquivosPdv& transporte, ContextoRecepcao& ctx,
                           const std::string& banner) {
  // The sweeper keeps a bare pointer to the transport, which must therefore outlive that endless
  // thread.
  EnviaMsgMonitor(banner.c_str());
  (void)IniciaThread(TransporteArquivosPdv::Varredura, &transporte, 0);
  for (;;) {
    // Sleeps only when nothing was ready, so waiting requests are taken one after another without
    // a pause.
    if (!PassoInterfaceArquivos(transporte, ctx)) DosSleep(kPausaSemPedidoMs);
  }
}
