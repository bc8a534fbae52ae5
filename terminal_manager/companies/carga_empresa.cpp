/*
 * Builds the company block and the replies to a terminal's opening and closing, and has a
 * company's tables asked for before a message goes on. CarregaEmpresa finds or opens the table
 * entry, then AguardaCarga moves it from new to asked to done, with PedeCarga sending the
 * requests; AvisoCargaEmpresa counts answers and wakes waiters. The company mutex is let go while
 * requests go out or a thread waits, so entry pointers are looked up again afterwards. The opening
 * reply starts from the request's header, takes its items one after another and is wiped at the
 * end.
 */
#include "terminal_manager/companies/carga_empresa.h"

#include <algorithm>
#include <chrono>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "basico/os2/processo.h"
#include "basico/os2/tempo.h"
#include "basico/texto.h"
#include "terminal_manager/companies/chave_cartao_empresa.h"
#include "terminal_manager/companies/chave_trabalho.h"
#include "terminal_manager/intake/respostas_locais.h"
#include "terminal_manager/links/links_modulo.h"
#include "terminal_manager/links/respostas_modulo.h"
#include "terminal_manager/versions/versoes_terminal.h"
#include "terminal_manager/emv/tabelas_emv.h"
#include "terminal_manager/config/mensagens.h"
#include "terminal_manager/pinpad/monitor_pinpad.h"
#include "wire/bytes_le.h"
#include "wire/cabecalho_antigo.h"
#include "wire/classes_funcao.h"
#include "wire/servico_resposta.h"

namespace lanvek {

namespace {

std::string Dois(int v) {
  char t[8];
  // Adding 100 after the remainder keeps a negative value within two digits: -1 gives "99", and a
  // `tm_year` of 124 gives "24".
  std::snprintf(t, sizeof t, "%02d", ((v % 100) + 100) % 100);
  return t;
}

std::string_view AteNul(std::span<const uint8_t> codigo) {
  size_t n = 0;
  while (n < codigo.size() && codigo[n] != 0) ++n;
  return {reinterpret_cast<const char*>(codigo.data()), n};
}

// strncmp over 4 bytes.
int ComparaMmdd(std::span<const uint8_t, 4> a, std::span<const uint8_t, 4> b) {
  for (size_t i = 0; i < 4; ++i) {
    if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    if (a[i] == 0) return 0;
  }
  return 0;
}

}  // namespace

// ---- Dates of the company block ----------------------------------------------------------

std::string CalculaDataDias(int dias, const std::tm& hoje) {
  const std::string ddmmaa = Dois(hoje.tm_mday) + Dois(hoje.tm_mon + 1) + Dois(hoje.tm_year);
  char saida[8] = {};
  if (!SomaDiasData(ddmmaa.c_str(), dias, saida)) return "000000";
  return saida;
}

std::string CompletaAnoData(std::span<const uint8_t, 4> mmdd, const std::tm& hoje) {
  const std::string hojeTexto = Dois(hoje.tm_mon + 1) + Dois(hoje.tm_mday);
  const std::span<const uint8_t, 4> hojeMmdd(reinterpret_cast<const uint8_t*>(hojeTexto.data()), 4);
  // A month and day before today belong to next year: on 20 December 2024 "0105" gives "20250105",
  // while "1220" stays in 2024.
  const int ano = hoje.tm_year + 1900 + (ComparaMmdd(hojeMmdd, mmdd) > 0 ? 1 : 0);
  char texto[16];
  std::snprintf(texto, sizeof texto, "%04u", static_cast<unsigned>(ano % 10000));
  std::string r(texto, 4);
  r.append(reinterpret_cast<const char*>(mmdd.data()), 4);
  return r;
}

std::array<uint8_t, 4> DataConfEmpresa(const ConfEmpresa& conf, const std::tm& hoje) {
  std::array<uint8_t, 4> mmdd{};
  // The fourth byte tells the two forms apart: filled, the field is already month and day; zero,
  // its first three characters are a number of days from today.
  if (conf[kPosDiasConfEmpresa + 3] != 0) {
    std::copy_n(conf.begin() + kPosDiasConfEmpresa, 4, mmdd.begin());
    return mmdd;
  }
  char texto[4] = {};
  std::memcpy(texto, conf.data() + kPosDiasConfEmpresa, 3);
  const long dias = std::strtol(texto, nullptr, 10);
  const std::string ddmmaa = CalculaDataDias(static_cast<int>(dias), hoje);
  // Turns day-month-year into month-day: "050125" gives "0105".
  mmdd = {static_cast<uint8_t>(ddmmaa[2]), static_cast<uint8_t>(ddmmaa[3]),
          static_cast<uint8_t>(ddmmaa[0]), static_cast<uint8_t>(ddmmaa[1])};
  return mmdd;
}

std::array<uint8_t, kTamBlocoConfEmpresa> MontaBlocoConfEmpresa(ConfEmpresa& conf,
                                                                const std::tm& hoje) {
  const std::array<uint8_t, 4> mmdd = DataConfEmpresa(conf, hoje);
  const std::string data = CompletaAnoData(mmdd, hoje);
  // `conf` is changed here, so a caller that must keep its own passes a copy, as
  // RespondeAberturaTerminal does.
  std::copy_n(data.begin(), 8, conf.begin() + kPosDataConfEmpresa);

  std::array<uint8_t, kTamBlocoConfEmpresa> bloco{};
  std::copy(conf.begin() + 28, conf.begin() + 88, bloco.begin());  // 28-87 -> 0-59
  // The copies follow one another without a gap, 0 to 80, so the block needs at least 81 bytes.
  std::copy(mmdd.begin(), mmdd.end(), bloco.begin() + 60);
  std::copy_n(conf.begin() + 92, 8, bloco.begin() + 64);
  std::copy_n(conf.begin() + 16, 2, bloco.begin() + 72);
  std::copy_n(conf.begin() + 512, 2, bloco.begin() + 74);
  std::copy_n(conf.begin() + 514, 2, bloco.begin() + 76);
  std::copy_n(conf.begin() + 516, 3, bloco.begin() + 78);
  return bloco;
}

size_t MontaItensTerminalAberto(std::vector<uint8_t>& resposta, ConfEmpresa& conf,
                                const std::tm& hoje) {
  if (resposta.size() < kTamCabecalhoPdv) return 0;
  // Drops whatever followed the header, so the items start right behind it.
  resposta.resize(kTamCabecalhoPdv);
  std::array<uint8_t, kTamBlocoConfEmpresa> bloco = MontaBlocoConfEmpresa(conf, hoje);
  AcrescentaServico(resposta, kServicoTexto, wire::ComoBytes(kTextoTerminalAberto));
  AcrescentaServico(resposta, kServicoConfEmpresa, bloco);
  explicit_bzero(bloco.data(), bloco.size());
  resposta[kPosClasse] = kClasseRespostaLocal;
  // Written after both items are in, since it counts the bytes behind the header.
  wire::GravaU16(resposta, kPosTamDados, static_cast<uint16_t>(resposta.size() - kTamCabecalhoPdv));
  return resposta.size();
}

// ---- The company load step -------------------------------------------------------------------


void AvisoCargaEmpresa::Avisa() {
  {
    // Counted under the mutex Aguarda holds between its test and its sleep; otherwise an answer in
    // that gap would wake nobody and be missed until the time ran out.
    std::lock_guard<std::mutex> g(mtx_);
    ++respostas_;
  }
  cv_.notify_all();
}

uint64_t AvisoCargaEmpresa::Respostas() {
  std::lock_guard<std::mutex> g(mtx_);
  return respostas_;
}

unsigned AvisoCargaEmpresa::Aguarda(unsigned ms, uint64_t respostas) {
  const auto inicio = std::chrono::steady_clock::now();
  {
    std::unique_lock<std::mutex> g(mtx_);
    // Compares with the count the caller read earlier, so an answer that came before this call
    // ends the wait at once and a spurious wake-up does not.
    cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return respostas_ != respostas; });
  }
  const auto passou = std::chrono::steady_clock::now() - inicio;
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(passou).count();
  // Rounded up, so short waits still add to a caller's total: 1200 microseconds count as 2 ms,
  // where rounding down would let waits under 1 ms add nothing.
  return static_cast<unsigned>((us + 999) / 1000);
}

CargaEmpresas::CargaEmpresas(TabEmpresasAbertas& tab, const ConfigLanvek& cfg,
                             GanchosCargaEmpresa& modulos)
    : tab_(tab), cfg_(cfg), ganchos_(modulos) {}

void CargaEmpresas::PedeCarga(TravaEmpresas& t, std::span<const uint8_t, 8> empresa,
                              std::string_view terminal) {
  const std::span<const uint8_t> codTerminal(reinterpret_cast<const uint8_t*>(terminal.data()),
                                             terminal.size());
  // The caller holds the mutex and has it back on return, but entry pointers taken before the call
  // may no longer hold.
  t.Solta();
  // No terminal means the company's own tables, asked of each active module; a terminal's tables
  // are asked of kModuloTerminalIndependente alone.
  if (terminal.empty()) {
    for (int m = 0; m < kNumModulos; ++m)
      if (ganchos_.ModuloAtivo(m)) ganchos_.EnviaPedidoCarga(m, empresa, {});
  } else if (ganchos_.ModuloAtivo(kModuloTerminalIndependente)) {
    ganchos_.EnviaPedidoCarga(kModuloTerminalIndependente, empresa, codTerminal);
  }
  t.Retoma();
}

EmpresaAberta* CargaEmpresas::AguardaCarga(TravaEmpresas& t, std::span<const uint8_t, 8> empresa,
                                           std::string_view terminal) {
  const std::string codEmpresa(AteNul(empresa));
  EmpresaAberta* e = tab_.ProcuraChave(codEmpresa, terminal);
  if (e == nullptr) return nullptr;
  if (e->estadoCarga == kCargaConcluida) return e;
  if (e->estadoCarga == kCargaNova) {
    // The one message that moves the state asks the modules; the others only wait.
    e->estadoCarga = kCargaPedida;
    // The state was moved first because PedeCarga lets the mutex go: another message seeing
    // kCargaNova then would ask a second time.
    PedeCarga(t, empresa, terminal);
    e = tab_.ProcuraChave(codEmpresa, terminal);  // the mutex was let go: look again
  }
  // Woken by any module's answer, so the limit counts the time waited, not the wakings.
  constexpr unsigned kLimiteMs = kMaxPausasCarga * kPausaCargaMs;
  unsigned esperados = 0;
  // Looked at before each wait: the answer may have come while the requests went out.
  while (e != nullptr && e->estadoCarga == kCargaPedida && esperados < kLimiteMs) {
    // Read before the mutex is let go, so an answer arriving between Solta and the wait already
    // differs from it.
    const uint64_t respostas = ganchos_.RespostasCarga();
    // Never asleep holding the mutex: the modules' table loads take it to set state 2.
    t.Solta();
    // The minimum keeps the last requested wait inside the limit; the loop test keeps the
    // subtraction from going below zero.
    esperados += ganchos_.AguardaResposta(std::min(kPausaCargaMs, kLimiteMs - esperados),
                                          respostas);
    t.Retoma();
    e = tab_.ProcuraChave(codEmpresa, terminal);
  }
  if (e == nullptr) return nullptr;
  // Later messages then pass at the first test, so a silent module does not hold up each of them
  // in turn.
  e->estadoCarga = kCargaConcluida;  // answered or not
  return e;
}

ResultadoCargaEmpresa CargaEmpresas::CarregaEmpresa(ContextoRecepcao& ctx, TravaEmpresas& t,
                                                    std::span<const uint8_t, 8> chave,
                                                    std::span<uint8_t, 8> terminal,
                                                    bool comTerminal, EmpresaCarregada& empresa,
                                                    std::string& textoErro) {
  empresa = EmpresaCarregada{};
  const std::string codEmpresa(AteNul(chave));
  // The key of an independent terminal's entry is the code as it came, before any shift.
  const std::string codTerminal = comTerminal ? std::string(AteNul(terminal)) : std::string();

  EmpresaAberta* daTerminal = nullptr;
  EmpresaAberta* e = tab_.AbreEmpresaTerminal(comTerminal ? &daTerminal : nullptr, codEmpresa,
                                              codTerminal);
  if (e == nullptr) {
    textoErro = ctx.Texto(MsgSemMemoria);
    return ResultadoCargaEmpresa::EmpresaSumiu;
  }
  // Kept as a bool because `daTerminal` may be stale once AguardaCarga has let the mutex go.
  const bool independente = daTerminal != nullptr;
  // Changes the caller's `terminal` in place, and comes before the wait while `e` is still good.
  if (cfg_.PermiteAlterarNumeroTerminal != 0 && AplicaOffsetTerminal(e->offsetTerminal, terminal) == 1)
    empresa.terminalAlterado = true;

  e = AguardaCarga(t, chave, {});
  if (e == nullptr) {
    textoErro = ctx.Texto(MsgSemMemoria);
    return ResultadoCargaEmpresa::EmpresaSumiu;
  }
  // Copied out before the terminal's own wait, after which `e` may no longer point to the entry.
  std::copy(e->chaveCartao.begin(), e->chaveCartao.end(), empresa.chaveCartao.begin());
  empresa.flagsEmpresa = static_cast<uint32_t>(e->multiMarca);
  empresa.temEmpresaPar = e->TemEmpresaPar();

  if (independente) {
    // A second entry with its own state: the company being loaded says nothing of the terminal's
    // tables.
    if (AguardaCarga(t, chave, codTerminal) == nullptr) {
      textoErro = ctx.Texto(MsgSemMemoria);
      return ResultadoCargaEmpresa::EmpresaSumiu;
    }
    empresa.terminalProprio = true;
  }
  return ResultadoCargaEmpresa::Carregada;
}

void CargaEmpresas::RecarregaTabelas(TravaEmpresas& t, std::span<const uint8_t> msg) {
  std::span<const uint8_t> dados;
  if (DadosMensagemPdv(msg, dados) != kMsgOk) {
    if (msg.size() < kTamCabecalhoPdv) return;
    // A message DadosMensagemPdv refuses is still read, from the end of the header to the end of
    // its bytes.
    dados = msg.subspan(kTamCabecalhoPdv);  // the intake holds the length within the bytes
  }
  size_t pos = 0;
  // Nine bytes are one 8-character code and its NUL; a last code without the NUL is not taken.
  // `pos` stays within the size, so the subtraction does not wrap.
  while (dados.size() - pos >= 9) {
    size_t fim = pos;
    while (fim < dados.size() && dados[fim] != 0) ++fim;
    if (fim - pos == 8) {
      const std::span<const uint8_t, 8> codigo(dados.data() + pos, 8);
      // Companies that are not open or still loading are passed over. `e` is not used after
      // PedeCarga, which lets the mutex go.
      const EmpresaAberta* e = tab_.ProcuraChave(AteNul(codigo), {});
      // The state stays as it is: the modules' answers only bring the tables up to date.
      if (e != nullptr && e->estadoCarga == kCargaConcluida) PedeCarga(t, codigo, {});
    }
    if (fim >= dados.size()) break;
    pos = fim + 1;
  }
}

// ---- Terminal open and close ------------------------------------------------------------------

namespace {

// The send of an open reply: the legacy header back, then the one send of a final reply
// (whose audit record and dump never show the password); every buffer with the password
// wiped.
void EnviaRespostaAbertura(ContextoRecepcao& ctx, const TravaPedidos& t,
                           std::vector<uint8_t>& resposta, SessaoPdv& sessao) {
  // A legacy session whose header cannot be put back sends nothing; the wipe below runs in either
  // case.
  if (!sessao.legado ||
      RestauraCabecalhoAntigo(resposta, sessao.versaoPedido, sessao.salvos) == kMsgOk)
    EnviaQuadroResposta(ctx, t, resposta, sessao);
  explicit_bzero(resposta.data(), resposta.size());
}

}  // namespace

void RespondeAberturaTerminal(ContextoRecepcao& ctx, const TravaPedidos& t,
                              std::vector<uint8_t>& msg, SessaoPdv& sessao,
                              const ConfEmpresa* conf, const TextosVersao& versao) {
  if (msg.size() < kTamCabecalhoPdv) return;
  if (ctx.versoes != nullptr) ctx.versoes->GravaVersaoTerminal(msg);
  // A private copy whichever way it is filled: the block builder writes the completed date into
  // it.
  ConfEmpresa copia{};
  if (conf != nullptr) {
    copia = *conf;
  } else if (!::CarregaConfEmpresa(copia, AteNul(std::span<const uint8_t>(msg).subspan(kPosEmpresa, 8)))) {
    // Ends here with an error reply, so that no opening items are built from an unloaded `copia`.
    RespostaErro(ctx, t, msg, sessao, kClasseRespostaErro, "S5",
                                        ctx.Texto(MsgNaoExisteConfig));
    return;
  }
  std::tm hoje{};
  HoraLocalAgora(hoje);
  std::vector<uint8_t> resposta(msg.begin(), msg.begin() + kTamCabecalhoPdv);
  // Reserved up front: while the reply fits, adding items does not move the buffer and leave
  // password bytes in a freed block.
  resposta.reserve(kTamRespostaAbertura + 64);
  MontaItensTerminalAberto(resposta, copia, hoje);
  explicit_bzero(copia.data(), copia.size());
  IncluiServicoResposta(resposta, kServicoVersao, wire::ComoBytes(versao.VersaoResposta));
  const uint32_t opcoes = FlagsRespostaAbertura(msg, msg.size());
  if (opcoes & kOpcaoAberturaEmv)
    IncluiTabelasEmvAbertura(ctx, resposta, static_cast<int>(sessao.flagsEmpresa),
                             (opcoes & kOpcaoAberturaMaid) != 0);
  if (ctx.carga != nullptr && (opcoes & kOpcaoAberturaDadosCartao)) {
    TextosChaveCartao textos;
    if (LeArquivoChaveCartao(ctx.carga->Tabela(), ctx.mtxEmpresas(),
                             AteNul(std::span<const uint8_t>(msg).subspan(kPosEmpresa, 8)), textos,
                             nullptr) == 1)
      (void)IncluiServicosQ013Q014(resposta, textos.chave, textos.chaveCriptografia);  // no room: none
  }
  if (FlagsRespostaAbertura(msg, msg.size()) & kOpcaoAberturaMonitor)
    (void)IncluiServicoMonitorPinPad(resposta, CapturaPinPadAtiva(ctx, 0));  // no room: none
  EnviaRespostaAbertura(ctx, t, resposta, sessao);
}

void RespondeFechamentoTerminal(ContextoRecepcao& ctx, const TravaPedidos& t,
                                std::vector<uint8_t>& msg,
                                                        SessaoPdv& sessao) {
  // Closing needs no company data: the reply is one text item built from the request.
  const ItemResposta itens[] = {{kServicoTexto, wire::ComoBytes(kTextoTerminalFechado)}};
  MontaResposta(ctx, t, kClasseRespostaLocal, msg, sessao, itens);
}

}  // namespace lanvek
