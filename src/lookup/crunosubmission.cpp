/*
 * Prepares two submissions for a disc: the address where a user attaches a disc id to a
 * MusicBrainz release, and the HTTP POST that sends an entry to a CDDB server. For the first,
 * ReadLayout takes the track layout from a drive or image, Audio cuts it down to the audio tracks,
 * and SubmissionUrl joins the id from DiscId with the same offsets. For the second, Send lets
 * Refusal check the entry, hands the request to a transfer function and reads a status code from
 * the reply's first line.
 */
#include "lookup/crunosubmission.h"

#include <cdio/cdio.h>
#include <discid/discid.h>

#include <atomic>
#include <memory>
#include <vector>

#include "disc/ccdaudio.h"
#include "disc/ccomerror.h"
#include "lookup/crunocddbprotocol.h"
#include "lookup/crunohttp.h"
#include "lookup/crunomusicbrainz.h"
#include "lookup/irunocddbcontrol.h"
#include "runoversion.h"

namespace {

using DiscIdHandle = ::DiscId;
struct DiscIdDeleter {
  void operator()(DiscIdHandle* handle) const { discid_free(handle); }
};
struct CdioDeleter {
  void operator()(CdIo_t* cdio) const { cdio_destroy(cdio); }
};

// The audio part of the layout: its tracks' offsets and lead-out, and the last audio
// track's number (0 when there is none or the numbers run past 99).
struct AudioPart {
  CRUNOCddbToc toc;
  int last = 0;
};

AudioPart Audio(const RUNODiscLayout& layout) {
  AudioPart part;
  // A lone track is not cut off even when it is marked as data, since no track would be left.
  const bool data = layout.lastTrackIsData && layout.toc.GetTrackCount() > 1;
  try {
    part.toc = RUNOMusicBrainz::AudioToc(layout.toc, data);
  } catch (const CComError&) {
    return part;
  }
  // Numbering need not start at 1: a first track of 3 with ten audio tracks ends at 12. The limits
  // checked next keep DiscId's writes within offsets[1] to offsets[99], clear of the lead-out in
  // [0].
  const int last = layout.firstTrack + part.toc.GetTrackCount() - 1;
  if (layout.firstTrack >= 1 && part.toc.GetTrackCount() > 0 && last <= 99) part.last = last;
  return part;
}

}  // namespace

namespace RUNOMbSubmission {

std::string DiscId(const RUNODiscLayout& layout) {
  const AudioPart audio = Audio(layout);
  if (audio.last == 0) return {};
  // libdiscid's offsets go by track number: [0] the lead-out, [first..last] the tracks.
  int offsets[100] = {};
  offsets[0] = static_cast<int>(audio.toc.GetLeadout());
  for (int i = 0; i < audio.toc.GetTrackCount(); ++i)
    offsets[layout.firstTrack + i] = static_cast<int>(audio.toc.GetOffsets()[static_cast<std::size_t>(i)]);
  const std::unique_ptr<DiscIdHandle, DiscIdDeleter> disc(discid_new());
  if (!disc || !discid_put(disc.get(), layout.firstTrack, audio.last, offsets)) return {};
  // The id's text belongs to the handle, so it is copied into a string before `disc` is destroyed.
  const char* id = discid_get_id(disc.get());
  return id ? std::string(id) : std::string();
}

std::string SubmissionUrl(const std::string& server, const RUNODiscLayout& layout) {
  const std::string id = DiscId(layout);
  if (id.empty()) throw CComError(RUNO_E_CDDB_BADTOC, "目次 (TOC) から MusicBrainz のディスク ID を作れません。");
  const AudioPart audio = Audio(layout);
  std::string base = server;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // tracks= takes the last track's number, not a count. Tracks 1 and 2 at 150 and 20000 with the
  // lead-out at 40000 give tracks=2 and toc=1+2+40000+150+20000. The id needs no URL escaping: it
  // is made of letters, digits, '.', '_' and '-'.
  std::string url = base + "/cdtoc/attach?id=" + id + "&tracks=" + std::to_string(audio.last) +
                    "&toc=" + std::to_string(layout.firstTrack) + "+" + std::to_string(audio.last) + "+" +
                    std::to_string(audio.toc.GetLeadout());
  for (std::uint32_t offset : audio.toc.GetOffsets()) url += "+" + std::to_string(offset);
  return url;
}

// On an error return `layout` is left as the caller gave it: the values are gathered in locals and
// stored once the table of contents has been accepted.
std::uint32_t ReadLayout(const std::string& drive, RUNODiscLayout& layout) {
  if (drive.empty()) return MCIERR_INVALID_DEVICE_NAME;
  RUNOQuietCdio();
  const std::unique_ptr<CdIo_t, CdioDeleter> cdio(cdio_open(drive.c_str(), DRIVER_UNKNOWN));
  if (!cdio) return MCIERR_INVALID_DEVICE_NAME;
  const track_t first = cdio_get_first_track_num(cdio.get());
  const track_t count = cdio_get_num_tracks(cdio.get());
  if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0) return MCIERR_DEVICE_NOT_READY;
  std::vector<std::uint32_t> offsets;
  for (int t = first; t < first + count; ++t) {
    // libcdio's LBA includes the 150 frames of lead-in, unlike its LSN, so a track at sector 0
    // reads 150, as the layout's offsets require.
    const lba_t lba = cdio_get_track_lba(cdio.get(), static_cast<track_t>(t));
    if (lba == CDIO_INVALID_LBA || lba < 0) return MCIERR_DEVICE_NOT_READY;
    offsets.push_back(static_cast<std::uint32_t>(lba));
  }
  const lba_t leadout = cdio_get_track_lba(cdio.get(), CDIO_CDROM_LEADOUT_TRACK);
  if (leadout == CDIO_INVALID_LBA || leadout < 0) return MCIERR_DEVICE_NOT_READY;
  try {
    layout.toc = CRUNOCddbToc(std::move(offsets), static_cast<std::uint32_t>(leadout));
  } catch (const CComError&) {
    return MCIERR_DEVICE_NOT_READY;
  }
  layout.firstTrack = first;
  layout.lastTrackIsData =
      count > 1 && cdio_get_track_format(cdio.get(), static_cast<track_t>(first + count - 1)) != TRACK_FORMAT_AUDIO;
  return 0;
}

}  // namespace RUNOMbSubmission

namespace RUNOCddbSubmission {

namespace {

// An address the servers can answer, and that cannot add a header of its own to the request:
// something@something, without spaces or control characters.
bool IsUsableEmail(const std::string& email) {
  const std::size_t at = email.find('@');
  if (at == std::string::npos || at == 0 || at + 1 >= email.size() || email.size() > 254) return false;
  // Read as unsigned so that bytes from 0x80 up do not count as below the space where char is
  // signed.
  for (unsigned char c : email)
    if (c <= ' ' || c == 0x7F) return false;
  return true;
}

}  // namespace

const std::vector<std::string_view>& Categories() {
  // Static, and made of views on string literals, so callers may keep the reference and the views.
  static const std::vector<std::string_view> kCategories = {
      "blues", "classical", "country", "data", "folk", "jazz", "misc", "newage", "reggae", "rock", "soundtrack"};
  return kCategories;
}

bool IsCategory(std::string_view category) {
  for (std::string_view known : Categories())
    if (category == known) return true;
  return false;
}

std::string Refusal(const RUNOXmcdEntry& entry, const std::string& category, const std::string& email) {
  // The checks stop at the first reason found, the entry's own before the category and the
  // address.
  if (std::string refusal = RUNOXmcdWriter::Refusal(entry); !refusal.empty()) return refusal;
  if (!IsCategory(category))
    return "カテゴリ「" + category + "」は CDDB のカテゴリではないため、CDDB サーバに送信できません。";
  if (email.empty())
    return "電子メール アドレスが設定されていないため、CDDB サーバに送信できません。\n"
           "オプションの「CD データベース」で電子メール アドレスを設定してください。";
  if (!IsUsableEmail(email)) return "電子メール アドレスの形式が正しくないため、CDDB サーバに送信できません。";
  return {};
}

Answer Send(const std::string& address, const RUNOXmcdEntry& entry, const std::string& category,
            const std::string& email, bool really, const RUNOCddbOptions& options) {
  // The transfer runs inside the Send called here, so this local flag outlives its use by the
  // lambda.
  const std::atomic<bool> never{false};
  return Send(address, entry, category, email, really, options,
              [&](const RUNOHttpRequest& request) { return RUNOHttpGet(request, options, never, [](void*) {}); });
}

Answer Send(const std::string& address, const RUNOXmcdEntry& entry, const std::string& category,
            const std::string& email, bool really, const RUNOCddbOptions& options,
            const std::function<RUNOHttpResult(const RUNOHttpRequest&)>& transfer) {
  // Has to come before the headers are built: category and email go into them as they are, and
  // Refusal is what rules out a line break in either.
  if (const std::string refusal = Refusal(entry, category, email); !refusal.empty())
    throw CComError(RUNO_E_FAIL, refusal);
  RUNOHttpRequest request;
  request.url = address;
  request.userAgent = RUNOMusicBrainz::UserAgent({});
  request.maxBytes = 64u << 10;
  request.headers = {"Category: " + category, "Discid: " + entry.toc.GetDiscIdText(),
                     "User-Email: " + email,  std::string("Submit-Mode: ") + (really ? "submit" : "test"),
                     "Charset: UTF-8",        "Content-Type: text/plain"};
  request.postBody = RUNOXmcdWriter::Write(entry, std::string("RUNO ") + RUNO_VERSION_TEXT);
  const RUNOHttpResult result = transfer(request);
  // The answer is the body's first line; a server may send a refusal with an HTTP error
  // status too, and its words are then the ones to show.
  const std::string first = result.body.substr(0, result.body.find('\n'));
  // Three digits, the first from 1 to 5, must end the line or be followed by a space or carriage
  // return: "200 OK" counts, "2000" does not. Passing this also guarantees stoi its digits and
  // first.back() a character.
  const bool hasCode = result.curlCode == 0 && first.size() >= 3 && first[0] >= '1' && first[0] <= '5' &&
                       first[1] >= '0' && first[1] <= '9' && first[2] >= '0' && first[2] <= '9' &&
                       (first.size() == 3 || first[3] == ' ' || first[3] == '\r');
  if (!hasCode) {
    RUNOThrowHttpError(result, options, "CDDB", address);
    // Reached when the call above returns without throwing, with a first line that holds no status
    // code.
    throw CComError(RUNO_E_CDDB_REPLY, "CDDB サーバの応答が正しくありません: " + RUNOCddbServerText(first));
  }
  Answer answer;
  answer.status = std::stoi(first.substr(0, 3));
  answer.text = RUNOCddbServerText(first.back() == '\r' ? first.substr(0, first.size() - 1) : first);
  return answer;
}

std::string AnswerMessage(const Answer& answer) {
  // Only 200 counts as accepted, so another 2xx code such as 201 gets the second wording.
  if (answer.Accepted()) return "CDDB サーバがディスク情報を受け付けました。\n(" + answer.text + ")";
  return "CDDB サーバがディスク情報を受け付けませんでした。\n(" + answer.text + ")";
}

}  // namespace RUNOCddbSubmission

// Uses the Send without a transfer of its own, so the exchange runs through RUNOHttpGet with this
// control's options and a stop flag that is never set.
RUNOCddbSubmission::Answer IRUNOCddbControl::SubmitEntry(const std::string& address, const RUNOXmcdEntry& entry,
                                                         const std::string& category, const std::string& email,
                                                         bool really) {
  return RUNOCddbSubmission::Send(address, entry, category, email, really, GetOptions());
}
