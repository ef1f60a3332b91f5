// runo-tool find and duplicates.

#include <cstdio>
#include <string>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodiscfields.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunoreading.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunosearch.h"
#include "catalogue/crunosidecar.h"
#include "io/crunocodec.h"
#include "io/crunoerrors.h"
#include "toolcommands.h"
#include "tooljson.h"

namespace {

using RUNOToolJson::Quote;
using RUNOToolJson::QuoteCp932;

// The return value serves as the command's exit status. The flush brings out errors that buffering
// would otherwise hide until after the status is decided.
int Print(const std::string& json) {
  std::fwrite(json.data(), 1, json.size(), stdout);
  std::fputc('\n', stdout);
  return std::fflush(stdout) == 0 ? 0 : ToolFail("cannot write the output");
}

// The names become the "kind" values of the output, so changing one changes what readers of the
// JSON see.
const char* KindName(RUNOSearch::Hit::Kind kind) {
  switch (kind) {
    case RUNOSearch::Hit::Kind::artist:
      return "artist";
    case RUNOSearch::Hit::Kind::disc:
      return "disc";
    case RUNOSearch::Hit::Kind::track:
      return "track";
  }
  return "";
}

// The path comes in two encodings: `shownPath` is quoted as UTF-8 and preferred, while `path` is
// CP932 and must be converted. Artist and title are read through `pDisc`, so the catalogue must
// still be in memory when the group is printed.
std::string GroupJson(const RUNOSearch::DuplicateGroup& group) {
  std::string out = "[";
  for (const RUNOSearch::DuplicateDisc& d : group) {
    if (out.size() > 1) out += ',';
    out += "{\"path\":" + (d.shownPath.empty() ? QuoteCp932(d.path) : Quote(d.shownPath)) +
           ",\"disc\":" + std::to_string(d.nDisc) +
           ",\"artist\":" + Quote(RUNOExact::Text(*d.pDisc, CRUNODisc::kArtist)) +
           ",\"title\":" + Quote(RUNOExact::Text(*d.pDisc, CRUNODisc::kTitle)) + "}";
  }
  return out + "]";
}

// The result is an array of arrays, one inner array per group: two groups of two discs give
// [[d,d],[d,d]], and no groups give [].
std::string GroupsJson(const std::vector<RUNOSearch::DuplicateGroup>& groups) {
  std::string out = "[";
  for (const RUNOSearch::DuplicateGroup& g : groups) {
    if (out.size() > 1) out += ',';
    out += GroupJson(g);
  }
  return out + "]";
}

}  // namespace

// Exactly two arguments, or four with --field in third place, are accepted. Four arguments with
// another word there fall through to the size test and end in the usage, as does a field name that
// is not known.
int RunFind(const RUNOToolArgs& args) {
  RUNOSearch::Field field = RUNOSearch::Field::all;
  if (args.size() == 4 && args[2] == "--field") {
    const auto named = RUNOSearch::FieldFromName(args[3]);
    if (!named) return ToolUsage();
    field = *named;
  } else if (args.size() != 2) {
    return ToolUsage();
  }
  int status = 0;
  CRUNOSidecar sidecar;
  auto root = ToolReadCatalogue(args[0], false, status, &sidecar);
  if (!root) return status;
  // Names are found by their readings too: those the catalogue lacks are derived for this
  // search (and not kept). Without the analyser the names are matched by their texts alone.
  try {
    // The constructor is inside the try as well, so failing to set up the deriver is treated like
    // a failed derivation: a note is printed and the search goes on.
    CRUNOReadingDeriver deriver;
    RUNOReadings::DeriveAllMissing(*root, deriver);
  } catch (const CRUNOFileError& error) {
    ToolNote(std::string("読みを導けませんでした: ") + error.what());
  }
  // The snapshot is built after the readings are derived, so that it can take them in. It borrows
  // its texts, so the tree must not be changed from then until the hits are printed.
  RUNOSearch::CSnapshot::Options options;
  options.readings = true;
  // The discs' barcodes and catalogue numbers are looked at beside the texts.
  options.facts = &sidecar;
  // The hits' texts point into the snapshot: it lives until they are printed.
  const RUNOSearch::CSnapshot snapshot(*root, RUNOSearch::CSnapshot::Texts::borrowed, options);
  std::string out = "[";
  for (const RUNOSearch::Hit& hit : RUNOSearch::Find(snapshot, args[1], field)) {
    if (out.size() > 1) out += ',';
    out += "{\"kind\":" + Quote(KindName(hit.kind)) + ",\"path\":" + Quote(RUNOSearch::ShownPath(hit));
    // A number of 0 means the hit has none, and the member is left out. Disc 2 with track 3 gives
    // "disc":2,"track":3, while a hit with both at 0 has only its path to place it.
    if (hit.nDisc) out += ",\"disc\":" + std::to_string(hit.nDisc);
    if (hit.nTrack) out += ",\"track\":" + std::to_string(hit.nTrack);
    out += ",\"text\":" + Quote(RUNOSearch::ShownText(hit)) +
           ",\"matched\":" + Quote(RUNONameMatch::FormName(hit.matched)) + "}";
  }
  return Print(out + "]");
}

int RunDuplicates(const RUNOToolArgs& args) {
  if (args.size() != 1) return ToolUsage();
  int status = 0;
  auto root = ToolReadCatalogue(args[0], false, status);
  if (!root) return status;
  // The result refers to discs inside the tree. That is sound here because the catalogue is kept
  // until the process ends.
  const RUNOSearch::Duplicates found = RUNOSearch::FindDuplicates(*root);
  // The two lists are written separately, under the keys "sameToc" and "sameTitle". Finding no
  // duplicates is not a failure: both arrays are empty and the status is 0.
  return Print("{\"sameToc\":" + GroupsJson(found.sameToc) + ",\"sameTitle\":" + GroupsJson(found.sameTitle) + "}");
}
