#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "io/crunoarchive.h"
#include "io/crunobytestream.h"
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

// ---- the parallel store and load

namespace {

// Figures that split even a catalogue of a few dozen records into groups of one or two
// records each, over four threads.
RUNOCatalogueFile::Tuning SplitEverything() {
  RUNOCatalogueFile::Tuning tuning;
  tuning.minBytes = 1;
  tuning.groupBytes = 1;
  tuning.minRecords = 1;
  tuning.groupRecords = 2;
  tuning.threads = 4;
  return tuning;
}

RUNOCatalogueFile::Tuning OneThread() {
  RUNOCatalogueFile::Tuning tuning;
  tuning.threads = 1;
  return tuning;
}

// The catalogue stored by one archive on the calling thread: what the parallel store must
// give byte for byte.
std::string StoreSequentially(const CRUNOArtist& root) {
  CRUNOStringSink sink;
  CRUNOArchive ar(sink);
  root.Store(ar);
  ar.Flush();
  return sink.Data();
}

// Adds `count` discs to `owner`, disc d with `tracks(d)` tracks and notes of `notes` bytes.
void AddDiscs(CRUNOArtist& owner, int count, const std::function<int(int)>& tracks, std::size_t notes = 0) {
  for (int d = 0; d < count; ++d) {
    auto disc = std::make_unique<CRUNODisc>(&owner);
    disc->SetTitle(owner.GetName() + " disc " + std::to_string(d));
    disc->SetNotes(std::string(notes, 'n'));
    for (int t = 0; t < tracks(d); ++t) {
      CRUNOTrack& track = disc->AppendTrack();
      track.SetIndex(std::to_string(t + 1));
      track.SetTitle("track " + std::to_string(t));
      track.SetTime("03:2" + std::to_string(t % 10));
    }
    owner.AddDisc(std::move(disc));
  }
}

std::unique_ptr<CRUNOArtist> NewRoot() {
  auto root = std::make_unique<CRUNOArtist>(nullptr);
  root->SetName("CD");
  return root;
}

int NoTracks(int) { return 0; }
int SomeTracks(int d) { return d % 5; }

struct ShapeCase {
  const char* name;
  std::function<std::unique_ptr<CRUNOArtist>()> make;
  bool split;  // the store has at least two groups after its sequential start
};

// Catalogues whose class records appear late, at the root, deep down, with long texts, or
// not at all.
const ShapeCase kShapes[] = {
    {"tracks_late",
     [] {
       auto root = NewRoot();
       for (int i = 0; i < 6; ++i) AddArtistUtf8(*root, "empty " + std::to_string(i));
       for (int i = 0; i < 4; ++i) AddDiscs(*AddArtistUtf8(*root, "no tracks " + std::to_string(i)), 2, NoTracks);
       for (int i = 0; i < 10; ++i) AddDiscs(*AddArtistUtf8(*root, "full " + std::to_string(i)), 3, SomeTracks);
       AddDiscs(*root, 5, SomeTracks);
       return root;
     },
     true},
    {"discs_first_at_the_root",
     [] {
       auto root = NewRoot();
       for (int i = 0; i < 8; ++i) AddArtistUtf8(*root, "empty " + std::to_string(i));
       AddDiscs(*root, 12, [](int d) { return d < 3 ? 0 : d % 4; });
       return root;
     },
     true},
    {"root_discs_only",
     [] {
       auto root = NewRoot();
       AddDiscs(*root, 20, SomeTracks);
       return root;
     },
     true},
    {"nested",
     [] {
       auto root = NewRoot();
       for (int i = 0; i < 10; ++i) {
         CRUNOArtist& top = *AddArtistUtf8(*root, "top " + std::to_string(i));
         CRUNOArtist* node = &top;
         for (int level = 0; level < i % 4; ++level) {
           node = AddArtistUtf8(*node, "level " + std::to_string(level));
           AddDiscs(*node, level, SomeTracks);
         }
         AddDiscs(top, 2, SomeTracks);
       }
       return root;
     },
     true},
    {"long_texts",
     [] {
       auto root = NewRoot();
       for (std::size_t length : {std::size_t{254}, std::size_t{255}, std::size_t{0xFFFE}, std::size_t{70000}}) {
         CRUNOArtist& artist = *AddArtistUtf8(*root, std::string(length, 'a'));
         AddDiscs(artist, 2, SomeTracks, length);
         CRUNOTrack& track = (*artist.Discs().begin())->AppendTrack();
         track.SetTitle(std::string(length, 't'));
       }
       return root;
     },
     true},
    {"no_tracks_anywhere",
     [] {
       auto root = NewRoot();
       for (int i = 0; i < 12; ++i) AddDiscs(*AddArtistUtf8(*root, "a" + std::to_string(i)), i % 3, NoTracks);
       return root;
     },
     true},
    {"nested_to_the_limit_late",
     [] {
       auto root = NewRoot();
       for (int i = 0; i < 6; ++i) AddDiscs(*AddArtistUtf8(*root, "a" + std::to_string(i)), 2, SomeTracks);
       CRUNOArtist* node = AddArtistUtf8(*root, "deep");
       for (int level = 1; level < CRUNOArchive::kMaxArtistDepth; ++level) node = AddArtistUtf8(*node, "d");
       AddDiscs(*node, 1, SomeTracks);
       AddDiscs(*AddArtistUtf8(*root, "after"), 2, SomeTracks);
       return root;
     },
     true},
    // An imported catalogue: everything under the document's own root artist.
    {"under_one_artist",
     [] {
       auto root = NewRoot();
       CRUNOArtist& top = *AddArtistUtf8(*root, "CD");
       for (int i = 0; i < 10; ++i) AddDiscs(*AddArtistUtf8(top, "a" + std::to_string(i)), 2, SomeTracks);
       AddDiscs(top, 6, SomeTracks);
       return root;
     },
     true},
    // A chain of single artists, one of them with discs beside its one artist: the store
    // splits below the chain's discless part, the load below the whole chain.
    {"under_a_chain_with_discs",
     [] {
       auto root = NewRoot();
       CRUNOArtist& first = *AddArtistUtf8(*root, "first");
       CRUNOArtist& second = *AddArtistUtf8(first, "second");
       AddDiscs(second, 3, SomeTracks);
       CRUNOArtist& third = *AddArtistUtf8(second, "third");
       for (int i = 0; i < 8; ++i) AddDiscs(*AddArtistUtf8(third, "b" + std::to_string(i)), 2, SomeTracks);
       return root;
     },
     true},
    {"chain_of_single_artists",
     [] {
       auto root = NewRoot();
       CRUNOArtist* node = root.get();
       for (int level = 0; level < 5; ++level) node = AddArtistUtf8(*node, "level " + std::to_string(level));
       AddDiscs(*node, 9, SomeTracks);
       return root;
     },
     true},
    {"empty_root", [] { return NewRoot(); }, false},
    {"one_child",
     [] {
       auto root = NewRoot();
       AddDiscs(*AddArtistUtf8(*root, "only"), 3, SomeTracks);
       return root;
     },
     false},
};

void PrintTo(const ShapeCase& shape, std::ostream* out) { *out << shape.name; }

class ArchiveParallel : public ::testing::TestWithParam<ShapeCase> {};

}  // namespace

// Stored in groups on several threads, to memory and to a file, every shape gives the
// sequential bytes; read back in groups, it gives the same tree.
TEST_P(ArchiveParallel, StoresAndLoadsAsTheSequentialWay) {
  const auto root = GetParam().make();
  const std::string bytes = StoreSequentially(*root);

  RUNOCatalogueFile::TuningReport stored;
  EXPECT_EQ(RUNOCatalogueFile::Store(*root, SplitEverything(), &stored), bytes);
  EXPECT_EQ(stored.groups >= 2, GetParam().split) << stored.groups;

  CTempDir dir;
  const std::string path = dir.File("c.runo");
  RUNOCatalogueFile::TuningReport written;
  RUNOCatalogueFile::Write(*root, path, SplitEverything(), &written);
  EXPECT_EQ(ReadFileBytes(path), bytes);
  EXPECT_EQ(written.groups, stored.groups);

  RUNOCatalogueFile::TuningReport read;
  const auto loaded = RUNOCatalogueFile::Read(path, SplitEverything(), &read);
  EXPECT_FALSE(read.fellBack);
  if (GetParam().split) {
    EXPECT_GE(read.groups, 2u);
  }
  EXPECT_EQ(loaded->GetName(), "CD");
  EXPECT_EQ(StoreSequentially(*loaded), bytes);
}

INSTANTIATE_TEST_SUITE_P(Shapes, ArchiveParallel, ::testing::ValuesIn(kShapes),
                         [](const auto& shape) { return std::string(shape.param.name); });

namespace {

// What reading a file gives: the stored bytes of the tree, or the error's kind and message.
std::string Outcome(const std::function<std::unique_ptr<CRUNOArtist>()>& read) {
  try {
    return "read " + StoreSequentially(*read());
  } catch (const CRUNOFormatError& error) {
    return std::string("format error: ") + error.what();
  } catch (const CRUNOFileError& error) {
    return std::string("file error: ") + error.what();
  }
}

// Where the tag of the last root disc's last track lies: the track is "Z9", "zz-last".
std::size_t LastTrackTag(const std::string& bytes) { return bytes.rfind("\x02Z9\x07zz-last") - 2; }

struct CorruptionCase {
  const char* name;
  std::function<std::string(std::string)> corrupt;
  bool valid;  // still a catalogue
};

const CorruptionCase kCorruptions[] = {
    {"cut_in_the_last_group", [](std::string b) { return b.substr(0, b.size() - 9); }, false},
    {"cut_at_three_quarters", [](std::string b) { return b.substr(0, b.size() * 3 / 4); }, false},
    {"null_tag_late", [](std::string b) { return b.replace(LastTrackTag(b), 2, FromHex("00 00")); }, false},
    {"element_reference_late", [](std::string b) { return b.replace(LastTrackTag(b), 2, FromHex("02 00")); }, false},
    {"class_reference_of_another_kind_late",
     [](std::string b) { return b.replace(LastTrackTag(b), 2, FromHex("01 80")); }, false},
    // The count of tracks of the last disc: one more than there are, or one fewer.
    {"track_count_too_big",
     [](std::string b) {
       const std::size_t at = b.rfind("\x04zz-d") + 5;
       b[at] = static_cast<char>(b[at] + 1);
       return b;
     },
     false},
    {"track_count_too_small",
     [](std::string b) {
       const std::size_t at = b.rfind("\x04zz-d") + 5;
       b[at] = static_cast<char>(b[at] - 1);
       return b;
     },
     true},
    {"trailing_bytes", [](std::string b) { return b + FromHex("DE AD BE EF"); }, true},
};

// A catalogue whose last root disc ends in the tracks the corruptions look for: its texts
// are all empty but for the notes "zz-d", then a count of three tracks.
std::unique_ptr<CRUNOArtist> CorruptionBase() {
  auto root = kShapes[0].make();
  auto disc = std::make_unique<CRUNODisc>(root.get());
  disc->SetNotes("zz-d");
  for (const char* title : {"t1", "t2", "zz-last"}) {
    CRUNOTrack& track = disc->AppendTrack();
    track.SetIndex(std::string(title) == "zz-last" ? "Z9" : "1");
    track.SetTitle(title);
    track.SetTime("1:00");
  }
  root->AddDisc(std::move(disc));
  return root;
}

void PrintTo(const CorruptionCase& corruption, std::ostream* out) { *out << corruption.name; }

class ArchiveParallelCorrupt : public ::testing::TestWithParam<CorruptionCase> {};

}  // namespace

// A damaged file read through the parallel path fails, or reads, exactly as it does
// sequentially: the same exception with the same message.
TEST_P(ArchiveParallelCorrupt, GivesTheSequentialOutcome) {
  const std::string good = StoreSequentially(*CorruptionBase());
  ASSERT_NE(good.rfind("\x02Z9\x07zz-last"), std::string::npos);
  CTempDir dir;
  const std::string path = dir.File("bad.runo");
  WriteFileBytes(path, GetParam().corrupt(good));

  const std::string sequential = Outcome([&] { return RUNOCatalogueFile::Read(path, OneThread()); });
  EXPECT_EQ(sequential.rfind("read ", 0) == 0, GetParam().valid) << sequential;
  RUNOCatalogueFile::TuningReport report;
  EXPECT_EQ(Outcome([&] { return RUNOCatalogueFile::Read(path, SplitEverything(), &report); }), sequential);
  EXPECT_EQ(report.fellBack, !GetParam().valid);
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveParallelCorrupt, ::testing::ValuesIn(kCorruptions),
                         [](const auto& corruption) { return std::string(corruption.param.name); });

// Too deep a catalogue is refused by the parallel store as by the sequential one, also when
// the deep branch comes late; a file nested too deeply is refused by the parallel load.
TEST(ArchiveParallelErrors, TooDeepNestingIsTheSameError) {
  auto root = kShapes[0].make();
  CRUNOArtist* node = AddArtistUtf8(*root, "deep");
  for (int level = 0; level < CRUNOArchive::kMaxArtistDepth; ++level) node = AddArtistUtf8(*node, "d");
  AddDiscs(*AddArtistUtf8(*root, "after"), 2, SomeTracks);
  std::string sequential;
  try {
    StoreSequentially(*root);
  } catch (const CRUNOFormatError& error) {
    sequential = error.what();
  }
  ASSERT_FALSE(sequential.empty());
  try {
    RUNOCatalogueFile::Store(*root, SplitEverything());
    ADD_FAILURE() << "stored";
  } catch (const CRUNOFormatError& error) {
    EXPECT_EQ(error.what(), sequential);
  }

  CTempDir dir;
  WriteFileBytes(dir.File("deep.runo"), NestedFile(CRUNOArchive::kMaxArtistDepth + 1));
  RUNOCatalogueFile::TuningReport report;
  EXPECT_EQ(Outcome([&] { return RUNOCatalogueFile::Read(dir.File("deep.runo"), SplitEverything(), &report); }),
            Outcome([&] { return RUNOCatalogueFile::Read(dir.File("deep.runo"), OneThread()); }));
  EXPECT_TRUE(report.fellBack);
}

// The indices that groups stored elsewhere took count against the limit exactly as if this
// archive had taken them one by one.
TEST(ArchiveParallelErrors, IndicesTakenElsewhereMeetTheSameLimit) {
  CRUNOArchive::State nearTheEnd;
  nearTheEnd.counter = CRUNOArchive::kMaxIndex - 3;
  nearTheEnd.classIndex[CRUNOTrack::kKind] = 1;
  CRUNOStringSink sink;
  CRUNOArchive oneByOne(sink);
  oneByOne.SetState(nearTheEnd);
  CRUNOTrack track;
  int stored = 0;
  std::string message;
  try {
    for (;; ++stored) oneByOne.WriteObject(track);
  } catch (const CRUNOFormatError& error) {
    message = error.what();
  }
  EXPECT_EQ(stored, 3);
  CRUNOArchive elsewhere(sink);
  elsewhere.SetState(nearTheEnd);
  elsewhere.TakeIndices(3);
  EXPECT_EQ(elsewhere.GetState().counter, CRUNOArchive::kMaxIndex);
  try {
    elsewhere.TakeIndices(1);
    ADD_FAILURE() << "no error";
  } catch (const CRUNOFormatError& error) {
    EXPECT_EQ(error.what(), message);
  }
}

// A parallel save whose writes fail half-way (the file-size limit is lower than the
// catalogue) throws the full-disk error and leaves the old file and the folder as they were.
// Runs in a child process, so the limit does not reach the test runner.
TEST(ArchiveParallelErrors, FailedWriteLeavesTheOldFileUntouched) {
  auto root = NewRoot();
  for (int i = 0; i < 300; ++i) AddDiscs(*AddArtistUtf8(*root, std::string(100, 'w')), 3, [](int) { return 12; });
  CTempDir dir;
  const std::string path = dir.File("c.runo");
  WriteFileBytes(path, kExampleBytes);
  ASSERT_GT(StoreSequentially(*root).size(), 4u * 64 * 1024);
  const int status = RunWithFileSizeLimit(64 * 1024, [&] {
    RUNOCatalogueFile::Tuning tuning = SplitEverything();
    tuning.groupRecords = 50;
    RUNOCatalogueFile::TuningReport report;
    try {
      RUNOCatalogueFile::Write(*root, path, tuning, &report);
    } catch (const CRUNOFileError& error) {
      return error.GetCause() == CRUNOFileError::diskFull && error.GetPath() == path ? 0 : 1;
    }
    return 2;
  });
  EXPECT_EQ(status, 0) << "the save did not fail as a full disk";
  EXPECT_EQ(ReadFileBytes(path), kExampleBytes);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1);
}
