#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

// Points the per-user folders (settings, data, cache, runtime) of a GUI test program into a
// temporary home, so tests never read or change the real user's settings. Call it first in
// main, before anything asks Qt where those folders are.
class CTestHome final {
 public:
  CTestHome() {
    const QString root = m_dir.path();
    Set("HOME", root);
    Set("XDG_CONFIG_HOME", root + QStringLiteral("/config"));
    Set("XDG_DATA_HOME", root + QStringLiteral("/data"));
    Set("XDG_CACHE_HOME", root + QStringLiteral("/cache"));
    Set("XDG_RUNTIME_DIR", root + QStringLiteral("/runtime"));
    QDir(root).mkpath(QStringLiteral("runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  }
  QString Path() const { return m_dir.path(); }

 private:
  static void Set(const char* name, const QString& value) { qputenv(name, QFile::encodeName(value)); }
  QTemporaryDir m_dir;
};
