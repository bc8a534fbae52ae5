// Heap routines of the terminal manager. Every table, buffer and parameter block of the
// service goes through them, so that no freed block keeps its bytes (messages, card data,
// keys) in the heap: a block is zeroed over its whole allocated size before it is freed.
//
// Once CriaSemaforoMalloc has made the heap mutex, each call holds it around the heap
// call; before that (tests, tools) the calls run without it. The heap mutex is a leaf:
// nothing else is requested while it is held.
#pragma once
#include <cstddef>

// Makes the heap mutex: 1 on success; else 0 after the message MsgErroCriaMalloc with
// " rc = <code>" on the console and to the monitor. A second call does nothing and
// returns 1.
int CriaSemaforoMalloc();

// A zero-filled block of `tamanho` bytes, or null.
void* AlocaMemoria(size_t tamanho);

// The block resized to `tamanho` bytes with its contents kept up to the smaller size, or
// null when there is no memory (the old block is then untouched and still owned by the
// caller). The block moves: the old one is zeroed and freed, never left in the heap as
// it was; bytes past the old size are zero. A null block allocates; a size of 0 counts
// as 1, so a non-null result always means the old block is gone.
void* RealocaMemoria(void* bloco, size_t tamanho);

// Zeroes the whole block (its allocated size) and frees it; a null block is ignored.
void LiberaMemoria(void* bloco);
