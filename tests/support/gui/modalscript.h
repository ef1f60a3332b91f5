#pragma once

// A driver for the modal windows a GUI test walks through (dialogs opened with exec(), message
// boxes), and conditions on the active modal window.

#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>

class QWidget;

// Walks through modal windows: each step waits until the active modal window fits its
// condition, then runs its action from the event loop (so an action may open further modal
// windows). A script that stalls for 20 s closes every modal window and counts as failed.
class CModalScript final {
 public:
  using Test = std::function<bool(QWidget*)>;
  using Action = std::function<void(QWidget*)>;

  CModalScript();
  CModalScript(const CModalScript&) = delete;
  CModalScript& operator=(const CModalScript&) = delete;
  CModalScript& Then(Test test, Action action);
  void Start();
  bool Done() const { return m_steps.empty() && !m_bStalled; }
  bool Stalled() const { return m_bStalled; }

 private:
  void Tick();

  struct Step {
    Test test;
    Action action;
  };
  std::deque<Step> m_steps;
  QTimer m_timer;
  QElapsedTimer m_clock;
  bool m_bStalled = false;
};

// Conditions on the active modal window: its object name, or a child of that name.
CModalScript::Test IsNamed(const char* objectName);
CModalScript::Test HoldsChild(const QString& childName);

// Runs `action` once, from its event loop, on the first modal window that holds a child named
// `child`: a one-step script that goes once it has run.
void WhenModalWith(const QString& child, CModalScript::Action action);
