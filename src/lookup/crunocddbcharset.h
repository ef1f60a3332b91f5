#pragma once

#include <string>
#include <string_view>

// The character set of CDDB text that is not UTF-8. At protocol level 6 an entry is UTF-8;
// older entries were written in whatever code page their author's program used: Latin-1
// or Windows-1252 in the West, Shift_JIS or EUC-JP in Japan, GB18030/GBK in mainland
// China, Big5 in Taiwan and Hong Kong. The choice is made once over all the non-UTF-8 text
// of an entry (a line alone is too short to tell), with ICU's charset detector limited to
// those sets, and is Latin-1 when the detector is unsure.
namespace RUNOCddbCharset {

enum class Set { latin1, windows1252, shiftJis, eucJp, gb18030, big5 };

// The set of `bytes`, which are not valid UTF-8.
Set Detect(std::string_view bytes);
// `bytes` read in `set`, as UTF-8; a byte sequence the set does not define becomes U+FFFD.
std::string ToUtf8(std::string_view bytes, Set set);
// The ICU name of a set ("windows-1252", "Shift_JIS"...), for tests and messages.
const char* Name(Set set);

}  // namespace RUNOCddbCharset
