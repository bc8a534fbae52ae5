// Track data inside a message (magnetic track 2 "<card>=<expiry><service><discretionary>"
// and track 1 "B<card>^<name>^<expiry><service><discretionary>"), found wherever it sits
// in a buffer: the one routine both the audit writer's type-'3' records and the terminal
// manager's audit copies use.
#pragma once
#include <cstdint>
#include <span>

// Masks every track in place: of the card number the digits between the first 6 and the
// last 4 become '*' (and the 6 characters from 10 to 5 before the separator, whatever
// they are); after the expiry and service code the discretionary data becomes '*' (track
// 2) or '@' then '*' (track 1); the middle half of a track-1 name becomes 'n'.
void MascaraTrilhas(std::span<uint8_t> b);
