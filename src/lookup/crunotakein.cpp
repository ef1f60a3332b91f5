#include "lookup/crunotakein.h"

#include <cstdio>
#include <exception>
#include <utility>
#include <vector>

#include "catalogue/crunotrack.h"
#include "disc/ccomerror.h"
#include "disc/crunomediawatch.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/crunoerrorreporter.h"

namespace {

// The fetch's messages, kept: the taking-in shows them in its list instead of in boxes.
class CKeptMessages final : public IRUNOReporter {
 public:
  int ShowMessage(const RUNOMessage& message) override {
    m_texts.push_back(message.text);
    return answerOK;
  }
  std::string Text() const {
    std::string text;
    for (const std::string& t : m_texts) text += (text.empty() ? "" : "\n") + t;
    return text;
  }
  std::vector<std::string> m_texts;
};

// The drive's read, played back to the fetch as the disc in the drive: the disc is read once
// by the watcher, and the look-up reads its CD-Text from what that read gave.
class CReadCdAudio final : public CRUNODiscCdAudio {
 public:
  explicit CReadCdAudio(const RUNODiscInfo& info) : m_info(info) {}
  std::uint32_t Open(const std::string&) override { return Take(m_info); }

 private:
  const RUNODiscInfo& m_info;
};

std::string ErrorText(const CComError& e) { return e.Description().empty() ? e.ErrorMessage() : e.Description(); }

constexpr const char* kNotFound = "一致するディスクが見つかりませんでした。";

}  // namespace

namespace {
constexpr std::string_view kBarcodeIdPrefix = "barcode:";
}  // namespace

std::string RUNOTakeInBarcodeMediaId(const std::string& digits) { return std::string(kBarcodeIdPrefix) + digits; }

bool RUNOTakeInIsBarcodeMediaId(std::string_view mediaId) {
  return mediaId.substr(0, kBarcodeIdPrefix.size()) == kBarcodeIdPrefix;
}

void RUNOTakeInDiscOf(const RUNODiscInfo& info, CRUNODisc& disc) {
  disc.DeleteAllTracks();
  if (!info.HasToc()) return;
  char text[32];
  std::snprintf(text, sizeof text, "%x", static_cast<unsigned>(info.toc.GetDiscId()));
  disc.SetMediaId(text);
  disc.SetToc(info.toc.Text());
  for (int n = 1; n <= info.toc.GetTrackCount(); ++n) {
    const std::uint32_t msf = RUNOPackMsf(info.toc.GetTrackFrames(n));
    auto track = std::make_unique<CRUNOTrack>();
    std::snprintf(text, sizeof text, "%d", n);
    track->SetIndex(text);
    std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(msf & 0xFF), static_cast<int>((msf >> 8) & 0xFF));
    track->SetTime(text);
    disc.AddTrack(std::move(track));
  }
}

CRUNOTakeIn::CRUNOTakeIn(std::string drive, std::unique_ptr<CRUNOCddbControl> control,
                         std::chrono::milliseconds interval)
    : m_strDrive(std::move(drive)), m_pControl(std::move(control)), m_interval(interval) {}

CRUNOTakeIn::~CRUNOTakeIn() { Stop(); }

void CRUNOTakeIn::Start(Callbacks callbacks) {
  if (m_looker.joinable()) return;
  m_callbacks = std::move(callbacks);
  m_bStop.store(false);
  m_bLookerDone.store(false);
  m_looker = std::thread([this] {
    LookLoop();
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_bLookerDone.store(true);
    m_wake.notify_all();
  });
  if (!m_strDrive.empty()) m_watcher = std::thread([this] { Watch(); });
}

void CRUNOTakeIn::Stop() {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_bStop.store(true);
  }
  m_wake.notify_all();
  // A read of the drive in progress is waited for.
  if (m_watcher.joinable()) m_watcher.join();
  // A look-up in progress ends at once. The control clears its cancel as each of its calls
  // begins, so the cancel is repeated until the look-up thread has ended.
  if (m_looker.joinable()) {
    while (!m_bLookerDone.load()) {
      if (m_pControl) m_pControl->Cancel();
      std::unique_lock<std::mutex> lock(m_mutex);
      m_wake.wait_for(lock, std::chrono::milliseconds(20), [this] { return m_bLookerDone.load(); });
    }
    m_looker.join();
  }
}

void CRUNOTakeIn::Look(RUNOTakeInJob job) {
  {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_jobs.push_back(std::move(job));
  }
  m_wake.notify_all();
}

void CRUNOTakeIn::Watch() {
  CRUNOMediaWatch watch(m_strDrive);
  std::unique_lock<std::mutex> lock(m_mutex);
  while (!m_bStop.load()) {
    lock.unlock();
    if (watch.Poll()) {
      RUNODiscRead read = RUNOReadDisc(m_strDrive);
      // An empty tray, or a drive still spinning up, is no disc: it stays pending. An image
      // that cannot be read is a failure of its own, told once per change of the file.
      const bool gotDisc = read.Ok() && read.info.HasToc();
      if (gotDisc || watch.WatchesImage()) {
        watch.Took();
        if (gotDisc && m_bEject.load()) watch.Eject();
        if (m_callbacks.onRead) m_callbacks.onRead(std::move(read));
      }
    }
    lock.lock();
    m_wake.wait_for(lock, m_interval, [this] { return m_bStop.load(); });
  }
}

void CRUNOTakeIn::LookLoop() {
  bool ready = false;
  std::string notReady;
  if (m_pControl) {
    try {
      RUNOWaitForCddb(*m_pControl);
      ready = true;
    } catch (const CComError& e) {
      notReady = ErrorText(e);
    }
  }
  std::unique_lock<std::mutex> lock(m_mutex);
  while (true) {
    m_wake.wait(lock, [this] { return m_bStop.load() || !m_jobs.empty(); });
    if (m_bStop.load()) return;
    RUNOTakeInJob job = std::move(m_jobs.front());
    m_jobs.pop_front();
    lock.unlock();
    RUNOTakeInResult result;
    if (ready) {
      result = LookUp(*m_pControl, m_strDrive, std::move(job));
    } else {
      // Without the control nothing can be asked: the disc waits with what the drive gave.
      result.id = job.id;
      result.disc = std::move(job.disc);
      result.note = notReady.empty() ? CRUNOErrorReporter::ErrorMessage(RUNO_ERR_NO_CONTROL).text : notReady;
    }
    lock.lock();
    // What a cancelled look-up gave is not news: the window is closing.
    if (m_bStop.load()) return;
    lock.unlock();
    if (m_callbacks.onLooked) m_callbacks.onLooked(std::move(result));
    lock.lock();
  }
}

RUNOTakeInResult CRUNOTakeIn::LookUp(CRUNOCddbControl& control, const std::string& drive, RUNOTakeInJob job) {
  RUNOTakeInResult result;
  result.id = job.id;
  result.disc = std::move(job.disc);
  if (!result.disc) result.disc = std::make_unique<CRUNODisc>();
  CKeptMessages messages;
  CReadCdAudio cd(job.info);
  CRUNOCddbFetch fetch(&messages, cd);
  fetch.SetControl(&control);
  RUNOCddbSettings settings;
  settings.drive = drive.empty() ? std::string("-") : drive;
  fetch.SetSettings(&settings);
  fetch.SetDisc(result.disc.get());

  if (!job.barcode.empty()) {
    // A disc known by its barcode: the sources that search are asked by it.
    RUNOLookupSearch search;
    search.barcode = job.barcode;
    try {
      const std::vector<CRUNOCddbDiscPtr> found =
          control.LookupCandidates(std::string(result.disc->TextView(CRUNODisc::kToc)), search);
      result.candidates = static_cast<int>(found.size());
      if (found.size() != 1 || found.front()->m_match != RUNOLookupMatch::exact) {
        result.note = found.empty() ? kNotFound : "候補が " + std::to_string(found.size()) + " 件あります。";
        return result;
      }
      const CRUNOCddbDiscPtr full = control.GetFullDiscInfo(*found.front(), 0);
      // A disc that was never in a drive has no tracks: one per track of the release's
      // medium, timed by the service's lengths, takes its titles.
      if (result.disc->GetTrackCount() == 0) RUNOAddReleaseTracks(*full, *result.disc);
      fetch.SetCddbDisc(full);
      fetch.FillFromCddbDisc(*full);
      result.facts = fetch.GetSidecarEntry();
      if (result.facts.barcode.empty()) result.facts.barcode = job.barcode;
      result.state = RUNOTakeInResult::State::filled;
      result.candidates = 1;
    } catch (const CComError& e) {
      result.note = ErrorText(e);
    }
    return result;
  }

  switch (fetch.Look()) {
    case RUNOFetchFound::choice:
      result.candidates = fetch.GetCandidates().GetCount();
      result.note = "候補が " + std::to_string(result.candidates) + " 件あります。";
      break;
    case RUNOFetchFound::none:
      result.note = kNotFound;
      break;
    case RUNOFetchFound::ended:
      if (fetch.IsFilled()) {
        result.state = RUNOTakeInResult::State::filled;
        result.facts = fetch.GetSidecarEntry();
        result.candidates = 1;
      } else {
        // The network down, a service failing: the disc waits with what the drive gave.
        result.note = messages.Text();
      }
      break;
  }
  return result;
}
