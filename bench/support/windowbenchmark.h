#pragma once

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QByteArray>
#include <memory>

#include "runotestsupport.h"

// Surroundings of a window benchmark, before the QApplication exists: the offscreen platform
// unless another is asked for. The settings, lock and data go to the run's temporary home
// (CTestHome, made first in main), so a run never touches the user's.
inline void PrepareWindowBenchmark() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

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
