// Tables of contents read from text: real rip logs of EAC, XLD and whipper, whose TOCs must
// give the disc ids the logs state, and numbers typed or pasted as offsets.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "disc/ccomerror.h"
#include "disc/crunodiscid.h"
#include "disc/crunotoctext.h"

namespace {

std::string ReadLog(const char* name) {
  std::ifstream in(std::string(RUNO_TEST_DATA) + "/riplog/" + name, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// The AccurateRip disc id's first two parts: the sum of the track starts and the lead-out,
// and the sum of each start (at least 1) times its track number plus the lead-out times
// the track count + 1, in sectors from the first track.
std::string AccurateRipIds(const CRUNOCddbToc& toc) {
  std::uint32_t id1 = 0, id2 = 0;
  const auto& offsets = toc.GetOffsets();
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::uint32_t start = offsets[i] - 150;
    id1 += start;
    id2 += (start ? start : 1) * static_cast<std::uint32_t>(i + 1);
  }
  const std::uint32_t leadout = toc.GetLeadout() - 150;
  id1 += leadout;
  id2 += leadout * static_cast<std::uint32_t>(offsets.size() + 1);
  char text[32];
  std::snprintf(text, sizeof text, "%08x-%08x", id1, id2);
  return text;
}

// The CUETools database TOC id: SHA-1 over the starts of tracks 2.. and the lead-out, each
// less the first track's start, as 8 hex digits, padded with zeros to 100 numbers; base64
// with MusicBrainz's letters for '+', '/' and '='.
std::string CtdbTocId(const CRUNOCddbToc& toc) {
  const auto& offsets = toc.GetOffsets();
  std::string text;
  char hex[16];
  for (std::size_t i = 1; i <= offsets.size(); ++i) {
    const std::uint32_t at = i < offsets.size() ? offsets[i] : toc.GetLeadout();
    std::snprintf(hex, sizeof hex, "%08X", at - offsets[0]);
    text += hex;
  }
  text.resize(800, '0');
  unsigned char digest[SHA_DIGEST_LENGTH];
  SHA1(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
  unsigned char base64[4 * ((SHA_DIGEST_LENGTH + 2) / 3) + 1];
  const int length = EVP_EncodeBlock(base64, digest, SHA_DIGEST_LENGTH);
  std::string id(reinterpret_cast<const char*>(base64), static_cast<std::size_t>(length));
  for (char& c : id) c = c == '+' ? '.' : c == '/' ? '_' : c == '=' ? '-' : c;
  return id;
}

TEST(TocText, EacLogGivesTheCueToolsTocIdItStates) {
  const auto read = RUNOTocText::Parse(ReadLog("eac.log"));
  EXPECT_EQ(read.format, RUNOTocText::Format::eacTable);
  EXPECT_EQ(read.toc.GetTrackCount(), 11);
  EXPECT_EQ(read.toc.GetOffsets().front(), 150u);
  EXPECT_EQ(read.toc.GetLeadout(), 249403u + 150u);
  EXPECT_EQ(CtdbTocId(read.toc), "HBFiB3CptZA6LyLN9Kn1aRh7H.Y-");
}

TEST(TocText, XldLogGivesTheAccurateRipAndFreedbIdsItStates) {
  const auto read = RUNOTocText::Parse(ReadLog("xld.log"));
  EXPECT_EQ(read.format, RUNOTocText::Format::eacTable);
  EXPECT_EQ(read.toc.GetTrackCount(), 19);
  // "AccurateRip Summary (DiscID: 002c194f-026ce8a3-030f6713)": the last part is freedb's.
  EXPECT_EQ(AccurateRipIds(read.toc), "002c194f-026ce8a3");
  EXPECT_EQ(read.toc.GetDiscIdText(), "030f6713");
}

TEST(TocText, WhipperLogGivesItsTracksAndItsLookupUrlTheIdsItStates) {
  const std::string log = ReadLog("whipper.log");
  const auto read = RUNOTocText::Parse(log);
  EXPECT_EQ(read.format, RUNOTocText::Format::whipper);
  // The log keeps the first two tracks of its table: their starts and the second's end.
  ASSERT_EQ(read.toc.GetTrackCount(), 2);
  EXPECT_EQ(read.toc.GetOffsets()[0], 150u);
  EXPECT_EQ(read.toc.GetOffsets()[1], 16414u);
  EXPECT_EQ(read.toc.GetLeadout(), 33488u + 150u);
  // The whole TOC, in MusicBrainz's form with '+' between the numbers, as its URL gives it.
  const std::size_t from = log.find("toc=") + 4;
  const auto whole = RUNOTocText::Parse(log.substr(from, log.find('&', from) - from));
  EXPECT_EQ(whole.format, RUNOTocText::Format::musicBrainz);
  ASSERT_EQ(whole.toc.GetTrackCount(), 13);
  EXPECT_EQ(whole.toc.GetOffsets()[0], read.toc.GetOffsets()[0]);
  EXPECT_EQ(whole.toc.GetOffsets()[1], read.toc.GetOffsets()[1]);
  EXPECT_EQ(whole.toc.GetDiscIdText(), "c30bde0d");
  EXPECT_EQ(RUNODiscId::MusicBrainz(whole.toc), "eyjySLXGdKigAjY3_C0nbBmNUHc-");
}

struct CTextCase {
  const char* name;
  const char* text;
  const char* toc;  // the TOC text; null when the text is refused
};

class TocTextCases : public ::testing::TestWithParam<CTextCase> {};

TEST_P(TocTextCases, ReadsOrRefuses) {
  const CTextCase& c = GetParam();
  if (c.toc) {
    EXPECT_EQ(RUNOTocText::Parse(c.text).toc.Text(), c.toc);
  } else {
    try {
      RUNOTocText::Parse(c.text);
      ADD_FAILURE() << "read " << c.text;
    } catch (const CComError& e) {
      EXPECT_EQ(e.Error(), RUNO_E_CDDB_BADTOC);
      EXPECT_FALSE(e.Description().empty());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Texts, TocTextCases,
    ::testing::Values(
        CTextCase{"offsets", "150 21052 41257 300000", "150 21052 41257 300000"},
        CTextCase{"offsetsOnLines", "150\r\n21052\n41257\n300000\n", "150 21052 41257 300000"},
        CTextCase{"musicBrainzForm", "1 3 300000 150 21052 41257", "150 21052 41257 300000"},
        CTextCase{"bomBeforeTable",
                  "\xEF\xBB\xBF    1  | 0:00.00 | 0:20.00 |  0 | 1499\n    2  | 0:20.00 | 0:30.00 | 1500 | 3749\n",
                  "150 1650 3900"},
        CTextCase{"firstTableOfACombinedLog", "1 | 0:00.00 | 0:20.00 | 0 | 1499\n\n1 | 0:00.00 | 0:30.00 | 0 | 2249\n",
                  "150 1650"},
        CTextCase{"numbersNotIncreasing", "150 100 300000", nullptr}, CTextCase{"oneNumber", "150", nullptr},
        CTextCase{"words", "no table here", nullptr}, CTextCase{"empty", "", nullptr},
        CTextCase{"tableWithAGap", "1 | 0:00.00 | 0:20.00 | 0 | 1499\n3 | 0:20.00 | 0:30.00 | 1500 | 3749\n", nullptr},
        CTextCase{"overlappingRows", "1 | 0:00.00 | 0:20.00 | 0 | 1499\n2 | 0:20.00 | 0:30.00 | 1400 | 3749\n",
                  nullptr},
        CTextCase{"whipperWithoutEnd", "TOC:\n  1:\n    Start sector: 0\n", nullptr}),
    [](const ::testing::TestParamInfo<CTextCase>& param) { return std::string(param.param.name); });

}  // namespace
