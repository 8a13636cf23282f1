// The CRC-32 that guards the journal: the checksum of gzip and zlib
// (reflected polynomial 0xEDB88320), whichever library computes it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zentharo {

// Continues the CRC-32 `crc` (0 to begin) over `length` bytes at `bytes`.
// The same bytes give the same value in every build.
std::uint32_t Crc32(std::uint32_t crc, const void* bytes, std::size_t length);

}  // namespace zentharo
