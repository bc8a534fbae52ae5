// Registry of the terminal connections: connection id -> socket.
//
// Sessions and replies name a connection by its id, never by its descriptor: ids are
// never reused within a process, while Linux hands a closed descriptor number to the
// next connection at once. A reply addressed to a connection that has ended therefore
// fails cleanly instead of reaching another terminal.
//
// Ownership: the thread that receives on a connection owns its socket and is the only
// one that closes it (FechaConexao). Any other thread that wants a connection gone calls
// Encerra, which shuts the socket down; the owner then sees the end and closes. Sends by
// id hold the connection's send lock, so the frames of two senders never interleave and
// the owner never closes the descriptor under a send in progress.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

// A connection id: > 0 for a connection; 0 or less means "no connection" (sessions of the
// file interface or of a re-entry module).
using IdConexao = int64_t;
constexpr IdConexao kSemConexao = -1;

// Results of a send by id (a successful send returns what the action returned).
constexpr int kEnvioSemConexao = -1;        // id 0 or less: nothing to send on
constexpr int kEnvioConexaoEncerrada = -2;  // the connection has ended (or never existed)

class RegistroConexoesPdv {
 public:
  RegistroConexoesPdv() = default;
  RegistroConexoesPdv(const RegistroConexoesPdv&) = delete;
  RegistroConexoesPdv& operator=(const RegistroConexoesPdv&) = delete;

  // Registers an accepted socket; returns its new id.
  IdConexao Registra(int socket);

  // The owner, when the connection ends: the id is forgotten (later sends by it fail),
  // a send in progress is woken by a shutdown and waited for, then the socket is closed
  // (FechaSocket). Nothing for an unknown id.
  void FechaConexao(IdConexao id);

  // Runs `acao` with the connection's socket under its send lock and returns its
  // result; kEnvioSemConexao / kEnvioConexaoEncerrada without running it.
  int ExecutaEnvio(IdConexao id, const std::function<int(int socket)>& acao);

  // Any thread: shuts the connection down so that its owner ends it. false for an
  // unknown id.
  bool Encerra(IdConexao id);
  void EncerraTodas();

  bool Existe(IdConexao id) const;
  size_t Quantidade() const;

 private:
  struct Conexao {
    int socket;
    std::mutex envio;     // held for a whole frame
    bool fechada = false;  // set under `envio` before the descriptor is closed
  };

  mutable std::mutex mutex_;  // the map; never held while waiting on `envio`
  std::map<IdConexao, std::shared_ptr<Conexao>> conexoes_;
  IdConexao proximo_ = 1;
};
