#include "lookup/crunolookup.h"

#include <algorithm>
#include <thread>

namespace {

struct SourceName {
  RUNOLookupSource source;
  const char* name;
};
constexpr SourceName kSources[] = {{RUNOLookupSource::cdtext, "cdtext"},
                                   {RUNOLookupSource::cache, "cache"},
                                   {RUNOLookupSource::mb, "mb"},
                                   {RUNOLookupSource::cddb, "cddb"}};

class CSteadyClock final : public IRUNOClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  bool WaitUntil(std::chrono::steady_clock::time_point until, const std::atomic<bool>& cancel) override {
    // Short steps, so a cancel ends a back-off of half a minute at once for the user.
    while (!cancel.load()) {
      const auto now = std::chrono::steady_clock::now();
      if (now >= until) return true;
      std::this_thread::sleep_for(
          std::min<std::chrono::steady_clock::duration>(until - now, std::chrono::milliseconds(50)));
    }
    return false;
  }
};

}  // namespace

namespace RUNOLookup {

std::vector<RUNOLookupSource> DefaultOrder() {
  return {RUNOLookupSource::cdtext, RUNOLookupSource::cache, RUNOLookupSource::mb, RUNOLookupSource::cddb};
}

const char* SourceName(RUNOLookupSource source) {
  for (const auto& s : kSources)
    if (s.source == source) return s.name;
  return "";
}

std::optional<RUNOLookupSource> ParseSource(std::string_view name) {
  for (const auto& s : kSources)
    if (name == s.name) return s.source;
  return std::nullopt;
}

std::optional<std::vector<RUNOLookupSource>> ParseOrder(std::string_view list) {
  std::vector<RUNOLookupSource> order;
  while (true) {
    const std::size_t comma = list.find(',');
    const auto source = ParseSource(list.substr(0, comma));
    if (!source || std::find(order.begin(), order.end(), *source) != order.end()) return std::nullopt;
    order.push_back(*source);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return order;
}

std::string OrderText(const std::vector<RUNOLookupSource>& order) {
  std::string text;
  for (RUNOLookupSource source : order) {
    if (!text.empty()) text += ',';
    text += SourceName(source);
  }
  return text;
}

const char* MatchName(RUNOLookupMatch match) {
  switch (match) {
    case RUNOLookupMatch::exact:
      return "exact";
    case RUNOLookupMatch::fuzzy:
      return "fuzzy";
    case RUNOLookupMatch::cdtext:
      return "cdtext";
  }
  return "";
}

bool IsEmailAddress(std::string_view email) {
  const std::size_t at = email.find('@');
  return at != std::string_view::npos && at > 0 && at + 1 < email.size() &&
         email.find_first_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace RUNOLookup

IRUNOClock& RUNOSteadyClock() {
  static CSteadyClock clock;
  return clock;
}
