#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "io/crunobytes.h"
#include "io/crunoclassregistry.h"
#include "io/crunoerrors.h"
#include "io/crunoitem.h"

class CRUNOByteSink;
class CRUNOByteSource;

// The catalogue's object archive: strings, counts and element records in the byte-exact
// format of catalogue files, stored to a sink or loaded from a source.
class CRUNOArchive final {
  // Bytes go to the sink and come from the source in blocks of this size: a catalogue of
  // 40 MB is then some forty writes rather than ten thousand.
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

 public:
  // Deepest nesting of artists below the root that a catalogue may have.
  static constexpr int kMaxArtistDepth = 1024;
  // Elements and class records are numbered from 1; an archive holds fewer than this many.
  static constexpr std::uint32_t kMaxIndex = 0x3FFFFFFE;

  // Where an archive stands in the numbering of a file: the next index, the class records
  // met so far, the last class reference read and the depth of artist nesting. An archive
  // given the state that another one had at some byte of a file reads or writes on from
  // that byte exactly as the other would have, which lets parts of one file be stored or
  // loaded by several archives at once.
  struct State {
    std::uint32_t counter = 1;
    // Storing: kind -> index of its class record, 0 while none is written.
    std::uint32_t classIndex[CRUNOItem::KIND_LIMIT] = {};
    // Loading: the class records read so far as (index, registered class), in increasing
    // index order.
    std::vector<std::pair<std::uint32_t, const CRUNOClassRegistry::Entry*>> classes;
    std::uint16_t lastTag = 0;
    const CRUNOClassRegistry::Entry* lastType = nullptr;
    int depth = 0;
  };

  explicit CRUNOArchive(CRUNOByteSink& sink);
  explicit CRUNOArchive(CRUNOByteSource& source);
  CRUNOArchive(const CRUNOArchive&) = delete;
  CRUNOArchive& operator=(const CRUNOArchive&) = delete;
  ~CRUNOArchive();

  bool IsStoring() const { return m_pSink != nullptr; }
  bool IsLoading() const { return m_pSource != nullptr; }

  void WriteString(std::string_view text) {
    // A short string with room for it in the buffer: its length byte and bytes in place.
    const std::size_t n = text.size();
    if (n < 0xFF && n < m_nCapacity - m_nPos) {
      char* out = m_buffer.get() + m_nPos;
      *out = static_cast<char>(n);
      RUNOCopyBytes(out + 1, text.data(), n);
      m_nPos += n + 1;
    } else {
      WriteStringSlow(text);
    }
  }

  std::string ReadString();
  // Reads a string into `text`, reusing its storage.
  void ReadString(std::string& text);
  // Reads past `count` strings in a row without keeping them.
  void SkipStrings(std::size_t count);
  // Reads past `count` elements of `kind` in a row whose bodies are `fields` strings each,
  // numbering them, as ReadTag and SkipStrings one after the other would.
  void SkipElements(std::int32_t kind, std::size_t count, std::size_t fields);
  // Reads a record's N strings in a row. A view points into the archive's buffer, or into
  // `scratch` for a long string or one that crosses the end of the buffer; the views are
  // valid until the archive reads on. With the record's worst case for short strings
  // buffered, the strings are read with one bounds check for all of them.
  template <std::size_t N>
  void ReadStrings(std::string_view (&views)[N], std::string (&scratch)[N]) {
    ReadStrings(views, scratch, N);
  }
  void ReadStrings(std::string_view* views, std::string* scratch, std::size_t count);
  void WriteCount(std::size_t count);
  std::size_t ReadCount();

  // Writes the element's tag (new class record or class reference), numbers it, then its body.
  void WriteObject(const CRUNOItem& item);
  // What WriteObject writes in front of the record's body: its class (a new class record the
  // first time) and its index. The caller then stores the body itself.
  void WriteObjectHeader(const CRUNOItem& item);
  // Reads a tag that must name a registered class of `expectedKind`, creates the record
  // through the class's registered factory and reads its body.
  std::unique_ptr<CRUNOItem> ReadObject(std::int32_t expectedKind);
  // The same for a record class T with its kind as T::kKind.
  template <class T>
  std::unique_ptr<T> ReadObjectAs() {
    std::unique_ptr<CRUNOItem> item = ReadObject(T::kKind);
    return std::unique_ptr<T>(static_cast<T*>(item.release()));
  }
  // Reads a tag that must name a registered class of the record's kind, then the body into
  // `item`, a record the caller has already made (a track in its disc's block).
  void ReadObjectInto(CRUNOItem& item);
  // Reads an element's tag as ReadObject does, numbering it, and returns its class; the
  // body is left to the caller (who may read past it).
  const CRUNOClassRegistry::Entry* ReadTag(std::int32_t expectedKind) { return ReadClass(expectedKind); }

  State GetState() const;
  void SetState(const State& state);
  // Counts `count` indices taken by elements that other archives stored into this one's
  // file; running past the limit is the error that numbering them here would have given.
  void TakeIndices(std::uint64_t count);

  // Writes out what is buffered. Storing archives must be flushed before they are dropped.
  void Flush();

  // Counts one more level of artist nesting while it lives; too deep is a format error.
  class DepthGuard {
   public:
    explicit DepthGuard(CRUNOArchive& ar);
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    ~DepthGuard() { --m_ar.m_state.depth; }

   private:
    CRUNOArchive& m_ar;
  };

 private:
  void WriteBytes(const void* data, std::size_t size) {
    if (size <= m_nCapacity - m_nPos) {
      std::memcpy(m_buffer.get() + m_nPos, data, size);
      m_nPos += size;
    } else {
      WriteBytesSlow(data, size);
    }
  }
  void WriteBytesSlow(const void* data, std::size_t size);
  void WriteStringSlow(std::string_view text);
  void WriteByte(std::uint8_t v) { WriteBytes(&v, 1); }
  void WriteWord(std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8)};
    WriteBytes(b, 2);
  }
  void WriteDword(std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                                static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    WriteBytes(b, 4);
  }
  void ReadBytes(void* data, std::size_t size) {
    if (size <= m_nFill - m_nPos) {
      std::memcpy(data, m_buffer.get() + m_nPos, size);
      m_nPos += size;
    } else {
      ReadBytesSlow(data, size);
    }
  }
  void ReadBytesSlow(void* data, std::size_t size);
  void SkipBytes(std::uint64_t size);
  // The length of the string that follows in bytes, its prefix read.
  std::uint64_t ReadStringLength(bool& wide);
  // Moves the unread bytes to the front of the buffer and tops it up from the source, so at
  // least `size` bytes are buffered unless the source ends first.
  void Prefetch(std::size_t size);
  const CRUNOClassRegistry::Entry* ReadClass(std::int32_t expectedKind);
  std::uint8_t ReadByte() {
    std::uint8_t v;
    ReadBytes(&v, 1);
    return v;
  }
  std::uint16_t ReadWord() {
    unsigned char b[2];
    ReadBytes(b, 2);
    return static_cast<std::uint16_t>(b[0] | (b[1] << 8));
  }
  std::uint32_t ReadDword() {
    unsigned char b[4];
    ReadBytes(b, 4);
    return static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
           (static_cast<std::uint32_t>(b[2]) << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
  }

 public:
  // Bytes still to be read: the buffered ones and what the source still holds.
  std::uint64_t Available() const;

 private:
  std::uint32_t NextIndex();

  CRUNOByteSink* m_pSink = nullptr;
  CRUNOByteSource* m_pSource = nullptr;
  std::unique_ptr<char[]> m_buffer;
  std::size_t m_nCapacity;  // size of the buffer
  std::size_t m_nPos = 0;   // next byte of the buffer
  std::size_t m_nFill = 0;  // bytes in the buffer (loading)
  // The numbering, the class records and the nesting depth; the last class reference
  // (loading) lets the next element of the same class be known without a search.
  State m_state;
};
