// runo-tool cd-info and lookup: the disc dialog's fetch without a window.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>

#include "catalogue/crunodisc.h"
#include "catalogue/crunotrack.h"
#include "disc/ccdaudio.h"
#include "disc/ccomerror.h"
#include "disc/crunocddbtoc.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/crunolookup.h"
#include "lookup/crunolookupsources.h"
#include "lookup/crunombsearch.h"
#include "lookup/irunolookupsource.h"
#include "toolcommands.h"
#include "tooljson.h"

namespace {

// Keeps the messages of the fetch; the command decides how they end it.
class CToolReporter final : public IRUNOReporter {
 public:
  int ShowMessage(const RUNOMessage& message) override {
    // Copied, because the messages are examined after the fetch has returned.
    m_messages.push_back(message);
    return answerOK;
  }
  std::vector<RUNOMessage> m_messages;
};

int Print(const std::string& text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  std::fputc('\n', stdout);
  // Output is buffered, so a full disk or closed pipe may show up at the flush; checking it keeps
  // a truncated result from counting as success.
  return std::fflush(stdout) == 0 ? 0 : ToolFail("cannot write the output");
}

// The messages of a failed fetch on stderr; returns 1.
int FailWith(const std::vector<RUNOMessage>& messages) {
  for (const RUNOMessage& m : messages) std::fprintf(stderr, "runo-tool: %s\n", m.text.c_str());
  return 1;
}

bool ReadsDisc(const std::string& name) {
  const IRUNOLookupSource* source = RUNOLookupSources::Find(name);
  return source && source->ReadsDisc();
}

// The candidates of a choice: [{"source","match","category","discid","artist","title","year",
// "label","country","tracks","barcode","catno"}].
std::string CandidatesJson(const std::vector<CRUNOCddbDiscPtr>& candidates) {
  std::string json = "[";
  for (const CRUNOCddbDiscPtr& d : candidates) {
    if (json.size() > 1) json += ',';
    json += "{\"source\":" + RUNOToolJson::Quote(d->m_source) + ",\"match\":\"" + RUNOLookup::MatchName(d->m_match) +
            "\",\"category\":" + RUNOToolJson::Quote(d->m_strCategory) +
            ",\"discid\":" + RUNOToolJson::Quote(d->m_strDiscId) +
            ",\"artist\":" + RUNOToolJson::Quote(d->m_strArtist) + ",\"title\":" + RUNOToolJson::Quote(d->m_strTitle) +
            ",\"year\":" + RUNOToolJson::Quote(d->m_strYear) + ",\"label\":" + RUNOToolJson::Quote(d->m_strLabel) +
            ",\"country\":" + RUNOToolJson::Quote(d->m_strCountry) +
            ",\"tracks\":" + std::to_string(d->GetCandidateTrackCount()) +
            ",\"barcode\":" + RUNOToolJson::Quote(d->m_strBarcode) +
            ",\"catno\":" + RUNOToolJson::Quote(d->m_strCatalogNumber) + "}";
  }
  return json + "]";
}

struct ToolOptions {
  std::string drive;
  std::optional<std::string> toc;
  int choose = 0;
  std::optional<std::vector<std::string>> sources;
  std::optional<std::string> email;
  RUNOLookupSearch search;     // --barcode, --catno, --title and --artist
  std::string barcodeRefusal;  // a barcode given whose check digit (or form) is wrong
};

// Parses "--drive DEV", "--toc TOC", "--choose N", "--source LIST", "--email ADDR"; false
// on bad usage.
bool ParseOptions(const RUNOToolArgs& args, bool allowLookup, ToolOptions& options) {
  std::string& drive = options.drive;
  std::optional<std::string>& toc = options.toc;
  int& choose = options.choose;
  for (std::size_t i = 0; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return false;
    const std::string& value = args[i + 1];
    if (args[i] == "--drive" && drive.empty()) {
      drive = value;
    } else if (allowLookup && args[i] == "--source" && !options.sources) {
      options.sources = RUNOLookup::ParseOrder(value);
      if (!options.sources) return false;
    } else if (allowLookup && args[i] == "--email" && !options.email) {
      options.email = value;
    } else if (allowLookup && args[i] == "--toc" && !toc) {
      toc = value;
    } else if (allowLookup && args[i] == "--barcode" && options.search.Empty() && options.barcodeRefusal.empty()) {
      std::string why;
      if (const std::optional<std::string> digits = RUNOBarcode::Check(value, &why))
        options.search.barcode = *digits;
      else
        options.barcodeRefusal = why;
    } else if (allowLookup && args[i] == "--catno" && options.search.Empty() && !value.empty()) {
      options.search.catalogNumber = value;
    } else if (allowLookup && args[i] == "--title" && options.search.Empty() && !value.empty()) {
      options.search.title = value;
    } else if (allowLookup && args[i] == "--artist" && options.search.artist.empty() && !value.empty()) {
      options.search.artist = value;
    } else if (allowLookup && args[i] == "--choose" && choose == 0) {
      char* end = nullptr;
      const long n = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end || n < 1 || n > 1000) return false;
      choose = static_cast<int>(n);
    } else {
      return false;
    }
  }
  if (!options.barcodeRefusal.empty()) return false;
  // A search is one of them alone (--artist goes with --title); it may carry the disc's table
  // of contents to choose the medium, but reads no drive.
  const bool searching = !options.search.Empty();
  if (!options.search.artist.empty() && options.search.title.empty()) return false;
  if (searching) return drive.empty();
  if (drive.empty() == !toc) return false;
  // The disc's own text is read from a drive or an image, not from a table of contents.
  if (toc && options.sources && std::any_of(options.sources->begin(), options.sources->end(), ReadsDisc)) return false;
  return true;
}

// The look-up by what is printed on the disc: the search's candidates, one exact candidate
// taken at once, else the choice of --choose or the candidates printed (exit 3); the taken
// one is read in full and printed as the disc's JSON.
int RunSearch(const ToolOptions& options) {
  std::string tocText;
  try {
    if (options.toc) tocText = CRUNOCddbToc::Parse(*options.toc).Text();
  } catch (const CComError& e) {
    return ToolFail(e.Description());
  }
  CRUNOCddbControl control;
  RUNOCddbSettings settings;
  settings.drive = "toc";
  std::vector<CRUNOCddbDiscPtr> candidates;
  CRUNOCddbDiscPtr full;
  try {
    RUNOSetUpCddbControl(control, RUNOCddbConfig::Load(), settings);
    RUNOLookupOptions lookup;
    lookup.order = options.sources ? *options.sources : RUNOLookup::DefaultOrder();
    lookup.email = options.email.value_or(std::string());
    control.SetLookupOptions(lookup);
    RUNOWaitForCddb(control);
    candidates = control.LookupCandidates(tocText, options.search);
    if (candidates.empty()) {
      std::fprintf(stderr, "runo-tool: %s\n", CRUNOErrorReporter::ErrorMessage(RUNO_ERR_NOT_FOUND).text.c_str());
      return 4;
    }
    const bool taken = candidates.size() == 1 && candidates.front()->m_match == RUNOLookupMatch::exact;
    if (!taken && (options.choose < 1 || options.choose > static_cast<int>(candidates.size()))) {
      Print(CandidatesJson(candidates));
      if (options.choose > 0)
        return ToolFail("--choose " + std::to_string(options.choose) + ": there are only " +
                        std::to_string(candidates.size()) + " candidates");
      return 3;
    }
    full = control.GetFullDiscInfo(*candidates[taken ? 0 : static_cast<std::size_t>(options.choose - 1)], 0);
  } catch (const CComError& e) {
    return ToolFail(e.Description().empty() ? e.ErrorMessage() : e.Description());
  }
  // The record: the disc's tracks from its table of contents when it was given, else one
  // per track of the release's medium, timed by the service's lengths (made by the fill).
  CRUNODisc disc;
  CToolReporter reporter;
  std::unique_ptr<IRUNOCdAudio> cd;
  if (!tocText.empty()) cd = std::make_unique<CRUNOTocCdAudio>(CRUNOCddbToc::Parse(tocText));
  CCdAudio none;
  CRUNOCddbFetch fetch(&reporter, cd ? *cd : static_cast<IRUNOCdAudio&>(none));
  fetch.SetControl(&control);
  fetch.SetSettings(&settings);
  fetch.SetDisc(&disc);
  fetch.SetSearch(options.search);
  if (cd) {
    const bool ok = fetch.ReadCdInfo();
    fetch.CloseDevice();
    if (!ok) return FailWith(reporter.m_messages);
  }
  // Without a table of contents the fill makes one track per track of the release's medium.
  fetch.FillFromCddbDisc(*full);
  CRUNOSidecar::Entry facts;
  facts.source = full->m_source;
  facts.barcode = full->m_strBarcode;
  facts.releaseId = full->m_strMbReleaseId;
  return Print(RUNOToolJson::Disc(disc, &facts));
}

}  // namespace

int RunCdInfo(const RUNOToolArgs& args) {
  ToolOptions options;
  if (!ParseOptions(args, false, options)) return ToolUsage();
  const std::string& drive = options.drive;
  CToolReporter reporter;
  CCdAudio cd;
  CRUNOCddbControl control;
  RUNOCddbSettings settings;
  settings.drive = drive;
  CRUNODisc disc;
  CRUNOCddbFetch fetch(&reporter, cd);
  fetch.SetControl(&control);
  fetch.SetSettings(&settings);
  fetch.SetDisc(&disc);
  const bool ok = fetch.ReadCdInfo();
  // What the one read of the disc gave beside the record's fields (the record is new, so
  // the drive was read): the catalogue number (the MCN of a drive, a cue's CATALOG) and the
  // MusicBrainz id of its audio tracks.
  const RUNODiscInfo* info = ok ? cd.GetDiscInfo() : nullptr;
  const std::string barcode = info ? info->GetCatalogueNumber() : std::string();
  const std::string mbDiscId = info ? info->mbDiscId : std::string();
  fetch.CloseDevice();
  if (!ok) return FailWith(reporter.m_messages);
  std::string json = "{\"mediaId\":" + RUNOToolJson::QuoteCp932(disc.GetMediaId()) +
                     ",\"toc\":" + RUNOToolJson::QuoteCp932(disc.GetToc()) +
                     ",\"mbDiscId\":" + RUNOToolJson::Quote(mbDiscId) + ",\"barcode\":" + RUNOToolJson::Quote(barcode) +
                     ",\"tracks\":[";
  bool first = true;
  for (auto pos = disc.GetFirstTrackPosition(); pos;) {
    const CRUNOTrack* track = disc.GetNext(pos);
    if (!first) json += ',';
    first = false;
    json += "{\"index\":" + RUNOToolJson::QuoteCp932(track->GetIndex()) +
            ",\"time\":" + RUNOToolJson::QuoteCp932(track->GetTime()) + "}";
  }
  return Print(json + "]}");
}

int RunLookup(const RUNOToolArgs& args) {
  ToolOptions options;
  if (!ParseOptions(args, true, options)) {
    // A barcode that is no barcode is refused before anything is asked, saying why.
    if (!options.barcodeRefusal.empty()) std::fprintf(stderr, "runo-tool: %s\n", options.barcodeRefusal.c_str());
    return ToolUsage();
  }
  if (!options.search.Empty()) return RunSearch(options);
  const std::string& drive = options.drive;
  const std::optional<std::string>& tocText = options.toc;
  const int choose = options.choose;

  std::unique_ptr<IRUNOCdAudio> cd;
  RUNOCddbSettings settings;
  try {
    if (tocText) {
      // The given table of contents plays the disc in the drive.
      cd = std::make_unique<CRUNOTocCdAudio>(CRUNOCddbToc::Parse(*tocText));
      settings.drive = "toc";
    } else {
      cd = std::make_unique<CCdAudio>();
      settings.drive = drive;
    }
  } catch (const CComError& e) {
    return ToolFail(e.Description());
  }

  CRUNOCddbControl control;
  try {
    RUNOSetUpCddbControl(control, RUNOCddbConfig::Load(), settings);
    RUNOLookupOptions lookup;
    lookup.order = options.sources ? *options.sources : RUNOLookup::DefaultOrder();
    if (tocText && !options.sources)
      lookup.order.erase(std::remove_if(lookup.order.begin(), lookup.order.end(), ReadsDisc), lookup.order.end());
    lookup.email = options.email.value_or(std::string());
    control.SetLookupOptions(lookup);
    RUNOWaitForCddb(control);
  } catch (const CComError& e) {
    return ToolFail(e.Description().empty() ? e.ErrorMessage() : e.Description());
  }

  CToolReporter reporter;
  CRUNODisc disc;
  CRUNOCddbFetch fetch(&reporter, *cd);
  fetch.SetControl(&control);
  fetch.SetSettings(&settings);
  fetch.SetDisc(&disc);
  // The look-up step, then the choice from --choose; without one (or with one beyond the
  // candidates) the candidates are printed instead.
  if (fetch.Look() == RUNOFetchFound::choice) {
    const CRUNOCddbDiscs& candidates = fetch.GetCandidates();
    if (choose > 0 && choose <= candidates.GetCount()) {
      fetch.Take(choose);
    } else {
      Print(CandidatesJson(candidates.m_discs));
      if (choose > 0)
        return ToolFail("--choose " + std::to_string(choose) + ": there are only " +
                        std::to_string(candidates.GetCount()) + " candidates");
      return 3;
    }
  }
  const auto& messages = reporter.m_messages;
  if (messages.size() == 1 && messages[0].text == CRUNOErrorReporter::ErrorMessage(RUNO_ERR_NOT_FOUND).text) {
    std::fprintf(stderr, "runo-tool: %s\n", messages[0].text.c_str());
    return 4;
  }
  if (!messages.empty()) return FailWith(messages);
  // The disc's JSON with the source it was filled from, before its tracks.
  const CRUNOCddbDiscPtr filled = fetch.GetCddbDisc();
  if (!filled) return Print(RUNOToolJson::Disc(disc));
  CRUNOSidecar::Entry facts;
  facts.source = filled->m_source;
  return Print(RUNOToolJson::Disc(disc, &facts));
}
