// The statistics window with the 100,000-disc, 1,200,000-track catalogue open: from the
// command to the window painted, and taking the figures again and redrawing the charts (the
// whole catalogue, and one artist's subtree).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QPointer>
#include <memory>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "runotestsupport.h"
#include "support/generatecatalogue.h"
#include "support/windowbenchmark.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunoframe.h"
#include "ui/crunostatisticsdlg.h"

namespace {

using Window = CCatalogueWindow;
Window* g_pWindow = nullptr;

void BM_OpenStatistics(benchmark::State& state) {
  CRUNOFrame& frame = g_pWindow->frame;
  for (auto _ : state) {
    frame.OnCommand(ID_VIEW_STATISTICS);
    CRUNOStatisticsDlg* dialog = frame.GetStatisticsDlg();
    // Painted once: the charts laid out and drawn.
    dialog->repaint();
    QApplication::processEvents();
    state.PauseTiming();
    QPointer<CRUNOStatisticsDlg> watch(dialog);
    dialog->close();
    while (watch) QApplication::processEvents();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenStatistics)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Refresh(benchmark::State& state, CRUNOStatisticsDlg::Scope scope) {
  CRUNOFrame& frame = g_pWindow->frame;
  // The artist scope: the first artist below the root, with its subtree.
  CRUNOArtistTree* tree = frame.GetArtistTree();
  tree->setCurrentIndex(tree->model()->index(0, 0, tree->GetRootItem()));
  frame.OnCommand(ID_VIEW_STATISTICS);
  CRUNOStatisticsDlg* dialog = frame.GetStatisticsDlg();
  dialog->SetScope(scope);
  QApplication::processEvents();
  for (auto _ : state) {
    dialog->Refresh();
    dialog->repaint();
  }
  dialog->close();
  QApplication::processEvents();
}
BENCHMARK_CAPTURE(BM_Refresh, catalogue, CRUNOStatisticsDlg::Scope::Catalogue)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_Refresh, artist, CRUNOStatisticsDlg::Scope::Artist)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv, g_pWindow); }
