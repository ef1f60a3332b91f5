/*
 * Describes the columns of the disc tables as data and turns a column and a disc into display text
 * or a sort key. A column draws its text either from a function over the disc record or, where
 * that function is null, from the disc's entry in the sidecar. Text makes this choice and FactText
 * does the sidecar look-up; SortKey builds on Text, except for times, which it takes from the
 * record as seconds. Sidecar text is converted to CP932 on the way through Text, so it is decoded
 * like the catalogue's own.
 */
#include "ui/crunodisccolumns.h"

#include <cstdio>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunoreportwalk.h"
#include "catalogue/crunosidecar.h"
#include "io/crunocodec.h"
#include "kit/crunotext.h"

namespace RUNODiscColumns {

namespace {

using RUNODiscFields::Id;

// The text of a field of the disc-field table that the record holds.
template <Id id>
std::string FieldText(const CRUNODisc& disc) {
  // One instance per id gives a plain function whose address a column can store without carrying
  // the id along.
  return std::string(RUNODiscFields::Get(id).Text(disc));
}

std::string TrackCount(const CRUNODisc& disc) { return std::to_string(disc.GetTrackCount()); }

std::string TotalTime(const CRUNODisc& disc) {
  // A disc without tracks shows an empty cell rather than "0:00"; SortKey makes the same
  // distinction.
  return disc.GetTrackCount() == 0 ? std::string() : TimeText(RUNODiscSeconds(disc));
}

// The leading digits of a text as a number (a year "1999-03" is 1999); nothing without any.
QVariant LeadingNumber(std::string_view text) {
  // Blanks in front are skipped and reading stops at the first other character, so "2 / 3" gives
  // 2, while "-5" gives nothing.
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  qlonglong number = 0;
  std::size_t digits = 0;
  // Eighteen digits always fit a 64-bit signed number, so the sum cannot overflow; further digits
  // are dropped.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < 18; ++at, ++digits)
    number = number * 10 + (text[at] - '0');
  // Counting digits keeps a real "0" apart from a text with no number, which becomes an invalid
  // QVariant.
  return digits ? QVariant(number) : QVariant();
}

}  // namespace

std::string ArtistPath(const CRUNODisc& disc) {
  std::vector<const CRUNOArtist*> chain;
  // Stops before the artist that has no parent, so the root is left out of the path. A disc
  // directly under the root, or with no parent, ends with an empty chain and gets the root's name
  // instead.
  for (const CRUNOArtist* artist = disc.GetParent(); artist && artist->GetParent(); artist = artist->GetParent())
    chain.push_back(artist);
  if (chain.empty()) return CRUNODoc::kRootName;
  std::string path;
  // The chain was gathered from the disc upwards and is read backwards: {B, A}, where B lies under
  // A, becomes "A/B".
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += RUNOExact::Name(**it);
  }
  return path;
}

std::string TimeText(std::uint64_t seconds) {
  // Minutes are not split into hours: 3725 seconds gives "62:05". Even the largest 64-bit value
  // needs just 18 digits of minutes, so 32 bytes are ample.
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02u", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned>(seconds % 60));
  return text;
}

const RUNODiscColumn kTitle{
    "Title", {CJXColumnWidth::kStretch, 0},  &FieldText<Id::title>, RUNODiscColumn::Order::kText,
    "title", &RUNODiscFields::Get(Id::title)};
const RUNODiscColumn kArtist{
    "アーチスト", {CJXColumnWidth::kFit, 80},      &FieldText<Id::artist>, RUNODiscColumn::Order::kText,
    "artist",     &RUNODiscFields::Get(Id::artist)};
const RUNODiscColumn kPath{
    "パス", {CJXColumnWidth::kStretch, 0}, &ArtistPath, RUNODiscColumn::Order::kText, nullptr, nullptr, true};

namespace {

// Copies kTitle, so it has to stay below that definition: objects of one source file are
// initialised from top to bottom. The same holds for kChoices.
const RUNODiscColumn kDiscListColumns[] = {kTitle};

// The headers of the record's fields are the disc-field table's own terms.
const RUNODiscColumn kChoices[] = {
    kTitle,
    kArtist,
    {"年",
     {CJXColumnWidth::kFit, 50},
     &FieldText<Id::year>,
     RUNODiscColumn::Order::kNumber,
     "year",
     &RUNODiscFields::Get(Id::year)},
    {"ジャンル",
     {CJXColumnWidth::kFit, 60},
     &FieldText<Id::genre>,
     RUNODiscColumn::Order::kText,
     "genre",
     &RUNODiscFields::Get(Id::genre)},
    {"言語",
     {CJXColumnWidth::kFit, 50},
     &FieldText<Id::language>,
     RUNODiscColumn::Order::kText,
     "language",
     &RUNODiscFields::Get(Id::language)},
    {"レーベル",
     {CJXColumnWidth::kFit, 70},
     &FieldText<Id::label>,
     RUNODiscColumn::Order::kText,
     "label",
     &RUNODiscFields::Get(Id::label)},
    {"曲数",
     {CJXColumnWidth::kFit, 40},
     &TrackCount,
     RUNODiscColumn::Order::kNumber,
     "tracks",
     &RUNODiscFields::Get(Id::trackCount)},
    {"演奏時間",
     {CJXColumnWidth::kFit, 60},
     &TotalTime,
     RUNODiscColumn::Order::kTime,
     "time",
     &RUNODiscFields::Get(Id::seconds)},
    {"バーコード",
     {CJXColumnWidth::kFit, 100},
     nullptr,
     RUNODiscColumn::Order::kText,
     "barcode",
     &RUNODiscFields::Get(Id::barcode)},
    {"品番",
     {CJXColumnWidth::kFit, 80},
     nullptr,
     RUNODiscColumn::Order::kText,
     "catno",
     &RUNODiscFields::Get(Id::catalogNumber)},
    // The disc's place in a release of several, "2 / 3" (with the medium's own title).
    {"ディスク番号",
     {CJXColumnWidth::kFit, 60},
     nullptr,
     RUNODiscColumn::Order::kNumber,
     "medium",
     &RUNODiscFields::Get(Id::medium)},
};

}  // namespace

std::span<const RUNODiscColumn> DiscList() { return kDiscListColumns; }

std::span<const RUNODiscColumn> DiscListChoices() { return kChoices; }

const RUNODiscColumn* FindChoice(const QString& key) {
  // Each entry of kChoices needs a key, unlike kPath and the title column of Duplicates, which
  // have none. The match is case-sensitive, and an unknown key gives null.
  for (const RUNODiscColumn& column : kChoices)
    if (key == QLatin1String(column.key)) return &column;
  return nullptr;
}

std::span<const RUNODiscColumn> Duplicates() {
  // Shares the title's getter and field under another heading, with a width fitted to the content
  // instead of stretched.
  static const RUNODiscColumn columns[] = {
      {"タイトル", {CJXColumnWidth::kFit, 80}, kTitle.text, RUNODiscColumn::Order::kText, nullptr, kTitle.field},
      kArtist,
      kPath};
  return columns;
}

std::string Text(const RUNODiscColumn& column, const CRUNODisc& disc, const CRUNOSidecar* facts) {
  if (column.text) return column.text(disc);
  // CP932 cannot hold every Unicode character; FactText gives the same fact before this
  // conversion.
  return RUNOCodec::Utf8ToCp932(FactText(column, disc, facts));
}

std::string FactText(const RUNODiscColumn& column, const CRUNODisc& disc, const CRUNOSidecar* facts) {
  // Empty for a column that reads the record, and also without a sidecar, an entry for the disc or
  // a value in that entry.
  if (column.text || !column.field || !facts) return {};
  const CRUNOSidecar::Entry* entry = facts->Find(disc.GetMediaId(), disc.GetToc());
  const std::string* fact = entry ? column.field->Fact(*entry) : nullptr;
  return fact ? *fact : std::string();
}

QVariant SortKey(const RUNODiscColumn& column, const CRUNODisc& disc, const CRUNOSidecar* facts) {
  switch (column.order) {
    case RUNODiscColumn::Order::kNumber:
      // Compared as numbers, 9 tracks come before 10; as text "10" would come first.
      return LeadingNumber(Text(column, disc, facts));
    case RUNODiscColumn::Order::kTime:
      // Uses the seconds themselves, since as text "10:00" would sort before "9:59".
      return disc.GetTrackCount() == 0 ? QVariant() : QVariant(static_cast<qulonglong>(RUNODiscSeconds(disc)));
    case RUNODiscColumn::Order::kText:
      break;
  }
  const std::string text = Text(column, disc, facts);
  // The bytes must be decoded by the column's own encoding, or Japanese names would turn into
  // wrong characters and sort by them.
  return column.utf8 ? QString::fromStdString(text) : RUNOText::FromCatalogue(text);
}

}  // namespace RUNODiscColumns
