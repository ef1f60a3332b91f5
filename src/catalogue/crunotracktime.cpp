// The seconds of a track time, which the statistics, the reports and the HTML page add up.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "catalogue/crunoreports.h"

namespace {

// More minute digits than any disc needs, few enough that the sum cannot overflow.
constexpr std::size_t kMaxMinuteDigits = 9;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

std::uint64_t RUNOTrackSeconds(std::string_view time) {
  // Nearly every time is "mm:ss": read at once.
  if (time.size() == 5 && time[2] == ':' && IsDigit(time[0]) && IsDigit(time[1]) && time[3] >= '0' && time[3] <= '5' &&
      IsDigit(time[4]))
    return static_cast<std::uint64_t>((time[0] - '0') * 600 + (time[1] - '0') * 60 + (time[3] - '0') * 10 +
                                      (time[4] - '0'));
  while (!time.empty() && IsBlank(time.front())) time.remove_prefix(1);
  while (!time.empty() && IsBlank(time.back())) time.remove_suffix(1);
  // Digits, a colon, exactly two more bytes.
  if (time.size() < 4 || time[time.size() - 3] != ':') return 0;
  const std::size_t colon = time.size() - 3;
  if (colon > kMaxMinuteDigits) return 0;
  std::uint64_t minutes = 0;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!IsDigit(time[i])) return 0;
    minutes = minutes * 10 + static_cast<std::uint64_t>(time[i] - '0');
  }
  const char tens = time[colon + 1];
  const char ones = time[colon + 2];
  if (tens < '0' || tens > '5' || !IsDigit(ones)) return 0;
  return minutes * 60 + static_cast<std::uint64_t>(tens - '0') * 10 + static_cast<std::uint64_t>(ones - '0');
}
