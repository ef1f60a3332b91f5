// Look-up speed of the new sources: a MusicBrainz look-up against the test server on the
// loopback interface, with the request spacing's waits taken by a clock that does not sleep
// (target < 20 ms), and the CD-Text of a .cue + .bin + .cdt image read through libcdio
// (target < 5 ms).

#include <benchmark/benchmark.h>

#include "cddbtestsupport.h"
#include "disc/ccdaudio.h"
#include "disc/crunocdtext.h"
#include "io/crunocodec.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/crunocdtextsource.h"
#include "lookup/crunomusicbrainz.h"

namespace {

void BM_MusicBrainzLookupFromLoopbackServer(benchmark::State& state) {
  static CTestMbServer server;
  const CTempDir dir;
  CTestClock clock;
  RUNORequestSpacing spacing;
  CRUNOCddbControl control;
  RUNOCddbClientInfo info = TestClientInfo(LoopbackUrl(FreeLoopbackPort()));
  info.mbServer = server.Url();
  info.mbContact = "bench@example.org";
  control.SetClientInfo(info);
  RUNOCddbOptions options;
  options.cacheFolder = dir.File("cddb");
  options.mbCacheFolder = dir.File("mb");
  control.SetOptions(options);
  RUNOLookupOptions lookup;
  lookup.order = {"mb"};
  control.SetLookupOptions(lookup);
  control.SetClock(&clock, &spacing);
  RUNOWaitForCddb(control);
  for (auto _ : state) {
    // The Japanese release with its two pressings: one request, two candidates.
    const auto found = control.LookupCandidates("150 15000 30000 45000");
    if (found.size() != 2) state.SkipWithError("the fixture server did not answer");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_MusicBrainzLookupFromLoopbackServer)->Unit(benchmark::kMillisecond);

void BM_CdTextFromImage(benchmark::State& state) {
  const CTempDir dir;
  const std::vector<std::uint32_t> tracks(12, 15000);
  CdTextBlockSpec japanese{
      0x69, 0x80, RUNOCodec::Utf8ToCp932("夜明けの街 ～ベスト①～"), RUNOCodec::Utf8ToCp932("山田花子"), {}};
  CdTextBlockSpec english{0x09, 0x00, "Dawn Town", "Hanako Yamada", {}};
  for (int i = 1; i <= 12; ++i) {
    japanese.trackTitles.push_back(RUNOCodec::Utf8ToCp932("曲 ① ｱｲｳ " + std::to_string(i)));
    english.trackTitles.push_back("Song " + std::to_string(i));
  }
  WriteFileBytes(dir.File("x.cdt"), MakeCdTextPacks({english, japanese}, 12));
  const std::string cue = WriteCdTextImage(dir, "x", tracks, "CATALOG 4988006123456\nCDTEXTFILE \"x.cdt\"\n");
  for (auto _ : state) {
    CCdAudio cd;
    if (cd.Open(cue) != 0) state.SkipWithError("the image did not open");
    const RUNOCdText text = cd.ReadCdText();
    const auto disc = CRUNOCdTextSource::DiscOf(text, CRUNOCddbToc::Parse(cd.ReadTableOfContents()));
    if (!disc || disc->GetTrackCount() != 12) state.SkipWithError("no CD-Text read");
    benchmark::DoNotOptimize(disc);
    cd.Close();
  }
}
BENCHMARK(BM_CdTextFromImage)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
