#include "tooljson.h"

#include <cstdio>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodiscfields.h"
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

std::string Disc(const CRUNODisc& disc, const CRUNOSidecar::Entry* facts) {
  using namespace RUNODiscFields;
  std::string out = "{";
  for (const Field* field : Select<Record::kDisc, kJson>()) {
    std::string_view text;
    if (field->kind == Kind::kText)
      text = field->Text(disc);
    else if (field->kind == Kind::kFact && facts)
      text = *field->Fact(*facts);
    else
      continue;
    if (out.size() > 1) out += ',';
    out += Quote(field->key) + ":" + QuoteCp932(text);
  }
  out += ",\"tracks\":[";
  bool first = true;
  for (auto pos = disc.GetFirstTrackPosition(); pos;) {
    const CRUNOTrack* track = disc.GetNext(pos);
    if (!first) out += ',';
    first = false;
    char separator = '{';
    for (const Field* field : Select<Record::kTrack, kJson>()) {
      out += separator;
      separator = ',';
      out += Quote(field->key) + ":" + QuoteCp932(field->Text(*track));
    }
    out += '}';
  }
  out += "]}";
  return out;
}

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
