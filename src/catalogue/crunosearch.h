#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/crunodiscfields.h"

class CRUNOArtist;
class CRUNODisc;
class CRUNOTrack;

// Finding texts in the catalogue. Texts are compared after folding: ASCII letters in one
// case, full-width ASCII and the ideographic space as their ASCII forms, half-width katakana
// (with their voiced marks) as full-width katakana, and hiragana as katakana. So "ｶﾞ", "ガ"
// and "が" match each other, as do "Ａ", "A" and "a". Folding works on the stored code page
// 932 codes, so no text is converted to Unicode on the way.
namespace RUNOSearch {

// A folded text: one code page 932 code (a byte, or lead * 256 + trail) per character.
using FoldedText = std::u16string;

// Appends the folded form of CP932 text to `out`.
void FoldInto(std::string_view cp932, FoldedText& out);
FoldedText Fold(std::string_view cp932);
// The folded form of UTF-8 text (what the user typed). A character that code page 932 has
// no form for becomes a code that no stored text holds, so it never matches.
FoldedText FoldUtf8(std::string_view utf8);
// Folded, without the spaces and tabs at either end.
FoldedText FoldTrimmed(std::string_view cp932);

// A choice of texts to look at (Field, from the disc-field table): its command-line name
// and the window's text for it (UTF-8).
struct Choice {
  Field field;
  std::string_view name;
  std::string_view label;
};
// Every text first, then the table's search choices in their order.
std::vector<Choice> Choices();
// The field of a command-line or settings name ("all", "artist", ...); none when unknown.
std::optional<Field> FieldFromName(std::string_view name);

// One matching text.
struct Hit {
  enum class Kind { artist, disc, track };
  Kind kind;
  Field field;                 // the field that matched (never Field::all)
  const CRUNOArtist* pArtist;  // the artist itself, or the one holding the disc
  const CRUNODisc* pDisc;      // null for an artist's name
  const CRUNOTrack* pTrack;    // null unless a track title matched
  std::size_t nDisc;           // the disc's place in its artist from 1; 0 for an artist
  std::size_t nTrack;          // the track's place in its disc from 1; 0 unless a track
  std::string_view text;       // the whole matching text (CP932), valid while the record is
  std::string path;            // the artists' names from below the root, joined by "/" (CP932)
};

// Every text below `root` (the root's own name not included) that holds `needle` (UTF-8)
// after folding, one hit per matching text, in the order of the catalogue: an artist's name,
// then its artists, then its discs (title, disc artist, label, notes, then the tracks). An
// empty needle matches nothing. `cancel`, when given and set, ends the walk early with no
// hits. A large catalogue is looked through by a few threads at once.
std::vector<Hit> Find(const CRUNOArtist& root, std::string_view needle, Field field,
                      const std::atomic<bool>* cancel = nullptr);

// A disc of a duplicate group, with its place in its artist from 1.
struct DuplicateDisc {
  const CRUNOArtist* pArtist;
  const CRUNODisc* pDisc;
  std::size_t nDisc;
  std::string path;  // the artist's, as in Hit
};
using DuplicateGroup = std::vector<DuplicateDisc>;

struct Duplicates {
  // Two or more discs with the same non-empty table of contents: the same pressing.
  std::vector<DuplicateGroup> sameToc;
  // Two or more discs whose title (non-empty) and disc artist are equal after folding and
  // trimming, and whose tables of contents are not all the same.
  std::vector<DuplicateGroup> sameTitle;
};

// Groups and the discs in them come in the order of the catalogue (as dumped: an artist's
// artists before its own discs).
Duplicates FindDuplicates(const CRUNOArtist& root);

}  // namespace RUNOSearch
