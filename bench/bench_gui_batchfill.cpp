// The batch fill's own work, without the one-second spacing of the MusicBrainz requests:
//   - the window's run over an artist of 1,000 empty discs shown in the main window, each disc
//     looked up on the session's worker through a source that answers at once with one exact
//     match, filled and put into the catalogue as a step of the run's edit (target < 5 ms a
//     disc, the "per disc" figure);
//   - one disc looked up at the loopback MusicBrainz service by its table of contents and
//     filled, the spacing's waits taken by a clock that does not sleep (the service's own
//     answer included);
//   - the review list of 1,000 waiting discs, each with two candidates, filled and shown
//     (target < 200 ms).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTreeWidget>
#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunotrack.h"
#include "cddbtestsupport.h"
#include "lookup/crunobatchfill.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/crunolookupsources.h"
#include "lookup/crunomusicbrainz.h"
#include "runotestsupport.h"
#include "settings/crunosettings.h"
#include "support/windowbenchmark.h"
#include "ui/crunoartisttree.h"
#include "ui/crunobatchfilldlg.h"
#include "ui/crunoframe.h"

namespace {

constexpr int kDiscs = 1000;

// One exact match of twelve titled tracks for every disc, read from no network.
class CShelfSource final : public IRUNOLookupSource {
 public:
  const char* Name() const override { return "benchshelf"; }
  const char* Title() const override { return "Bench"; }
  bool NeedsNetwork() const override { return false; }
  std::vector<CRUNOCddbDiscPtr> Candidates(const RUNOLookupRequest& disc, IRUNOLookupContext&) override {
    auto found = std::make_shared<CRUNOCddbDisc>();
    found->m_strTitle = "Found " + std::to_string(disc.toc.GetLeadout());
    found->m_strArtist = "Band";
    found->m_strYear = "2001";
    found->m_strLabel = "Label";
    found->m_strGenreId = "rock";
    for (int n = 1; n <= disc.toc.GetTrackCount(); ++n) found->m_trackTitles.push_back("Song " + std::to_string(n));
    return {found};
  }
};

class CQuiet final : public IRUNOReporter {
 public:
  int ShowMessage(const RUNOMessage&) override { return answerOK; }
};

std::string Toc(int n) {
  std::string toc;
  for (int t = 0; t < 12; ++t) toc += std::to_string(150 + t * 20000) + " ";
  return toc + std::to_string(300000 + n * 75);
}

// The main window with an artist of 1,000 empty discs of twelve tracks, shown in its panes.
struct Shelf {
  CQuiet quiet;
  CRUNODoc doc;
  CRUNOFrame frame{&doc};
  CRUNOArtist* artist = nullptr;
  CRUNOSettings settings;
  Shelf() {
    doc.SetReporter(&quiet);
    auto made = std::make_unique<CRUNOArtist>(doc.GetRoot());
    made->SetName("Shelf");
    for (int n = 0; n < kDiscs; ++n) {
      auto disc = std::make_unique<CRUNODisc>(made.get());
      disc->SetMediaId("id" + std::to_string(n));
      disc->SetToc(Toc(n));
      for (int t = 1; t <= 12; ++t) {
        auto track = std::make_unique<CRUNOTrack>();
        track->SetIndex(std::to_string(t));
        track->SetTime("04:00");
        disc->AddTrack(std::move(track));
      }
      made->AddDisc(std::move(disc));
    }
    artist = made.get();
    doc.GetRoot()->AddSubArtist(std::move(made));
    frame.show();
    frame.InitialUpdateFrame();
    CRUNOArtistTree* tree = frame.GetArtistTree();
    tree->setCurrentIndex(tree->FindArtistItem(artist));
    QApplication::processEvents();
    QList<CRUNOSettings::LookupSource> order{{QStringLiteral("benchshelf"), true}};
    for (const QString& name : CRUNOSettings::LookupSourceNames())
      if (name != QStringLiteral("benchshelf")) order.push_back({name, false});
    settings.SetLookupOrder(order);
  }
};

void BM_BatchFillWindowPerDisc(benchmark::State& state) {
  RUNOLookupSources::Register(std::make_unique<CShelfSource>());
  {
    Shelf shelf;
    for (auto _ : state) {
      CRUNOBatchFillDlg dlg(&shelf.frame, shelf.doc, &shelf.settings);
      dlg.SetScope({shelf.artist, {}});
      dlg.show();
      bool ended = false;
      QObject::connect(&dlg, &CRUNOBatchFillDlg::runEnded, [&] { ended = true; });
      if (!dlg.Start()) state.SkipWithError("the run did not start");
      while (!ended) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
      if (dlg.GetCounts().filled != kDiscs) state.SkipWithError("not every disc was filled");
      state.PauseTiming();
      dlg.reject();
      shelf.doc.Undo();
      QApplication::processEvents();
      state.ResumeTiming();
    }
    state.counters["per disc"] = benchmark::Counter(static_cast<double>(state.iterations()) * kDiscs,
                                                    benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    shelf.doc.SetModifiedFlag(false);
  }
  RUNOLookupSources::Unregister("benchshelf");
}
BENCHMARK(BM_BatchFillWindowPerDisc)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_BatchFillMusicBrainzDisc(benchmark::State& state) {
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
  CRUNODisc disc;
  disc.SetToc("150 20000 40000 60000 80000");
  for (int t = 1; t <= 4; ++t) disc.AppendTrack().SetIndex(std::to_string(t));
  CRUNOSidecar sidecar;
  const RUNOBatchDisc job = *RUNOBatchFill::Consider(disc, sidecar, false);
  for (auto _ : state) {
    // The MusicBrainz cache would answer every later look-up: each one asks the service.
    state.PauseTiming();
    (void)RunCommand("rm -rf '" + dir.File("mb") + "'");
    state.ResumeTiming();
    RUNOBatchOutcome out = RUNOBatchFill::Look(control, job, disc);
    if (out.result != RUNOBatchResult::filled) state.SkipWithError("the fixture server did not fill the disc");
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_BatchFillMusicBrainzDisc)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ReviewListOf1000WaitingDiscs(benchmark::State& state) {
  CRUNODoc doc;
  CQuiet quiet;
  doc.SetReporter(&quiet);
  CRUNODisc disc;
  disc.SetToc(Toc(0));
  CRUNOSidecar sidecar;
  const RUNOBatchDisc job = *RUNOBatchFill::Consider(disc, sidecar, false);
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<std::pair<RUNOBatchDisc, std::vector<CRUNOCddbDiscPtr>>> waiting;
    for (int n = 0; n < kDiscs; ++n) {
      RUNOBatchDisc one = job;
      one.path = "Shelf/Box " + std::to_string(n / 100);
      one.number = n % 100 + 1;
      std::vector<CRUNOCddbDiscPtr> candidates;
      for (const char* name : {"One", "Two"}) {
        auto c = std::make_shared<CRUNOCddbDisc>();
        c->m_strArtist = "Band " + std::to_string(n);
        c->m_strTitle = std::string(name) + " " + std::to_string(n);
        candidates.push_back(c);
      }
      waiting.emplace_back(std::move(one), std::move(candidates));
    }
    auto dlg = std::make_unique<CRUNOBatchFillDlg>(nullptr, doc, nullptr);
    state.ResumeTiming();
    dlg->AddToReview(std::move(waiting));
    dlg->show();
    dlg->ReviewList()->viewport()->repaint();
    QApplication::processEvents();
    state.PauseTiming();
    if (dlg->ReviewList()->topLevelItemCount() != kDiscs) state.SkipWithError("the list is not full");
    dlg.reset();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ReviewListOf1000WaitingDiscs)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  const CTestHome home;
  PrepareWindowBenchmark();
  // The installation data of the tests: no service of the outside is ever asked.
  qputenv("RUNO_CDDB_CONFIG", RUNO_SOURCE_DIR "/tests/data/cddb-offline.ini");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
