/*
 * A 5 ms timer polls for the active modal window, because exec() blocks the code that opened it
 * while timers keep firing. Then queues steps, Start begins the polling, and Tick tries the front
 * step's test and hands a matching window to that step's action. The 20 s limit applies to each
 * step, since the clock restarts at each match.
 */
#include "modalscript.h"

#include <QApplication>
#include <QWidget>

CModalScript::CModalScript() {
  m_timer.setInterval(5);
  QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { Tick(); });
}

CModalScript& CModalScript::Then(Test test, Action action) {
  m_steps.push_back({std::move(test), std::move(action)});
  return *this;
}

void CModalScript::Start() {
  m_clock.start();
  m_timer.start();
}

void CModalScript::Tick() {
  if (m_steps.empty()) {
    m_timer.stop();
    return;
  }
  QWidget* w = QApplication::activeModalWidget();
  if (w && m_steps.front().test(w)) {
    // The step leaves the queue before its action runs, so ticks inside a dialog the action opens
    // already test the next step. The queued call holds its own copy of the action, which lets an
    // action delete the script, and it is dropped if the window is destroyed first.
    Action action = std::move(m_steps.front().action);
    m_steps.pop_front();
    m_clock.restart();
    QTimer::singleShot(0, w, [w, action] { action(w); });
  } else if (m_clock.elapsed() > 20000) {
    m_bStalled = true;
    m_steps.clear();
    // Closing one window may uncover another, so the active one is looked up again on each pass;
    // ten passes bound the loop if a window refuses to close.
    for (int i = 0; i < 10 && QApplication::activeModalWidget(); ++i) QApplication::activeModalWidget()->close();
  }
}

CModalScript::Test IsNamed(const char* objectName) {
  return [name = QString::fromLatin1(objectName)](QWidget* w) { return w->objectName() == name; };
}

CModalScript::Test HoldsChild(const QString& childName) {
  return [childName](QWidget* w) { return w->findChild<QWidget*>(childName) != nullptr; };
}

void WhenModalWith(const QString& child, CModalScript::Action action) {
  auto* script = new CModalScript;
  script->Then(HoldsChild(child), [script, action](QWidget* w) {
    action(w);
    delete script;
  });
  script->Start();
}
