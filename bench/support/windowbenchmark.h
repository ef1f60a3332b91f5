#pragma once

#include <QByteArray>
#include <QStandardPaths>
#include <QTemporaryDir>

// Surroundings of a window benchmark, before the QApplication exists: the offscreen
// platform unless another is asked for, and settings, lock and data in a folder of its own
// so a run never touches the user's.
inline void PrepareWindowBenchmark(const QTemporaryDir& folder) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  qputenv("HOME", folder.path().toUtf8());
  qputenv("XDG_RUNTIME_DIR", folder.path().toUtf8());
}
