// Undo in the window with the 100,000-disc catalogue open: deleting an artist that holds
// 10,000 discs, then undoing the deletion (the figure: the undo command up to the rebuilt
// panes), 100 times over, which also shows the stack staying bounded.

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

struct Window {
  CRUNODoc doc;
  CRUNOFrame frame{&doc};
  CRUNOArtist* big = nullptr;
  Window() {
    CRUNOArtist* root = doc.GetRoot();
    root->CopyFrom(*GenerateCatalogue(2000, 100000, 1200000, 7));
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

Window* g_pWindow = nullptr;

void BM_UndoDeleteOfArtistWith10000Discs(benchmark::State& state) {
  Window& w = *g_pWindow;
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
}
BENCHMARK(BM_UndoDeleteOfArtistWith10000Discs)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv, g_pWindow); }
