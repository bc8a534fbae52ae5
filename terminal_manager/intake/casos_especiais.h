// Special cases of the intake and the dispatch: the module-signature query (class 1,
// function code 0xFD) and the re-routing of peripheral requests (function code 0xF0
// chosen for module 55 or 170) to module 190.
//
// Both write audit records that carry a terminal message: the copies are masked as a
// received message is, and the card text of a peripheral request (characters 32-45 of its
// ninth field) keeps only its first 6 and last 4 characters there.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/links/modulos_despacho.h"
#include "terminal_manager/plugins/bibliotecas.h"

constexpr int kModuloPeriferico = 190;
constexpr uint8_t kFuncPerifericoReencaminhado = 0x4C;
constexpr uint8_t kAuditPeriferico = 'r';             // the request as it came, module first
constexpr uint8_t kAuditPerifericoReencaminhado = 'R';  // the rewritten request for 190
// Room the signature check has for its detail text, NUL included.
constexpr size_t kTamInfoAssinaturaModulos = 65;

// `ConsultaAssinaturaModulos`: called by the intake under the request mutex with the
// terminal's session. Below version 0x300 nothing is answered. The data must be exactly
// the bytes after the header, not empty, its first field 9999, then at least two fields,
// the third not empty and 0 - else "* Msg Invalida *" (class 255, "S1"). The fields after
// the third are the terminal's module list: all of them check (an unsigned one is
// accepted): the request's header back with class 0 and no data; otherwise class 255,
// code "A0" and "Erro assinatura modulo (<status>), <company>/<terminal>: <detail>",
// the same text to the monitor.
void ConsultaAssinaturaModulos(ContextoRecepcao& ctx, const TravaPedidos& t,
                               std::vector<uint8_t>& msg, SessaoPdv& sessao);

// `ReencaminhaPeriferico`: `modulo` (55 or 170) was chosen for a request of function code
// 0xF0; returns the module to use. A request whose fields 3, 7 and 9 are 25, 20 and 48
// characters is put to the external routing library with its card text; an answer of
// 190 (or 55 while module 55's link was never started) rewrites the request for module
// 190: function code 0x4C, fields 4-8 dropped, field 3 replaced by an empty field and
// "3", a later "PERIFERICO:" marked "XxXxXxXxXx", the field "PERIFERICO:01" at the end.
// Module 170 whose link was never started becomes 190 with the request untouched. Data
// that ends before those fields leaves the module as chosen. Audit records 'r' (the
// request) and 'R' (the rewritten one). `bibliotecas`: the service's plug-in libraries
// (tests give their own).
int ReencaminhaPeriferico(ContextoRecepcao& ctx, const TravaPedidos& t, GanchoModulos& modulos,
                          int modulo, std::vector<uint8_t>& msg,
                          plugins::BibliotecasLanvek& bibliotecas = plugins::Bibliotecas());
