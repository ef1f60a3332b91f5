#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "lookup/crunocddbdisc.h"

class IRUNOCdAudio;
struct RUNOLookupSearch;
struct RUNOXmcdEntry;
namespace RUNOCddbSubmission {
struct Answer;
}

// Match codes of a look-up by table of contents.
enum RUNOCddbMatch { matchNone = 1, matchMultiple = 2, matchExact = 3 };

// Result flags of the disc editor: either bit means the user changed the disc.
enum : int { RUNO_EDIT_CHANGED = 0x100, RUNO_EDIT_CHANGED_TRACKS = 0x400 };
// The flags the program opens the disc editor with.
inline constexpr int kDiscEditorFlags = 2;

// The CDDB client information: installation data, passed to the control unchanged.
struct RUNOCddbClientInfo {
  std::string server;   // URL of cddb.cgi
  std::string user;     // hello user: the e-mail address the server knows the client by
  std::string host;     // hello host
  std::string client;   // client name
  std::string version;  // client version
  // The other services of the installation data ([musicbrainz] and [coverart]).
  std::string mbServer = "https://musicbrainz.org";
  std::string mbContact;
  std::string coverartServer = "https://coverartarchive.org";
  // The certificates every service's https connection trusts ([network] cafile); empty =
  // the system's store.
  std::string caFile;
};

// The control's options: the proxy (empty host = no proxy), the cache folder and the
// time bounds of one request and of one source's whole look-up.
struct RUNOCddbOptions {
  std::string proxyHost;
  std::uint32_t proxyPort = 0;
  std::string proxyUser;
  std::string proxyPassword;
  std::string cacheFolder;    // CDDB entries (freedb layout)
  std::string mbCacheFolder;  // MusicBrainz replies; empty = none kept
  long connectTimeoutMs = 10000;
  long transferTimeoutMs = 30000;
  // All requests of one look-up at a web service together (waits and back-offs included):
  // past it the source gives way to the next one.
  long lookupDeadlineMs = 60000;
  std::string caFile;  // trusted certificates (PEM) for https; empty = the system's store
};

// Where the control's progress lines go: one line of what the look-up is doing
// ("MusicBrainz に問い合わせています", a wait of the request spacing, a source skipped), for
// the progress dialog's text. Called on the thread of the look-up.
class IRUNOCddbUI {
 public:
  virtual ~IRUNOCddbUI() = default;
  virtual void ShowProgress(const std::string& text) = 0;
  // A line worth telling again when the fetch ends (a source skipped or unreachable): the
  // box that ends the fetch sums these up. Shown as a progress line unless kept.
  virtual void ShowNote(const std::string& text) { ShowProgress(text); }
};

// Runs the control's network calls. Without one they run on the calling thread; the
// program's fetch already runs on a worker thread, and its runner passes a cancel that came
// before the call on to the control. Run returns once `work` has finished; `work` does not
// throw.
class IRUNOCddbRunner {
 public:
  virtual ~IRUNOCddbRunner() = default;
  virtual void Run(const std::function<void()>& work) = 0;
};

// The CDDB control operations the program calls. Failures throw CComError.
class IRUNOCddbControl {
 public:
  virtual ~IRUNOCddbControl() = default;

  // Set-up.
  virtual void SetClientInfo(const RUNOCddbClientInfo& info) = 0;
  virtual RUNOCddbOptions GetOptions() const = 0;
  virtual void SetOptions(const RUNOCddbOptions& options) = 0;
  virtual void Startup() = 0;
  // True once ready; `again` is 0 for the first query and 1 afterwards.
  virtual bool GetStatus(int again) = 0;
  virtual void Shutdown() = 0;

  // The progress lines and the runner; neither is owned, either may be null.
  virtual void SetUI(IRUNOCddbUI* ui) = 0;
  virtual void SetRunner(IRUNOCddbRunner* runner) = 0;
  // Cancels the network call in progress; safe from any thread. The call throws
  // CComError RUNO_E_ABORT. Each look-up or read starts uncancelled.
  virtual void Cancel() = 0;

  // The look-up's sources and their order, the user's CDDB address and contact (see
  // RUNOLookupOptions). A control that was never given any asks the cache and CDDB.
  virtual void SetLookupOptions(const RUNOLookupOptions& options) { (void)options; }
  virtual RUNOLookupOptions GetLookupOptions() const { return {}; }
  // The disc made from the CD's own text (RUNOCdText::ToDisc) that the cdtext source offers
  // at the next look-up; null = the disc has none.
  virtual void SetCdTextDisc(CRUNOCddbDiscPtr disc) { (void)disc; }
  // How many data tracks end the disc of the next look-up (IRUNOCdAudio::TrailingDataTracks;
  // true counts as one).
  virtual void SetLastTrackData(int dataTracks) { (void)dataTracks; }
  // The number of the first track of the next look-up's disc (IRUNOCdAudio::FirstTrack).
  virtual void SetFirstTrack(int first) { (void)first; }

  // Table of contents of an open device, empty when none.
  virtual std::string GetCDTOC(IRUNOCdAudio& device) = 0;
  // Looks a table of contents up in the sources of the look-up options, in order, until one
  // gives candidates (every source with allSources); returns a RUNOCddbMatch code: one
  // exact or CD-Text candidate is matchExact, anything else found matchMultiple (the
  // candidates sorted exact first). A source that fails is shown as a progress line and the
  // next one asked; when nothing was found and no service answered, the first failure's code
  // is thrown with every failure's text. A cancel is thrown at once.
  virtual int LookupMediaByToc(const std::string& toc, int flags) = 0;
  // Looks a disc up by what is printed on it (a barcode, a catalogue number, or a title and
  // artist) in the sources of the look-up options that search; `toc`, when not empty, picks
  // the medium of a release of several. Returns a match code as LookupMediaByToc does, and
  // throws as it does; a control without such sources finds nothing.
  virtual int LookupMediaBySearch(const std::string& toc, const RUNOLookupSearch& search) {
    (void)toc;
    (void)search;
    return matchNone;
  }
  // The match of the last look-up: the disc (code 3) or the discs (code 2).
  virtual CRUNOCddbDiscPtr GetMatchedDisc() = 0;
  virtual CRUNOCddbDiscsPtr GetMatchedDiscs() = 0;
  // The full information of a disc found by its category and disc id.
  virtual CRUNOCddbDiscPtr GetFullDiscInfo(const CRUNOCddbDisc& disc, int flags) = 0;
  // A new, empty disc for a table of contents.
  virtual CRUNOCddbDiscPtr CreateDiscForToc(const std::string& toc, const std::string& category,
                                            const std::string& discid) = 0;
  // The front cover of a MusicBrainz release from the Cover Art Archive: the image's bytes,
  // or none when the archive has no cover for it. Cancellable like the look-ups; failures
  // throw CComError. A control without the service has no covers.
  virtual std::optional<std::string> FetchCover(const std::string& releaseId) {
    (void)releaseId;
    return std::nullopt;
  }
  // Sends an entry to a CDDB server's submit address (RUNOCddbSubmission::Send) on the
  // calling thread. The HTTP control sends through its runner and proxy, cancellable like the
  // look-ups; any other control sends as RUNOCddbSubmission::Send does with its options.
  virtual RUNOCddbSubmission::Answer SubmitEntry(const std::string& address, const RUNOXmcdEntry& entry,
                                                 const std::string& category, const std::string& email, bool really);
  virtual const CRUNOCddbList& GetGenreList(int flags) = 0;
  virtual const CRUNOCddbList& GetLanguageList(int flags) = 0;
};
