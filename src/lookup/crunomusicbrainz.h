#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/crunocddbdisc.h"
#include "lookup/crunohttp.h"
#include "lookup/crunolookup.h"

class CRUNOCddbToc;
struct RUNOLookupSearch;

// The MusicBrainz web service (version 2, JSON): the disc id, the request addresses, the
// mapping of a reply onto candidate discs, and a client that keeps the service's rules
// (at most one request a second, a doubling back-off on 503).
namespace RUNOMusicBrainz {

// A reply larger than this is not a disc look-up's reply.
inline constexpr std::size_t kMaxReplyBytes = 8u << 20;
// The longest back-off after a 503, and the longest Retry-After the client follows; the
// request is given up after waiting that long, or at once when the service asks for longer.
inline constexpr int kMaxBackoffSeconds = 32;

// The MusicBrainz disc id of a table of contents (RUNODiscId::MusicBrainz).
std::string DiscId(const CRUNOCddbToc& toc, int dataTracks = 0);
// The audio part of a table of contents whose last track is data (RUNODiscId::AudioToc).
CRUNOCddbToc AudioToc(const CRUNOCddbToc& toc, int dataTracks);
// True for a text that may be a disc id (28 characters of A-Z a-z 0-9 . _ -), so a file
// name made of it stays in its folder.
bool IsValidDiscId(std::string_view id);
// "<first>+<last>+<lead-out>+<offset 1>+...": the toc parameter of the fuzzy look-up.
std::string TocParameter(const CRUNOCddbToc& toc);
// The addresses under `server` (no slash at its end needed): the disc id look-up and the
// fuzzy look-up by table of contents.
std::string DiscIdUrl(const std::string& server, const std::string& discid);
std::string FuzzyUrl(const std::string& server, const CRUNOCddbToc& toc);
// "RUNO/<version> ( <contact> )"; "RUNO/<version>" without a contact.
std::string UserAgent(const std::string& contact);

// ISO 639-3 (the release's text language) to the language list's id; empty when the list
// has no such language.
std::string LanguageId(std::string_view iso6393);
// The genre list's id for a MusicBrainz genre name, or the name itself when the list has
// none (kept as a new entry).
std::string GenreId(std::string_view name);

// Maps a reply onto candidates: every release, with the medium whose disc id is `discid`
// (exact replies) or whose track count is the TOC's (fuzzy replies). Returns none when the
// text is not a MusicBrainz disc reply; an empty list when it lists no release. Never throws
// for bad input (the text is parsed without exceptions).
std::optional<std::vector<CRUNOCddbDiscPtr>> ParseReply(std::string_view json, const std::string& discid,
                                                        const CRUNOCddbToc& toc);

// Maps a release read in full (the release form) onto the disc: the medium with the disc id of
// `toc`, else the medium at `mediumPosition` (from 1; 0 = none chosen), else the medium of
// the TOC's track count, else the only medium. Null when no medium is the disc; none when
// the text is not a release.
std::optional<CRUNOCddbDiscPtr> ParseRelease(std::string_view json, const CRUNOCddbToc& toc, int mediumPosition,
                                             int dataTracks = 0);

}  // namespace RUNOMusicBrainz

// When the last request to the service went out. The program has one for the whole
// process; tests give each client its own.
struct RUNORequestSpacing {
  std::mutex mutex;
  bool any = false;
  std::chrono::steady_clock::time_point last;
  static RUNORequestSpacing& Process();
};

// Looks a disc up at the service: by disc id, then (unknown id) by table of contents.
// Every request waits for the spacing; a 503 is retried after its Retry-After (up to 32 s),
// else after 1, 2, 4 ... 32 seconds, the progress line counting the seconds down. All requests
// of one Lookup share one deadline (the options' lookupDeadlineMs): a request gets only what
// is left of it, and a back-off that would pass it gives up. Failures throw CComError
// (RUNO_E_ABORT on cancel, RUNO_E_CDDB_TIMEOUT past the deadline).
class CRUNOMusicBrainzClient final {
 public:
  using Fetcher = std::function<RUNOHttpResult(const RUNOHttpRequest&)>;

  CRUNOMusicBrainzClient(std::string server, std::string userAgent, Fetcher fetch, const RUNOCddbOptions& options)
      : m_strServer(std::move(server)),
        m_strUserAgent(std::move(userAgent)),
        m_fetch(std::move(fetch)),
        m_options(options) {}

  void SetClock(IRUNOClock* clock, RUNORequestSpacing* spacing) {
    m_pClock = clock;
    m_pSpacing = spacing;
  }
  void SetProgress(std::function<void(const std::string&)> progress) { m_progress = std::move(progress); }
  // Where a back-off is told once, for the summary at the end of the fetch; none = not told.
  void SetNote(std::function<void(const std::string&)> note) { m_note = std::move(note); }
  void SetCancel(const std::atomic<bool>* cancel) { m_pCancel = cancel; }

  // The candidates (none found: empty), asked by the audio part of the TOC (AudioToc);
  // their TOC is the whole disc's. `reply` gets the reply they were read from.
  std::vector<CRUNOCddbDiscPtr> Lookup(const CRUNOCddbToc& toc, std::string* reply = nullptr, int dataTracks = 0);
  // The release search's candidates (not complete); `toc` (may be empty) keeps only the
  // media of its track count. Each call has its own deadline.
  std::vector<CRUNOCddbDiscPtr> Search(const RUNOLookupSearch& search, const CRUNOCddbToc& toc);
  // A search's candidate read in full by its release id and mapped onto the disc
  // (RUNOMusicBrainz::ParseRelease); throws when the release has no medium for it.
  CRUNOCddbDiscPtr Release(const CRUNOCddbDisc& candidate, const CRUNOCddbToc& toc, int dataTracks = 0);

 private:
  // One GET with the spacing and the back-off: the final result (200, 404 or a failure
  // that RUNOThrowHttpError reports).
  RUNOHttpResult Get(const std::string& url);
  void Wait(std::chrono::steady_clock::time_point until);
  void StartDeadline();
  // Waits `seconds`, telling the seconds left once a second.
  void CountDown(int seconds);
  void Progress(const std::string& text);

  std::string m_strServer;
  std::string m_strUserAgent;
  Fetcher m_fetch;
  RUNOCddbOptions m_options;
  IRUNOClock* m_pClock = nullptr;
  RUNORequestSpacing* m_pSpacing = nullptr;
  std::function<void(const std::string&)> m_progress;
  std::function<void(const std::string&)> m_note;
  const std::atomic<bool>* m_pCancel = nullptr;
  std::chrono::steady_clock::time_point m_deadline;
};

// The kept MusicBrainz replies: <folder>/<disc id>.json, one reply per disc id.
class CRUNOMbCache final {
 public:
  explicit CRUNOMbCache(std::string folder) : m_strFolder(std::move(folder)) {}
  std::optional<std::string> Read(const std::string& discid) const;
  // False when it could not be stored; the look-up goes on without the copy.
  bool Store(const std::string& discid, const std::string& reply) const;

 private:
  std::string m_strFolder;
};
