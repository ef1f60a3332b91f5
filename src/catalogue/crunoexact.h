#pragma once

#include <string>
#include <string_view>

#include "catalogue/crunodisc.h"
#include "catalogue/crunotrack.h"

class CRUNOArtist;

// Texts the catalogue file cannot hold exactly. The file keeps code page 932; a text with
// characters outside it is stored in its best-fit form (Björk as Bjork), and the exact text
// rides along with the record (and in the sidecar, between sessions). The exact text
// applies only while the stored bytes are its best-fit form: a text changed elsewhere shows
// as stored, and its exact text is dropped at the next save.
//
// A disc or track keeps its exact texts packed in one text: for each field, one byte
// (the field's number + 1), the UTF-8 text, and a NUL.
namespace RUNOExact {

// The exact text of `field` in `packed`, empty when there is none.
std::string_view Find(std::string_view packed, int field);
// `packed` with `field`'s exact text replaced by `utf8` (removed when it is empty).
std::string With(std::string_view packed, int field, std::string_view utf8);
// True when `exact` is a text whose stored form is `stored` and that reads otherwise.
bool Applies(std::string_view stored, std::string_view exact);
// The stored form of a UTF-8 text; `exact` tells whether it reads back as `utf8`.
std::string Stored(std::string_view utf8, bool* exact = nullptr);

// What a record's text is: its exact text when that applies, else the stored bytes read as
// code page 932. UTF-8.
std::string Text(const CRUNODisc& disc, CRUNODisc::Field field);
std::string Text(const CRUNOTrack& track, CRUNOTrack::Field field);
std::string Name(const CRUNOArtist& artist);
// Sets a record's text from UTF-8: the stored bytes are its best-fit form, and the exact
// text is kept when they do not read back as `utf8`.
void SetText(CRUNODisc& disc, CRUNODisc::Field field, std::string_view utf8);
void SetText(CRUNOTrack& track, CRUNOTrack::Field field, std::string_view utf8);
void SetName(CRUNOArtist& artist, std::string_view utf8);
// The stored form read as text, when the record's text has an exact form that differs from
// it (what an older program shows); empty otherwise.
std::string StoredIfInexact(const CRUNODisc& disc, CRUNODisc::Field field);
std::string StoredIfInexact(const CRUNOTrack& track, CRUNOTrack::Field field);
std::string StoredIfInexact(const CRUNOArtist& artist);

// Drops every exact text that no longer applies, below `root` too. Returns how many
// exact texts are left.
std::size_t Prune(CRUNOArtist& root);

}  // namespace RUNOExact
