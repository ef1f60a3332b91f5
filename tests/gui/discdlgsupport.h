#pragma once

// Helpers of the disc dialog's GUI tests: the test CDDB server, the CDDB installation data,
// generated disc images and a driver for the modal windows a test walks through.

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <vector>

// tests/cddbserver.py on 127.0.0.1, serving tests/data/cddb; stopped when it goes.
class CGuiCddbServer final {
 public:
  CGuiCddbServer() {
    m_process.start(QStringLiteral("python3"), {QStringLiteral(RUNO_TEST_DIR "/cddbserver.py"),
                                                 QStringLiteral(RUNO_TEST_DATA "/cddb")});
    if (m_process.waitForStarted(10000) && m_process.waitForReadyRead(10000))
      m_nPort = QString::fromLatin1(m_process.readLine()).trimmed().toInt();
  }
  ~CGuiCddbServer() {
    m_process.terminate();
    m_process.waitForFinished(5000);
  }
  int Port() const { return m_nPort; }
  QString Url() const { return UrlFor(m_nPort); }
  static QString UrlFor(int port) { return QStringLiteral("http://127.0.0.1:%1/~cddb/cddb.cgi").arg(port); }

 private:
  QProcess m_process;
  int m_nPort = 0;
};

// Writes the CDDB installation data for `serverUrl` and points RUNO_CDDB_CONFIG at it.
inline void WriteCddbConfig(const QTemporaryDir& dir, const QString& serverUrl) {
  const QString path = dir.filePath(QStringLiteral("cddb.ini"));
  QFile file(path);
  if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    file.write(QStringLiteral("[cddb]\nserver = %1\nuser = tester@example.org\nhost = localhost\n"
                              "client = RUNO\nversion = 1.0\n")
                   .arg(serverUrl)
                   .toUtf8());
  qputenv("RUNO_CDDB_CONFIG", QFile::encodeName(path));
}

// An audio disc image of silence: name.cue beside name.bin, tracks of the given lengths in
// frames, the first at sector 0 (offset 150). Returns the CUE sheet's path.
inline QString WriteAudioImage(const QTemporaryDir& dir, const QString& name, const std::vector<int>& frames) {
  auto msf = [](int f) {
    return QStringLiteral("%1:%2:%3").arg(f / 4500, 2, 10, QLatin1Char('0')).arg((f / 75) % 60, 2, 10, QLatin1Char('0'))
        .arg(f % 75, 2, 10, QLatin1Char('0'));
  };
  QString cue = QStringLiteral("FILE \"%1.bin\" BINARY\n").arg(name);
  int start = 0;
  for (std::size_t i = 0; i < frames.size(); ++i) {
    cue += QStringLiteral("  TRACK %1 AUDIO\n    INDEX 01 %2\n").arg(i + 1, 2, 10, QLatin1Char('0')).arg(msf(start));
    start += frames[i];
  }
  QFile cueFile(dir.filePath(name + QStringLiteral(".cue")));
  if (cueFile.open(QIODevice::WriteOnly | QIODevice::Truncate)) cueFile.write(cue.toUtf8());
  QFile bin(dir.filePath(name + QStringLiteral(".bin")));
  if (bin.open(QIODevice::WriteOnly | QIODevice::Truncate)) bin.resize(qint64(start) * 2352);
  return cueFile.fileName();
}

// Walks through modal windows: each step waits until the active modal window fits its
// condition, then runs its action from the event loop (so an action may open further modal
// windows). A script that stalls for 20 s closes every modal window and counts as failed.
class CModalScript final {
 public:
  using Test = std::function<bool(QWidget*)>;
  using Action = std::function<void(QWidget*)>;

  CModalScript() {
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { Tick(); });
  }
  CModalScript& Then(Test test, Action action) {
    m_steps.push_back({std::move(test), std::move(action)});
    return *this;
  }
  void Start() {
    m_clock.start();
    m_timer.start();
  }
  bool Done() const { return m_steps.empty() && !m_bStalled; }
  bool Stalled() const { return m_bStalled; }

 private:
  void Tick() {
    if (m_steps.empty()) {
      m_timer.stop();
      return;
    }
    QWidget* w = QApplication::activeModalWidget();
    if (w && m_steps.front().test(w)) {
      Action action = std::move(m_steps.front().action);
      m_steps.pop_front();
      m_clock.restart();
      QTimer::singleShot(0, w, [w, action] { action(w); });
    } else if (m_clock.elapsed() > 20000) {
      m_bStalled = true;
      m_steps.clear();
      for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i) QApplication::activeModalWidget()->close();
    }
  }

  struct Step {
    Test test;
    Action action;
  };
  std::deque<Step> m_steps;
  QTimer m_timer;
  QElapsedTimer m_clock;
  bool m_bStalled = false;
};

// Conditions on the active modal window.
inline CModalScript::Test IsNamed(const char* objectName) {
  return [name = QString::fromLatin1(objectName)](QWidget* w) { return w->objectName() == name; };
}
