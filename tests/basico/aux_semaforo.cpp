// Helper process for the mutex-rule tests: runs one scenario (argv[1]) in a fresh process,
// so the mutex table starts empty and a fault can end the process. Monitor messages go
// under the inherited ZELTO_ROOT; scenarios with "gancho" install a crash-report hook that
// behaves as the audit writer's does and writes the records it receives to
// $ZELTO_ROOT/audit/queda.bin (type byte, little-endian 32-bit length, data).
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

#include "basico/monitor.h"
#include "basico/os2/caminho.h"
#include "basico/os2/processo.h"
#include "basico/os2/semaforo.h"

namespace {

HMTX g_mutexAudit = 0;
int g_arquivo = -1;
bool g_desistiu = false;
HMTX g_mutexDoGancho = 0;  // the hook of "gancho_falha" breaks the rule on this one

void Grava(char tipo, const void* dados, size_t n) {
  // One late fault must not stall the end of the process: after the first refused
  // attempt the rest of the report is dropped.
  if (g_desistiu) return;
  if (TentaMutexSemSemRegra(g_mutexAudit, 300) != 0) {
    g_desistiu = true;
    return;
  }
  unsigned char cab[5] = {static_cast<unsigned char>(tipo), static_cast<unsigned char>(n),
                          static_cast<unsigned char>(n >> 8), static_cast<unsigned char>(n >> 16),
                          static_cast<unsigned char>(n >> 24)};
  ssize_t w = write(g_arquivo, cab, sizeof cab);
  w = write(g_arquivo, dados, n);
  (void)w;
  fsync(g_arquivo);
  LiberaMutexSemSemRegra(g_mutexAudit);
}

void GravaEQuebraRegra(char tipo, const void* dados, size_t n) {
  DosReleaseMutexSem(g_mutexDoGancho);  // release without request: a fault inside the report
  Grava(tipo, dados, n);
}

void PreparaAudit(GravadorQueda gancho) {
  if (DosCreateMutexSem(nullptr, &g_mutexAudit, 0, 0) != 0) ErroFatal(9);
  std::string arq = ResolveCaminho("\\zelto\\audit\\queda.bin");
  g_arquivo = open(arq.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (g_arquivo < 0) DosExit(100);
  DefineGravadorQueda(gancho);
}

std::atomic<bool> g_segurando{false};
HMTX g_segurado = 0;
void SeguraParaSempre(void*) {
  DosRequestMutexSem(g_segurado, -1);
  g_segurando = true;
  for (;;) DosSleep(1000);
}

HMTX Cria() {
  HMTX h = 0;
  if (DosCreateMutexSem(nullptr, &h, 0, 0) != 0) DosExit(101);
  return h;
}

void PedeELibera(HMTX h) {
  if (DosRequestMutexSem(h, -1) != 0 || DosReleaseMutexSem(h) != 0) DosExit(102);
}

void EsperaSegurar() {
  while (!g_segurando) DosSleep(5);
}

}  // namespace

int ModuleMain(int argc, char** argv) {
  DefineNomePrograma("Mardol");
  std::string c = argc > 1 ? argv[1] : "";

  if (c == "v1") {
    DosReleaseMutexSem(Cria());
  } else if (c == "p2") {
    HMTX h = Cria();
    PedeELibera(h);
    DosRequestMutexSem(h, -1);
    DosRequestMutexSem(h, -1);
  } else if (c == "p2_com_prazo") {
    HMTX h = Cria();
    DosRequestMutexSem(h, 100);
    DosRequestMutexSem(h, 100);  // a finite wait does not excuse a nested request
  } else if (c == "p1_nunca_criado") {
    DosRequestMutexSem(0x00ABCDEF, -1);
  } else if (c == "p1_fechado") {
    HMTX h = Cria();
    DosCloseMutexSem(h);
    DosRequestMutexSem(h, 100);
  } else if (c == "tabela") {
    // Ten entries fill the table; closing one frees a slot for the next mutex, while a
    // mutex made when the table was full stays outside it for good.
    HMTX h[10];
    for (HMTX& x : h) x = Cria();
    HMTX decimoPrimeiro = Cria();
    PedeELibera(h[9]);
    DosCloseMutexSem(h[2]);
    HMTX novo = Cria();
    PedeELibera(novo);
    PedeELibera(h[3]);
    std::printf("ok\n");
    DosRequestMutexSem(decimoPrimeiro, -1);
  } else if (c == "v2_outro_dono") {
    g_segurado = Cria();
    IniciaThread(SeguraParaSempre, nullptr, 0);
    EsperaSegurar();
    DosReleaseMutexSem(g_segurado);  // count 1 -> 0 passes; the system refuses
  } else if (c == "v2_nunca_criado") {
    DosReleaseMutexSem(0x00ABCDEF);
  } else if (c == "criado_possuido") {
    HMTX h = 0;
    DosCreateMutexSem(nullptr, &h, 0, 1);
    if (DosReleaseMutexSem(h) != 0) DosExit(102);  // the creator releases first
    PedeELibera(h);
    DosReleaseMutexSem(h);  // one release too many
  } else if (c == "fatal9") {
    DefineModoConsole(true);
    ErroFatal(9);
  } else if (c == "fatal1") {
    ErroFatal(1);
  } else if (c == "gancho_p2") {
    PreparaAudit(Grava);
    HMTX h = Cria();
    DosRequestMutexSem(h, -1);
    DosRequestMutexSem(h, -1);
  } else if (c == "gancho_ocupado") {
    PreparaAudit(Grava);
    HMTX h = Cria();
    g_segurado = g_mutexAudit;
    IniciaThread(SeguraParaSempre, nullptr, 0);
    EsperaSegurar();
    DosReleaseMutexSem(h);
  } else if (c == "gancho_ocupado_mesma_thread") {
    PreparaAudit(Grava);
    DosRequestMutexSem(g_mutexAudit, -1);
    DosRequestMutexSem(g_mutexAudit, -1);  // fault while this thread holds the audit mutex
  } else if (c == "gancho_falha") {
    g_mutexDoGancho = Cria();
    PreparaAudit(GravaEQuebraRegra);
    HMTX h = Cria();
    DosRequestMutexSem(h, -1);
    DosRequestMutexSem(h, -1);
  } else if (c == "sem_falha") {
    HMTX h = Cria();
    PedeELibera(h);
    PedeELibera(h);
    DosCloseMutexSem(h);
  } else {
    return 99;
  }
  return 0;
}
