/*
 * Builds JSON text by plain string concatenation. Artist calls itself for nested artists and Disc
 * for discs, and their text fields go through QuoteCp932, which converts to UTF-8 and leaves the
 * escaping to Quote. No state is kept between calls, so each function returns a complete JSON
 * value that a caller can embed as it stands.
 */
#include "tooljson.h"

#include <cstdio>

#include "catalogue/crunoartist.h"
#include "io/crunocodec.h"

namespace RUNOToolJson {

std::string Quote(std::string_view utf8) {
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out.push_back(static_cast<char>(c));
        }
    }
  }
  out += '"';
  return out;
}

std::string QuoteCp932(std::string_view cp932) { return Quote(RUNOCodec::Cp932ToUtf8(cp932)); }

std::string Disc(const CRUNODisc& disc) {
  std::string out = "{";
  out += "\"mediaId\":" + QuoteCp932(disc.GetMediaId());
  out += ",\"toc\":" + QuoteCp932(disc.GetToc());
  out += ",\"title\":" + QuoteCp932(disc.GetTitle());
  out += ",\"artist\":" + QuoteCp932(disc.GetArtist());
  out += ",\"genre\":" + QuoteCp932(disc.GetGenre());
  out += ",\"language\":" + QuoteCp932(disc.GetLanguage());
  out += ",\"label\":" + QuoteCp932(disc.GetLabel());
  out += ",\"year\":" + QuoteCp932(disc.GetYear());
  out += ",\"notes\":" + QuoteCp932(disc.GetNotes());
  out += ",\"tracks\":[";
  bool first = true;
  for (auto pos = disc.GetFirstTrackPosition(); pos;) {
    const CRUNOTrack* track = disc.GetNext(pos);
    if (!first) out += ',';
    first = false;
    out += "{\"index\":" + QuoteCp932(track->IndexView());
    out += ",\"title\":" + QuoteCp932(track->TitleView());
    out += ",\"time\":" + QuoteCp932(track->TimeView()) + "}";
  }
  out += "]}";
  return out;
}

// Recurses once per level of nesting, so stack use grows with the depth of the tree. An artist
// without children still gets both keys, with empty arrays.
std::string Artist(const CRUNOArtist& artist) {
  std::string out = "{\"name\":" + QuoteCp932(artist.NameView()) + ",\"artists\":[";
  bool first = true;
  for (auto pos = artist.GetFirstSubArtistPosition(); pos;) {
    if (!first) out += ',';
    first = false;
    out += Artist(*artist.GetNext(pos));
  }
  out += "],\"discs\":[";
  first = true;
  for (auto pos = artist.GetFirstDiscPosition(); pos;) {
    if (!first) out += ',';
    first = false;
    out += Disc(*artist.GetNext(pos));
  }
  out += "]}";
  return out;
}

}  // namespace RUNOToolJson
