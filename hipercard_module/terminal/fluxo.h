// The financial flow of a class-1 request, under the module mutex. A request ends here
// refused at once (a reply of class 255 or 131), retained until its establishment's
// sign-on is answered, or logged (state 1, NSU assigned), entered in the pending table
// and sent to the host, with nothing going back to the terminal yet.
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

void TrataTransacao(ContextoModulo& ctx);
