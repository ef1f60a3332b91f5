#pragma once

#include <string_view>

#include "catalogue/crunodisc.h"
#include "catalogue/crunotrack.h"

// The field elements of the XML file: the record each belongs to, its element name and the
// record's text it holds, in the order the export writes them. The writer, the text-reader
// walk and the SAX path all work from this one table.
namespace RUNOXmlFields {

enum class Record { kDisc, kTrack };

struct Field {
  Record record;
  std::string_view name;
  int text;  // a CRUNODisc::Field or a CRUNOTrack::Field, by `record`

  std::string_view Get(const CRUNODisc& disc) const { return disc.TextView(static_cast<CRUNODisc::Field>(text)); }
  std::string_view Get(const CRUNOTrack& track) const { return track.TextView(static_cast<CRUNOTrack::Field>(text)); }
  void Set(CRUNODisc& disc, std::string_view value) const { disc.SetText(static_cast<CRUNODisc::Field>(text), value); }
  void Set(CRUNOTrack& track, std::string_view value) const {
    track.SetText(static_cast<CRUNOTrack::Field>(text), value);
  }
};

inline constexpr Field kFields[] = {
    {Record::kDisc, "MEDIAID", CRUNODisc::kMediaId}, {Record::kDisc, "TOC", CRUNODisc::kToc},
    {Record::kDisc, "TITLE", CRUNODisc::kTitle},     {Record::kDisc, "ARTIST", CRUNODisc::kArtist},
    {Record::kDisc, "GENRE", CRUNODisc::kGenre},     {Record::kDisc, "LANGUAGE", CRUNODisc::kLanguage},
    {Record::kDisc, "LABEL", CRUNODisc::kLabel},     {Record::kDisc, "YEAR", CRUNODisc::kYear},
    {Record::kDisc, "NOTES", CRUNODisc::kNotes},     {Record::kTrack, "INDEX", CRUNOTrack::kIndex},
    {Record::kTrack, "TITLE", CRUNOTrack::kTitle},   {Record::kTrack, "TIME", CRUNOTrack::kTime},
};

// The field of `record` whose element is named `name`; nullptr for any other element.
constexpr const Field* Find(Record record, std::string_view name) {
  for (const Field& field : kFields)
    if (field.record == record && name == field.name) return &field;
  return nullptr;
}

// Calls `fn(field)` for each field of `record`, in table order.
template <class Fn>
constexpr void ForEach(Record record, Fn fn) {
  for (const Field& field : kFields)
    if (field.record == record) fn(field);
}

}  // namespace RUNOXmlFields
