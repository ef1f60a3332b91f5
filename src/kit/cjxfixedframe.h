#pragma once

class QWidget;

// Asks the window manager for a frame with a title bar and nothing to press on it: no
// minimise, maximise or close button, and no resizing. Qt states which functions a window
// offers but not which decorations it wants, and some window managers (Openbox among them)
// draw every button unless told so. On X11 builds with xcb only; elsewhere it does nothing.
// Called while the window is created but not yet shown (its show event).
void CJXFixedFrame(QWidget* window);
