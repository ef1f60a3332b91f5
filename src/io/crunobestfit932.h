#pragma once

#include <cstddef>
#include <cstdint>

namespace RUNOCodec {

// Records of Windows' best-fit table for code page 932, as runs: `count` consecutive
// characters from `codePoint` written as consecutive codes from `code` (a code is a byte
// below 0x100, or lead * 256 + trail).
struct BestFitRun {
  std::uint16_t codePoint;
  std::uint16_t code;
  std::uint16_t count;
};
// Sorted by code point; the characters above U+007F only.
extern const BestFitRun kBestFit932[];
extern const std::size_t kBestFit932Count;

}  // namespace RUNOCodec
