// The disc list's filter and the tree's reading order on large catalogues. A filter change on
// an artist of 100,000 discs (the rows filtered again, as the bar's boxes do at every key)
// should take under 50 ms; the tree of 2,000 artists put in the order of their readings under
// 50 ms, the sort keys made once and kept.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunoreading.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunosidecar.h"
#include "runotestsupport.h"
#include "support/generatecatalogue.h"
#include "support/windowbenchmark.h"
#include "ui/crunoartisttree.h"
#include "ui/crunoartisttreemodel.h"
#include "ui/crunodisclist.h"
#include "ui/crunodiscsortmodel.h"
#include "ui/crunoframe.h"

namespace {

constexpr int kDiscs = 100000;

// A document whose one artist holds 100,000 discs of ten genres, three languages, years from
// 1960 to 2019 and a source on every third, shown by a disc list.
struct CFilterWindow {
  CRUNODoc doc;
  CRUNODiscList list;
  CRUNOArtist* artist = nullptr;
  CFilterWindow() {
    auto many = std::make_unique<CRUNOArtist>(doc.GetRoot());
    artist = many.get();
    artist->SetName("Many");
    doc.GetRoot()->AddSubArtist(std::move(many));
    AddPlainDiscs(*artist, "Disc", kDiscs, 0);
    static const char* const genres[] = {"Rock",  "Jazz", "Pop",     "Classical", "Soundtrack",
                                         "Blues", "Folk", "Country", "Reggae",    "Misc"};
    static const char* const languages[] = {"English", "Japanese", "French"};
    int n = 0;
    for (CRUNODisc* disc : artist->Discs()) {
      disc->SetGenre(genres[n % 10]);
      disc->SetLanguage(languages[n % 3]);
      disc->SetYear(std::to_string(1960 + n % 60));
      disc->SetText(CRUNODisc::kMediaId, std::to_string(n));
      if (n % 3 == 0) {
        CRUNOSidecar::Entry entry;
        entry.source = n % 2 ? "mb" : "cddb";
        doc.GetSidecar().Set(disc->GetMediaId(), disc->GetToc(), entry);
      }
      ++n;
    }
    list.AttachDocument(&doc);
    list.OnInitialUpdate();
    list.resize(600, 400);
    list.show();
    doc.UpdateAllViews(nullptr, HINT_SHOW_ARTIST, artist);
    QApplication::processEvents();
  }
};
CFilterWindow* g_pWindow = nullptr;

// From no filter to the filter, timed: the rows the list shows follow at once (the proxy
// filters synchronously). The way back, untimed, costs as much.
void BM_FilterChange(benchmark::State& state, RUNODiscFilter (*make)()) {
  CRUNODiscSortModel* rows = g_pWindow->list.GetDiscSortModel();
  const RUNODiscFilter filter = make();
  int shown = 0;
  for (auto _ : state) {
    rows->SetFilter(filter);
    shown = rows->GetShownCount();
    state.PauseTiming();
    rows->SetFilter(RUNODiscFilter());
    state.ResumeTiming();
  }
  state.counters["discs"] = kDiscs;
  state.counters["shown"] = shown;
}
BENCHMARK_CAPTURE(BM_FilterChange, genre, [] {
  RUNODiscFilter f;
  f.genre = "jazz";
  return f;
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterChange, yearsAndLanguage, [] {
  RUNODiscFilter f;
  f.yearFrom = 1990;
  f.yearTo = 1999;
  f.language = "Japanese";
  return f;
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterChange, text, [] {
  RUNODiscFilter f;
  f.text = "disc 12";
  return f;
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterChange, source, [] {
  RUNODiscFilter f;
  f.source = "mb";
  return f;
})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterChange, withoutCover, [] {
  RUNODiscFilter f;
  f.cover = RUNODiscFilter::Cover::without;
  f.filled = RUNODiscFilter::Filled::filled;
  return f;
})->Unit(benchmark::kMillisecond);

// The first filter by text on a list that has not filtered by text before: the folded
// forms of every title's reading are made then (100,000 of them), and kept for the changes
// that follow.
void BM_FirstTextFilter(benchmark::State& state) {
  RUNODiscFilter filter;
  filter.text = "disc 12";
  int shown = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto list = std::make_unique<CRUNODiscList>();
    list->AttachDocument(&g_pWindow->doc);
    list->OnInitialUpdate();
    g_pWindow->doc.UpdateAllViews(nullptr, HINT_SHOW_ARTIST, g_pWindow->artist);
    state.ResumeTiming();
    list->GetDiscSortModel()->SetFilter(filter);
    shown = list->GetDiscSortModel()->GetShownCount();
    state.PauseTiming();
    list.reset();
    state.ResumeTiming();
  }
  state.counters["shown"] = shown;
}
BENCHMARK(BM_FirstTextFilter)->Unit(benchmark::kMillisecond)->Iterations(3);

// The benchmarks' catalogue of 2,000 artists, its readings derived, every artist's rows made.
struct CTreeCatalogue {
  CRUNODoc doc;
  CTreeCatalogue() {
    doc.GetRoot()->CopyFrom(*GenerateCatalogue(2000, 100000, 100000, 20240501u));
    CRUNOReadingDeriver deriver;
    DeriveArtists(*doc.GetRoot(), deriver);
  }
  static void DeriveArtists(CRUNOArtist& artist, CRUNOReadingDeriver& deriver) {
    RUNOReadings::DeriveMissing(artist, deriver);
    for (CRUNOArtist* sub : artist.SubArtists()) DeriveArtists(*sub, deriver);
  }
};

// Asks for every row, as a tree shown fully open does.
int ShowAll(const CRUNOArtistTreeModel& model, const QModelIndex& parent) {
  int rows = model.rowCount(parent);
  int count = rows;
  for (int row = 0; row < rows; ++row) count += ShowAll(model, model.index(row, 0, parent));
  return count;
}

// The first change to the reading order: every row's key made, every level sorted.
void BM_TreeFirstReadingOrder(benchmark::State& state) {
  static CTreeCatalogue catalogue;
  int rows = 0;
  for (auto _ : state) {
    state.PauseTiming();
    CRUNOArtistTreeModel model;
    model.AttachDocument(&catalogue.doc);
    rows = ShowAll(model, QModelIndex());
    state.ResumeTiming();
    model.SetReadingOrder(true);
    state.PauseTiming();
    model.AttachDocument(nullptr);
    state.ResumeTiming();
  }
  state.counters["rows"] = rows;
}
BENCHMARK(BM_TreeFirstReadingOrder)->Unit(benchmark::kMillisecond)->Iterations(20);

// Back and forth once the keys are made: only the sorts (two changes an iteration).
void BM_TreeToggleOrder(benchmark::State& state) {
  static CTreeCatalogue catalogue;
  CRUNOArtistTreeModel model;
  model.AttachDocument(&catalogue.doc);
  const int rows = ShowAll(model, QModelIndex());
  model.SetReadingOrder(true);
  for (auto _ : state) {
    model.SetReadingOrder(false);
    model.SetReadingOrder(true);
  }
  state.counters["rows"] = rows;
  model.AttachDocument(nullptr);
}
BENCHMARK(BM_TreeToggleOrder)->Unit(benchmark::kMillisecond);

// The whole window's order changed from the menu, on the 100,000-disc catalogue with its tree
// open at every level: the tree's rows, the disc list and the search follow (two changes an
// iteration, there and back; the first change makes the keys).
void BM_WindowOrderToggle(benchmark::State& state) {
  static const std::unique_ptr<CCatalogueWindow> window = [] {
    auto made = std::make_unique<CCatalogueWindow>();
    made->frame.GetArtistTree()->expandAll();
    QApplication::processEvents();
    return made;
  }();
  for (auto _ : state) {
    window->frame.SetReadingOrder(true);
    QApplication::processEvents();
    window->frame.SetReadingOrder(false);
    QApplication::processEvents();
  }
}
BENCHMARK(BM_WindowOrderToggle)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv, g_pWindow); }
