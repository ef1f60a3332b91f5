#pragma once

#include <cstdint>
#include <string>

#include "catalogue/irunoreporter.h"

class CComError;

// The CD and CDDB error messages: numbered errors with fixed texts, CD access errors with
// the driver's error number, and CComError from the CDDB control. A failure has the caption
// "エラー" and the warning icon, a report of how things are "情報" and the information icon;
// a code of the system (MCI, COM) only follows a sentence that says what to do. The owner (the
// disc dialog's reporter) shows it.
class CRUNOErrorReporter final {
 public:
  explicit CRUNOErrorReporter(IRUNOReporter* owner) : m_pOwner(owner) {}

  // Each returns the pressed button (RUNOAnswer); answerOK when there is no owner.
  int ShowError(std::uint32_t code) const;
  int ShowMciError(std::uint32_t code, std::uint32_t mciError) const;
  int ShowComError(const CComError& error) const;
  // A disc image that cannot be read, in the words of the reading (no driver number).
  int ShowImageError(const std::string& text) const;

  // The messages the three operations show.
  static RUNOMessage ErrorMessage(std::uint32_t code);
  static RUNOMessage MciErrorMessage(std::uint32_t code, std::uint32_t mciError);
  static RUNOMessage ComErrorMessage(const CComError& error);

 private:
  int Show(const RUNOMessage& message) const;
  IRUNOReporter* m_pOwner;
};

// The numbered reports.
enum : std::uint32_t {
  RUNO_ERR_NO_CONTROL_WINDOW = 11,
  RUNO_ERR_NO_IUNKNOWN = 12,
  RUNO_ERR_NO_CONTROL = 13,
  RUNO_ERR_CD_OPEN = 21,
  RUNO_ERR_NO_DRIVE = 22,
  RUNO_ERR_NO_TOC = 23,
  RUNO_ERR_CD_IDENTITY = 31,
  RUNO_ERR_CD_TRACKS = 32,
  RUNO_ERR_CD_TIMEFORMAT = 33,
  RUNO_ERR_CD_LENGTH = 34,
  RUNO_ERR_NOT_FOUND = 35,
  RUNO_ERR_UNEXPECTED = 36,
  RUNO_ERR_MODIFIED = 41,
};
