// Main window speed: the tree of a 2,000-artist catalogue, an artist with 5,000 discs in the
// disc list, and start-up to a shown window.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "app/crunoapp.h"
#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoxml.h"
#include "runotestsupport.h"
#include "support/generatecatalogue.h"
#include "support/windowbenchmark.h"
#include "ui/crunoartisttree.h"
#include "ui/crunodisclist.h"
#include "ui/crunoframe.h"

namespace {

// 2,000 artists in 100 groups of 20 below the root, each with a few discs; the first artist
// has 5,000 discs of 10 tracks.
std::unique_ptr<CRUNOArtist> MakeCatalogue() {
  auto root = std::make_unique<CRUNOArtist>(nullptr);
  root->SetName("CD");
  // Points to the first artist made; it stays valid when the unique_ptr is moved into the group,
  // since only the ownership moves.
  CRUNOArtist* big = nullptr;
  for (int g = 0; g < 100; ++g) {
    auto group = std::make_unique<CRUNOArtist>(root.get());
    // 997 and 100 share no factor, so the 100 groups get the numbers 0 to 99 once each but out of
    // order: 0, 97, 94 and so on.
    group->SetName("Group " + std::to_string(997 * g % 100));
    // Nineteen artists and the group itself make the 20, and 100 such groups make 2,000.
    for (int a = 0; a < 19; ++a) {
      auto artist = std::make_unique<CRUNOArtist>(group.get());
      // The running number stays below 2,000 and 7919 shares no factor with 2,000, so no two
      // artists get the same name: 0, 1919, 1838 and so on.
      artist->SetName("Artist " + std::to_string((g * 19 + a) * 7919 % 2000));
      for (int d = 0; d < 3; ++d) {
        auto disc = std::make_unique<CRUNODisc>(artist.get());
        disc->SetTitle("Disc " + std::to_string(d));
        artist->AddDisc(std::move(disc));
      }
      if (!big) big = artist.get();
      group->AddSubArtist(std::move(artist));
    }
    root->AddSubArtist(std::move(group));
  }
  // The first artist already has its 3 small discs, which brings it to 5,003, the count by which
  // BM_ShowArtistWith5000Discs finds it.
  AddPlainDiscs(*big, "Large disc", 5000, 10);
  return root;
}

struct Window {
  // The frame takes the document's address, so the document has to be built before it and
  // destroyed after it.
  CRUNODoc doc;
  CRUNOFrame frame{&doc};
  Window() {
    frame.show();
    frame.InitialUpdateFrame();
  }
};

void BM_BuildTree2000Artists(benchmark::State& state) {
  Window window;
  auto catalogue = MakeCatalogue();
  CRUNOArtist* root = window.doc.GetRoot();
  for (auto _ : state) {
    // The tree rebuilds from the document's root, as after opening a file.
    state.PauseTiming();
    root->DeleteAllSubArtists();
    root->CopyFrom(*catalogue);
    state.ResumeTiming();
    window.doc.UpdateAllViews(nullptr, HINT_REBUILD, nullptr);
    QApplication::processEvents();
  }
  CRUNOArtistTree* tree = window.frame.GetArtistTree();
  state.counters["items"] = tree->model()->rowCount(tree->GetRootItem());
}
BENCHMARK(BM_BuildTree2000Artists)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShowArtistWith5000Discs(benchmark::State& state) {
  Window window;
  auto catalogue = MakeCatalogue();
  CRUNOArtist* root = window.doc.GetRoot();
  root->CopyFrom(*catalogue);
  window.doc.UpdateAllViews(nullptr, HINT_REBUILD, nullptr);
  CRUNOArtistTree* tree = window.frame.GetArtistTree();
  const CRUNOArtist* large = nullptr;
  for (const CRUNOArtist* group : root->SubArtists())
    for (const CRUNOArtist* artist : group->SubArtists())
      if (!large && artist->GetDiscCount() == 5003) large = artist;
  const QModelIndex big = tree->FindArtistItem(large);
  for (auto _ : state) {
    // Select the large artist, then the root again (off the clock).
    tree->setCurrentIndex(big);
    QApplication::processEvents();
    state.PauseTiming();
    tree->setCurrentIndex(tree->GetRootItem());
    QApplication::processEvents();
    state.ResumeTiming();
  }
  tree->setCurrentIndex(big);
  state.counters["rows"] = window.frame.GetDiscList()->GetRowCount();
}
BENCHMARK(BM_ShowArtistWith5000Discs)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartUpToShownWindow(benchmark::State& state) {
  for (auto _ : state) {
    // Construction is on the clock, and so is the destructor, which runs at the end of the pass
    // after timing has resumed.
    CRUNOApp app;
    if (!app.InitInstance({})) state.SkipWithError("another copy holds the lock");
    QApplication::processEvents();
    state.PauseTiming();
    // The next pass starts another CRUNOApp in this same process, so this one is closed down
    // first.
    app.ExitInstance();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpToShownWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

// Lets main know whether there is a file to remove. Calling LargeXml just for the path would
// generate and write the whole catalogue when a filter had left the import benchmarks out.
bool g_bLargeXmlWritten = false;

// The XML file of the 100,000-disc catalogue (2,000 artists, 1,200,000 tracks), written once.
const std::string& LargeXml() {
  static const std::string path = [] {
    const char* tmp = std::getenv("TMPDIR");
    // The process number keeps two runs at the same time from sharing a file; an empty TMPDIR
    // counts as unset.
    std::string file =
        std::string(tmp && *tmp ? tmp : "/tmp") + "/runo_bench_frame_" + std::to_string(::getpid()) + ".xml";
    RUNOXml::ExportArtist(*GenerateCatalogue(2000, 100000, 1200000, 20240501u), file);
    g_bLargeXmlWritten = true;
    return file;
  }();
  return path;
}

// The import of that file, as the command line reads it and as the window reads it with
// its progress dialog; the dialog may cost at most a tenth more.
void BM_ImportXmlWithoutDialog(benchmark::State& state) {
  // Asked for ahead of the loop, so that writing the file on first use is not timed.
  const std::string& path = LargeXml();
  for (auto _ : state) {
    auto target = std::make_unique<CRUNOArtist>(nullptr);
    RUNOXml::Import(*target, path);
    state.PauseTiming();
    // The file was exported from one artist, the catalogue's root, so a complete import adds
    // exactly one sub-artist.
    if (target->GetSubArtistCount() != 1) state.SkipWithError("the import added nothing");
    // Frees the imported catalogue while the clock is stopped; left to the end of the scope, it
    // would be timed.
    target.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImportXmlWithoutDialog)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ImportXmlWithProgressDialog(benchmark::State& state) {
  const std::string& path = LargeXml();
  Window window;
  for (auto _ : state) {
    auto target = std::make_unique<CRUNOArtist>(nullptr);
    if (!window.frame.ReadXml(*target, QString::fromStdString(path))) state.SkipWithError("the import failed");
    state.PauseTiming();
    if (target->GetSubArtistCount() != 1) state.SkipWithError("the import added nothing");
    target.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_ImportXmlWithProgressDialog)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // Declared first and so destroyed last, after the application that uses the temporary home.
  const CTestHome home;
  PrepareWindowBenchmark();
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  if (g_bLargeXmlWritten) std::remove(LargeXml().c_str());
  return 0;
}
