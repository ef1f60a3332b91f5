#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Copies `n` bytes between buffers that do not overlap. Catalogue texts are mostly a few
// bytes long, where a call to memcpy costs more than the copy: up to 16 bytes are moved as
// two fixed-size words that may overlap each other, inside both ranges.
inline void RUNOCopyBytes(char* dst, const char* src, std::size_t n) {
  if (n >= 8 && n <= 16) {
    std::uint64_t head, tail;
    std::memcpy(&head, src, 8);
    std::memcpy(&tail, src + n - 8, 8);
    std::memcpy(dst, &head, 8);
    std::memcpy(dst + n - 8, &tail, 8);
  } else if (n >= 4 && n < 8) {
    std::uint32_t head, tail;
    std::memcpy(&head, src, 4);
    std::memcpy(&tail, src + n - 4, 4);
    std::memcpy(dst, &head, 4);
    std::memcpy(dst + n - 4, &tail, 4);
  } else if (n < 4) {
    for (std::size_t i = 0; i < n; ++i) dst[i] = src[i];
  } else {
    std::memcpy(dst, src, n);
  }
}
