#include "kit/cjxcenterwindow.h"

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QWidget>
#include <algorithm>

void CJXCenterWindow(QWidget* window, const QWidget* owner) {
  if (!window) return;
  const QWidget* top = owner ? owner->window() : nullptr;
  QScreen* screen = top ? top->screen() : window->screen();
  if (!screen) screen = QGuiApplication::primaryScreen();
  const QRect area = screen ? screen->availableGeometry() : QRect();
  const QRect around = top && top->isVisible() ? top->frameGeometry() : area;
  if (around.isEmpty()) return;
  // The frame's size once the window manager has framed the window; before its first
  // showing only the window's own size is known.
  const QSize size = window->frameGeometry().size();
  int x = around.center().x() - size.width() / 2;
  int y = around.center().y() - size.height() / 2;
  if (!area.isEmpty()) {
    x = std::clamp(x, area.left(), std::max(area.left(), area.right() + 1 - size.width()));
    y = std::clamp(y, area.top(), std::max(area.top(), area.bottom() + 1 - size.height()));
  }
  window->move(x, y);
}
