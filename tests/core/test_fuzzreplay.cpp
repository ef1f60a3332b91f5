// Every input kept under tests/data/fuzz/<fuzzer>/ (the fuzzers' seeds and the inputs that
// once broke a reader) is fed to the reader its fuzzer drives, with the fuzzer's own checks,
// so a fixed crash stays fixed in the ordinary run, without the fuzzing compiler. The files
// are found when the test program starts: a new crash file is picked up as it is added.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunoxml.h"
#include "disc/ccomerror.h"
#include "disc/crunocddbtoc.h"
#include "disc/crunocdtext.h"
#include "io/crunoarchive.h"
#include "io/crunoerrors.h"
#include "lookup/crunocddbdisc.h"
#include "lookup/crunocddbprotocol.h"
#include "lookup/crunocdtextsource.h"
#include "lookup/crunomusicbrainz.h"

namespace {

namespace fs = std::filesystem;

const fs::path kFuzzData = fs::path(RUNO_TEST_DATA) / "fuzz";
const fs::path kFuzzers = fs::path(RUNO_TEST_DIR) / ".." / "fuzz";

// fuzz_catalogue: any input is a format error or a catalogue that stores and loads back to
// the same bytes.
void ReplayCatalogue(std::string_view input) {
  std::unique_ptr<CRUNOArtist> root;
  try {
    root = RUNOCatalogueFile::Load(input);
  } catch (const CRUNOFormatError&) {
    return;
  }
  const std::string once = RUNOCatalogueFile::Store(*root);
  EXPECT_EQ(RUNOCatalogueFile::Store(*RUNOCatalogueFile::Load(once)), once);
}

// fuzz_xml_import: any input fails as a whole, adding nothing, or adds records that export
// and import back to the same subtree.
void ReplayXmlImport(std::string_view input) {
  CRUNOArtist target;
  target.SetName("CD");
  try {
    RUNOXml::ImportBytes(target, input);
  } catch (const CRUNOXmlError&) {
    EXPECT_EQ(target.GetSubArtistCount(), 0u);
    EXPECT_EQ(target.GetDiscCount(), 0u);
    return;
  }
  CRUNOStringSink sink;
  RUNOXml::WriteArtist(target, sink);
  CRUNOArtist again;
  RUNOXml::ImportBytes(again, sink.Data());
  ASSERT_EQ(again.GetSubArtistCount(), 1u);
  CRUNOArtist& copy = **again.SubArtists().begin();
  copy.SetName("CD");
  EXPECT_EQ(RUNOCatalogueFile::Store(copy), RUNOCatalogueFile::Store(target));
}

// fuzz_cddb_reply: any input read as an xmcd entry gives a disc; read as a server reply it
// is a reply error or a reply with a sound status code and lines, whose lines read as an
// entry again.
void ReplayCddbReply(std::string_view input) {
  const CRUNOCddbDisc direct = CRUNOCddbDisc::FromXmcd(input, "misc", "00000000");
  EXPECT_EQ(direct.m_strCategory, "misc");
  EXPECT_EQ(direct.m_strDiscId, "00000000");
  (void)CRUNOCddbDisc::XmcdOffsets(input);
  RUNOCddbReply reply;
  try {
    reply = RUNOParseCddbReply(input);
  } catch (const CComError& e) {
    EXPECT_EQ(e.Error(), std::uint32_t(RUNO_E_CDDB_REPLY));
    return;
  }
  EXPECT_GE(reply.code, 100);
  EXPECT_LE(reply.code, 599);
  EXPECT_EQ(reply.status.compare(0, 3, std::to_string(reply.code)), 0);
  std::string entry;
  for (const std::string& line : reply.lines) {
    EXPECT_EQ(line.find('\n'), std::string::npos);
    entry += line + '\n';
  }
  (void)CRUNOCddbDisc::FromXmcd(entry, "rock", "10007803");
}

// fuzz_mb_json: any input is refused as no reply, or gives candidates with the look-up's
// disc id and one title per track of its table of contents.
void ReplayMbJson(std::string_view input) {
  const CRUNOCddbToc toc = CRUNOCddbToc::Parse("150 15000 30000 45000");
  const std::string discid = "ohhlX44vA82K1SAvWfO52oJ_ZxQ-";
  const auto discs = RUNOMusicBrainz::ParseReply(input, discid, toc);
  if (!discs) return;
  for (const CRUNOCddbDiscPtr& disc : *discs) {
    ASSERT_TRUE(disc);
    EXPECT_EQ(disc->m_strDiscId, discid);
    EXPECT_EQ(disc->GetTrackCount(), toc.GetTrackCount());
    EXPECT_EQ(disc->m_source, "mb");
    EXPECT_NE(disc->m_match, RUNOLookupMatch::cdtext);
    EXPECT_TRUE(disc->m_strYear.empty() || disc->m_strYear.size() == 4) << disc->m_strYear;
  }
}

// fuzz_cdtext: any input read as packs and as a cue sheet gives blocks of at most 99 tracks,
// and the disc made of them fits the table of contents.
void ReplayCdText(std::string_view input) {
  const CRUNOCddbToc toc = CRUNOCddbToc::Parse("150 2400 5400 9150");
  for (const RUNOCdText& text :
       {RUNOCdTextReader::DecodePacks(input), RUNOCdTextReader::ReadCueSheet(input, "/nonexistent")}) {
    for (const RUNOCdText::Block& block : text.blocks) {
      EXPECT_LE(block.trackTitles.size(), 99u);
      EXPECT_LE(block.trackPerformers.size(), 99u);
    }
    if (const auto disc = CRUNOCdTextSource::DiscOf(text, toc)) {
      EXPECT_EQ(disc->GetTrackCount(), toc.GetTrackCount());
    }
  }
  (void)RUNOCdTextReader::RecodeLatin1Text(input);
}

// Each fuzzer under fuzz/ with the replay of one input: the fuzzer's entry with its checks,
// failing the test (rather than aborting) on a wrong outcome. A new fuzzer is one line here.
struct FuzzReader {
  const char* fuzzer;  // fuzz/<fuzzer>.cpp, inputs in tests/data/fuzz/<fuzzer>/
  void (*replay)(std::string_view input);
};

const FuzzReader kReaders[] = {
    {"fuzz_catalogue", &ReplayCatalogue}, {"fuzz_xml_import", &ReplayXmlImport}, {"fuzz_cddb_reply", &ReplayCddbReply},
    {"fuzz_mb_json", &ReplayMbJson},      {"fuzz_cdtext", &ReplayCdText},
};

struct FuzzInput {
  const FuzzReader* reader;
  fs::path file;
  std::string name;  // the test's name: fuzzer and file name
};

// A name gtest accepts: letters, digits and underscores.
std::string TestName(std::string_view text) {
  std::string name(text);
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

std::vector<FuzzInput> FuzzInputs() {
  std::vector<FuzzInput> inputs;
  std::set<std::string> names;
  for (const FuzzReader& reader : kReaders) {
    const fs::path folder = kFuzzData / reader.fuzzer;
    if (!fs::is_directory(folder)) continue;  // reported by EveryFuzzerHasInputs
    std::vector<fs::path> files;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
      if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
      std::string name = TestName(std::string(reader.fuzzer) + "_" + file.filename().string());
      while (!names.insert(name).second) name += "_";
      inputs.push_back({&reader, file, name});
    }
  }
  return inputs;
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PrintTo(const FuzzInput& input, std::ostream* os) { *os << input.file.string(); }

class FuzzReplay : public testing::TestWithParam<FuzzInput> {};

TEST_P(FuzzReplay, ReaderReturnsOrRefuses) {
  const FuzzInput& input = GetParam();
  std::ifstream probe(input.file, std::ios::binary);
  ASSERT_TRUE(probe.good()) << input.file;
  input.reader->replay(ReadAll(input.file));
}

INSTANTIATE_TEST_SUITE_P(Inputs, FuzzReplay, testing::ValuesIn(FuzzInputs()),
                         [](const testing::TestParamInfo<FuzzInput>& input) { return input.param.name; });

// The table and the folders agree: every fuzzer in the table exists and has inputs kept,
// and every folder of inputs belongs to a fuzzer in the table, so none is left unreplayed.
TEST(FuzzReplayTable, EveryFuzzerHasInputs) {
  for (const FuzzReader& reader : kReaders) {
    EXPECT_TRUE(fs::exists(kFuzzers / (std::string(reader.fuzzer) + ".cpp"))) << reader.fuzzer;
    const fs::path folder = kFuzzData / reader.fuzzer;
    ASSERT_TRUE(fs::is_directory(folder)) << folder;
    EXPECT_FALSE(fs::is_empty(folder)) << folder;
  }
}

TEST(FuzzReplayTable, EveryInputFolderHasItsReader) {
  for (const fs::directory_entry& entry : fs::directory_iterator(kFuzzData)) {
    if (!entry.is_directory()) continue;
    const std::string folder = entry.path().filename().string();
    const bool known = std::any_of(std::begin(kReaders), std::end(kReaders),
                                   [&](const FuzzReader& reader) { return folder == reader.fuzzer; });
    EXPECT_TRUE(known) << "no reader replays tests/data/fuzz/" << folder;
  }
}

}  // namespace
