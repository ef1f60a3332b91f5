#pragma once

class QWidget;

// Places the top-level `window` so that its centre lies on the centre of `owner`'s window
// (the screen's centre without an owner), kept inside the owner's screen. Called each time
// before a dialog shows: the place is worked out from the owner anew, so it does not creep
// with the window manager's frame from one showing to the next.
void CJXCenterWindow(QWidget* window, const QWidget* owner);
