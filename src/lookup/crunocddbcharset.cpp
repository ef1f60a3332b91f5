/*
 * Guesses which legacy code page a run of bytes is in and converts such bytes to UTF-8 with ICU
 * and RUNOCodec. A caller runs Detect once over its collected text and then passes the resulting
 * Set to ToUtf8 for each piece. Neither step reports an error: whatever ICU cannot open, detect or
 * convert ends up read as Latin-1. No state is kept between calls.
 */
#include "lookup/crunocddbcharset.h"

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <cstring>
#include <memory>
#include <vector>

#include "io/crunocodec.h"

namespace {

// Below this confidence (0-100) the detector's guess is not taken.
constexpr int kMinConfidence = 10;

struct DetectorDeleter {
  void operator()(UCharsetDetector* d) const { ucsdet_close(d); }
};
struct ConverterDeleter {
  void operator()(UConverter* c) const { ucnv_close(c); }
};

}  // namespace

namespace RUNOCddbCharset {

// ToUtf8 hands these strings to ucnv_open, so each must stay a converter name that ICU knows.
const char* Name(Set set) {
  switch (set) {
    case Set::latin1:
      return "ISO-8859-1";
    case Set::windows1252:
      return "windows-1252";
    case Set::shiftJis:
      return "Shift_JIS";
    case Set::eucJp:
      return "EUC-JP";
    case Set::gb18030:
      return "GB18030";
    case Set::big5:
      return "Big5";
  }
  // Reached only by a value outside the enumerators, since the switch returns for each of them.
  return "ISO-8859-1";
}

Set Detect(std::string_view bytes) {
  // The limit of 16777216 bytes also keeps the size within int32_t for the cast below.
  if (bytes.empty() || bytes.size() > (1u << 24)) return Set::latin1;
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UCharsetDetector, DetectorDeleter> detector(ucsdet_open(&status));
  if (U_FAILURE(status)) return Set::latin1;
  // ICU calls do nothing once status holds a failure, so the single check after ucsdet_detectAll
  // covers this call too.
  ucsdet_setText(detector.get(), bytes.data(), static_cast<int32_t>(bytes.size()), &status);
  int32_t count = 0;
  const UCharsetMatch** matches = ucsdet_detectAll(detector.get(), &count, &status);
  if (U_FAILURE(status) || !matches) return Set::latin1;
  // The matches come best first; the first of the sets CDDB entries are written in wins.
  for (int32_t i = 0; i < count; ++i) {
    // A fresh status for each match: one that cannot be read is skipped without failing those
    // after it.
    UErrorCode s = U_ZERO_ERROR;
    const char* name = ucsdet_getName(matches[i], &s);
    const int32_t confidence = ucsdet_getConfidence(matches[i], &s);
    if (U_FAILURE(s) || !name) continue;
    // The confidences only fall from here on, so no later match could pass.
    if (confidence < kMinConfidence) break;
    if (std::strcmp(name, "Shift_JIS") == 0) return Set::shiftJis;
    if (std::strcmp(name, "EUC-JP") == 0) return Set::eucJp;
    if (std::strcmp(name, "GB18030") == 0) return Set::gb18030;
    if (std::strcmp(name, "Big5") == 0) return Set::big5;
    if (std::strcmp(name, "windows-1252") == 0) return Set::windows1252;
    if (std::strcmp(name, "ISO-8859-1") == 0) {
      // Bytes 0x80-0x9F are C1 controls in Latin-1 and letters and signs in Windows-1252:
      // text that has any was written on Windows.
      for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 0x80 && static_cast<unsigned char>(c) <= 0x9F) return Set::windows1252;
      return Set::latin1;
    }
  }
  return Set::latin1;
}

std::string ToUtf8(std::string_view bytes, Set set) {
  if (set == Set::latin1) return RUNOCodec::Latin1ToUtf8(bytes);
  // Shift_JIS as the program reads it everywhere else: code page 932.
  if (set == Set::shiftJis) return RUNOCodec::Cp932ToUtf8(bytes);
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<UConverter, ConverterDeleter> from(ucnv_open(Name(set), &status));
  // If the first open failed, this one returns null and the check below catches both.
  const std::unique_ptr<UConverter, ConverterDeleter> to(ucnv_open("UTF-8", &status));
  if (U_FAILURE(status)) return RUNOCodec::Latin1ToUtf8(bytes);
  // Four bytes of output for each input byte plus 16, so 10 bytes get room for 56.
  std::string out(bytes.size() * 4 + 16, '\0');
  char* target = out.data();
  const char* source = bytes.data();
  // With no pivot buffer given, ICU uses its own, which requires the whole input in one call with
  // flush set.
  ucnv_convertEx(to.get(), from.get(), &target, out.data() + out.size(), &source, bytes.data() + bytes.size(), nullptr,
                 nullptr, nullptr, nullptr, true, true, &status);
  if (U_FAILURE(status)) return RUNOCodec::Latin1ToUtf8(bytes);
  // target now points past the last byte written; the rest of the buffer is zero padding.
  out.resize(static_cast<std::size_t>(target - out.data()));
  return out;
}

}  // namespace RUNOCddbCharset
