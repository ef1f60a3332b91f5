#pragma once

#include <QByteArray>

// Surroundings of a window benchmark, before the QApplication exists: the offscreen platform
// unless another is asked for. The settings, lock and data go to the run's temporary home
// (CTestHome, made first in main), so a run never touches the user's.
inline void PrepareWindowBenchmark() {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}
