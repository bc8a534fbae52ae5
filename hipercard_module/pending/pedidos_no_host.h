// The requests that went to the host and still wait for its answer, kept on disk so that
// a module killed in the middle knows, at its next start, which of the records it left in
// state 1 the host may have approved. Such a record is undone towards the host (0420)
// as well as in the log; a record in state 1 with no line here never reached the host
// (the pending table was full, or the module died before the send) and needs no 0420.
//
// One line per request, "<company(8)><MMDD><NSU(6)>\n", appended just before the
// request's frame is written: a module killed while it writes the frame may thus send an
// 0420 the host has nothing to match it with (which undoes nothing), but never leaves a
// sale the host saw without one. The file is rewritten from the pending table once it has
// grown (the requests answered or expired meanwhile no longer count) and emptied at the
// start-up once the interrupted records are undone.
//
// File: "\zelto\tmp\PedidosHost.<module in base 36>", mode 0600. Everything here runs
// under the module mutex.
#pragma once
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct ChavePedidoHost {
  std::string empresa;  // 8 characters
  std::string mmdd;     // 4 digits
  std::string nsu;      // 6 digits
  auto operator<=>(const ChavePedidoHost&) const = default;
};

class PedidosNoHost {
 public:
  // Appends after this many lines rewrite the file from the pending requests.
  static constexpr size_t kLinhasAteReescrita = 1024;

  explicit PedidosNoHost(uint16_t numeroModulo = 51) : numeroModulo_(numeroModulo) {}

  // The file of this module (resolved under the product root at each call).
  std::string Caminho() const;
  // Appends one line. False when it could not be written (the caller names the request
  // to the operator: after a crash it would get no 0420).
  [[nodiscard]] bool Registra(const ChavePedidoHost& chave);
  // The lines of the file; malformed ones are skipped. Empty when there is no file.
  std::set<ChavePedidoHost> Le() const;
  // Replaces the file by `chaves` (written aside and renamed over it). False on error.
  bool Reescreve(const std::vector<ChavePedidoHost>& chaves);
  // True when enough lines were appended since the last rewrite.
  bool DeveReescrever() const { return linhas_ >= kLinhasAteReescrita; }

 private:
  uint16_t numeroModulo_;
  size_t linhas_ = 0;
};
