/*
 * Builds the command line's JSON by appending to strings, with no document tree in between. Text
 * passes through Quote in the end, either converted from CP932 first or taken as exact UTF-8. Two
 * process-wide switches choose between stored and exact texts and turn the readings on, so they
 * must be set before the records are serialised. An artist is written recursively, its sub-artists
 * before its discs, and each disc takes its members from the disc-field table.
 */
#include "tooljson.h"

#include <cstdio>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodiscfields.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunoreadings.h"
#include "io/crunocodec.h"

namespace RUNOToolJson {

std::string Quote(std::string_view utf8) {
  std::string out = "\"";
  // The unsigned type matters: as a signed char, the bytes of a multi-byte UTF-8 character would
  // be negative and pass the control character test below. As it is, they are copied unchanged.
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

namespace {
// Whether texts are shown as the file stores them rather than exactly.
bool g_bStored = false;
bool g_bReadings = false;
}  // namespace

void ShowStoredTexts(bool stored) { g_bStored = stored; }
void ShowReadings(bool readings) { g_bReadings = readings; }

// `field` is the index from the disc-field table, cast back to the record's own enum. The stored
// form is CP932 and needs converting, while the exact text goes to Quote as UTF-8; swapping the
// two calls would garble names.
std::string QuoteText(const CRUNODisc& disc, int field) {
  const auto f = static_cast<CRUNODisc::Field>(field);
  return g_bStored ? QuoteCp932(disc.TextView(f)) : Quote(RUNOExact::Text(disc, f));
}
std::string QuoteText(const CRUNOTrack& track, int field) {
  const auto f = static_cast<CRUNOTrack::Field>(field);
  return g_bStored ? QuoteCp932(track.TextView(f)) : Quote(RUNOExact::Text(track, f));
}
std::string QuoteName(const CRUNOArtist& artist) {
  return g_bStored ? QuoteCp932(artist.NameView()) : Quote(RUNOExact::Name(artist));
}

std::string Disc(const CRUNODisc& disc, const CRUNOSidecar::Entry* facts) {
  using namespace RUNODiscFields;
  std::string out = "{";
  // The table decides which members appear and in what order. Fact fields are skipped when no
  // facts are given, so the comma is decided by what has been written so far, not by the position
  // in the table.
  for (const Field* field : Select<Record::kDisc, kJson>()) {
    std::string value;
    if (field->kind == Kind::kText)
      value = QuoteText(disc, field->index);
    else if (field->kind == Kind::kFact && facts)
      value = QuoteCp932(*field->Fact(*facts));
    else
      continue;
    if (out.size() > 1) out += ',';
    out += Quote(field->key) + ":" + value;
  }
  if (g_bReadings) {
    // The leading comma counts on the table having written at least one member before this point.
    out += ",\"reading\":" + Quote(RUNOReadings::Title(disc));
    out += ",\"artistReading\":" + Quote(RUNOReadings::DiscArtist(disc));
  }
  out += ",\"tracks\":[";
  bool first = true;
  for (auto pos = disc.GetFirstTrackPosition(); pos;) {
    const CRUNOTrack* track = disc.GetNext(pos);
    if (!first) out += ',';
    first = false;
    // The separator starts as the opening brace and turns into a comma after the first field, so
    // one append serves both. This needs at least one track field in the table, or the brace would
    // never be opened.
    char separator = '{';
    for (const Field* field : Select<Record::kTrack, kJson>()) {
      out += separator;
      separator = ',';
      out += Quote(field->key) + ":" + QuoteText(*track, field->index);
    }
    out += '}';
  }
  out += "]}";
  return out;
}

namespace {

// Recursion goes as deep as the artist tree. `root` is true only for the outermost call, which
// keeps the reading off that artist.
std::string ArtistAt(const CRUNOArtist& artist, bool root) {
  std::string out = "{\"name\":" + QuoteName(artist);
  if (g_bReadings && !root) out += ",\"reading\":" + Quote(RUNOReadings::Artist(artist));
  out += ",\"artists\":[";
  bool first = true;
  for (auto pos = artist.GetFirstSubArtistPosition(); pos;) {
    if (!first) out += ',';
    first = false;
    out += ArtistAt(*artist.GetNext(pos), false);
  }
  out += "],\"discs\":[";
  first = true;
  for (auto pos = artist.GetFirstDiscPosition(); pos;) {
    if (!first) out += ',';
    first = false;
    // No facts are passed, so discs written as part of an artist carry no fact members.
    out += Disc(*artist.GetNext(pos));
  }
  out += "]}";
  return out;
}

}  // namespace

std::string Artist(const CRUNOArtist& artist) { return ArtistAt(artist, true); }

}  // namespace RUNOToolJson
