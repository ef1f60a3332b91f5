// The disc list as a grid of covers (表示 > 大きいアイコン): an artist with 5,000 discs, each with
// a small cover file, shown until the first paint returns; the covers of the first screen
// arriving from the thread pool; scrolling a page while covers still load.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QScrollBar>
#include <cstdio>
#include <memory>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocoverstore.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"
#include "runotestsupport.h"
#include "support/windowbenchmark.h"
#include "ui/crunoartisttree.h"
#include "ui/crunocovergrid.h"
#include "ui/crunodisclist.h"
#include "ui/crunoframe.h"
#include "ui/crunothumbnails.h"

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

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv, g_window); }
