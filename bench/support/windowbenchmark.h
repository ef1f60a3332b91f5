#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <memory>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodoc.h"
#include "runotestsupport.h"
#include "support/generatecatalogue.h"
#include "ui/crunoframe.h"

// Surroundings of a window benchmark, before the QApplication exists: the offscreen platform
// unless another is asked for. The settings, lock and data go to the run's temporary home
// (CTestHome, made first in main), so a run never touches the user's.
inline void PrepareWindowBenchmark() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// A shown main window holding the benchmarks' catalogue of 2,000 artists, 100,000 discs and
// 1,200,000 tracks.
struct CCatalogueWindow {
  CRUNODoc doc;
  CRUNOFrame frame{&doc};
  CCatalogueWindow() {
    doc.GetRoot()->CopyFrom(*GenerateCatalogue(2000, 100000, 1200000, 20240501u));
    frame.show();
    frame.InitialUpdateFrame();
    QApplication::processEvents();
  }
};

// The main of a window benchmark whose benchmarks share one window of type W, reached
// through `window`: the temporary home first, then the application, then the window, which
// goes before the application does.
template <class W>
int RunWindowBenchmarks(int argc, char** argv, W*& window) {
  const CTestHome home;
  PrepareWindowBenchmark();
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  auto owned = std::make_unique<W>();
  window = owned.get();
  benchmark::RunSpecifiedBenchmarks();
  owned.reset();
  window = nullptr;
  benchmark::Shutdown();
  return 0;
}
