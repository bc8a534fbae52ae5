// What the lanvek targets share: a private product root whose audit stays off (a file
// where its directory would be, so that no record is committed to disk per input), the
// intake's two mutexes, settings, version texts and audit writer, and a terminals'
// transport that checks every frame sent: its length word, and the last-pass mask.
#pragma once
#include <sys/stat.h>

#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "basico/os2/semaforo.h"
#include "terminal_manager/audit/audit_lanvek.h"
#include "terminal_manager/config/configuracao.h"
#include "terminal_manager/config/versao.h"
#include "terminal_manager/intake/transporte_pdv.h"
#include "tests/fuzz/fuzz_util.h"
#include "wire/bytes_le.h"

namespace fuzz {

class TransporteConferido : public TransportePdv {
 public:
  void EnviaRespostaPdv(const TravaPedidos&, SessaoPdv&, std::span<const uint8_t> quadro) override {
    Confere(quadro.size() >= 2);
    Confere(wire::LeU16(quadro, 0) == quadro.size() - 2);
    ConfereMascara(quadro);
  }
  void FechaSocket(IdConexao) override {}
};

// The same, keeping every frame sent, for targets that read the replies back.
struct TransporteGuardado : TransporteConferido {
  void EnviaRespostaPdv(const TravaPedidos& t, SessaoPdv& s, std::span<const uint8_t> quadro) override {
    TransporteConferido::EnviaRespostaPdv(t, s, quadro);
    quadros.emplace_back(quadro.begin(), quadro.end());
  }
  std::vector<std::vector<uint8_t>> quadros;
};

struct AmbienteLanvek {
  AmbienteLanvek() {
    const std::string raiz = rascunho.dir() + "/zelto";
    Confere(mkdir(raiz.c_str(), 0700) == 0);
    rascunho.Escreve("zelto/audit", {});
    setenv("ZELTO_ROOT", raiz.c_str(), 1);
    Confere(DosCreateMutexSem(nullptr, &mtxPedidos, 0, 0) == 0);
    Confere(DosCreateMutexSem(nullptr, &mtxEmpresas, 0, 0) == 0);
    MontaTextosVersao(cfg, versao);
  }
  Rascunho rascunho;
  HMTX mtxPedidos = 0, mtxEmpresas = 0;
  ConfigLanvek cfg;
  TextosVersao versao;
  AuditLanvek audit{cfg, versao};
  TransporteConferido transporte;
};

}  // namespace fuzz
