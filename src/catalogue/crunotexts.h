#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "io/crunobytes.h"

// A fixed number of byte strings kept back to back in one buffer, with their lengths in
// front. Short texts live inside the object; longer ones in one heap block whose address is
// kept in the same bytes. With 16 inline bytes or more the object needs only the alignment
// of its lengths, so it packs right after a record's header: a track (vtable, kind, three
// texts with 40 bytes inline) takes 64 bytes and, for nearly every track, no allocation at
// all. The address is kept at the first pointer-aligned place of the inline bytes, where a
// leak checker that scans memory for pointers finds it.
template <std::size_t N, std::size_t Inline = 32>
class CRUNOTexts final {
  static_assert(Inline >= sizeof(char*), "the inline bytes also hold the heap block's address");
  static constexpr std::size_t kBytesAlign = Inline < 2 * sizeof(char*) ? alignof(char*) : 1;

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

  // The first M fields (every field by default) at once, in order.
  template <std::size_t M>
  void GetAll(std::string_view (&parts)[M]) const {
    static_assert(M <= N);
    const char* bytes = Bytes();
    for (std::size_t i = 0; i < M; ++i) {
      parts[i] = std::string_view(bytes, m_nLength[i]);
      bytes += m_nLength[i];
    }
  }

  void Set(std::size_t field, std::string_view text) {
    std::string_view parts[N];
    for (std::size_t i = 0; i < N; ++i) parts[i] = i == field ? text : Get(i);
    SetAll(parts);
  }

  // Replaces the first M fields at once, keeping the others: one packing of the bytes, at
  // most one allocation. The parts may point into the texts' own bytes.
  template <std::size_t M>
  void SetAll(const std::string_view (&first)[M]) {
    static_assert(M <= N);
    std::string_view parts[N];
    for (std::size_t i = 0; i < M; ++i) parts[i] = first[i];
    if constexpr (M < N) {
      const char* bytes = Bytes();
      for (std::size_t i = 0; i < N; ++i) {
        if (i >= M) parts[i] = std::string_view(bytes, m_nLength[i]);
        bytes += m_nLength[i];
      }
    }
    std::size_t total = 0;
    for (std::size_t i = 0; i < N; ++i) total += parts[i].size();
    // The new bytes are put together before the old ones go.
    char* heap = total > Inline ? new char[total] : nullptr;
    char small[Inline] = {};
    char* out = heap ? heap : small;
    for (std::size_t i = 0; i < N; ++i) {
      RUNOCopyBytes(out, parts[i].data(), parts[i].size());
      out += parts[i].size();
    }
    Release();
    for (std::size_t i = 0; i < N; ++i) m_nLength[i] = static_cast<std::uint32_t>(parts[i].size());
    if (heap)
      SetHeap(heap);
    else
      std::memcpy(m_bytes, small, Inline);
  }
  template <std::size_t M>
  void SetAll(const std::string (&parts)[M]) {
    std::string_view views[M];
    for (std::size_t i = 0; i < M; ++i) views[i] = parts[i];
    SetAll(views);
  }

 private:
  std::size_t Total() const {
    std::size_t total = 0;
    for (std::size_t i = 0; i < N; ++i) total += m_nLength[i];
    return total;
  }
  bool OnHeap() const { return Total() > Inline; }
  // Where the heap block's address is kept: aligned, and inside m_bytes either because
  // m_bytes is aligned itself or because it has room for the padding.
  std::size_t Slot() const {
    const auto at = reinterpret_cast<std::uintptr_t>(m_bytes);
    return static_cast<std::size_t>((alignof(char*) - at % alignof(char*)) % alignof(char*));
  }
  char* Heap() const {
    char* heap;
    std::memcpy(&heap, m_bytes + Slot(), sizeof heap);
    return heap;
  }
  void SetHeap(char* heap) { std::memcpy(m_bytes + Slot(), &heap, sizeof heap); }
  const char* Bytes() const { return OnHeap() ? Heap() : m_bytes; }
  void Release() {
    if (OnHeap()) delete[] Heap();
    for (auto& n : m_nLength) n = 0;
  }
  void CopyIn(const CRUNOTexts& other) {
    std::memcpy(m_nLength, other.m_nLength, sizeof m_nLength);
    const std::size_t total = Total();
    if (total > Inline) {
      char* heap = new char[total];
      std::memcpy(heap, other.Heap(), total);
      SetHeap(heap);
    } else {
      std::memcpy(m_bytes, other.m_bytes, Inline);
    }
  }

  void MoveIn(CRUNOTexts& other) noexcept {
    std::memcpy(m_nLength, other.m_nLength, sizeof m_nLength);
    // The two objects may lie differently against pointer alignment, so the heap block's
    // address goes from slot to slot.
    if (OnHeap())
      SetHeap(other.Heap());
    else
      std::memcpy(m_bytes, other.m_bytes, Inline);
    // The heap block, if any, is ours now; the other holds empty inline texts.
    for (auto& n : other.m_nLength) n = 0;
    std::memset(other.m_bytes, 0, Inline);
  }

  std::uint32_t m_nLength[N] = {};
  alignas(kBytesAlign) char m_bytes[Inline] = {};
};
