#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/crunosidecar.h"
#include "lookup/crunocddbdisc.h"
#include "lookup/irunolookupsource.h"

class CRUNOArtist;
class CRUNOCddbControl;
class CRUNODisc;

// One disc a batch fill asks about, with what it is asked by, copied out of the catalogue so
// that the look-up may run on another thread than the catalogue's.
struct RUNOBatchDisc {
  CRUNODisc* disc = nullptr;  // the catalogue's record: touched only on the catalogue's thread
  std::string path;           // its artist's names from the root, "/" between them
  int number = 0;             // its place in its artist's discs, from 1
  std::string mediaId;
  std::string toc;
  RUNOLookupSearch search;    // set when it has no table of contents: its barcode, or its title and artist
  std::string barcodeError;   // a kept barcode that fails its check digit: refused before any request
  bool byTitle = false;       // asked by its title and artist: offered for review, never filled unasked
  CRUNOSidecar::Entry facts;  // what the sidecar keeps of it
};

// How one disc of a batch came out.
enum class RUNOBatchResult { filled, ambiguous, notFound, failed };

struct RUNOBatchOutcome {
  RUNOBatchResult result = RUNOBatchResult::failed;
  std::unique_ptr<CRUNODisc> filled;         // filled: the disc as the match fills it
  CRUNOSidecar::Entry facts;                 // filled: the facts the sidecar keeps of it
  std::vector<CRUNOCddbDiscPtr> candidates;  // ambiguous: what the user chooses among
  std::string error;                         // failed: what went wrong, for the user
  bool cancelled = false;                    // failed because the run was called off
};

// The batch fill of empty discs: which discs are asked, and one disc's look-up and fill. The
// look-up and the fill work on a copy of the disc, never on the catalogue, so they may run on
// a worker thread; the caller puts the filled copy into the catalogue.
namespace RUNOBatchFill {

// The disc as a batch asks it: one with a table of contents or a kept barcode and no title;
// with `byTitle`, also one with a title and an artist and neither. None for any other disc.
std::optional<RUNOBatchDisc> Consider(CRUNODisc& disc, const CRUNOSidecar& sidecar, bool byTitle);
// Every disc of `top`'s subtree that Consider takes, in the dump's order (an artist's discs,
// then its sub-artists'); `path` is top's own.
void Collect(CRUNOArtist& top, const std::string& path, const CRUNOSidecar& sidecar, bool byTitle,
             std::vector<RUNOBatchDisc>& out);
// Looks the disc up through the control's sources in their order and, for one exact match,
// fills a copy of `current` (the record as it is) with it. A disc asked by its title is never
// filled here: its candidates wait for the user's choice.
RUNOBatchOutcome Look(CRUNOCddbControl& control, const RUNOBatchDisc& job, const CRUNODisc& current);
// Completes the candidate the user chose and fills a copy of `current` with it.
RUNOBatchOutcome Take(CRUNOCddbControl& control, const RUNOBatchDisc& job, const CRUNODisc& current,
                      const CRUNOCddbDisc& chosen);
// A copy of the disc apart from the catalogue: its fields and tracks.
std::unique_ptr<CRUNODisc> Copy(const CRUNODisc& disc);

}  // namespace RUNOBatchFill
