#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CRUNODisc;

// A new MusicBrainz release as the release editor's seeding form takes it, from what the
// user has of the disc. Texts are UTF-8; empty texts and zero numbers are not sent.
struct RUNOReleaseSeed {
  struct Track {
    std::string name;
    std::uint32_t lengthMs = 0;
  };
  std::string name;
  std::string artistCredit;
  std::vector<Track> tracks;  // medium 1, a CD
  std::string barcode;
  std::string label;
  std::string catalogNumber;
  int year = 0;
  int month = 0;
  int day = 0;
  std::string language;  // ISO 639-3 ("jpn")
  std::string script;    // ISO 15924 ("Jpan")
  std::string editNote;
};

// The local page that sends a seed to the release editor: an HTML form POSTed to
// <server>/release/add as soon as the browser opens it (with a button for a browser that
// runs no script). Every text is HTML-escaped, so nothing in it becomes markup or script.
namespace RUNOReleaseSeeding {

// The form's fields in the editor's documented names, in the order the page holds them.
std::vector<std::pair<std::string, std::string>> Fields(const RUNOReleaseSeed& seed);
// The page for the editor at `server` (http or https; no slash at its end needed). Throws
// CComError RUNO_E_CDDB_CONFIG for an address of any other scheme.
std::string Page(const std::string& server, const RUNOReleaseSeed& seed);
// Text with & < > " ' and the control characters as character references.
std::string EscapeHtml(std::string_view text);
// The seed of a catalogue disc (CP932 texts): title, disc artist, tracks with their lengths
// (from the table of contents where it fits the tracks, else from their times), label, the
// date in the year field, language and script, `barcode` (the disc's catalogue number or the
// sidecar's), and the edit note naming the program.
RUNOReleaseSeed FromDisc(const CRUNODisc& disc, const std::string& barcode);
// "Seeded from the CD by RUNO <version>".
std::string EditNote();

}  // namespace RUNOReleaseSeeding
