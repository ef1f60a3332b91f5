// The disc list as a grid of covers (表示 > 大きいアイコン): an artist with 5,000 discs, each with
// a small cover file, shown until the first paint returns; the covers of the first screen
// arriving from the thread pool; scrolling a page while covers still load. Then a disc whose
// cover file is a valid PNG of under 6 MB declaring 45,000 x 45,000 pixels: a click
// that selects it in the disc list, a click in the track list while it is selected, and what
// decoding that file at the track list's size takes (what such a click once waited for).

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <cstdio>
#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocoverstore.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "catalogue/crunotrack.h"
#include "kit/crunocoverloader.h"
#include "runotestsupport.h"
#include "support/windowbenchmark.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocovergrid.h"
#include "ui/crunodisclist.h"
#include "ui/crunoframe.h"
#include "ui/crunothumbnails.h"
#include "ui/crunotracklist.h"

namespace {

constexpr int kDiscs = 5000;

// A 200-pixel JPEG of its own colour, as a cover file of a few kilobytes.
std::string SmallJpeg(int n) {
  QImage image(200, 200, QImage::Format_RGB32);
  image.fill(QColor::fromHsv(n * 37 % 360, 160, 200));
  QPainter(&image).drawText(image.rect(), Qt::AlignCenter, QString::number(n));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG", 80);
  return bytes.toStdString();
}

// A saved catalogue whose artist "Big" holds 5,000 discs, every one with its cover in the
// sidecar folder, in a window that shows the disc list as the grid.
struct CoverWindow {
  CTempDir dir;
  CRUNODoc doc;
  CRUNOFrame frame{&doc};
  CRUNOArtist* big = nullptr;
  CRUNOArtist* bomb = nullptr;
  std::string bombBytes;

  CoverWindow() {
    auto artist = std::make_unique<CRUNOArtist>(doc.GetRoot());
    artist->SetName("Big");
    for (int n = 0; n < kDiscs; ++n) {
      auto disc = std::make_unique<CRUNODisc>(artist.get());
      char id[16];
      std::snprintf(id, sizeof id, "%08x", 0x10000000 + n);
      disc->SetMediaId(id);
      disc->SetToc("150 " + std::to_string(2400 + n) + " 9150");
      disc->SetTitle("Cover disc " + std::to_string(n));
      artist->AddDisc(std::move(disc));
    }
    big = artist.get();
    doc.GetRoot()->AddSubArtist(std::move(artist));
    // "Bomb": its first disc's cover declares 45,000 x 45,000 pixels, the second's is small.
    auto bombs = std::make_unique<CRUNOArtist>(doc.GetRoot());
    bombs->SetName("Bomb");
    for (int n = 0; n < 2; ++n) {
      auto disc = std::make_unique<CRUNODisc>(bombs.get());
      disc->SetMediaId(n == 0 ? "b0b0b0b0" : "b1b1b1b1");
      disc->SetToc("150 2400 9150");
      disc->SetTitle(n == 0 ? "Bomb cover" : "Small cover");
      for (int t = 1; t <= 12; ++t) {
        auto track = std::make_unique<CRUNOTrack>();
        track->SetIndex(std::to_string(t));
        track->SetTitle("Track " + std::to_string(t));
        track->SetTime("3:00");
        disc->AddTrack(std::move(track));
      }
      bombs->AddDisc(std::move(disc));
    }
    bomb = bombs.get();
    doc.GetRoot()->AddSubArtist(std::move(bombs));
    if (!doc.OnSaveDocument(dir.File("covers.runo"))) std::abort();
    // Thirty-two pictures over the 5,000 files: every file is decoded on its own all the same.
    std::string pictures[32];
    for (int n = 0; n < 32; ++n) pictures[n] = SmallJpeg(n);
    int n = 0;
    for (CRUNODisc* disc : big->Discs())
      if (doc.GetCovers().Set(disc->GetMediaId(), disc->GetToc(), pictures[n++ % 32]) != CRUNOCoverStore::Result::ok)
        std::abort();
    // Saved, so the covers are in the catalogue's folder, where the grid reads them.
    if (!doc.OnSaveDocument(dir.File("covers.runo"))) std::abort();
    // Written as a folder from before the store's bound on the sides would hold it.
    bombBytes = WritePixelBombPng(45000, 45000);
    WriteFileBytes(doc.GetCovers().Folder() + "/" + CRUNOCoverStore::FileStem("b0b0b0b0", "150 2400 9150") + ".png",
                   bombBytes);
    if (doc.GetCovers().Set("b1b1b1b1", "150 2400 9150", pictures[0]) != CRUNOCoverStore::Result::ok) std::abort();
    if (!doc.OnSaveDocument(dir.File("covers.runo"))) std::abort();
    frame.resize(1024, 768);
    frame.show();
    frame.InitialUpdateFrame();
    frame.GetDiscList()->SetLargeIcons(true);
    QApplication::processEvents();
  }
  CRUNOCoverGrid* Grid() const { return frame.GetDiscList()->GetCoverGrid(); }
  // The artist shown, as a click in the tree shows it, and the grid painted once.
  void ShowBig() {
    frame.GetArtistTree()->setCurrentIndex(frame.GetArtistTree()->FindArtistItem(big));
    QApplication::processEvents();
    Grid()->viewport()->repaint();
  }
  // Back to the root with the thumbnails forgotten, so the next show loads them again.
  void Reset() {
    frame.GetArtistTree()->setCurrentIndex(frame.GetArtistTree()->GetRootItem());
    QApplication::processEvents();
    Grid()->GetThumbnails()->WaitForPool();
    QApplication::processEvents();
    Grid()->GetThumbnails()->Clear();
  }
  // Serves the thread pool's replies until no thumbnail is asked for.
  void WaitForCovers() const {
    while (Grid()->GetThumbnails()->Pending() > 0) {
      Grid()->GetThumbnails()->WaitForPool();
      QApplication::processEvents();
      Grid()->viewport()->repaint();
    }
  }
};

CoverWindow* g_window = nullptr;

void BM_ShowArtistWith5000DiscsAsCovers(benchmark::State& state) {
  CoverWindow& w = *g_window;
  for (auto _ : state) {
    w.ShowBig();
    state.PauseTiming();
    if (w.Grid()->model()->rowCount() != kDiscs) state.SkipWithError("the grid does not show the discs");
    w.Reset();
    state.ResumeTiming();
  }
  state.counters["cells"] = kDiscs;
}
BENCHMARK(BM_ShowArtistWith5000DiscsAsCovers)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// From the show to the covers of every cell on the screen painted.
void BM_FirstScreenOfCoversArrives(benchmark::State& state) {
  CoverWindow& w = *g_window;
  int loaded = 0;
  for (auto _ : state) {
    w.ShowBig();
    w.WaitForCovers();
    state.PauseTiming();
    loaded = 0;
    for (int row = 0; row < kDiscs; ++row) {
      const CRUNODisc* disc = w.frame.GetDiscList()->GetDisc(row);
      const QRect cell = w.Grid()->visualRect(w.Grid()->model()->index(row, 0));
      if (!cell.intersects(w.Grid()->viewport()->rect())) continue;
      if (w.Grid()->GetThumbnails()->Get(w.doc.GetCovers().Folder(), disc->GetMediaId(), disc->GetToc()).isNull())
        state.SkipWithError("a cover on screen did not arrive");
      ++loaded;
    }
    w.Reset();
    state.ResumeTiming();
  }
  state.counters["onScreen"] = loaded;
}
BENCHMARK(BM_FirstScreenOfCoversArrives)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

// One page down and its paint while the covers of the pages before still load: the paint
// never waits for a decode.
void BM_ScrollAPageWhileCoversLoad(benchmark::State& state) {
  CoverWindow& w = *g_window;
  w.ShowBig();
  QScrollBar* bar = w.Grid()->verticalScrollBar();
  for (auto _ : state) {
    bar->setValue(bar->value() + bar->pageStep() >= bar->maximum() ? 0 : bar->value() + bar->pageStep());
    w.Grid()->viewport()->repaint();
  }
  state.counters["pending"] = w.Grid()->GetThumbnails()->Pending();
  w.Reset();
}
BENCHMARK(BM_ScrollAPageWhileCoversLoad)->Unit(benchmark::kMillisecond)->Iterations(100)->UseRealTime();

// A left click on the row of the widget's view, as the mouse sends it, and everything it
// posted served: the time the window takes to answer it.
void ClickRow(QAbstractItemView* view, int row) {
  const QPoint at = view->visualRect(view->model()->index(row, 0)).center();
  QMouseEvent press(QEvent::MouseButtonPress, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, view->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(view->viewport(), &press);
  QApplication::sendEvent(view->viewport(), &release);
  QApplication::processEvents();
}

// The artist "Bomb" shown as a list, the small cover's disc selected and its cover loaded.
void ShowBomb(CoverWindow& w) {
  w.frame.GetDiscList()->SetLargeIcons(false);
  w.frame.GetArtistTree()->setCurrentIndex(w.frame.GetArtistTree()->FindArtistItem(w.bomb));
  QApplication::processEvents();
}
void WaitForTrackCover(CoverWindow& w) {
  CRUNOCoverLoader* loader = w.frame.GetTrackList()->GetCoverLoader();
  while (loader->Pending() > 0) {
    loader->WaitForPool();
    QApplication::processEvents();
  }
}

// The click that selects the bomb's disc, from the small cover's disc: the track list shows
// its rows and leaves the cover's place empty; nothing decodes the file on the GUI thread.
void BM_ClickSelectsTheDiscWithABombCover(benchmark::State& state) {
  CoverWindow& w = *g_window;
  ShowBomb(w);
  CRUNODiscList* discs = w.frame.GetDiscList();
  for (auto _ : state) {
    state.PauseTiming();
    ClickRow(discs, 1);
    WaitForTrackCover(w);
    state.ResumeTiming();
    ClickRow(discs, 0);
  }
  if (w.frame.GetTrackList()->GetRowCount() != 12) state.SkipWithError("the disc's tracks are not shown");
  WaitForTrackCover(w);
  state.counters["guiDecodes"] = w.frame.GetTrackList()->GetCoverLoader()->DecodesOnGuiThread();
  w.frame.GetDiscList()->SetLargeIcons(true);
}
BENCHMARK(BM_ClickSelectsTheDiscWithABombCover)->Unit(benchmark::kMillisecond)->Iterations(20)->UseRealTime();

// A click on a track row while the bomb's disc is selected.
void BM_ClickATrackWhileTheBombDiscIsSelected(benchmark::State& state) {
  CoverWindow& w = *g_window;
  ShowBomb(w);
  ClickRow(w.frame.GetDiscList(), 0);
  WaitForTrackCover(w);
  int row = 0;
  for (auto _ : state) ClickRow(w.frame.GetTrackList(), row++ % 12);
  w.frame.GetDiscList()->SetLargeIcons(true);
}
BENCHMARK(BM_ClickATrackWhileTheBombDiscIsSelected)->Unit(benchmark::kMillisecond)->Iterations(50)->UseRealTime();

// The decode the click above no longer waits for: the file read at the track list's size as
// a reader that trusts its header reads it, once.
void BM_DecodeTheBombAtTheTrackListsSize(benchmark::State& state) {
  CoverWindow& w = *g_window;
  for (auto _ : state) {
    QByteArray bytes = QByteArray::fromStdString(w.bombBytes);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setScaledSize(
        reader.size().scaled(CRUNOTrackList::kCoverHeight, CRUNOTrackList::kCoverHeight, Qt::KeepAspectRatio));
    if (reader.read().isNull()) state.SkipWithError("the bomb did not decode");
  }
}
BENCHMARK(BM_DecodeTheBombAtTheTrackListsSize)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv, g_window); }
