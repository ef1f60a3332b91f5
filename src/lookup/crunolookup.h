#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// How a candidate fits the disc: the service's disc id (exact), the table of contents only
// (fuzzy), or text read from the disc itself (cdtext).
enum class RUNOLookupMatch { exact, fuzzy, cdtext };

// The user's look-up settings. An empty `order` asks no source.
struct RUNOLookupOptions {
  std::vector<std::string> order;  // the names of the sources to ask (RUNOLookupSources), in order
  std::string email;               // the CDDB hello address; empty = the installation data's `user`
  std::string contact;             // the User-Agent contact; empty = the installation data's `contact`
  std::string cddbServer;          // empty = the installation data's server
  bool allSources = false;         // ask every source and offer every candidate, not only the first that gives some
};

namespace RUNOLookup {

// The names of every registered source, in the registry's order: the order of a fresh
// installation.
std::vector<std::string> DefaultOrder();
// A comma-separated list of source names ("cdtext,mb"); none when a name is not registered,
// repeated or the list is empty.
std::optional<std::vector<std::string>> ParseOrder(std::string_view list);
std::string OrderText(const std::vector<std::string>& order);
const char* MatchName(RUNOLookupMatch match);
// True when `email` looks like an address a CDDB server accepts as hello user.
bool IsEmailAddress(std::string_view email);

}  // namespace RUNOLookup

// The time the MusicBrainz client spaces its requests by. The program uses the steady
// clock; tests give one that only advances when waited on.
class IRUNOClock {
 public:
  virtual ~IRUNOClock() = default;
  virtual std::chrono::steady_clock::time_point Now() = 0;
  // Waits until `until`, or less when `cancel` becomes true; returns false when cancelled.
  virtual bool WaitUntil(std::chrono::steady_clock::time_point until, const std::atomic<bool>& cancel) = 0;
};

// The steady clock, waiting in short steps so a cancel ends the wait soon.
IRUNOClock& RUNOSteadyClock();
