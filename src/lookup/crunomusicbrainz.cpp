/*
 * Asks the MusicBrainz web service about a disc and turns its JSON replies into candidate discs;
 * replies can be kept on disk by disc id. Lookup builds an address, sends it through Get and hands
 * the body to ParseReply, where MapRelease fills one candidate per fitting release. A search takes
 * two steps: Search yields incomplete candidates, and Release reads one in full by the release id
 * and medium position it carries. Get takes its turn through the shared RUNORequestSpacing and
 * works against m_deadline, so Lookup, Search and Release set that deadline before calling it.
 */
#include "lookup/crunomusicbrainz.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>

#include "catalogue/crunoreading.h"
#include "disc/ccomerror.h"
#include "disc/crunocddbtoc.h"
#include "disc/crunodiscid.h"
#include "io/crunoerrors.h"
#include "io/crunosafefile.h"
#include "lookup/crunocddbprotocol.h"
#include "lookup/crunombsearch.h"
#include "lookup/crunombsource.h"
#include "lookup/irunocddbcontrol.h"
#include "runoversion.h"

using nlohmann::json;

namespace {

// The credited artists' aliases come with "aliases": their readings are taken from them.
constexpr const char* kIncludes = "recordings+artist-credits+aliases+labels+release-groups+genres";

// Members read without exceptions: null when absent or of another type.
const json* Member(const json& object, const char* key) {
  // The pointer leads into the caller's parsed tree and is valid only while that tree lives. A
  // member present as JSON null is found, not absent; reading on through it comes back here with a
  // non-object and gives null, so the callers can chain look-ups without testing the type between
  // them.
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string Text(const json& object, const char* key) {
  const json* value = Member(object, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Missing members, text and fractions read as 0. Unsigned values are tested first and capped at
// 2^31, since a larger one could turn negative in a long long; negative integers pass as they are,
// so the callers clamp them.
long long Number(const json& object, const char* key) {
  const json* value = Member(object, key);
  if (!value) return 0;
  if (value->is_number_unsigned())
    return static_cast<long long>(std::min<std::uint64_t>(value->get<std::uint64_t>(), 1u << 31));
  if (value->is_number_integer()) return value->get<long long>();
  return 0;
}

const json* Array(const json& object, const char* key) {
  const json* value = Member(object, key);
  return value && value->is_array() ? value : nullptr;
}

// Joins the credited names with the phrases between them: "A" with the joinphrase " & " and then
// "B" give "A & B". A credit without its own name falls back on the artist's.
std::string ArtistCredit(const json& release) {
  std::string out;
  if (const json* credits = Array(release, "artist-credit"))
    for (const json& credit : *credits) {
      std::string name = Text(credit, "name");
      if (name.empty())
        if (const json* artist = Member(credit, "artist")) name = Text(*artist, "name");
      out += name + Text(credit, "joinphrase");
    }
  return out;
}

// The reading of one credited name: from the artist's Japanese primary alias or its sort
// name where they are written in kana, the sort name of a Latin name ("Beatles, The"), or
// the credited name itself when it is kana. These hold only where the credit names the
// artist by its own name (or an alias); a credit under another name is read only as
// written. Empty when the credit gives no reading.
std::string CreditReading(const json& credit) {
  const json* artist = Member(credit, "artist");
  std::string name = Text(credit, "name");
  if (name.empty() && artist) name = Text(*artist, "name");
  // True only when there is an artist, which is why the block under ownName may dereference the
  // pointer without testing it again.
  bool ownName = artist && Text(*artist, "name") == name;
  const json* aliases = artist ? Array(*artist, "aliases") : nullptr;
  if (aliases && !ownName)
    for (const json& alias : *aliases) ownName = ownName || Text(alias, "name") == name;
  if (ownName) {
    if (aliases)
      for (const json& alias : *aliases) {
        const json* primary = Member(alias, "primary");
        // An alias counts only with the locale "ja" and a boolean primary that is true; its sort
        // name is tried before its name. When neither is pure kana, the loop goes on to the next
        // alias.
        if (Text(alias, "locale") != "ja" || !primary || !primary->is_boolean() || !primary->get<bool>()) continue;
        if (const std::string sort = Text(alias, "sort-name"); RUNOReading::IsKanaOnly(sort))
          return RUNOReading::KanaReading(sort);
        if (const std::string aliasName = Text(alias, "name"); RUNOReading::IsKanaOnly(aliasName))
          return RUNOReading::KanaReading(aliasName);
      }
    const std::string sort = Text(*artist, "sort-name");
    if (RUNOReading::IsKanaOnly(sort)) return RUNOReading::KanaReading(sort);
    // Both texts must be free of Japanese. A kanji name with a Latin sort name is therefore not
    // read by its romanization: it falls through the tests below as well and ends with the empty
    // reading.
    if (!sort.empty() && !RUNOReading::HasJapanese(name) && !RUNOReading::HasJapanese(sort))
      return RUNOReading::Normalized(sort);
  }
  if (RUNOReading::IsKanaOnly(name)) return RUNOReading::KanaReading(name);
  // Reached by a Latin name credited differently from the artist's own, or one whose sort name was
  // of no use; the sort form is then derived from the credited text itself.
  if (!name.empty() && !RUNOReading::HasJapanese(name))
    return RUNOReading::LatinSortForm(RUNOReading::Normalized(name));
  return {};
}

// The reading of the whole artist credit, its join phrases as written; empty when a credited
// name has none (the reading is then derived from the credit's text).
std::string ArtistCreditReading(const json& release) {
  std::string out;
  const json* credits = Array(release, "artist-credit");
  if (!credits) return {};
  for (const json& credit : *credits) {
    const std::string reading = CreditReading(credit);
    // One name without a reading drops the whole result, so a half-read credit is never passed on
    // as if it were complete.
    if (reading.empty()) return {};
    out += reading + Text(credit, "joinphrase");
  }
  return out;
}

// Every label entry as "Name (CATALOG-NO)", in the reply's order, each once, joined by " / ".
std::string Label(const json& release) {
  const json* infos = Array(release, "label-info");
  if (!infos) return {};
  std::vector<std::string> entries;
  for (const json& info : *infos) {
    std::string name;
    if (const json* label = Member(info, "label")) name = Text(*label, "name");
    std::string number = Text(info, "catalog-number");
    // "[none]" is the service's mark for a release that has no catalogue number.
    std::string lower = number;
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    // Only the number is dropped, compared without regard to ASCII case: a label "X" with "[None]"
    // still gives the entry "X", while "[none]" without a label name gives no entry.
    if (lower == "[none]") number.clear();
    if (name.empty() && number.empty()) continue;
    const std::string entry = number.empty() ? name : name.empty() ? number : name + " (" + number + ")";
    // Duplicates are found on the finished text, so one label with two catalogue numbers keeps
    // both entries. The linear search also preserves the order of the reply.
    if (std::find(entries.begin(), entries.end(), entry) == entries.end()) entries.push_back(entry);
  }
  std::string out;
  for (const std::string& entry : entries) out += (out.empty() ? "" : " / ") + entry;
  return out;
}

// The first catalogue number of the release's labels; "[none]" is no number.
std::string CatalogNumber(const json& release) {
  if (const json* infos = Array(release, "label-info"))
    for (const json& info : *infos) {
      std::string number = Text(info, "catalog-number");
      std::string lower = number;
      for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
      if (!number.empty() && lower != "[none]") return number;
    }
  return {};
}

// The genre with the most votes, the release's and its group's counts added by name, among
// those the genre list knows (ties: the list's order); without any such, the most voted
// name as it is.
std::string Genre(const json& release) {
  std::vector<std::pair<std::string, long long>> votes;  // in the order first met
  auto collect = [&](const json& from) {
    if (const json* genres = Array(from, "genres"))
      for (const json& g : *genres) {
        const std::string name = Text(g, "name");
        if (name.empty()) continue;
        // A negative count is taken as 0, so an entry can't lower the sum its name has already
        // gathered from the release or the group.
        const long long count = std::max(Number(g, "count"), 0LL);
        auto it = std::find_if(votes.begin(), votes.end(), [&](const auto& v) { return v.first == name; });
        if (it == votes.end())
          votes.emplace_back(name, count);
        else
          it->second += count;
      }
  };
  collect(release);
  if (const json* group = Member(release, "release-group")) collect(*group);
  if (votes.empty()) return {};
  const CRUNOCddbList& list = CRUNOCddbList::Genres();
  auto listIndex = [&](const std::string& id) {
    for (std::size_t i = 0; i < list.m_entries.size(); ++i)
      if (list.m_entries[i].id == id) return static_cast<long long>(i);
    return -1LL;
  };
  std::string best;
  // Starting at -1 lets a known genre with 0 votes win over having none. With "rock" and "jazz" at
  // 3 votes each, the one earlier in the genre list is taken, whichever the reply names first.
  long long bestVotes = -1, bestIndex = 0;
  for (const auto& [name, count] : votes) {
    const std::string id = RUNOMusicBrainz::GenreId(name);
    const long long index = listIndex(id);
    // GenreId hands back the name itself when the list doesn't know it, so the index, not the
    // returned text, tells whether the genre is known.
    if (index < 0) continue;
    if (count > bestVotes || (count == bestVotes && index < bestIndex)) {
      best = id;
      bestVotes = count;
      bestIndex = index;
    }
  }
  if (!best.empty()) return best;
  // No voted name is in the list here. max_element returns the first of equal counts, so a tie
  // goes to the name met first, the release's before its group's.
  const auto most =
      std::max_element(votes.begin(), votes.end(), [](const auto& x, const auto& y) { return x.second < y.second; });
  return most->first;
}

bool MediumHasDisc(const json& medium, const std::string& discid) {
  if (const json* discs = Array(medium, "discs"))
    for (const json& d : *discs)
      if (Text(d, "id") == discid) return true;
  return false;
}

// The stated count comes before the number of listed tracks; 0 means that neither is known. The
// cap of 999 also bounds the track lists MapRelease sizes from this count when it has no TOC.
int MediumTrackCount(const json& medium) {
  const long long count = Number(medium, "track-count");
  if (count > 0) return static_cast<int>(std::min(count, 999LL));
  const json* tracks = Array(medium, "tracks");
  return tracks ? static_cast<int>(std::min<std::size_t>(tracks->size(), 999)) : 0;
}

// Builds a complete candidate from one release and the medium the caller chose; it doesn't check
// that the medium fits. The disc id and TOC are stored as passed in, whether the match is exact or
// fuzzy, and the track lists are sized by that TOC before the titles are filled in.
CRUNOCddbDiscPtr MapRelease(const json& release, const json& medium, bool exact, const std::string& discid,
                            const CRUNOCddbToc& toc) {
  auto disc = std::make_shared<CRUNOCddbDisc>();
  disc->m_source = CRUNOMbSource::kName;
  disc->m_match = exact ? RUNOLookupMatch::exact : RUNOLookupMatch::fuzzy;
  disc->m_strTitle = Text(release, "title");
  disc->m_strArtist = ArtistCredit(release);
  disc->m_strArtistReading = ArtistCreditReading(release);
  const std::string date = Text(release, "date");
  // Only a start of four digits gives a year: "1998-05-01" becomes "1998", while a shorter or
  // partly unknown date leaves the year unset. The size test must come first, as the digit test
  // reads four characters.
  if (date.size() >= 4 && std::all_of(date.begin(), date.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
    disc->m_strYear = date.substr(0, 4);
  disc->m_strLabel = Label(release);
  disc->m_strCountry = Text(release, "country");
  disc->m_strBarcode = Text(release, "barcode");
  disc->m_strMbReleaseId = Text(release, "id");
  disc->m_strCatalogNumber = CatalogNumber(release);
  if (const json* rep = Member(release, "text-representation"))
    disc->m_strLanguageId = RUNOMusicBrainz::LanguageId(Text(*rep, "language"));
  disc->m_strGenreId = Genre(release);
  disc->m_strDiscId = discid;
  disc->m_strToc = toc.Text();
  disc->m_nTrackCount = MediumTrackCount(medium);
  // Position, count and medium title are set only for releases of several media. Release passes
  // the position on to ParseRelease to find the same medium again.
  if (const json* media = Array(release, "media"); media && media->size() > 1) {
    disc->m_nMediumCount = static_cast<int>(std::min<std::size_t>(media->size(), 999));
    disc->m_nMediumPosition = static_cast<int>(std::clamp(Number(medium, "position"), 0LL, 999LL));
    disc->m_strMediumTitle = Text(medium, "title");
  }
  // The titles go by the TOC's tracks: track n of the medium is track n of the disc. A disc
  // known without its TOC (found by a search) takes the medium's tracks.
  const int trackCount = toc.GetTrackCount() > 0 ? toc.GetTrackCount() : disc->m_nTrackCount;
  disc->m_trackTitles.resize(static_cast<std::size_t>(trackCount));
  disc->m_trackLengths.resize(disc->m_trackTitles.size());
  if (const json* tracks = Array(medium, "tracks")) {
    std::size_t i = 0;
    for (const json& track : *tracks) {
      // The lists keep the size set above. A medium of 14 tracks on a disc of 12 loses its last
      // two titles, and one of 10 leaves the last two blank.
      if (i >= disc->m_trackTitles.size()) break;
      std::string title = Text(track, "title");
      if (title.empty())
        if (const json* recording = Member(track, "recording")) title = Text(*recording, "title");
      disc->m_trackTitles[i] = title;
      const long long length = Number(track, "length");
      // The bound of 2^31 keeps the value within 32 unsigned bits; a missing or negative length is
      // stored as 0.
      disc->m_trackLengths[i] = length > 0 ? static_cast<std::uint32_t>(std::min(length, 1LL << 31)) : 0;
      ++i;
    }
  }
  disc->m_bComplete = true;
  return disc;
}

// Makes the missing folders one level at a time: "/a/b" creates "/a", then "/a/b". The search
// starts at 1 so that a leading slash doesn't yield an empty first part. An existing entry is
// accepted only if it is a folder, so a plain file in the way makes this fail; new folders are
// open to the owner alone.
bool MakeFolders(const std::string& path) {
  for (std::size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
    const std::string part = path.substr(0, slash);
    struct stat st;
    if (::mkdir(part.c_str(), 0700) != 0 && !(errno == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
      return false;
    if (slash == std::string::npos) return true;
  }
}

}  // namespace

namespace RUNOMusicBrainz {

CRUNOCddbToc AudioToc(const CRUNOCddbToc& toc, int dataTracks) { return RUNODiscId::AudioToc(toc, dataTracks); }

std::string DiscId(const CRUNOCddbToc& toc, int dataTracks) { return RUNODiscId::MusicBrainz(toc, dataTracks); }

// The length is that of a 20-byte SHA-1 hash in Base64. The set has no '/', and CRUNOMbCache
// relies on this when it builds a file name from the id.
bool IsValidDiscId(std::string_view id) {
  if (id.size() != 28) return false;
  for (char c : id)
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
          c == '-'))
      return false;
  return true;
}

// For tracks 1 to 3 with the lead-out at 60000 and offsets 150, 20000 and 40000 the text is
// "1+3+60000+150+20000+40000". The last number is first + count - 1, so a disc that doesn't start
// at track 1 is numbered rightly. The plus signs go into the address as they are.
std::string TocParameter(const CRUNOCddbToc& toc) {
  std::string text = std::to_string(toc.GetFirstTrack()) + "+" +
                     std::to_string(toc.GetFirstTrack() + toc.GetTrackCount() - 1) + "+" +
                     std::to_string(toc.GetLeadout());
  for (std::uint32_t offset : toc.GetOffsets()) text += "+" + std::to_string(offset);
  return text;
}

namespace {
std::string Base(const std::string& server) {
  std::string base = server;
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/ws/2/discid/";
}
}  // namespace

std::string DiscIdUrl(const std::string& server, const std::string& discid) {
  return Base(server) + RUNOCddbEscape(discid) + "?cdstubs=no&inc=" + kIncludes + "&fmt=json";
}

std::string FuzzyUrl(const std::string& server, const CRUNOCddbToc& toc) {
  // The "-" stands where DiscIdUrl puts the disc id, so the service has only the toc parameter to
  // go by.
  return Base(server) + "-?toc=" + TocParameter(toc) + "&cdstubs=no&inc=" + kIncludes + "&fmt=json";
}

std::string UserAgent(const std::string& contact) {
  std::string agent = std::string("RUNO/") + RUNO_VERSION_TEXT;
  if (!contact.empty()) agent += " ( " + contact + " )";
  return agent;
}

// Some languages have two three-letter codes, so "deu" and "ger" both give "de". The comparison is
// exact: codes in capitals are not found.
std::string LanguageId(std::string_view code) {
  static constexpr std::pair<std::string_view, std::string_view> kMap[] = {
      {"jpn", "ja"}, {"eng", "en"}, {"deu", "de"}, {"ger", "de"}, {"fra", "fr"}, {"fre", "fr"},
      {"ita", "it"}, {"spa", "es"}, {"por", "pt"}, {"nld", "nl"}, {"dut", "nl"}, {"swe", "sv"},
      {"rus", "ru"}, {"kor", "ko"}, {"zho", "zh"}, {"chi", "zh"}, {"lat", "la"}};
  for (const auto& [from, to] : kMap)
    if (from == code) return std::string(to);
  return {};
}

// The id is compared with the name in ASCII lower case, the list's display name exactly as given.
// An unknown name comes back with its capitals kept.
std::string GenreId(std::string_view name) {
  const CRUNOCddbList& list = CRUNOCddbList::Genres();
  std::string lower(name);
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  for (const CRUNOCddbList::Entry& entry : list.m_entries)
    if (entry.id == lower || entry.name == name) return entry.id;
  return std::string(name);
}

std::optional<std::vector<CRUNOCddbDiscPtr>> ParseReply(std::string_view text, const std::string& discid,
                                                        const CRUNOCddbToc& toc) {
  // The last argument turns exceptions off: bad JSON comes back as a discarded value, which is
  // tested before anything is read from it.
  const json reply = json::parse(text.begin(), text.end(), nullptr, false);
  if (reply.is_discarded() || !reply.is_object()) return std::nullopt;
  const json* releases = Array(reply, "releases");
  if (!releases) {
    // A fuzzy look-up that found nothing may leave the list out, and a disc id known only
    // as a CD stub answers with the stub (its id, title, artist and tracks, no releases):
    // neither is a release of the disc.
    if (Member(reply, "release-count") || !Text(reply, "id").empty()) return std::vector<CRUNOCddbDiscPtr>();
    return std::nullopt;
  }
  // A disc reply carries the disc's own id; a fuzzy one lists releases only.
  const bool exact = !Text(reply, "id").empty();
  std::vector<CRUNOCddbDiscPtr> discs;
  for (const json& release : *releases) {
    const json* media = Array(release, "media");
    if (!media) continue;
    const json* chosen = nullptr;
    for (const json& medium : *media) {
      // The first fitting medium is taken, so a release gives at most one candidate. A release
      // where none fits is left out, and the list can be empty although the reply names releases.
      if (exact ? MediumHasDisc(medium, discid) : MediumTrackCount(medium) == toc.GetTrackCount()) {
        chosen = &medium;
        break;
      }
    }
    if (!chosen) continue;
    discs.push_back(MapRelease(release, *chosen, exact, discid, toc));
  }
  return discs;
}

std::optional<CRUNOCddbDiscPtr> ParseRelease(std::string_view text, const CRUNOCddbToc& toc, int mediumPosition,
                                             int dataTracks) {
  const json release = json::parse(text.begin(), text.end(), nullptr, false);
  if (release.is_discarded() || !release.is_object() || Text(release, "id").empty()) return std::nullopt;
  const json* media = Array(release, "media");
  if (!media || media->empty()) return CRUNOCddbDiscPtr();
  // Matching goes by the audio tracks alone; an empty TOC stays empty, and then neither the disc
  // id nor the track count can choose a medium.
  const CRUNOCddbToc audio = toc.GetTrackCount() > 0 ? AudioToc(toc, dataTracks) : CRUNOCddbToc();
  const std::string discid = audio.GetTrackCount() > 0 ? DiscId(audio) : std::string();
  // The medium of the disc's id, else the one chosen, else the one of the disc's track
  // count, else the only one.
  const json* chosen = nullptr;
  bool exact = false;
  // The disc id outranks the chosen position: if position 2 was picked but medium 1 lists this
  // disc's id, medium 1 is taken and the match is exact. The steps below leave it fuzzy.
  if (!discid.empty())
    for (const json& medium : *media)
      if (MediumHasDisc(medium, discid)) {
        chosen = &medium;
        exact = true;
        break;
      }
  if (!chosen && mediumPosition > 0)
    for (const json& medium : *media)
      if (Number(medium, "position") == mediumPosition) chosen = &medium;
  if (!chosen && audio.GetTrackCount() > 0)
    for (const json& medium : *media)
      if (MediumTrackCount(medium) == audio.GetTrackCount()) {
        chosen = &medium;
        break;
      }
  if (!chosen && media->size() == 1) chosen = &media->front();
  if (!chosen) return CRUNOCddbDiscPtr();
  CRUNOCddbDiscPtr disc = MapRelease(release, *chosen, exact, discid, audio);
  // MapRelease worked on the audio part. With 11 audio tracks and one data track it fills 11
  // titles, and the resize adds a blank twelfth, so the lists agree with the TOC of the whole
  // disc.
  if (toc.GetTrackCount() > 0) {
    disc->m_strToc = toc.Text();
    disc->m_trackTitles.resize(static_cast<std::size_t>(toc.GetTrackCount()));
    disc->m_trackLengths.resize(disc->m_trackTitles.size());
  }
  return disc;
}

}  // namespace RUNOMusicBrainz

// Unlike the disc look-up's ParseReply, this gives one candidate per fitting medium, so a set of
// two CDs can appear twice with different positions. A reply without "count" is not a search reply
// and gives none; one with "count" but no list of releases gives an empty list.
std::optional<std::vector<CRUNOCddbDiscPtr>> RUNOMusicBrainzSearch::ParseReply(std::string_view text,
                                                                               const RUNOLookupSearch& search,
                                                                               const CRUNOCddbToc& toc) {
  const json reply = json::parse(text.begin(), text.end(), nullptr, false);
  if (reply.is_discarded() || !reply.is_object() || !Member(reply, "count")) return std::nullopt;
  const json* releases = Array(reply, "releases");
  if (!releases) return std::vector<CRUNOCddbDiscPtr>();
  std::vector<CRUNOCddbDiscPtr> discs;
  for (const json& release : *releases) {
    if (Text(release, "id").empty()) continue;
    const json* media = Array(release, "media");
    if (!media) continue;
    const int mediumCount = static_cast<int>(std::min<std::size_t>(media->size(), 999));
    int position = 0;
    for (const json& medium : *media) {
      // Counted before the filters below, so skipped media keep their place: a CD after a DVD has
      // position 2.
      ++position;
      const std::string format = Text(medium, "format");
      // A search reply names the medium's format; only CDs of some kind are discs here.
      if (!format.empty() && format.find("CD") == std::string::npos) continue;
      // The count may be left out of a medium; a release of one medium has its own.
      int tracks = MediumTrackCount(medium);
      if (tracks == 0 && mediumCount == 1)
        tracks = static_cast<int>(std::clamp(Number(release, "track-count"), 0LL, 999LL));
      // Only a known count that differs from the TOC's rules a medium out; one whose count is
      // still 0 stays a candidate.
      if (toc.GetTrackCount() > 0 && tracks > 0 && tracks != toc.GetTrackCount()) continue;
      auto disc = std::make_shared<CRUNOCddbDisc>();
      disc->m_source = CRUNOMbSource::kName;
      disc->m_match = search.barcode.empty() ? RUNOLookupMatch::fuzzy : RUNOLookupMatch::exact;
      disc->m_bByBarcode = !search.barcode.empty();
      disc->m_strTitle = Text(release, "title");
      disc->m_strArtist = ArtistCredit(release);
      disc->m_strArtistReading = ArtistCreditReading(release);
      const std::string date = Text(release, "date");
      if (date.size() >= 4 && std::all_of(date.begin(), date.begin() + 4, [](char c) { return c >= '0' && c <= '9'; }))
        disc->m_strYear = date.substr(0, 4);
      disc->m_strLabel = Label(release);
      disc->m_strCatalogNumber = CatalogNumber(release);
      disc->m_strCountry = Text(release, "country");
      disc->m_strBarcode = Text(release, "barcode");
      disc->m_strMbReleaseId = Text(release, "id");
      disc->m_nTrackCount = tracks;
      if (mediumCount > 1) {
        disc->m_nMediumCount = mediumCount;
        const long long own = Number(medium, "position");
        // The medium's own position goes first, and the counted one fills in when the reply leaves
        // it out.
        disc->m_nMediumPosition = own > 0 ? static_cast<int>(std::min(own, 999LL)) : position;
        disc->m_strMediumTitle = Text(medium, "title");
      }
      if (toc.GetTrackCount() > 0) disc->m_strToc = toc.Text();
      // Track titles, lengths and the genre are not filled in here. The release id and medium
      // position stored above are what Release needs to fetch them.
      disc->m_bComplete = false;
      discs.push_back(std::move(disc));
    }
  }
  return discs;
}

// A function's static is initialized once even when several threads arrive together, so the
// clients that use it share one mutex and one last request time.
RUNORequestSpacing& RUNORequestSpacing::Process() {
  static RUNORequestSpacing spacing;
  return spacing;
}

void CRUNOMusicBrainzClient::Progress(const std::string& text) {
  if (m_progress) m_progress(text);
}

// Sleeps on the client's clock and throws when WaitUntil returns false, which is taken as a
// cancel. Without a cancel flag a constant false one stands in, so the clock gets a flag in both
// cases.
void CRUNOMusicBrainzClient::Wait(std::chrono::steady_clock::time_point until) {
  static const std::atomic<bool> never{false};
  IRUNOClock& clock = m_pClock ? *m_pClock : RUNOSteadyClock();
  if (!clock.WaitUntil(until, m_pCancel ? *m_pCancel : never))
    throw CComError(RUNO_E_ABORT, "MusicBrainz サーバとの通信が取り消されました。");
}

void CRUNOMusicBrainzClient::CountDown(int seconds) {
  IRUNOClock& clock = m_pClock ? *m_pClock : RUNOSteadyClock();
  // The end is fixed once and caps each step, so delays in waking or reporting don't add up. For 3
  // seconds the texts show 3, 2 and 1.
  const auto end = clock.Now() + std::chrono::seconds(seconds);
  // One text for every back-off, so the summary names the wait once.
  if (m_note) m_note("MusicBrainz: サーバが混み合っていたため、待ってから問い合わせ直しました。");
  for (int left = seconds; left > 0; --left) {
    Progress("MusicBrainz サーバが混み合っています。" + std::to_string(left) + " 秒後にもう一度問い合わせます…");
    Wait(std::min(end, clock.Now() + std::chrono::seconds(1)));
  }
}

namespace {

// Used when the look-up's time has run out. A back-off that would not fit into that time ends in
// ThrowBusy instead, which names the 503 as the cause.
[[noreturn]] void ThrowPastDeadline() {
  throw CComError(RUNO_E_CDDB_TIMEOUT,
                  "MusicBrainz サーバが時間内に応答しませんでした。しばらくしてからもう一度取得してください。");
}

[[noreturn]] void ThrowBusy() {
  throw CComError(RUNO_E_CDDB_SERVER,
                  "MusicBrainz サーバが混み合っていて応答しません (HTTP 503)。時間をおいてもう一度試してください。");
}

}  // namespace

// Sends the request, repeating it only after a 503; other results, transport errors included, go
// back to the caller to judge. Each attempt takes a new turn in the spacing. The deadline must
// have been set before the call.
RUNOHttpResult CRUNOMusicBrainzClient::Get(const std::string& url) {
  IRUNOClock& clock = m_pClock ? *m_pClock : RUNOSteadyClock();
  RUNORequestSpacing& spacing = m_pSpacing ? *m_pSpacing : RUNORequestSpacing::Process();
  RUNOHttpRequest request{url, m_strUserAgent, "application/json", RUNOMusicBrainz::kMaxReplyBytes};
  int backoff = 1;
  for (;;) {
    std::chrono::steady_clock::time_point at;
    {
      // One request a second: the next one waits for the second after the last to pass.
      std::unique_lock<std::mutex> lock(spacing.mutex);
      const auto now = clock.Now();
      // With the last request at 10.0 s and now at 10.3 s, this one goes at 11.0 s. The flag is
      // needed because the time in last means nothing before the first request.
      at = spacing.any && now < spacing.last + std::chrono::seconds(1) ? spacing.last + std::chrono::seconds(1) : now;
      spacing.any = true;
      // The turn is booked before the wait and the lock released right after. A second thread
      // asking meanwhile sees 11.0 s and books 12.0 s, and neither holds the mutex while it sleeps
      // or fetches.
      spacing.last = at;
      lock.unlock();
      if (at >= m_deadline) ThrowPastDeadline();
      if (at > now) {
        Progress("MusicBrainz: 前の問い合わせから 1 秒待っています…");
        Wait(at);
      }
    }
    // The request gets what is left of the look-up's time.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - clock.Now()).count();
    // Read again after the wait for the turn, which used up part of the time. A rest under one
    // millisecond is cut to 0 and counts as past the deadline.
    if (left <= 0) ThrowPastDeadline();
    request.timeoutMs = static_cast<long>(std::min<long long>(left, 1LL << 30));
    Progress("MusicBrainz に問い合わせています…");
    RUNOHttpResult result = m_fetch(request);
    if (result.curlCode != 0 || result.httpCode != 503) return result;
    // The waits run 1, 2, 4, 8, 16 and 32 seconds; the value is then 64, so a seventh 503 ends the
    // request. It doubles after a Retry-After too, which bounds the attempts whatever the service
    // asks for.
    if (backoff > RUNOMusicBrainz::kMaxBackoffSeconds) ThrowBusy();
    // The service's own Retry-After, when it gives one; asked for longer than the client
    // waits, it is given up at once.
    const long wait = result.retryAfter >= 0 ? std::max(result.retryAfter, 1L) : backoff;
    // The limit is tested first, so an enormous Retry-After is refused before it is added to the
    // clock's time. A Retry-After of 0 has already been raised to 1 second.
    if (wait > RUNOMusicBrainz::kMaxBackoffSeconds || clock.Now() + std::chrono::seconds(wait) >= m_deadline)
      ThrowBusy();
    CountDown(static_cast<int>(wait));
    backoff *= 2;
  }
}

std::vector<CRUNOCddbDiscPtr> CRUNOMusicBrainzClient::Lookup(const CRUNOCddbToc& disc, std::string* usedReply,
                                                             int dataTracks) {
  const CRUNOCddbToc toc = RUNOMusicBrainz::AudioToc(disc, dataTracks);
  // The data tracks are already cut off, so DiscId is called with its default of 0.
  const std::string discid = RUNOMusicBrainz::DiscId(toc);
  if (discid.empty()) return {};
  IRUNOClock& clock = m_pClock ? *m_pClock : RUNOSteadyClock();
  // Set once, before the loop, so that both requests and their back-offs draw on the same time. A
  // limit of 0 or less becomes 1 ms.
  m_deadline = clock.Now() + std::chrono::milliseconds(std::max(m_options.lookupDeadlineMs, 1L));
  for (const bool fuzzy : {false, true}) {
    const std::string url =
        fuzzy ? RUNOMusicBrainz::FuzzyUrl(m_strServer, toc) : RUNOMusicBrainz::DiscIdUrl(m_strServer, discid);
    RUNOHttpResult result = Get(url);
    if (result.curlCode == 0 && result.httpCode == 404) continue;  // unknown disc id: try the TOC
    RUNOThrowHttpError(result, m_options, "MusicBrainz", url);
    auto discs = RUNOMusicBrainz::ParseReply(result.body, discid, toc);
    if (!discs) throw CComError(RUNO_E_CDDB_REPLY, "MusicBrainz サーバの応答が正しくありません。");
    // An exact reply with no fitting release leads on to the TOC look-up just as a 404 does; after
    // the fuzzy request the loop ends and the result is empty.
    if (discs->empty()) continue;
    // The record keeps every track of the disc, the data track's title blank.
    for (const CRUNOCddbDiscPtr& d : *discs) {
      d->m_strToc = disc.Text();
      d->m_trackTitles.resize(static_cast<std::size_t>(disc.GetTrackCount()));
      d->m_trackLengths.resize(d->m_trackTitles.size());
    }
    // The body may be moved out because the candidates hold their own copies of its texts. It is
    // handed over only when candidates were found, so the caller's string stays untouched
    // otherwise.
    if (usedReply) *usedReply = std::move(result.body);
    return std::move(*discs);
  }
  return {};
}

void CRUNOMusicBrainzClient::StartDeadline() {
  IRUNOClock& clock = m_pClock ? *m_pClock : RUNOSteadyClock();
  m_deadline = clock.Now() + std::chrono::milliseconds(std::max(m_options.lookupDeadlineMs, 1L));
}

std::vector<CRUNOCddbDiscPtr> CRUNOMusicBrainzClient::Search(const RUNOLookupSearch& search, const CRUNOCddbToc& toc) {
  if (search.Empty()) return {};
  StartDeadline();
  const std::string url = RUNOMusicBrainzSearch::SearchUrl(m_strServer, search);
  RUNOHttpResult result = Get(url);
  RUNOThrowHttpError(result, m_options, "MusicBrainz", url);
  auto discs = RUNOMusicBrainzSearch::ParseReply(result.body, search, toc);
  if (!discs) throw CComError(RUNO_E_CDDB_REPLY, "MusicBrainz サーバの応答が正しくありません。");
  return std::move(*discs);
}

CRUNOCddbDiscPtr CRUNOMusicBrainzClient::Release(const CRUNOCddbDisc& candidate, const CRUNOCddbToc& toc,
                                                 int dataTracks) {
  const std::string url = RUNOMusicBrainzSearch::ReleaseUrl(m_strServer, candidate.m_strMbReleaseId);
  // The address is built from the candidate's release id; an empty one is refused here, before a
  // request is spent on it.
  if (url.empty()) throw CComError(RUNO_E_CDDB_REPLY, "MusicBrainz のリリース ID が正しくありません。");
  StartDeadline();
  RUNOHttpResult result = Get(url);
  RUNOThrowHttpError(result, m_options, "MusicBrainz", url);
  auto disc = RUNOMusicBrainz::ParseRelease(result.body, toc, candidate.m_nMediumPosition, dataTracks);
  if (!disc) throw CComError(RUNO_E_CDDB_REPLY, "MusicBrainz サーバの応答が正しくありません。");
  // Here the reply was a proper release, but no medium in it could be matched to the disc; the
  // test above covers a reply that is no release at all.
  if (!*disc)
    throw CComError(RUNO_E_CDDB_REPLY,
                    "MusicBrainz のリリース「" + candidate.m_strTitle + "」にこのディスクの面がありません。");
  // A barcode search found the release itself: the disc is the release's, not a close match.
  if (candidate.m_match == RUNOLookupMatch::exact) (*disc)->m_match = RUNOLookupMatch::exact;
  return *disc;
}

std::optional<std::string> CRUNOMbCache::Read(const std::string& discid) const {
  if (m_strFolder.empty() || !RUNOMusicBrainz::IsValidDiscId(discid)) return std::nullopt;
  std::ifstream in(m_strFolder + "/" + discid + ".json", std::ios::binary);
  if (!in) return std::nullopt;
  // One byte more than the limit is read to tell a full file from an oversized one: 8388608 bytes
  // are accepted, while 8388609 fill the buffer and give none. gcount cuts the buffer back to what
  // was read.
  std::string bytes(RUNOMusicBrainz::kMaxReplyBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > RUNOMusicBrainz::kMaxReplyBytes) return std::nullopt;
  return bytes;
}

bool CRUNOMbCache::Store(const std::string& discid, const std::string& reply) const {
  // The id is checked before the folders are made, so a refused id leaves nothing on the disk. The
  // file name must be formed as in Read, or stored replies would not be found again.
  if (m_strFolder.empty() || !RUNOMusicBrainz::IsValidDiscId(discid) || !MakeFolders(m_strFolder)) return false;
  return RUNOWriteFileSafely(m_strFolder + "/" + discid + ".json", reply);
}
