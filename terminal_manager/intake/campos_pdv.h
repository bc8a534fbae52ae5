// The NUL-separated data fields of a current-header request, as the local answers read
// them: only the bytes the header's data length names and the message holds.
#pragma once
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The fields in order; each without its NUL; a last field without a NUL counts.
std::vector<std::span<const uint8_t>> CamposDadosPdv(std::span<const uint8_t> msg);

// Field `n` (from 1) as text; empty when the data holds fewer fields.
std::string CampoPdv(const std::vector<std::span<const uint8_t>>& campos, size_t n);
