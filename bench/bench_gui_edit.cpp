// Editing speed with a 100,000-disc catalogue open: pasting an artist that holds 10,000 discs,
// deleting it again, refreshing the disc list for an artist with 5,000 discs, and deleting or
// dragging 20,000 selected discs, and selecting 20,000 discs with Ctrl+A.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "runotestsupport.h"
#include "support/generatecatalogue.h"
#include "support/windowbenchmark.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocommands.h"
#include "ui/crunodisclist.h"
#include "ui/crunodragdrop.h"
#include "ui/crunoframe.h"

namespace {

// The parent is only passed to the constructor. The artist is not yet among the parent's children,
// so the caller must still add it there. Disc titles start with the artist's name, and each disc
// gets 12 tracks.
std::unique_ptr<CRUNOArtist> MakeArtist(CRUNOArtist* parent, const std::string& name, int discs) {
  auto artist = std::make_unique<CRUNOArtist>(parent);
  artist->SetName(name);
  AddPlainDiscs(*artist, name + " disc", discs, 12);
  return artist;
}

// The main window with the generated catalogue, plus two artists below the root: one with
// 10,000 discs (the one copied) and one with 5,000 discs (the one shown).
struct Window {
  CRUNODoc doc;
  // The frame is built on the document's address, so the document has to be declared first. It is
  // then also destroyed after the frame.
  CRUNOFrame frame{&doc};
  CRUNOArtist* big = nullptr;
  CRUNOArtist* shown = nullptr;
  Window() {
    CRUNOArtist* root = doc.GetRoot();
    // 100,000 generated discs, then 10,000 and 5,000 more below, make 115,000 in the window.
    root->CopyFrom(*GenerateCatalogue(2000, 100000, 1200000, 7));
    auto bigArtist = MakeArtist(root, "Big artist", 10000);
    // The plain pointer is taken before the move empties the unique_ptr. It stays usable as long
    // as the artist remains in the catalogue.
    big = bigArtist.get();
    root->AddSubArtist(std::move(bigArtist));
    auto shownArtist = MakeArtist(root, "Shown artist", 5000);
    shown = shownArtist.get();
    root->AddSubArtist(std::move(shownArtist));
    frame.show();
    frame.InitialUpdateFrame();
    QApplication::processEvents();
  }
  CRUNOArtistTree* Tree() { return frame.GetArtistTree(); }
};

// Null until the window exists. The benchmarks dereference it unchecked, so none may run before it
// is set. They all share this one window, which is why each removes the artists it added.
Window* g_pWindow = nullptr;

Window& TheWindow() { return *g_pWindow; }

void BM_PasteAndDeleteArtistWith10000Discs(benchmark::State& state) {
  Window& w = TheWindow();
  CRUNOArtistTree* tree = w.Tree();
  const QModelIndex root = tree->GetRootItem();
  tree->setCurrentIndex(root);
  QApplication::processEvents();
  // Argument 0 times the paste and 1 times the deletion, though both happen in each iteration so
  // that the catalogue does not grow.
  const bool paste = state.range(0) == 0;
  for (auto _ : state) {
    // Copy the big artist and paste it below the root; deleting the pasted copy is the
    // second figure. Each half is off the clock in the other's run.
    if (!paste) state.PauseTiming();
    w.frame.GetTransfer()->SetArtist(CRUNOTransfer::OP_COPY, w.big);
    tree->PasteTo(root);
    QApplication::processEvents();
    if (!paste) state.ResumeTiming();
    QModelIndex pasted;
    // The copy has the same name as its source, so the name alone could find the original.
    // Comparing artist pointers rules that out. This search is on the clock in both runs.
    for (int i = 0; i < tree->model()->rowCount(root) && !pasted.isValid(); ++i) {
      const QModelIndex item = tree->model()->index(i, 0, root);
      if (item.data().toString() == QStringLiteral("Big artist") && CRUNOArtistTree::GetArtist(item) != w.big)
        pasted = item;
    }
    if (paste) state.PauseTiming();
    tree->DeleteArtistSubtree(pasted);
    QApplication::processEvents();
    if (paste) state.ResumeTiming();
  }
  w.frame.GetTransfer()->Clear();
  state.counters["discs"] = static_cast<double>(w.big->GetDiscCount());
}
BENCHMARK(BM_PasteAndDeleteArtistWith10000Discs)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"delete"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_RefreshDiscListWith5000Discs(benchmark::State& state) {
  Window& w = TheWindow();
  for (auto _ : state) {
    w.doc.UpdateAllViews(nullptr, HINT_SHOW_ARTIST, w.shown);
    // Processing events inside the timed part makes queued work and repaints count as well.
    QApplication::processEvents();
  }
  state.counters["rows"] = w.frame.GetDiscList()->GetRowCount();
}
BENCHMARK(BM_RefreshDiscListWith5000Discs)->Unit(benchmark::kMillisecond)->Iterations(5);

// Shows an artist with 20,000 fresh discs and selects them all, or every second one (off the
// clock).
CRUNOArtist* ShowSelected20000(Window& w, benchmark::State& state, bool scattered = false) {
  // The clock must be running on entry, as it is stopped here and started again before the return.
  // Call this only inside the benchmark loop.
  state.PauseTiming();
  CRUNOArtist* root = w.doc.GetRoot();
  auto artist = MakeArtist(root, "Selected artist", 20000);
  CRUNOArtist* raw = artist.get();
  std::vector<std::unique_ptr<CRUNOArtist>> artists;
  artists.push_back(std::move(artist));
  // The artist is added through the document, and the tree must have an item for it by the time it
  // is looked up below.
  w.doc.AppendRecords(root, std::move(artists), {});
  CRUNOArtistTree* tree = w.Tree();
  // The list has to show the new artist before anything is selected, otherwise the row count and
  // the selection would belong to the artist shown before.
  tree->setCurrentIndex(tree->FindArtistItem(raw));
  QApplication::processEvents();
  CRUNODiscList* list = w.frame.GetDiscList();
  if (scattered) {
    // Rows 0, 2, 4 up to 19,998 give 10,000 separate ranges. They are collected first and applied
    // in one call, so the selection changes once instead of 10,000 times.
    QItemSelection every;
    for (int row = 0; row < list->GetRowCount(); row += 2)
      every.select(list->model()->index(row, 0), list->model()->index(row, 0));
    list->selectionModel()->select(every, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  } else {
    list->selectAll();
  }
  // The delete command goes to the frame without naming a view, so the disc list is made the
  // active one first.
  w.frame.GetDiscList()->setFocus();
  w.frame.SetActiveView(w.frame.GetDiscList());
  QApplication::processEvents();
  state.ResumeTiming();
  return raw;
}

// The item is looked up afresh from the artist. The artist pointer must not be used after this
// call.
void DropArtist(Window& w, CRUNOArtist* artist, benchmark::State& state) {
  state.PauseTiming();
  w.Tree()->DeleteArtistSubtree(w.Tree()->FindArtistItem(artist));
  QApplication::processEvents();
  state.ResumeTiming();
}

void BM_Delete20000SelectedDiscs(benchmark::State& state) {
  Window& w = TheWindow();
  std::size_t left = 0;
  for (auto _ : state) {
    CRUNOArtist* artist = ShowSelected20000(w, state, state.range(0) != 0);
    w.frame.OnCommand(ID_DELETE_ITEM);
    QApplication::processEvents();
    // Read before the artist is dropped. A full deletion leaves 0 discs, a scattered one 10,000.
    left = artist->GetDiscCount();
    DropArtist(w, artist, state);
  }
  state.counters["left"] = static_cast<double>(left);
}
// All 20,000 selected (one run), and every second one of them (10,000 runs).
BENCHMARK(BM_Delete20000SelectedDiscs)
    ->Arg(0)
    ->Arg(1)
    ->ArgNames({"scattered"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

void BM_Drag20000DiscsOntoAnotherArtist(benchmark::State& state) {
  Window& w = TheWindow();
  CRUNOArtistTree* tree = w.Tree();
  std::size_t moved = 0;
  for (auto _ : state) {
    CRUNOArtist* artist = ShowSelected20000(w, state);
    // The drop lands on "Shown artist", as a user's would over its item.
    const QModelIndex target = tree->FindArtistItem(w.shown);
    // Scrolling comes first because visualRect depends on the scroll position, and the events
    // below need a point inside the viewport.
    tree->scrollTo(target);
    const QPoint pos = tree->visualRect(target).center();
    const std::size_t before = w.shown->GetDiscCount();
    // Stands in for the interactive drag, which would wait for a real mouse. Enter, move and drop
    // go to the viewport in the order Qt delivers them, and the result is the accepted action, or
    // IgnoreAction if the drop was refused.
    RUNODragDrop::SetDragLoop([tree, pos](QWidget*, QMimeData* data) {
      const Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction;
      QDragEnterEvent enter(pos, allowed, data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(tree->viewport(), &enter);
      QDragMoveEvent move(pos, allowed, data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(tree->viewport(), &move);
      QDropEvent drop(QPointF(pos), allowed, data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(tree->viewport(), &drop);
      return drop.isAccepted() ? drop.dropAction() : Qt::IgnoreAction;
    });
    w.frame.GetDiscList()->OnBeginDragDiscs();
    QApplication::processEvents();
    // Counted as a difference, since the target already holds discs: 25,000 after and 5,000 before
    // gives 20,000 moved.
    moved = w.shown->GetDiscCount() - before;
    state.PauseTiming();
    RUNODragDrop::SetDragLoop(nullptr);
    // The moved discs leave "Shown artist" again.
    while (w.shown->GetDiscCount() > before) w.shown->RemoveDiscAt(w.shown->GetFirstDiscPosition());
    state.ResumeTiming();
    DropArtist(w, artist, state);
  }
  state.counters["moved"] = static_cast<double>(moved);
}
BENCHMARK(BM_Drag20000DiscsOntoAnotherArtist)->Unit(benchmark::kMillisecond)->Iterations(5);

// Ctrl+A in the disc list of an artist with 20,000 discs, up to the repainted list.
void BM_SelectAll20000Discs(benchmark::State& state) {
  // Selecting changes no records, so one artist made before the loop serves every iteration.
  Window& w = TheWindow();
  CRUNOArtist* root = w.doc.GetRoot();
  auto made = MakeArtist(root, "Selected artist", 20000);
  CRUNOArtist* artist = made.get();
  std::vector<std::unique_ptr<CRUNOArtist>> artists;
  artists.push_back(std::move(made));
  w.doc.AppendRecords(root, std::move(artists), {});
  w.Tree()->setCurrentIndex(w.Tree()->FindArtistItem(artist));
  QApplication::processEvents();
  CRUNODiscList* list = w.frame.GetDiscList();
  list->setFocus();
  w.frame.SetActiveView(list);
  QApplication::processEvents();
  for (auto _ : state) {
    state.PauseTiming();
    // Each iteration must start with nothing selected, or Ctrl+A would have no work to do.
    list->clearSelection();
    QApplication::processEvents();
    state.ResumeTiming();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(list, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::ControlModifier);
    QApplication::sendEvent(list, &release);
    QApplication::processEvents();
  }
  // The selection of the last iteration is still there, because clearing happens at the start of
  // an iteration. It has to be counted before the artist is deleted.
  state.counters["selected"] = static_cast<double>(list->selectionModel()->selectedRows().size());
  w.Tree()->DeleteArtistSubtree(w.Tree()->FindArtistItem(artist));
  QApplication::processEvents();
}
// A fixed count bounds the run, as the library would otherwise choose it from the timed part
// alone.
BENCHMARK(BM_SelectAll20000Discs)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv, g_pWindow); }
