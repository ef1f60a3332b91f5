#pragma once

#include <optional>

// The keyboard's lock indicators as the display server shows them. Read from the X11
// server's keyboard extension (XKB) when the program runs on X11 and was built with it;
// elsewhere (Wayland, the offscreen platform) the state cannot be known.
struct CJXKeyboardLocks {
  bool m_bKana = false;
  bool m_bCaps = false;
  bool m_bNum = false;
  bool m_bScroll = false;

  bool operator==(const CJXKeyboardLocks&) const = default;

  // The current state, or nothing when it cannot be read here.
  static std::optional<CJXKeyboardLocks> Read();
};
