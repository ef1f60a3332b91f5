/*
 * Turns a catalogued disc into an HTML page that opens MusicBrainz's release editor with the
 * disc's data filled in. FromDisc gathers texts, date, track lengths, language and script into a
 * RUNOReleaseSeed with the help of the parsers at the top. Page has Fields flatten that seed into
 * name and value pairs and writes them as hidden inputs of a form that submits itself. Input that
 * cannot be read is dropped on the way: the parsers mark it with an empty text, 0 or -1, and
 * Fields sends no empty value.
 */
#include "lookup/crunoreleaseseed.h"

#include <cstdio>

#include "catalogue/crunodisc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunotrack.h"
#include "disc/ccomerror.h"
#include "disc/crunocddbtoc.h"
#include "io/crunocodec.h"
#include "lookup/crunocddbdisc.h"
#include "runoversion.h"

namespace {

bool HasScheme(const std::string& url, std::string_view scheme) {
  if (url.size() <= scheme.size()) return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = url[i] >= 'A' && url[i] <= 'Z' ? static_cast<char>(url[i] - 'A' + 'a') : url[i];
    if (c != scheme[i]) return false;
  }
  return true;
}

// The numbers of a date text ("1999", "1999-03-21", "1999/3/21", "1999年3月21日"): the runs of
// digits in order.
std::vector<int> Numbers(std::string_view text) {
  std::vector<int> numbers;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] < '0' || text[i] > '9') {
      ++i;
      continue;
    }
    int value = 0;
    // Digits past the fifth are counted but not added, so a long run cannot overflow the int. A
    // run of over four digits is stored as -1, not skipped, to keep the other numbers in place:
    // "19990321" gives {-1}, and FromDisc then takes no year.
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
      if (digits < 5) value = value * 10 + (text[i] - '0');
    numbers.push_back(digits <= 4 ? value : -1);
  }
  return numbers;
}

// "m:ss" or "h:mm:ss" in milliseconds; 0 when the text is no time.
std::uint32_t TimeMs(std::string_view text) {
  std::uint32_t total = 0;
  int parts = 0;
  std::size_t i = 0;
  // The bound is <= so that a text ending in a colon gets one more round, finds no digits and
  // yields 0. "1:02:03" goes 1, then 1*60+2 = 62, then 62*60+3 = 3723, returned as 3723000.
  while (i <= text.size()) {
    std::uint32_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits)
      if (digits < 6) value = value * 10 + static_cast<std::uint32_t>(text[i] - '0');
    // Only the first part may pass 59: "75:30" is 4530 seconds, "4:75" is no time.
    if (digits == 0 || digits > 6 || (parts > 0 && value > 59)) return 0;
    total = total * 60 + value;
    ++parts;
    if (i == text.size()) break;
    if (text[i] != ':' || parts == 3) return 0;
    ++i;
  }
  return parts >= 2 ? total * 1000 : 0;
}

// ISO 639-3 for the language list's ids.
std::string Iso6393(const std::string& id) {
  static constexpr std::pair<std::string_view, std::string_view> kCodes[] = {
      {"ja", "jpn"}, {"en", "eng"}, {"de", "deu"}, {"fr", "fra"}, {"it", "ita"}, {"es", "spa"}, {"pt", "por"},
      {"nl", "nld"}, {"sv", "swe"}, {"ru", "rus"}, {"ko", "kor"}, {"zh", "zho"}, {"la", "lat"}};
  for (const auto& [from, to] : kCodes)
    if (from == id) return std::string(to);
  return {};
}

// The language of a disc's language text (the list's name, or its id).
std::string Language(const std::string& text) {
  for (const CRUNOCddbList::Entry& entry : CRUNOCddbList::Languages().m_entries)
    if (entry.name == text || entry.id == text) return Iso6393(entry.id);
  return {};
}

// Whether UTF-8 text holds kana or kanji.
bool HasJapanese(std::string_view text) {
  // Each byte offset is tried, but in valid UTF-8 a byte from 0xE3 to 0xE9 can only lead a
  // three-byte character. For E3 81 82 the bits join as 0x3000 | 0x40 | 0x02 = 0x3042, a kana.
  for (std::size_t i = 0; i + 2 < text.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(text[i]);
    if (b0 != 0xE3 && (b0 < 0xE4 || b0 > 0xE9)) continue;
    const unsigned code = ((b0 & 0x0Fu) << 12) | ((static_cast<unsigned char>(text[i + 1]) & 0x3Fu) << 6) |
                          (static_cast<unsigned char>(text[i + 2]) & 0x3Fu);
    if ((code >= 0x3040 && code <= 0x30FF) || (code >= 0x4E00 && code <= 0x9FFF)) return true;
  }
  return false;
}

bool IsAscii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

namespace RUNOReleaseSeeding {

std::string EscapeHtml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up would compare as below 0x20, and UTF-8 text would
    // be broken up into references.
    const auto u = static_cast<unsigned char>(c);
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        if (u < 0x20 || u == 0x7F) {
          char ref[8];
          std::snprintf(ref, sizeof ref, "&#%u;", static_cast<unsigned>(u));
          out += ref;
        } else {
          out += c;
        }
    }
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> Fields(const RUNOReleaseSeed& seed) {
  std::vector<std::pair<std::string, std::string>> fields;
  auto add = [&fields](std::string name, const std::string& value) {
    if (!value.empty()) fields.emplace_back(std::move(name), value);
  };
  auto number = [](int n) { return n > 0 ? std::to_string(n) : std::string(); };
  add("name", seed.name);
  add("artist_credit.names.0.name", seed.artistCredit);
  add("barcode", seed.barcode);
  add("labels.0.name", seed.label);
  add("labels.0.catalog_number", seed.catalogNumber);
  add("events.0.date.year", number(seed.year));
  add("events.0.date.month", number(seed.month));
  add("events.0.date.day", number(seed.day));
  add("language", seed.language);
  add("script", seed.script);
  add("mediums.0.format", "CD");
  // The index follows the seed's order, not what was added, so a track with neither name nor
  // length leaves a gap and the later ones keep their numbers.
  for (std::size_t i = 0; i < seed.tracks.size(); ++i) {
    const std::string track = "mediums.0.track." + std::to_string(i) + ".";
    add(track + "name", seed.tracks[i].name);
    add(track + "length", seed.tracks[i].lengthMs > 0 ? std::to_string(seed.tracks[i].lengthMs) : std::string());
  }
  add("edit_note", seed.editNote);
  return fields;
}

std::string Page(const std::string& server, const RUNOReleaseSeed& seed) {
  // The form's address runs no script of its own: only a web address is taken.
  if (!HasScheme(server, "http://") && !HasScheme(server, "https://"))
    throw CComError(RUNO_E_CDDB_CONFIG, "MusicBrainz サーバのアドレス " + server + " が正しくありません。");
  std::string base = server;
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Kept unescaped because both uses below escape it; doing it here as well would escape it twice.
  const std::string title =
      seed.name.empty() ? std::string("MusicBrainz にリリースを追加") : "「" + seed.name + "」を MusicBrainz に追加";
  std::string page =
      "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"referrer\" content=\"no-referrer\">\n<title>" +
      EscapeHtml(title) + "</title>\n</head>\n<body>\n<form id=\"seed\" method=\"post\" action=\"" +
      EscapeHtml(base + "/release/add") + "\" accept-charset=\"utf-8\">\n";
  for (const auto& [name, value] : Fields(seed))
    page += "<input type=\"hidden\" name=\"" + EscapeHtml(name) + "\" value=\"" + EscapeHtml(value) + "\">\n";
  // The script stands after the form so that the element exists when it runs. An input named
  // "submit" would hide the form's submit(), so Fields must not gain such a name.
  page += "<p>" + EscapeHtml(title) +
          ": MusicBrainz のリリース エディタを開いています。開かないときはボタンを押してください。</p>\n"
          "<p><button type=\"submit\">MusicBrainz で開く</button></p>\n</form>\n"
          "<script>document.getElementById(\"seed\").submit();</script>\n</body>\n</html>\n";
  return page;
}

std::string EditNote() { return std::string("Seeded from the CD by RUNO ") + RUNO_VERSION_TEXT; }

RUNOReleaseSeed FromDisc(const CRUNODisc& disc, const std::string& barcode) {
  // Every text exactly as the user has it, beyond code page 932 too.
  auto utf8 = [&disc](CRUNODisc::Field field) { return RUNOExact::Text(disc, field); };
  RUNOReleaseSeed seed;
  seed.name = RUNOExact::Text(disc, CRUNODisc::kTitle);
  seed.artistCredit = RUNOExact::Text(disc, CRUNODisc::kArtist);
  seed.label = utf8(CRUNODisc::kLabel);
  seed.barcode = barcode;
  // A date whose numbers read as year, month and day; a bare year is a year alone.
  const std::vector<int> date = Numbers(utf8(CRUNODisc::kYear));
  // The year has to come first, so "21/3/1999" gives no date, nor does a text with more than three
  // numbers. A month outside 1 to 12 drops the day too: "1999-13-05" leaves 1999 alone.
  if (!date.empty() && date[0] >= 1000 && date[0] <= 9999 && date.size() <= 3) {
    seed.year = date[0];
    if (date.size() >= 2 && date[1] >= 1 && date[1] <= 12) {
      seed.month = date[1];
      if (date.size() == 3 && date[2] >= 1 && date[2] <= 31) seed.day = date[2];
    }
  }
  // The table of contents gives the lengths to the frame when it is this track list's.
  CRUNOCddbToc toc;
  // Stays false when Parse throws. A table with another track count is not used either, since its
  // frames could not be matched to the tracks by number.
  bool tocFits = false;
  try {
    toc = CRUNOCddbToc::Parse(disc.TextView(CRUNODisc::kToc));
    tocFits = static_cast<std::size_t>(toc.GetTrackCount()) == disc.GetTrackCount();
  } catch (const CComError&) {
    // No table of contents: the tracks' times are the lengths.
  }
  int n = 1;
  for (auto pos = disc.GetFirstTrackPosition(); pos; ++n) {
    const CRUNOTrack* track = disc.GetNext(pos);
    RUNOReleaseSeed::Track seeded;
    seeded.name = RUNOExact::Text(*track, CRUNOTrack::kTitle);
    // A second holds 75 frames: 10000 frames give 133333 ms, the fraction cut off. The product is
    // made in 64 bits because it passes 32 bits from 4294968 frames on. A time that TimeMs cannot
    // read becomes 0, which is not sent.
    seeded.lengthMs = tocFits
                          ? static_cast<std::uint32_t>(static_cast<std::uint64_t>(toc.GetTrackFrames(n)) * 1000 / 75)
                          : TimeMs(RUNOCodec::Cp932ToUtf8(track->TimeView()));
    seed.tracks.push_back(std::move(seeded));
  }
  seed.language = Language(utf8(CRUNODisc::kLanguage));
  // The script of the texts: Latin when all are ASCII, Japanese when any holds kana or kanji.
  std::string all = seed.name + seed.artistCredit;
  for (const RUNOReleaseSeed::Track& track : seed.tracks) all += track.name;
  // IsAscii is true for an empty text, hence the check before it. Accented Latin such as "Café"
  // meets neither case, and the script stays empty.
  if (!all.empty() && IsAscii(all))
    seed.script = "Latn";
  else if (HasJapanese(all))
    seed.script = "Jpan";
  seed.editNote = EditNote();
  return seed;
}

}  // namespace RUNOReleaseSeeding
