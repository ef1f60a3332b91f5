#include <gtest/gtest.h>

#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "io/crunoarchive.h"
#include "io/crunoclassregistry.h"
#include "runotestsupport.h"

namespace {

// The catalogue of the worked example: root "CD" with A (one disc, one track) and B.
std::unique_ptr<CRUNOArtist> ExampleCatalogue() {
  auto root = std::make_unique<CRUNOArtist>(nullptr);
  root->SetName("CD");
  auto a = std::make_unique<CRUNOArtist>(root.get());
  a->SetName("A");
  auto disc = std::make_unique<CRUNODisc>(a.get());
  disc->SetMediaId("1");
  disc->SetTitle("T");
  auto track = std::make_unique<CRUNOTrack>();
  track->SetIndex("1");
  track->SetTitle("x");
  track->SetTime("03:00");
  disc->AddTrack(std::move(track));
  a->AddDisc(std::move(disc));
  root->AddSubArtist(std::move(a));
  auto b = std::make_unique<CRUNOArtist>(root.get());
  b->SetName("B");
  root->AddSubArtist(std::move(b));
  return root;
}

const std::string kExampleBytes = FromHex(
    "02 43 44 02 00"
    "FF FF 01 00 0B 00 43 52 55 4E 4F 41 72 74 69 73 74"  // CRUNOArtist
    "01 41 00 00 01 00"
    "FF FF 01 00 09 00 43 52 55 4E 4F 44 69 73 63"  // CRUNODisc
    "01 31 00 01 54 00 00 00 00 00 00 01 00"
    "FF FF 01 00 0A 00 43 52 55 4E 4F 54 72 61 63 6B"  // CRUNOTrack
    "01 31 01 78 05 30 33 3A 30 30"
    "01 80 01 42 00 00 00 00"
    "00 00");

std::string StoreString(std::string_view text) {
  CRUNOStringSink sink;
  CRUNOArchive ar(sink);
  ar.WriteString(text);
  ar.Flush();
  return sink.Data();
}

std::string LoadString(const std::string& bytes) {
  CRUNOMemorySource source(bytes);
  CRUNOArchive ar(source);
  return ar.ReadString();
}

}  // namespace

TEST(Archive, WorkedExampleIsWrittenByteForByte) {
  auto root = ExampleCatalogue();
  const std::string bytes = RUNOCatalogueFile::Store(*root);
  ASSERT_EQ(bytes.size(), 92u);
  EXPECT_EQ(bytes, kExampleBytes);
}

TEST(Archive, WorkedExampleIsReadBack) {
  auto root = RUNOCatalogueFile::Load(kExampleBytes);
  EXPECT_EQ(root->GetName(), "CD");
  ASSERT_EQ(root->GetSubArtistCount(), 2u);
  auto pos = root->GetFirstSubArtistPosition();
  CRUNOArtist* a = root->GetNext(pos);
  CRUNOArtist* b = root->GetNext(pos);
  EXPECT_EQ(a->GetName(), "A");
  EXPECT_EQ(b->GetName(), "B");
  ASSERT_EQ(a->GetDiscCount(), 1u);
  auto dpos = a->GetFirstDiscPosition();
  CRUNODisc* disc = a->GetNext(dpos);
  EXPECT_EQ(disc->GetMediaId(), "1");
  EXPECT_EQ(disc->GetTitle(), "T");
  EXPECT_EQ(disc->GetArtist(), "");
  ASSERT_EQ(disc->GetTrackCount(), 1u);
  auto tpos = disc->GetFirstTrackPosition();
  CRUNOTrack* track = disc->GetNext(tpos);
  EXPECT_EQ(track->GetTime(), "03:00");
  EXPECT_EQ(b->GetDiscCount(), 0u);
  EXPECT_EQ(RUNOCatalogueFile::Store(*root), kExampleBytes);
}

TEST(Archive, EmptyCatalogueIsSevenBytesAndTrailingBytesAreIgnored) {
  CRUNOArtist root(nullptr);
  root.SetName("CD");
  EXPECT_EQ(RUNOCatalogueFile::Store(root), FromHex("02 43 44 00 00 00 00"));
  auto loaded = RUNOCatalogueFile::Load(FromHex("02 43 44 00 00 00 00 DE AD BE EF"));
  EXPECT_EQ(loaded->GetName(), "CD");
  EXPECT_EQ(loaded->GetSubArtistCount(), 0u);
}

struct StringCase {
  std::size_t length;
  const char* prefix;
};

class ArchiveStringLength : public ::testing::TestWithParam<StringCase> {};

TEST_P(ArchiveStringLength, UsesTheShortestPrefixAndReadsBack) {
  const std::string text(GetParam().length, 'q');
  const std::string bytes = StoreString(text);
  const std::string prefix = FromHex(GetParam().prefix);
  EXPECT_EQ(bytes.substr(0, prefix.size()), prefix);
  EXPECT_EQ(bytes.size(), prefix.size() + text.size());
  EXPECT_EQ(LoadString(bytes), text);
}

INSTANTIATE_TEST_SUITE_P(Boundaries, ArchiveStringLength,
                         ::testing::Values(StringCase{0, "00"}, StringCase{254, "FE"}, StringCase{255, "FF FF 00"},
                                           StringCase{65533, "FF FD FF"}, StringCase{65534, "FF FF FF FE FF 00 00"},
                                           StringCase{70000, "FF FF FF 70 11 01 00"}));

TEST(Archive, ReaderAcceptsLongFormsForShortStringsAndTheWideForm) {
  EXPECT_EQ(LoadString(FromHex("FF 05 00 68 65 6C 6C 6F")), "hello");
  EXPECT_EQ(LoadString(FromHex("FF FF FF 02 00 00 00 6F 6B")), "ok");
  // Wide form: "A" and U+30C6 (katakana TE), converted to CP932 83 65.
  EXPECT_EQ(LoadString(FromHex("FF FE FF 02 41 00 C6 30")), "A\x83\x65");
  EXPECT_EQ(LoadString(FromHex("FF FE FF FF 01 00 41 00")), "A");
  EXPECT_THROW(LoadString(FromHex("FF FE FF FF FE FF 00")), CRUNOFormatError);
}

TEST(Archive, ClassRecordedAtAHighIndexUsesTheLongReference) {
  // 40,000 empty artists, then two discs under the last one: the disc class is recorded at
  // index 40,002 (1 for the artist class, 40,000 elements, then the disc class record).
  CRUNOArtist root(nullptr);
  root.SetName("CD");
  CRUNOArtist* last = nullptr;
  for (int i = 0; i < 40000; ++i) {
    auto artist = std::make_unique<CRUNOArtist>(&root);
    last = artist.get();
    root.AddSubArtist(std::move(artist));
  }
  last->AddDisc(std::make_unique<CRUNODisc>(last));
  last->AddDisc(std::make_unique<CRUNODisc>(last));
  auto late = std::make_unique<CRUNOArtist>(&root);
  root.AddSubArtist(std::move(late));
  const std::string bytes = RUNOCatalogueFile::Store(root);

  const std::uint32_t discClass = 1 + 40000 + 1;
  std::string longRef = FromHex("FF 7F");
  const std::uint32_t v = 0x80000000u + discClass;
  for (int i = 0; i < 4; ++i) longRef.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  EXPECT_NE(bytes.find(longRef), std::string::npos);
  // The artist class keeps its short reference 0x8001 for the artist after the discs.
  EXPECT_EQ(bytes.substr(bytes.size() - 2 - 2 - 2 - 1 - 2, 2), FromHex("01 80"));
  EXPECT_EQ(RUNOCatalogueFile::Store(*RUNOCatalogueFile::Load(bytes)), bytes);
}

struct MalformedCase {
  const char* name;
  const char* hex;
};

class ArchiveMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(ArchiveMalformed, IsAFormatError) {
  EXPECT_THROW(RUNOCatalogueFile::Load(FromHex(GetParam().hex)), CRUNOFormatError);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ArchiveMalformed,
    ::testing::Values(
        MalformedCase{"cut_in_name", "05 43 44"}, MalformedCase{"cut_in_count", "02 43 44 01"},
        MalformedCase{"cut_after_count", "02 43 44 01 00"}, MalformedCase{"string_past_end", "FF FF FF FF FF FF 7F 41"},
        MalformedCase{"huge_count_no_elements", "02 43 44 FF FF FF FF FF 7F"},
        MalformedCase{"class_name_64", "02 43 44 01 00 FF FF 01 00 40 00"},
        MalformedCase{"unknown_class", "02 43 44 01 00 FF FF 01 00 05 00 43 4F 42 4A 58"},
        MalformedCase{"schema_2",
                      "02 43 44 01 00 FF FF 02 00 0B 00 43 52 55 4E 4F 41 72 74 69 73 74 00 00 00 00 00 00"},
        MalformedCase{"track_in_artist_list",
                      "02 43 44 01 00 FF FF 01 00 0A 00 43 52 55 4E 4F 54 72 61 63 6B 00 00 00 00 00"},
        MalformedCase{"track_in_disc_list",
                      "02 43 44 00 00 01 00 FF FF 01 00 0A 00 43 52 55 4E 4F 54 72 61 63 6B 00 00 00"},
        MalformedCase{"null_tag", "02 43 44 01 00 00 00"}, MalformedCase{"element_reference", "02 43 44 01 00 02 00"},
        MalformedCase{"long_element_reference", "02 43 44 01 00 FF 7F 02 00 00 00"},
        MalformedCase{"class_index_zero", "02 43 44 01 00 00 80"},
        MalformedCase{"class_index_not_given", "02 43 44 01 00 01 80"},
        // Index 2 is the first artist element, not a class.
        MalformedCase{
            "class_index_names_element",
            "02 43 44 02 00 FF FF 01 00 0B 00 43 52 55 4E 4F 41 72 74 69 73 74 00 00 00 00 00 02 80 00 00 00 00 00"},
        // Artist class used for an element of the disc list.
        MalformedCase{"class_reference_wrong_list",
                      "02 43 44 01 00 FF FF 01 00 0B 00 43 52 55 4E 4F 41 72 74 69 73 74 00 00 00 00 00 01 00 01 80"}),
    [](const auto& malformed) { return std::string(malformed.param.name); });

TEST(Archive, EveryCutOfAValidFileIsRejected) {
  for (std::size_t n = 1; n < kExampleBytes.size(); ++n)
    EXPECT_THROW(RUNOCatalogueFile::Load(kExampleBytes.substr(0, n)), CRUNOFormatError) << "cut at " << n;
}

namespace {

// A catalogue file of `depth` artists each nested in the one before.
std::string NestedFile(int depth) {
  const std::string artistClass = FromHex("FF FF 01 00 0B 00 43 52 55 4E 4F 41 72 74 69 73 74");
  std::string bytes = FromHex("02 43 44");
  for (int level = 0; level < depth; ++level) {
    bytes += FromHex("01 00");
    bytes += level == 0 ? artistClass : FromHex("01 80");
    bytes += FromHex("00");  // name
  }
  bytes += FromHex("00 00");                                               // the deepest artist has no children
  for (int level = 0; level <= depth; ++level) bytes += FromHex("00 00");  // and nobody has discs
  return bytes;
}

}  // namespace

TEST(Archive, NestingIsBounded) {
  const int limit = CRUNOArchive::kMaxArtistDepth;
  ASSERT_GE(limit, 1000);
  auto root = RUNOCatalogueFile::Load(NestedFile(limit));
  EXPECT_EQ(RUNOCatalogueFile::Store(*root), NestedFile(limit));
  EXPECT_THROW(RUNOCatalogueFile::Load(NestedFile(limit + 1)), CRUNOFormatError);
  // Nor is a catalogue written that could not be read back.
  CRUNOArtist* deepest = root.get();
  while (deepest->GetSubArtistCount() == 1) {
    auto pos = deepest->GetFirstSubArtistPosition();
    deepest = deepest->GetNext(pos);
  }
  deepest->AddSubArtist(std::make_unique<CRUNOArtist>(deepest));
  EXPECT_THROW(RUNOCatalogueFile::Store(*root), CRUNOFormatError);
}

TEST(Archive, LargeGeneratedCatalogueRoundTrips) {
  CRUNOArtist root(nullptr);
  root.SetName("CD");
  unsigned seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int a = 0; a < 50; ++a) {
    auto artist = std::make_unique<CRUNOArtist>(&root);
    artist->SetName("\x83\x41\x81\x5B\x83\x65\x83\x42\x83\x58\x83\x67" + std::to_string(a));
    for (int s = 0; s < static_cast<int>(next() % 3); ++s) {
      auto sub = std::make_unique<CRUNOArtist>(artist.get());
      sub->SetName(std::string(next() % 300, 'n'));
      artist->AddSubArtist(std::move(sub));
    }
    for (int d = 0; d < 40; ++d) {
      auto disc = std::make_unique<CRUNODisc>(artist.get());
      disc->SetTitle("Disc " + std::to_string(d));
      disc->SetNotes(std::string(next() % 700, 'z'));
      disc->SetToc("150 21052 41257 300000");
      for (int t = 0; t < static_cast<int>(next() % 20); ++t) {
        auto track = std::make_unique<CRUNOTrack>();
        track->SetIndex(std::to_string(t + 1));
        track->SetTitle("Track " + std::to_string(t));
        track->SetTime("04:1" + std::to_string(t % 10));
        disc->AddTrack(std::move(track));
      }
      artist->AddDisc(std::move(disc));
    }
    root.AddSubArtist(std::move(artist));
  }
  const std::string bytes = RUNOCatalogueFile::Store(root);
  EXPECT_EQ(RUNOCatalogueFile::Store(*RUNOCatalogueFile::Load(bytes)), bytes);
}

// Discs of 0, 1 and 99 tracks and texts at the lengths where the stored length changes
// form (254, 255, 65534 bytes), repeated until the catalogue is several times the
// archive's buffer, so records also straddle every refill; read from memory and from a
// file, each text comes back as it was, and storing again gives the same bytes.
TEST(Archive, TrackCountsAndTextLengthsAtTheirEdgesRoundTrip) {
  const std::size_t lengths[] = {0, 1, 39, 40, 41, 254, 255, 256, 0xFFFE, 0xFFFF};
  CRUNOArtist root(nullptr);
  root.SetName("CD");
  std::size_t round = 0;
  while (RUNOCatalogueFile::Store(root).size() < (std::size_t{3} << 20)) {
    for (int count : {0, 1, 99}) {
      auto disc = std::make_unique<CRUNODisc>(&root);
      disc->SetTitle("disc " + std::to_string(round));
      disc->SetNotes(std::string(lengths[round % std::size(lengths)], 'n'));
      for (int t = 0; t < count; ++t) {
        CRUNOTrack& track = disc->AppendTrack();
        track.SetIndex(std::to_string(t + 1));
        track.SetTitle(std::string(lengths[(round + static_cast<std::size_t>(t)) % std::size(lengths)], 't'));
        track.SetTime(t % 7 == 0 ? std::string(255, ':') : "04:00");
      }
      root.AddDisc(std::move(disc));
    }
    ++round;
  }
  const std::string bytes = RUNOCatalogueFile::Store(root);
  CTempDir dir;
  RUNOCatalogueFile::Write(root, dir.File("c.runo"));
  for (const auto& loaded : {RUNOCatalogueFile::Load(bytes), RUNOCatalogueFile::Read(dir.File("c.runo"))}) {
    ASSERT_EQ(loaded->GetDiscCount(), root.GetDiscCount());
    auto want = root.Discs().begin();
    for (const CRUNODisc* disc : loaded->Discs()) {
      const CRUNODisc* expected = *want++;
      ASSERT_EQ(disc->GetTrackCount(), expected->GetTrackCount());
      EXPECT_EQ(disc->GetNotes(), expected->GetNotes());
      EXPECT_EQ(disc->GetTitle(), expected->GetTitle());
      for (std::size_t t = 0; t < disc->GetTrackCount(); ++t) {
        EXPECT_EQ(disc->GetTrackAt(t)->GetIndex(), expected->GetTrackAt(t)->GetIndex());
        EXPECT_EQ(disc->GetTrackAt(t)->GetTitle(), expected->GetTrackAt(t)->GetTitle());
        EXPECT_EQ(disc->GetTrackAt(t)->GetTime(), expected->GetTrackAt(t)->GetTime());
      }
    }
    EXPECT_EQ(RUNOCatalogueFile::Store(*loaded), bytes);
  }
}

// The catalogue registers its three record classes, each creating a record of its kind.
TEST(Archive, CatalogueRegistersItsRecordClasses) {
  RUNOCatalogueFile::RegisterClasses();
  const struct {
    const char* name;
    std::int32_t kind;
  } classes[] = {{"CRUNOArtist", CRUNOItem::KIND_ARTIST},
                 {"CRUNODisc", CRUNOItem::KIND_DISC},
                 {"CRUNOTrack", CRUNOItem::KIND_TRACK}};
  for (const auto& known : classes) {
    const CRUNOClassRegistry::Entry* entry = CRUNOClassRegistry::Find(known.name);
    ASSERT_NE(entry, nullptr) << known.name;
    EXPECT_EQ(entry->kind, known.kind);
    const std::unique_ptr<CRUNOItem> item = entry->create();
    EXPECT_EQ(item->GetKind(), known.kind);
    EXPECT_STREQ(item->GetClassName(), known.name);
  }
  EXPECT_EQ(CRUNOClassRegistry::Find("CRUNOArtis"), nullptr);
  EXPECT_EQ(CRUNOClassRegistry::Find("CRUNOArtistX"), nullptr);
}

namespace {

// A record class of the test's own, unknown to the catalogue: the archive stores and loads
// whatever is registered with it.
class CNoteItem final : public CRUNOItem {
 public:
  static constexpr const char* kClassName = "CNoteItem";
  static constexpr std::int32_t kKind = 5;
  CNoteItem() : CRUNOItem(kKind) {}
  void Serialize(CRUNOArchive& ar) override {
    if (ar.IsStoring())
      Store(ar);
    else
      m_strText = ar.ReadString();
  }
  void Store(CRUNOArchive& ar) const override { ar.WriteString(m_strText); }
  const char* GetClassName() const override { return kClassName; }
  std::string m_strText;
};

}  // namespace

TEST(Archive, StoresAndLoadsAnyRegisteredClass) {
  CRUNOStringSink sink;
  {
    CRUNOArchive ar(sink);
    CNoteItem first;
    first.m_strText = "one";
    CNoteItem second;
    second.m_strText = "two";
    ar.WriteObject(first);
    ar.WriteObject(second);
    ar.Flush();
  }
  // The class record names the class once; the second element refers to it.
  EXPECT_EQ(sink.Data(), FromHex("FF FF 01 00 09 00 43 4E 6F 74 65 49 74 65 6D 03 6F 6E 65"
                                 "01 80 03 74 77 6F"));
  CRUNOMemorySource unknown(sink.Data());
  CRUNOArchive before(unknown);
  // Before the class is registered, its name is unknown.
  if (!CRUNOClassRegistry::Find(CNoteItem::kClassName)) {
    EXPECT_THROW(before.ReadObjectAs<CNoteItem>(), CRUNOFormatError);
  }

  CRUNOClassRegistry::Register(
      {CNoteItem::kClassName, CNoteItem::kKind, [] { return std::unique_ptr<CRUNOItem>(new CNoteItem); }});
  CRUNOMemorySource source(sink.Data());
  CRUNOArchive ar(source);
  EXPECT_EQ(ar.ReadObjectAs<CNoteItem>()->m_strText, "one");
  EXPECT_EQ(ar.ReadObjectAs<CNoteItem>()->m_strText, "two");
  // An element of another kind than the list expects is refused.
  CRUNOMemorySource again(sink.Data());
  CRUNOArchive wrong(again);
  EXPECT_THROW(wrong.ReadObjectAs<CRUNOTrack>(), CRUNOFormatError);
}
