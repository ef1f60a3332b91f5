#pragma once

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The sources a disc look-up asks, in the user's order: the disc's own CD-Text, the local
// cache (CDDB entries and MusicBrainz replies read before), the MusicBrainz web service and
// the CDDB service.
enum class RUNOLookupSource { cdtext, cache, mb, cddb };

// How a candidate fits the disc: the service's disc id (exact), the table of contents only
// (fuzzy), or text read from the disc itself (cdtext).
enum class RUNOLookupMatch { exact, fuzzy, cdtext };

// The user's look-up settings. An empty `order` asks no source.
struct RUNOLookupOptions {
  std::vector<RUNOLookupSource> order;
  std::string email;        // the CDDB hello address; empty = the installation data's `user`
  std::string contact;      // the User-Agent contact; empty = the installation data's `contact`
  std::string cddbServer;   // empty = the installation data's server
  bool allSources = false;  // ask every source and offer every candidate, not only the first that gives some
};

namespace RUNOLookup {

// cdtext, cache, mb, cddb: the order of a fresh installation.
std::vector<RUNOLookupSource> DefaultOrder();
// The source's name as the command line and the settings write it ("cdtext", "cache",
// "mb", "cddb"), and back; none for an unknown name.
const char* SourceName(RUNOLookupSource source);
std::optional<RUNOLookupSource> ParseSource(std::string_view name);
// A comma-separated list of names ("cdtext,mb"); none when a name is unknown, repeated or
// the list is empty.
std::optional<std::vector<RUNOLookupSource>> ParseOrder(std::string_view list);
std::string OrderText(const std::vector<RUNOLookupSource>& order);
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
