#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/crunodiscfields.h"
#include "catalogue/crunoromaji.h"

class CRUNOArtist;
class CRUNODisc;
class CRUNOShownOrder;
class CRUNOSidecar;
class CRUNOTrack;

// Finding texts in the catalogue. Texts are compared after folding: ASCII letters in one
// case, full-width ASCII and the ideographic space as their ASCII forms, half-width katakana
// (with their voiced marks) as full-width katakana, and hiragana as katakana. So "ｶﾞ", "ガ"
// and "が" match each other, as do "Ａ", "A" and "a". Folding works on the stored code page
// 932 codes, so no text is converted to Unicode on the way. A text kept exactly beside its
// stored best fit (see crunoexact.h) is matched as that exact text, folded the same way
// through the stored form of each character: "Bjork" finds "Björk", and a character the
// file cannot hold at all ("–", stored as "?") finds itself and nothing else.
namespace RUNOSearch {

// A folded text: one code page 932 code (a byte, or lead * 256 + trail) per character.
using FoldedText = std::u16string;

// Appends the folded form of CP932 text to `out`.
void FoldInto(std::string_view cp932, FoldedText& out);
FoldedText Fold(std::string_view cp932);
// The folded form of UTF-8 text (what the user typed). A character that code page 932 has
// no form for becomes a code that no stored text holds, so it never matches.
FoldedText FoldUtf8(std::string_view utf8);
// Folded, without the spaces and tabs at either end.
FoldedText FoldTrimmed(std::string_view cp932);
// The folded form of UTF-8 text, for exact texts: each character as the folded code of its
// stored form (ö as o), a character with no stored form as 0x10000 + its code point (which
// only it folds to), a byte that is not UTF-8 as a value nothing folds to.
std::u32string FoldExact(std::string_view utf8);

// A choice of texts to look at (Field, from the disc-field table): its command-line name
// and the window's text for it (UTF-8).
struct Choice {
  Field field;
  std::string_view name;
  std::string_view label;
};
// Every text first, then the table's search choices in their order.
std::vector<Choice> Choices();
// The field of a command-line or settings name ("all", "artist", ...); none when unknown.
std::optional<Field> FieldFromName(std::string_view name);

// One matching text.
struct Hit {
  enum class Kind { artist, disc, track };
  Kind kind;
  Field field;                 // the field that matched (never Field::all)
  const CRUNOArtist* pArtist;  // the artist itself, or the one holding the disc
  const CRUNODisc* pDisc;      // null for an artist's name
  const CRUNOTrack* pTrack;    // null unless a track title matched
  std::size_t nDisc;           // the disc's place in its artist from 1; 0 for an artist
  std::size_t nTrack;          // the track's place in its disc from 1; 0 unless a track
  std::string_view text;       // the whole matching text (CP932), valid while what was searched is
  std::string_view exact;      // the same text as kept exactly (UTF-8) where the file stores a best fit, else empty
  std::string path;            // the artists' names from below the root, joined by "/" (CP932)
  // The same path as shown (UTF-8, exact names) when a name on it is kept exactly, else empty.
  std::string shownPath;
  // Which form of the name matched: the text itself, its reading or the reading's romaji
  // (only names have readings: artists' names, disc titles and disc artists).
  RUNONameMatch::Form matched = RUNONameMatch::Form::text;
};
// A hit's text and path as the user sees them (UTF-8).
std::string ShownText(const Hit& hit);
std::string ShownPath(const Hit& hit);

// What a search reads of a catalogue, taken at one moment: every artist with its name and
// path, and the texts of its discs and their tracks that the disc-field table has the search
// look at. A copied snapshot holds its own texts, so a search over it never touches the
// records and may run on another thread while the catalogue changes or goes; a borrowed one
// points into the records and holds while they stay as they are. The records' addresses are
// kept only to name the hits; a search over a copied snapshot never follows them. A borrowed
// snapshot holds the artists and their paths only: a search fills each artist's name,
// discs and tracks from its records as it comes to it (FillBorrowed).
class CSnapshot final {
 public:
  enum class Texts { copied, borrowed };
  struct Options {
    // The artists in this order (the tree's) rather than the stored one, so the hits come
    // in the order the window shows them.
    const CRUNOShownOrder* order = nullptr;
    // The names' readings too (set, derived, or the name itself while it has none), with
    // their folded forms, so a search finds a name by its reading and by its romaji.
    bool readings = false;
    // An earlier snapshot whose forms are taken over for the readings it already folded:
    // a snapshot taken again after a small change folds only what changed.
    const CSnapshot* previous = nullptr;
    // With readings: the readings are read now, and their forms folded later by FoldReadings
    // (which reads no record, so it may run on another thread while the records change).
    bool foldLater = false;
    // The discs' facts that the sidecar keeps and the search looks at (barcode, catalogue
    // number), always copied (in code page 932, as the texts).
    const CRUNOSidecar* facts = nullptr;
  };

  // Taken by a few threads at once for a large catalogue; the caller's thread waits for them,
  // so the records hold still while they are read. With `facts`, the discs' facts that the
  // sidecar keeps are taken too (see Options).
  CSnapshot(const CRUNOArtist& root, Texts texts, const CRUNOSidecar* facts = nullptr);
  CSnapshot(const CRUNOArtist& root, Texts texts, const Options& options);
  CSnapshot(const CSnapshot&) = delete;
  CSnapshot& operator=(const CSnapshot&) = delete;

  std::size_t GetArtistCount() const { return m_artists.size(); }
  std::size_t GetDiscCount() const { return m_nDiscs; }
  // Whether the readings' forms are there to search.
  bool HasReadings() const { return m_bFolded; }
  // Whether the readings were read but their forms are still to be folded.
  bool NeedsFolding() const { return m_bReadings && !m_bFolded; }
  // Folds the readings' forms, taking over those `previous` folded (when it has them all).
  // Reads no record. Stops early once `cancel` reads true: the forms are then still to be
  // folded, and a later call folds them all again.
  void FoldReadings(const CSnapshot* previous, const std::atomic<bool>* cancel = nullptr);
  // The bytes of the texts a copied snapshot holds (0 for a borrowed one).
  std::size_t GetTextBytes() const;

  static constexpr std::size_t kDiscTexts = RUNODiscFields::Searched<RUNODiscFields::Record::kDisc>().size();
  static constexpr std::size_t kTrackTexts = RUNODiscFields::Searched<RUNODiscFields::Record::kTrack>().size();
  static constexpr std::size_t kDiscFacts = RUNODiscFields::SearchedFacts().size();
  // An exact text of a disc or of one of its tracks, where it applies (UTF-8).
  static constexpr std::uint32_t kDiscItself = UINT32_MAX;
  struct Exact {
    std::uint32_t track;  // its place in the disc from 0, or kDiscItself
    std::uint32_t text;   // the index into the disc's or the track's texts
    std::string_view utf8;
  };
  struct Disc {
    const CRUNODisc* pDisc;
    std::string_view texts[kDiscTexts];
    std::size_t firstTrack, trackCount;            // in its artist's tracks
    std::uint32_t firstExact = 0, exactCount = 0;  // in its artist's exact texts
    std::string_view facts[kDiscFacts];            // the snapshot's own; empty without a fact
  };
  struct Track {
    const CRUNOTrack* pTrack;
    std::string_view texts[kTrackTexts];
  };
  // One artist with its own discs and their tracks; a copied snapshot keeps the artist's
  // texts in its own block.
  struct Artist {
    const CRUNOArtist* pArtist;
    std::string path;
    std::vector<std::size_t> children;  // its artists, in order
    std::string_view name;
    std::string_view exactName;  // UTF-8, where it applies
    std::string shownPath;       // UTF-8 when a name on the path is kept exactly, else empty
    std::vector<Disc> discs;
    std::vector<Track> tracks;
    std::vector<Exact> exacts;  // nearly always none
    std::vector<char> texts;    // reserved in full before the first text, so views into it hold
    // With readings: the readings of its name, then of each disc's title and disc artist
    // (UTF-8), and the folded forms of each.
    std::vector<std::string> readings;
    std::vector<CRUNONameForms> forms;
  };
  // The reading forms of an artist's name and of a disc's title (artist false) or disc
  // artist (true); only with readings.
  static const CRUNONameForms& NameForms(const Artist& artist) { return artist.forms[0]; }
  static const CRUNONameForms& DiscForms(const Artist& artist, std::size_t disc, bool discArtist) {
    return artist.forms[1 + 2 * disc + (discArtist ? 1 : 0)];
  }
  // The root first, then every artist below it in dump order (or in the order asked for).
  const std::vector<Artist>& Artists() const { return m_artists; }

  bool IsBorrowed() const { return !m_bCopied; }
  // Fills `into` with the artist at `at` of a borrowed snapshot, its discs' and tracks' texts
  // read from the records; the room `into` holds from an earlier artist is reused.
  void FillBorrowed(std::size_t at, Artist& into) const;

 private:
  void Collect(const CRUNOArtist& artist, std::string path, std::string shownPath);
  void Fill(Artist& artist) const;
  void CollectReadings(Artist& artist) const;
  void FoldForms(Artist& artist, CRUNORomaji& romaji, const Artist* before) const;

  bool m_bCopied;
  bool m_bReadings = false;
  bool m_bFolded = false;
  const CRUNOShownOrder* m_pOrder = nullptr;
  // The searched facts of the sidecar's discs, in code page 932, held for the snapshot's life
  // (a borrowed snapshot fills an artist anew for each search; its discs point in here).
  std::map<std::pair<std::string, std::string>, std::array<std::string, kDiscFacts>> m_facts;

  std::vector<Artist> m_artists;  // never grows once filled: the views stay where they point
  std::size_t m_nDiscs = 0;
};

// As Find below, over a snapshot: the hits' texts are valid while the snapshot is (a borrowed
// one's while the records are).
std::vector<Hit> Find(const CSnapshot& snapshot, std::string_view needle, Field field,
                      const std::atomic<bool>* cancel = nullptr);

// Every text below `root` (the root's own name not included) that holds `needle` (UTF-8)
// after folding, one hit per matching text, in the order of the catalogue: an artist's name,
// then its artists, then its discs (title, disc artist, label, notes, the facts of a snapshot
// that took them, then the tracks). A fact's hit is a disc's, its text the fact's. An
// empty needle matches nothing. `cancel`, when given and set, ends the walk early with no
// hits. A large catalogue is looked through by a few threads at once. With readings in the
// options, a name whose text does not hold the needle is matched by its reading and then by
// the reading's romaji (CRUNONameMatcher); the hit says which form matched.
std::vector<Hit> Find(const CRUNOArtist& root, std::string_view needle, Field field,
                      const std::atomic<bool>* cancel = nullptr);
std::vector<Hit> Find(const CRUNOArtist& root, std::string_view needle, Field field, const CSnapshot::Options& options,
                      const std::atomic<bool>* cancel = nullptr);

// A disc of a duplicate group, with its place in its artist from 1.
struct DuplicateDisc {
  const CRUNOArtist* pArtist;
  const CRUNODisc* pDisc;
  std::size_t nDisc;
  std::string path;       // the artist's, as in Hit
  std::string shownPath;  // as in Hit
};
using DuplicateGroup = std::vector<DuplicateDisc>;

struct Duplicates {
  // Two or more discs with the same non-empty table of contents: the same pressing.
  std::vector<DuplicateGroup> sameToc;
  // Two or more discs whose title (non-empty) and disc artist are equal after folding and
  // trimming (a text kept exactly folded as it reads), and whose tables of contents are not
  // all the same.
  std::vector<DuplicateGroup> sameTitle;
};

// Groups and the discs in them come in the order of the catalogue (as dumped: an artist's
// artists before its own discs), or with the artists in `order` when one is given (the
// tree's), the discs of an artist still in their stored order.
Duplicates FindDuplicates(const CRUNOArtist& root, const CRUNOShownOrder* order = nullptr);

}  // namespace RUNOSearch
