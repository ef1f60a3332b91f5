#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "cddb/crunocddbdisc.h"

class IRUNOCdAudio;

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
};

// The control's options: the proxy (empty host = no proxy), the cache folder and the
// time bounds of one request.
struct RUNOCddbOptions {
  std::string proxyHost;
  std::uint32_t proxyPort = 0;
  std::string proxyUser;
  std::string proxyPassword;
  std::string cacheFolder;
  long connectTimeoutMs = 10000;
  long transferTimeoutMs = 30000;
};

// The control's dialogs. The program shows Qt dialogs; the command line and the tests
// answer from their own data.
class IRUNOCddbUI {
 public:
  virtual ~IRUNOCddbUI() = default;
  // Lets the user choose one of several discs: its position (from 1), or 0 for none.
  virtual int ChooseDisc(const CRUNOCddbDiscs& discs) = 0;
  // The disc editor on `disc` (editable in place); returns the result flags.
  virtual int EditDisc(CRUNOCddbDisc& disc, int flags) = 0;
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

  // The dialogs and the runner; neither is owned, either may be null.
  virtual void SetUI(IRUNOCddbUI* ui) = 0;
  virtual void SetRunner(IRUNOCddbRunner* runner) = 0;
  // Cancels the network call in progress; safe from any thread. The call throws
  // CComError RUNO_E_ABORT. Each look-up or read starts uncancelled.
  virtual void Cancel() = 0;

  // Table of contents of an open device, empty when none.
  virtual std::string GetCDTOC(IRUNOCdAudio& device) = 0;
  // Looks a table of contents up; returns a RUNOCddbMatch code.
  virtual int LookupMediaByToc(const std::string& toc, int flags) = 0;
  // The match of the last look-up: the disc (code 3) or the discs (code 2).
  virtual CRUNOCddbDiscPtr GetMatchedDisc() = 0;
  virtual CRUNOCddbDiscsPtr GetMatchedDiscs() = 0;
  // Lets the user choose among discs; null when none was chosen.
  virtual CRUNOCddbDiscPtr ChooseDisc(const CRUNOCddbDiscs& discs) = 0;
  // The full information of a disc found by its category and disc id.
  virtual CRUNOCddbDiscPtr GetFullDiscInfo(const CRUNOCddbDisc& disc, int flags) = 0;
  // A new, empty disc for a table of contents.
  virtual CRUNOCddbDiscPtr CreateDiscForToc(const std::string& toc, const std::string& category,
                                            const std::string& discid) = 0;
  // The disc editor; returns its result flags (RUNO_EDIT_CHANGED or RUNO_EDIT_CHANGED_TRACKS
  // when the user changed the disc). The program always opens it with kDiscEditorFlags.
  virtual int InvokeDiscEditor(CRUNOCddbDisc& disc, int flags) = 0;
  virtual const CRUNOCddbList& GetGenreList(int flags) = 0;
  virtual const CRUNOCddbList& GetLanguageList(int flags) = 0;
};
