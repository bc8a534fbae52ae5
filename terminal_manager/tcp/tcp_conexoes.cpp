#include "terminal_manager/tcp/tcp_conexoes.h"

#include <sys/socket.h>

#include "terminal_manager/tcp/tcp_socket.h"

IdConexao RegistroConexoesPdv::Registra(int socket) {
  auto c = std::make_shared<Conexao>();
  c->socket = socket;
  std::lock_guard<std::mutex> guarda(mutex_);
  IdConexao id = proximo_++;
  conexoes_.emplace(id, std::move(c));
  return id;
}

void RegistroConexoesPdv::FechaConexao(IdConexao id) {
  std::shared_ptr<Conexao> c;
  {
    std::lock_guard<std::mutex> guarda(mutex_);
    auto it = conexoes_.find(id);
    if (it == conexoes_.end()) return;
    c = std::move(it->second);
    conexoes_.erase(it);
  }
  // A sender blocked on this socket returns at once after the shutdown; the descriptor
  // is closed only once no send can be using it.
  shutdown(c->socket, SHUT_RDWR);
  {
    std::lock_guard<std::mutex> envio(c->envio);
    c->fechada = true;
  }
  FechaSocket(c->socket);
}

int RegistroConexoesPdv::ExecutaEnvio(IdConexao id, const std::function<int(int)>& acao) {
  if (id <= 0) return kEnvioSemConexao;
  std::shared_ptr<Conexao> c;
  {
    std::lock_guard<std::mutex> guarda(mutex_);
    auto it = conexoes_.find(id);
    if (it == conexoes_.end()) return kEnvioConexaoEncerrada;
    c = it->second;
  }
  std::lock_guard<std::mutex> envio(c->envio);
  if (c->fechada) return kEnvioConexaoEncerrada;
  return acao(c->socket);
}

bool RegistroConexoesPdv::Encerra(IdConexao id) {
  // Under the map lock: a registered descriptor is still open (the owner forgets the id
  // before it closes), so this never touches a reused descriptor.
  std::lock_guard<std::mutex> guarda(mutex_);
  auto it = conexoes_.find(id);
  if (it == conexoes_.end()) return false;
  shutdown(it->second->socket, SHUT_RDWR);
  return true;
}

void RegistroConexoesPdv::EncerraTodas() {
  std::lock_guard<std::mutex> guarda(mutex_);
  for (auto& [id, c] : conexoes_) shutdown(c->socket, SHUT_RDWR);
}

bool RegistroConexoesPdv::Existe(IdConexao id) const {
  std::lock_guard<std::mutex> guarda(mutex_);
  return conexoes_.count(id) != 0;
}

size_t RegistroConexoesPdv::Quantidade() const {
  std::lock_guard<std::mutex> guarda(mutex_);
  return conexoes_.size();
}
