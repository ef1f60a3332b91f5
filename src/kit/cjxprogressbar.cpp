/*
 * Animates a coloured band that runs back and forth between 0 and m_nMax. Timer ticks drive Step,
 * which moves the head and the tail and requests a repaint; paintEvent then turns both positions
 * into pixels and draws a gradient between them, with plain background on either side. The
 * direction, the hold flag and the two gradient colours belong together and are switched in the
 * same tick when the band turns round.
 */
#include "kit/cjxprogressbar.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QTimerEvent>
#include <algorithm>
#include <cstdlib>

CJXProgressBar::CJXProgressBar(QWidget* parent) : QFrame(parent) {
  // The system colours are taken once, when the bar is made: button face outside the band,
  // the active selection colour at the head and the light 3D colour at the tail.
  const QPalette palette = QApplication::palette();
  m_crBack = palette.color(QPalette::Active, QPalette::Button);
  m_crColor1 = palette.color(QPalette::Active, QPalette::Highlight);
  m_crColor2 = palette.color(QPalette::Active, QPalette::Light);
  m_crStart = m_crColor2;
  m_crEnd = m_crColor1;
  setFrameStyle(QFrame::Box | QFrame::Plain);
  setLineWidth(1);
  // Qt no longer erases the background before a paint, so paintEvent has to fill the area outside
  // the band itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

CJXProgressBar::~CJXProgressBar() = default;

void CJXProgressBar::StartTimer(int nPeriod) {
  // Without this, a restart would leave the earlier timer running with its id lost.
  StopTimer();
  m_nTimerId = startTimer(nPeriod, Qt::PreciseTimer);
}

void CJXProgressBar::StopTimer() {
  // Zero stands for "no timer", so stopping twice does no harm.
  if (m_nTimerId != 0) {
    killTimer(m_nTimerId);
    m_nTimerId = 0;
  }
}

void CJXProgressBar::timerEvent(QTimerEvent* event) {
  if (event->timerId() != m_nTimerId) {
    QFrame::timerEvent(event);
    return;
  }
  Step();
  emit Stepped();
}

// Each direction has four phases: run, one tick of pause, tail catching up, turn. With a maximum
// of 100, a step of 5 and the tail at 75 when the head reaches 100, one tick pauses, five bring
// the tail to 100, and the next sets the head to 95 and reverses.
void CJXProgressBar::Step() {
  if (m_nDirection == 0) {
    if (m_nHead < m_nMax) {
      AdvanceHead();
      AdvanceTail();
    } else {
      m_nHead = m_nMax;
      if (m_bHold == 0) {
        m_bHold = 1;  // one tick of pause with the head at the far end
      } else if (m_nTail < m_nMax) {
        AdvanceTail();
      } else {
        m_nHead = m_nMax - m_nStep;
        m_nTail = m_nMax;
        m_bHold = 0;
        m_nDirection = 1;
        // The gradient is painted from left to right and the head is now the left edge, so the
        // colours swap to keep m_crColor1 at the head.
        m_crStart = m_crColor1;
        m_crEnd = m_crColor2;
      }
    }
  } else {
    if (m_nHead > 0) {
      AdvanceHead();
      AdvanceTail();
    } else {
      m_nHead = 0;
      if (m_bHold == 0) {
        m_bHold = 1;
      } else if (m_nTail > 0) {
        AdvanceTail();
      } else {
        m_nHead = m_nStep;
        m_nTail = 0;
        m_bHold = 0;
        m_nDirection = 0;
        m_crStart = m_crColor2;
        m_crEnd = m_crColor1;
      }
    }
  }
  update();
}

void CJXProgressBar::AdvanceHead() {
  if (m_nDirection == 0) {
    m_nHead += m_nStep;
    if (m_nHead > m_nMax) m_nHead = m_nMax;
  } else {
    m_nHead -= m_nStep;
    if (m_nHead <= 0) m_nHead = 0;
  }
}

void CJXProgressBar::AdvanceTail() {
  // During the hold the lead no longer matters, so the tail can close up even if m_nLength is
  // larger than m_nMax.
  if (m_bHold == 0) {
    // The band first grows until the head has its lead over the starting end.
    const int nLead = m_nDirection == 0 ? m_nHead : m_nMax - m_nHead;
    // Step moves the head first: with a length of 30 and a step of 5, the tail makes its first
    // move in the tick that takes the head to 30, and the band stays 25 long from there.
    if (nLead < m_nLength) return;
  }
  if (m_nDirection == 0) {
    m_nTail += m_nStep;
    if (m_nTail > m_nMax) m_nTail = m_nMax;
  } else {
    m_nTail -= m_nStep;
    if (m_nTail <= 0) m_nTail = 0;
  }
}

// Returns the left and right pixel edges, whichever end leads. For width 200, head 60, tail 35 and
// maximum 100 in direction 0 that is {70, 120}. nMax must not be zero.
std::pair<int, int> CJXProgressBar::BandEdges(int nWidth, int nHead, int nTail, int nMax, int nDirection) {
  const int nHeadX = static_cast<int>(static_cast<double>(nWidth) * nHead / nMax);
  const int nTailX = static_cast<int>(static_cast<double>(nWidth) * nTail / nMax);
  if (nDirection == 0) return {nTailX, nHeadX};
  return {nHeadX, nTailX};
}

void CJXProgressBar::DrawGradient(QPainter& painter, const QRect& rect, const QColor& crStart, const QColor& crEnd) {
  const int nLeft = rect.left();
  const int nRight = rect.left() + rect.width();  // exclusive right edge
  const int nTop = rect.top();
  const int nHeight = rect.height();
  const int dR = crEnd.red() - crStart.red();
  const int dG = crEnd.green() - crStart.green();
  const int dB = crEnd.blue() - crStart.blue();
  // One strip per unit of the largest channel difference, so no channel changes by more than about
  // one between strips.
  const int n = std::max({std::abs(dR), std::abs(dG), std::abs(dB)});
  if (n == 0) return;
  const float fWidth = static_cast<float>(std::abs(nRight - nLeft)) / static_cast<float>(n);
  const float fR = static_cast<float>(dR) / static_cast<float>(n);
  const float fG = static_cast<float>(dG) / static_cast<float>(n);
  const float fB = static_cast<float>(dB) / static_cast<float>(n);
  for (int i = 0; i < n; ++i) {
    const int nStepLeft = static_cast<int>(static_cast<float>(nLeft) + static_cast<float>(i) * fWidth);
    const int nStepRight = nLeft + static_cast<int>(static_cast<float>(i + 1) * fWidth);
    if (nStepLeft < nLeft || nStepRight > nRight) break;
    // Strips can be narrower than a pixel: 200 of them over 100 pixels are 0.5 wide each, and
    // every second one rounds to nothing.
    if (nStepRight <= nStepLeft) continue;
    const QColor color(static_cast<int>(static_cast<float>(crStart.red()) + static_cast<float>(i) * fR),
                       static_cast<int>(static_cast<float>(crStart.green()) + static_cast<float>(i) * fG),
                       static_cast<int>(static_cast<float>(crStart.blue()) + static_cast<float>(i) * fB));
    painter.fillRect(QRect(nStepLeft, nTop, nStepRight - nStepLeft, nHeight), color);
  }
}

void CJXProgressBar::paintEvent(QPaintEvent* /*event*/) {
  QPainter painter(this);
  const QRect client = contentsRect();
  const auto [nLeft, nRight] = BandEdges(client.width(), m_nHead, m_nTail, m_nMax, m_nDirection);
  const int x0 = client.left();
  DrawGradient(painter, QRect(x0 + nLeft, client.top(), nRight - nLeft, client.height()), m_crStart, m_crEnd);
  painter.fillRect(QRect(x0, client.top(), nLeft, client.height()), m_crBack);
  painter.fillRect(QRect(x0 + nRight, client.top(), client.width() - nRight, client.height()), m_crBack);
  // Drawn last, so the frame lies over the fills.
  drawFrame(&painter);
}
