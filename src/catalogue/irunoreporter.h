#pragma once

#include <string>

// A message for the user: caption, text (UTF-8), icon and buttons.
struct RUNOMessage {
  enum Icon { iconNone, iconInformation, iconExclamation, iconStop, iconQuestion };
  enum Buttons { buttonsOK, buttonsOKCancel, buttonsYesNo, buttonsYesNoCancel };

  std::string caption;
  std::string text;
  Icon icon = iconNone;
  Buttons buttons = buttonsOK;
};

// The button the user pressed, with the platform's numbers.
enum RUNOAnswer { answerOK = 1, answerCancel = 2, answerYes = 6, answerNo = 7 };

// Shows messages to the user. The program shows message boxes; tests record what is shown.
class IRUNOReporter {
 public:
  virtual ~IRUNOReporter() = default;
  virtual int ShowMessage(const RUNOMessage& message) = 0;
};
