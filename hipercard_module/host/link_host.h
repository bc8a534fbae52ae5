// The host link: the module's only way to the card network, which lies outside the
// system. Production writes and reads frame files (quadros_host.h); tests stand in for
// the host's side.
//
// EnviaHost runs under the module mutex; RecebeHost on RxHost without it. Neither may
// request the module mutex.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

class LinkHost {
 public:
  virtual ~LinkHost() = default;
  virtual void InicializaLinkHost(uint16_t numeroModulo) = 0;
  // envia_host: type 0 (an answer is expected) or 1, the 8-character identifier and the
  // payload. 0 when the frame was written; otherwise the link's failure code, which the
  // link has already reported. A request then simply ends by its time-out; the advices
  // that nothing would repeat (0202, 0420) name their transaction to the operator.
  [[nodiscard]]
  virtual int EnviaHost(uint8_t tipo, std::string_view identificador,
                        std::span<const uint8_t> payload) = 0;
  // Waits for the next host frame and copies its payload into `buffer`; the payload
  // length, or 0 when nothing was received (the caller calls again). Runs without the
  // module mutex.
  virtual size_t RecebeHost(std::span<uint8_t> buffer) = 0;
};
