// Undo in the window with a 100,000-disc and a 1,000,000-disc catalogue open: deleting an
// artist that holds 10,000 discs, then undoing the deletion (the figure: the undo command up
// to the rebuilt panes), many times over, which also shows the stack staying bounded. What an
// undo costs should follow the records it puts back, not the catalogue around them.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "runotestsupport.h"
#include "support/generatecatalogue.h"
#include "support/windowbenchmark.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunoframe.h"

namespace {

// The generated catalogue of `discs` discs (12 tracks each, one artist for every 50 discs) and
// below its root "Big artist" with 10,000 discs.
struct Window {
  CRUNODoc doc;
  CRUNOFrame frame{&doc};
  CRUNOArtist* big = nullptr;
  explicit Window(int discs) {
    CRUNOArtist* root = doc.GetRoot();
    std::unique_ptr<CRUNOArtist> made = GenerateCatalogue(discs / 50, discs, discs * 12, 7);
    // The generated records move over to the document's root rather than being copied.
    while (made->GetSubArtistCount()) {
      std::unique_ptr<CRUNOArtist> artist = made->RemoveSubArtistAt(made->GetFirstSubArtistPosition());
      artist->SetParent(root);
      root->AddSubArtist(std::move(artist));
    }
    for (auto& disc : made->RemoveAllDiscs()) {
      disc->SetParent(root);
      root->AddDisc(std::move(disc));
    }
    auto artist = std::make_unique<CRUNOArtist>(root);
    artist->SetName("Big artist");
    AddPlainDiscs(*artist, "Big artist disc", 10000, 12);
    big = artist.get();
    root->AddSubArtist(std::move(artist));
    frame.show();
    frame.InitialUpdateFrame();
    QApplication::processEvents();
  }
};

void BM_UndoDeleteOfArtistWith10000Discs(benchmark::State& state) {
  Window w(static_cast<int>(state.range(0)));
  CRUNOArtistTree* tree = w.frame.GetArtistTree();
  for (auto _ : state) {
    state.PauseTiming();
    tree->setCurrentIndex(tree->FindArtistItem(w.big));
    w.frame.SetActiveView(tree);
    w.frame.OnCommand(ID_DELETE_ITEM);
    QApplication::processEvents();
    state.ResumeTiming();
    w.frame.OnCommand(ID_EDIT_UNDO);
    QApplication::processEvents();
  }
  state.counters["discs"] = static_cast<double>(w.big->GetDiscCount());
  state.counters["edits kept"] = static_cast<double>(w.doc.GetUndoStack().GetCount());
  w.doc.SetModifiedFlag(false);
}
BENCHMARK(BM_UndoDeleteOfArtistWith10000Discs)
    ->Arg(100000)
    ->Arg(1000000)
    ->ArgNames({"catalogue"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(100);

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
