/*
 * Passes the CRC-32 to the library chosen at build time, libdeflate when both macros are defined.
 */
#include "core/checksum.h"

#include <limits>

#if defined(ZENTHARO_CRC32_LIBDEFLATE)
#include <libdeflate.h>
#elif defined(ZENTHARO_CRC32_ZLIB)
#include <zlib.h>
#else
#error "build with ZENTHARO_CRC32_LIBDEFLATE or ZENTHARO_CRC32_ZLIB"
#endif

namespace zentharo {

std::uint32_t Crc32(std::uint32_t crc, const void* bytes, std::size_t length) {
#if defined(ZENTHARO_CRC32_LIBDEFLATE)
  return ::libdeflate_crc32(crc, bytes, length);
#else
  // zlib takes a length of at most UINT_MAX bytes at once.
  const auto* at = static_cast<const unsigned char*>(bytes);
  uLong value = crc;
  while (length > 0) {
    // A length of UINT_MAX + 5 goes as UINT_MAX, then 5; a bare cast would keep only 4.
    const auto take = static_cast<uInt>(
        length < std::numeric_limits<uInt>::max() ? length : std::numeric_limits<uInt>::max());
    value = ::crc32(value, at, take);
    at += take;
    length -= take;
  }
  // uLong may have 64 bits, but a CRC-32 fills only the low 32.
  return static_cast<std::uint32_t>(value);
#endif
}

}  // namespace zentharo
