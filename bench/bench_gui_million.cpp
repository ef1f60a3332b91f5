// Main window speed with a 1,000,000-disc catalogue (20,000 artists), once with 2 tracks a disc
// and once with 12 (as real discs have): the first open of the process into the empty window,
// opening it into the empty window and over itself, File > New and closing the window, each
// beside the core's own open of the same file, and the tree's build of the 20,000 artists.
// The catalogues are made in a child process, so that the first open finds the allocator as a
// freshly started program does: nothing freed yet to reuse, every page new. A catalogue let go
// is freed on another thread; each figure is taken once that freeing is done, so none is
// charged with the one before it.

#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunofreeing.h"
#include "kit/crunotext.h"
#include "runotestsupport.h"
#include "support/generatecatalogue.h"
#include "support/windowbenchmark.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunoframe.h"

namespace {

// The catalogue files by tracks a disc.
std::map<int, std::string> g_paths;
std::string g_strPath;

// Points the benchmarks at the catalogue with the state's tracks a disc, once the catalogues
// let go before are freed.
void UseCatalogue(const benchmark::State& state) {
  CRUNOFreeing::Wait();
  g_strPath = g_paths.at(static_cast<int>(state.range(0)));
}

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

void BothCatalogues(benchmark::internal::Benchmark* b) { b->Arg(2)->Arg(12)->ArgNames({"tracks"}); }

// The process's first open, into the empty window, of the 12-track catalogue: one run, before
// any other benchmark has opened or freed a catalogue.
void BM_FirstOpenIntoEmptyWindow1MDiscs(benchmark::State& state) {
  UseCatalogue(state);
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<Window>();
    CRUNOFreeing::Wait();
    state.ResumeTiming();
    if (!window->Open()) state.SkipWithError("open failed");
    state.PauseTiming();
    window.reset();
    CRUNOFreeing::Wait();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FirstOpenIntoEmptyWindow1MDiscs)
    ->Arg(12)
    ->ArgNames({"tracks"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The core alone: the document reads the file with no view attached.
void BM_CoreOpen1MDiscs(benchmark::State& state) {
  UseCatalogue(state);
  for (auto _ : state) {
    CRUNODoc doc;
    if (!doc.OnOpenDocument(g_strPath)) state.SkipWithError("open failed");
    state.PauseTiming();
    doc.OnFileNew();
    CRUNOFreeing::Wait();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CoreOpen1MDiscs)->Apply(BothCatalogues)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenIntoEmptyWindow1MDiscs(benchmark::State& state) {
  UseCatalogue(state);
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<Window>();
    CRUNOFreeing::Wait();
    state.ResumeTiming();
    if (!window->Open()) state.SkipWithError("open failed");
    state.PauseTiming();
    window.reset();
    CRUNOFreeing::Wait();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenIntoEmptyWindow1MDiscs)->Apply(BothCatalogues)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_OpenOverOpen1MDiscs(benchmark::State& state) {
  UseCatalogue(state);
  Window window;
  if (!window.Open()) state.SkipWithError("open failed");
  for (auto _ : state) {
    if (!window.Open()) state.SkipWithError("open failed");
    state.PauseTiming();
    CRUNOFreeing::Wait();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_OpenOverOpen1MDiscs)->Apply(BothCatalogues)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FileNewOver1MDiscs(benchmark::State& state) {
  UseCatalogue(state);
  Window window;
  for (auto _ : state) {
    state.PauseTiming();
    if (!window.Open()) state.SkipWithError("open failed");
    CRUNOFreeing::Wait();
    state.ResumeTiming();
    window.frame->OnCommand(ID_FILE_NEW);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_FileNewOver1MDiscs)->Apply(BothCatalogues)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CloseWindowWith1MDiscs(benchmark::State& state) {
  UseCatalogue(state);
  for (auto _ : state) {
    state.PauseTiming();
    auto window = std::make_unique<Window>();
    if (!window->Open()) state.SkipWithError("open failed");
    window->doc.SetModifiedFlag(false);
    CRUNOFreeing::Wait();
    state.ResumeTiming();
    // The window closes and goes with its catalogue, as at the end of the program.
    window->frame->close();
    window.reset();
  }
}
BENCHMARK(BM_CloseWindowWith1MDiscs)->Apply(BothCatalogues)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BuildTree20000Artists(benchmark::State& state) {
  UseCatalogue(state);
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
BENCHMARK(BM_BuildTree20000Artists)->Apply(BothCatalogues)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

// Writes the million-disc catalogue with `tracks` tracks a disc to `path`.
bool WriteMillion(const std::string& path, int tracks) {
  CRUNODoc doc;
  // The generated records move over to the document's root rather than being copied.
  std::unique_ptr<CRUNOArtist> made = GenerateCatalogue(20000, 1000000, 1000000 * tracks, 11);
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
  return doc.OnSaveDocument(path);
}

int main(int argc, char** argv) {
  const CTestHome home;
  const CTempDir folder;
  // The catalogues are written once, by a child process, and read back by every benchmark.
  for (const int tracks : {2, 12}) {
    const std::string path = folder.File("million-" + std::to_string(tracks) + ".runo");
    const pid_t child = ::fork();
    if (child < 0) return 1;
    if (child == 0) ::_exit(WriteMillion(path, tracks) ? 0 : 1);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
    g_paths[tracks] = path;
  }
  PrepareWindowBenchmark();
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
