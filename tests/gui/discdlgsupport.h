#pragma once

// Helpers of the disc dialog's GUI tests: the CDDB installation data and a driver for the
// modal windows a test walks through. The test server and the disc images are the core
// tests' (cddbtestsupport.h).

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>
#include <string>

#include "cddbtestsupport.h"

// Writes the CDDB installation data for `serverUrl` and points RUNO_CDDB_CONFIG at it.
inline void WriteCddbConfig(const CTempDir& dir, const std::string& serverUrl) {
  const std::string path = dir.File("cddb.ini");
  WriteFileBytes(path, "[cddb]\nserver = " + serverUrl +
                           "\nuser = tester@example.org\nhost = localhost\nclient = RUNO\nversion = 1.0\n");
  qputenv("RUNO_CDDB_CONFIG", QByteArray::fromStdString(path));
}

inline std::string LoopbackUrl(int port) { return "http://127.0.0.1:" + std::to_string(port) + "/~cddb/cddb.cgi"; }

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
