// runo-tool fill: every empty disc of a subtree looked up, the exact single matches filled.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodiscfields.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunosidecar.h"
#include "disc/ccdaudio.h"
#include "disc/ccomerror.h"
#include "lookup/crunocddbconfig.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/crunoerrorreporter.h"
#include "lookup/crunolookup.h"
#include "lookup/crunombsearch.h"
#include "toolcommands.h"
#include "tooljson.h"

namespace {

// The catalogue is saved after this many filled discs, so an interrupted run keeps them.
constexpr int kSaveEvery = 50;

class CSilentReporter final : public IRUNOReporter {
 public:
  int ShowMessage(const RUNOMessage&) override { return answerOK; }
};

struct Empty {
  CRUNODisc* disc;
  std::string path;  // the artist's names from the root, "/" between them
  int number;        // from 1 within its artist
};

void Collect(CRUNOArtist& artist, const std::string& path, const CRUNOSidecar& sidecar, std::vector<Empty>& out) {
  int n = 0;
  for (auto pos = artist.GetFirstDiscPosition(); pos;) {
    CRUNODisc* disc = artist.GetNext(pos);
    ++n;
    if (!disc->TextView(CRUNODisc::kTitle).empty()) continue;
    const CRUNOSidecar::Entry* facts =
        sidecar.Find(std::string(disc->TextView(CRUNODisc::kMediaId)), std::string(disc->TextView(CRUNODisc::kToc)));
    if (!disc->TextView(CRUNODisc::kToc).empty() || (facts && !facts->barcode.empty())) out.push_back({disc, path, n});
  }
  for (auto pos = artist.GetFirstSubArtistPosition(); pos;) {
    CRUNOArtist* sub = artist.GetNext(pos);
    Collect(*sub, path.empty() ? RUNOExact::Name(*sub) : path + "/" + RUNOExact::Name(*sub), sidecar, out);
  }
}

std::string Item(const Empty& e, const std::string& extra = {}) {
  return "{\"path\":" + RUNOToolJson::Quote(e.path) + ",\"disc\":" + std::to_string(e.number) + extra + "}";
}

std::string List(const std::vector<std::string>& items) {
  std::string out = "[";
  for (const std::string& item : items) out += (out.size() > 1 ? "," : "") + item;
  return out + "]";
}

}  // namespace

int RunFill(const RUNOToolArgs& args) {
  if (args.empty()) return ToolUsage();
  const std::string& path = args[0];
  std::string artistPath;
  std::optional<std::vector<std::string>> sources;
  bool artistGiven = false;
  for (std::size_t i = 1; i < args.size(); i += 2) {
    if (i + 1 >= args.size()) return ToolUsage();
    if (args[i] == "--artist" && !artistGiven) {
      artistPath = args[i + 1];
      artistGiven = true;
    } else if (args[i] == "--source" && !sources) {
      sources = RUNOLookup::ParseOrder(args[i + 1]);
      if (!sources) return ToolUsage();
    } else {
      return ToolUsage();
    }
  }
  int status = 0;
  CRUNOSidecar sidecar;
  CRUNOArtist* root = ToolReadCatalogue(path, false, status, &sidecar);
  if (!root) return status;
  CRUNOArtist* top = ToolFindArtist(*root, artistPath);
  if (!top) return ToolFail("no artist " + artistPath);
  std::vector<Empty> empty;
  Collect(*top, artistPath, sidecar, empty);

  CRUNOCddbControl control;
  RUNOCddbSettings settings;
  settings.drive = "toc";
  try {
    RUNOSetUpCddbControl(control, RUNOCddbConfig::Load(), settings);
    RUNOLookupOptions lookup;
    lookup.order = sources ? *sources : RUNOLookup::DefaultOrder();
    control.SetLookupOptions(lookup);
    RUNOWaitForCddb(control);
  } catch (const CComError& e) {
    return ToolFail(e.Description().empty() ? e.ErrorMessage() : e.Description());
  }
  CSilentReporter reporter;
  CCdAudio none;
  std::vector<std::string> filled, ambiguous, notFound, failed;
  int unsaved = 0;
  for (const Empty& e : empty) {
    const std::string mediaId(e.disc->TextView(CRUNODisc::kMediaId));
    const std::string toc(e.disc->TextView(CRUNODisc::kToc));
    const CRUNOSidecar::Entry* known = sidecar.Find(mediaId, toc);
    RUNOLookupSearch search;
    if (toc.empty()) {
      // A barcode kept by hand may be mistyped: it is refused here rather than asked.
      std::string why;
      const std::optional<std::string> digits = RUNOBarcode::Check(known->barcode, &why);
      if (!digits) {
        failed.push_back(Item(e, ",\"error\":" + RUNOToolJson::Quote(why)));
        continue;
      }
      search.barcode = *digits;
    }
    try {
      const std::vector<CRUNOCddbDiscPtr> found = control.LookupCandidates(toc, search);
      if (found.empty()) {
        notFound.push_back(Item(e));
        continue;
      }
      if (found.size() > 1 || found.front()->m_match != RUNOLookupMatch::exact) {
        ambiguous.push_back(Item(e, ",\"candidates\":" + std::to_string(found.size())));
        continue;
      }
      const CRUNOCddbDiscPtr full = control.GetFullDiscInfo(*found.front(), 0);
      CRUNOCddbFetch fetch(&reporter, none);
      fetch.SetControl(&control);
      fetch.SetDisc(e.disc);
      fetch.SetSearch(search);
      fetch.FillFromCddbDisc(*full);
      fetch.SetCddbDisc(full);
      // Every fact of the release (its id, barcode, catalogue number, country, the medium);
      // a fact it does not have keeps what was known.
      CRUNOSidecar::Entry facts = known ? *known : CRUNOSidecar::Entry();
      const CRUNOSidecar::Entry fetched = fetch.GetSidecarEntry();
      facts.source = fetched.source;
      facts.medium = fetched.medium;
      for (const RUNODiscFields::Field* field :
           RUNODiscFields::Select<RUNODiscFields::Record::kDisc, RUNODiscFields::kFill>())
        if (const std::string* value = field->Fact(fetched); value && !value->empty()) *field->Fact(facts) = *value;
      sidecar.Set(mediaId, toc, facts);
      filled.push_back(Item(e));
      if (++unsaved >= kSaveEvery) {
        if (const int saved = ToolSaveCatalogue(*root, path, sidecar)) return saved;
        unsaved = 0;
      }
    } catch (const CComError& e2) {
      failed.push_back(Item(
          e, ",\"error\":" + RUNOToolJson::Quote(e2.Description().empty() ? e2.ErrorMessage() : e2.Description())));
    }
  }
  if (unsaved > 0)
    if (const int saved = ToolSaveCatalogue(*root, path, sidecar)) return saved;
  const std::string json = "{\"filled\":" + List(filled) + ",\"ambiguous\":" + List(ambiguous) +
                           ",\"notFound\":" + List(notFound) + ",\"failed\":" + List(failed) + "}\n";
  std::fwrite(json.data(), 1, json.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : ToolFail("cannot write the output");
}
