// The taking-in's own work per disc, besides the look-up: one read of a disc image (a 12-track
// cue sheet and its BIN) and its record appended, with its facts, to an artist of a catalogue of
// 100,000 discs through the document's recording calls. Should take under 50 ms.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "cddbtestsupport.h"
#include "disc/ccdaudio.h"
#include "lookup/crunotakein.h"
#include "support/generatecatalogue.h"

namespace {

void BM_ReadImageAndAppend(benchmark::State& state) {
  const CTempDir dir;
  std::vector<std::uint32_t> frames;
  for (int t = 0; t < 12; ++t) frames.push_back(static_cast<std::uint32_t>(15000 + 900 * t));
  const std::string sheet = WriteAudioImage(dir, "disc", frames);
  CRUNODoc doc;
  std::vector<std::unique_ptr<CRUNOArtist>> artists;
  artists.push_back(GenerateCatalogue(2000, 100000, 1200000, 20270102u));
  CRUNOArtist* shelf = artists.back().get();
  doc.AppendRecords(doc.GetRoot(), std::move(artists), {});
  for (auto _ : state) {
    RUNODiscRead read = RUNOReadDisc(sheet);
    if (!read.Ok()) state.SkipWithError("the image did not read");
    auto disc = std::make_unique<CRUNODisc>();
    RUNOTakeInDiscOf(read.info, *disc);
    const std::string mediaId = disc->GetMediaId(), toc = disc->GetToc();
    std::vector<std::unique_ptr<CRUNODisc>> discs;
    discs.push_back(std::move(disc));
    doc.BeginEdit("ディスクの取り込み");
    doc.AppendRecords(shelf, {}, std::move(discs));
    CRUNOSidecar::Entry facts;
    facts.barcode = "4901234567894";
    doc.SetDiscFacts(mediaId, toc, facts);
    doc.EndEdit();
    benchmark::DoNotOptimize(shelf->GetDiscCount());
  }
}
BENCHMARK(BM_ReadImageAndAppend)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
