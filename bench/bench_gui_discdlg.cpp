// Opening the disc information dialog for a disc of 99 tracks: set-up of the working copy,
// the pick lists and the track list, shown and closed again (target: under 100 ms).
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTimer>
#include <memory>
#include <string>

#include "catalogue/crunodisc.h"
#include "catalogue/crunotrack.h"
#include "cddbtestsupport.h"
#include "lookup/gui/crunodiscdlg.h"
#include "settings/crunosettings.h"

namespace {

std::unique_ptr<CRUNODisc> MakeDisc(int tracks) {
  auto disc = std::make_unique<CRUNODisc>();
  disc->SetTitle("Benchmark Disc");
  disc->SetArtist("Benchmark Artist");
  disc->SetGenre("Rock");
  for (int n = 1; n <= tracks; ++n) {
    auto track = std::make_unique<CRUNOTrack>();
    track->SetIndex(std::to_string(n));
    track->SetTitle("Track title number " + std::to_string(n));
    track->SetTime("04:12");
    disc->AddTrack(std::move(track));
  }
  return disc;
}

void BM_OpenDiscDialog99(benchmark::State& state) {
  CRUNOSettings settings;
  CRUNODiscDlg dlg;
  const auto disc = MakeDisc(99);
  for (auto _ : state) {
    dlg.SetSettings(&settings);
    dlg.SetDisc(disc.get());
    // Closed from the event loop as soon as it is up.
    QTimer::singleShot(0, &dlg, [&dlg] { dlg.reject(); });
    benchmark::DoNotOptimize(dlg.exec());
  }
}
BENCHMARK(BM_OpenDiscDialog99)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // Offscreen, with the per-user folders and the CDDB installation data in a temporary place.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  const CTestHome home;
  WriteCddbConfig(home.Dir(), LoopbackUrl(9));  // nothing answers there; the dialog never asks
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
