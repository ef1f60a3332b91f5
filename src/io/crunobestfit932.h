#pragma once

#include <cstddef>
#include <cstdint>

namespace RUNOCodec {

// One record of Windows' best-fit table for code page 932: the code written for a
// character (a byte below 0x100, or lead * 256 + trail).
struct BestFitEntry {
  std::uint16_t codePoint;
  std::uint16_t code;
};
// Sorted by code point.
extern const BestFitEntry kBestFit932[];
extern const std::size_t kBestFit932Count;

}  // namespace RUNOCodec
