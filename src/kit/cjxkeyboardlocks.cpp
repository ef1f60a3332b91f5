#include "kit/cjxkeyboardlocks.h"

#ifdef RUNO_HAVE_XCB_XKB
#include <xcb/xcb.h>
// The C header names a structure field "explicit"; renamed while it is read as C++ (clang
// warns of any macro that hides a keyword).
#ifdef __clang__
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wkeyword-macro"
#endif
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#ifdef __clang__
#pragma clang diagnostic pop
#endif

#include <QtGui/qguiapplication_platform.h>

#include <QGuiApplication>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// xcb hands replies over as malloc'ed memory that the caller must release with free, not delete.
struct FreeReply {
  void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

// The indicators by their XKB names, in the order of the result's fields.
constexpr std::array<const char*, 4> kNames = {"Kana", "Caps Lock", "Num Lock", "Scroll Lock"};

// The connection's XKB set up, and the names' atoms; looked up once per connection.
struct Setup {
  xcb_connection_t* connection = nullptr;
  bool usable = false;
  std::array<xcb_atom_t, kNames.size()> atoms{};
};

const Setup& SetupFor(xcb_connection_t* connection) {
  static Setup setup;
  // A failed setup is cached as well: the connection is recorded before the first request, so
  // later calls return at once with `usable` false.
  if (setup.connection == connection) return setup;
  setup = Setup{};
  setup.connection = connection;
  // The server expects this handshake before other XKB requests from a client.
  Reply<xcb_xkb_use_extension_reply_t> use(xcb_xkb_use_extension_reply(
      connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
  if (!use || !use->supported) return setup;
  std::array<xcb_intern_atom_cookie_t, kNames.size()> cookies{};
  for (std::size_t i = 0; i < kNames.size(); ++i)
    cookies[i] = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(kNames[i])), kNames[i]);
  setup.usable = true;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    Reply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(connection, cookies[i], nullptr));
    // One missing atom rules out the whole setup, yet the loop runs on so that the reply to every
    // cookie is collected.
    if (!atom) setup.usable = false;
    setup.atoms[i] = atom ? atom->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
  }
  return setup;
}

}  // namespace

std::optional<CJXKeyboardLocks> CJXKeyboardLocks::Read() {
  auto* app = qGuiApp;
  auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
  xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
  if (!connection) return std::nullopt;
  const Setup& setup = SetupFor(connection);
  if (!setup.usable) return std::nullopt;
  // All four asked at once, then the answers collected: one round trip.
  std::array<xcb_xkb_get_named_indicator_cookie_t, kNames.size()> cookies{};
  for (std::size_t i = 0; i < kNames.size(); ++i)
    cookies[i] = xcb_xkb_get_named_indicator(connection, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_LED_CLASS_DFLT_XI_CLASS,
                                             XCB_XKB_ID_DFLT_XI_ID, setup.atoms[i]);
  std::array<bool, kNames.size()> on{};
  bool any = false;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    Reply<xcb_xkb_get_named_indicator_reply_t> reply(
        xcb_xkb_get_named_indicator_reply(connection, cookies[i], nullptr));
    // An indicator the keyboard doesn't define reads as off; it doesn't spoil the other three.
    on[i] = reply && reply->found && reply->on;
    any = any || (reply && reply->found);
  }
  // With none of the names found, "all off" would be a false answer, so the state counts as
  // unknown.
  if (!any) return std::nullopt;
  CJXKeyboardLocks locks;
  locks.m_bKana = on[0];
  locks.m_bCaps = on[1];
  locks.m_bNum = on[2];
  locks.m_bScroll = on[3];
  return locks;
}

#else

std::optional<CJXKeyboardLocks> CJXKeyboardLocks::Read() { return std::nullopt; }

#endif
