#pragma once

#include <string>
#include <string_view>

#include "catalogue/crunosearch.h"

class CRUNODisc;

// What the disc list shows of an artist's discs: those whose genre, language, year, cover,
// title and source are as asked, and whose title or disc artist holds a text. Every part left
// at its default lets every disc through, so the default filter shows them all. Texts are
// UTF-8, as typed.
struct RUNODiscFilter {
  enum class Cover { any, with, without };
  enum class Filled { any, filled, empty };  // filled: the disc has a title

  std::string text;      // in the title or the disc artist (the search's folding; the window
                         // also finds it in their readings and romaji, as the search does)
  std::string genre;     // the whole genre, folded and trimmed as the search does
  std::string language;  // the whole language, the same way
  int yearFrom = 0;      // 0: no lower bound
  int yearTo = 0;        // 0: no upper bound
  Cover cover = Cover::any;
  Filled filled = Filled::any;
  // The source a disc was filled from, as the sidecar names it (cdtext, cache, mb, cddb), or
  // kNoSource for discs that have none; empty: any.
  std::string source;
  // Only the discs the search (the toolbar's box) found, in any of their texts; the caller
  // says which those are.
  bool found = false;

  static constexpr std::string_view kNoSource = "none";

  bool IsEmpty() const;
  bool operator==(const RUNODiscFilter&) const = default;
};

// A filter made ready for many discs: its texts folded once.
class CRUNODiscFilterMatch final {
 public:
  explicit CRUNODiscFilterMatch(const RUNODiscFilter& filter);

  // Whether the filter asks about covers (the caller then says whether the disc has one).
  bool NeedsCovers() const { return m_filter.cover != RUNODiscFilter::Cover::any; }
  // Whether the filter asks about the source (the caller then gives the disc's).
  bool NeedsSource() const { return !m_filter.source.empty(); }
  // Whether the filter asks for the search's discs (the caller then looks the disc up).
  bool NeedsFound() const { return m_filter.found; }
  // Whether the disc passes; `source` is the disc's source fact (empty when none) and
  // `hasCover` whether it has a cover, each read only when the filter asks about it.
  bool Accepts(const CRUNODisc& disc, std::string_view source, bool hasCover) const;
  // The two halves of Accepts: every part but the text, and the text in the title or the
  // disc artist (true when the filter has no text).
  bool AcceptsFacts(const CRUNODisc& disc, std::string_view source, bool hasCover) const;
  bool HasText() const { return !m_text.empty(); }
  bool HoldsTextOf(const CRUNODisc& disc) const;
  // The year a disc's year text gives: its leading digits (0 when it has none).
  static int YearOf(std::string_view text);

 private:
  bool HoldsText(std::string_view cp932) const;
  static bool SameFolded(std::string_view cp932, const RUNOSearch::FoldedText& wanted);

  RUNODiscFilter m_filter;
  RUNOSearch::FoldedText m_text;
  RUNOSearch::FoldedText m_genre;
  RUNOSearch::FoldedText m_language;
  mutable RUNOSearch::FoldedText m_buffer;
};
