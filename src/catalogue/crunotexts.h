#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// A fixed number of byte strings kept back to back in one buffer, with their lengths in
// front. Short texts live inside the object; longer ones in one heap block. A catalogue
// holds more than a million tracks, so a track is one allocation instead of four.
template <std::size_t N, std::size_t Inline = 32>
class CRUNOTexts final {
 public:
  CRUNOTexts() = default;
  CRUNOTexts(const CRUNOTexts& other) { CopyIn(other); }
  CRUNOTexts& operator=(const CRUNOTexts& other) {
    if (this != &other) {
      Release();
      CopyIn(other);
    }
    return *this;
  }
  // A move takes over the other's bytes; the other is left holding empty texts.
  CRUNOTexts(CRUNOTexts&& other) noexcept { MoveIn(other); }
  CRUNOTexts& operator=(CRUNOTexts&& other) noexcept {
    if (this != &other) {
      Release();
      MoveIn(other);
    }
    return *this;
  }
  ~CRUNOTexts() { Release(); }

  std::string_view Get(std::size_t field) const {
    std::size_t offset = 0;
    for (std::size_t i = 0; i < field; ++i) offset += m_nLength[i];
    return {Bytes() + offset, m_nLength[field]};
  }

  void Set(std::size_t field, std::string_view text) {
    std::uint32_t lengths[N];
    std::size_t total = 0;
    for (std::size_t i = 0; i < N; ++i) {
      lengths[i] = static_cast<std::uint32_t>(i == field ? text.size() : m_nLength[i]);
      total += lengths[i];
    }
    // The new bytes are put together before the old ones go: `text` may point into them.
    char* heap = total > Inline ? new char[total] : nullptr;
    char small[Inline];
    char* out = heap ? heap : small;
    for (std::size_t i = 0; i < N; ++i) {
      const std::string_view part = i == field ? text : Get(i);
      if (!part.empty()) std::memcpy(out, part.data(), part.size());
      out += part.size();
    }
    Release();
    std::memcpy(m_nLength, lengths, sizeof lengths);
    if (heap)
      m_pHeap = heap;
    else
      std::memcpy(m_inline, small, total);
  }

  // Replaces every field at once.
  void SetAll(const std::string (&parts)[N]) {
    std::size_t total = 0;
    for (std::size_t i = 0; i < N; ++i) total += parts[i].size();
    char* heap = total > Inline ? new char[total] : nullptr;
    Release();
    char* out = heap ? heap : m_inline;
    for (std::size_t i = 0; i < N; ++i) {
      m_nLength[i] = static_cast<std::uint32_t>(parts[i].size());
      if (!parts[i].empty()) std::memcpy(out, parts[i].data(), parts[i].size());
      out += parts[i].size();
    }
    if (heap) m_pHeap = heap;
  }

 private:
  std::size_t Total() const {
    std::size_t total = 0;
    for (std::size_t i = 0; i < N; ++i) total += m_nLength[i];
    return total;
  }
  bool OnHeap() const { return Total() > Inline; }
  const char* Bytes() const { return OnHeap() ? m_pHeap : m_inline; }
  void Release() {
    if (OnHeap()) delete[] m_pHeap;
    for (auto& n : m_nLength) n = 0;
  }
  void CopyIn(const CRUNOTexts& other) {
    std::memcpy(m_nLength, other.m_nLength, sizeof m_nLength);
    const std::size_t total = Total();
    if (total > Inline) {
      m_pHeap = new char[total];
      std::memcpy(m_pHeap, other.m_pHeap, total);
    } else {
      std::memcpy(m_inline, other.m_inline, Inline);
    }
  }

  void MoveIn(CRUNOTexts& other) noexcept {
    std::memcpy(m_nLength, other.m_nLength, sizeof m_nLength);
    if (OnHeap()) {
      m_pHeap = other.m_pHeap;
      // The heap block is ours now; the other holds empty inline texts.
      for (auto& n : other.m_nLength) n = 0;
      std::memset(other.m_inline, 0, Inline);
    } else {
      std::memcpy(m_inline, other.m_inline, Inline);
      other.Release();
    }
  }

  std::uint32_t m_nLength[N] = {};
  union {
    char m_inline[Inline] = {};
    char* m_pHeap;
  };
};
