#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "catalogue/crunodisc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunosidecar.h"
#include "catalogue/crunotrack.h"

// Which texts a search looks at: every one, or those of one choice.
namespace RUNOSearch {
enum class Field { all, artist, title, track, label, notes, barcode, catalogNumber };
}

// Every field of a disc, wherever it is kept: the record's nine texts, the facts the sidecar
// keeps beside the catalogue (release id, barcode, source, medium, country, catalogue number),
// the two figures made of the tracks, and the texts of each track. Whatever reads or writes a
// disc's fields (the XML file, the CSV and HTML reports, runo-tool's JSON, the search, a
// look-up's fill) walks this one table and takes the rows it has a place for, in the order the
// table gives it; a field is added here and nowhere else, except where a consumer must say how
// it gets the value (a switch over `Id` that the compiler checks for every field).
namespace RUNODiscFields {

enum class Id {
  mediaId,
  toc,
  title,
  artist,
  genre,
  language,
  label,
  year,
  notes,
  releaseId,
  barcode,
  source,
  medium,
  country,
  catalogNumber,
  trackCount,
  seconds,
  trackIndex,
  trackTitle,
  trackTime,
};

enum class Record { kDisc, kTrack };

// Where a field's value lives: a record's text (`index` is a CRUNODisc::Field or a
// CRUNOTrack::Field), a sidecar fact, or a figure made of the disc's tracks.
enum class Kind { kText, kFact, kFigure };

// Who takes the field.
enum Use : unsigned {
  kXml = 1u << 0,       // an element of the XML file
  kJson = 1u << 1,      // a member of runo-tool's disc JSON
  kCsvDisc = 1u << 2,   // a column of the per-disc CSV
  kCsvTrack = 1u << 3,  // a column of the per-track CSV (the disc's repeated on each of its tracks)
  kHtml = 1u << 4,      // a term of a disc on the HTML page, or a column of its track table
  kHeading = 1u << 5,   // the disc's heading on the HTML page; a search hit in it names no field
  kFill = 1u << 6,      // set by a look-up's fill
};

// A search's choice of field: its command-line name, the window's text for it, and which
// texts it looks at. `place` orders the choices after "all"; 0 is no choice.
struct Search {
  int place = 0;
  RUNOSearch::Field field = RUNOSearch::Field::all;
  std::string_view name;
  std::string_view label;
};

struct Field {
  Id id;
  Record record;
  Kind kind;
  int index;               // the record's text or the sidecar fact, by `kind`
  std::string_view key;    // the JSON member and the sidecar's name
  std::string_view xml;    // the XML element
  std::string_view csv;    // the CSV column
  std::string_view label;  // the HTML page's term or track-table column
  int report;              // place in the CSV rows and on the HTML page (within its record)
  unsigned uses;
  Search search;

  constexpr bool Has(unsigned use) const { return (uses & use) != 0; }
  // A text field's text; empty for a fact, a figure or the other record's field.
  std::string_view Text(const CRUNODisc& disc) const {
    return IsText(Record::kDisc) ? disc.TextView(static_cast<CRUNODisc::Field>(index)) : std::string_view();
  }
  std::string_view Text(const CRUNOTrack& track) const {
    return IsText(Record::kTrack) ? track.TextView(static_cast<CRUNOTrack::Field>(index)) : std::string_view();
  }
  // Sets a text field's text; does nothing for any other field.
  void SetText(CRUNODisc& disc, std::string_view text) const {
    if (IsText(Record::kDisc)) disc.SetText(static_cast<CRUNODisc::Field>(index), text);
  }
  void SetText(CRUNOTrack& track, std::string_view text) const {
    if (IsText(Record::kTrack)) track.SetText(static_cast<CRUNOTrack::Field>(index), text);
  }
  // Sets a text field from UTF-8: stored in its best-fit form, its exact text kept where that
  // reads otherwise (see crunoexact.h); does nothing for any other field.
  void SetUtf8(CRUNODisc& disc, std::string_view utf8) const {
    if (IsText(Record::kDisc)) RUNOExact::SetText(disc, static_cast<CRUNODisc::Field>(index), utf8);
  }
  void SetUtf8(CRUNOTrack& track, std::string_view utf8) const {
    if (IsText(Record::kTrack)) RUNOExact::SetText(track, static_cast<CRUNOTrack::Field>(index), utf8);
  }
  constexpr bool IsText(Record of) const { return kind == Kind::kText && record == of; }
  // A fact's member of the sidecar's entry; null for any other field.
  const std::string* Fact(const CRUNOSidecar::Entry& entry) const;
  std::string* Fact(CRUNOSidecar::Entry& entry) const {
    return const_cast<std::string*>(Fact(static_cast<const CRUNOSidecar::Entry&>(entry)));
  }
};

enum FactIndex { kReleaseId, kBarcode, kSource, kMedium, kCountry, kCatalogNumber };

// In the order of the catalogue file (and so of the XML file and the JSON), the facts after
// the texts. `report` orders the CSV and HTML; `search.place` the search's choices.
// clang-format off
inline constexpr Field kFields[] = {
    {Id::mediaId, Record::kDisc, Kind::kText, CRUNODisc::kMediaId, "mediaId", "MEDIAID", "mediaId", "メディアID", 9,
     kXml | kJson | kCsvDisc | kHtml, {}},
    {Id::toc, Record::kDisc, Kind::kText, CRUNODisc::kToc, "toc", "TOC", "toc", "TOC", 10,
     kXml | kJson | kCsvDisc | kHtml, {}},
    {Id::title, Record::kDisc, Kind::kText, CRUNODisc::kTitle, "title", "TITLE", "title", "タイトル", 1,
     kXml | kJson | kCsvDisc | kCsvTrack | kHeading | kFill, {2, RUNOSearch::Field::title, "title", "タイトル"}},
    {Id::artist, Record::kDisc, Kind::kText, CRUNODisc::kArtist, "artist", "ARTIST", "artist", "アーチスト", 2,
     kXml | kJson | kCsvDisc | kCsvTrack | kHtml | kFill, {1, RUNOSearch::Field::artist, "artist", "アーチスト"}},
    {Id::genre, Record::kDisc, Kind::kText, CRUNODisc::kGenre, "genre", "GENRE", "genre", "ジャンル", 3,
     kXml | kJson | kCsvDisc | kHtml | kFill, {}},
    {Id::language, Record::kDisc, Kind::kText, CRUNODisc::kLanguage, "language", "LANGUAGE", "language", "言語", 4,
     kXml | kJson | kCsvDisc | kHtml | kFill, {}},
    {Id::label, Record::kDisc, Kind::kText, CRUNODisc::kLabel, "label", "LABEL", "label", "レーベル", 5,
     kXml | kJson | kCsvDisc | kHtml | kFill, {5, RUNOSearch::Field::label, "label", "レーベル"}},
    {Id::year, Record::kDisc, Kind::kText, CRUNODisc::kYear, "year", "YEAR", "year", "年", 6,
     kXml | kJson | kCsvDisc | kHtml | kFill, {}},
    {Id::notes, Record::kDisc, Kind::kText, CRUNODisc::kNotes, "notes", "NOTES", "notes", "メモ", 11,
     kXml | kJson | kCsvDisc | kHtml | kFill, {6, RUNOSearch::Field::notes, "notes", "メモ"}},
    {Id::releaseId, Record::kDisc, Kind::kFact, kReleaseId, "releaseId", {}, {}, {}, 0,
     kFill, {}},
    {Id::barcode, Record::kDisc, Kind::kFact, kBarcode, "barcode", {}, {}, {}, 0,
     kFill, {7, RUNOSearch::Field::barcode, "barcode", "バーコード"}},
    // runo-tool's JSON of a looked-up disc tells where it came from; the catalogue's dump has
    // no sidecar to tell it.
    {Id::source, Record::kDisc, Kind::kFact, kSource, "source", {}, {}, {}, 0,
     kJson | kFill, {}},
    // The place of a disc in a release of several ("2 / 3"), from MusicBrainz.
    {Id::medium, Record::kDisc, Kind::kFact, kMedium, "medium", {}, {}, {}, 0,
     kFill, {}},
    // The release's country (ISO 3166-1), as MusicBrainz gives it; the disc dialog shows it.
    {Id::country, Record::kDisc, Kind::kFact, kCountry, "country", {}, {}, {}, 0,
     kFill, {}},
    // The release's catalogue number, as printed on the spine ("SKR-1001"); the label field
    // holds it too, after the label's name.
    {Id::catalogNumber, Record::kDisc, Kind::kFact, kCatalogNumber, "catno", {}, {}, {}, 0,
     kFill, {8, RUNOSearch::Field::catalogNumber, "catno", "品番"}},
    {Id::trackCount, Record::kDisc, Kind::kFigure, 0, "tracks", {}, "tracks", {}, 7,
     kCsvDisc, {}},
    // The sum of the track times; the page shows it only when there is one.
    {Id::seconds, Record::kDisc, Kind::kFigure, 0, "seconds", {}, "seconds", "演奏時間", 8,
     kCsvDisc | kHtml, {}},
    {Id::trackIndex, Record::kTrack, Kind::kText, CRUNOTrack::kIndex, "index", "INDEX", "index", "No.", 1,
     kXml | kJson | kCsvTrack | kHtml, {}},
    {Id::trackTitle, Record::kTrack, Kind::kText, CRUNOTrack::kTitle, "title", "TITLE", "track", "タイトル", 2,
     kXml | kJson | kCsvTrack | kHtml | kFill, {3, RUNOSearch::Field::track, "track", "曲名"}},
    {Id::trackTime, Record::kTrack, Kind::kText, CRUNOTrack::kTime, "time", "TIME", "time", "時間", 3,
     kXml | kJson | kCsvTrack | kHtml, {}},
};
// clang-format on

inline constexpr std::size_t kCount = std::size(kFields);

constexpr const Field& Get(Id id) { return kFields[static_cast<std::size_t>(id)]; }

// The table is indexed by `Id`, and a record's texts come in the order the record stores them
// (so the XML file and the JSON keep the catalogue file's order).
constexpr bool InIdOrder() {
  int texts[2] = {0, 0};
  for (std::size_t i = 0; i < kCount; ++i) {
    const Field& field = kFields[i];
    if (static_cast<std::size_t>(field.id) != i) return false;
    if (field.kind == Kind::kText && field.index != texts[static_cast<int>(field.record)]++) return false;
  }
  return texts[0] == CRUNODisc::kFieldCount && texts[1] == CRUNOTrack::kFieldCount;
}
static_assert(InIdOrder());

inline const std::string* Field::Fact(const CRUNOSidecar::Entry& entry) const {
  if (kind != Kind::kFact) return nullptr;
  switch (index) {
    case kReleaseId:
      return &entry.releaseId;
    case kBarcode:
      return &entry.barcode;
    case kMedium:
      return &entry.medium;
    case kCountry:
      return &entry.country;
    case kCatalogNumber:
      return &entry.catalogNumber;
    default:
      return &entry.source;
  }
}

// How many fields of `record` have `use`.
constexpr std::size_t Count(Record record, unsigned use) {
  std::size_t n = 0;
  for (const Field& field : kFields)
    if (field.record == record && field.Has(use)) ++n;
  return n;
}

// `fields` sorted by `place` (stable: equal places keep the table's order).
template <std::size_t N, class Place>
constexpr std::array<const Field*, N> Sorted(std::array<const Field*, N> fields, Place place) {
  for (std::size_t i = 1; i < N; ++i)
    for (std::size_t j = i; j > 0 && place(*fields[j]) < place(*fields[j - 1]); --j) {
      const Field* moved = fields[j];
      fields[j] = fields[j - 1];
      fields[j - 1] = moved;
    }
  return fields;
}

// The fields of `R` with `Use`, in table order, or ordered by `report` with `ByReport`.
template <Record R, unsigned Use, bool ByReport = false>
constexpr std::array<const Field*, Count(R, Use)> Select() {
  std::array<const Field*, Count(R, Use)> out{};
  std::size_t n = 0;
  for (const Field& field : kFields)
    if (field.record == R && field.Has(Use)) out[n++] = &field;
  if constexpr (ByReport) return Sorted(out, [](const Field& field) { return field.report; });
  return out;
}

// The search's choices (every field with a search place), in the order of their places.
constexpr std::size_t SearchCount() {
  std::size_t n = 0;
  for (const Field& field : kFields)
    if (field.search.place) ++n;
  return n;
}
constexpr std::array<const Field*, SearchCount()> SearchChoices() {
  std::array<const Field*, SearchCount()> out{};
  std::size_t n = 0;
  for (const Field& field : kFields)
    if (field.search.place) out[n++] = &field;
  return Sorted(out, [](const Field& field) { return field.search.place; });
}

// The texts of `R` a search looks at, in table order.
template <Record R>
constexpr auto Searched() {
  constexpr std::size_t n = [] {
    std::size_t count = 0;
    for (const Field& field : kFields)
      if (field.record == R && field.kind == Kind::kText && field.search.place) ++count;
    return count;
  }();
  std::array<const Field*, n> out{};
  std::size_t at = 0;
  for (const Field& field : kFields)
    if (field.record == R && field.kind == Kind::kText && field.search.place) out[at++] = &field;
  return out;
}

// The facts of a disc a search looks at (the sidecar's, by their search places), in table order.
constexpr auto SearchedFacts() {
  constexpr std::size_t n = [] {
    std::size_t count = 0;
    for (const Field& field : kFields)
      if (field.record == Record::kDisc && field.kind == Kind::kFact && field.search.place) ++count;
    return count;
  }();
  std::array<const Field*, n> out{};
  std::size_t at = 0;
  for (const Field& field : kFields)
    if (field.record == Record::kDisc && field.kind == Kind::kFact && field.search.place) out[at++] = &field;
  return out;
}

// The field a search choice reads; null for `all` (and for none).
constexpr const Field* SearchField(RUNOSearch::Field choice) {
  for (const Field& field : kFields)
    if (field.search.place && field.search.field == choice) return &field;
  return nullptr;
}

}  // namespace RUNODiscFields
