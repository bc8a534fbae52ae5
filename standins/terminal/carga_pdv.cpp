/*
 * Drives many simulated terminals against a server for a fixed time and reports throughput,
 * latency and errors. Each terminal has its own thread, connection and counts, and repeats a cycle
 * of sale, reply and, when approved, confirmation. Two latches separate preparation from
 * measurement: every thread connects, and optionally opens the terminal, before the common start
 * is released. After all threads are joined the counts are added up and the latencies sorted, so
 * the measuring loop needs no locks. The message builders and reply readers keep no state, and the
 * printing works on the finished result.
 */
#include "standins/terminal/carga_pdv.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <latch>
#include <memory>
#include <thread>

namespace terminal_pdv {

namespace {

using Relogio = std::chrono::steady_clock;

constexpr uint16_t kVersaoSemRoteamento = 0x205;  // never taken for the legacy header
constexpr uint16_t kVersaoRoteamento = 0x300;     // routing fields first

void PoeU16Le(std::vector<uint8_t>& v, size_t pos, size_t n) {
  v[pos] = static_cast<uint8_t>(n & 0xFF);
  v[pos + 1] = static_cast<uint8_t>((n >> 8) & 0xFF);
}

// The header fields every message of a load terminal shares.
Mensagem Cabecalho(const OpcoesCarga& o, const std::string& terminal, uint8_t sequencia) {
  Mensagem m;
  m.versao = o.modulo > 0 ? kVersaoRoteamento : kVersaoSemRoteamento;
  m.terminal = terminal;
  m.empresa = o.empresa;
  // Bytes 12-14: the terminal's three digits, which the module copies into its reply;
  // byte 15: the terminal's message sequence.
  for (size_t i = 0; i < 3; ++i) {
    // Takes the last three characters: for "00000123" p runs over 5, 6 and 7, giving '1', '2',
    // '3'. An empty code gives three '0' characters.
    const size_t p = terminal.size() >= 3 ? terminal.size() - 3 + i : 0;
    m.reservado[i] = p < terminal.size() ? static_cast<uint8_t>(terminal[p]) : '0';
  }
  m.reservado[3] = sequencia;
  if (o.modulo > 0) m.campos = {std::to_string(o.modulo), "0"};
  return m;
}

std::string SemBrancosFinais(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

std::string Texto(const std::vector<uint8_t>& b) { return std::string(b.begin(), b.end()); }

double Milissegundos(Relogio::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// Remaining wait in whole milliseconds, 0 once the deadline has passed. The cap of 1 << 30 keeps
// the value within an int.
int MsAte(Relogio::time_point limite) {
  const auto r = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now()).count();
  return r <= 0 ? 0 : static_cast<int>(std::min<long long>(r, 1 << 30));
}

// Reads the reply of the sale just sent: keep-alives and frames that answer no sale (a
// confirmation-class frame, another function code) are counted and passed over.
Leitura RecebeRespostaVenda(ConexaoTerminal& c, Resposta& r, int esperaMs, long& outras) {
  // One deadline covers the whole wait. Giving each read the full time would let a stream of
  // keep-alives postpone the timeout without end.
  const auto limite = Relogio::now() + std::chrono::milliseconds(esperaMs);
  for (;;) {
    const Leitura l = c.RecebeQuadro(r, MsAte(limite));
    if (l == Leitura::KeepAlive) {
      ++outras;
      continue;
    }
    if (l != Leitura::Quadro) return l;
    // Byte 2 is the class and byte 3 the function code; masking with 0xF0 matches classes 0x80 to
    // 0x8F. A frame shorter than 4 bytes is not skipped but returned, and LeRespostaVenda then
    // cannot read it as a sale.
    if (r.mensagem.size() >= 4 && ((r.mensagem[2] & 0xF0) == 0x80 || r.mensagem[3] != kFuncaoVendaCredito)) {
      ++outras;
      continue;
    }
    return l;
  }
}

// Key of a decline or refusal in the counts: "code text".
std::string Motivo(const RespostaVenda& v) {
  std::string m = v.codigo.empty() ? std::string("--") : v.codigo;
  if (!v.texto.empty()) m += " " + v.texto;
  if (v.desfecho == DesfechoVenda::Recusada) {
    char classe[16];
    std::snprintf(classe, sizeof classe, " (classe %u)", v.classe);
    m += classe;
  }
  return m;
}

enum class FimCiclo { Respondida, SemResposta };

// What one terminal does; the counts are its own until the run ends.
class TerminalCarga {
 public:
  // Keeps a reference to the options, which must outlive the terminal; ExecutaCarga joins its
  // threads before it returns, so the caller's object is still there.
  TerminalCarga(const OpcoesCarga& o, std::string codigo) : o_(o), codigo_(std::move(codigo)), c_(o.tipo) {}

  bool Conecta() {
    std::string erro;
    if (c_.Conecta(o_.host, o_.porta, o_.esperaMs, erro) == 0) {
      conectou_ = true;
      return true;
    }
    ++contagem_.errosConexao;
    erro_ = erro;
    return false;
  }

  // Terminal open: the reply's "code text" (or what went wrong).
  std::string Abre() {
    if (!c_.EnviaMensagem(MontaAberturaCarga(o_, codigo_, sequencia_++), o_.esperaMs)) {
      // Closing on failure keeps a late opening reply from being taken for the answer to the first
      // sale. The timed loop then connects again.
      c_.Fecha();
      return "falha no envio";
    }
    Resposta r;
    Leitura l;
    while ((l = c_.RecebeQuadro(r, o_.esperaMs)) == Leitura::KeepAlive) {
    }
    if (l != Leitura::Quadro) {
      c_.Fecha();
      return NomeLeitura(l);
    }
    RespostaVenda v = LeRespostaVenda(r.mensagem);
    return v.codigo.empty() ? v.texto : v.codigo + " " + v.texto;
  }

  // One sale and, when approved, its confirmation. `latencia` gets the sale's time.
  FimCiclo Ciclo(ContagemCarga& k, double* latencia, RespostaVenda* lida) {
    const std::vector<uint8_t> venda = MontaVendaCarga(o_, codigo_, sequencia_++);
    const auto t1 = Relogio::now();
    if (!c_.EnviaMensagem(venda, o_.esperaMs)) {
      ++k.errosEnvio;
      c_.Fecha();
      return FimCiclo::SemResposta;
    }
    Resposta r;
    const Leitura l = RecebeRespostaVenda(c_, r, o_.esperaMs, k.outrasRespostas);
    // Taken before the reply is parsed and the confirmation sent, so neither enters the latency.
    const auto t2 = Relogio::now();
    if (l != Leitura::Quadro) {
      if (l == Leitura::TempoEsgotado) ++k.errosTempo;
      else if (l == Leitura::Invalida) ++k.errosQuadro;
      else ++k.errosFechada;
      // A late reply on this connection would be read as the next sale's.
      c_.Fecha();
      return FimCiclo::SemResposta;
    }
    if (latencia) *latencia = Milissegundos(t2 - t1);
    ++k.vendas;
    const RespostaVenda v = LeRespostaVenda(r.mensagem);
    if (lida) *lida = v;
    switch (v.desfecho) {
      case DesfechoVenda::Aprovada: ++k.aprovadas; break;
      case DesfechoVenda::Negada: ++k.negadas; ++k.motivos[Motivo(v)]; break;
      case DesfechoVenda::Recusada: ++k.recusadas; ++k.motivos[Motivo(v)]; break;
      case DesfechoVenda::Ilegivel: ++k.ilegiveis; break;
    }
    if (v.desfecho != DesfechoVenda::Aprovada) return FimCiclo::Respondida;

    std::string dados;
    if (!DadosConfirmacaoDaResposta(r.mensagem, dados)) {
      ++k.semDadosConfirmacao;
      return FimCiclo::Respondida;
    }
    // Sent without waiting for an answer. The confirmation takes its own sequence number, so an
    // approved sale normally uses two.
    if (!c_.EnviaMensagem(MontaConfirmacaoCarga(o_, codigo_, dados, sequencia_++), o_.esperaMs)) {
      ++k.errosEnvio;
      c_.Fecha();
    } else {
      ++k.confirmacoes;
      confirmados_ = dados;
    }
    return FimCiclo::Respondida;
  }

  // The timed loop.
  void Executa(Relogio::time_point limite) {
    while (Relogio::now() < limite) {
      if (!c_.Aberta() && !Conecta()) {
        // Pauses at most 200 ms between connection attempts, and less near the end: with 50 ms
        // left it sleeps no longer than that.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(200, MsAte(limite))));
        continue;
      }
      double ms = 0;
      // Only answered sales add a latency, so the number of samples equals the vendas count of the
      // timed loop.
      if (Ciclo(contagem_, &ms, nullptr) == FimCiclo::Respondida) latencias_.push_back(ms);
    }
    // A cycle begun just before the limit runs to its end, so this can be later than the limit;
    // ExecutaCarga uses it for the true duration.
    fim_ = Relogio::now();
  }

  bool Aberta() const { return c_.Aberta(); }
  bool conectou() const { return conectou_; }
  const std::string& codigo() const { return codigo_; }
  const std::string& erro() const { return erro_; }
  const std::string& confirmados() const { return confirmados_; }
  ContagemCarga& contagem() { return contagem_; }
  std::vector<double>& latencias() { return latencias_; }
  Relogio::time_point fim() const { return fim_; }

 private:
  const OpcoesCarga& o_;
  std::string codigo_;
  ConexaoTerminal c_;
  // Shared by openings, sales and confirmations; being 8 bits wide, it goes from 255 back to 0.
  uint8_t sequencia_ = 0;
  ContagemCarga contagem_;
  std::vector<double> latencias_;
  std::string erro_;
  std::string confirmados_;  // data of the last confirmation sent
  Relogio::time_point fim_{};
  // Stays true after the first successful connection, even if that one is closed later; Aberta()
  // tells the present state.
  bool conectou_ = false;
};

// Expects the counts of a single cycle: each error counter is then 0 or 1 and tells why no reply
// came. With totals of several cycles the first nonzero counter would win, whichever cycle it came
// from.
std::string DescreveAquecimento(FimCiclo f, const RespostaVenda& v, const ContagemCarga& k,
                                const std::string& confirmados) {
  if (f == FimCiclo::SemResposta) {
    if (k.errosTempo) return "sem resposta (tempo esgotado)";
    if (k.errosEnvio) return "falha no envio";
    if (k.errosQuadro) return "quadro invalido";
    return "conexao fechada";
  }
  switch (v.desfecho) {
    case DesfechoVenda::Aprovada:
      if (k.confirmacoes == 0) return "aprovada (" + v.texto + "), sem data/NSU para confirmar";
      return "aprovada (" + v.texto + "), confirmada com " + confirmados;
    case DesfechoVenda::Negada: return "negada: " + Motivo(v);
    case DesfechoVenda::Recusada: return "recusada: " + Motivo(v);
    case DesfechoVenda::Ilegivel: break;
  }
  return "resposta ilegivel";
}

}  // namespace

// ---- Messages --------------------------------------------------------------------------

std::string CodigoTerminalCarga(const std::string& primeiro, int i) {
  if (primeiro.size() != 8 || i < 0 ||
      !std::all_of(primeiro.begin(), primeiro.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return {};
  long n = std::stol(primeiro);
  // Pass over the reserved numbers on the way.
  if (n >= 900 && n <= 999) n = 1000;
  for (int k = 0; k < i; ++k) {
    ++n;
    if (n == 900) n = 1000;
  }
  if (n > 99999999) return {};
  char codigo[24];
  std::snprintf(codigo, sizeof codigo, "%08ld", n);
  return codigo;
}

std::vector<uint8_t> MontaVendaCarga(const OpcoesCarga& o, const std::string& terminal,
                                     uint8_t sequencia) {
  Mensagem m = Cabecalho(o, terminal, sequencia);
  m.classe = 1;
  m.funcao = kFuncaoVendaCredito;
  m.campos.push_back(o.valor);
  size_t offset = 0;
  // The card field's offset is the length of the fields before it, each with one terminator. With
  // module 77 and value "1000" the fields "77", "0" and "1000" take 3 + 2 + 5 = 10 bytes. It must
  // be computed before the card is appended.
  for (const std::string& c : m.campos) offset += c.size() + 1;
  m.campoCartao = static_cast<int16_t>(offset);
  m.campos.push_back(o.cartao);
  m.campos.push_back("1");  // instalments
  m.campos.push_back("0");  // service fee
  m.campos.push_back("");   // accepted from version 0x205 on, not used
  return MontaMensagem(m);
}

std::vector<uint8_t> MontaAberturaCarga(const OpcoesCarga& o, const std::string& terminal,
                                        uint8_t sequencia) {
  Mensagem m = Cabecalho(o, terminal, sequencia);
  m.versao = kVersaoSemRoteamento;  // answered by the terminal manager, never routed
  // Cabecalho may have added routing fields, which do not belong with the version set above.
  m.campos.clear();
  m.classe = 1;
  m.funcao = kFuncaoAbertura;
  return MontaMensagem(m);
}

// Prefers a 'Z' item, which holds the confirmation data ready made, and builds them from an 'H'
// item only when no 'Z' is long enough. The first loop therefore goes through all the items before
// the second starts.
bool DadosConfirmacaoDaResposta(std::span<const uint8_t> resposta, std::string& dados) {
  std::vector<Item> itens;
  LeItens(resposta, itens);
  for (const Item& i : itens) {
    if (i.tag == 'Z' && i.dados.size() >= kTamDadosConfirmacao) {
      dados.assign(i.dados.begin(), i.dados.begin() + kTamDadosConfirmacao);
      return true;
    }
  }
  for (const Item& i : itens) {
    if (i.tag == 'H' && i.dados.size() >= 85) {
      const std::string h = Texto(i.dados);
      // Joins 4, 6 and 2 characters into the 12 needed. The last piece ends at 83 + 2 = 85, hence
      // the minimum size tested above.
      dados = h.substr(2, 4) + h.substr(77, 6) + h.substr(83, 2);
      return true;
    }
  }
  return false;
}

std::vector<uint8_t> MontaConfirmacaoCarga(const OpcoesCarga& o, const std::string& terminal,
                                           const std::string& dados, uint8_t sequencia) {
  Mensagem m = Cabecalho(o, terminal, sequencia);
  m.classe = kClasseConfirmacao;
  m.funcao = kFuncaoVendaCredito;
  std::vector<uint8_t> msg = MontaMensagem(m);
  // The data are the 12 bytes as the reply gave them, without a terminator.
  msg.insert(msg.end(), dados.begin(), dados.end());
  // The appended data change the size, so the length word at offset 28 is written again as
  // everything after the 30-byte header: a message of 42 bytes gets 12. This has to come after the
  // insert.
  PoeU16Le(msg, 28, msg.size() - 30);
  return msg;
}

// ---- Replies -------------------------------------------------------------------------

RespostaVenda LeRespostaVenda(std::span<const uint8_t> resposta) {
  RespostaVenda v;
  // A reply without a full header returns with the outcome untouched, as does one whose items
  // cannot be read.
  if (resposta.size() < 30) return v;
  v.classe = resposta[2];
  std::vector<Item> itens;
  if (!LeItens(resposta, itens)) return v;
  for (const Item& i : itens) {
    if (i.tag == 'D' && v.texto.empty()) v.texto = SemBrancosFinais(Texto(i.dados));
    if (i.tag == 'H' && v.codigo.empty() && i.dados.size() >= 2) v.codigo = Texto(i.dados).substr(0, 2);
  }
  // Class 0 is an answer to the sale: code "00" approves it, and any other code, or none, declines
  // it. Every other class is a refusal, whatever code it carries.
  if (v.classe == 0)
    v.desfecho = v.codigo == "00" ? DesfechoVenda::Aprovada : DesfechoVenda::Negada;
  else
    v.desfecho = DesfechoVenda::Recusada;
  return v;
}

// ---- Figures -----------------------------------------------------------------------

double Percentil(std::span<const double> ordenadas, double p) {
  if (ordenadas.empty() || !(p > 0)) return 0;
  const double n = static_cast<double>(ordenadas.size());
  size_t ordem = static_cast<size_t>(std::ceil(p / 100.0 * n));
  ordem = std::clamp<size_t>(ordem, 1, ordenadas.size());
  return ordenadas[ordem - 1];
}

// Adds one terminal's counts to the totals. A counter added to the struct must be added here too,
// or it would be missing from the report.
void ContagemCarga::Soma(const ContagemCarga& c) {
  vendas += c.vendas;
  aprovadas += c.aprovadas;
  negadas += c.negadas;
  recusadas += c.recusadas;
  ilegiveis += c.ilegiveis;
  confirmacoes += c.confirmacoes;
  semDadosConfirmacao += c.semDadosConfirmacao;
  outrasRespostas += c.outrasRespostas;
  errosConexao += c.errosConexao;
  errosEnvio += c.errosEnvio;
  errosTempo += c.errosTempo;
  errosFechada += c.errosFechada;
  errosQuadro += c.errosQuadro;
  for (const auto& [m, n] : c.motivos) motivos[m] += n;
}

ResultadoCarga ExecutaCarga(const OpcoesCarga& o, std::FILE* log) {
  ResultadoCarga res;
  const int n = std::max(o.terminais, 0);
  std::vector<std::unique_ptr<TerminalCarga>> terminais;
  for (int i = 0; i < n; ++i)
    terminais.push_back(std::make_unique<TerminalCarga>(o, CodigoTerminalCarga(o.primeiroTerminal, i)));
  std::vector<std::string> aberturas(static_cast<size_t>(n));

  // prontos counts the n threads plus this one, which also waits on it; partida holds the threads
  // back until the deadline is set.
  std::latch prontos(n + 1), partida(1);
  Relogio::time_point inicio{}, limite{};
  std::vector<std::thread> threads;
  for (int i = 0; i < n; ++i) {
    threads.emplace_back([&, i] {
      TerminalCarga& t = *terminais[static_cast<size_t>(i)];
      if (t.Conecta()) {
        // Each thread writes only its own element of a vector sized beforehand, and only thread 0
        // writes the warm-up results, so no lock is needed.
        if (o.abreTerminal) aberturas[static_cast<size_t>(i)] = t.Abre();
        if (i == 0 && o.aquecimento && t.Aberta()) {
          // The company's first sale signs its establishment on: not a figure of the run.
          ContagemCarga k;
          RespostaVenda v;
          const FimCiclo f = t.Ciclo(k, nullptr, &v);
          res.aquecimento = DescreveAquecimento(f, v, k, t.confirmados());
          res.aquecimentoRespondido = f == FimCiclo::Respondida;
          res.aquecimentoAprovado = f == FimCiclo::Respondida && v.desfecho == DesfechoVenda::Aprovada;
        }
      } else if (o.abreTerminal) {
        aberturas[static_cast<size_t>(i)] = "sem conexao: " + t.erro();
      }
      // Must be reached by failed terminals too, otherwise the main thread would wait forever.
      // They try to connect again in the timed loop.
      prontos.count_down();
      partida.wait();
      t.Executa(limite);
    });
  }
  prontos.arrive_and_wait();
  inicio = Relogio::now();
  // Set before partida is released: the latch makes the new value visible to the threads, which
  // hold limite by reference. Zero or negative seconds put the limit at the start, so no sale is
  // made.
  limite = inicio + std::chrono::microseconds(static_cast<long long>(std::max(o.segundos, 0.0) * 1e6));
  if (log) {
    std::fprintf(log, "carga: %d terminais prontos, medindo %.1f s...\n", n, o.segundos);
    std::fflush(log);
  }
  partida.count_down();
  for (std::thread& th : threads) th.join();

  Relogio::time_point fim = inicio;
  for (size_t i = 0; i < terminais.size(); ++i) {
    TerminalCarga& t = *terminais[i];
    if (t.conectou()) ++res.terminaisConectados;
    if (o.abreTerminal) ++res.aberturas[aberturas[i]];
    res.contagem.Soma(t.contagem());
    res.latenciasMs.insert(res.latenciasMs.end(), t.latencias().begin(), t.latencias().end());
    fim = std::max(fim, t.fim());
  }
  std::sort(res.latenciasMs.begin(), res.latenciasMs.end());
  // Measured up to the last terminal to finish rather than the nominal time, so sales answered
  // after the limit do not inflate the rate.
  res.segundos = Milissegundos(fim - inicio) / 1000.0;
  return res;
}

void ImprimeResultadoCarga(std::FILE* f, const OpcoesCarga& o, const ResultadoCarga& r) {
  const ContagemCarga& k = r.contagem;
  const int n = std::max(o.terminais, 0);
  std::fprintf(f, "carga: %d terminais (%s a %s), empresa %s, %s:%u, %.1f s\n", n,
               CodigoTerminalCarga(o.primeiroTerminal, 0).c_str(),
               CodigoTerminalCarga(o.primeiroTerminal, n > 0 ? n - 1 : 0).c_str(), o.empresa.c_str(),
               o.host.c_str(), o.porta, o.segundos);
  if (o.modulo > 0)
    std::fprintf(f, "  rota: campo de roteamento, modulo %d (versao 0x300)\n", o.modulo);
  else
    std::fprintf(f, "  rota: BIN do cartao (versao 0x205)\n");
  std::fprintf(f, "conectados: %d de %d\n", r.terminaisConectados, n);
  if (!r.aberturas.empty()) {
    std::fprintf(f, "aberturas:");
    for (const auto& [texto, q] : r.aberturas) std::fprintf(f, " [%s] %ld;", texto.c_str(), q);
    std::fprintf(f, "\n");
  }
  if (!r.aquecimento.empty()) std::fprintf(f, "aquecimento (fora da medida): venda %s\n", r.aquecimento.c_str());
  const double porSegundo = r.segundos > 0 ? static_cast<double>(k.vendas) / r.segundos : 0;
  std::fprintf(f,
               "vendas respondidas: %ld em %.2f s = %.1f vendas/s (aprovadas %ld, negadas %ld, "
               "recusadas %ld, ilegiveis %ld)\n",
               k.vendas, r.segundos, porSegundo, k.aprovadas, k.negadas, k.recusadas, k.ilegiveis);
  double media = 0;
  for (double v : r.latenciasMs) media += v;
  if (!r.latenciasMs.empty()) media /= static_cast<double>(r.latenciasMs.size());
  const double p50 = Percentil(r.latenciasMs, 50), p99 = Percentil(r.latenciasMs, 99);
  // The last element is the maximum because ExecutaCarga has sorted the latencies; the percentiles
  // rely on that order as well.
  const double maxima = r.latenciasMs.empty() ? 0 : r.latenciasMs.back();
  std::fprintf(f,
               "latencia da venda (envio do pedido ate a resposta inteira): p50 %.3f ms, p99 %.3f ms, "
               "media %.3f ms, maxima %.3f ms\n",
               p50, p99, media, maxima);
  std::fprintf(f,
               "confirmacoes (classe 0x80 com data e NSU da resposta; sem resposta do servico, nao "
               "cronometradas): %ld enviadas\n",
               k.confirmacoes);
  std::fprintf(f,
               "erros: conexao %ld, envio %ld, tempo esgotado %ld, conexao fechada %ld, quadro "
               "invalido %ld; aprovadas sem data/NSU %ld; outros quadros %ld\n",
               k.errosConexao, k.errosEnvio, k.errosTempo, k.errosFechada, k.errosQuadro,
               k.semDadosConfirmacao, k.outrasRespostas);
  if (!k.motivos.empty()) {
    std::fprintf(f, "negativas e recusas:\n");
    for (const auto& [m, q] : k.motivos) std::fprintf(f, "  %8ld  %s\n", q, m.c_str());
  }
  std::fprintf(f,
               "resumo: terminais=%d segundos=%.2f vendas=%ld vendas_s=%.1f p50_ms=%.3f p99_ms=%.3f "
               "aprovadas=%ld negadas=%ld recusadas=%ld confirmacoes=%ld erros=%ld\n",
               n, r.segundos, k.vendas, porSegundo, p50, p99, k.aprovadas, k.negadas, k.recusadas,
               k.confirmacoes, k.Erros());
  std::fflush(f);
}

}  // namespace terminal_pdv
