/*
 * Turns a catalogue disc and its table of contents into the xmcd text of a CDDB entry, and reads
 * the revision number back out of such text. FromDisc gathers the texts into a RUNOXmcdEntry,
 * Refusal tests that entry, and Write prints it through ValueLines, which escapes each value
 * before cutting it into lines. Write does not call Refusal, so a caller that wants the check
 * makes it first. The functions share no state; the entry carries everything between them.
 */
#include "lookup/crunoxmcdwriter.h"

#include <cstdlib>

#include "catalogue/crunodisc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunotrack.h"
#include "io/crunocodec.h"
#include "lookup/crunocddbdisc.h"

namespace {

// The length of the piece of escaped text at `i` that must stay on one line: an escape pair,
// or one UTF-8 character with its continuation bytes.
std::size_t UnitLength(std::string_view text, std::size_t i) {
  // An escape pair counts as two bytes whatever follows the backslash. A backslash that ends the
  // text falls through and counts as one byte.
  if (text[i] == '\\' && i + 1 < text.size()) return 2;
  const auto lead = static_cast<unsigned char>(text[i]);
  std::size_t n = 1;
  if (lead >= 0xF0)
    n = 4;
  else if (lead >= 0xE0)
    n = 3;
  else if (lead >= 0xC0)
    n = 2;
  // A sequence cut short keeps only the continuation bytes that are there.
  std::size_t length = 1;
  // The lead byte promises a length and this loop verifies it: E3 81 82 gives 3, while E3 followed
  // by "A" gives 1. The result is at least 1, so a caller stepping by it moves forward even
  // through malformed text.
  while (length < n && i + length < text.size() && (static_cast<unsigned char>(text[i + length]) & 0xC0) == 0x80)
    ++length;
  return length;
}

bool IsDigits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

std::string Utf8(std::string_view cp932) { return RUNOCodec::Cp932ToUtf8(cp932); }

// The genre as CDDB names it: the id of a listed name ("ロック" is "rock"), nothing for the
// unknown genre, any other text as it is.
std::string CddbGenre(const std::string& name) {
  // The name must be UTF-8 by now, since it is compared with the list's names and ids byte for
  // byte.
  if (name.empty() || name == kRUNOCddbUnknown) return {};
  for (const CRUNOCddbList::Entry& entry : CRUNOCddbList::Genres().m_entries)
    if (entry.name == name || entry.id == name) return entry.id == "unknown" ? std::string() : entry.id;
  return name;
}

}  // namespace

namespace RUNOXmcdWriter {

std::string Escape(std::string_view value) {
  std::string out;
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // The backslash has to be doubled, or a typed backslash followed by "n" would read back as a
    // line break.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\n";
      // Skips the LF of a CR LF pair, so that the pair yields one \n and not two.
      if (i + 1 < value.size() && value[i + 1] == '\n') ++i;
    } else {
      out += c;
    }
  }
  return out;
}

std::string ValueLines(std::string_view key, std::string_view value) {
  // Escaping comes before cutting because the limit counts the bytes written. A tab, for instance,
  // takes two.
  const std::string escaped = Escape(value);
  const std::string head = std::string(key) + "=";
  // For "EXTD" the head is 5 bytes and the room 250, so 300 plain characters make one line of 250
  // and one of 50; the first is 5 + 250 + 1 = 256 bytes. The key must be short enough to leave
  // room for a whole unit.
  const std::size_t room = kMaxLineBytes - head.size() - 1;  // the line end takes one byte
  std::string out;
  std::size_t i = 0;
  // The body runs once before the test, so an empty value still gives its "KEY=" line.
  do {
    std::size_t end = i;
    while (end < escaped.size()) {
      const std::size_t unit = UnitLength(escaped, end);
      // A unit that does not fit whole is left for the next line.
      if (end + unit - i > room) break;
      end += unit;
    }
    out += head;
    out.append(escaped, i, end - i);
    out += '\n';
    i = end;
  } while (i < escaped.size());
  return out;
}

std::string Write(const RUNOXmcdEntry& entry, const std::string& client) {
  std::string out = "# xmcd\n#\n# Track frame offsets:\n";
  for (std::uint32_t offset : entry.toc.GetOffsets()) out += "#\t" + std::to_string(offset) + "\n";
  out += "#\n# Disc length: " + std::to_string(entry.toc.GetSeconds()) + " seconds\n#\n";
  out += "# Revision: " + std::to_string(entry.revision) + "\n";
  out += "# Submitted via: " + client + "\n#\n";
  out += ValueLines("DISCID", entry.toc.GetDiscIdText());
  out += ValueLines("DTITLE", entry.artist + " / " + entry.title);
  out += ValueLines("DYEAR", entry.year);
  out += ValueLines("DGENRE", entry.genre);
  const int tracks = entry.toc.GetTrackCount();
  // A track past the end of the list gives an empty text, so a short or empty list still gets one
  // line per track of the table of contents.
  auto at = [](const std::vector<std::string>& list, int n) {
    return n < static_cast<int>(list.size()) ? std::string_view(list[static_cast<std::size_t>(n)]) : std::string_view();
  };
  for (int n = 0; n < tracks; ++n) out += ValueLines("TTITLE" + std::to_string(n), at(entry.trackTitles, n));
  out += ValueLines("EXTD", entry.extended);
  for (int n = 0; n < tracks; ++n) out += ValueLines("EXTT" + std::to_string(n), at(entry.trackExtended, n));
  out += "PLAYORDER=\n";
  return out;
}

int ReadRevision(std::string_view entry) {
  constexpr std::string_view kHead = "# Revision:";
  for (std::size_t start = 0; start < entry.size();) {
    std::size_t end = entry.find('\n', start);
    if (end == std::string_view::npos) end = entry.size();
    std::string_view line = entry.substr(start, end - start);
    if (line.substr(0, kHead.size()) == kHead) {
      line.remove_prefix(kHead.size());
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
      // At most six digits are accepted, which keeps atoi within int. The first revision line
      // decides: "# Revision: 3" gives 3, and one with no number or a sign gives -1 without
      // looking further.
      if (IsDigits(line) && line.size() <= 6) return std::atoi(std::string(line).c_str());
      return -1;
    }
    start = end + 1;
  }
  return -1;
}

// Leaves trackExtended empty, which Write turns into empty EXTT lines.
RUNOXmcdEntry FromDisc(const CRUNODisc& disc, const CRUNOCddbToc& toc, int revision) {
  RUNOXmcdEntry entry;
  entry.toc = toc;
  entry.revision = revision;
  // Artist, title, year, notes and track titles exactly as the user has them, beyond code
  // page 932 too.
  entry.artist = RUNOExact::Text(disc, CRUNODisc::kArtist);
  entry.title = RUNOExact::Text(disc, CRUNODisc::kTitle);
  const std::string year = RUNOExact::Text(disc, CRUNODisc::kYear);
  // DYEAR holds a four-digit year or nothing.
  if (year.size() == 4 && IsDigits(year)) entry.year = year;
  entry.genre = CddbGenre(Utf8(disc.TextView(CRUNODisc::kGenre)));
  entry.extended = RUNOExact::Text(disc, CRUNODisc::kNotes);
  for (auto pos = disc.GetFirstTrackPosition(); pos;)
    entry.trackTitles.push_back(RUNOExact::Text(*disc.GetNext(pos), CRUNOTrack::kTitle));
  return entry;
}

// Reports only the first reason found, in the order of the tests below.
std::string Refusal(const RUNOXmcdEntry& entry) {
  const std::string tail = "ため、CDDB サーバに送信できません。";
  if (entry.artist.empty()) return "ディスクのアーティスト名が空の" + tail;
  if (entry.title.empty()) return "ディスクのタイトルが空の" + tail;
  const int tracks = entry.toc.GetTrackCount();
  if (static_cast<int>(entry.trackTitles.size()) != tracks)
    return "トラックの数 (" + std::to_string(entry.trackTitles.size()) + ") が目次 (TOC) のトラック数 (" +
           std::to_string(tracks) + ") と違う" + tail;
  // The count test above makes this indexing valid.
  for (int n = 0; n < tracks; ++n) {
    const std::string& title = entry.trackTitles[static_cast<std::size_t>(n)];
    // "Track 7" and "Track 07" are refused; "Track " alone and "Track One" pass.
    if (title.size() > 6 && title.compare(0, 6, "Track ") == 0 && IsDigits(std::string_view(title).substr(6)))
      return "トラック " + std::to_string(n + 1) + " のタイトルが「" + title + "」のままの" + tail;
  }
  return {};
}

}  // namespace RUNOXmcdWriter
