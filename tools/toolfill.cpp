// runo-tool fill: every empty disc of a subtree looked up, the exact single matches filled.

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunosidecar.h"
#include "disc/ccomerror.h"
#include "lookup/crunobatchfill.h"
#include "lookup/crunocddbconfig.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/crunolookup.h"
#include "toolcommands.h"
#include "tooljson.h"

namespace {

// The catalogue is saved after this many filled discs, so an interrupted run keeps them.
constexpr int kSaveEvery = 50;

// `extra` is JSON that is already serialised and goes in just before the closing brace, so it must
// be empty or begin with a comma. Path "A/B", disc 2 and ",\"candidates\":3" give
// {"path":"A/B","disc":2,"candidates":3}.
std::string Item(const RUNOBatchDisc& e, const std::string& extra = {}) {
  return "{\"path\":" + RUNOToolJson::Quote(e.path) + ",\"disc\":" + std::to_string(e.number) + extra + "}";
}

// The items must be finished JSON, as nothing is quoted here. A length of 1 means only the bracket
// has been written, so the first item gets no comma and an empty list gives [].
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
  // Options are read as name and value pairs, hence the step of 2. A name left without a value, a
  // repeated option and an unknown one all end in the usage, before the catalogue is opened.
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
  // Without --artist the path is still empty, which selects the root and so the whole catalogue.
  CRUNOArtist* top = ToolFindArtist(*root, artistPath);
  if (!top) return ToolFail("no artist " + artistPath);
  // The list is complete before the first lookup, so filling discs in the loop below cannot
  // disturb the walk over the tree.
  std::vector<RUNOBatchDisc> empty;
  RUNOBatchFill::Collect(*top, artistPath, sidecar, false, empty);

  CRUNOCddbControl control;
  RUNOCddbSettings settings;
  settings.drive = "toc";
  // Only the setup is guarded here: a CComError ends the command with status 1 before any disc has
  // been changed. A lookup that fails later is reported per disc through its outcome instead.
  try {
    RUNOSetUpCddbControl(control, RUNOCddbConfig::Load(), settings);
    RUNOLookupOptions lookup;
    lookup.order = sources ? *sources : RUNOLookup::DefaultOrder();
    control.SetLookupOptions(lookup);
    RUNOWaitForCddb(control);
  } catch (const CComError& e) {
    return ToolFail(e.Description().empty() ? e.ErrorMessage() : e.Description());
  }
  std::vector<std::string> filled, ambiguous, notFound, failed;
  int unsaved = 0;
  for (const RUNOBatchDisc& e : empty) {
    RUNOBatchOutcome outcome = RUNOBatchFill::Look(control, e, *e.disc);
    switch (outcome.result) {
      case RUNOBatchResult::notFound:
        notFound.push_back(Item(e));
        break;
      case RUNOBatchResult::ambiguous:
        ambiguous.push_back(Item(e, ",\"candidates\":" + std::to_string(outcome.candidates.size())));
        break;
      case RUNOBatchResult::failed:
        failed.push_back(Item(e, ",\"error\":" + RUNOToolJson::Quote(outcome.error)));
        break;
      case RUNOBatchResult::filled:
        // The disc in the tree and its sidecar entry change together, before any save, so the two
        // written files agree about it.
        e.disc->CopyFrom(*outcome.filled);
        sidecar.Set(e.mediaId, e.toc, outcome.facts);
        filled.push_back(Item(e));
        // Saved safely (the catalogue and its sidecar as one) every so many discs, so a run
        // that is cut short keeps what it filled up to there.
        if (++unsaved >= kSaveEvery) {
          // A failed save ends the run at once with its status, and the JSON report is not
          // printed. With 120 discs filled, saves happen after 50 and 100, and the last 20 are
          // left to the save after the loop.
          if (const int saved = ToolSaveCatalogue(*root, path, sidecar)) return saved;
          unsaved = 0;
        }
        break;
    }
  }
  // Writes the remainder since the last periodic save. When nothing was filled, the catalogue is
  // not written at all.
  if (unsaved > 0)
    if (const int saved = ToolSaveCatalogue(*root, path, sidecar)) return saved;
  // The report is built after the last save, so the discs it lists as filled have been saved.
  // Discs that were ambiguous, not found or failed show up only here and leave the exit status at
  // 0.
  const std::string json = "{\"filled\":" + List(filled) + ",\"ambiguous\":" + List(ambiguous) +
                           ",\"notFound\":" + List(notFound) + ",\"failed\":" + List(failed) + "}\n";
  std::fwrite(json.data(), 1, json.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : ToolFail("cannot write the output");
}
