// The pending-transaction directory: a program outside the service hands the terminal
// manager terminal messages to deliver by dropping them as files into "../pendencia/"
// (below the working directory's parent: $ZELTO_ROOT/pendencia). One thread polls it,
// sends each file's message to the module the dispatch chooses, records it in the audit
// file ('P' sent, 'p' dropped) and deletes the file. Nobody gets a reply.
//
// A file qualifies by its name: anything whose text after the first '.' is not "tmp" in
// any case (a name without a dot qualifies), so a dropper writes "x.tmp" and renames it
// when it is whole. Contents: one terminal message (the envelope allowed), at least 32
// bytes; only the first 1,024 are read.
//
// What the poller will not do (the service's own rules, where the dropper is trusted
// less than a terminal):
//  - hand a module what the intake would refuse: a damaged envelope, a header cut short,
//    a data length past the bytes read, a 0x400 layout, company or terminal codes the
//    intake refuses, a reserved terminal number; such a file is audited 'p' (masked) and
//    deleted, unsent;
//  - send a message twice when its file cannot be deleted: the file is remembered by
//    device, inode, size and time, the failure reported once ('P' "Falha no DosDelete:
//    rc = <code>" and the console), and the file passed over until it changes;
//  - let a short file (still being written, or never to be whole) hold up the files after
//    it: it is passed over and looked at again 400 ms after the directory was gone through;
//  - open anything but a regular file, or follow a link.
//
// Audit copies of the messages are masked as a received message is.
//
// Locks: the directory and the file are read without locks; the dispatch decision, the
// audit record, the send and the delete run under the request mutex.
#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <tuple>

#include "terminal_manager/intake/recepcao.h"
#include "terminal_manager/links/modulos_despacho.h"

constexpr const char* kDiretorioPendencias = "../pendencia";
constexpr size_t kMinArquivoPendencia = 32;
constexpr size_t kMaxArquivoPendencia = 1024;
constexpr unsigned kPausaSemPendenciaMs = 2000;  // nothing to send, or a file unreadable
constexpr unsigned kPausaPendenciaMs = 400;      // after a file, or a short one waits
constexpr unsigned kPausaNomeRecusadoMs = 200;   // after each entry that does not qualify
constexpr uint8_t kAuditPendenciaEnviada = 'P';
constexpr uint8_t kAuditPendenciaDescartada = 'p';

// The name rule above ("." and ".." never qualify).
bool NomeArquivoPendencia(std::string_view nome);

// What became of one file.
enum class ResultadoPendencia {
  Enviada,     // audited 'P', sent, the file deleted (or remembered when that failed)
  Descartada,  // audited 'p', the file deleted (or remembered)
  Curta,       // below 32 bytes: left where it is
  Ilegivel,    // could not be opened or read, or is no regular file: left
  JaEnviada,   // already sent and its delete had failed: left, not sent again
};

class LeitorPendencias {
 public:
  // `recepcao` gives the request mutex, the audit writer and the dispatch (its
  // `despacho`, which must be set); `modulos` which modules are connected and the sends.
  // Both must outlive the object.
  LeitorPendencias(ContextoRecepcao& recepcao, GanchoModulos& modulos)
      : recepcao_(recepcao), modulos_(modulos) {}
  // Stops the thread, when one runs, and waits for it.
  virtual ~LeitorPendencias();
  LeitorPendencias(const LeitorPendencias&) = delete;
  LeitorPendencias& operator=(const LeitorPendencias&) = delete;

  // `ProximaPendencia`: the Linux path of the first qualifying file of the directory, in
  // the search's order, not passed over since the directory was last gone through; false
  // when there is none. Pauses 200 ms after each entry that does not qualify.
  bool ProximaPendencia(std::string& caminho);

  // One file: read, checked, sent or dropped, deleted.
  ResultadoPendencia TrataPendencia(const std::string& caminho);

  // One turn of the poller: the next file treated, or the end of a pass through the
  // directory (`fimDaPassada`, may be null). The pause to make before the next turn.
  unsigned Passo(bool* fimDaPassada = nullptr);

  // `VerificaPendencias`, the thread body: returns at once when the directory does not
  // exist (it is never looked at again), otherwise only once stopped.
  void VerificaPendencias();

  // Starts the thread: 0, or the thread error.
  int Inicia();
  // Ends the thread at its next pause and waits for it (the service never does).
  void Para();

 protected:
  // Deletes a file once its message went: 0, or the system error.
  virtual int ApagaPendencia(const std::string& caminho);

 private:
  using Identidade = std::tuple<dev_t, ino_t, off_t, time_t, long>;

  void GravaAudit(uint8_t tipo, std::span<const uint8_t> msg);
  bool Aguarda(unsigned ms);  // false once stopped
  static void Thread(void* leitor);

  ContextoRecepcao& recepcao_;
  GanchoModulos& modulos_;

  // This pass through the directory: names passed over, remembered files met, whether a
  // short file waits.
  std::set<std::string> passados_;
  std::set<Identidade> vistas_;
  bool curta_ = false;
  // Files sent whose delete failed.
  std::set<Identidade> jaEnviadas_;

  std::mutex m_;
  std::condition_variable cv_;
  bool parar_ = false;
  bool executando_ = false;
};
