#include "lookup/crunocddbfetch.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>

#include "catalogue/crunodisc.h"
#include "catalogue/crunodiscfields.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunotrack.h"
#include "disc/ccdaudio.h"
#include "disc/ccomerror.h"
#include "disc/crunocddbtoc.h"
#include "io/crunocodec.h"
#include "lookup/crunocdtextsource.h"
#include "lookup/crunolookupsources.h"
#include "lookup/crunotakein.h"
#include "lookup/irunolookupsource.h"

namespace {

// The C library's decimal conversion with 32-bit wrap-around: white space, one optional
// sign, digits up to the first non-digit.
std::int32_t DecimalToInt32(const char* text) {
  while (*text == ' ' || (*text >= '\t' && *text <= '\r')) ++text;
  bool negative = false;
  if (*text == '-' || *text == '+') negative = *text++ == '-';
  std::uint32_t value = 0;
  for (; *text >= '0' && *text <= '9'; ++text) value = value * 10u + static_cast<std::uint32_t>(*text - '0');
  if (negative) value = 0u - value;
  return static_cast<std::int32_t>(value);
}

}  // namespace

void RUNOAddReleaseTracks(const CRUNOCddbDisc& release, CRUNODisc& disc) {
  for (int n = 1; n <= release.GetTrackCount(); ++n) {
    auto track = std::make_unique<CRUNOTrack>();
    track->SetIndex(std::to_string(n));
    const std::size_t at = static_cast<std::size_t>(n - 1);
    const std::uint32_t ms = at < release.m_trackLengths.size() ? release.m_trackLengths[at] : 0;
    if (ms > 0) {
      const std::uint32_t seconds = (ms + 500) / 1000;
      char text[32];
      std::snprintf(text, sizeof text, "%02u:%02u", seconds / 60, seconds % 60);
      track->SetTime(text);
    }
    disc.AddTrack(std::move(track));
  }
}

void RUNOSetUpCddbControl(IRUNOCddbControl& control, const RUNOCddbClientInfo& info, const RUNOCddbSettings& settings) {
  control.SetClientInfo(info);
  RUNOCddbOptions options = control.GetOptions();
  options.cacheFolder = RUNOCddbConfig::CacheFolder();
  options.mbCacheFolder = RUNOCddbConfig::MbCacheFolder();
  options.caFile = info.caFile;
  if (!settings.hostName.empty()) {
    options.proxyHost = settings.hostName;
    options.proxyPort = settings.port;
    options.proxyUser = settings.userName;
    options.proxyPassword = settings.password;
  } else {
    options.proxyHost.clear();
    options.proxyPort = 0;
    options.proxyUser.clear();
    options.proxyPassword.clear();
  }
  control.SetOptions(options);
}

void RUNOWaitForCddb(IRUNOCddbControl& control, int maxQueries) {
  control.Startup();
  bool ready = control.GetStatus(0);
  for (int i = 1; !ready && i < maxQueries; ++i) ready = control.GetStatus(1);
  if (!ready) throw CComError(RUNO_E_CDDB_NOTREADY);
}

bool CRUNOCddbFetch::OpenDevice() {
  if (const std::uint32_t err = m_cd.Open(m_pSettings ? m_pSettings->drive : std::string())) {
    // An image says what is wrong with it; a drive's failure keeps the driver's number.
    if (const std::string why = m_cd.OpenErrorText(); !why.empty())
      m_reporter.ShowImageError(why);
    else
      m_reporter.ShowMciError(RUNO_ERR_CD_OPEN, err);
    return false;
  }
  m_bDeviceOpen = true;
  m_nDeviceId = m_cd.GetDeviceId();
  return true;
}

bool CRUNOCddbFetch::ReadCdInfo() {
  CRUNODisc& disc = *m_pDisc;
  // A disc taken in by its barcode alone has an id of its own until its CD is read.
  if (disc.GetMediaId().empty() || RUNOTakeInIsBarcodeMediaId(disc.GetMediaId())) {
    if (!OpenDevice()) return false;
    char identity[16] = {};
    if (const std::uint32_t err = m_cd.GetMediaIdentity(identity, sizeof identity)) {
      m_reporter.ShowMciError(RUNO_ERR_CD_IDENTITY, err);
      return false;
    }
    identity[sizeof identity - 1] = '\0';
    char hex[16];
    std::snprintf(hex, sizeof hex, "%x", static_cast<unsigned>(DecimalToInt32(identity)));
    disc.SetMediaId(hex);

    int count = 0;
    if (const std::uint32_t err = m_cd.GetNumberOfTracks(count)) {
      m_reporter.ShowMciError(RUNO_ERR_CD_TRACKS, err);
      return false;
    }
    if (const std::uint32_t err = m_cd.SetTimeFormatMsf()) {
      m_reporter.ShowMciError(RUNO_ERR_CD_TIMEFORMAT, err);
      return false;
    }
    disc.DeleteAllTracks();
    for (int n = 1; n <= count; ++n) {
      std::uint32_t msf = 0;
      if (const std::uint32_t err = m_cd.GetTrackLength(n, msf)) {
        m_reporter.ShowMciError(RUNO_ERR_CD_LENGTH, err);
        return false;
      }
      auto track = std::make_unique<CRUNOTrack>();
      char text[32];
      std::snprintf(text, sizeof text, "%d", n);
      track->SetIndex(text);
      std::snprintf(text, sizeof text, "%02d:%02d", static_cast<int>(msf & 0xFF), static_cast<int>((msf >> 8) & 0xFF));
      track->SetTime(text);
      disc.AddTrack(std::move(track));
    }
  }
  if (disc.GetToc().empty()) {
    if (!m_bDeviceOpen && !OpenDevice()) return false;
    const std::string toc = m_pCddb ? m_pCddb->GetCDTOC(m_cd) : std::string();
    if (toc.empty()) {
      m_reporter.ShowError(RUNO_ERR_NO_TOC);
      return false;
    }
    disc.SetToc(toc);
  }
  return true;
}

void CRUNOCddbFetch::CloseDevice() {
  if (!m_bDeviceOpen) return;
  m_cd.Close();  // a failing close is not reported
  m_bDeviceOpen = false;
  m_nDeviceId = 0;
}

void CRUNOCddbFetch::ReadCdText(const std::string& toc) {
  IRUNOCddbControl& cddb = *m_pCddb;
  cddb.SetCdTextDisc(nullptr);
  // Read when the device is open already: a record that has its TOC is not read again.
  cddb.SetLastTrackData(m_bDeviceOpen ? m_cd.TrailingDataTracks() : 0);
  cddb.SetFirstTrack(m_bDeviceOpen ? m_cd.FirstTrack() : 1);
  const auto order = cddb.GetLookupOptions().order;
  if (std::none_of(order.begin(), order.end(), [](const std::string& name) {
        const IRUNOLookupSource* source = RUNOLookupSources::Find(name);
        return source && source->ReadsDisc();
      }))
    return;
  // The text is read from the drive only; a disc that cannot be opened simply has none.
  if (!m_bDeviceOpen) {
    if (m_cd.Open(m_pSettings ? m_pSettings->drive : std::string()) != 0) return;
    m_bDeviceOpen = true;
    m_nDeviceId = m_cd.GetDeviceId();
  }
  const RUNOCdText text = m_cd.ReadCdText();
  m_strCatalogue = text.catalogue;
  cddb.SetCdTextDisc(CRUNOCdTextSource::DiscOf(text, CRUNOCddbToc::Parse(toc)));
}

RUNOFetchFound CRUNOCddbFetch::Lookup() {
  IRUNOCddbControl& cddb = *m_pCddb;
  const std::string toc = RUNOCodec::Cp932ToUtf8(m_pDisc->GetToc());
  ReadCdText(toc);
  switch (cddb.LookupMediaByToc(toc, 0)) {
    case matchExact:
      m_pCddbDisc = cddb.GetMatchedDisc();
      if (!m_pCddbDisc) {
        m_reporter.ShowError(RUNO_ERR_UNEXPECTED);
        return RUNOFetchFound::ended;
      }
      FillFromCddbDisc(*m_pCddbDisc);
      FetchCover();
      return RUNOFetchFound::ended;
    case matchMultiple:
      if (const CRUNOCddbDiscsPtr discs = cddb.GetMatchedDiscs()) m_candidates = *discs;
      return RUNOFetchFound::choice;
    case matchNone:
      m_reporter.ShowError(RUNO_ERR_NOT_FOUND);
      m_pCddbDisc = cddb.CreateDiscForToc(toc, "", "");
      return RUNOFetchFound::none;
    default:
      m_reporter.ShowError(RUNO_ERR_UNEXPECTED);
      return RUNOFetchFound::ended;
  }
}

RUNOFetchFound CRUNOCddbFetch::Search() {
  IRUNOCddbControl& cddb = *m_pCddb;
  m_strCatalogue.clear();
  const std::string toc = RUNOCodec::Cp932ToUtf8(m_pDisc->GetToc());
  switch (cddb.LookupMediaBySearch(toc, m_search)) {
    case matchExact:
      m_pCddbDisc = cddb.GetMatchedDisc();
      if (!m_pCddbDisc) {
        m_reporter.ShowError(RUNO_ERR_UNEXPECTED);
        return RUNOFetchFound::ended;
      }
      FillFromCddbDisc(*m_pCddbDisc);
      FetchCover();
      return RUNOFetchFound::ended;
    case matchMultiple:
      if (const CRUNOCddbDiscsPtr discs = cddb.GetMatchedDiscs()) m_candidates = *discs;
      // The one release of a barcode is the disc: it is read in full at once.
      if (m_candidates.GetCount() == 1 && m_candidates.GetDisc(1)->m_match == RUNOLookupMatch::exact) {
        Take(1);
        return RUNOFetchFound::ended;
      }
      return RUNOFetchFound::choice;
    case matchNone:
      // Without a table of contents there is nothing to describe in the editor.
      m_reporter.ShowError(RUNO_ERR_NOT_FOUND);
      return RUNOFetchFound::ended;
    default:
      m_reporter.ShowError(RUNO_ERR_UNEXPECTED);
      return RUNOFetchFound::ended;
  }
}

template <class F>
bool CRUNOCddbFetch::Guarded(F&& work) {
  // Every control call is guarded: a COM error is shown and the step ends.
  try {
    work();
    return true;
  } catch (const CComError& e) {
    m_reporter.ShowComError(e);
  } catch (const std::exception&) {
    // Anything else (memory, say) still ends the step with the device closed.
    m_reporter.ShowError(RUNO_ERR_UNEXPECTED);
  }
  return false;
}

RUNOFetchFound CRUNOCddbFetch::Look() {
  m_bFilled = false;
  m_cover.reset();
  m_strCoverError.clear();
  m_candidates.m_discs.clear();
  RUNOFetchFound found = RUNOFetchFound::ended;
  if (!m_pCddb) {
    m_reporter.ShowError(RUNO_ERR_NO_CONTROL);
  } else if (!m_search.Empty()) {
    // Nothing is read from a drive: the disc is known by what is printed on it.
    if (m_pDisc && !Guarded([&] { found = Search(); })) found = RUNOFetchFound::ended;
  } else if (!m_pSettings || m_pSettings->drive.empty()) {
    m_reporter.ShowError(RUNO_ERR_NO_DRIVE);
  } else if (m_pDisc) {
    if (!Guarded([&] {
          if (ReadCdInfo()) found = Lookup();
        }))
      found = RUNOFetchFound::ended;
    CloseDevice();
  }
  return found;
}

void CRUNOCddbFetch::Take(int choice) {
  const CRUNOCddbDiscPtr chosen = m_candidates.GetDisc(choice);
  if (!chosen) {
    m_reporter.ShowError(RUNO_ERR_NOT_FOUND);
    return;
  }
  if (!m_pCddb || !m_pDisc) return;
  Guarded([&] {
    // The candidate's source completes it (a CDDB entry is read by its category and disc id).
    m_pCddbDisc = m_pCddb->GetFullDiscInfo(*chosen, 0);
    if (!m_pCddbDisc) m_pCddbDisc = chosen;
    FillFromCddbDisc(*m_pCddbDisc);
    FetchCover();
  });
}

void CRUNOCddbFetch::OnFetchDiscInfo(IRUNOFetchChoices* choices) {
  switch (Look()) {
    case RUNOFetchFound::choice:
      Take(choices ? choices->ChooseDisc(m_candidates) : 0);
      break;
    case RUNOFetchFound::none:
      if (choices && m_pCddbDisc) choices->EditDisc(*m_pCddbDisc, kDiscEditorFlags);
      break;
    case RUNOFetchFound::ended:
      break;
  }
  if (m_pProgressDlg) m_pProgressDlg->Finish();
}

void CRUNOCddbFetch::FetchCover() {
  if (!m_bFetchCovers || !m_bFilled || !m_pCddbDisc || m_pCddbDisc->m_strMbReleaseId.empty()) return;
  if (m_pProgressDlg) m_pProgressDlg->ShowText("Cover Art Archive にカバーを問い合わせています…");
  try {
    m_cover = m_pCddb->FetchCover(m_pCddbDisc->m_strMbReleaseId);
  } catch (const CComError& e) {
    // The disc is filled already; a cover that cannot be had is said beside the cover, not
    // in a box of its own. A cancel ends the fetch.
    if (e.Error() == RUNO_E_ABORT) throw;
    m_strCoverError = e.Description().empty() ? e.ErrorMessage() : e.Description();
  }
}

void CRUNOCddbFetch::FillFromCddbDisc(const CRUNOCddbDisc& cddbDisc) {
  using namespace RUNODiscFields;
  CRUNODisc& disc = *m_pDisc;
  m_bFilled = true;
  // A disc known by a search alone has no tracks read from it: the release's medium gives them
  // (those an earlier search gave it included).
  if (!m_search.Empty() && disc.TextView(CRUNODisc::kToc).empty() && cddbDisc.GetTrackCount() > 0) {
    disc.DeleteAllTracks();
    RUNOAddReleaseTracks(cddbDisc, disc);
  }
  for (const Field* field : Select<Record::kDisc, kFill>())
    if (field->kind == Kind::kText) field->SetUtf8(disc, Fetched(cddbDisc, field->id, 0));
  // The source's readings are set ones; a name it knows none for goes back to a derived one.
  RUNOReadings::SetTitle(disc, cddbDisc.m_strTitleReading);
  RUNOReadings::SetDiscArtist(disc, cddbDisc.m_strArtistReading);
  for (const Field* field : Select<Record::kTrack, kFill>()) {
    auto pos = disc.GetFirstTrackPosition();
    for (int i = 0; pos && i < cddbDisc.GetTrackCount(); ++i)
      field->SetUtf8(*disc.GetNext(pos), Fetched(cddbDisc, field->id, i + 1));
  }
}

std::string CRUNOCddbFetch::Fetched(const CRUNOCddbDisc& cddbDisc, RUNODiscFields::Id id, int track) const {
  using RUNODiscFields::Id;
  const auto name = [](const std::string& listId, const CRUNOCddbList& list) {
    return listId.empty() ? std::string(kRUNOCddbUnknown) : list.GetNameForId(listId);
  };
  switch (id) {
    case Id::title:
      return cddbDisc.m_strTitle;
    case Id::artist:
      return cddbDisc.m_strArtist;
    case Id::genre:
      return name(cddbDisc.m_strGenreId, m_pCddb ? m_pCddb->GetGenreList(0) : CRUNOCddbList::Genres());
    case Id::language:
      return name(cddbDisc.m_strLanguageId, m_pCddb ? m_pCddb->GetLanguageList(0) : CRUNOCddbList::Languages());
    case Id::label:
      return cddbDisc.m_strLabel;
    case Id::year:
      return cddbDisc.m_strYear;
    case Id::notes:
      return cddbDisc.m_strNotes;
    case Id::releaseId:
      return cddbDisc.m_strMbReleaseId;
    case Id::barcode:
      return cddbDisc.m_strBarcode.empty() ? m_strCatalogue : cddbDisc.m_strBarcode;
    case Id::source:
      // A disc made for the editor from the table of contents alone came from no source.
      return cddbDisc.m_bComplete ? cddbDisc.m_source : std::string();
    case Id::medium: {
      if (cddbDisc.m_nMediumCount < 2 || cddbDisc.m_nMediumPosition < 1) return {};
      std::string text = std::to_string(cddbDisc.m_nMediumPosition) + " / " + std::to_string(cddbDisc.m_nMediumCount);
      return cddbDisc.m_strMediumTitle.empty() ? text : text + ": " + cddbDisc.m_strMediumTitle;
    }
    case Id::country:
      return cddbDisc.m_strCountry;
    case Id::catalogNumber:
      return cddbDisc.m_strCatalogNumber;
    case Id::trackTitle:
      return cddbDisc.GetTrackTitle(track);
    case Id::mediaId:
    case Id::toc:
    case Id::trackCount:
    case Id::seconds:
    case Id::trackIndex:
    case Id::trackTime:
      break;  // the disc's reading gives these, or they are made of it
  }
  return {};
}

CRUNOSidecar::Entry CRUNOCddbFetch::GetSidecarEntry() const {
  CRUNOSidecar::Entry entry;
  if (!m_pCddbDisc) return entry;
  for (const RUNODiscFields::Field* field :
       RUNODiscFields::Select<RUNODiscFields::Record::kDisc, RUNODiscFields::kFill>())
    if (std::string* fact = field->Fact(entry)) *fact = Fetched(*m_pCddbDisc, field->id, 0);
  return entry;
}
