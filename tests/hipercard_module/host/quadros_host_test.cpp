// Host frame files: names and prefixes, the write under a temporary name, the counter's
// turn, failures that are always reported, the polling read with its discards, the switch
// to scrambled payloads, the audit of both directions, and the host stand-in as the peer
// that reads what the module writes and answers it.
#include "hipercard_module/host/quadros_host.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "basico/audit.h"
#include "basico/estado_gravacao.h"
#include "basico/leitor_audit.h"
#include "hipercard_module/iso8583/codec_iso.h"
#include "txlog/embaralha.h"
#include "tests/comum/limite_util.h"
#include "tests/comum/raiz_util.h"
#include "tests/hipercard_module/host_processo.h"

namespace {

namespace fs = std::filesystem;
using teste_host::Ambiente;
using teste_host::Espera;
using teste_host::HostProcesso;
using teste_host::V;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::string Texto(std::span<const uint8_t> b) { return {b.begin(), b.end()}; }

// A sign-on request as the host expects it (hand-laid, not built by the module).
const std::string k0800 = "0800" "8220000000410010" "0400000000000000" "1217101010" "000042"
                          "123456789012345" "009*00000051" "009CVX199911" "001";

class Quadros : public ::testing::Test {
 protected:
  void SetUp() override { link_.InicializaLinkHost(51); }

  std::string Tmp() const { return raiz_.raiz() + "/tmp"; }

  std::vector<std::string> Nomes(const std::string& prefixo) const {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(Tmp())) {
      const std::string nome = e.path().filename().string();
      if (nome.rfind(prefixo, 0) == 0) n.push_back(nome);
    }
    std::sort(n.begin(), n.end());
    return n;
  }

  std::string Le(const std::string& nome) const { return raiz_.Le("tmp/" + nome); }

  // A frame as the communication process leaves it: written, then renamed into place.
  void Chega(const std::string& nome, const std::string& bytes) {
    const std::string tmp = Tmp() + "/R-1ftmp." + std::to_string(contadorTmp_++);
    std::ofstream(tmp, std::ios::binary) << bytes;
    fs::rename(tmp, Tmp() + "/" + nome);
  }
  void ChegaQuadro(const std::string& nome, uint8_t tipo, const std::string& payload) {
    std::string p = payload;
    if (tipo & kBitEmbaralhado)
      CifraMsgHost(std::span<uint8_t>(reinterpret_cast<uint8_t*>(p.data()), p.size()));
    Chega(nome, std::string(1, static_cast<char>(tipo)) + "00000042" + p);
  }

  // Monitor messages written so far, oldest number first; taken (deleted).
  std::vector<std::string> TomaMonitor() {
    std::vector<std::string> textos;
    for (const std::string& n : Nomes("arq_")) {
      const std::string r = Le(n);
      textos.push_back(r.size() > 8 ? std::string(r.c_str() + 8) : std::string());
      fs::remove(Tmp() + "/" + n);
    }
    return textos;
  }

  // Payload of one received frame, or the RecebeQuadro result as text.
  std::string Recebe(size_t tamBuffer = kTamBufferHost) {
    std::vector<uint8_t> buf(tamBuffer);
    const long n = link_.RecebeQuadro(buf);
    if (n < 0) return "<" + std::to_string(n) + ">";
    return Texto(std::span(buf).first(static_cast<size_t>(n)));
  }

  RaizTemporaria raiz_;
  QuadrosHost link_;
  int contadorTmp_ = 0;
  static constexpr size_t kTamBufferHost = 2048;
};

// ---- Names --------------------------------------------------------------------------------

TEST(QuadrosNomes, PrefixosPorNumeroDeModuloEDrive) {
  struct Caso {
    const char* zeltoTmp;
    uint16_t modulo;
    std::string tx, rx;
  };
  const std::vector<Caso> casos = {
      {nullptr, 51, "\\zelto\\tmp\\T-1f", "\\zelto\\tmp\\R-1f"},
      {nullptr, 7, "\\zelto\\tmp\\TX7-", "\\zelto\\tmp\\RX7-"},
      {nullptr, 35, "\\zelto\\tmp\\TXz-", "\\zelto\\tmp\\RXz-"},
      {nullptr, 36, "\\zelto\\tmp\\T-10", "\\zelto\\tmp\\R-10"},
      {"d:", 51, "d:\\zelto\\tmp\\T-1f", "d:\\zelto\\tmp\\R-1f"},
      {"D:", 7, "D:\\zelto\\tmp\\TX7-", "D:\\zelto\\tmp\\RX7-"},
      {"d:\\", 51, "\\zelto\\tmp\\T-1f", "\\zelto\\tmp\\R-1f"},  // three characters
      {"1:", 51, "\\zelto\\tmp\\T-1f", "\\zelto\\tmp\\R-1f"},   // not a letter
      {"1", 51, "\\zelto\\tmp\\T-1f", "\\zelto\\tmp\\R-1f"},
  };
  for (const Caso& c : casos) {
    Ambiente amb("ZELTO_TMP", c.zeltoTmp);
    QuadrosHost q;
    q.InicializaLinkHost(c.modulo);
    EXPECT_EQ(q.PrefixoTx(), c.tx) << (c.zeltoTmp ? c.zeltoTmp : "-") << " " << c.modulo;
    EXPECT_EQ(q.PrefixoRx(), c.rx) << (c.zeltoTmp ? c.zeltoTmp : "-") << " " << c.modulo;
  }
}

// ---- Sending ------------------------------------------------------------------------------

TEST_F(Quadros, QuadroTemCabecalhoDe9BytesEONomeFinalSoQuandoCompleto) {
  // A temporary file and a final name that a previous run left behind.
  raiz_.Escreve("tmp/T-1ftmp.0", "restos");
  raiz_.Escreve("tmp/T-1f0000", "quadro antigo");
  const std::string payload(300, 'A');
  ASSERT_EQ(link_.EnviaHost(0, "00000042", Bytes(payload)), 0);
  ASSERT_EQ(link_.EnviaHost(1, "PDV01", Bytes("0202")), 0);  // a short identifier is blank-filled

  EXPECT_EQ(Nomes("T-1f"), (std::vector<std::string>{"T-1f0000", "T-1f0001"}));
  const std::string q0 = Le("T-1f0000");
  ASSERT_EQ(q0.size(), 309u);
  EXPECT_EQ(q0[0], '\0');
  EXPECT_EQ(q0.substr(1, 8), "00000042");
  EXPECT_EQ(q0.substr(9), payload);
  EXPECT_EQ(Le("T-1f0001"), std::string("\x01") + "PDV01   " + "0202");
  EXPECT_TRUE(TomaMonitor().empty());
  EXPECT_EQ(link_.ContadorTx(), 2u);
}

TEST_F(Quadros, Depois9999VemO0000) {
  link_.DefineContadorTx(9998);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(link_.EnviaHost(0, "00000042", Bytes("x")), 0);
  EXPECT_EQ(Nomes("T-1f"), (std::vector<std::string>{"T-1f0000", "T-1f9998", "T-1f9999"}));
  EXPECT_EQ(link_.ContadorTx(), 1u);
}

// Every frame that could not be written leaves the monitor message with the reason.
TEST_F(Quadros, QuadroNaoGravadoNuncaESilencioso) {
  ReiniciaEstadoGravacao();
  // No link: -1.
  QuadrosHost semLink;
  EXPECT_EQ(semLink.EnviaHost(0, "00000042", Bytes("0800")), kGravaSemLink);
  EXPECT_EQ(TomaMonitor(), std::vector<std::string>{"Erro -1 envio Host"});

  // The final name cannot be given (a directory holds it): -3, nothing is left behind
  // and the number is used again by the next frame.
  fs::create_directory(Tmp() + "/T-1f0000");
  EXPECT_EQ(link_.EnviaHost(0, "00000042", Bytes("0800")), kGravaErroRenomeia);
  EXPECT_EQ(TomaMonitor(), std::vector<std::string>{"Erro -3 envio Host"});
  EXPECT_TRUE(Nomes("T-1ftmp").empty());
  EXPECT_EQ(link_.ContadorTx(), 0u);
  fs::remove(Tmp() + "/T-1f0000");

  // The frame cannot be written whole (files limited below its size, as on a full disk):
  // -2 at once (no room is not retried), the temporary file is removed, and the failing
  // frames are told as such.
  {
    LimiteTamanhoArquivo limite(280);  // room for a monitor message (264 bytes), not for the frame
    EXPECT_EQ(link_.EnviaHost(0, "00000042", Bytes(std::string(300, 'B'))), kGravaErroEscrita);
  }
  EXPECT_EQ(TomaMonitor(), (std::vector<std::string>{
                               TextoFalhaGravacao(TipoGravacao::kQuadrosHost, EFBIG),
                               "Erro -2 envio Host"}));
  EXPECT_TRUE(Nomes("T-1f").empty());

  // Afterwards the link works again from the same number, and says so once.
  ASSERT_EQ(link_.EnviaHost(0, "00000042", Bytes("0800")), 0);
  EXPECT_EQ(Nomes("T-1f"), std::vector<std::string>{"T-1f0000"});
  EXPECT_EQ(TomaMonitor(), std::vector<std::string>{
                               TextoGravacaoNormalizada(TipoGravacao::kQuadrosHost, 1)});
  ASSERT_EQ(link_.EnviaHost(0, "00000042", Bytes("0800")), 0);
  EXPECT_TRUE(TomaMonitor().empty());
}

// ---- Receiving ----------------------------------------------------------------------------

TEST_F(Quadros, SoNomesComQuatroCaracteresSaoLidosEApagados) {
  Chega("R-1ftmp.0", std::string(1, '\0') + "00000042" + "em escrita");  // peer's temp name
  raiz_.Escreve("tmp/R-1f000", std::string(12, '\0'));
  raiz_.Escreve("tmp/R-1f00000", std::string(12, '\0'));
  fs::create_directory(Tmp() + "/R-1f0009");
  EXPECT_EQ(Recebe(), "<-1>");

  ChegaQuadro("R-1f0001", 1, "0810 um");
  ChegaQuadro("R-1f0000", 1, "0810 zero");
  EXPECT_EQ(Recebe(), "0810 zero");  // the first name in order
  EXPECT_EQ(Recebe(), "0810 um");
  EXPECT_EQ(Recebe(), "<-1>");
  EXPECT_EQ(Nomes("R-1f"),
            (std::vector<std::string>{"R-1f000", "R-1f00000", "R-1f0009", "R-1ftmp.0"}));
  EXPECT_TRUE(TomaMonitor().empty());
}

// The peer's counter runs 9999 to 0000 while answers wait: the oldest is read first, not
// the name that sorts first; a name of four other characters has no age and goes first.
TEST_F(Quadros, RespostasEsperandoSaoLidasDaMaisAntigaAtravesDaVolta) {
  struct Caso {
    const char* nome;
    std::vector<std::string> esperando;
    std::vector<std::string> ordem;
  };
  const Caso casos[] = {
      {"sem volta", {"R-1f0003", "R-1f0001", "R-1f0002"}, {"R-1f0001", "R-1f0002", "R-1f0003"}},
      {"volta", {"R-1f0000", "R-1f0001", "R-1f9998", "R-1f9999"},
       {"R-1f9998", "R-1f9999", "R-1f0000", "R-1f0001"}},
      {"um so", {"R-1f5000"}, {"R-1f5000"}},
      {"letras primeiro", {"R-1f0002", "R-1fab12"}, {"R-1fab12", "R-1f0002"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nome);
    for (const std::string& n : c.esperando) ChegaQuadro(n, 1, "0810 " + n);
    for (const std::string& n : c.ordem) EXPECT_EQ(Recebe(), "0810 " + n);
    EXPECT_EQ(Recebe(), "<-1>");
  }
  // The whole turn of the load: R-1f9990..R-1f9999, then R-1f0000..R-1f0005.
  std::vector<std::string> volta;
  for (int i = 0; i < 16; ++i) {
    char n[16];
    std::snprintf(n, sizeof n, "R-1f%04d", (9990 + i) % kQuadrosContador);
    volta.push_back(n);
  }
  for (size_t i = volta.size(); i-- > 0;) ChegaQuadro(volta[i], 1, "0210 " + volta[i]);
  for (const std::string& n : volta) EXPECT_EQ(Recebe(), "0210 " + n);
  EXPECT_TRUE(TomaMonitor().empty());
}

// Frames too short for their header or too long for the caller's buffer never reach the
// message processor: they are deleted with a monitor message; the next frame is read.
TEST_F(Quadros, QuadroCurtoOuLongoEDescartadoComMensagem) {
  constexpr size_t kBuffer = 100;
  Chega("R-1f0000", "\x01" "0000");                                 // 5 bytes
  ChegaQuadro("R-1f0001", 1, std::string(kBuffer + 1, '9'));       // 110 bytes
  ChegaQuadro("R-1f0002", 1, std::string(kBuffer, '8'));           // 109: fits exactly
  ChegaQuadro("R-1f0003", 1, "");                                  // header only
  EXPECT_EQ(Recebe(kBuffer), "<-2>");
  EXPECT_EQ(Recebe(kBuffer), "<-2>");
  EXPECT_EQ(Recebe(kBuffer), std::string(kBuffer, '8'));
  EXPECT_EQ(Recebe(kBuffer), "");
  EXPECT_TRUE(Nomes("R-1f").empty());
  EXPECT_EQ(TomaMonitor(),
            (std::vector<std::string>{"Erro Recepcao Host: quadro de 5 bytes descartado",
                                      "Erro Recepcao Host: quadro acima de 109 bytes descartado"}));

  // RecebeHost passes over discarded frames and waits for the next good one.
  Chega("R-1f0004", "\x01");
  ChegaQuadro("R-1f0005", 1, "0210");
  std::vector<uint8_t> buf(kBuffer);
  std::atomic<long> n{-1};
  std::thread t([&] { n = static_cast<long>(link_.RecebeHost(buf)); });
  const bool voltou = Espera([&] { return n.load() >= 0; });
  if (!voltou) {
    ChegaQuadro("R-1f0006", 1, "fim");  // lets the thread end, so the test can fail cleanly
    Espera([&] { return n.load() >= 0; });
  }
  t.join();
  ASSERT_TRUE(voltou);
  EXPECT_EQ(Texto(std::span(buf).first(static_cast<size_t>(n.load()))), "0210");
  EXPECT_EQ(TomaMonitor(),
            std::vector<std::string>{"Erro Recepcao Host: quadro de 1 bytes descartado"});
}

// RecebeHost on its own thread while `chegada` brings the answer: the payload taken.
// Bounded: when nothing is taken, a last frame lets the thread end and the test fail.
std::string RecebeEnquanto(QuadrosHost& link, const std::function<void()>& chegada,
                           const std::function<void()>& destrava) {
  std::vector<uint8_t> buf(2048);
  std::atomic<long> n{-1};
  std::thread t([&] { n = static_cast<long>(link.RecebeHost(buf)); });
  chegada();
  const bool voltou = Espera([&] { return n.load() >= 0; });
  if (!voltou) {
    destrava();
    Espera([&] { return n.load() >= 0; });
  }
  t.join();
  if (!voltou) return "<nada>";
  return Texto(std::span(buf).first(static_cast<size_t>(n.load())));
}

// However the answer arrives, and whether the directory can be watched or not, it is
// taken whole, and a name still being written is never taken for a frame.
TEST_F(Quadros, RecebeHostTomaAChegadaComOuSemVigia) {
  auto destrava = [&] { ChegaQuadro("R-1f9999", 1, "fim"); };
  auto quadro = [](const std::string& payload) { return std::string("\x01" "00000042") + payload; };

  // Renamed into place while the module waits; another temporary name stays untouched.
  EXPECT_EQ(RecebeEnquanto(link_, [&] {
              raiz_.Escreve("tmp/R-1ftmp.8", quadro("0999"));
              raiz_.Escreve("tmp/R-1ftmp.9", quadro("0210"));
              fs::rename(Tmp() + "/R-1ftmp.9", Tmp() + "/R-1f0000");
            }, destrava),
            "0210");
  EXPECT_EQ(Nomes("R-1f"), std::vector<std::string>{"R-1ftmp.8"});

  // The directory replaced under the watch with the answer already inside: no event
  // ever names it.
  EXPECT_EQ(RecebeEnquanto(link_, [&] {
              fs::create_directory(Tmp() + ".novo");
              std::ofstream(Tmp() + ".novo/R-1f0001", std::ios::binary) << quadro("0410");
              fs::rename(Tmp(), Tmp() + ".velho");
              fs::rename(Tmp() + ".novo", Tmp());
            }, destrava),
            "0410");
  fs::remove_all(Tmp() + ".velho");

  // No descriptor left for inotify when the link starts: the look every pause finds it.
  QuadrosHost semVigia;
  {
    struct rlimit original {};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
    struct rlimit baixo = original;
    baixo.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &baixo), 0);
    std::vector<int> ocupados;
    for (int fd; (fd = dup(0)) >= 0;) ocupados.push_back(fd);
    semVigia.InicializaLinkHost(51);
    for (int fd : ocupados) close(fd);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &original), 0);
  }
  EXPECT_EQ(RecebeEnquanto(semVigia, [&] { ChegaQuadro("R-1f0002", 1, "0810"); },
                           destrava),
            "0810");
}

TEST_F(Quadros, SemLinkARecepcaoFalhaComMensagem) {
  QuadrosHost semLink;
  std::vector<uint8_t> buf(16);
  EXPECT_EQ(semLink.LeArquivoRx(buf), kLeSemLink);
  EXPECT_EQ(semLink.RecebeQuadro(buf), -1);
  EXPECT_EQ(TomaMonitor(), std::vector<std::string>{"Erro Recepcao Host"});
}

// ---- Scrambled payloads -------------------------------------------------------------------

TEST_F(Quadros, EmbaralhamentoSegueOUltimoQuadroRecebido) {
  const std::string payload = "0200" + std::string(40, '7');
  struct Passo {
    uint8_t tipoRecebido;
    bool embaralhado;
  };
  const std::vector<Passo> passos = {
      {0x80, true},   // a scrambled frame: sends are scrambled from now on
      {0x00, false},  // a plain frame of type 0: plain again
      {0x7F, true},   // a plain frame asking for scrambled ones
      {0x81, true},   // scrambled, no answer expected: still scrambled
      {0x7F, true},
      {0x01, false},
  };
  int numero = 0;
  for (const Passo& p : passos) {
    char nome[16];
    std::snprintf(nome, sizeof nome, "R-1f%04d", numero);
    ChegaQuadro(nome, p.tipoRecebido, "0810");
    EXPECT_EQ(Recebe(), "0810") << int(p.tipoRecebido);  // unscrambled for the processor
    EXPECT_EQ(link_.EnvioEmbaralhado(), p.embaralhado) << int(p.tipoRecebido);

    ASSERT_EQ(link_.EnviaHost(0, "00000042", Bytes(payload)), 0);
    std::snprintf(nome, sizeof nome, "T-1f%04d", numero++);
    std::string q = Le(nome);
    ASSERT_EQ(q.size(), payload.size() + 9);
    EXPECT_EQ(static_cast<uint8_t>(q[0]), p.embaralhado ? 0x80 : 0x00);
    std::string corpo = q.substr(9);
    if (p.embaralhado) {
      EXPECT_NE(corpo, payload);
      DecifraMsgHost(std::span<uint8_t>(reinterpret_cast<uint8_t*>(corpo.data()), corpo.size()));
    }
    EXPECT_EQ(corpo, payload);
  }
}

// The switch is written by the host thread while sends read it: each frame's type bit
// always matches the form of its own payload.
TEST_F(Quadros, ChaveDeEmbaralhamentoEntreThreads) {
  constexpr int kQuadros = 200;
  const std::string payload = "0202" + std::string(30, '5');
  std::atomic<bool> fim{false};
  std::thread recepcao([&] {
    std::vector<uint8_t> buf(64);
    for (int i = 0; !fim.load(); ++i) {
      char nome[16];
      std::snprintf(nome, sizeof nome, "R-1f%04d", i % 10000);
      ChegaQuadro(nome, i % 2 ? 0x80 : 0x00, "0810");
      (void)link_.RecebeQuadro(buf);  // only the scrambled switch it sets is looked at
    }
  });
  for (int i = 0; i < kQuadros; ++i) EXPECT_EQ(link_.EnviaHost(1, "00000042", Bytes(payload)), 0);
  fim = true;
  recepcao.join();

  int embaralhados = 0;
  for (int i = 0; i < kQuadros; ++i) {
    char nome[16];
    std::snprintf(nome, sizeof nome, "T-1f%04d", i);
    std::string q = Le(nome);
    ASSERT_EQ(q.size(), payload.size() + 9) << nome;
    std::string corpo = q.substr(9);
    if (static_cast<uint8_t>(q[0]) == 0x81) {
      ++embaralhados;
      DecifraMsgHost(std::span<uint8_t>(reinterpret_cast<uint8_t*>(corpo.data()), corpo.size()));
    } else {
      ASSERT_EQ(q[0], '\x01') << nome;
    }
    EXPECT_EQ(corpo, payload) << nome;
  }
  RecordProperty("embaralhados", embaralhados);
}

// ---- Audit --------------------------------------------------------------------------------

TEST_F(Quadros, AuditoriaDosDoisSentidosSemNumeroDeCartaoNemCodigoDeSeguranca) {
  AbreAuditDiretorio("\\zelto\\audit");
  // A typed sale: element 2 (16-digit card), 14 and 53.
  const std::string venda = "0200" "4004000000000800" "16" "4123456789012345" "2912"
                            "0000000000000123";
  ASSERT_EQ(link_.EnviaHost(0, "00000042", Bytes(venda)), 0);
  const std::string resposta = "0210" "4000000000000000" "16" "4123456789012345";
  ChegaQuadro("R-1f0000", 0x81, resposta);
  ASSERT_EQ(Recebe(), resposta);
  FechaAudit();

  std::vector<RegistroAuditLido> registros;
  for (const auto& e : fs::directory_iterator(raiz_.raiz() + "/audit")) {
    LeitorAudit leitor;
    ASSERT_TRUE(leitor.Abre(e.path().string()));
    RegistroAuditLido r;
    while (leitor.Proximo(r) == ResultadoLeituraAudit::Registro)
      if (r.tipo == '3' || r.tipo == '4') registros.push_back(r);
  }
  ASSERT_EQ(registros.size(), 2u);
  EXPECT_EQ(registros[0].tipo, '3');
  EXPECT_EQ(Texto(registros[0].dados),
            "0200" "4004000000000800" "16" "412345******2345" "2912" "****************");
  EXPECT_EQ(registros[1].tipo, '4');
  EXPECT_EQ(Texto(registros[1].dados),
            std::string("\x81") + "00000042" + "0210" "4000000000000000" "16" "412345******2345");
}

// ---- The host stand-in as the peer ----------------------------------------------------------

TEST_F(Quadros, HostLeOQuadroDoModuloERespondeEmOutroQuadro) {
  HostProcesso host(raiz_);
  ASSERT_TRUE(host.Inicia({}));
  ASSERT_EQ(link_.EnviaHost(0, "00000042", Bytes(k0800)), 0);
  const auto rx = host.EsperaEventos("rx", 1);
  ASSERT_EQ(rx.size(), 1u);
  EXPECT_EQ(V(rx[0], "arquivo"), "T-1f0000");
  EXPECT_EQ(V(rx[0], "id"), "00000042");
  EXPECT_EQ(V(rx[0], "mti"), "0800");
  EXPECT_EQ(V(rx[0], "embaralhado"), "0");
  EXPECT_EQ(V(rx[0], "erro"), "<ausente>");
  ASSERT_EQ(host.EsperaEventos("tx", 1).size(), 1u);

  std::vector<uint8_t> buf(2048);
  long n = -1;
  ASSERT_TRUE(Espera([&] { return (n = link_.RecebeQuadro(buf)) >= 0; }));
  MensagemRecebidaIso m;
  const std::string_view texto(reinterpret_cast<const char*>(buf.data()), static_cast<size_t>(n));
  ASSERT_EQ(SeparaMensagemIso(texto, m), FalhaIso::kNenhuma);
  EXPECT_EQ(m.Mti(), "0810");
  EXPECT_EQ(m.Campo(11), "000042");
  EXPECT_EQ(m.Campo(39), "00");
  EXPECT_FALSE(link_.EnvioEmbaralhado());
}

// A host that asks for scrambled frames (a bare 0x7F at its start, then scrambled
// answers) gets scrambled frames from the module, and reads them.
TEST_F(Quadros, HostQuePedeEmbaralhadoRecebeQuadrosEmbaralhados) {
  HostProcesso host(raiz_);
  ASSERT_TRUE(host.Inicia({"--pede-embaralhado", "--embaralhado"}));
  std::vector<uint8_t> buf(2048);
  long n = -1;
  ASSERT_TRUE(Espera([&] { return (n = link_.RecebeQuadro(buf)) >= 0; }));
  EXPECT_EQ(n, 0);  // the bare 0x7F frame has no payload
  EXPECT_TRUE(link_.EnvioEmbaralhado());

  ASSERT_EQ(link_.EnviaHost(0, "00000043", Bytes(k0800)), 0);
  const auto rx = host.EsperaEventos("rx", 1);
  ASSERT_EQ(rx.size(), 1u);
  EXPECT_EQ(V(rx[0], "tipo"), "80");
  EXPECT_EQ(V(rx[0], "embaralhado"), "1");
  EXPECT_EQ(V(rx[0], "mti"), "0800");
  EXPECT_EQ(V(rx[0], "erro"), "<ausente>");

  ASSERT_TRUE(Espera([&] { return (n = link_.RecebeQuadro(buf)) > 0; }));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf.data()), 4), "0810");
  EXPECT_TRUE(link_.EnvioEmbaralhado());
}

}  // namespace
