/*
 * Stores a five-word hint record as a property on the native X11 window, over the connection Qt
 * already holds; builds without RUNO_HAVE_XCB_XKB get an empty function.
 */
#include "kit/cjxfixedframe.h"

#include <QWidget>

#ifdef RUNO_HAVE_XCB_XKB
#include <QtGui/qguiapplication_platform.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <cstdlib>
#include <cstring>

void CJXFixedFrame(QWidget* window) {
  auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  // The windowHandle() test comes first because winId() below would otherwise force a native
  // window into being.
  if (!connection || !window || !window->windowHandle()) return;
  static constexpr char kName[] = "_MOTIF_WM_HINTS";
  xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
      connection, xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(kName)), kName), nullptr);
  if (!atom) return;
  // The Motif hints: which fields count (functions, decorations), the functions (move only)
  // and the decorations (border and title only).
  constexpr uint32_t kFunctions = 1u << 0, kDecorations = 1u << 1;
  constexpr uint32_t kFuncMove = 1u << 2;
  constexpr uint32_t kDecorBorder = 1u << 1, kDecorTitle = 1u << 3;
  // Comes to {3, 4, 10, 0, 0}: the first word flags only the next two as valid.
  const uint32_t hints[5] = {kFunctions | kDecorations, kFuncMove, kDecorBorder | kDecorTitle, 0, 0};
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), atom->atom,
                      atom->atom, 32, 5, hints);
  std::free(atom);
  // xcb merely queues requests; the flush sends this one now.
  xcb_flush(connection);
}

#else

void CJXFixedFrame(QWidget*) {}

#endif
