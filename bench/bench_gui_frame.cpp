// Main window speed: the tree of a 2,000-artist catalogue, an artist with 5,000 discs in the
// disc list, and start-up to a shown window.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "app/crunoapp.h"
#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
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
  CRUNOArtist* big = nullptr;
  for (int g = 0; g < 100; ++g) {
    auto group = std::make_unique<CRUNOArtist>(root.get());
    group->SetName("Group " + std::to_string(997 * g % 100));
    for (int a = 0; a < 19; ++a) {
      auto artist = std::make_unique<CRUNOArtist>(group.get());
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
  AddPlainDiscs(*big, "Large disc", 5000, 10);
  return root;
}

struct Window {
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
  state.counters["items"] = window.frame.GetArtistTree()->GetRootItem()->childCount();
}
BENCHMARK(BM_BuildTree2000Artists)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ShowArtistWith5000Discs(benchmark::State& state) {
  Window window;
  auto catalogue = MakeCatalogue();
  CRUNOArtist* root = window.doc.GetRoot();
  root->CopyFrom(*catalogue);
  window.doc.UpdateAllViews(nullptr, HINT_REBUILD, nullptr);
  CRUNOArtistTree* tree = window.frame.GetArtistTree();
  QTreeWidgetItem* group = tree->GetRootItem()->child(0);
  QTreeWidgetItem* big = nullptr;
  for (int i = 0; i < group->childCount() && !big; ++i)
    if (CRUNOArtistTree::GetArtist(group->child(i))->GetDiscCount() == 5003) big = group->child(i);
  if (!big) {
    for (int g = 0; g < tree->GetRootItem()->childCount() && !big; ++g)
      for (int i = 0; i < tree->GetRootItem()->child(g)->childCount() && !big; ++i) {
        QTreeWidgetItem* item = tree->GetRootItem()->child(g)->child(i);
        if (CRUNOArtistTree::GetArtist(item)->GetDiscCount() == 5003) big = item;
      }
  }
  for (auto _ : state) {
    // Select the large artist, then the root again (off the clock).
    tree->setCurrentItem(big);
    QApplication::processEvents();
    state.PauseTiming();
    tree->setCurrentItem(tree->GetRootItem());
    QApplication::processEvents();
    state.ResumeTiming();
  }
  tree->setCurrentItem(big);
  state.counters["rows"] = window.frame.GetDiscList()->rowCount();
}
BENCHMARK(BM_ShowArtistWith5000Discs)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_StartUpToShownWindow(benchmark::State& state) {
  for (auto _ : state) {
    CRUNOApp app;
    if (!app.InitInstance({})) state.SkipWithError("another copy holds the lock");
    QApplication::processEvents();
    state.PauseTiming();
    app.ExitInstance();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StartUpToShownWindow)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

int main(int argc, char** argv) {
  const CTestHome home;
  PrepareWindowBenchmark();
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
