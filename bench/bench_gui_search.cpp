// Search in the window with the 100,000-disc, 1,200,000-track catalogue open: from the last
// key typed into the toolbar's box to the results shown in the list (the pause before the
// search starts included), for a word with many results, a Japanese word and one with none.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QLineEdit>
#include <memory>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "runotestsupport.h"
#include "support/generatecatalogue.h"
#include "support/windowbenchmark.h"
#include "ui/crunoframe.h"
#include "ui/crunosearchpane.h"

namespace {

using Window = CCatalogueWindow;
Window* g_pWindow = nullptr;

// Runs the event loop until the pane has handed over its next results.
void WaitForResults(CRUNOSearchPane* pane) {
  bool ready = false;
  const QMetaObject::Connection connection =
      QObject::connect(pane, &CRUNOSearchPane::resultsReady, [&ready] { ready = true; });
  while (!ready) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  QObject::disconnect(connection);
}

void BM_TypeToResults(benchmark::State& state, const char* word) {
  CRUNOSearchPane* pane = g_pWindow->frame.GetSearchPane();
  QLineEdit* box = pane->GetSearchBox();
  const QString text = QString::fromUtf8(word);
  for (auto _ : state) {
    state.PauseTiming();
    if (!box->text().isEmpty()) {
      box->clear();
      WaitForResults(pane);
    }
    state.ResumeTiming();
    box->setText(text);
    WaitForResults(pane);
  }
  state.counters["results"] = pane->GetResultCount();
}
BENCHMARK_CAPTURE(BM_TypeToResults, latin, "love")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_TypeToResults, hiragana, "さくら")->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK_CAPTURE(BM_TypeToResults, none, "zzqx")->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) { return RunWindowBenchmarks(argc, argv, g_pWindow); }
