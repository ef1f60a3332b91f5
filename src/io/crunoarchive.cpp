/*
 * Turns element records into catalogue bytes and back through one block buffer, which storing
 * empties into the sink and loading refills from the source. Storing and loading number class
 * records and elements in the same order, since a class reference is nothing but such a number; a
 * step that skips or adds an index makes later references name the wrong record. Short strings and
 * repeated classes take quick paths inside the buffer, and whatever does not fit them falls back
 * to slower byte-wise reading with the same result. Malformed input ends in CRUNOFormatError.
 */
#include "io/crunoarchive.h"

#include <algorithm>
#include <cstring>

#include "io/crunobytestream.h"
#include "io/crunocodec.h"

namespace {

// The word in front of an element: 0xFFFF begins a new class record, 0x8000 plus an index names an
// earlier one, and 0x7FFF says that a dword with its top bit set carries the index.
constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint16_t kBigClassTag = 0x7FFF;
constexpr std::uint32_t kBigClassFlag = 0x80000000;
constexpr std::uint16_t kSchema = 1;
constexpr std::size_t kMaxClassName = 64;

// Room for 32 short strings at their worst case (32 * 256 = 8192), however little the source
// holds.
constexpr std::size_t kMinBuffer = 8192;

}  // namespace

CRUNOArchive::CRUNOArchive(CRUNOByteSink& sink)
    : m_pSink(&sink), m_buffer(new char[kBufferSize]), m_nCapacity(kBufferSize) {}

// A small source gets a buffer of its own size; a large one the full block.
CRUNOArchive::CRUNOArchive(CRUNOByteSource& source)
    : m_pSource(&source),
      m_nCapacity(static_cast<std::size_t>(std::clamp<std::uint64_t>(source.Remaining(), kMinBuffer, kBufferSize))) {
  // Allocated here and not in the initializer list: m_buffer is declared before m_nCapacity, so
  // there the capacity would not be set yet.
  m_buffer.reset(new char[m_nCapacity]);
}

CRUNOArchive::~CRUNOArchive() = default;

CRUNOArchive::DepthGuard::DepthGuard(CRUNOArchive& ar) : m_ar(ar) {
  // A constructor that throws gets no destructor call, so the count is taken back here before the
  // throw. Level 1024 still passes, 1025 fails.
  if (++m_ar.m_state.depth > kMaxArtistDepth) {
    --m_ar.m_state.depth;
    throw CRUNOFormatError("artists are nested too deeply");
  }
}

// ---- storing

void CRUNOArchive::WriteBytesSlow(const void* data, std::size_t size) {
  const char* bytes = static_cast<const char*>(data);
  while (size > 0) {
    // Flushes only a full buffer, so data larger than the free space is split and the sink gets
    // whole blocks.
    if (m_nPos == m_nCapacity) Flush();
    const std::size_t n = std::min(size, m_nCapacity - m_nPos);
    std::memcpy(m_buffer.get() + m_nPos, bytes, n);
    m_nPos += n;
    bytes += n;
    size -= n;
  }
}

// Does nothing for a loading archive. The position goes back to 0 only after the sink has taken
// the bytes.
void CRUNOArchive::Flush() {
  if (m_pSink && m_nPos > 0) {
    m_pSink->Write(m_buffer.get(), m_nPos);
    m_nPos = 0;
  }
}

// The length prefix grows with the text: 254 is FE, 255 is FF FF 00, and 65534 is FF FF FF
// followed by a dword. The word 0xFFFE is kept out of the middle form because ReadStringLength
// takes it as the mark of a wide string.
void CRUNOArchive::WriteStringSlow(std::string_view text) {
  const std::size_t n = text.size();
  if (n < 0xFF) {
    WriteByte(static_cast<std::uint8_t>(n));
  } else if (n < 0xFFFE) {
    WriteByte(0xFF);
    WriteWord(static_cast<std::uint16_t>(n));
  } else {
    WriteByte(0xFF);
    WriteWord(0xFFFF);
    WriteDword(static_cast<std::uint32_t>(n));
  }
  WriteBytes(text.data(), n);
}

// 65534 still fits the word; 65535 needs the dword, as 0xFFFF is the mark for the long form.
void CRUNOArchive::WriteCount(std::size_t count) {
  if (count < 0xFFFF) {
    WriteWord(static_cast<std::uint16_t>(count));
  } else {
    WriteWord(0xFFFF);
    WriteDword(static_cast<std::uint32_t>(count));
  }
}

namespace {
const char* const kTooManyObjects = "too many objects in one archive";
}

// Gives out the current number and moves on; the highest one handed out is kMaxIndex - 1.
std::uint32_t CRUNOArchive::NextIndex() {
  if (m_state.counter >= kMaxIndex) throw CRUNOFormatError(kTooManyObjects);
  return m_state.counter++;
}

void CRUNOArchive::TakeIndices(std::uint64_t count) {
  // NextIndex taking `count` more would fail on the one that reaches kMaxIndex.
  if (count > kMaxIndex - m_state.counter) throw CRUNOFormatError(kTooManyObjects);
  // The check above also makes the narrowing to 32 bits lossless.
  m_state.counter += static_cast<std::uint32_t>(count);
}

void CRUNOArchive::WriteObject(const CRUNOItem& item) {
  WriteObjectHeader(item);
  item.Store(*this);
}

void CRUNOArchive::WriteObjectHeader(const CRUNOItem& item) {
  const std::int32_t kind = item.GetKind();
  // The kind indexes m_state.classIndex below, so it must lie within that array.
  if (kind <= 0 || kind >= CRUNOItem::KIND_LIMIT) throw CRUNOFormatError("a record has no valid kind");
  const std::uint32_t classIndex = m_state.classIndex[kind];
  // The first element of a kind brings its class record, which takes an index before the element
  // does. In a fresh archive the class is 1 and the element 2; the next element of that kind
  // writes 0x8001 and is 3.
  if (classIndex == 0) {
    const char* name = item.GetClassName();
    const std::size_t length = std::strlen(name);
    WriteWord(kNewClassTag);
    WriteWord(kSchema);
    WriteWord(static_cast<std::uint16_t>(length));
    WriteBytes(name, length);
    m_state.classIndex[kind] = NextIndex();
  } else if (classIndex < kBigClassTag) {
    WriteWord(static_cast<std::uint16_t>(kClassTag + classIndex));
  } else {
    // From index 0x7FFF on the short form is impossible: 0x8000 + 0x7FFF would be 0xFFFF, the tag
    // of a new class.
    WriteWord(kBigClassTag);
    WriteDword(kBigClassFlag + classIndex);
  }
  // The element's own index. Nothing refers to it, but later class indices count it.
  NextIndex();
}

// ---- loading

std::uint64_t CRUNOArchive::Available() const { return (m_nFill - m_nPos) + m_pSource->Remaining(); }

void CRUNOArchive::ReadBytesSlow(void* data, std::size_t size) {
  char* out = static_cast<char*>(data);
  while (size > 0) {
    if (m_nPos == m_nFill) {
      // A source may give less than asked, and the loop goes on; only a read of 0 bytes counts as
      // the end.
      m_nFill = m_pSource->Read(m_buffer.get(), m_nCapacity);
      m_nPos = 0;
      if (m_nFill == 0) throw CRUNOFormatError("the catalogue ends too early");
    }
    const std::size_t n = std::min(size, m_nFill - m_nPos);
    std::memcpy(out, m_buffer.get() + m_nPos, n);
    m_nPos += n;
    out += n;
    size -= n;
  }
}

std::string CRUNOArchive::ReadString() {
  std::string text;
  ReadString(text);
  return text;
}

// Returns bytes, not characters: FF FE FF 03 announces three 16-bit units, so the result is 6 and
// `wide` is set.
std::uint64_t CRUNOArchive::ReadStringLength(bool& wide) {
  wide = false;
  std::uint32_t n = ReadByte();
  if (n == 0xFF) {
    n = ReadWord();
    if (n == 0xFFFE) {
      // Wide form: a second length prefix counting 16-bit units follows.
      wide = true;
      n = ReadByte();
      if (n == 0xFF) {
        n = ReadWord();
        if (n == 0xFFFE) throw CRUNOFormatError("a wide string marker repeats");
        if (n == 0xFFFF) n = ReadDword();
      }
    } else if (n == 0xFFFF) {
      n = ReadDword();
    }
  }
  // Computed in 64 bits, since a dword count of units doubled can pass 32 bits. A length beyond
  // the remaining bytes is refused here, before a caller allocates for it; the source is asked
  // only when the buffer does not hold enough.
  const std::uint64_t bytes = wide ? std::uint64_t{n} * 2 : n;
  if (bytes > m_nFill - m_nPos && bytes > Available())
    throw CRUNOFormatError("a string runs past the end of the catalogue");
  return bytes;
}

void CRUNOArchive::ReadString(std::string& text) {
  bool wide;
  const std::uint64_t bytes = ReadStringLength(wide);
  text.resize(static_cast<std::size_t>(bytes));
  ReadBytes(text.data(), text.size());
  // Wide text is read as raw bytes first and then replaced by its CP932 form, so callers see one
  // encoding.
  if (wide) text = RUNOCodec::Utf16LeToCp932(text);
}

void CRUNOArchive::SkipBytes(std::uint64_t size) {
  while (size > 0) {
    if (m_nPos == m_nFill) {
      m_nFill = m_pSource->Read(m_buffer.get(), m_nCapacity);
      m_nPos = 0;
      if (m_nFill == 0) throw CRUNOFormatError("the catalogue ends too early");
    }
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_nFill - m_nPos));
    m_nPos += n;
    size -= n;
  }
}

void CRUNOArchive::SkipStrings(std::size_t count) {
  // As ReadStrings: with the worst case for short strings buffered, their lengths are
  // walked with one bounds check for all of them.
  const std::size_t worst = count * 0x100;
  if (m_nFill - m_nPos < worst) Prefetch(worst);
  if (m_nFill - m_nPos >= worst) {
    const char* p = m_buffer.get() + m_nPos;
    for (; count > 0; --count) {
      const unsigned char n = static_cast<unsigned char>(*p);
      // p stays on the FF prefix, so the loop below reads this string from its beginning.
      if (n == 0xFF) break;
      p += 1 + n;
    }
    m_nPos = static_cast<std::size_t>(p - m_buffer.get());
  }
  for (; count > 0; --count) {
    bool wide;
    SkipBytes(ReadStringLength(wide));
  }
}

// Callers check the fill again afterwards: the source may end, or the size may exceed the buffer.
// Views into the buffer do not survive the move.
void CRUNOArchive::Prefetch(std::size_t size) {
  const std::size_t left = m_nFill - m_nPos;
  if (left >= size || left == m_nCapacity) return;
  if (m_nPos > 0) {
    std::memmove(m_buffer.get(), m_buffer.get() + m_nPos, left);
    m_nPos = 0;
    m_nFill = left;
  }
  m_nFill += m_pSource->Read(m_buffer.get() + m_nFill, m_nCapacity - m_nFill);
}

void CRUNOArchive::ReadStrings(std::string_view* views, std::string* scratch, std::size_t count) {
  // A string with a one-byte length takes at most 255 bytes.
  const std::size_t worst = count * 0x100;
  if (m_nFill - m_nPos < worst) Prefetch(worst);
  std::size_t done = 0;
  if (m_nFill - m_nPos >= worst) {
    const char* p = m_buffer.get() + m_nPos;
    for (; done < count; ++done) {
      const unsigned char n = static_cast<unsigned char>(*p);
      // A long string ends the quick walk with p still on its prefix, for ReadString to read
      // whole.
      if (n == 0xFF) break;
      views[done] = std::string_view(p + 1, n);
      p += 1 + n;
    }
    m_nPos = static_cast<std::size_t>(p - m_buffer.get());
    if (done == count) return;
    // A long string follows. Reading it may refill the buffer, so the strings read so far
    // move to the scratch strings first.
    for (std::size_t i = 0; i < done; ++i) {
      scratch[i].assign(views[i]);
      views[i] = scratch[i];
    }
  }
  for (; done < count; ++done) {
    ReadString(scratch[done]);
    // The view is taken after the read, which may have moved the string's storage.
    views[done] = scratch[done];
  }
}

std::size_t CRUNOArchive::ReadCount() {
  std::uint32_t n = ReadWord();
  if (n == 0xFFFF) n = ReadDword();
  return n;
}

// Mirrors WriteObjectHeader: a new class record takes one index, then the element takes the next.
// Tags that refer to an element, and classes of another kind than expected, are errors.
const CRUNOClassRegistry::Entry* CRUNOArchive::ReadClass(std::int32_t expectedKind) {
  const std::uint16_t tag = ReadWord();
  // A reference that was good once stays good: class records are only ever added.
  if (m_state.lastType && tag == m_state.lastTag && m_state.lastType->kind == expectedKind) {
    NextIndex();
    return m_state.lastType;
  }
  const CRUNOClassRegistry::Entry* type = nullptr;
  if (tag == kNewClassTag) {
    const std::uint16_t schema = ReadWord();
    const std::uint16_t length = ReadWord();
    // Keeps the read within name, which has no terminator; the length bounds the view.
    if (length >= kMaxClassName) throw CRUNOFormatError("a class name is too long");
    char name[kMaxClassName];
    ReadBytes(name, length);
    type = CRUNOClassRegistry::Find(std::string_view(name, length));
    if (!type) throw CRUNOFormatError("an unknown class is named");
    if (schema != kSchema) throw CRUNOFormatError("a class has another schema");
    if (type->kind != expectedKind) throw CRUNOFormatError("an element is in the wrong list");
    // Indices only rise, so appending keeps the list sorted for the binary search below.
    m_state.classes.emplace_back(NextIndex(), type);
  } else {
    std::uint32_t classIndex;
    if (tag == kBigClassTag) {
      const std::uint32_t big = ReadDword();
      if (!(big & kBigClassFlag)) throw CRUNOFormatError("an element is referred to twice");
      classIndex = big & ~kBigClassFlag;
    } else if (tag & kClassTag) {
      classIndex = tag & ~kClassTag;
    } else {
      throw CRUNOFormatError(tag == 0 ? "a null element" : "an element is referred to twice");
    }
    const auto found = std::lower_bound(m_state.classes.begin(), m_state.classes.end(), classIndex,
                                        [](const auto& entry, std::uint32_t index) { return entry.first < index; });
    // The index may be in range and still belong to an element: with class 1 and element 2 read,
    // 0x8002 is refused.
    if (classIndex == 0 || classIndex >= m_state.counter || found == m_state.classes.end() ||
        found->first != classIndex)
      throw CRUNOFormatError("a class reference names no class record");
    type = found->second;
    if (type->kind != expectedKind) throw CRUNOFormatError("an element is in the wrong list");
    // The big tag is the same word for every large index, so remembering it would match the wrong
    // class.
    if (tag != kBigClassTag) {
      m_state.lastTag = tag;
      m_state.lastType = type;
    }
  }
  NextIndex();
  return type;
}

std::unique_ptr<CRUNOItem> CRUNOArchive::ReadObject(std::int32_t expectedKind) {
  // The record is owned from the start, so it is freed if reading its body throws.
  std::unique_ptr<CRUNOItem> item = ReadClass(expectedKind)->create();
  item->Serialize(*this);
  return item;
}

void CRUNOArchive::ReadObjectInto(CRUNOItem& item) {
  ReadClass(item.GetKind());
  item.Serialize(*this);
}

void CRUNOArchive::SkipElements(std::int32_t kind, std::size_t count, std::size_t fields) {
  // The tag word plus 256 bytes for each short string: 770 for three fields.
  const std::size_t worst = 2 + fields * 0x100;
  while (count > 0) {
    // Asks for up to 64 elements at once, so the unread bytes are not moved for each one.
    if (m_nFill - m_nPos < worst) Prefetch(worst * std::min<std::size_t>(count, 64));
    // Elements that refer to the last class read, with short strings, are walked in the
    // buffer: as many as surely lie in it, each with one look at its tag.
    const std::size_t room = std::min(count, (m_nFill - m_nPos) / worst);
    if (room > 0 && m_state.lastType && m_state.lastType->kind == kind) {
      const unsigned char* const start = reinterpret_cast<const unsigned char*>(m_buffer.get() + m_nPos);
      const unsigned char* p = start;
      std::size_t done = 0;
      // Stops at the index limit too, leaving ReadClass to raise the error.
      for (; done < room && m_state.counter < kMaxIndex; ++done) {
        if ((p[0] | (p[1] << 8)) != m_state.lastTag) break;
        const unsigned char* q = p + 2;
        std::size_t field = 0;
        for (; field < fields && *q != 0xFF; ++field) q += 1 + *q;
        // A long string leaves p and the counter at the start of this element, which is then read
        // again whole the long way.
        if (field < fields) break;
        ++m_state.counter;
        p = q;
      }
      m_nPos += static_cast<std::size_t>(p - start);
      count -= done;
      // After any progress the buffer is topped up and the quick walk tried again; the long way
      // runs only when it got nowhere, so each round takes at least one element or throws.
      if (done > 0) continue;
    }
    // Anything else: one element the long way.
    ReadClass(kind);
    SkipStrings(fields);
    --count;
  }
}

// Covers the numbering only: buffered bytes and the place in the source or sink are not part of
// the state.
CRUNOArchive::State CRUNOArchive::GetState() const { return m_state; }

void CRUNOArchive::SetState(const State& state) { m_state = state; }
