#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

// The derived readings of names, kept between sessions in the catalogue's sidecar folder as
// `readings.cache`, so that a reopen need not derive them again. A derived reading is a pure
// function of the name's text and of the deriver (see crunoreading.h), so the cache maps the
// name (by a 64-bit hash of its UTF-8 text) to its reading and needs no pairing with the
// catalogue: an entry of a name no longer in use is harmless. The file records the deriver's
// version; a cache of another version, a damaged or a too large one reads as empty, and is
// then written anew. Readings set by the user or a look-up are never kept here but in the
// sidecar (see crunosidecar.h).
//
// The file: the line "RUNO readings cache 1\n", the version's length (4 bytes) and text, the
// count of entries and the length of what follows (8 bytes each), then per entry the hash (8
// bytes) and the reading's length (2 bytes) and UTF-8 text, then a check of those bytes (8
// bytes); numbers little-endian.
class CRUNOReadingCache final {
 public:
  // Cache files larger than this are not read.
  static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;
  // A cache may make the sidecar folder only for a catalogue with at least this many names
  // derived (and only in a folder the catalogue could be saved in); a small catalogue is
  // derived again quicker than a folder beside it is worth.
  static constexpr std::size_t kFolderWorth = 1000;

  static std::string FileFor(const std::string& cataloguePath);
  // The key of a name's text.
  static std::uint64_t KeyOf(std::string_view utf8);

  // The reading kept for a name; null when none.
  const std::string* Find(std::string_view utf8) const;
  void Put(std::string_view utf8, std::string reading);
  std::size_t Count() const { return m_readings.size(); }
  bool Empty() const { return m_readings.empty(); }
  void Clear() { m_readings.clear(); }

  // The bytes of the cache file for a deriver of `version`, and back: false, and the cache
  // left empty, for bytes that are damaged or of another version.
  std::string Store(std::string_view version) const;
  bool Load(std::string_view bytes, std::string_view version);

  // Reads the cache of the catalogue at `cataloguePath`; false (and empty) when there is
  // none, it is no regular file, too large, damaged or of another version. Never throws.
  bool Read(const std::string& cataloguePath, std::string_view version);
  // Writes the cache beside the catalogue at `cataloguePath` through a temporary file in the
  // sidecar folder renamed over the old cache; a symbolic link there is replaced, never
  // followed. The folder is made only when `mayMakeFolder` and the catalogue's own folder is
  // writable. False when it could not be written. Never throws.
  bool Write(const std::string& cataloguePath, std::string_view version, bool mayMakeFolder) const;

 private:
  std::unordered_map<std::uint64_t, std::string> m_readings;
};
