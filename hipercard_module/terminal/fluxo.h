// The financial flow of a class-1 request, under the module mutex. A request ends here
// refused at once (a reply of class 255 or 131), retained until its establishment's
// sign-on is answered, or logged (state 1, NSU assigned), entered in the pending table
// and sent to the host, with nothing going back to the terminal yet. Just before its
// frame is written, a sent request is noted for the next start-up (pedidos_no_host.h);
// when that note cannot be written, kTextoPedidoSemRegistro names it on the monitor.
//
// TrataTransacao reads the request from the context's request buffer and is also what
// runs a retained request again, after DefinePedido has put it back. It repeats the
// dispatch's checks: a request that is not whole is dropped, a company code that cannot
// name a file is refused with "Nao existe conf." / "S5".
#pragma once
#include <cstdint>

class ContextoModulo;

// Audit text of a failed log write of a request ("%d": the engine's result).
inline constexpr char kTextoErroGravacaoLog1[] = "Erro na gravacao da Log [1] - Erro: %d";

// Monitor text of a request whose note for the next start-up could not be written:
// NSU, company, MMDD.
inline constexpr char kTextoPedidoSemRegistro[] =
    "Pedido sem registro de envio: NSU %s Empresa %s Data %s";

void TrataTransacao(ContextoModulo& ctx);
