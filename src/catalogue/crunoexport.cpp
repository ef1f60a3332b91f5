#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocoverstore.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodiscfields.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunoreports.h"
#include "catalogue/crunoreportwalk.h"
#include "catalogue/crunoshownorder.h"
#include "io/crunocodec.h"
#include "io/crunoerrors.h"
#include "io/crunosafefile.h"

namespace {

// Bytes gathered before one write to the file: large enough that the system calls cost
// nothing next to the conversion.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// The report's bytes on their way into a safe file: gathered in one buffer and written out
// in large chunks, so a report of any size needs little memory. Catalogue texts are converted
// from CP932 to UTF-8 straight into the buffer.
class CReportWriter final {
 public:
  explicit CReportWriter(const std::string& path) : m_file(path), m_buffer(kChunk * 2) {}

  // Room for `n` more bytes; returns where they go. Advance by what was written.
  char* Reserve(std::size_t n) {
    if (m_nUsed + n > m_buffer.size()) {
      Flush();
      if (n > m_buffer.size()) m_buffer.resize(n);
    }
    return m_buffer.data() + m_nUsed;
  }
  void Advance(char* end) {
    m_nUsed = static_cast<std::size_t>(end - m_buffer.data());
    if (m_nUsed >= kChunk) Flush();
  }

  void Raw(std::string_view bytes) {
    char* o = Reserve(bytes.size());
    std::memcpy(o, bytes.data(), bytes.size());
    Advance(o + bytes.size());
  }
  void Char(char c) {
    char* o = Reserve(1);
    *o = c;
    Advance(o + 1);
  }
  void Number(std::uint64_t value) {
    char* o = Reserve(24);
    Advance(std::to_chars(o, o + 24, value).ptr);
  }
  // A count as the window shows it, the digits in groups of three ("100,000").
  void Count(std::uint64_t value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    char* o = Reserve(length + length / 3);
    for (std::size_t i = 0; i < length; ++i) {
      if (i && (length - i) % 3 == 0) *o++ = ',';
      *o++ = digits[i];
    }
    Advance(o);
  }

  // CP932 text as UTF-8 at `o`, which has room for three bytes per input byte. A byte that
  // is no character becomes U+FFFD, as everywhere else in the program.
  static char* Convert(char* o, std::string_view cp932) {
    const auto* in = reinterpret_cast<const unsigned char*>(cp932.data());
    std::size_t left = cp932.size();
    while (left) {
      std::size_t written = 0;
      bool invalid = false;
      const std::size_t used =
          RUNOCodec::Cp932ToUtf8Some(in, left, reinterpret_cast<unsigned char*>(o), left * 3, written, invalid);
      o += written;
      in += used;
      left -= used;
      if (left) {
        std::memcpy(o, "\xEF\xBF\xBD", 3);
        o += 3;
        ++in;
        --left;
      }
    }
    return o;
  }

  void Finish() {
    Flush();
    m_file.Commit();
  }

 private:
  void Flush() {
    const char* p = m_buffer.data();
    std::size_t left = m_nUsed;
    while (left) {
      const ssize_t n = ::write(m_file.Descriptor(), p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        CRUNOFileError::Throw(errno, m_file.GetPath());
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    m_nUsed = 0;
  }

  CRUNOSafeFile m_file;
  std::vector<char> m_buffer;
  std::size_t m_nUsed = 0;
};

// An artist's paths in a walk: the CP932 names from below the catalogue's root joined by "/",
// and the same as shown (UTF-8, exact names), empty while no name on it is kept exactly.
struct WalkPath {
  std::string path;
  std::string shown;
};

// The paths of `subtree` to start a walk with.
WalkPath StartPath(const CRUNOArtist& catalogueRoot, const CRUNOArtist& subtree) {
  WalkPath at{RUNOArtistPath(catalogueRoot, subtree), {}};
  if (RUNOExactSeen::Any()) {
    at.shown = RUNOShownArtistPath(catalogueRoot, subtree);
    if (at.shown == RUNOCodec::Cp932ToUtf8(at.path)) at.shown.clear();
  }
  return at;
}

// Calls `visit(artist, paths)` for every artist of the subtree in dump order (an artist
// before its sub-artists), and `leave(artist, paths)` once the artist's sub-artists are done.
// With `order`, the sub-artists come in that order (the tree's) instead of the stored one.
template <class Visit, class Leave>
void WalkArtists(const CRUNOArtist& catalogueRoot, const CRUNOArtist& artist, WalkPath& at, Visit& visit, Leave& leave,
                 const CRUNOShownOrder* order = nullptr) {
  visit(artist, static_cast<const WalkPath&>(at));
  const auto walk = [&](const CRUNOArtist* sub) {
    const std::size_t mark = at.path.size();
    const std::size_t shownMark = at.shown.size();
    RUNOAppendShownChildPath(at.shown, at.path, catalogueRoot, artist, *sub);
    RUNOAppendChildPath(at.path, catalogueRoot, artist, *sub);
    WalkArtists(catalogueRoot, *sub, at, visit, leave, order);
    at.path.resize(mark);
    at.shown.resize(shownMark);
  };
  if (order) {
    for (const CRUNOArtist* sub : order->Children(artist)) walk(sub);
  } else {
    for (const CRUNOArtist* sub : artist.SubArtists()) walk(sub);
  }
  leave(artist, static_cast<const WalkPath&>(at));
}

// ---- CSV ----------------------------------------------------------------------------------

// Bytes that make a CSV field need quotes. None of them is ever the second byte of a CP932
// character (those start at 0x40), so the CP932 bytes can be searched directly.
bool NeedsQuotes(std::string_view text) {
  // One test per byte: all four lie below 0x2D, where a 64-bit mask holds them.
  constexpr std::uint64_t kSpecial = (1ull << ',') | (1ull << '"') | (1ull << '\r') | (1ull << '\n');
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 64 && (kSpecial >> b & 1)) return true;
  }
  return false;
}

// True when a spreadsheet would take a cell beginning so as a formula (or strip the blank that
// hides one), so the guard puts an apostrophe in front: the cell then shows as text.
bool LooksLikeFormula(std::string_view cp932) {
  if (cp932.empty()) return false;
  const char c = cp932.front();
  return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r';
}

// One CSV field of CP932 text, converted, quoted when it must be, its quotes doubled; with
// `guard`, a text that a spreadsheet would run as a formula gets a leading apostrophe (one
// byte more than the text's own, which the room per byte already leaves).
char* CsvField(char* o, std::string_view cp932, bool guard) {
  const bool apostrophe = guard && LooksLikeFormula(cp932);
  if (!NeedsQuotes(cp932)) {
    if (apostrophe) *o++ = '\'';
    return CReportWriter::Convert(o, cp932);
  }
  *o++ = '"';
  if (apostrophe) *o++ = '\'';
  for (;;) {
    const std::size_t quote = cp932.find('"');
    o = CReportWriter::Convert(o, cp932.substr(0, quote));
    if (quote == std::string_view::npos) break;
    *o++ = '"';
    *o++ = '"';
    cp932.remove_prefix(quote + 1);
  }
  *o++ = '"';
  return o;
}
// Room a field may take: three bytes per byte, a quote doubles to two (less than three), the
// two enclosing quotes and the separator.
std::size_t CsvRoom(std::string_view cp932) { return cp932.size() * 3 + 3; }

// The exact text of a record's field (see crunoexact.h) while it applies; empty otherwise,
// as for nearly every record, which has none.
template <class Record>
std::string_view ExactOf(const Record& record, int field) {
  const std::string_view packed = record.ExactView();
  if (packed.empty()) return {};
  const std::string_view exact = RUNOExact::Find(packed, field);
  if (exact.empty() || !RUNOExact::Applies(record.TextView(static_cast<typename Record::Field>(field)), exact))
    return {};
  return exact;
}

// A CSV field of UTF-8 text, as CsvField writes one of CP932 text; and its room.
char* CsvFieldUtf8(char* o, std::string_view utf8, bool guard) {
  const bool apostrophe = guard && LooksLikeFormula(utf8);
  const bool quotes = NeedsQuotes(utf8);
  if (quotes) *o++ = '"';
  if (apostrophe) *o++ = '\'';
  for (char c : utf8) {
    if (c == '"' && quotes) *o++ = '"';
    *o++ = c;
  }
  if (quotes) *o++ = '"';
  return o;
}
std::size_t CsvRoomUtf8(std::string_view utf8) { return utf8.size() * 2 + 4; }

// The room and the field of a record's text, exact where it has an exact text.
template <class Record>
std::size_t CsvRoomOf(const Record& record, int field, std::string_view stored) {
  const std::string_view exact = ExactOf(record, field);
  return exact.empty() ? CsvRoom(stored) : CsvRoomUtf8(exact);
}
template <class Record>
char* CsvFieldOf(char* o, const Record& record, int field, std::string_view stored, bool guard) {
  const std::string_view exact = ExactOf(record, field);
  return exact.empty() ? CsvField(o, stored, guard) : CsvFieldUtf8(o, exact, guard);
}

class CCsvExport final {
 public:
  CCsvExport(const CRUNOArtist& catalogueRoot, RUNOCsvRows rows, bool guard, const std::string& path)
      : m_pRoot(&catalogueRoot), m_rows(rows), m_bGuard(guard), m_out(path) {}

  void Run(const CRUNOArtist& subtree) {
    m_out.Raw("\xEF\xBB\xBF");
    m_out.Raw(HeaderRow(m_rows));
    WalkPath path = StartPath(*m_pRoot, subtree);
    auto visit = [](const CRUNOArtist&, const WalkPath&) {};
    // An artist's discs follow its sub-artists, as in the dump.
    auto leave = [this](const CRUNOArtist& artist, const WalkPath& artistPath) { Discs(artist, artistPath); };
    WalkArtists(*m_pRoot, subtree, path, visit, leave);
    m_out.Finish();
  }

 private:
  void Discs(const CRUNOArtist& artist, const WalkPath& at) {
    if (artist.GetDiscCount() == 0) return;
    // The path field is the same for every row of the artist: made once.
    if (at.shown.empty()) {
      m_strPathField.resize(CsvRoom(at.path));
      m_strPathField.resize(
          static_cast<std::size_t>(CsvField(m_strPathField.data(), at.path, m_bGuard) - m_strPathField.data()));
    } else {
      m_strPathField.resize(CsvRoomUtf8(at.shown));
      m_strPathField.resize(
          static_cast<std::size_t>(CsvFieldUtf8(m_strPathField.data(), at.shown, m_bGuard) - m_strPathField.data()));
    }
    RUNOForEachDisc(artist, m_discs, [this](const CRUNODisc& disc, std::size_t number) {
      if (m_rows == RUNOCsvRows::kPerDisc)
        DiscRow(disc);
      else
        TrackRows(disc, number);
    });
  }

  void DiscRow(const CRUNODisc& disc) {
    std::string_view texts[CRUNODisc::kFieldCount];
    disc.GetTexts(texts);
    std::size_t room = m_strPathField.size() + 2;
    for (const RUNODiscFields::Field* field : kDiscColumns)
      room += field->kind == RUNODiscFields::Kind::kText ? CsvRoomOf(disc, field->index, texts[field->index]) : 25;
    char* o = m_out.Reserve(room);
    std::memcpy(o, m_strPathField.data(), m_strPathField.size());
    o += m_strPathField.size();
    for (const RUNODiscFields::Field* field : kDiscColumns) {
      *o++ = ',';
      o = DiscValue(o, disc, texts, *field);
    }
    *o++ = '\r';
    *o++ = '\n';
    m_out.Advance(o);
  }

  // One column of a disc's row: a text, or a figure made of its tracks.
  char* DiscValue(char* o, const CRUNODisc& disc, const std::string_view (&texts)[CRUNODisc::kFieldCount],
                  const RUNODiscFields::Field& field) {
    using RUNODiscFields::Id;
    switch (field.id) {
      case Id::trackCount:
        return std::to_chars(o, o + 24, disc.GetTrackCount()).ptr;
      case Id::seconds:
        return std::to_chars(o, o + 24, RUNODiscSeconds(disc)).ptr;
      case Id::mediaId:
      case Id::toc:
      case Id::title:
      case Id::artist:
      case Id::genre:
      case Id::language:
      case Id::label:
      case Id::year:
      case Id::notes:
        return CsvFieldOf(o, disc, field.index, texts[field.index], m_bGuard);
      case Id::releaseId:
      case Id::barcode:
      case Id::source:
      case Id::medium:
      case Id::country:
      case Id::catalogNumber:
      case Id::trackIndex:
      case Id::trackTitle:
      case Id::trackTime:
        break;  // the catalogue holds no facts; tracks have their own rows
    }
    return o;
  }

  void TrackRows(const CRUNODisc& disc, std::size_t number) {
    // path,disc and the disc's columns are the same for every track of the disc.
    std::size_t room = m_strPathField.size() + 26;
    for (const RUNODiscFields::Field* field : kDiscOnTrackColumns)
      room += CsvRoomOf(disc, field->index, field->Text(disc));
    m_strDiscFields.resize(room);
    char* o = m_strDiscFields.data();
    std::memcpy(o, m_strPathField.data(), m_strPathField.size());
    o += m_strPathField.size();
    *o++ = ',';
    o = std::to_chars(o, o + 24, number).ptr;
    for (const RUNODiscFields::Field* field : kDiscOnTrackColumns) {
      *o++ = ',';
      o = CsvFieldOf(o, disc, field->index, field->Text(disc), m_bGuard);
    }
    const std::size_t prefix = static_cast<std::size_t>(o - m_strDiscFields.data());
    RUNOForEachTrack(disc, [&](const CRUNOTrack& track) {
      std::size_t trackRoom = prefix + 2;
      for (const RUNODiscFields::Field* field : kTrackColumns)
        trackRoom += CsvRoomOf(track, field->index, field->Text(track));
      char* row = m_out.Reserve(trackRoom);
      std::memcpy(row, m_strDiscFields.data(), prefix);
      row += prefix;
      for (const RUNODiscFields::Field* field : kTrackColumns) {
        *row++ = ',';
        row = CsvFieldOf(row, track, field->index, field->Text(track), m_bGuard);
      }
      *row++ = '\r';
      *row++ = '\n';
      m_out.Advance(row);
    });
  }

  // The first row: the columns of the place, then the table's columns.
  static std::string HeaderRow(RUNOCsvRows rows) {
    std::string header = rows == RUNOCsvRows::kPerDisc ? "path" : "path,disc";
    const auto add = [&](const auto& columns) {
      for (const RUNODiscFields::Field* field : columns) {
        header += ',';
        header += field->csv;
      }
    };
    if (rows == RUNOCsvRows::kPerDisc) {
      add(kDiscColumns);
    } else {
      add(kDiscOnTrackColumns);
      add(kTrackColumns);
    }
    return header + "\r\n";
  }

  static constexpr auto kDiscColumns =
      RUNODiscFields::Select<RUNODiscFields::Record::kDisc, RUNODiscFields::kCsvDisc, true>();
  static constexpr auto kDiscOnTrackColumns =
      RUNODiscFields::Select<RUNODiscFields::Record::kDisc, RUNODiscFields::kCsvTrack, true>();
  static constexpr auto kTrackColumns =
      RUNODiscFields::Select<RUNODiscFields::Record::kTrack, RUNODiscFields::kCsvTrack, true>();

  const CRUNOArtist* m_pRoot;
  RUNOCsvRows m_rows;
  bool m_bGuard;
  CReportWriter m_out;
  std::string m_strPathField;
  std::string m_strDiscFields;
  std::vector<const CRUNODisc*> m_discs;
};

// ---- HTML ---------------------------------------------------------------------------------

// The entity for a byte that HTML text and attribute values must not hold as it is; null for
// any other byte. As with CSV, none of them can be the second byte of a CP932 character.
const char* Entity(char c) {
  switch (c) {
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    case '"':
      return "&#34;";
    case '\'':
      return "&#39;";
    default:
      return nullptr;
  }
}
// Room the escaped text may take: an entity is at most five bytes for one.
std::size_t HtmlRoom(std::string_view text) { return text.size() * 5; }

// Escaped text at `o`: CP932 converted to UTF-8 (`convert`), or UTF-8 copied.
char* HtmlText(char* o, std::string_view text, bool convert) {
  const auto segment = [&](std::string_view part) {
    if (convert) {
      o = CReportWriter::Convert(o, part);
    } else {
      std::memcpy(o, part.data(), part.size());
      o += part.size();
    }
  };
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* entity = Entity(text[i]);
    if (!entity) continue;
    segment(text.substr(start, i - start));
    const std::size_t n = std::strlen(entity);
    std::memcpy(o, entity, n);
    o += n;
    start = i + 1;
  }
  segment(text.substr(start));
  return o;
}

void Html(CReportWriter& out, std::string_view cp932) {
  char* o = out.Reserve(HtmlRoom(cp932));
  out.Advance(HtmlText(o, cp932, true));
}
void HtmlUtf8(CReportWriter& out, std::string_view utf8) {
  char* o = out.Reserve(HtmlRoom(utf8));
  out.Advance(HtmlText(o, utf8, false));
}
// A record's text: exact where it has an exact text, else as stored.
template <class Record>
void HtmlOf(CReportWriter& out, const Record& record, int field, std::string_view stored) {
  const std::string_view exact = ExactOf(record, field);
  if (exact.empty())
    Html(out, stored);
  else
    HtmlUtf8(out, exact);
}
void HtmlName(CReportWriter& out, const CRUNOArtist& artist) {
  const std::string& exact = artist.ExactNameView();
  if (!exact.empty() && RUNOExact::Applies(artist.NameView(), exact))
    HtmlUtf8(out, exact);
  else
    Html(out, artist.NameView());
}

// A cover address the page may use: a data:image/ URI, or a path relative to the page (no
// scheme, not from the root of the file system or another host). Anything else, such as a
// javascript: or http: address, is left out so the page stays self-contained and harmless.
bool IsSafeCoverUrl(std::string_view url) {
  if (url.empty()) return false;
  for (char c : url)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  constexpr std::string_view kData = "data:image/";
  if (url.size() > kData.size()) {
    bool data = true;
    for (std::size_t i = 0; i < kData.size() && data; ++i)
      data = (url[i] >= 'A' && url[i] <= 'Z' ? static_cast<char>(url[i] - 'A' + 'a') : url[i]) == kData[i];
    if (data) return true;
  }
  if (url.front() == '/' || url.front() == '\\') return false;
  // A colon before the first '/', '?' or '#' would make the start a scheme.
  const std::size_t end = url.find_first_of("/?#");
  return url.substr(0, end).find(':') == std::string_view::npos;
}

// Minutes and seconds as the track times show them ("52:07").
void Duration(CReportWriter& out, std::uint64_t seconds) {
  out.Number(seconds / 60);
  out.Char(':');
  out.Char(static_cast<char>('0' + seconds % 60 / 10));
  out.Char(static_cast<char>('0' + seconds % 10));
}

constexpr std::string_view kHead1 =
    "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
    "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
    "<meta name=\"generator\" content=\"RUNO\">\n<title>";

constexpr std::string_view kStyle =
    "</title>\n<style>\n"
    "body{font-family:\"Noto Sans CJK JP\",\"Hiragino Sans\",\"Yu Gothic\",Meiryo,sans-serif;max-width:60em;"
    "margin:0 auto;padding:0 1em 2em;color:#222;background:#fff;line-height:1.45}\n"
    "header{position:sticky;top:0;background:#fff;padding:.6em 0;border-bottom:1px solid #bbb;z-index:1}\n"
    "h1{font-size:1.5em;margin:.2em 0 .4em}\n"
    "#q{width:100%;box-sizing:border-box;font:inherit;padding:.35em .5em}\n"
    "#count{margin:.3em 0 0;color:#666;font-size:.9em}\n"
    "nav ul{list-style:none;padding:0;columns:16em}\n"
    "nav li{padding-left:calc(var(--d,0)*1.2em)}\n"
    "nav a{text-decoration:none;color:#235}\n"
    "nav a:hover{text-decoration:underline}\n"
    "section>h2{font-size:1.25em;border-bottom:2px solid #446;margin:1.5em 0 .5em}\n"
    ".disc{border:1px solid #ddd;border-radius:4px;padding:.6em .8em;margin:.6em 0;overflow:hidden;"
    "content-visibility:auto;contain-intrinsic-size:auto 16em}\n"
    ".disc h3{margin:0 0 .3em;font-size:1.1em}\n"
    ".cover{float:right;max-width:10em;max-height:10em;margin:0 0 .5em .8em}\n"
    "dl{display:grid;grid-template-columns:max-content 1fr;gap:.1em .8em;margin:.3em 0;font-size:.92em}\n"
    "dt{color:#666}\ndd{margin:0;white-space:pre-wrap;overflow-wrap:anywhere}\n"
    "table{border-collapse:collapse;font-size:.92em;margin-top:.4em}\n"
    "th,td{text-align:left;padding:.1em .6em;border-bottom:1px solid #eee;vertical-align:top}\n"
    "td:last-child{text-align:right;font-variant-numeric:tabular-nums}\n"
    "[hidden]{display:none!important}\n"
    "@media print{header{position:static;border:0}#q,#count{display:none}"
    "nav a{color:inherit;text-decoration:none}"
    ".disc{break-inside:avoid;page-break-inside:avoid;border-color:#999}"
    "section>h2{break-after:avoid;page-break-after:avoid}}\n"
    "</style>\n</head>\n<body>\n<header>\n<h1>";

constexpr std::string_view kSearch =
    "</h1>\n<input type=\"search\" id=\"q\" placeholder=\"絞り込み\" aria-label=\"絞り込み\" autocomplete=\"off\">\n"
    "<p id=\"count\">";

// The filter: a disc stays shown when its text (with its artist's heading) holds the typed
// text, ignoring case; a section with no disc left, and its index entry (the index lists the
// sections in the same order), go too. "#q=text" in the address sets the filter when the page
// opens or the fragment changes.
constexpr std::string_view kScript =
    "<script>\n"
    "(function () {\n"
    "  var q = document.getElementById('q'), count = document.getElementById('count');\n"
    "  var sections = Array.prototype.slice.call(document.querySelectorAll('main>section'));\n"
    "  var entries = Array.prototype.slice.call(document.querySelectorAll('nav li'));\n"
    "  var discs = [], owner = [], texts = null;\n"
    "  sections.forEach(function (s, i) {\n"
    "    Array.prototype.forEach.call(s.querySelectorAll('.disc'), function (d) { discs.push(d); owner.push(i); });\n"
    "  });\n"
    "  function grouped(n) { return String(n).replace(/\\B(?=(\\d{3})+$)/g, ','); }\n"
    "  function filter() {\n"
    "    var t = q.value.trim().toLowerCase(), shown = 0, left = sections.map(function () { return 0; });\n"
    "    if (t && !texts) texts = discs.map(function (d) {\n"
    "      return (d.parentNode.firstElementChild.textContent + '\\n' + d.textContent).toLowerCase();\n"
    "    });\n"
    "    discs.forEach(function (d, i) {\n"
    "      var hide = !!t && texts[i].indexOf(t) < 0;\n"
    "      if (d.hidden !== hide) d.hidden = hide;\n"
    "      if (!hide) { ++shown; ++left[owner[i]]; }\n"
    "    });\n"
    "    sections.forEach(function (s, i) {\n"
    "      var hide = !!t && !left[i];\n"
    "      if (s.hidden !== hide) s.hidden = hide;\n"
    "      if (entries[i] && entries[i].hidden !== hide) entries[i].hidden = hide;\n"
    "    });\n"
    "    count.textContent = (t ? grouped(shown) + ' / ' : '') + grouped(discs.length) + ' 枚';\n"
    "  }\n"
    "  function fromFragment() {\n"
    "    var m = /^#q=(.*)$/.exec(location.hash);\n"
    "    if (!m) return;\n"
    "    var text = m[1].replace(/\\+/g, ' ');\n"
    "    try { text = decodeURIComponent(text); } catch (e) {}\n"
    "    q.value = text;\n"
    "    filter();\n"
    "  }\n"
    "  q.addEventListener('input', filter);\n"
    "  window.addEventListener('hashchange', fromFragment);\n"
    "  fromFragment();\n"
    "})();\n"
    "</script>\n";

class CHtmlExport final {
 public:
  CHtmlExport(const CRUNOArtist& catalogueRoot, const RUNOHtmlOptions& options, const std::string& path)
      : m_pRoot(&catalogueRoot), m_options(options), m_out(path) {}

  void Run(const CRUNOArtist& subtree) {
    m_pSubtree = &subtree;
    const std::size_t discs = CollectSections(subtree);
    m_out.Raw(kHead1);
    Title();
    m_out.Raw(kStyle);
    Title();
    m_out.Raw(kSearch);
    m_out.Count(discs);
    m_out.Raw(" 枚</p>\n</header>\n");
    Index();
    m_out.Raw("<main>\n");
    for (std::size_t i = 0; i < m_sections.size(); ++i) Section(i);
    m_out.Raw("</main>\n");
    m_out.Raw(kScript);
    m_out.Raw("</body>\n</html>\n");
    m_out.Finish();
  }

 private:
  struct SectionInfo {
    const CRUNOArtist* artist;
    std::string path;       // CP932
    std::string shownPath;  // UTF-8 where a name on it is kept exactly, else empty
    std::size_t depth;
  };

  // The sections in dump order (or in the options' order): every artist below the subtree's
  // root, and the root itself when it holds discs of its own. Returns the discs on the page.
  std::size_t CollectSections(const CRUNOArtist& subtree) {
    std::size_t discs = 0;
    std::size_t depth = 0;
    WalkPath path = StartPath(*m_pRoot, subtree);
    auto visit = [&](const CRUNOArtist& artist, const WalkPath& artistPath) {
      discs += artist.GetDiscCount();
      if (&artist != &subtree || artist.GetDiscCount())
        m_sections.push_back({&artist, artistPath.path, artistPath.shown, depth ? depth - 1 : 0});
      ++depth;
    };
    auto leave = [&](const CRUNOArtist&, const WalkPath&) { --depth; };
    WalkArtists(*m_pRoot, subtree, path, visit, leave, m_options.order);
    return discs;
  }

  void Title() {
    if (!m_options.title.empty())
      HtmlUtf8(m_out, m_options.title);
    else
      HtmlName(m_out, *m_pSubtree);
  }

  // A section's heading: its path, or for the catalogue's root its name.
  void Heading(const SectionInfo& section) {
    if (section.artist == m_pRoot)
      HtmlName(m_out, *section.artist);
    else if (!section.shownPath.empty())
      HtmlUtf8(m_out, section.shownPath);
    else
      Html(m_out, section.path);
  }

  void Index() {
    if (m_sections.empty()) return;
    m_out.Raw("<nav>\n<h2>目次</h2>\n<ul>\n");
    for (std::size_t i = 0; i < m_sections.size(); ++i) {
      const SectionInfo& section = m_sections[i];
      m_out.Raw("<li");
      if (section.depth) {
        m_out.Raw(" style=\"--d:");
        m_out.Number(section.depth);
        m_out.Char('"');
      }
      m_out.Raw("><a href=\"#a");
      m_out.Number(i + 1);
      m_out.Raw("\">");
      if (section.artist == m_pSubtree || section.artist == m_pRoot)
        Heading(section);
      else
        HtmlName(m_out, *section.artist);
      m_out.Raw("</a> (");
      m_out.Count(section.artist->GetDiscCount());
      m_out.Raw(")</li>\n");
    }
    m_out.Raw("</ul>\n</nav>\n");
  }

  void Section(std::size_t i) {
    const SectionInfo& section = m_sections[i];
    m_out.Raw("<section id=\"a");
    m_out.Number(i + 1);
    m_out.Raw("\">\n<h2>");
    Heading(section);
    m_out.Raw("</h2>\n");
    RUNOForEachDisc(*section.artist, m_discs, [this](const CRUNODisc& disc, std::size_t) { Disc(disc); });
    m_out.Raw("</section>\n");
  }

  // A term of the disc's list; none for an empty text or a zero figure.
  void Term(const CRUNODisc& disc, const RUNODiscFields::Field& field) {
    using RUNODiscFields::Id;
    if (field.kind == RUNODiscFields::Kind::kText) {
      const std::string_view cp932 = field.Text(disc);
      if (cp932.empty()) return;
      TermLabel(field);
      HtmlOf(m_out, disc, field.index, cp932);
    } else if (field.id == Id::seconds) {
      const std::uint64_t seconds = RUNODiscSeconds(disc);
      if (!seconds) return;
      TermLabel(field);
      Duration(m_out, seconds);
    } else {
      return;
    }
    m_out.Raw("</dd>");
  }
  void TermLabel(const RUNODiscFields::Field& field) {
    m_out.Raw("<dt>");
    m_out.Raw(field.label);
    m_out.Raw("</dt><dd>");
  }

  void Disc(const CRUNODisc& disc) {
    m_out.Raw("<article class=\"disc\">\n");
    if (m_options.coverUrl) {
      const std::string url = m_options.coverUrl(disc);
      if (IsSafeCoverUrl(url)) {
        m_out.Raw("<img class=\"cover\" loading=\"lazy\" alt=\"\" src=\"");
        HtmlUtf8(m_out, url);
        m_out.Raw("\">\n");
      }
    }
    m_out.Raw("<h3>");
    const std::string_view title = kHeading.Text(disc);
    if (title.empty())
      m_out.Raw("(タイトルなし)");
    else
      HtmlOf(m_out, disc, kHeading.index, title);
    m_out.Raw("</h3>\n<dl>");
    for (const RUNODiscFields::Field* field : kTerms) Term(disc, *field);
    m_out.Raw("</dl>\n");
    const std::size_t tracks = disc.GetTrackCount();
    if (tracks) {
      m_out.Raw("<table><thead><tr>");
      for (const RUNODiscFields::Field* field : kTrackColumns) {
        m_out.Raw("<th>");
        m_out.Raw(field->label);
        m_out.Raw("</th>");
      }
      m_out.Raw("</tr></thead><tbody>\n");
      RUNOForEachTrack(disc, [this](const CRUNOTrack& track) {
        m_out.Raw("<tr>");
        for (const RUNODiscFields::Field* field : kTrackColumns) {
          m_out.Raw("<td>");
          HtmlOf(m_out, track, field->index, field->Text(track));
          m_out.Raw("</td>");
        }
        m_out.Raw("</tr>\n");
      });
      m_out.Raw("</tbody></table>\n");
    }
    m_out.Raw("</article>\n");
  }

  // The disc's heading, the terms of its list and its track table's columns.
  static constexpr const RUNODiscFields::Field& kHeading = *[] {
    for (const RUNODiscFields::Field& field : RUNODiscFields::kFields)
      if (field.Has(RUNODiscFields::kHeading)) return &field;
    return static_cast<const RUNODiscFields::Field*>(nullptr);
  }();
  static constexpr auto kTerms = RUNODiscFields::Select<RUNODiscFields::Record::kDisc, RUNODiscFields::kHtml, true>();
  static constexpr auto kTrackColumns =
      RUNODiscFields::Select<RUNODiscFields::Record::kTrack, RUNODiscFields::kHtml, true>();

  const CRUNOArtist* m_pRoot;
  const CRUNOArtist* m_pSubtree = nullptr;
  const RUNOHtmlOptions& m_options;
  CReportWriter m_out;
  std::vector<SectionInfo> m_sections;
  std::vector<const CRUNODisc*> m_discs;
};

}  // namespace

void RUNOExportCsv(const CRUNOArtist& catalogueRoot, const CRUNOArtist& subtree, RUNOCsvRows rows,
                   const std::string& path, RUNOCsvCells cells) {
  CCsvExport(catalogueRoot, rows, cells == RUNOCsvCells::kGuarded, path).Run(subtree);
}

void RUNOExportHtml(const CRUNOArtist& catalogueRoot, const CRUNOArtist& subtree, const RUNOHtmlOptions& options,
                    const std::string& path) {
  CHtmlExport(catalogueRoot, options, path).Run(subtree);
}

namespace {

// The percent-encoded form of a relative path for an HTML attribute.
std::string UrlPath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/') {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 15];
    }
  }
  return out;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16 |
                                                       static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                                       static_cast<unsigned char>(bytes[i + 2]));
    for (int shift = 18; shift >= 0; shift -= 6) out += kDigits[(n >> shift) & 63];
  }
  if (const std::size_t rest = bytes.size() - i) {
    std::uint32_t n = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16);
    if (rest == 2) n |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += kDigits[(n >> 18) & 63];
    out += kDigits[(n >> 12) & 63];
    out += rest == 2 ? kDigits[(n >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string DataUri(const std::string& file) {
  const std::optional<std::string> read = CRUNOCoverStore::ReadFile(file);
  if (!read || read->size() > CRUNOCoverStore::kMaxBytes) return {};
  const std::string& bytes = *read;
  const char* type = CRUNOCoverStore::ImageType(bytes);
  if (!type) return {};
  const std::string_view mime = std::string_view(type) == "jpg" ? "jpeg" : type;
  return "data:image/" + std::string(mime) + ";base64," + Base64(bytes);
}

}  // namespace

std::function<std::string(const CRUNODisc&)> RUNOHtmlCovers(const std::string& coverFolder, const std::string& pagePath,
                                                            bool embed) {
  // stem -> file name; a stem is the media id and table of contents made into a name.
  auto files = std::make_shared<std::unordered_map<std::string, std::string>>();
  for (std::string& name : CRUNOCoverStore::FilesIn(coverFolder)) {
    const std::size_t dot = name.rfind('.');
    if (dot != std::string::npos) files->emplace(name.substr(0, dot), std::move(name));
  }
  if (files->empty()) return {};
  std::error_code error;
  const std::filesystem::path pageFolder = std::filesystem::absolute(pagePath, error).parent_path();
  const std::filesystem::path relative = std::filesystem::weakly_canonical(coverFolder, error)
                                             .lexically_relative(std::filesystem::weakly_canonical(pageFolder, error));
  const std::string prefix = relative.empty() ? std::string() : UrlPath(relative.generic_string()) + "/";
  return [files, prefix, coverFolder, embed](const CRUNODisc& disc) -> std::string {
    const auto it = files->find(CRUNOCoverStore::FileStem(disc.GetMediaId(), disc.GetToc()));
    if (it == files->end()) return {};
    return embed ? DataUri(coverFolder + "/" + it->second) : prefix + UrlPath(it->second);
  };
}
