/*
 * Turns the user's source order into a list of names and back, names the match kinds, checks mail
 * addresses, and supplies the steady clock for cancellable waits. The names come from the source
 * registry, so a parsed order holds just names registered at that moment. The helpers keep no
 * state of their own, and the clock is one shared object.
 */
#include "lookup/crunolookup.h"

#include <algorithm>
#include <thread>

#include "lookup/crunolookupsources.h"
#include "lookup/irunolookupsource.h"

namespace {

class CSteadyClock final : public IRUNOClock {
 public:
  std::chrono::steady_clock::time_point Now() override { return std::chrono::steady_clock::now(); }
  bool WaitUntil(std::chrono::steady_clock::time_point until, const std::atomic<bool>& cancel) override {
    // Short steps, so a cancel ends a back-off of half a minute at once for the user.
    while (!cancel.load()) {
      // The cancel flag is read before the time, so a cancel wins even when `until` has already
      // passed.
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

std::vector<std::string> DefaultOrder() {
  std::vector<std::string> order;
  for (const IRUNOLookupSource* source : RUNOLookupSources::All()) order.emplace_back(source->Name());
  return order;
}

std::optional<std::vector<std::string>> ParseOrder(std::string_view list) {
  std::vector<std::string> order;
  while (true) {
    const std::size_t comma = list.find(',');
    const std::string_view name = list.substr(0, comma);
    // Names are compared untrimmed, so "cdtext, mb" is refused for its space and "mb," for the
    // empty name after the comma. One bad name refuses the whole list.
    if (!RUNOLookupSources::Find(name) || std::find(order.begin(), order.end(), name) != order.end())
      return std::nullopt;
    order.emplace_back(name);
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return order;
}

std::string OrderText(const std::vector<std::string>& order) {
  std::string text;
  for (const std::string& name : order) {
    if (!text.empty()) text += ',';
    text += name;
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
  // Something must stand on both sides of the first @: "a@b" passes, "@b" and "a@" do not.
  return at != std::string_view::npos && at > 0 && at + 1 < email.size() &&
         email.find_first_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace RUNOLookup

IRUNOClock& RUNOSteadyClock() {
  static CSteadyClock clock;
  return clock;
}
