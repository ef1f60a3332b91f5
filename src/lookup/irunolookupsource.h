#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "disc/crunocddbtoc.h"
#include "lookup/crunocddbdisc.h"
#include "lookup/crunohttp.h"
#include "lookup/irunocddbcontrol.h"

class IRUNOClock;
struct RUNORequestSpacing;

// What a search asks for when the disc is known by what is printed on it rather than by its
// table of contents: the barcode (digits, check digit verified), the catalogue number, or the
// title and artist. Only the first of them that is given is asked.
struct RUNOLookupSearch {
  std::string barcode;
  std::string catalogNumber;
  std::string title;
  std::string artist;
  bool Empty() const { return barcode.empty() && catalogNumber.empty() && title.empty(); }
};

// The disc a look-up asks about: its table of contents and what the reading of the disc
// found beside it.
struct RUNOLookupRequest {
  CRUNOCddbToc toc;
  int lastTrackData = 0;        // how many tracks at the end hold data (an enhanced CD's data session)
  CRUNOCddbDiscPtr cdTextDisc;  // the disc made of the CD's own text; null = the disc has none
  RUNOLookupSearch search;      // set: the sources that can search are asked by it (the TOC may be empty)
};

// What the control lends a source for one call: the network (through its runner, cancellable),
// its options and client data, the progress line and the request spacing of the services.
class IRUNOLookupContext {
 public:
  virtual ~IRUNOLookupContext() = default;
  // One GET, cancellable by the control's Cancel.
  virtual RUNOHttpResult Http(const RUNOHttpRequest& request) = 0;
  virtual const RUNOCddbOptions& Options() const = 0;
  // The installation data with the user's address, CDDB server and contact over it.
  virtual RUNOCddbClientInfo ClientInfo() const = 0;
  // One line of what the source is doing, for the progress dialog.
  virtual void Progress(const std::string& text) = 0;
  // A line the box that ends the fetch sums up again (a back-off of the service).
  virtual void Note(const std::string& text) { Progress(text); }
  virtual const std::atomic<bool>& CancelFlag() const = 0;
  // The clock and spacing of the MusicBrainz requests; null = the steady clock and the
  // process's spacing.
  virtual IRUNOClock* Clock() const = 0;
  virtual RUNORequestSpacing* Spacing() const = 0;
};

// One source of disc data. A source is stateless: the registry (RUNOLookupSources) holds one
// of each, and every call gets the disc and the control's context. Failures throw CComError
// (RUNO_E_ABORT on cancel).
class IRUNOLookupSource {
 public:
  virtual ~IRUNOLookupSource() = default;
  // The name the settings and the command line write ("cddb"), and the title the progress
  // lines and the choice show ("CDDB").
  virtual const char* Name() const = 0;
  virtual const char* Title() const = 0;
  // How the options page lists the source: its title unless it has more to say.
  virtual std::string OptionText() const { return Title(); }
  // Whether asking it needs the network (a service that answered "unknown" makes a look-up
  // a disc not found rather than a failure), and the user's e-mail address (without one
  // the source is skipped, with a progress line).
  virtual bool NeedsNetwork() const = 0;
  virtual bool NeedsEmail() const { return false; }
  // True for a source read from the disc itself (a drive or an image), which a table of
  // contents alone cannot ask.
  virtual bool ReadsDisc() const { return false; }
  // True for a source the user orders and switches on the options page; false for one asked
  // always, just before the first network source (the local cache).
  virtual bool IsUserChosen() const { return true; }
  // True for a source that answers a search (RUNOLookupRequest::search); a request without a
  // table of contents is put to these alone.
  virtual bool Searches() const { return false; }

  // The candidates for the disc, in the source's own order; empty when it knows none.
  virtual std::vector<CRUNOCddbDiscPtr> Candidates(const RUNOLookupRequest& disc, IRUNOLookupContext& context) = 0;
  // The chosen candidate in full (a CDDB entry read by its category and disc id). The
  // default: the candidate as it is, for sources that give their discs whole.
  virtual CRUNOCddbDiscPtr Complete(const CRUNOCddbDisc& candidate, IRUNOLookupContext& context);
};
