// Process frame: the library owns `main`, which prepares the process and calls the
// program's ModuleMain. Threads, sleeping and the immediate process exit live here too.
#pragma once
#include "basico/os2/os2.h"
#include <cstddef>

// Supplied by each program (lanvek, mardol, test helpers), never by the library.
int ModuleMain(int argc, char** argv);

// Ends the whole process at once with `codigo`: stdout is flushed (the console is our
// only stream that matters), no exit routines run.
[[noreturn]] void DosExit(int codigo);

// Registered routines never run; kept because callers register them.
APIRET DosExitList(ULONG ordem, void (*rotina)(ULONG));

// Starts a detached thread. The stack is the larger of `pilha` and 1 MiB: the sizes the
// services ask for (8 KiB, 18 KiB) are far below what 64-bit Linux code needs.
// Returns 0, or the pthread error code.
using RotinaThread = void (*)(void*);
int IniciaThread(RotinaThread rotina, void* arg, size_t pilha);

// System id of the calling thread (gettid).
TID ObtemIdThread();

// Suspends the calling thread; resumed after signals so the full time passes.
APIRET DosSleep(ULONG ms);
