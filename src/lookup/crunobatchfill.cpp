/*
 * Picks the discs of a catalogue worth asking about and turns each look-up into an outcome.
 * Collect walks the artist tree and lets Consider copy out what a look-up needs; this part reads
 * the catalogue itself. Look and Take then work from that job and a given record, never through
 * job.disc, and both end in Fill, which writes to a copy. A CComError on the way becomes a failed
 * outcome.
 */
#include "lookup/crunobatchfill.h"

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodiscfields.h"
#include "catalogue/crunoexact.h"
#include "disc/ccdaudio.h"
#include "disc/ccomerror.h"
#include "lookup/crunocddbcontrol.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/crunombsearch.h"

namespace {

// The fill reports nothing of its own: a failure comes back in the outcome.
class CQuietReporter final : public IRUNOReporter {
 public:
  int ShowMessage(const RUNOMessage&) override { return answerOK; }
};

std::string Why(const CComError& e) { return e.Description().empty() ? e.ErrorMessage() : e.Description(); }

// Runs inside the try blocks of Look and Take, so a CComError thrown here drops the half-filled
// copy together with the outcome.
RUNOBatchOutcome Fill(CRUNOCddbControl& control, const RUNOBatchDisc& job, const CRUNODisc& current,
                      const CRUNOCddbDisc& full) {
  RUNOBatchOutcome out;
  out.filled = RUNOBatchFill::Copy(current);
  CQuietReporter reporter;
  // Never opened here, as the fields come from the match and not from a drive.
  CCdAudio none;
  CRUNOCddbFetch fetch(&reporter, none);
  fetch.SetControl(&control);
  fetch.SetDisc(out.filled.get());
  fetch.FillFromCddbDisc(full);
  // The facts the sidecar kept stay unless the match knows better (a barcode typed by hand
  // is kept when the release names none).
  out.facts = job.facts;
  for (const RUNODiscFields::Field* field :
       RUNODiscFields::Select<RUNODiscFields::Record::kDisc, RUNODiscFields::kFill>())
    if (std::string* fact = field->Fact(out.facts)) {
      std::string fetched = fetch.Fetched(full, field->id, 0);
      if (!fetched.empty()) *fact = std::move(fetched);
    }
  out.facts.source = full.m_source;
  out.result = RUNOBatchResult::filled;
  return out;
}

RUNOBatchOutcome Failed(const CComError& e) {
  RUNOBatchOutcome out;
  out.result = RUNOBatchResult::failed;
  out.error = Why(e);
  // A cancelled run is still a failed outcome; the flag tells it from a real error.
  out.cancelled = e.Error() == RUNO_E_ABORT;
  return out;
}

}  // namespace

namespace RUNOBatchFill {

std::unique_ptr<CRUNODisc> Copy(const CRUNODisc& disc) {
  auto copy = std::make_unique<CRUNODisc>(nullptr);
  copy->CopyFrom(disc);
  return copy;
}

std::optional<RUNOBatchDisc> Consider(CRUNODisc& disc, const CRUNOSidecar& sidecar, bool byTitle) {
  RUNOBatchDisc job;
  job.disc = &disc;
  job.mediaId = std::string(disc.TextView(CRUNODisc::kMediaId));
  job.toc = std::string(disc.TextView(CRUNODisc::kToc));
  if (const CRUNOSidecar::Entry* known = sidecar.Find(job.mediaId, job.toc)) job.facts = *known;
  const bool titled = !disc.TextView(CRUNODisc::kTitle).empty();
  if (!titled) {
    // The table of contents outranks a kept barcode, which is then neither checked nor searched
    // for.
    if (!job.toc.empty()) return job;
    if (job.facts.barcode.empty()) return std::nullopt;
    // A barcode kept by hand may be mistyped: it is refused rather than asked.
    if (const std::optional<std::string> digits = RUNOBarcode::Check(job.facts.barcode, &job.barcodeError))
      job.search.barcode = *digits;
    // Returned even when Check refused the barcode: Look then reports barcodeError as a failure
    // without a request.
    return job;
  }
  if (!byTitle || !job.toc.empty() || disc.TextView(CRUNODisc::kArtist).empty()) return std::nullopt;
  job.byTitle = true;
  job.search.title = RUNOExact::Text(disc, CRUNODisc::kTitle);
  job.search.artist = RUNOExact::Text(disc, CRUNODisc::kArtist);
  return job;
}

void Collect(CRUNOArtist& top, const std::string& path, const CRUNOSidecar& sidecar, bool byTitle,
             std::vector<RUNOBatchDisc>& out) {
  int n = 0;
  for (auto pos = top.GetFirstDiscPosition(); pos;) {
    CRUNODisc* disc = top.GetNext(pos);
    // Counts the discs that are passed over too: if only the third is taken, its number is 3.
    ++n;
    if (std::optional<RUNOBatchDisc> job = Consider(*disc, sidecar, byTitle)) {
      job->path = path;
      job->number = n;
      out.push_back(std::move(*job));
    }
  }
  for (auto pos = top.GetFirstSubArtistPosition(); pos;) {
    CRUNOArtist* sub = top.GetNext(pos);
    // Sub-artist B of A gets the path A/B; under an empty path it is just B, without a leading
    // slash.
    Collect(*sub, path.empty() ? RUNOExact::Name(*sub) : path + "/" + RUNOExact::Name(*sub), sidecar, byTitle, out);
  }
}

RUNOBatchOutcome Look(CRUNOCddbControl& control, const RUNOBatchDisc& job, const CRUNODisc& current) {
  RUNOBatchOutcome out;
  if (!job.barcodeError.empty()) {
    out.result = RUNOBatchResult::failed;
    out.error = job.barcodeError;
    return out;
  }
  try {
    std::vector<CRUNOCddbDiscPtr> found = control.LookupCandidates(job.toc, job.search);
    if (found.empty()) {
      out.result = RUNOBatchResult::notFound;
      return out;
    }
    // Two exact matches are ambiguous as well, and so is a single one that is not exact. The full
    // record is not requested for these; Take does that once a candidate is chosen.
    if (job.byTitle || found.size() > 1 || found.front()->m_match != RUNOLookupMatch::exact) {
      out.result = RUNOBatchResult::ambiguous;
      out.candidates = std::move(found);
      return out;
    }
    const CRUNOCddbDiscPtr full = control.GetFullDiscInfo(*found.front(), 0);
    return Fill(control, job, current, *full);
  } catch (const CComError& e) {
    return Failed(e);
  }
}

// Takes the choice as final: neither byTitle nor the quality of the match is looked at again.
RUNOBatchOutcome Take(CRUNOCddbControl& control, const RUNOBatchDisc& job, const CRUNODisc& current,
                      const CRUNOCddbDisc& chosen) {
  try {
    const CRUNOCddbDiscPtr full = control.GetFullDiscInfo(chosen, 0);
    return Fill(control, job, current, *full);
  } catch (const CComError& e) {
    return Failed(e);
  }
}

}  // namespace RUNOBatchFill
