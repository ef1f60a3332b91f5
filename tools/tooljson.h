#pragma once

#include <string>
#include <string_view>

#include "catalogue/crunosidecar.h"

class CRUNOArtist;
class CRUNODisc;

// JSON output of the command line: catalogue texts converted from CP932 to UTF-8.
namespace RUNOToolJson {

// A JSON string literal of UTF-8 text.
std::string Quote(std::string_view utf8);
// A JSON string literal of catalogue (CP932) text.
std::string QuoteCp932(std::string_view cp932);
// Records' texts are written exactly (where the file holds a best-fit form, the exact text
// the sidecar keeps), or, after ShowStoredTexts(true), as the file stores them.
void ShowStoredTexts(bool stored);
// After ShowReadings(true), every artist below the root gets "reading" after its name, and
// every disc "reading" (its title's) and "artistReading" after its texts (see
// crunoreadings.h; empty where none is known).
void ShowReadings(bool readings);
// {"mediaId",...,"tracks":[{"index","title","time"}]}: the disc-field table's JSON members;
// its facts (where the disc came from) before the tracks when given.
std::string Disc(const CRUNODisc& disc, const CRUNOSidecar::Entry* facts = nullptr);
// {"name","artists":[...],"discs":[...]}
std::string Artist(const CRUNOArtist& artist);

}  // namespace RUNOToolJson
