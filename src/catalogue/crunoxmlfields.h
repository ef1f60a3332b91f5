#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "catalogue/crunodisc.h"
#include "catalogue/crunodiscfields.h"
#include "catalogue/crunotrack.h"

// The field elements of the XML file: the record each belongs to, its element name and the
// record's text it holds, in the order the export writes them, as the disc-field table gives
// them. The writer, the text-reader walk and the SAX path all work from this one list.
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

// The disc's elements, then the track's, each in the disc-field table's order.
inline constexpr auto kFields = [] {
  constexpr auto disc = RUNODiscFields::Select<RUNODiscFields::Record::kDisc, RUNODiscFields::kXml>();
  constexpr auto track = RUNODiscFields::Select<RUNODiscFields::Record::kTrack, RUNODiscFields::kXml>();
  std::array<Field, disc.size() + track.size()> out{};
  std::size_t n = 0;
  for (const RUNODiscFields::Field* field : disc) out[n++] = {Record::kDisc, field->xml, field->index};
  for (const RUNODiscFields::Field* field : track) out[n++] = {Record::kTrack, field->xml, field->index};
  return out;
}();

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
