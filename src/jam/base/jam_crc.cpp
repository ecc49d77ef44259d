// The CRC-32 table, made at compile time.
#include "jam/base/jam_crc.h"

#include <array>

namespace {

constexpr std::array<uint32_t, 256> MakeCrcTable() {
  std::array<uint32_t, 256> t{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    // Entry 128 shifts down to 1 in seven steps, and the eighth turns it into EDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    t[n] = c;
  }
  return t;
}
constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

}  // namespace

uint32_t JamCrc32(std::string_view text) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : text) {
    uint8_t c = static_cast<uint8_t>(ch);
    // Only A to Z change; bytes from 128 up go in as they are, whatever the locale, so the value
    // stays the same everywhere.
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
    crc = kCrcTable[(crc ^ c) & 0xFF] ^ (crc >> 8);
  }
  return crc;
}
