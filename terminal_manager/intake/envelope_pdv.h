// The envelope of terminal messages (basico/envelope.h): taken off on the way in, the
// terminal's reply mode noted in its session, and put back on the way out.
#pragma once
#include <cstdint>
#include <vector>

// The plain message at the start of `msg` (the vector cut to it) and its length, or 0 or
// less for a damaged envelope. A message below 30 bytes is never enveloped: it is taken
// as it came, with the plain reply mode.
[[nodiscard]]
int RetiraEnvelopePdv(std::vector<uint8_t>& msg, int32_t& modoResposta);

// The reply in the terminal's form; the vector grows by the prefix (11 or 13 bytes). A
// reply that cannot be put in that form is left as it is: that only happens past
// kTamMaximoEnvelope, far beyond what a frame carries, and the send refuses such a
// message, so it never goes out plain to a terminal that expects an envelope.
void AplicaEnvelopePdv(std::vector<uint8_t>& msg, int32_t modoResposta);
