#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/crunoreadings.h"
#include "io/crunofilestamp.h"

class CRUNOArtist;
namespace RUNOCatalogueFile {
struct LoadedDiscs;
}

// Facts about discs that the catalogue file has no place for (the MusicBrainz release id,
// the barcode, the source a disc was filled from, the release's country and catalogue number),
// kept beside the catalogue in its sidecar folder `<name>.runo.d/` as one JSON file. The
// catalogue never needs it: a missing or unreadable sidecar is an empty one, and a program that
// knows nothing of it keeps working with the catalogue file alone.
//
// The sidecar records the catalogue contents it belongs to (their stamp: length and hash),
// and is saved with the catalogue as one: the new sidecar first goes under a pending name
// (`discs.json.new`), then the catalogue replaces the old one, then the pending sidecar
// replaces the old sidecar. Whenever the process is killed, the next read finds a pair
// that belongs together: a pending sidecar of the catalogue as it is completes the save, one
// of other contents is thrown away, and a sidecar of other contents is not used. A sidecar
// that records no catalogue (written before sidecars did) is used as it is.
class CRUNOSidecar final {
 public:
  struct Entry {
    std::string releaseId;
    std::string barcode;
    std::string source;       // cdtext, cache, mb or cddb
    std::string medium = {};  // the disc's place in a release of several, "2 / 3" (": <title>" when the medium has one)
    std::string country = {};        // the release's country (ISO 3166-1)
    std::string catalogNumber = {};  // the release's catalogue number ("SKR-1001"), as printed on the spine
    // What was given back to the databases, so the same disc is not sent twice by accident:
    // the day ("YYYY-MM-DD") the disc id's MusicBrainz submission address was opened, and the
    // day the disc's entry was last sent to a CDDB server, in which mode ("test" or "submit")
    // and what the server answered (its first line).
    std::string mbSubmitted = {};
    std::string cddbSent = {};
    std::string cddbMode = {};
    std::string cddbAnswer = {};
    bool operator==(const Entry&) const = default;
    bool IsEmpty() const {
      return releaseId.empty() && barcode.empty() && source.empty() && medium.empty() && country.empty() &&
             catalogNumber.empty() && !HasSubmissions();
    }
    bool HasSubmissions() const {
      return !mbSubmitted.empty() || !cddbSent.empty() || !cddbMode.empty() || !cddbAnswer.empty();
    }
  };
  // A disc is known by its freedb id (the record's media id) and its table of contents.
  using Key = std::pair<std::string, std::string>;
  // The exact form of a text the catalogue stores in its best-fit form (see crunoexact.h):
  // an artist's name, known by the stored names from the root down, or a text of a disc,
  // or of one of its tracks (by its place on the disc), known by the disc's key. Keyed so,
  // it finds its record however the catalogue is reordered. A disc with neither a media id
  // nor a TOC is known by its place instead: {"", "#<artist>/<disc>"}.
  struct ExactText {
    std::vector<std::string> artist;  // stored names; empty for a disc's or track's text
    Key disc;
    int track = -1;    // from 0; -1 for the disc's own text
    int field = -1;    // the disc's or track's field
    std::string text;  // UTF-8
    bool operator==(const ExactText&) const = default;
  };

  // The readings of an artist's name (known by its path, as an exact name is) or of a disc's
  // title and artist (known by the disc's key; a disc without one, entered by hand, by its
  // artist's path and its place among the artist's discs); see crunoreadings.h. A sidecar
  // is written with set readings only; one written before may hold derived readings too,
  // each with the hash of the name it was derived from, so one of a name changed since is
  // not used.
  struct Reading {
    std::vector<std::string> artist;  // stored names; empty for a disc's readings by its key
    Key disc;
    int at = -1;  // a disc without a key: its place among its artist's discs, from 0
    // The artist's name, or the disc's title, then the disc's artist.
    bool has[2] = {false, false};
    RUNOReadings::Kept kept[2];
    bool operator==(const Reading& other) const {
      if (artist != other.artist || disc != other.disc || at != other.at) return false;
      for (int i = 0; i < 2; ++i) {
        if (has[i] != other.has[i]) return false;
        if (has[i] && (kept[i].reading != other.kept[i].reading || kept[i].set != other.kept[i].set ||
                       kept[i].of != other.kept[i].of))
          return false;
      }
      return true;
    }
  };

  // What Read found beside the catalogue.
  enum class Found {
    none,        // no sidecar
    matching,    // the sidecar of these catalogue contents (an interrupted save completed)
    unstamped,   // a sidecar that records no catalogue: used
    other,       // the sidecar of other catalogue contents: not used
    unreadable,  // no regular file, too large, or not a sidecar: not used
  };

  // Sidecar files larger than this are not read.
  static constexpr std::size_t kMaxBytes = std::size_t{64} << 20;
  // Deepest nesting of JSON objects and arrays a sidecar may have.
  static constexpr int kMaxDepth = 32;

  // The folder for a catalogue: "music.runo" keeps "music.runo.d", any other name gets
  // ".runo.d" added.
  static std::string FolderFor(const std::string& cataloguePath);
  static std::string FileFor(const std::string& cataloguePath);
  // Where a save puts the new sidecar until the catalogue is in place.
  static std::string PendingFor(const std::string& cataloguePath);
  // The keys of every disc of a catalogue.
  static std::set<Key> KeysOf(const CRUNOArtist& root);

  // Replaces the facts with those of the sidecar of the catalogue at `cataloguePath`, whose
  // contents have `catalogue` as their stamp; none unless the result is matching or
  // unstamped. Only facts of discs in `keep` are kept (all when it is null), so a sidecar
  // costs memory for the catalogue's discs at most. Never throws.
  Found Read(const std::string& cataloguePath, const CRUNOFileStamp& catalogue, const std::set<Key>* keep = nullptr);
  // The same with the stamp asked for only once a sidecar with a recorded stamp has been
  // parsed, so the parse can run beside the catalogue's read; `catalogue` gives null when
  // the catalogue could not be read, and nothing is then read or changed (Found::none).
  Found Read(const std::string& cataloguePath, const std::function<const CRUNOFileStamp*()>& catalogue,
             const std::set<Key>* keep = nullptr);
  // Whether Read keeps a sidecar file it does not use (unreadable, or of other catalogue
  // contents) aside, so that the next save cannot write over it: a regular file (a link is
  // never followed) is renamed once, in its folder, to "discs.json.damaged-<UTC time>" or
  // "discs.json.other-<UTC time>". Only a reader that says so to the user asks for it.
  void SetKeepDamaged(bool keep) { m_keepDamaged = keep; }
  // Where the last Read put the sidecar it did not use; empty when it put none aside.
  const std::string& DamagedKeptAs() const { return m_damagedKeptAs; }
  // Saves the catalogue `root` to `cataloguePath` and the sidecar with it, as one (see above),
  // the sidecar holding the exact texts of `root` that apply. A catalogue with no facts, no
  // exact texts and no sidecar folder gets no sidecar. Throws CRUNOFileError
  // (or whatever the catalogue's write throws); then the old catalogue and its sidecar are
  // as they were.
  void SaveWith(const CRUNOArtist& root, const std::string& cataloguePath) const;
  // Writes the sidecar as the one of the catalogue file now at `cataloguePath`. False when
  // it could not be written.
  bool Write(const std::string& cataloguePath) const;

  // The bytes of the sidecar file (recording the catalogue contents `catalogue` when given),
  // and back (false for text that is no sidecar).
  std::string Store(const CRUNOFileStamp* catalogue = nullptr) const;
  bool Load(const std::string& bytes);

  // Facts of one disc; an entry with nothing in it removes the disc.
  void Set(const std::string& mediaId, const std::string& toc, const Entry& entry);
  const Entry* Find(const std::string& mediaId, const std::string& toc) const;
  bool Empty() const { return m_entries.empty(); }
  void Clear() {
    m_entries.clear();
    m_texts.clear();
    m_readings.clear();
  }
  std::size_t Count() const { return m_entries.size(); }
  const std::map<Key, Entry>& Entries() const { return m_entries; }

  // The exact texts of the catalogue `root` that apply (stale ones left out).
  static std::vector<ExactText> TextsOf(const CRUNOArtist& root);
  // Gives the records of `root` the exact texts read with the sidecar, where they apply,
  // then the readings (ApplyReadings).
  void ApplyTexts(CRUNOArtist& root) const;
  // The same on a catalogue just read, its discs as the read listed them.
  void ApplyTexts(CRUNOArtist& root, const RUNOCatalogueFile::LoadedDiscs& loaded) const;
  const std::vector<ExactText>& Texts() const { return m_texts; }
  void SetTexts(std::vector<ExactText> texts) { m_texts = std::move(texts); }

  // The readings set on the records of `root`: those the sidecar keeps. With `derived`, the
  // derived ones too while they are of their names (as sidecars held them once; their
  // place now is the cache of crunoreadingcache.h).
  static std::vector<Reading> ReadingsOf(const CRUNOArtist& root, bool derived = false);
  // Gives the records of `root` the readings read with the sidecar: each set one, and each
  // derived one whose name is still the one it was derived from.
  void ApplyReadings(CRUNOArtist& root) const;
  const std::vector<Reading>& Readings() const { return m_readings; }
  void SetReadings(std::vector<Reading> readings) { m_readings = std::move(readings); }

 private:
  // The exact texts alone; over the discs a read listed when `loaded` is given.
  void ApplyExactTexts(CRUNOArtist& root, const RUNOCatalogueFile::LoadedDiscs* loaded) const;

  std::map<Key, Entry> m_entries;
  std::vector<ExactText> m_texts;
  std::vector<Reading> m_readings;
  bool m_keepDamaged = false;
  std::string m_damagedKeptAs;
};
