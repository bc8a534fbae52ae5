// Dispatch of the request in the context's request buffer by its class and function
// code, under the module mutex:
//   0x80 TrataConfirmacaoTrn   0x81 TrataNaoConfirmacaoTrn
//   0x86 TrataEfetuaPendente   0x87 TrataCancelaPendente
//   1    terminal services by function code (1, 3 open; 2, 4 close; 9 reload), any other
//        code the transaction flow (TrataTransacao); refused with "Trn em andamento" /
//        "V7" while the terminal and company have a pending entry that is not a sign-on
//   2    TrataConsultaTrn
//   any other class: the consistency dump "MSG PDV ERRADO", no reply.
//
// Before any of that the request is checked against the bytes received: fewer than 30
// bytes get the dump and no reply; a data length that runs past the bytes received gets
// (255, "Tamanho Invalido", "S6") for classes 1 and 2 and the dump for the others. A
// company code that cannot name a file (CodigoEmpresaValido; "********" also for 0x80
// and 0x81, where it stands for the record's company) never reaches a handler: class 1
// gets "Nao existe conf." / "S5", class 2 "Trn nao existe" / "FF", the others the dump.
// The dump shows the header only: the data may hold card data.
#pragma once

class ContextoModulo;

void DespachaPedido(ContextoModulo& ctx);
