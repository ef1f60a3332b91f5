#pragma once

class CRUNOItem;

// Update hints the document broadcasts to its views.
enum RUNOHint {
  HINT_CLEAR_ALL = 0,    // empty yourself and drop every record pointer
  HINT_REBUILD = 1,      // rebuild from the document's root
  HINT_SHOW_ARTIST = 2,  // show this artist (a CRUNOArtist, or none)
  HINT_SHOW_DISC = 3,    // show this disc (a CRUNODisc, or none)
  // Show the root again as after a rebuild; the record observers were told of every change
  // (an undo or a redo), so what they hold is up to date.
  HINT_RESHOW = 4,
};

// A view of the document; the document calls every registered view but the sender.
class IRUNOView {
 public:
  virtual ~IRUNOView() = default;
  virtual void OnUpdate(IRUNOView* sender, int hint, CRUNOItem* object) = 0;
};
