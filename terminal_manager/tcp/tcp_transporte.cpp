/*
 * Accepts terminal connections on several TCP ports and moves their frames to the intake and its
 * replies back. Each listener thread polls its socket together with one shared stop event,
 * registers what it accepts and gives it to a new thread, which reads a length word and a body in
 * turn until the line ends. Replies and keep-alives go out through the connection registry by id,
 * not by socket. The thread counts under `mutex_` tie lifetimes together: `Para()` raises the stop
 * event, waits for the listeners, ends the connections and then waits for their threads, so the
 * object must outlive them.
 */
#include "terminal_manager/tcp/tcp_transporte.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "basico/mascara_cartao.h"
#include "basico/monitor.h"
#include "basico/os2/processo.h"
#include "basico/os2/semaforo.h"

namespace {

// The stack every thread of the terminal manager asks for (IniciaThread raises it).
constexpr size_t kPilhaThread = 18432;
// This wait goes through `AguardaParada`, so a stop request cuts it short.
constexpr int kEsperaRecriaEscutaMs = 5000;
constexpr int kIntervaloAvisoRecriaSeg = 300;
// Compared with whole elapsed seconds: a send of 2.9 seconds counts as 2 and leaves no slow-send
// record.
constexpr int kSegundosEnvioLento = 3;

using Relogio = std::chrono::steady_clock;

std::string Formata(const char* formato, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 511 characters is cut by `vsnprintf`, which still ends it with a NUL, so a long
// argument shortens the report instead of overrunning the buffer.
std::string Formata(const char* formato, ...) {
  char texto[512];
  va_list args;
  va_start(args, formato);
  std::vsnprintf(texto, sizeof texto, formato, args);
  va_end(args);
  return texto;
}

// Lowest byte first whatever the machine's own order: 0x00000102 becomes 02 01 00 00. The audit
// records rely on this fixed layout.
std::array<uint8_t, 4> U32Le(uint32_t v) {
  return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
          static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
}

void Acrescenta(std::vector<uint8_t>& v, std::span<const uint8_t> b) {
  v.insert(v.end(), b.begin(), b.end());
}

// Company and terminal codes go in at their full 8 bytes, padding included, so the fields after
// them keep a fixed offset in the record.
void Acrescenta(std::vector<uint8_t>& v, const std::array<char, 8>& a) {
  Acrescenta(v, {reinterpret_cast<const uint8_t*>(a.data()), a.size()});
}

long SegundosDesde(Relogio::time_point inicio) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::seconds>(Relogio::now() - inicio).count());
}

// accept() errors that belong to one vanished connection, not to the listener: Linux
// reports a connection's pending network errors through accept(). They are retried at
// once; only the others re-create the listening socket.
bool ErroAcceptPassageiro(int e) {
  switch (e) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    // Compiled only where the two values differ; equal ones would be a duplicate case label.
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
    case EPERM:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool NaoLiberaSocketPdvEfetivo(const ParametrosTcp& p) {
  return p.NaoLiberaSocketPdv || !p.portasNac.empty() || !p.portasMegaNac.empty();
}

// A listener: owned by its thread, which closes the listening socket at its end.
struct TransporteTcpPdv::Escuta {
  TransporteTcpPdv* transporte;
  int32_t tipoPorta;
  uint16_t porta;  // as bound (a port 0 request keeps the port it got)
  int socket;
  // Raised before use, so the first connection of a listener is number 1; after 65535 it wraps to
  // 0. The connection id, not this number, is the key for sending and closing.
  uint16_t contador = 0;
};

// What a listener hands to a connection's thread (which frees it).
struct TransporteTcpPdv::ConexaoPdv {
  TransporteTcpPdv* transporte;
  int socket;
  // Room for a dotted IPv4 text: at most 15 characters and the NUL.
  char texto[16];
  uint32_t endereco;
  uint16_t numero;
  int32_t tipoPorta;
  IdConexao id;
};

TransporteTcpPdv::TransporteTcpPdv(ParametrosTcp parametros, ReceptorMensagensPdv& receptor,
                                   AvisosTcp& avisos)
    : p_(std::move(parametros)), receptor_(receptor), avisos_(avisos) {
  // A failure leaves a negative descriptor here; the constructor does not report it, but
  // `IniciaEscuta` then refuses to start any listener.
  eventoParada_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TransporteTcpPdv::~TransporteTcpPdv() {
  // Must come before the close: listener threads poll this descriptor until they have ended.
  Para();
  if (eventoParada_ >= 0) close(eventoParada_);
}

OpcoesEnvio TransporteTcpPdv::Opcoes() const {
  OpcoesEnvio o;
  o.modoSimulador = p_.ModoSimulador;
  // Random pieces need both settings, so `HabilitaFragmentacao` alone changes nothing outside
  // simulator mode.
  o.fragmentacaoAleatoria = p_.ModoSimulador && p_.HabilitaFragmentacao;
  o.tempoLimiteMs = p_.TempoLimiteEnvioMs;
  return o;
}

// Sleeps up to `ms` milliseconds but wakes at once on a stop. The event is polled and not read, so
// it stays readable and every later call also returns true immediately.
bool TransporteTcpPdv::AguardaParada(int ms) {
  auto limite = Relogio::now() + std::chrono::milliseconds(ms);
  for (;;) {
    // Recomputed from the fixed deadline on each turn, so a signal that interrupts `poll` does not
    // lengthen the wait. The value is held at 0 or more because a negative timeout would make
    // `poll` wait forever.
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Relogio::now());
    pollfd p{eventoParada_, POLLIN, 0};
    int r = poll(&p, 1, static_cast<int>(std::max<long>(0, resta.count())));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

// For threads that do not already hold the request mutex. `EnviaRespostaPdv` runs with it held by
// its caller and therefore calls `GravaAudit` directly.
void TransporteTcpPdv::GravaAuditSobMutex(uint8_t tipo, std::span<const uint8_t> dados,
                                          IdConexao conexao, int32_t numero) {
  if (p_.mutexPedidos == 0) {
    avisos_.GravaAudit(tipo, dados, conexao, numero);
    return;
  }
  GuardaMutex guarda(p_.mutexPedidos);
  avisos_.GravaAudit(tipo, dados, conexao, numero);
}

// The last use a transport thread makes of the object: once the count is 0, `Para()` can return
// and the destructor can go on. The notification is sent with the lock held so that the waiter
// cannot get past its wait, and destroy the condition variable, before the call is done.
void TransporteTcpPdv::FimThread(bool escuta) {
  std::lock_guard<std::mutex> guarda(mutex_);
  (escuta ? escutasVivas_ : conexoesVivas_)--;
  fimThread_.notify_all();
}

int TransporteTcpPdv::IniciaEscuta(int32_t tipoPorta, uint16_t porta, std::string& erro) {
  {
    std::lock_guard<std::mutex> guarda(mutex_);
    if (parando_) {
      erro = p_.textos.MsgErroCriaThread;
      return kEscutaFalhaThread;
    }
  }
  if (eventoParada_ < 0) {  // a listener that could never be stopped is not started
    erro = p_.textos.MsgErroCriaThread;
    return kEscutaFalhaThread;
  }
  // Opened here and not in the new thread, so that a bind failure reaches the caller as a result
  // with its text.
  int s = CriaSocketEscuta(porta, erro);
  if (s < 0) return kEscutaFalhaSocket;
  auto* e = new (std::nothrow) Escuta{this, tipoPorta, PortaLocalSocket(s), s};
  if (e == nullptr) {
    close(s);
    erro = p_.textos.MsgErroCriaThread;
    return kEscutaFalhaThread;
  }
  // Copied before the thread starts: from then on the listener owns `e` and may delete it at any
  // moment.
  int portaLigada = e->porta;
  {
    std::lock_guard<std::mutex> guarda(mutex_);
    // Counted before the start, because a thread that ended quickly would otherwise lower the
    // count before it was raised. The failure path below takes it back with `FimThread`.
    ++escutasVivas_;
  }
  if (IniciaThread(ThreadEscuta, e, kPilhaThread) != 0) {
    FimThread(true);
    close(s);
    delete e;
    erro = p_.textos.MsgErroCriaThread;
    return kEscutaFalhaThread;
  }
  return portaLigada;
}

void TransporteTcpPdv::IniciaEscutasLanvek() {
  auto inicia = [this](int32_t tipo, uint16_t porta) {
    std::string erro;
    int r = IniciaEscuta(tipo, porta, erro);
    if (r == kEscutaFalhaSocket) {
      // Only a socket failure ends the process; after a thread failure the remaining ports are
      // still tried. The main port is opened last, so an extra port that cannot be bound stops the
      // start-up before it.
      avisos_.MsgMonitor(erro);
      DosExit(1);
    }
    if (r == kEscutaFalhaThread) avisos_.MsgMonitor(erro);
  };
  for (uint16_t porta : p_.portasNac) inicia(kPortaNac, porta);
  for (uint16_t porta : p_.portasMegaNac) inicia(kPortaMegaNac, porta);
  inicia(kPortaPrincipal, p_.PortaLanvek);
}

void TransporteTcpPdv::ThreadEscuta(void* arg) {
  auto* e = static_cast<Escuta*>(arg);
  TransporteTcpPdv* t = e->transporte;
  t->ConectaPdvTcpIp(*e);
  if (e->socket >= 0) close(e->socket);
  delete e;
  // Comes after the delete and uses the saved pointer `t`, since `e` is gone and the transport
  // itself may go as soon as the count drops.
  t->FimThread(true);
}

// Tries to open the same port again, every 5 seconds, until it succeeds or a stop is requested.
// Failures stay off the monitor for about the first five minutes and are then repeated at about
// that interval. Returns -1 only on a stop.
int TransporteTcpPdv::RecriaSocketEscuta(Escuta& e) {
  auto anotado = Relogio::now();
  close(e.socket);
  // Marks the socket as closed, so that `ThreadEscuta` does not close the same number twice if a
  // stop arrives during the retries; by then it could belong to another connection.
  e.socket = -1;
  for (;;) {
    std::string erro;
    int s = CriaSocketEscuta(e.porta, erro);
    if (s >= 0) {
      e.socket = s;
      return s;
    }
    if (SegundosDesde(anotado) > kIntervaloAvisoRecriaSeg) {
      avisos_.MsgMonitor(erro);
      anotado = Relogio::now();
    }
    if (AguardaParada(kEsperaRecriaEscutaMs)) return -1;
  }
}

void TransporteTcpPdv::ConectaPdvTcpIp(Escuta& e) {
  if (p_.trace)
    avisos_.Console(Formata("executados os cmds Socket, Bind e Listen (%d/%d)\n", e.porta, e.socket));
  for (;;) {
    // Rebuilt on each turn because `RecriaSocketEscuta` may have changed the socket. The wait has
    // no time limit; the stop event is what ends it on a quiet port.
    pollfd p[2] = {{e.socket, POLLIN, 0}, {eventoParada_, POLLIN, 0}};
    int r = poll(p, 2, -1);
    if (r < 0) {
      if (errno == EINTR) continue;
      AguardaParada(kEsperaRecriaEscutaMs);  // never spin on a broken poll
      continue;
    }
    // Tested before the listening socket, so a stop wins over a connection that is waiting at the
    // same time.
    if (p[1].revents != 0) return;
    if (p[0].revents == 0) continue;

    // Allocated before the accept: when memory runs out, the connection stays in the listen queue
    // for a later turn instead of being accepted with nobody to own it.
    auto* c = new (std::nothrow) ConexaoPdv{};
    if (c == nullptr) {
      avisos_.Console("Erro de alocacao de memoria (ConectaPdvTcpIp)\n");
      if (AguardaParada(kEsperaRecriaEscutaMs)) return;
      continue;
    }
    int s = AceitaConexao(e.socket, c->texto, c->endereco);
    if (s < 0) {
      // Read before the delete and the reports, which could replace the error left by the accept.
      int erro = UltimoErroSocket();
      delete c;
      if (ErroAcceptPassageiro(erro)) continue;
      avisos_.MsgMonitor(p_.textos.MsgErroAcceptLanvek);
      std::string texto = Formata("Resultado do ACCEPT %d \n", erro);
      avisos_.Console(texto);
      GravaAuditSobMutex(0, {reinterpret_cast<const uint8_t*>(texto.data()), texto.size()},
                         kSemConexao, 0);
      if (RecriaSocketEscuta(e) < 0) return;
      avisos_.MsgMonitor(p_.textos.MsgRecepcaoReestabelecida);
      continue;
    }
    c->transporte = this;
    c->socket = s;
    c->numero = ++e.contador;
    c->tipoPorta = e.tipoPorta;
    DefineTempoEnvioSocket(s, p_.TempoLimiteEnvioMs);
    // From here the registry handles the socket: this thread and the connection's own close it by
    // id through `FechaConexao`.
    c->id = conexoes_.Registra(s);
    {
      std::lock_guard<std::mutex> guarda(mutex_);
      // Raised before the thread starts, for the same reason as the listener count. This listener
      // is itself still counted, so `Para()` cannot yet have reached its wait on the connection
      // count.
      ++conexoesVivas_;
    }
    if (IniciaThread(ThreadConexao, c, kPilhaThread) != 0) {
      FimThread(false);
      avisos_.MsgMonitor(p_.textos.MsgErroCriaThread);
      // Nobody would ever read from it: close it rather than leave the terminal hanging.
      conexoes_.FechaConexao(c->id);
      delete c;
    }
  }
}

void TransporteTcpPdv::ThreadConexao(void* arg) {
  auto* c = static_cast<ConexaoPdv*>(arg);
  TransporteTcpPdv* t = c->transporte;
  t->RecebeMensagensPdv(*c);
  delete c;
  t->FimThread(false);
}

// Runs one connection from address check to close. Every exit from the reading loop leads to the
// common ending, which closes the connection and releases its sessions; the two refusals return
// earlier, when no message has reached the intake yet.
void TransporteTcpPdv::RecebeMensagensPdv(ConexaoPdv& c) {
  DadosConexaoPdv d;
  d.conexao = c.id;
  std::memcpy(d.enderecoTexto, c.texto, sizeof d.enderecoTexto);
  d.endereco = c.endereco;
  d.numeroConexao = c.numero;
  d.tipoPorta = c.tipoPorta;
  const int s = c.socket;
  const bool nac = c.tipoPorta != kPortaPrincipal;
  avisos_.Console(Formata("Conectado Terminal %s\n", d.enderecoTexto));

  switch (receptor_.ConverteEnderecoPdv(d)) {
    case ConversaoEndereco::Aceita:
      break;
    case ConversaoEndereco::SemEmpresa:
      avisos_.MsgMonitor(p_.textos.MsgIpSemEmpresa + Formata(" %s ", d.enderecoTexto));
      conexoes_.FechaConexao(d.conexao);
      return;
    case ConversaoEndereco::SemTerminal:
      avisos_.MsgMonitor(p_.textos.MsgIpSemTerminal + Formata(" %s ", d.enderecoTexto));
      conexoes_.FechaConexao(d.conexao);
      return;
  }

  EstadoPortaPdv estado;
  estado.tipoPorta = c.tipoPorta;
  // Passed to each main-port read of a length word and to each body read on any port. Frames that
  // are too short or have a bad NAC header do not lift the limit.
  int espera = p_.TempoMaximoEsperaPrimeiraMensagem;  // no limit once a frame was taken
  int ultimo = 0;

  for (;;) {
    if (p_.trace) avisos_.Console("Antes do recv tam\n");
    uint8_t palavra[kTamPalavraTamanho];
    size_t tamanho;
    if (nac) {
      // An idle NAC line gets a keep-alive each time the wait runs out; a length word
      // that was half read by then is kept, not lost.
      size_t recebidos = 0;
      // `recebidos` lives outside this loop, so if one byte of the length word came before a
      // timeout, the next call goes on with the second.
      for (;;) {
        ultimo = RecebeSocketParcial(s, palavra, recebidos, p_.TempoEsperaMensagemNacMegaNac);
        if (ultimo != kRecebeTempoEsgotado) break;
        // A keep-alive that cannot go shows as a broken line at the next read.
        (void)EnviaKeepAliveNac(d.conexao);
      }
      if (ultimo != kTamPalavraTamanho) break;
      // The two port kinds send the length in opposite byte orders: 300 arrives as 01 2C here and
      // as 2C 01 on the main port.
      tamanho = static_cast<size_t>(palavra[0]) << 8 | palavra[1];
    } else {
      ultimo = RecebeSocket(s, palavra, espera);
      if (ultimo != kTamPalavraTamanho) break;
      tamanho = static_cast<size_t>(palavra[1]) << 8 | palavra[0];
    }

    // Tested before the memory is reserved. The connection ends because, without reading the body,
    // the start of the next length word is lost.
    if (tamanho > kTamMaxQuadroPdv) {
      avisos_.Console(Formata("Mensagem com tamanho invalido (%d), IP= %s/%d\n",
                              static_cast<int>(tamanho), d.enderecoTexto, d.tipoPorta));
      break;
    }

    std::vector<uint8_t> mensagem;
    try {
      // Reserves spare room beyond the frame: a body of 200 bytes gets 1024, one of 2000 gets
      // 2128.
      mensagem.reserve(std::max<size_t>(1024, tamanho + 128));
      mensagem.resize(tamanho);
    } catch (const std::bad_alloc&) {
      avisos_.Console(Formata("Erro alocando mensagem : IP= %s\n", d.enderecoTexto));
      break;
    }

    ultimo = RecebeSocket(s, mensagem, espera);
    if (ultimo != static_cast<int>(tamanho)) {
      avisos_.Console(Formata(
          "Mensagem recebida com tamanho menor que o esperado\nRecebido= %d, Esperado= %d, "
          "IP= %s/%d\n",
          ultimo, static_cast<int>(tamanho), d.enderecoTexto, d.tipoPorta));
      break;
    }
    if (p_.trace)
      avisos_.Console(Formata("Recebeu msg Pdv (%s/%d), tam= %d\n", d.enderecoTexto,
                              d.tipoPorta, static_cast<int>(tamanho)));

    // The short body has already been read, so the stream stands at the next length word and the
    // connection can go on.
    if (tamanho < kTamMinCorpoPdv) continue;

    if (nac) {
      if (p_.HabilitaAuditComunicacaoNAC) GravaAuditSobMutex('x', mensagem, d.conexao, d.tipoPorta);
      // Works on the buffer in place and returns the length left, which the resize below applies.
      // A negative result drops this frame only.
      int n = RetiraCabecalhoNac(estado, mensagem);
      if (n < 0) {
        std::vector<uint8_t> registro;
        Acrescenta(registro, {reinterpret_cast<const uint8_t*>(d.enderecoTexto),
                              std::strlen(d.enderecoTexto)});
        Acrescenta(registro, U32Le(static_cast<uint32_t>(d.tipoPorta)));
        GravaAuditSobMutex('x', registro, kSemConexao, 0);
        continue;
      }
      mensagem.resize(static_cast<size_t>(n));
    }

    espera = 0;
    receptor_.RecebeMensagemPdv(d, estado, mensagem);
  }

  // True only when the last read ran out of time. An oversized frame or a failed allocation leaves
  // the length word's result, 2, in `ultimo` and so adds no such message.
  if (ultimo == kRecebeTempoEsgotado)
    avisos_.MsgMonitor(p_.textos.MsgConexaoSemMensagem +
                       Formata("%s/%d", d.enderecoTexto, d.tipoPorta));
  conexoes_.FechaConexao(d.conexao);
  {
    GuardaSecaoCritica secao;
    receptor_.LiberaSessoesConexao(d.conexao);
  }
  avisos_.Console(Formata("Encerrou conexao com o PDV %s/%d\n", d.enderecoTexto, d.tipoPorta));
}

int TransporteTcpPdv::EnviaKeepAliveNac(IdConexao conexao) {
  auto inicio = Relogio::now();
  const OpcoesEnvio opcoes = Opcoes();
  int r = conexoes_.ExecutaEnvio(conexao, [&](int s) {
    size_t enviados = 0;
    int e = EnviaSocket(s, kQuadroKeepAliveNac, opcoes, &enviados);
    if (e == 0 && enviados > 0) shutdown(s, SHUT_RDWR);  // half a frame: the line is lost
    return e;
  });
  long segundos = SegundosDesde(inicio);
  if (segundos >= kSegundosEnvioLento) {
    std::vector<uint8_t> registro;
    Acrescenta(registro, U32Le(static_cast<uint32_t>(segundos)));
    Acrescenta(registro, U32Le(static_cast<uint32_t>(r)));
    Acrescenta(registro, U32Le(static_cast<uint32_t>(conexao)));
    GravaAuditSobMutex('T', registro, kSemConexao, 0);
  }
  // Written whatever the send returned, so this record shows an attempt and not a delivery.
  GravaAuditSobMutex('0', kQuadroKeepAliveNac, conexao, 0);
  return r;
}

int TransporteTcpPdv::EnviaRespostaPdv(const DestinoRespostaPdv& destino,
                                       std::span<const uint8_t> quadro) {
  if (destino.conexao <= 0) return kRespostaSemConexao;
  if (quadro.empty()) return kRespostaQuadroInvalido;
  std::vector<uint8_t> envio;
  try {
    // Works on a copy because the NAC header is put into the buffer; the reserve leaves room for
    // it without a second allocation.
    envio.reserve(quadro.size() + kAcrescimoCabecalhoNac);
    envio.assign(quadro.begin(), quadro.end());
  } catch (const std::bad_alloc&) {
    return kRespostaFalhaEnvio;
  }
  size_t pedaco = p_.TamanhoMaximoFragmento > 0 ? static_cast<size_t>(p_.TamanhoMaximoFragmento)
                                                : envio.size();
  if (destino.porta.tipoPorta != kPortaPrincipal) {
    if (PoeCabecalhoNac(destino.porta, envio) < 0) return kRespostaQuadroInvalido;
    // Taken again after the header changed the size, so the loop below makes a single pass.
    pedaco = envio.size();
  }

  auto inicio = Relogio::now();
  const OpcoesEnvio opcoes = Opcoes();
  int ultimo = 0;
  // The whole loop, pauses included, runs inside one `ExecutaEnvio`, so no other send to this
  // connection can fall between the pieces. With 1000 bytes and pieces of 400 it sends 400, 400
  // and 200, with two pauses.
  int r = conexoes_.ExecutaEnvio(destino.conexao, [&](int s) {
    size_t total = 0;
    for (size_t pos = 0; pos < envio.size(); pos += pedaco) {
      if (pos > 0 && p_.IntervaloEntreFragmentos > 0)
        DosSleep(static_cast<ULONG>(p_.IntervaloEntreFragmentos));
      size_t n = std::min(pedaco, envio.size() - pos);
      size_t enviados = 0;
      ultimo = EnviaSocket(s, std::span<const uint8_t>(envio).subspan(pos, n), opcoes, &enviados);
      total += enviados;
      if (ultimo != static_cast<int>(n)) {
        // The rest of a frame cut in the middle would only be misread by the terminal.
        if (total > 0) shutdown(s, SHUT_RDWR);
        return kRespostaFalhaEnvio;
      }
    }
    // Counts the NAC header too, so it can differ from `quadro.size()`.
    return static_cast<int>(envio.size());
  });

  long segundos = SegundosDesde(inicio);
  if (segundos >= kSegundosEnvioLento) {
    // Comes to 32 bytes: three 4-byte numbers, two 8-byte codes and the address. `ultimo` is still
    // 0 if the registry ran no send at all.
    std::vector<uint8_t> registro;
    Acrescenta(registro, U32Le(static_cast<uint32_t>(segundos)));
    Acrescenta(registro, U32Le(static_cast<uint32_t>(ultimo)));
    Acrescenta(registro, U32Le(static_cast<uint32_t>(destino.conexao)));
    Acrescenta(registro, destino.empresa);
    Acrescenta(registro, destino.terminal);
    std::array<uint8_t, 4> endereco;  // network order, kept byte for byte
    std::memcpy(endereco.data(), &destino.endereco, endereco.size());
    Acrescenta(registro, endereco);
    avisos_.GravaAudit('T', registro, kSemConexao, 0);  // the caller holds the request mutex
  }
  return r;
}

bool TransporteTcpPdv::EncerraConexao(IdConexao conexao) { return conexoes_.Encerra(conexao); }

void TransporteTcpPdv::EncerraTodasConexoes() { conexoes_.EncerraTodas(); }

// Can be called again, as the destructor does after an explicit stop: the counts are then 0 and
// both waits return at once.
void TransporteTcpPdv::Para() {
  {
    std::lock_guard<std::mutex> guarda(mutex_);
    parando_ = true;
  }
  if (eventoParada_ >= 0) {
    // An eventfd takes writes of exactly 8 bytes. One write is enough for all listeners because
    // none of them reads the counter back.
    uint64_t um = 1;
    ssize_t w = write(eventoParada_, &um, sizeof um);
    (void)w;
  }
  std::unique_lock<std::mutex> trava(mutex_);
  fimThread_.wait(trava, [this] { return escutasVivas_ == 0; });
  // Released while the connections are ended, since each finishing thread needs this mutex to
  // lower its count.
  trava.unlock();
  // No listener is left to register a new connection.
  conexoes_.EncerraTodas();
  trava.lock();
  fimThread_.wait(trava, [this] { return conexoesVivas_ == 0; });
}
