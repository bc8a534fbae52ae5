// host: the communication process and the Hipercard network's host in one stand-in
// process, for tests and the demo. It takes the module's frame files from \zelto\tmp\,
// answers them as the network would (or as a script says), writes the answers as frame
// files for the module and journals every frame. See README.md for the options.
#include <getopt.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "basico/os2/caminho.h"
#include "basico/os2/processo.h"
#include "basico/os2/tempo.h"
#include "txlog/embaralha.h"
#include "standins/host/diario.h"
#include "standins/host/iso_host.h"
#include "standins/host/quadros.h"
#include "standins/host/respostas.h"
#include "standins/host/roteiro.h"

using namespace simhost;

namespace {

// Polled by the main loop and between frames; volatile sig_atomic_t is the kind of object a signal
// handler may write.
volatile std::sig_atomic_t gParar = 0;

void AoSinal(int) { gParar = 1; }

// Base type byte of the answers; Responde adds the high bit or replaces the whole byte according
// to the frame kind decided.
constexpr uint8_t kTipoSemResposta = 0x01;
// High bit of the type byte: the payload after the 9-byte header is scrambled. With it the
// ordinary 0x01 becomes 0x81.
constexpr uint8_t kBitEmbaralhado = 0x80;
// Has the high bit clear (0x7F & 0x80 = 0), so the type byte does not mark the frame as scrambled.
constexpr uint8_t kTipoPedeEmbaralhado = 0x7F;

struct Opcoes {
  // Empty means not given; LeOpcoes puts in the default path once the whole command line has been
  // read.
  std::string diario;
  unsigned modulo = 51;
  unsigned moduloRespostas = 0;  // 0: the module's own answer names
  int64_t tempoMaxMs = 0;  // 0: until stopped
  int64_t intervaloMs = 50;
  bool pedeEmbaralhado = false;
};

// An answer waiting for its time.
struct Pendente {
  // Taken from the monotonic clock, so setting the system time while an answer waits does not move
  // its due time.
  int64_t quando;  // monotonic ms
  std::vector<uint8_t> quadro;
  // The journal words are made when the answer is built, and end up in a tx, erro or descartado
  // line depending on what becomes of it.
  Diario::Campos campos;
};

void Uso(FILE* f) {
  std::fputs(
      "uso: host [opcoes]\n"
      "  --diario ARQ        diario das mensagens (padrao: \\zelto\\log\\host.diario)\n"
      "  --roteiro ARQ       regras, uma por linha (ver README.md)\n"
      "  --regra TEXTO       uma regra (pode repetir; vale a ordem da linha de comando)\n"
      "  --modulo N          numero do modulo (padrao 51: T-1f e R-1f)\n"
      "  --modulo-respostas N  grava as respostas com os nomes que o modulo N le (padrao:\n"
      "                      o de --modulo)\n"
      "  --tempo-max MS      termina sozinho depois de MS milissegundos (0: sem limite)\n"
      "  --intervalo MS      intervalo de varredura do diretorio (padrao 50)\n"
      "  --responde-0420     responde 0430 aos 0420 sem regra (padrao: silencio)\n"
      "  --embaralhado       toda resposta com o payload embaralhado (tipo 0x81)\n"
      "  --pede-embaralhado  grava ao iniciar um quadro 0x7F sem payload\n",
      f);
}

// Accepts a whole decimal number within the limits. strtoll stops at the first character it cannot
// use, so `*fim` must be the terminator: "50" passes, "50x" does not. errno is cleared first
// because a successful call leaves an old value there. `v` is written only on success, so a
// refused value leaves the option as it was.
bool Inteiro(const char* s, int64_t minimo, int64_t maximo, int64_t& v) {
  if (s == nullptr || *s == '\0') return false;
  char* fim = nullptr;
  errno = 0;
  const long long n = std::strtoll(s, &fim, 10);
  if (errno != 0 || *fim != '\0' || n < minimo || n > maximo) return false;
  v = n;
  return true;
}

// Parses the command line into `op` and `roteiro`; returns 0, or the exit code.
int LeOpcoes(int argc, char** argv, Opcoes& op, Roteiro& roteiro) {
  enum { DIARIO = 1, ROTEIRO, REGRA, MODULO, MODRESP, TEMPO, INTERVALO, R0420, EMB, PEDE, AJUDA };
  static const option kOpcoes[] = {
      {"diario", required_argument, nullptr, DIARIO},
      {"roteiro", required_argument, nullptr, ROTEIRO},
      {"regra", required_argument, nullptr, REGRA},
      {"modulo", required_argument, nullptr, MODULO},
      {"modulo-respostas", required_argument, nullptr, MODRESP},
      {"tempo-max", required_argument, nullptr, TEMPO},
      {"intervalo", required_argument, nullptr, INTERVALO},
      {"responde-0420", no_argument, nullptr, R0420},
      {"embaralhado", no_argument, nullptr, EMB},
      {"pede-embaralhado", no_argument, nullptr, PEDE},
      {"ajuda", no_argument, nullptr, AJUDA},
      {nullptr, 0, nullptr, 0},
  };
  // Silences getopt's own messages; the default case below prints the program's own text instead.
  opterr = 0;
  int c;
  int64_t n = 0;
  std::string erro;
  // Options take effect in command-line order, so rules from --roteiro files and from --regra
  // reach `roteiro` in the order they are given, and the first bad option ends the parsing.
  while ((c = getopt_long(argc, argv, "", kOpcoes, nullptr)) != -1) {
    switch (c) {
      case DIARIO: op.diario = optarg; break;
      case ROTEIRO:
        if (!roteiro.CarregaArquivo(optarg, erro)) {
          std::fprintf(stderr, "host: %s\n", erro.c_str());
          return 2;
        }
        break;
      case REGRA:
        if (!roteiro.AdicionaLinha(optarg, erro)) {
          std::fprintf(stderr, "host: regra \"%s\": %s\n", optarg, erro.c_str());
          return 2;
        }
        break;
      case MODULO:
        if (!Inteiro(optarg, 1, 46655, n)) {
          std::fprintf(stderr, "host: --modulo deve ser de 1 a 46655\n");
          return 2;
        }
        op.modulo = static_cast<unsigned>(n);
        break;
      case MODRESP:
        if (!Inteiro(optarg, 1, 46655, n)) {
          std::fprintf(stderr, "host: --modulo-respostas deve ser de 1 a 46655\n");
          return 2;
        }
        op.moduloRespostas = static_cast<unsigned>(n);
        break;
      case TEMPO:
        if (!Inteiro(optarg, 0, INT64_MAX / 2, op.tempoMaxMs)) {
          std::fprintf(stderr, "host: --tempo-max invalido\n");
          return 2;
        }
        break;
      case INTERVALO:
        if (!Inteiro(optarg, 1, 60000, op.intervaloMs)) {
          std::fprintf(stderr, "host: --intervalo deve ser de 1 a 60000 ms\n");
          return 2;
        }
        break;
      case R0420: roteiro.DefineResponde0420(true); break;
      case EMB: roteiro.DefineQuadroPadrao(TipoQuadro::Embaralhado); break;
      case PEDE: op.pedeEmbaralhado = true; break;
      // 1 is not a failure here: ModuleMain turns it into exit code 0. It only tells the caller to
      // stop without starting the host.
      case AJUDA: Uso(stdout); return 1;
      default:
        std::fprintf(stderr, "host: opcao invalida: %s\n", argv[optind - 1]);
        Uso(stderr);
        return 2;
    }
  }
  // getopt_long returns -1 once no options are left, and optind then points at the first plain
  // word. The program takes none, so a leftover word is an error.
  if (optind < argc) {
    std::fprintf(stderr, "host: argumento inesperado: %s\n", argv[optind]);
    return 2;
  }
  if (op.diario.empty()) op.diario = ResolveCaminho("\\zelto\\log\\host.diario");
  return 0;
}

std::string Hexa2(uint8_t b) {
  char s[4];
  std::snprintf(s, sizeof s, "%02X", b);
  return s;
}

// The journal words of a request's elements: identifiers and amounts, never card data
// beyond the masked number.
void CamposDoPedido(const MensagemIso& m, Diario::Campos& c) {
  // Pairs of element number and journal word. An element is journaled only if it is listed here
  // and present in the message; card data has its own treatment below and must not be added to
  // this table.
  static const std::pair<int, const char*> kCampos[] = {
      {3, "codproc"},   {4, "valor"},    {7, "datahora"},    {11, "nsu"},
      {12, "hora"},     {13, "data"},    {22, "entrada"},    {38, "autorizacao"},
      {39, "resposta"}, {41, "terminal"}, {42, "estab"},     {67, "parcelas"},
      {70, "rede"},     {90, "original"}, {127, "referencia"},
  };
  c.emplace_back("mti", m.mti);
  for (const auto& [campo, nome] : kCampos)
    if (m.Tem(campo)) c.emplace_back(nome, std::string(m.Campo(campo)));
  if (m.Tem(2)) {
    c.emplace_back("cartao", MascaraCartao(m.Campo(2)));
  } else if (m.Tem(35)) {
    // Only the part before the first separator is the card number, so 4123456789011234=2512 is cut
    // to 16 digits and journaled as 412345******1234. The track is used only when element 2 is
    // absent.
    const std::string_view t = m.Campo(35);
    c.emplace_back("cartao", MascaraCartao(t.substr(0, t.find_first_of("=Dd"))));
  }
}

// One thread does all the work: each pass reads the module's frames, decides and builds the
// answers, and writes those that are due. Answers that must wait stay in pendentes_ between
// passes.
class Host {
 public:
  Host(const Opcoes& op, Roteiro& roteiro) : op_(op), roteiro_(roteiro) {}

  // Returns 1 when the link or the journal cannot be set up, and 0 after a stop by signal or by
  // time limit. The link comes first because the opening journal line reports its directory and
  // file prefixes.
  int Executa() {
    std::string erro;
    if (!link_.Inicializa(op_.modulo, op_.moduloRespostas, erro)) {
      std::fprintf(stderr, "host: %s\n", erro.c_str());
      return 1;
    }
    if (!diario_.Abre(op_.diario, erro)) {
      std::fprintf(stderr, "host: %s\n", erro.c_str());
      return 1;
    }
    diario_.Escreve("inicio", {{"pid", std::to_string(getpid())},
                               {"modulo", std::to_string(op_.modulo)},
                               {"dir", link_.Diretorio()},
                               {"le", link_.PrefixoTx() + "????"},
                               {"grava", link_.PrefixoRx() + "????"},
                               {"regras", std::to_string(roteiro_.Quantidade())}});
    std::printf("host: modulo %u, quadros em %s (%s?\?\?\? -> %s?\?\?\?)\n", op_.modulo,
                link_.Diretorio().c_str(), link_.PrefixoTx().c_str(), link_.PrefixoRx().c_str());
    if (op_.pedeEmbaralhado) PedeEmbaralhado();

    const int64_t inicio = RelogioMonotonicoMs();
    // Stands unless the time limit breaks the loop, since a signal is the only other way out.
    std::string motivo = "sinal";
    while (!gParar) {
      const int64_t agora = RelogioMonotonicoMs();
      if (op_.tempoMaxMs > 0 && agora - inicio >= op_.tempoMaxMs) {
        motivo = "tempo";
        break;
      }
      // Notices are dropped before the directory is listed, not after, so the listing is always
      // later than the notices it stands in for.
      link_.DescartaAvisos();
      for (const std::string& nome : link_.QuadrosDoModulo()) {
        if (gParar) break;
        TrataQuadro(nome);
      }
      GravaVencidas();
      Dorme(inicio);
    }
    // Answers still waiting are journaled but not written, so a delay that reaches past the end of
    // the run produces no frame.
    for (const Pendente& p : pendentes_) diario_.Escreve("descartado", p.campos);
    diario_.Escreve("fim", {{"motivo", motivo}});
    return 0;
  }

 private:
  // Waits for the shortest of three times: the sweep interval, the time to the first pending
  // answer and the time left to run. With an interval of 50 ms, an answer due in 20 ms and 500 ms
  // left, it waits 20 ms. Something already due gives 0, and the loop goes round again without
  // waiting.
  void Dorme(int64_t inicio) {
    int64_t ms = op_.intervaloMs;
    const int64_t agora = RelogioMonotonicoMs();
    // Looking at the first entry is enough because pendentes_ is kept in order of due time.
    if (!pendentes_.empty())
      ms = std::min(ms, std::max<int64_t>(0, pendentes_.front().quando - agora));
    if (op_.tempoMaxMs > 0)
      ms = std::min(ms, std::max<int64_t>(0, inicio + op_.tempoMaxMs - agora));
    if (ms <= 0) return;
    link_.EsperaQuadro(static_cast<uint32_t>(ms));  // a signal cuts it short, as we want
  }

  // Writes a bare 9-byte header: the type byte and eight '0' characters as the id. It goes
  // straight to Grava, before the first sweep, and no request has to arrive for it.
  void PedeEmbaralhado() {
    std::vector<uint8_t> q = {kTipoPedeEmbaralhado};
    for (char c : std::string("00000000")) q.push_back(static_cast<uint8_t>(c));
    Grava(q, {{"tipo", Hexa2(kTipoPedeEmbaralhado)}, {"embaralhado", "0"}, {"id", "00000000"},
              {"tamanho", "0"}, {"acao", "pede-embaralhado"}});
  }

  // Takes one frame file through reading, unscrambling, parsing and the script's decision. Every
  // way out writes exactly one rx line, with an erro word where something was refused, and only a
  // decided request other than Silencio goes on to Responde.
  void TrataQuadro(const std::string& nome) {
    std::vector<uint8_t> q;
    std::string erro;
    Diario::Campos c{{"arquivo", nome}};
    if (!link_.LeEApaga(nome, q, erro)) {
      c.emplace_back("erro", erro);
      diario_.Escreve("rx", c);
      return;
    }
    if (q.size() < kCabecalhoQuadro) {
      c.emplace_back("tamanho", std::to_string(q.size()));
      c.emplace_back("erro", "quadro menor que o cabecalho de 9 bytes");
      diario_.Escreve("rx", c);
      return;
    }
    const uint8_t tipo = q[0];
    // The id is the eight bytes after the type byte. It is copied unchanged into the answer's
    // header and also given to the script's decision.
    const std::string id(q.begin() + 1, q.begin() + kCabecalhoQuadro);
    std::span<uint8_t> payload(q.data() + kCabecalhoQuadro, q.size() - kCabecalhoQuadro);
    const bool embaralhado = (tipo & kBitEmbaralhado) != 0;
    // Done in place on `q`, through the span, and before the parsing below, which needs the plain
    // text.
    if (embaralhado) DecifraMsgHost(payload);
    c.emplace_back("tipo", Hexa2(tipo));
    c.emplace_back("embaralhado", embaralhado ? "1" : "0");
    c.emplace_back("id", id);
    c.emplace_back("tamanho", std::to_string(payload.size()));

    MensagemIso pedido;
    erro = LeMensagemIso(
        std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()), pedido);
    if (!erro.empty()) {
      c.emplace_back("erro", erro);
      diario_.Escreve("rx", c);
      return;
    }
    CamposDoPedido(pedido, c);
    // Tested before the unknown-message check, so that a message that calls for no answer is
    // journaled as "nenhuma" and not as an error.
    if (SemResposta(pedido.mti)) {
      c.emplace_back("acao", "nenhuma");
      diario_.Escreve("rx", c);
      return;
    }
    if (MtiResposta(pedido.mti).empty()) {
      c.emplace_back("acao", "ignora");
      c.emplace_back("erro", "mensagem que o host nao conhece");
      diario_.Escreve("rx", c);
      return;
    }
    const Decisao d = roteiro_.Decide(pedido.mti, id, pedido.Campo(4));
    c.emplace_back("acao", NomeAcao(d.acao));
    if (d.regra != 0) c.emplace_back("regra", std::to_string(d.regra));
    if (d.acao == Acao::Recusa) c.emplace_back("codigo", d.codigo);
    if (d.acao == Acao::Malformado) c.emplace_back("defeito", NomeDefeito(d.defeito));
    // Frame kind and delay describe an answer, so they are left out when there will be none.
    if (d.acao != Acao::Silencio) {
      c.emplace_back("quadro", NomeQuadro(d.quadro));
      if (d.atrasoMs != 0) c.emplace_back("atraso", std::to_string(d.atrasoMs));
    }
    // Written before Responde, which may write the answer at once, so the journal shows the
    // request ahead of its answer.
    diario_.Escreve("rx", c);
    if (d.acao == Acao::Silencio) return;
    Responde(pedido, id, d);
  }

  // Builds the complete frame now, even for a delayed answer: the time, the sequences and the
  // contents are those of the moment the request was handled, not of the moment the file is
  // written.
  void Responde(const MensagemIso& pedido, const std::string& id, const Decisao& d) {
    std::tm agora{};
    HoraLocalAgora(agora);
    RespostaMontada r;
    if (!MontaResposta(pedido, d, agora, seq_, r)) {
      diario_.Escreve("erro", {{"mti", pedido.mti}, {"id", id}, {"erro", "resposta nao montada"}});
      return;
    }
    // Defects in the text go in before the scrambling, so the receiver meets them only after
    // unscrambling the payload.
    const std::string texto = DanificaTexto(r.texto, d.defeito);
    uint8_t tipo = kTipoSemResposta;
    if (d.quadro == TipoQuadro::Embaralhado) tipo |= kBitEmbaralhado;
    if (d.quadro == TipoQuadro::Pede7F) tipo = kTipoPedeEmbaralhado;

    std::vector<uint8_t> q;
    q.push_back(tipo);
    q.insert(q.end(), id.begin(), id.end());
    q.insert(q.end(), texto.begin(), texto.end());
    if (d.quadro == TipoQuadro::Embaralhado)
      CifraMsgHost(std::span<uint8_t>(q.data() + kCabecalhoQuadro, q.size() - kCabecalhoQuadro));
    // Cut last, after the scrambling, which needs the full header in place. Five bytes hold the
    // type and half of the id, less than a header, and so the size journaled below is 0.
    if (d.defeito == Defeito::Curto) q.resize(5);

    Diario::Campos c{{"tipo", Hexa2(tipo)},
                     {"embaralhado", d.quadro == TipoQuadro::Embaralhado ? "1" : "0"},
                     {"id", id},
                     {"tamanho", std::to_string(q.size() >= kCabecalhoQuadro
                                                    ? q.size() - kCabecalhoQuadro
                                                    : 0)},
                     {"mti", r.mti}};
    if (pedido.Tem(11)) c.emplace_back("nsu", std::string(pedido.Campo(11)));
    c.emplace_back("resposta", r.codigo);
    if (!r.autorizacao.empty()) c.emplace_back("autorizacao", r.autorizacao);
    c.emplace_back("referencia", r.referencia);
    if (d.defeito != Defeito::Nenhum) c.emplace_back("defeito", NomeDefeito(d.defeito));
    if (d.atrasoMs != 0) c.emplace_back("atraso", std::to_string(d.atrasoMs));

    // The sizes above were taken from `q` before this point, because the frame is moved into the
    // pending entry here.
    Pendente p{RelogioMonotonicoMs() + d.atrasoMs, std::move(q), std::move(c)};
    // Kept in time order; equal times keep their arrival order.
    const auto pos = std::upper_bound(
        pendentes_.begin(), pendentes_.end(), p,
        [](const Pendente& a, const Pendente& b) { return a.quando < b.quando; });
    pendentes_.insert(pos, std::move(p));
    // An answer without delay is already due, so it is written here and does not wait for the rest
    // of the pass.
    GravaVencidas();
  }

  // Writes the answers whose time has come, earliest first, and stops at the first one that is
  // still in the future.
  void GravaVencidas() {
    const int64_t agora = RelogioMonotonicoMs();
    while (!pendentes_.empty() && pendentes_.front().quando <= agora) {
      // The entry leaves the list before it is written, so an answer whose write fails is
      // journaled as an error and not tried again.
      Pendente p = std::move(pendentes_.front());
      pendentes_.erase(pendentes_.begin());
      Grava(p.quadro, std::move(p.campos));
    }
  }

  void Grava(const std::vector<uint8_t>& q, Diario::Campos c) {
    std::string nome, erro;
    if (!link_.GravaQuadro(q, nome, erro)) {
      c.emplace_back("erro", erro);
      diario_.Escreve("erro", c);
      return;
    }
    // The file name is known only once the frame has been written; it goes in front so that tx
    // lines start with it, as rx lines do.
    c.insert(c.begin(), {"arquivo", nome});
    diario_.Escreve("tx", c);
  }

  // Held by reference: the options and the script belong to ModuleMain and must outlive this
  // object.
  const Opcoes& op_;
  Roteiro& roteiro_;
  LinkQuadros link_;
  Diario diario_;
  // One object for the whole run, handed to MontaResposta for each answer, so whatever it holds
  // carries over from one answer to the next.
  SequenciasHost seq_;
  std::vector<Pendente> pendentes_;
};

}  // namespace

int ModuleMain(int argc, char** argv) {
  Opcoes op;
  Roteiro roteiro;
  if (const int r = LeOpcoes(argc, argv, op, roteiro); r != 0) return r == 1 ? 0 : r;

  struct sigaction sa {};
  sa.sa_handler = AoSinal;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = 0;  // no restart: a sleeping loop wakes at once
  sigaction(SIGTERM, &sa, nullptr);
  sigaction(SIGINT, &sa, nullptr);

  Host host(op, roteiro);
  const int r = host.Executa();
  std::fflush(stdout);
  return r;
}
