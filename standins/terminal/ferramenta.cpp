// `terminal`: sends one terminal message to the service and prints the replies.
// See README.md in this directory for the options.
#include <getopt.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "standins/terminal/arquivo_pdv.h"
#include "standins/terminal/carga_pdv.h"
#include "standins/terminal/cartao_cifrado.h"
#include "standins/terminal/terminal_pdv.h"

using namespace terminal_pdv;

namespace {

void Uso() {
  std::fprintf(stderr,
               "uso: terminal [opcoes]\n"
               "  --host H            endereco do servico (127.0.0.1)\n"
               "  --porta P           porta (4096)\n"
               "  --tipo T            principal | nac | meganac (principal)\n"
               "  --versao V          versao do cabecalho (0x200)\n"
               "  --classe C          classe (1)\n"
               "  --funcao F          codigo de funcao (0)\n"
               "  --terminal T        codigo do terminal, 8 caracteres (00000001)\n"
               "  --empresa E         codigo da empresa, 8 caracteres (00000001)\n"
               "  --campo-cartao N    posicao do campo do cartao nos dados (-1)\n"
               "  --campo TEXTO       um campo dos dados (repetivel; cada um termina em NUL)\n"
               "  --hex HEX           a mensagem inteira em hexadecimal, em vez de monta-la\n"
               "  --cartao-cifrado K  envia o campo do cartao como \"CripZelto:\" com a chave K\n"
               "                      (48 hexadecimais; o campo apontado por --campo-cartao)\n"
               "  --cabecalho-nac HEX os 5 bytes do cabecalho NAC (6000010002)\n"
               "  --espera MS         espera por cada resposta (10000)\n"
               "  --respostas N       respostas esperadas por envio (1; 0 = nao espera)\n"
               "  --repete N          envia N vezes na mesma conexao (1)\n"
               "  --silencioso        so o resumo final\n"
               "  --origem A          endereco local de onde a conexao sai (127.0.0.x)\n"
               "modo de arquivos (--dir-pedidos): sem porta, pedido e resposta em arquivos\n"
               "  --dir-pedidos D     diretorio dos pedidos\n"
               "  --dir-respostas R   diretorio das respostas (o dos pedidos)\n"
               "  --prefixo P         prefixo dos nomes (req)\n"
               "  --numero N          numero do terminal nos nomes (o valor de --terminal)\n"
               "modo de carga (--carga): N terminais em venda + confirmacao por um tempo fixo\n"
               "  --carga             liga o modo; usa --host, --porta, --tipo, --empresa, --espera\n"
               "  --terminais N       terminais simultaneos, cada um com sua conexao (1)\n"
               "  --segundos S        duracao da medida (10; 0 = so abertura e aquecimento)\n"
               "  --terminal T        codigo do primeiro terminal, 8 digitos; os demais seguem\n"
               "  --cartao TRILHA     trilha 2 lida (;6062820000000001=2912101000000?)\n"
               "  --valor CENTAVOS    valor da venda (1000)\n"
               "  --modulo M          versao 0x300 com campo de roteamento M (0 = pelo BIN, versao 0x205)\n");
}

// Each pair must be consumed whole: "4g" stops after the 4 and fails. Empty text succeeds with no
// bytes, so callers that need a given length check it themselves. On failure `bytes` keeps the
// pairs read so far.
bool LeHex(const char* texto, std::vector<uint8_t>& bytes) {
  size_t n = std::strlen(texto);
  if (n % 2 != 0) return false;
  bytes.clear();
  for (size_t i = 0; i < n; i += 2) {
    char par[3] = {texto[i], texto[i + 1], 0};
    char* fim = nullptr;
    long v = std::strtol(par, &fim, 16);
    if (fim != par + 2) return false;
    bytes.push_back(static_cast<uint8_t>(v));
  }
  return true;
}

// Base 0 lets the prefix choose the base: "0x200" is 512, "010" is 8 and "10" is 10. Text that is
// no number gives 0, which the range checks after option parsing refuse where 0 makes no sense.
long LeNumero(const char* texto) { return std::strtol(texto, nullptr, 0); }

// The terminal number the service gives a terminal code: its decimal value, or that of
// its last six characters when that is 0.
long NumeroDoTerminal(const std::string& codigo) {
  // Base 10 is explicit because codes are zero-padded: "00000010" must give 10, not octal 8.
  // "AB000012" parses as 0, so its last six characters give 12. A result of 0 is refused by the
  // file mode in main.
  const long n = std::strtol(codigo.c_str(), nullptr, 10);
  if (n != 0 || codigo.size() <= 6) return n;
  return std::strtol(codigo.c_str() + codigo.size() - 6, nullptr, 10);
}

void MostraBytes(const char* rotulo, const std::vector<uint8_t>& b) {
  std::printf("%s", rotulo);
  for (uint8_t c : b) std::printf("%02x", c);
  std::printf("\n");
}

void MostraTexto(const std::vector<uint8_t>& b) {
  for (uint8_t c : b) {
    // Bytes outside printable ASCII become \x escapes, so the NULs between fields stay visible and
    // control bytes can't disturb the console.
    if (c >= 0x20 && c < 0x7F)
      std::putchar(c);
    else
      std::printf("\\x%02x", c);
  }
}

void MostraResposta(const Resposta& r, TipoPorta tipo) {
  const auto& m = r.mensagem;
  std::printf("resposta: %zu bytes\n", m.size());
  if (tipo != TipoPorta::Principal) {
    MostraBytes("  cabecalho nac: ", std::vector<uint8_t>(r.cabecalhoNac.begin(), r.cabecalhoNac.end()));
  }
  // The header takes 30 bytes and the lines below index up to byte 29, so anything shorter is
  // dumped as hex instead.
  if (m.size() < 30) {
    MostraBytes("  mensagem curta: ", m);
    return;
  }
  // The version is little-endian: bytes 05 02 print as 0x205.
  std::printf("  versao 0x%03x classe 0x%02x funcao 0x%02x terminal ", m[0] | m[1] << 8, m[2], m[3]);
  MostraTexto(std::vector<uint8_t>(m.begin() + 4, m.begin() + 12));
  std::printf(" empresa ");
  MostraTexto(std::vector<uint8_t>(m.begin() + 20, m.begin() + 28));
  std::printf(" dados %d\n", m[28] | m[29] << 8);
  std::vector<Item> itens;
  // LeItens appends items as it goes, so after a failure the ones read before the bad spot are
  // still printed and the notice follows them.
  bool ok = LeItens(m, itens);
  for (const auto& it : itens) {
    std::printf("  item '%c' (%zu): ", it.tag, it.dados.size());
    // The company block opens with the company password: the terminal needs it, a
    // console or a demo transcript must not show it.
    if (it.tag == 'C' && it.dados.size() >= 8) {
      // Masking works on a copy; the reply itself keeps its bytes.
      std::vector<uint8_t> semSenha = it.dados;
      std::fill(semSenha.begin(), semSenha.begin() + 8, '*');
      MostraTexto(semSenha);
    } else {
      MostraTexto(it.dados);
    }
    std::printf("\n");
  }
  if (!ok) std::printf("  (itens invalidos ou dados que nao sao itens)\n");
}

// The field that starts at the card-field offset, sent enciphered as a terminal with the
// store's key does.
bool CifraCampoCartao(Mensagem& m, const std::vector<uint8_t>& chave) {
  // `pos` follows the offset each field will have in the data built by MontaMensagem, where a NUL
  // ends every field. With fields "1000" and "6062820000000001" the offsets are 0 and 5, so a card
  // offset of 5 picks the second. An offset inside a field, past the end or negative matches
  // nothing and gives false.
  size_t pos = 0;
  for (std::string& campo : m.campos) {
    if (m.campoCartao >= 0 && pos == static_cast<size_t>(m.campoCartao)) {
      const std::string cifrado = CampoCartaoCifrado(campo, chave.data());
      // A bare prefix means CifraCartao refused the field, as it does when the field is empty, too
      // long or not all digits. The field is then left unchanged.
      if (cifrado.size() == kPrefixoCartaoCifrado.size()) return false;
      // The longer text moves the fields after it but not its own start, so campoCartao stays
      // valid.
      campo = cifrado;
      return true;
    }
    pos += campo.size() + 1;
  }
  return false;
}

// Load mode. Exit status: 0 some sale approved (the warm-up counts), 1 no terminal
// connected, 2 no sale answered, 3 sales answered but none approved, 64 bad options.
int Carga(const OpcoesCarga& o) {
  // Asking for the code of the last terminal checks the whole range at once: "99999999" is good
  // for one terminal, but a second would need nine digits. The count is tested first, so the index
  // is not negative here.
  if (o.terminais < 1 || o.terminais > 10000 || o.segundos < 0 || o.modulo < 0 || o.modulo > 249 ||
      o.valor.empty() || o.cartao.empty() || CodigoTerminalCarga(o.primeiroTerminal, o.terminais - 1).empty()) {
    std::fprintf(stderr,
                 "terminal: --carga precisa de 1 a 10000 terminais, --terminal de 8 digitos que "
                 "comporte todos, --segundos >= 0, --modulo de 0 a 249, --valor e --cartao\n");
    return 64;
  }
  const ResultadoCarga r = ExecutaCarga(o, stdout);
  ImprimeResultadoCarga(stdout, o, r);
  if (r.terminaisConectados == 0) return 1;
  // With --segundos 0 there may be no timed sales, so the warm-up alone can decide between
  // success, status 3 and status 2. Approval is tested before mere answers because an approved
  // sale is also an answered one.
  if (r.contagem.aprovadas > 0 || r.aquecimentoAprovado) return 0;
  if (r.contagem.vendas > 0 || r.aquecimentoRespondido) return 3;
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string host = "127.0.0.1";
  uint16_t porta = 4096;
  TipoPorta tipo = TipoPorta::Principal;
  Mensagem msg;
  std::vector<uint8_t> bruta;
  bool usaBruta = false;
  CabecalhoNac nac = kCabecalhoNacPadrao;
  int espera = 10000, respostas = 1;
  long repete = 1;
  bool silencioso = false;

  // The letters are just keys for the switch below: getopt_long gets an empty short-option string,
  // so -h or -p is not accepted. A new option needs a letter not yet used in this table.
  static const option opcoes[] = {
      {"host", required_argument, nullptr, 'h'},      {"porta", required_argument, nullptr, 'p'},
      {"tipo", required_argument, nullptr, 't'},      {"versao", required_argument, nullptr, 'v'},
      {"classe", required_argument, nullptr, 'c'},    {"funcao", required_argument, nullptr, 'f'},
      {"terminal", required_argument, nullptr, 'T'},  {"empresa", required_argument, nullptr, 'E'},
      {"campo-cartao", required_argument, nullptr, 'k'},
      {"campo", required_argument, nullptr, 'd'},     {"hex", required_argument, nullptr, 'x'},
      {"cabecalho-nac", required_argument, nullptr, 'n'},
      {"espera", required_argument, nullptr, 'w'},    {"respostas", required_argument, nullptr, 'r'},
      {"repete", required_argument, nullptr, 'R'},    {"silencioso", no_argument, nullptr, 'q'},
      {"carga", no_argument, nullptr, 'L'},           {"terminais", required_argument, nullptr, 'N'},
      {"segundos", required_argument, nullptr, 'S'},  {"cartao", required_argument, nullptr, 'K'},
      {"valor", required_argument, nullptr, 'V'},     {"modulo", required_argument, nullptr, 'M'},
      {"cartao-cifrado", required_argument, nullptr, 'C'},
      {"origem", required_argument, nullptr, 'o'},    {"dir-pedidos", required_argument, nullptr, 'D'},
      {"dir-respostas", required_argument, nullptr, 'A'},
      {"prefixo", required_argument, nullptr, 'P'},   {"numero", required_argument, nullptr, 'u'},
      {"ajuda", no_argument, nullptr, '?'},           {nullptr, 0, nullptr, 0}};
  bool carga = false;
  OpcoesCarga oc;
  std::vector<uint8_t> chaveCartao;
  std::string origem;
  ArquivosTerminal arquivos;
  long numero = -1;
  int op;
  // Options are only stored here, and what depends on several of them is checked after the loop,
  // so their order on the command line doesn't matter. The exception is --campo, whose fields go
  // into the data in the order given.
  while ((op = getopt_long(argc, argv, "", opcoes, nullptr)) != -1) {
    switch (op) {
      case 'h': host = optarg; break;
      case 'p': porta = static_cast<uint16_t>(LeNumero(optarg)); break;
      case 't':
        if (std::strcmp(optarg, "principal") == 0) tipo = TipoPorta::Principal;
        else if (std::strcmp(optarg, "nac") == 0) tipo = TipoPorta::Nac;
        else if (std::strcmp(optarg, "meganac") == 0) tipo = TipoPorta::MegaNac;
        else { Uso(); return 64; }
        break;
      case 'v': msg.versao = static_cast<uint16_t>(LeNumero(optarg)); break;
      case 'c': msg.classe = static_cast<uint8_t>(LeNumero(optarg)); break;
      case 'f': msg.funcao = static_cast<uint8_t>(LeNumero(optarg)); break;
      case 'T': msg.terminal = optarg; break;
      case 'E': msg.empresa = optarg; break;
      case 'k': msg.campoCartao = static_cast<int16_t>(LeNumero(optarg)); break;
      case 'd': msg.campos.emplace_back(optarg); break;
      case 'x':
        if (!LeHex(optarg, bruta)) { std::fprintf(stderr, "terminal: --hex invalido\n"); return 64; }
        // A separate flag, because --hex with empty text is valid and leaves `bruta` empty.
        usaBruta = true;
        break;
      case 'n': {
        std::vector<uint8_t> b;
        // The header is a fixed array, so the size must match before the copy below.
        if (!LeHex(optarg, b) || b.size() != nac.size()) {
          std::fprintf(stderr, "terminal: --cabecalho-nac precisa de 5 bytes\n");
          return 64;
        }
        std::copy(b.begin(), b.end(), nac.begin());
        break;
      }
      case 'w': espera = static_cast<int>(LeNumero(optarg)); break;
      case 'r': respostas = static_cast<int>(LeNumero(optarg)); break;
      case 'R': repete = LeNumero(optarg); break;
      case 'q': silencioso = true; break;
      case 'L': carga = true; break;
      case 'N': oc.terminais = static_cast<int>(LeNumero(optarg)); break;
      case 'S': oc.segundos = std::strtod(optarg, nullptr); break;
      case 'K': oc.cartao = optarg; break;
      case 'V': oc.valor = optarg; break;
      case 'M': oc.modulo = static_cast<int>(LeNumero(optarg)); break;
      case 'C':
        // 24 bytes are the three 8-byte DES keys one after the other, written as 48 hex digits.
        if (!LeHex(optarg, chaveCartao) || chaveCartao.size() != 24) {
          std::fprintf(stderr, "terminal: --cartao-cifrado precisa de 24 bytes em hexadecimal\n");
          return 64;
        }
        break;
      case 'o': origem = optarg; break;
      case 'D': arquivos.dirRequisicao = optarg; break;
      case 'A': arquivos.dirResposta = optarg; break;
      case 'P': arquivos.prefixo = optarg; break;
      case 'u': numero = LeNumero(optarg); break;
      // getopt_long returns '?' for an unknown option or a missing argument, the same value
      // --ajuda has, so all three print the usage and exit with 64.
      default: Uso(); return 64;
    }
  }
  // Words left over after the options are refused. The range check also catches --repete with text
  // that is no number, since LeNumero turns it into 0. Zero replies is allowed and means sending
  // without waiting.
  if (optind != argc || repete < 1 || respostas < 0) { Uso(); return 64; }
  // Load mode takes over the options it shares with single messages, so --terminal names its first
  // terminal here. It returns before any message is built or connection opened in this function.
  if (carga) {
    oc.host = host;
    oc.porta = porta;
    oc.tipo = tipo;
    oc.empresa = msg.empresa;
    oc.primeiroTerminal = msg.terminal;
    oc.esperaMs = espera;
    return Carga(oc);
  }

  // This must come before MontaMensagem, which fixes the data length from the fields as they are.
  // An empty key means the option was not given.
  if (!chaveCartao.empty() && !CifraCampoCartao(msg, chaveCartao)) {
    std::fprintf(stderr, "terminal: --campo-cartao nao aponta um campo so de digitos\n");
    return 64;
  }
  std::vector<uint8_t> mensagem = usaBruta ? bruta : MontaMensagem(msg);
  // The request directory alone switches to file mode; giving just --dir-respostas leaves the tool
  // on the network.
  const bool porArquivo = !arquivos.dirRequisicao.empty();
  if (porArquivo) {
    if (arquivos.dirResposta.empty()) arquivos.dirResposta = arquivos.dirRequisicao;
    // -1 marks --numero as not given. The number is then taken from the terminal code: "00000012"
    // gives 12, while "00010001" gives 10001, which is out of range and needs an explicit
    // --numero.
    if (numero < 0) numero = NumeroDoTerminal(msg.terminal);
    if (numero <= 0 || numero > 9999 || !origem.empty()) {
      std::fprintf(stderr, "terminal: o modo de arquivos precisa de um numero de terminal de 1 a 9999 "
                           "e nao tem conexao (--origem)\n");
      return 64;
    }
  }
  ConexaoTerminal conexao(tipo);
  if (!porArquivo) {
    if (!origem.empty()) conexao.DefineOrigem(origem);
    std::string erro;
    // --espera bounds the connection attempt, and later each send and each reply separately; it is
    // no limit for the whole run.
    if (conexao.Conecta(host, porta, espera, erro) != 0) {
      std::fprintf(stderr, "terminal: %s:%u: %s\n", host.c_str(), porta, erro.c_str());
      return 1;
    }
  }
  // In network mode this may hold a converted -1, but it is read just in the file-mode branches
  // below.
  const unsigned terminalArquivo = static_cast<unsigned>(numero);

  // The clock starts after the connection is up, so the printed time covers sending and waiting
  // for replies but not connecting.
  auto inicio = std::chrono::steady_clock::now();
  long recebidas = 0;
  for (long i = 0; i < repete; ++i) {
    std::string erro;
    const bool enviou = porArquivo
                            ? EnviaPorArquivo(arquivos, terminalArquivo, mensagem, espera, erro)
                            : conexao.EnviaMensagem(mensagem, nac, espera);
    // The first failure ends the run with status 2 and without the summary line. `erro` has text
    // in file mode alone, as the connection's send reports nothing but success or failure.
    if (!enviou) {
      std::fprintf(stderr, "terminal: falha no envio (%ld) %s\n", i + 1, erro.c_str());
      return 2;
    }
    // `k` advances on real replies alone. A keep-alive goes round again without being counted, and
    // the next read gets the full --espera again.
    for (int k = 0; k < respostas;) {
      Resposta r;
      Leitura l = porArquivo ? RecebePorArquivo(arquivos, terminalArquivo, espera, r)
                             : conexao.RecebeQuadro(r, espera);
      if (l == Leitura::KeepAlive) {
        if (!silencioso) std::printf("keep-alive\n");
        continue;
      }
      if (l != Leitura::Quadro) {
        std::fprintf(stderr, "terminal: %s (envio %ld, resposta %d)\n", NomeLeitura(l), i + 1, k + 1);
        // An invalid frame was read but did not parse, so its raw bytes are shown to help find out
        // why.
        if (l == Leitura::Invalida) MostraBytes("  bytes: ", r.bruto);
        return 2;
      }
      // File replies carry no NAC header, so they are shown as main-port ones.
      if (!silencioso) MostraResposta(r, porArquivo ? TipoPorta::Principal : tipo);
      ++recebidas;
      ++k;
    }
  }
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - inicio).count();
  std::printf("enviadas %ld, respostas %ld, %.1f ms", repete, recebidas, ms);
  // The average is per send, not per reply: 4 sends in 10 ms print 2.500 ms, however many replies
  // each one waited for.
  if (repete > 1) std::printf(" (%.3f ms por mensagem)", ms / static_cast<double>(repete));
  std::printf("\n");
  return 0;
}
