// Main window speed with a 1,000,000-disc catalogue (20,000 artists): opening it into the empty
// window and over itself, File > New and closing the window, each beside the core's own open of
// the same file, and the tree's build of the 20,000 artists.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "kit/crunotext.h"
#include "runotestsupport.h"
#include "support/generatecatalogue.h"
#include "support/windowbenchmark.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunoframe.h"

namespace {

std::string g_strPath;

struct Window {
  CRUNODoc doc;
  std::unique_ptr<CRUNOFrame> frame = std::make_unique<CRUNOFrame>(&doc);
  Window() {
    frame->show();
    frame->InitialUpdateFrame();
    QApplication::processEvents();
  }
  ~Window() { doc.SetModifiedFlag(false); }
  bool Open() {
    const bool ok = frame->OpenDocumentFile(RUNOText::PathFromNative(g_strPath));
    QApplication::processEvents();
    return ok;
  }
};

// The core alone: the document reads the file with no view attached.
void BM_CoreOpen1MDiscs(benchmark::State& state) {
  for (auto _ : state) {
    CRUNODoc doc;
    if (!doc.OnOpenDocument(g_strPath)) state.SkipWithError("open failed");
    state.PauseTiming();
    doc.OnFileNew();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CoreOpen1MDiscs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenIntoEmptyWindow1MDiscs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<Window>();
    state.ResumeTiming();
    if (!window->Open()) state.SkipWithError("open failed");
    state.PauseTiming();
    window.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenIntoEmptyWindow1MDiscs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenOverOpen1MDiscs(benchmark::State& state) {
  Window window;
  if (!window.Open()) state.SkipWithError("open failed");
  for (auto _ : state)
    if (!window.Open()) state.SkipWithError("open failed");
}
BENCHMARK(BM_OpenOverOpen1MDiscs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FileNewOver1MDiscs(benchmark::State& state) {
  Window window;
  for (auto _ : state) {
    state.PauseTiming();
    if (!window.Open()) state.SkipWithError("open failed");
    state.ResumeTiming();
    window.frame->OnCommand(ID_FILE_NEW);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_FileNewOver1MDiscs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CloseWindowWith1MDiscs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<Window>();
    if (!window->Open()) state.SkipWithError("open failed");
    window->doc.SetModifiedFlag(false);
    state.ResumeTiming();
    // The window closes and goes with its catalogue, as at the end of the program.
    window->frame->close();
    window.reset();
  }
}
BENCHMARK(BM_CloseWindowWith1MDiscs)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildTree20000Artists(benchmark::State& state) {
  Window window;
  if (!window.Open()) state.SkipWithError("open failed");
  for (auto _ : state) {
    window.doc.UpdateAllViews(nullptr, HINT_REBUILD, nullptr);
    QApplication::processEvents();
  }
  // Every row of the tree, each level asked of the model as a view would.
  const QAbstractItemModel* model = window.frame->GetArtistTree()->model();
  int items = 0;
  std::vector<QModelIndex> open{QModelIndex()};
  while (!open.empty()) {
    const QModelIndex parent = open.back();
    open.pop_back();
    for (int row = 0; row < model->rowCount(parent); ++row) {
      ++items;
      open.push_back(model->index(row, 0, parent));
    }
  }
  state.counters["items"] = items;
}
BENCHMARK(BM_BuildTree20000Artists)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  const CTestHome home;
  const CTempDir folder;
  PrepareWindowBenchmark();
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  {
    // The catalogue is written once and read back by every benchmark.
    CRUNODoc doc;
    // The generated records move over to the document's root rather than being copied.
    std::unique_ptr<CRUNOArtist> made = GenerateCatalogue(20000, 1000000, 2000000, 11);
    CRUNOArtist* root = doc.GetRoot();
    while (made->GetSubArtistCount()) {
      std::unique_ptr<CRUNOArtist> artist = made->RemoveSubArtistAt(made->GetFirstSubArtistPosition());
      artist->SetParent(root);
      root->AddSubArtist(std::move(artist));
    }
    for (auto& disc : made->RemoveAllDiscs()) {
      disc->SetParent(root);
      root->AddDisc(std::move(disc));
    }
    g_strPath = folder.File("million.runo");
    if (!doc.OnSaveDocument(g_strPath)) return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
