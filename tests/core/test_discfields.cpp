/*
 * Runs one small catalogue through the CSV, HTML, XML and JSON writers and the search, and checks
 * what comes out against the disc-field table. The written output is cut into name and value
 * pairs, by Split or by regular expressions; ExpectFields maps the names back to table entries
 * through ByName and compares them with the list built by Expected. The fixture makes the
 * catalogue and a temporary directory anew for each test. The last test works on a disc of its own
 * instead, preset with a marker text, to see which fields a fetch overwrites.
 */
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodiscfields.h"
#include "catalogue/crunoreports.h"
#include "catalogue/crunosearch.h"
#include "catalogue/crunosidecar.h"
#include "catalogue/crunoxml.h"
#include "disc/ccdaudio.h"
#include "disc/crunocddbtoc.h"
#include "io/crunocodec.h"
#include "lookup/crunocddbdisc.h"
#include "lookup/crunocddbfetch.h"
#include "runotestsupport.h"

// Each reader and writer of a disc's fields takes them from the disc-field table: the names it
// writes are the table's, in the order the table gives that consumer, each with its own value.
namespace {

using RUNODiscFields::Field;
using RUNODiscFields::Record;

// The value every field gets in the test's catalogue: a text unlike any other.
std::string Value(const Field& field) {
  // These three must agree with the catalogue built below: it has one track, and that track's 1:05
  // is 60 + 5 = 65 seconds for the whole disc.
  if (field.id == RUNODiscFields::Id::trackCount) return "1";
  if (field.id == RUNODiscFields::Id::seconds) return "65";
  if (field.id == RUNODiscFields::Id::trackTime) return "1:05";
  // The prefix keeps a disc field and a track field apart even when their keys are equal. The
  // search test also relies on its dash: a search for "-" meets these values but not the three
  // numeric ones above.
  return (field.record == Record::kTrack ? "track-" : "disc-") + std::string(field.key);
}

// A catalogue of one artist with one disc of one track, every text its field's value.
std::unique_ptr<CRUNOArtist> Catalogue() {
  auto root = std::make_unique<CRUNOArtist>(nullptr);
  root->SetName("CD");
  CRUNOArtist* artist = AddArtistUtf8(*root, "someone");
  auto disc = std::make_unique<CRUNODisc>(artist);
  // The reference stays good after the disc is moved into the artist below, since only the owning
  // pointer moves and the disc itself stays where it is.
  CRUNOTrack& track = disc->AppendTrack();
  for (const Field& field : RUNODiscFields::kFields) {
    // Both calls are made for every field, whichever record it belongs to; the tests read a field
    // back only from the holder its record names.
    field.SetText(*disc, Value(field));
    field.SetText(track, Value(field));
  }
  artist->AddDisc(std::move(disc));
  return root;
}

// The member pointer chooses the column to search (csv, label, xml or key), so one lookup serves
// all the consumers. The record has to match too, as a disc field and a track field may carry the
// same name. The result points into kFields, so callers can compare fields by address; null means
// the table has no such name.
const Field* ByName(Record record, std::string_view Field::*name, std::string_view text) {
  for (const Field& field : RUNODiscFields::kFields)
    if (field.record == record && field.*name == text) return &field;
  return nullptr;
}

// The fields of `record` that have `use`, in the table's order or by their report place.
std::vector<const Field*> Expected(Record record, unsigned use, bool byReport) {
  std::vector<const Field*> out;
  for (const Field& field : RUNODiscFields::kFields)
    if (field.record == record && field.Has(use)) out.push_back(&field);
  // The sort is stable so that fields with an equal report place keep the table's order.
  if (byReport)
    std::stable_sort(out.begin(), out.end(), [](const Field* a, const Field* b) { return a->report < b->report; });
  return out;
}

// Gives one piece more than there are separators: "a,b," becomes "a", "b" and "", and an empty
// line becomes one empty piece. Quotes mean nothing here, so it suits only values that hold no
// separator themselves.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (std::size_t at; (at = line.find(separator, start)) != std::string::npos; start = at + 1)
    out.push_back(line.substr(start, at - start));
  out.push_back(line.substr(start));
  return out;
}

// Checks that `named` (name, value pairs as a consumer wrote them) are exactly `expected`,
// found by `name`, each with its field's value.
void ExpectFields(const std::vector<std::pair<std::string, std::string>>& named, Record record,
                  std::string_view Field::*name, const std::vector<const Field*>& expected) {
  std::vector<const Field*> found;
  for (const auto& [text, value] : named) {
    // A failed ASSERT leaves only this helper, not the test that called it, so the test goes on to
    // its next check.
    const Field* field = ByName(record, name, text);
    ASSERT_NE(field, nullptr) << text;
    EXPECT_EQ(value, Value(*field)) << text;
    found.push_back(field);
  }
  // Compares addresses of table entries in sequence, so a missing field, a repeated one or two in
  // the wrong order fail here even when each value was right.
  EXPECT_EQ(found, expected);
}

class DiscFields : public ::testing::Test {
 protected:
  CTempDir dir;
  // Must stay declared before artist: members are initialised in the order of declaration, and
  // artist refers into the tree that root owns.
  std::unique_ptr<CRUNOArtist> root = Catalogue();
  const CRUNOArtist& artist = First(*root);

  // The parent must have at least one sub-artist, as the result is dereferenced at once. Static,
  // so that the XML test can use it on the catalogue it reads back as well.
  static const CRUNOArtist& First(const CRUNOArtist& parent) {
    auto pos = parent.GetFirstSubArtistPosition();
    return *parent.GetNext(pos);
  }
};

}  // namespace

TEST_F(DiscFields, CsvColumnsAreTheTablesInReportOrder) {
  for (const RUNOCsvRows rows : {RUNOCsvRows::kPerDisc, RUNOCsvRows::kPerTrack}) {
    // Both passes write to the same path, so the second export has to replace the first file whole
    // for the line count below to hold.
    RUNOExportCsv(*root, *root, rows, dir.File("out.csv"));
    std::string bytes = ReadFileBytes(dir.File("out.csv"));
    // The UTF-8 byte-order mark is checked here and then cut off, or it would stick to the first
    // column's name.
    ASSERT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
    const std::vector<std::string> lines = Split(bytes.substr(3), '\n');
    ASSERT_EQ(lines.size(), 3u);  // header, one row, the empty rest after the last CRLF
    // Splitting at the line feed leaves the carriage return at the end of each line; the shorter
    // substr drops it, so the last column's name and value compare clean.
    std::vector<std::string> header = Split(lines[0].substr(0, lines[0].size() - 1), ',');
    std::vector<std::string> row = Split(lines[1].substr(0, lines[1].size() - 1), ',');
    ASSERT_EQ(header.size(), row.size());
    // The place's own columns come first.
    const std::size_t place = rows == RUNOCsvRows::kPerDisc ? 1 : 2;
    std::vector<std::pair<std::string, std::string>> disc, track;
    for (std::size_t i = place; i < header.size(); ++i) {
      // A column's record follows from its position, since its name alone may fit both records.
      // With 2 place columns and, say, 3 disc fields, columns 2 to 4 are the disc's and those from
      // 5 on the track's. In per-disc rows everything stays with the disc.
      const bool onTrack = rows == RUNOCsvRows::kPerTrack &&
                           i >= place + Expected(Record::kDisc, RUNODiscFields::kCsvTrack, true).size();
      (onTrack ? track : disc).emplace_back(header[i], row[i]);
    }
    if (rows == RUNOCsvRows::kPerDisc) {
      ExpectFields(disc, Record::kDisc, &Field::csv, Expected(Record::kDisc, RUNODiscFields::kCsvDisc, true));
    } else {
      ExpectFields(disc, Record::kDisc, &Field::csv, Expected(Record::kDisc, RUNODiscFields::kCsvTrack, true));
      ExpectFields(track, Record::kTrack, &Field::csv, Expected(Record::kTrack, RUNODiscFields::kCsvTrack, true));
    }
  }
}

TEST_F(DiscFields, HtmlTermsAndTrackColumnsAreTheTablesInReportOrder) {
  RUNOExportHtml(*root, *root, {}, dir.File("out.html"));
  const std::string page = ReadFileBytes(dir.File("out.html"));
  std::vector<std::pair<std::string, std::string>> terms;
  // The value may not contain a "<", so a term whose text held markup would not match and would be
  // reported as missing.
  const std::regex term("<dt>([^<]*)</dt><dd>([^<]*)</dd>");
  for (std::sregex_iterator it(page.begin(), page.end(), term), end; it != end; ++it)
    terms.emplace_back((*it)[1], (*it)[2]);
  // The page shows the play time as minutes and seconds.
  for (auto& [label, value] : terms)
    if (label == "演奏時間" && value == "1:05") value = "65";
  ExpectFields(terms, Record::kDisc, &Field::label, Expected(Record::kDisc, RUNODiscFields::kHtml, true));

  std::smatch heading;
  // Matches hold iterators into page, not copies, so page has to stay alive and unchanged while
  // heading is used. Only the first h3 is looked at, which is the only disc's.
  ASSERT_TRUE(std::regex_search(page, heading, std::regex("<h3>([^<]*)</h3>")));
  const std::vector<const Field*> headings = Expected(Record::kDisc, RUNODiscFields::kHeading, false);
  ASSERT_EQ(headings.size(), 1u);
  EXPECT_EQ(heading[1], Value(*headings.front()));

  std::vector<std::string> columns, cells;
  const std::regex th("<th>([^<]*)</th>"), td("<td>([^<]*)</td>");
  for (std::sregex_iterator it(page.begin(), page.end(), th), end; it != end; ++it) columns.push_back((*it)[1]);
  for (std::sregex_iterator it(page.begin(), page.end(), td), end; it != end; ++it) cells.push_back((*it)[1]);
  // Headers and cells pair up one to one only because the disc has a single track; a second track
  // row would add cells without adding headers.
  ASSERT_EQ(columns.size(), cells.size());
  std::vector<std::pair<std::string, std::string>> trackColumns;
  for (std::size_t i = 0; i < columns.size(); ++i) trackColumns.emplace_back(columns[i], cells[i]);
  ExpectFields(trackColumns, Record::kTrack, &Field::label, Expected(Record::kTrack, RUNODiscFields::kHtml, true));
}

TEST_F(DiscFields, XmlElementsAreTheTablesInTableOrder) {
  RUNOXml::ExportArtist(artist, dir.File("out.xml"));
  const std::string xml = ReadFileBytes(dir.File("out.xml"));
  // Everything before the first track element counts as the disc's, everything from it on as the
  // track's. This holds because the export has one disc with one track.
  const std::size_t trackAt = xml.find("<TRACK>");
  ASSERT_NE(trackAt, std::string::npos);
  // Matches only elements that hold plain text. At a container such as <TRACK> the text part ends
  // at the next "<", where a child opens instead of the same name closing, so the search moves on
  // into the children.
  const std::regex element("<([A-Z]+)>([^<]*)</\\1>");
  const auto elements = [&](std::size_t from, std::size_t to) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::sregex_iterator it(xml.begin() + static_cast<std::ptrdiff_t>(from),
                                 xml.begin() + static_cast<std::ptrdiff_t>(to), element),
         end;
         it != end; ++it)
      if ((*it)[1] != "NAME") out.emplace_back((*it)[1], (*it)[2]);
    return out;
  };
  ExpectFields(elements(0, trackAt), Record::kDisc, &Field::xml, Expected(Record::kDisc, RUNODiscFields::kXml, false));
  ExpectFields(elements(trackAt, xml.size()), Record::kTrack, &Field::xml,
               Expected(Record::kTrack, RUNODiscFields::kXml, false));

  // Read back, every text is where it was.
  CRUNOArtist read(nullptr);
  // The import goes into an empty artist, so whatever is found there came from the file. The
  // exported artist is expected as its first sub-artist.
  RUNOXml::Import(read, dir.File("out.xml"));
  const CRUNOArtist& readArtist = First(read);
  auto pos = readArtist.GetFirstDiscPosition();
  const CRUNODisc& disc = *readArtist.GetNext(pos);
  for (const Field& field : RUNODiscFields::kFields) {
    if (!field.Has(RUNODiscFields::kXml)) continue;
    EXPECT_EQ(field.record == Record::kDisc ? field.Text(disc) : field.Text(*disc.GetTrackAt(0)), Value(field))
        << field.key;
  }
}

TEST_F(DiscFields, ToolJsonMembersAreTheTablesInTableOrder) {
  RUNOCatalogueFile::Write(*root, dir.File("cat.runo"));
  std::string out;
  // Runs the real tool as a separate process on the written file, so the catalogue format is
  // passed through on the way; the output is worth parsing only if the tool exits with 0.
  ASSERT_EQ(RunCommand(std::string(RUNO_TOOL_PATH) + " dump " + dir.File("cat.runo"), &out), 0);
  // Starting at the disc list keeps the artist's own members out of the comparison, and the track
  // list's start parts disc members from track members.
  const std::size_t discAt = out.find("\"discs\":[{");
  const std::size_t tracksAt = out.find(",\"tracks\":[");
  ASSERT_NE(discAt, std::string::npos);
  ASSERT_NE(tracksAt, std::string::npos);
  // Takes only members whose value is a string. Numbers, arrays and objects are passed over, so
  // "tracks":[ is not taken for a field although the search starts right on it.
  const std::regex member("\"(\\w+)\":\"([^\"]*)\"");
  const auto members = [&](std::size_t from, std::size_t to) {
    std::vector<std::pair<std::string, std::string>> found;
    for (std::sregex_iterator
             it(out.begin() + static_cast<std::ptrdiff_t>(from), out.begin() + static_cast<std::ptrdiff_t>(to), member),
         end;
         it != end; ++it)
      found.emplace_back((*it)[1], (*it)[2]);
    return found;
  };
  // The dump has no sidecar: its discs tell the texts only.
  std::vector<const Field*> texts;
  for (const Field* field : Expected(Record::kDisc, RUNODiscFields::kJson, false))
    if (field->kind == RUNODiscFields::Kind::kText) texts.push_back(field);
  ExpectFields(members(discAt, tracksAt), Record::kDisc, &Field::key, texts);
  ExpectFields(members(tracksAt, out.size()), Record::kTrack, &Field::key,
               Expected(Record::kTrack, RUNODiscFields::kJson, false));
}

TEST_F(DiscFields, SearchChoicesAndHitsAreTheTables) {
  const std::vector<RUNOSearch::Choice> choices = RUNOSearch::Choices();
  ASSERT_FALSE(choices.empty());
  EXPECT_EQ(choices.front().field, RUNOSearch::Field::all);
  std::vector<const Field*> offered;
  // Starts at 1 because the first choice, all, stands for no single field.
  for (std::size_t i = 1; i < choices.size(); ++i) {
    const Field* field = RUNODiscFields::SearchField(choices[i].field);
    ASSERT_NE(field, nullptr) << choices[i].name;
    EXPECT_EQ(choices[i].name, field->search.name);
    EXPECT_EQ(choices[i].label, field->search.label);
    EXPECT_EQ(RUNOSearch::FieldFromName(choices[i].name), choices[i].field);
    if (i > 1) {
      EXPECT_LT(offered.back()->search.place, field->search.place);
    }
    offered.push_back(field);
  }
  // A place of 0 marks a field that is not searched. The places in offered rise strictly, so no
  // field is in it twice, and an equal count then means that none was left out.
  std::size_t searched = 0;
  for (const Field& field : RUNODiscFields::kFields) searched += field.search.place ? 1 : 0;
  EXPECT_EQ(offered.size(), searched);

  // Each choice finds its own field's text, and every text of every choice is looked at; the
  // facts are the sidecar's, each its field's value too.
  CRUNOSidecar sidecar;
  CRUNOSidecar::Entry entry;
  // Fact gives a pointer into the entry for a fact and null for any other field, so this fills the
  // facts and skips the rest.
  for (const Field& field : RUNODiscFields::kFields)
    if (std::string* fact = field.Fact(entry)) *fact = Value(field);
  for (const CRUNOArtist* holder : root->SubArtists())
    for (const CRUNODisc* disc : holder->Discs()) sidecar.Set(disc->GetMediaId(), disc->GetToc(), entry);
  // The snapshot is handed the catalogue and a pointer to the sidecar; both outlive it here and
  // neither is changed once it is built.
  const RUNOSearch::CSnapshot snapshot(*root, RUNOSearch::CSnapshot::Texts::borrowed, &sidecar);
  for (const Field* field : offered) {
    // The search is limited to one field, and the catalogue has one disc and one track, so a
    // second hit would mean that another field was looked at too.
    const std::vector<RUNOSearch::Hit> hits = RUNOSearch::Find(snapshot, Value(*field), field->search.field);
    ASSERT_EQ(hits.size(), 1u) << field->key;
    EXPECT_EQ(hits[0].field, field->search.field);
    EXPECT_EQ(hits[0].text, Value(*field));
    EXPECT_EQ(hits[0].kind,
              field->record == Record::kTrack ? RUNOSearch::Hit::Kind::track : RUNOSearch::Hit::Kind::disc);
  }
  // A disc's hits come in the table's order, its texts before its facts.
  std::vector<RUNOSearch::Field> order;
  // The dash is in every prefixed value, so one search brings up all the disc's texts and facts
  // together and shows their order.
  for (const RUNOSearch::Hit& hit : RUNOSearch::Find(snapshot, "-", RUNOSearch::Field::all))
    if (hit.kind == RUNOSearch::Hit::Kind::disc) order.push_back(hit.field);
  std::vector<RUNOSearch::Field> expected;
  for (const auto kind : {RUNODiscFields::Kind::kText, RUNODiscFields::Kind::kFact})
    for (const Field& field : RUNODiscFields::kFields)
      if (field.record == Record::kDisc && field.search.place && field.kind == kind)
        expected.push_back(field.search.field);
  EXPECT_EQ(order, expected);
}

TEST_F(DiscFields, AFetchFillsTheTablesFillFieldsOnly) {
  CRUNODisc disc;
  CRUNOTrack& track = disc.AppendTrack();
  for (const Field& field : RUNODiscFields::kFields) {
    // The marker differs from every text of the source below, so a field that was filled can be
    // told from one left alone.
    field.SetText(disc, "old");
    field.SetText(track, "old");
  }
  CRUNOCddbDisc source;
  source.m_strTitle = "t";
  source.m_strArtist = "a";
  source.m_strLabel = "l";
  source.m_strYear = "y";
  source.m_strNotes = "n";
  source.m_strGenreId = "jazz";
  source.m_strLanguageId = "ja";
  source.m_strMbReleaseId = "r";
  source.m_strBarcode = "b";
  source.m_source = "cddb";
  source.m_strCountry = "JP";
  source.m_strCatalogNumber = "SKR-1001";
  // Position, count and title are joined into one fact: 2, 3 and "Bonus" give the "2 / 3: Bonus"
  // expected below.
  source.m_nMediumPosition = 2;
  source.m_nMediumCount = 3;
  source.m_strMediumTitle = "Bonus";
  source.m_bComplete = true;
  source.m_trackTitles = {"track"};
  // One track starting at frame 150 with the lead-out at 300, to go with the disc's one track and
  // the source's one title.
  CRUNOTocCdAudio cd(CRUNOCddbToc::Parse("150 300"));
  CRUNOCddbFetch fetch(nullptr, cd);
  // The disc to fill is set before the fill, and the source is handed over before the sidecar
  // entry is asked for.
  fetch.SetDisc(&disc);
  fetch.FillFromCddbDisc(source);
  fetch.SetCddbDisc(std::make_shared<CRUNOCddbDisc>(source));
  const CRUNOSidecar::Entry facts = fetch.GetSidecarEntry();
  EXPECT_EQ(facts.medium, "2 / 3: Bonus");
  for (const Field& field : RUNODiscFields::kFields) {
    if (field.kind == RUNODiscFields::Kind::kFact) {
      // Checks both ways: a fact marked kFill must have a text, and one without the mark must be
      // empty. This needs the source to give a text for each fact that is filled.
      EXPECT_EQ(field.Fact(facts)->empty(), !field.Has(RUNODiscFields::kFill)) << field.key;
      continue;
    }
    // Fields that are neither fact nor text are left out of the comparison.
    if (field.kind != RUNODiscFields::Kind::kText) continue;
    const std::string_view text = field.record == Record::kDisc ? field.Text(disc) : field.Text(track);
    EXPECT_EQ(text != "old", field.Has(RUNODiscFields::kFill)) << field.key;
  }
}
