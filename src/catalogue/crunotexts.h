#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

// A fixed number of byte strings kept in one heap block: N lengths, then the bytes of
// every string back to back. A catalogue holds more than a million tracks, so the
// records keep their texts this way instead of in N separate std::string members.
template <std::size_t N>
class CRUNOTexts final {
 public:
  CRUNOTexts() = default;
  CRUNOTexts(const CRUNOTexts& other) { *this = other; }
  CRUNOTexts& operator=(const CRUNOTexts& other) {
    if (this != &other) {
      if (!other.m_pBlock) {
        m_pBlock.reset();
      } else {
        const std::size_t size = other.BlockSize();
        std::unique_ptr<char[]> block(new char[size]);
        std::memcpy(block.get(), other.m_pBlock.get(), size);
        m_pBlock = std::move(block);
      }
    }
    return *this;
  }

  std::string_view Get(std::size_t field) const {
    if (!m_pBlock) return {};
    const char* bytes = m_pBlock.get() + kHeader;
    for (std::size_t i = 0; i < field; ++i) bytes += Length(i);
    return {bytes, Length(field)};
  }

  void Set(std::size_t field, std::string_view text) {
    std::uint32_t lengths[N];
    std::size_t total = 0;
    for (std::size_t i = 0; i < N; ++i) {
      lengths[i] = static_cast<std::uint32_t>(i == field ? text.size() : Length(i));
      total += lengths[i];
    }
    if (total == 0) {
      m_pBlock.reset();
      return;
    }
    std::unique_ptr<char[]> block(new char[kHeader + total]);
    std::memcpy(block.get(), lengths, kHeader);
    char* out = block.get() + kHeader;
    for (std::size_t i = 0; i < N; ++i) {
      const std::string_view part = i == field ? text : Get(i);
      if (!part.empty()) std::memcpy(out, part.data(), part.size());
      out += part.size();
    }
    m_pBlock = std::move(block);
  }

 private:
  static constexpr std::size_t kHeader = N * sizeof(std::uint32_t);

  std::size_t Length(std::size_t field) const {
    if (!m_pBlock) return 0;
    std::uint32_t n;
    std::memcpy(&n, m_pBlock.get() + field * sizeof(std::uint32_t), sizeof n);
    return n;
  }
  std::size_t BlockSize() const {
    std::size_t total = kHeader;
    for (std::size_t i = 0; i < N; ++i) total += Length(i);
    return total;
  }

  std::unique_ptr<char[]> m_pBlock;
};
