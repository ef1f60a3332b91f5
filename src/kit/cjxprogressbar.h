#pragma once

#include <QColor>
#include <QFrame>
#include <utility>

class QPainter;
class QRect;

// Busy bar that shows work in progress without measuring it: a band with a colour gradient
// grows from one end, travels across, stops at the far end for one tick, shrinks as its tail
// arrives and sets off back the other way with its colours swapped. Positions are abstract
// units from 0 to the range; each timer tick moves the ends by the step. The animation state
// is readable without painting so that it can be checked on its own.
class CJXProgressBar final : public QFrame {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CJXProgressBar)

 public:
  explicit CJXProgressBar(QWidget* parent = nullptr);
  ~CJXProgressBar() override;

  // Starts the animation timer with the given period. Starting again replaces the running timer.
  void StartTimer(int nPeriod);
  // Stops the animation timer (the owner does this when its window closes).
  void StopTimer();
  bool IsTimerActive() const { return m_nTimerId != 0; }

  // One animation tick; ends by scheduling a repaint of the whole bar.
  void Step();

  int GetHead() const { return m_nHead; }
  int GetTail() const { return m_nTail; }
  int GetHold() const { return m_bHold; }
  int GetDirection() const { return m_nDirection; }
  int GetStep() const { return m_nStep; }
  int GetLength() const { return m_nLength; }
  int GetMax() const { return m_nMax; }
  QColor GetBackColor() const { return m_crBack; }
  QColor GetColor1() const { return m_crColor1; }
  QColor GetColor2() const { return m_crColor2; }
  QColor GetStartColor() const { return m_crStart; }
  QColor GetEndColor() const { return m_crEnd; }

  // Pixel edges [left, right) of the band in a client area `nWidth` pixels wide.
  static std::pair<int, int> BandEdges(int nWidth, int nHead, int nTail, int nMax, int nDirection);

  // Paints `rect` from `crStart` at its left edge towards `crEnd`, one solid step per colour
  // level of the channel that changes most; `crEnd` itself is never reached. Equal colours
  // paint nothing.
  static void DrawGradient(QPainter& painter, const QRect& rect, const QColor& crStart, const QColor& crEnd);

 signals:
  // Emitted after every tick of the animation timer.
  void Stepped();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void timerEvent(QTimerEvent* event) override;

 private:
  void AdvanceHead();
  void AdvanceTail();

  int m_bHold = 0;
  int m_nDirection = 0;
  int m_nStep = 3;
  int m_nHead = 0;
  int m_nTail = 0;
  int m_nLength = 40;
  int m_nMax = 100;
  QColor m_crBack;
  QColor m_crColor1;
  QColor m_crColor2;
  QColor m_crStart;
  QColor m_crEnd;
  int m_nTimerId = 0;
};
