#pragma once

#include <map>
#include <string>
#include <utility>

// Facts about discs that the catalogue file has no place for (the MusicBrainz release id,
// the barcode, the source a disc was filled from), kept beside the catalogue in its
// sidecar folder `<name>.runo.d/` as one JSON file. The catalogue never needs it: a
// missing or unreadable sidecar is an empty one, and a program that knows nothing of it
// keeps working with the catalogue file alone.
class CRUNOSidecar final {
 public:
  struct Entry {
    std::string releaseId;
    std::string barcode;
    std::string source;  // cdtext, cache, mb or cddb
    bool operator==(const Entry&) const = default;
  };
  // A disc is known by its freedb id (the record's media id) and its table of contents.
  using Key = std::pair<std::string, std::string>;

  // The folder for a catalogue: "music.runo" keeps "music.runo.d", any other name gets
  // ".runo.d" added.
  static std::string FolderFor(const std::string& cataloguePath);
  static std::string FileFor(const std::string& cataloguePath);

  // Replaces the facts with those of the catalogue's sidecar; none when it is absent or
  // not readable. Never throws.
  void Read(const std::string& cataloguePath);
  // Writes the sidecar through a temporary file. A catalogue with no facts and no sidecar
  // gets none. False when it could not be written (the catalogue itself is saved already).
  bool Write(const std::string& cataloguePath) const;

  // The bytes of the sidecar file, and back (false for text that is no sidecar).
  std::string Store() const;
  bool Load(const std::string& bytes);

  // Facts of one disc; an entry with nothing in it removes the disc.
  void Set(const std::string& mediaId, const std::string& toc, const Entry& entry);
  const Entry* Find(const std::string& mediaId, const std::string& toc) const;
  bool Empty() const { return m_entries.empty(); }
  void Clear() { m_entries.clear(); }
  std::size_t Count() const { return m_entries.size(); }
  const std::map<Key, Entry>& Entries() const { return m_entries; }

 private:
  std::map<Key, Entry> m_entries;
};
