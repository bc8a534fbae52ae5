// The Hipercard module's frame: start-up (InicializaModulo), the supervisor loop of the
// main thread and the worker threads RxPdv (requests from the terminal manager), RxHost
// (host answers) and TabEstab (one pass over the companies' establishment codes).
//
// Every unit of work (one request, one host answer, one supervisor tick) runs with the
// module mutex held, requested once per unit and released when it is done; nothing that
// runs under it requests it again. The start-up runs to its end before RxPdv and RxHost
// start, so nothing is handled before the log has been scanned, the queues exist and
// the BIN list has been asked for.
//
// Exit codes: 9 when the module mutex cannot be made ("ERRO: Criacao do Semaforo"); 1
// when the log definition is rejected ("Erro na definicao da Log") or a thread cannot
// be started ("ERRO no beginthread (<thread>)"); kSaidaFalhaFila (link_pdv.h) when the
// request queue cannot be created or read.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>

#include "hipercard_module/versao_modulo.h"

class ContextoModulo;

inline constexpr size_t kPilhaThreadModulo = 8192;
inline constexpr int kSaidaErroInicio = 1;

// Entry of the program (called by ModuleMain); does not return.
int MardolMain(int argc, char** argv);

// The start-up sequence; ends the process on a fatal failure.
void InicializaModulo(ContextoModulo& ctx);

// Starts RxPdv, then RxHost; ends the process with exit code 1 when one cannot start.
void IniciaThreadsModulo(ContextoModulo& ctx);

// One tick of the supervisor loop: under the module mutex, the pending time-outs and
// the daily roll-over.
void TickSupervisor(ContextoModulo& ctx);

// Thread procedures; each receives the module's context.
void RxPdv(void* ctx);
void RxHost(void* ctx);
void TabEstab(void* ctx);

// One request of RxPdv after it was read: under the module mutex, into the request
// buffer, the date refreshed, dispatched.
void TrataPedidoRecebido(ContextoModulo& ctx, const uint8_t* pedido, size_t tamanho);

// TabEstab's pass: every company's establishment code into the log engine's index
// ("00000000" from the general settings file when the configuration is single-company).
void MontaTabelaEstabelecimentos(ContextoModulo& ctx);

// ContadorStan at start: 980000 + hh x 60 + mm of the local time `agora`.
uint32_t SementeContadorStan(std::time_t agora);
