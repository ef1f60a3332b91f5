// runo-tool fill on a shelf of 1,000 discs against the loopback CDDB and MusicBrainz servers:
// most empty discs are known to CDDB, asked first; the few it does not know go on to
// MusicBrainz, whose requests keep one second apart (read from the server's log); and a run
// killed in the middle leaves a catalogue that opens with every disc filled up to its last save.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunosidecar.h"
#include "catalogue/crunotrack.h"
#include "cddbtestsupport.h"
#include "disc/crunocddbtoc.h"

namespace {

constexpr int kBoxes = 10;
constexpr int kPerBox = 100;
// Discs with a title already (left alone): those whose place ends in 0..6.
bool Titled(int i) { return i % 10 < 7; }
// The empty discs that CDDB does not know: two that MusicBrainz knows (one release; two
// pressings of one), five nobody knows, and one kept only by a mistyped barcode.
constexpr int kMbOne = 57, kMbTwo = 158;
const std::set<int> kUnknown = {259, 367, 478, 587, 698};
constexpr int kBadBarcode = 799;
// The catalogue is saved every this many filled discs.
constexpr int kSaveEvery = 50;

std::string Path(int i) { return "Shelf/Box " + std::to_string(i / kPerBox); }
int Number(int i) { return i % kPerBox + 1; }
std::string MediaId(int i) { return "m" + std::to_string(i); }

// A three-track table of contents of its own for every disc: its length in seconds differs,
// so its freedb id does.
std::string Toc(int i) {
  const int length = 600 + i;  // seconds
  return "150 " + std::to_string(150 + 75 * 200) + " " + std::to_string(150 + 75 * 400) + " " +
         std::to_string(150 + 75 * length);
}

std::string DiscToc(int i) {
  if (i == kMbOne) return "150 20000 40000 60000 80000";
  if (i == kMbTwo) return "150 15000 30000 45000";
  if (i == kBadBarcode) return "";
  return Toc(i);
}

int Tracks(int i) {
  const std::string toc = DiscToc(i);
  return toc.empty() ? 0 : CRUNOCddbToc::Parse(toc).GetTrackCount();
}

bool KnownToCddb(int i) { return !Titled(i) && i != kMbOne && i != kMbTwo && i != kBadBarcode && !kUnknown.count(i); }

// The discs the run fills, in the order it asks them.
std::vector<int> FilledInOrder() {
  std::vector<int> out;
  for (int i = 0; i < kBoxes * kPerBox; ++i)
    if (KnownToCddb(i) || i == kMbOne) out.push_back(i);
  return out;
}

std::string Item(int i, const std::string& extra = {}) {
  return "{\"path\":\"" + Path(i) + "\",\"disc\":" + std::to_string(Number(i)) + extra + "}";
}

class ToolFill : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteDatabase();
    cddb = std::make_unique<CTestCddbServer>(database.Path(), false);
    WriteCddbConfig(dir, cddb->Url(), mb.Url());
    catalogue = dir.File("shelf.runo");
    WriteCatalogue();
  }

  std::string Command(const std::string& args) const {
    return "RUNO_CDDB_CONFIG=" + dir.File("cddb.ini") + " XDG_CACHE_HOME=" + dir.Path() + " " + RUNO_TOOL_PATH + " " +
           args + " 2>" + dir.File("err");
  }

  // The freedb-layout folder of the discs CDDB knows: "Artist i / Title i", two tracks named.
  void WriteDatabase() const {
    ::mkdir(database.File("rock").c_str(), 0700);
    WriteFileBytes(database.File("behaviours"), "");
    for (int i = 0; i < kBoxes * kPerBox; ++i) {
      if (!KnownToCddb(i)) continue;
      const CRUNOCddbToc toc = CRUNOCddbToc::Parse(Toc(i));
      const std::string id = toc.GetDiscIdText();
      const std::string n = std::to_string(i);
      WriteFileBytes(database.File("rock/" + id), "# xmcd\n#\nDISCID=" + id + "\nDTITLE=Artist " + n + " / Title " + n +
                                                      "\nDYEAR=2001\nDGENRE=Rock\nTTITLE0=One " + n + "\nTTITLE1=Two " +
                                                      n + "\nTTITLE2=Three " + n +
                                                      "\nEXTD=\nEXTT0=\nEXTT1=\nEXTT2=\nPLAYORDER=\n");
    }
  }

  void WriteCatalogue() const {
    CRUNOArtist root;
    root.SetName("CD");
    auto shelf = std::make_unique<CRUNOArtist>(&root);
    shelf->SetName("Shelf");
    for (int box = 0; box < kBoxes; ++box) {
      auto artist = std::make_unique<CRUNOArtist>(shelf.get());
      artist->SetName("Box " + std::to_string(box));
      for (int j = 0; j < kPerBox; ++j) {
        const int i = box * kPerBox + j;
        auto disc = std::make_unique<CRUNODisc>(artist.get());
        disc->SetMediaId(MediaId(i));
        disc->SetToc(DiscToc(i));
        if (Titled(i)) disc->SetTitle("Kept " + std::to_string(i));
        for (int t = 1; t <= Tracks(i); ++t) {
          auto track = std::make_unique<CRUNOTrack>();
          track->SetIndex(std::to_string(t));
          disc->AddTrack(std::move(track));
        }
        artist->AddDisc(std::move(disc));
      }
      shelf->AddSubArtist(std::move(artist));
    }
    root.AddSubArtist(std::move(shelf));
    RUNOCatalogueFile::Write(root, catalogue);
    CRUNOSidecar sidecar;
    sidecar.Set(MediaId(kBadBarcode), "", {"", "4988002123453", ""});
    ASSERT_TRUE(sidecar.Write(catalogue));
  }

  // The catalogue's discs in order of their place, as the next open finds them.
  std::vector<const CRUNODisc*> Discs(const CRUNOArtist& root) const {
    std::vector<const CRUNODisc*> out;
    auto pos = root.GetFirstSubArtistPosition();
    const CRUNOArtist* shelf = root.GetNext(pos);
    for (auto boxes = shelf->GetFirstSubArtistPosition(); boxes;) {
      const CRUNOArtist* box = shelf->GetNext(boxes);
      for (auto discs = box->GetFirstDiscPosition(); discs;) out.push_back(box->GetNext(discs));
    }
    return out;
  }

  // Checks that the catalogue opens with its sidecar, that exactly the first `filled` discs of
  // the fill order are filled (with their facts), and that every other disc is as it was.
  void ExpectFilledUpTo(std::size_t filled) const {
    CRUNOFileStamp stamp;
    const std::unique_ptr<CRUNOArtist> root = RUNOCatalogueFile::Read(catalogue, stamp);
    ASSERT_TRUE(root);
    CRUNOSidecar sidecar;
    EXPECT_EQ(sidecar.Read(catalogue, stamp), CRUNOSidecar::Found::matching);
    const std::vector<const CRUNODisc*> discs = Discs(*root);
    ASSERT_EQ(discs.size(), static_cast<std::size_t>(kBoxes * kPerBox));
    const std::vector<int> order = FilledInOrder();
    const std::set<int> done(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(filled));
    for (int i = 0; i < kBoxes * kPerBox; ++i) {
      const CRUNODisc& disc = *discs[static_cast<std::size_t>(i)];
      const std::string n = std::to_string(i);
      const CRUNOSidecar::Entry* facts = sidecar.Find(MediaId(i), DiscToc(i));
      if (Titled(i)) {
        EXPECT_EQ(disc.GetTitle(), "Kept " + n);
      } else if (!done.count(i)) {
        EXPECT_EQ(disc.GetTitle(), "") << i;
        EXPECT_TRUE(i == kBadBarcode || !facts) << i;
      } else if (i == kMbOne) {
        EXPECT_EQ(disc.GetTitle(), "Live at Budokan");
        ASSERT_TRUE(facts);
        EXPECT_EQ(facts->source, "mb");
      } else {
        EXPECT_EQ(disc.GetTitle(), "Title " + n);
        EXPECT_EQ(disc.GetArtist(), "Artist " + n);
        ASSERT_EQ(disc.GetTrackCount(), 3u);
        ASSERT_TRUE(facts) << i;
        EXPECT_EQ(facts->source, "cddb");
      }
    }
  }

  CTempDir dir;
  CTempDir database;
  CTestMbServer mb;
  std::unique_ptr<CTestCddbServer> cddb;
  std::string catalogue;
};

}  // namespace

TEST_F(ToolFill, AThousandDiscsAreFilledWithMusicBrainzAskedOnceASecond) {
  std::string out;
  ASSERT_EQ(RunCommand(Command("fill " + catalogue + " --artist Shelf --source cddb,mb"), &out), 0)
      << ReadFileBytes(dir.File("err"));
  std::string filled;
  for (int i : FilledInOrder()) filled += (filled.empty() ? "" : ",") + Item(i);
  std::string notFound;
  for (int i : kUnknown) notFound += (notFound.empty() ? "" : ",") + Item(i);
  EXPECT_EQ(out.substr(0, out.find(",\"failed\"")), "{\"filled\":[" + filled + "],\"ambiguous\":[" +
                                                        Item(kMbTwo, ",\"candidates\":2") + "],\"notFound\":[" +
                                                        notFound + "]")
      << out;
  const std::string bad = Item(kBadBarcode);
  EXPECT_NE(out.find(",\"failed\":[" + bad.substr(0, bad.size() - 1) + ",\"error\":\""), std::string::npos) << out;
  ExpectFilledUpTo(FilledInOrder().size());

  // Only the discs CDDB does not know went on to MusicBrainz, and no two of its requests
  // came within a second of each other. The allowance is the server's own jitter in taking
  // the requests in (the client spaces them by its clock, the log stamps them as they come).
  const std::vector<double> times = mb.RequestTimes();
  ASSERT_GE(times.size(), 2u + kUnknown.size());
  ASSERT_LE(times.size(), 2u + 2 * kUnknown.size());
  for (std::size_t k = 1; k < times.size(); ++k) EXPECT_GE(times[k] - times[k - 1], 0.98) << "requests " << k;
  std::printf("%zu MusicBrainz requests over %.1f s\n", times.size(), times.back() - times.front());
}

TEST_F(ToolFill, AKilledRunKeepsEveryDiscFilledUpToItsLastSave) {
  const std::string before = ReadFileBytes(catalogue);
  CTestProcess run({"/bin/sh", "-c", "exec env " + Command("fill " + catalogue + " --source cddb,mb")}, false);
  // The first save: the catalogue file is replaced by one holding the first filled discs.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  while (ReadFileBytes(catalogue) == before && !run.HasEnded() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(run.HasEnded()) << "the run ended before it was killed: " << ReadFileBytes(dir.File("err"));
  run.Kill();

  CRUNOFileStamp stamp;
  const std::unique_ptr<CRUNOArtist> root = RUNOCatalogueFile::Read(catalogue, stamp);
  ASSERT_TRUE(root);
  std::size_t filled = 0;
  for (const CRUNODisc* disc : Discs(*root))
    if (disc->GetTitle().rfind("Title ", 0) == 0 || disc->GetTitle() == "Live at Budokan") ++filled;
  // Saved after every 50 filled discs: the kill came between two saves.
  EXPECT_GE(filled, static_cast<std::size_t>(kSaveEvery));
  EXPECT_LT(filled, FilledInOrder().size());
  EXPECT_EQ(filled % kSaveEvery, 0u) << filled;
  ExpectFilledUpTo(filled);
}
