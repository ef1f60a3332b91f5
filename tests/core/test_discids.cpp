// The disc ids against libdiscid's own computation (discid_put): the MusicBrainz id, the
// fuzzy request's toc parameter and the freedb id, on every table of contents of the test
// data and on a few hundred random ones (first track other than 1, data tracks at the end).

#include <discid/discid.h>
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "disc/crunocddbtoc.h"
#include "lookup/crunomusicbrainz.h"

namespace {

struct Reference {
  std::string id, toc, freedb;
};

// What libdiscid says of the audio part: the lead-out 11,400 frames before the first data
// track when there are any, the offsets by track number.
Reference Libdiscid(const std::vector<std::uint32_t>& offsets, std::uint32_t leadout, int first, int dataTracks) {
  const int audio = static_cast<int>(offsets.size()) - dataTracks;
  int array[100] = {};
  array[0] = static_cast<int>(dataTracks > 0 ? offsets[static_cast<std::size_t>(audio)] - 11400 : leadout);
  for (int i = 0; i < audio; ++i) array[first + i] = static_cast<int>(offsets[static_cast<std::size_t>(i)]);
  DiscId* disc = discid_new();
  Reference out;
  if (discid_put(disc, first, first + audio - 1, array)) {
    out.id = discid_get_id(disc);
    out.toc = discid_get_toc_string(disc);
    for (char& c : out.toc)
      if (c == ' ') c = '+';
    out.freedb = discid_get_freedb_id(disc);
  }
  discid_free(disc);
  return out;
}

struct TocCase {
  std::vector<std::uint32_t> offsets;
  std::uint32_t leadout;
  int first;
  int dataTracks;
};

void ExpectAsLibdiscid(const TocCase& c) {
  const CRUNOCddbToc toc(c.offsets, c.leadout, c.first);
  const Reference ref = Libdiscid(c.offsets, c.leadout, c.first, c.dataTracks);
  ASSERT_FALSE(ref.id.empty()) << toc.Text();
  EXPECT_EQ(RUNOMusicBrainz::DiscId(toc, c.dataTracks), ref.id) << toc.Text() << " first " << c.first;
  EXPECT_EQ(RUNOMusicBrainz::TocParameter(RUNOMusicBrainz::AudioToc(toc, c.dataTracks)), ref.toc) << toc.Text();
  // The freedb id counts every track, data or not: libdiscid's is that of its audio part.
  // With a first track other than 1 libdiscid takes the unused slot of track 1 for the
  // disc's start and the last track's number for the count; freedb's own rule (the first
  // track's start, the number of tracks) is kept there.
  if (c.dataTracks == 0 && c.first == 1) {
    EXPECT_EQ(toc.GetDiscIdText(), ref.freedb) << toc.Text();
  }
}

std::vector<std::uint32_t> Offsets(const char* text) {
  const CRUNOCddbToc toc = CRUNOCddbToc::Parse(text);
  std::vector<std::uint32_t> all = toc.GetOffsets();
  all.push_back(toc.GetLeadout());
  return all;
}

TocCase FromText(const char* text, int dataTracks = 0) {
  std::vector<std::uint32_t> all = Offsets(text);
  const std::uint32_t leadout = all.back();
  all.pop_back();
  return {all, leadout, 1, dataTracks};
}

}  // namespace

TEST(DiscIds, EveryTocOfTheTestDataAsLibdiscid) {
  const std::vector<TocCase> cases = {
      // The MusicBrainz documentation's worked example.
      FromText("150 15363 32314 46592 63414 80489 95462"),
      // Ladyhawke, an enhanced CD (whipper's tests), and the same with two data tracks.
      FromText("150 15687 31841 51016 66616 81352 99559 116070 133243 149997 161710 177832 207256 210535", 1),
      FromText("150 15687 31841 51016 66616 81352 99559 116070 133243 149997 161710 177832 207256 208000 210535", 2),
      // "There Is No 1" (python-discid's tests): tracks 2 to 11.
      {{150, 11512, 34143, 50747, 63640, 98491, 123534, 174410, 195438, 201127}, 225781, 2, 0},
      // The loopback servers' discs.
      FromText("150 15000 30000 45000"),
      FromText("150 20000 40000 60000 80000"),
      FromText("150 10000 20000 30000 40000 50000"),
      FromText("150 11000 22000 33000"),
      FromText("150 12000 24000 36000"),
      FromText("150 2400 5400 9150"),
      FromText("150 19000 38000 57000"),
      // The images of the image tests.
      FromText("150 1050 3150"),
      FromText("150 2400 5400"),
      FromText("150 3150 9150"),
      FromText("150 900 1800 4150"),
      FromText("150 4650 22650 30150", 1),
  };
  for (const TocCase& c : cases) ExpectAsLibdiscid(c);
}

TEST(DiscIds, RandomTablesOfContentsAsLibdiscid) {
  std::mt19937 random(20270102);
  for (int n = 0; n < 400; ++n) {
    TocCase c;
    c.first = n % 7 == 0 ? std::uniform_int_distribution<int>(2, 20)(random) : 1;
    const int maxCount = 99 - c.first + 1;
    const int count = std::uniform_int_distribution<int>(1, std::min(maxCount, 40))(random);
    c.dataTracks = count > 1 && n % 5 == 0 ? std::uniform_int_distribution<int>(1, std::min(2, count - 1))(random) : 0;
    std::uint32_t at = n % 11 == 0 ? std::uniform_int_distribution<std::uint32_t>(150, 40000)(random) : 150;
    for (int t = 0; t < count; ++t) {
      c.offsets.push_back(at);
      // Before a data session the audio's lead-out lies 11,400 frames back: room for it.
      const bool beforeData = t + 1 == count - c.dataTracks;
      at += std::uniform_int_distribution<std::uint32_t>(beforeData ? 11401 : 1, beforeData ? 19400 : 8000)(random);
    }
    c.leadout = at;  // at most about 82 minutes: libdiscid refuses longer discs
    ExpectAsLibdiscid(c);
  }
}
