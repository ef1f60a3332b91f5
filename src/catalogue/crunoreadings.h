#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/crunodisc.h"

class CRUNOArtist;
class CRUNOReadingCache;
class CRUNOReadingDeriver;

// The readings names file under (see crunoreading.h for how one is derived): an artist's
// name, a disc's title and a disc's artist each have one. A reading is either set (by the
// user or a look-up) or derived from the name; a set reading stays until it is set again,
// and is never replaced by a derived one. A derived reading remembers the text it was derived
// from (by a hash of it), so one whose name has changed since reads as missing until it is
// derived anew.
//
// The readings ride with the records: a disc keeps them in its packed exact texts (see
// crunoexact.h) under entries of their own, an artist beside its exact name, so they go
// wherever a record is copied (cut, copy, paste, drag, undo) at no cost of their own. Between
// sessions the set ones are kept in the sidecar (see crunosidecar.h), the derived ones in the
// readings cache beside it (see crunoreadingcache.h).
//
// Texts in and out are UTF-8: katakana for Japanese names, the sort form for Latin ones.
// Every call here reads or changes records: call it where the records may be read or
// changed (the GUI thread of a window); CRUNOReadingJob::Derive is the part that runs on any
// thread.
namespace RUNOReadings {

// The names a record has a reading for.
enum class Name { artist, title, discArtist };

// The reading a name files under: the one set, else the derived one while its name is the
// one it was derived from; empty when none is known yet.
std::string Artist(const CRUNOArtist& artist);
std::string Title(const CRUNODisc& disc);       // the disc title's reading
std::string DiscArtist(const CRUNODisc& disc);  // the disc artist's reading
// The same for a disc by its field (kTitle or kArtist; any other field has none).
std::string Of(const CRUNODisc& disc, CRUNODisc::Field field);

// Whether the name's reading was set (by the user or a look-up) rather than derived.
bool IsSet(const CRUNOArtist& artist);
bool IsSet(const CRUNODisc& disc, CRUNODisc::Field field);
bool IsTitleSet(const CRUNODisc& disc);
bool IsDiscArtistSet(const CRUNODisc& disc);

// Sets the reading of a name (normalized, hiragana as katakana); an empty or blank reading
// clears it back to the derived one, which is then missing until derived.
void SetArtist(CRUNOArtist& artist, std::string_view reading);
void SetTitle(CRUNODisc& disc, std::string_view reading);
void SetDiscArtist(CRUNODisc& disc, std::string_view reading);
void Set(CRUNODisc& disc, CRUNODisc::Field field, std::string_view reading);

// Keeps `reading` as the derived reading of the name as it is now, unless a reading is set.
// False (and nothing changed) when one is set.
bool SetDerived(CRUNOArtist& artist, std::string_view reading);
bool SetDerived(CRUNODisc& disc, CRUNODisc::Field field, std::string_view reading);

// The name a reading belongs to, as UTF-8 (the exact text where it applies).
std::string NameText(const CRUNOArtist& artist);
std::string NameText(const CRUNODisc& disc, CRUNODisc::Field field);

// Derives the readings a record lacks (its own names only, not those below it) with
// `deriver`; returns how many it derived. For a name that has just changed.
std::size_t DeriveMissing(CRUNOArtist& artist, CRUNOReadingDeriver& deriver);
std::size_t DeriveMissing(CRUNODisc& disc, CRUNOReadingDeriver& deriver);
// The same for `root` and everything below it, on the calling thread.
std::size_t DeriveAllMissing(CRUNOArtist& root, CRUNOReadingDeriver& deriver);

// Counts every change of a reading in the process (set, cleared, derived, applied from a
// sidecar), so a cache of sort keys or search forms knows when it is out of date.
std::uint64_t Generation();

// How a record keeps its readings, for the sidecar and the tests.
struct Kept {
  std::string reading;
  bool set = false;
  std::uint32_t of = 0;  // a derived reading: the hash of the name it was derived from
};
// The reading kept for a name, whether or not it still applies; false when none is kept.
bool Find(const CRUNOArtist& artist, Kept& kept);
bool Find(const CRUNODisc& disc, CRUNODisc::Field field, Kept& kept);
// Keeps `kept` as it is (a set reading, or a derived one with the hash it has).
void Keep(CRUNOArtist& artist, const Kept& kept);
void Keep(CRUNODisc& disc, CRUNODisc::Field field, const Kept& kept);
// The hash of a name's text a derived reading records (stable between versions).
std::uint32_t HashOf(const CRUNOArtist& artist);
std::uint32_t HashOf(const CRUNODisc& disc, CRUNODisc::Field field);
// Whether a packed entry's tag (see crunoexact.h) is a reading's rather than an exact text's.
bool IsReadingTag(unsigned char tag);

}  // namespace RUNOReadings

// The readings a whole catalogue lacks, derived off the GUI thread:
//
//   CRUNOReadingJob job(root);            // on the GUI thread: the names lacking a reading
//   job.Derive(deriver);                  // on a worker thread, with that thread's deriver
//   std::size_t n = job.Apply(root);      // back on the GUI thread
//
// With a cache of derived readings (see crunoreadingcache.h), Take before Derive gives the
// names it knows their readings, Derive derives only the others, and Give puts those into
// the cache; all three on the worker thread.
//
// Derive touches no record, so the records may change in between: Apply gives a reading only
// to a record that is still in the catalogue, whose name is still the one derived from, and
// that has no reading set meanwhile.
class CRUNOReadingJob final {
 public:
  CRUNOReadingJob();
  // Collects the names of `root` and everything below it that have no reading, or a derived
  // one of a name that has changed since.
  explicit CRUNOReadingJob(const CRUNOArtist& root);
  ~CRUNOReadingJob();
  CRUNOReadingJob(CRUNOReadingJob&&) noexcept;
  CRUNOReadingJob& operator=(CRUNOReadingJob&&) noexcept;

  // How many names lack a reading.
  std::size_t Count() const;
  bool Empty() const { return Count() == 0; }

  // Derives the readings with `deriver` (owned by the calling thread); a name met many times
  // is derived once. Stops early once `cancel` reads true; the names not reached get none.
  void Derive(CRUNOReadingDeriver& deriver, const std::atomic<bool>* cancel = nullptr);
  // Gives each distinct name `cache` has a reading for that reading, so Derive leaves it;
  // returns how many names it gave.
  std::size_t Take(const CRUNOReadingCache& cache);
  // Puts the readings the last Derive derived into `cache` (and those Take gave when
  // `taken`); returns how many derived ones it put.
  std::size_t Give(CRUNOReadingCache& cache, bool taken = false) const;
  // The distinct names the last Derive derived, and those Take gave.
  std::size_t Derived() const;
  std::size_t Taken() const;
  // Gives the records of `root` the readings derived (see above); returns how many it gave.
  std::size_t Apply(CRUNOArtist& root) const;

 private:
  struct Data;
  std::unique_ptr<Data> m_pData;
};
