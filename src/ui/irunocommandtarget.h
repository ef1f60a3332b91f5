#pragma once

// A pane that takes part in command routing. The frame asks the active pane first; a command
// the pane does not handle goes on to the frame, and a command nobody handles is disabled.
class IRUNOCommandTarget {
 public:
  virtual ~IRUNOCommandTarget() = default;
  // True when the pane handles the command's enabling; `enabled` then says whether it is
  // offered now.
  virtual bool OnUpdateCommand(int id, bool& enabled) = 0;
  // True when the pane carried the command out; false passes it on to the frame.
  virtual bool OnCommand(int id) = 0;
};
