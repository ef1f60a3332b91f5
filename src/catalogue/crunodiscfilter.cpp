/*
 * Tests discs against a filter whose typed texts are folded and trimmed once, at construction, so
 * each disc costs only the folding of its own texts. Accepts runs the fact checks first and looks
 * for the text only in discs that pass them. The filter's `found` is not tested here; the caller
 * has to apply it.
 */
#include "catalogue/crunodiscfilter.h"

#include "catalogue/crunodisc.h"

namespace {

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

RUNOSearch::FoldedText Trimmed(RUNOSearch::FoldedText text) {
  while (!text.empty() && IsBlank(text.back())) text.pop_back();
  std::size_t lead = 0;
  while (lead < text.size() && IsBlank(text[lead])) ++lead;
  text.erase(0, lead);
  return text;
}

}  // namespace

// Compares the parts as typed, so a text of blanks alone is not empty here, though it trims to
// nothing and lets every disc through.
bool RUNODiscFilter::IsEmpty() const { return *this == RUNODiscFilter(); }

CRUNODiscFilterMatch::CRUNODiscFilterMatch(const RUNODiscFilter& filter)
    : m_filter(filter),
      m_text(Trimmed(RUNOSearch::FoldUtf8(filter.text))),
      m_genre(Trimmed(RUNOSearch::FoldUtf8(filter.genre))),
      m_language(Trimmed(RUNOSearch::FoldUtf8(filter.language))) {}

int CRUNODiscFilterMatch::YearOf(std::string_view text) {
  std::size_t at = 0;
  while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
  int year = 0;
  // The bound keeps a long run of digits from overflowing: "12345678" stops at 123456, while
  // "1998/05" gives 1998.
  for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && year < 100000; ++at)
    year = year * 10 + (text[at] - '0');
  return year;
}

bool CRUNODiscFilterMatch::SameFolded(std::string_view cp932, const RUNOSearch::FoldedText& wanted) {
  // Genres and languages are short: folding them costs little beside the list's own work.
  return RUNOSearch::FoldTrimmed(cp932) == wanted;
}

bool CRUNODiscFilterMatch::HoldsText(std::string_view cp932) const {
  // Skips the folding by length; this holds only while folding yields no more UTF-16 units than
  // the text has bytes.
  if (cp932.size() < m_text.size()) return false;
  // The buffer is reused between calls, so one matcher must not serve two threads at once.
  m_buffer.clear();
  RUNOSearch::FoldInto(cp932, m_buffer);
  return m_buffer.find(m_text) != RUNOSearch::FoldedText::npos;
}

bool CRUNODiscFilterMatch::Accepts(const CRUNODisc& disc, std::string_view source, bool hasCover) const {
  return AcceptsFacts(disc, source, hasCover) && HoldsTextOf(disc);
}

bool CRUNODiscFilterMatch::HoldsTextOf(const CRUNODisc& disc) const {
  return m_text.empty() || HoldsText(disc.TextView(CRUNODisc::kTitle)) || HoldsText(disc.TextView(CRUNODisc::kArtist));
}

bool CRUNODiscFilterMatch::AcceptsFacts(const CRUNODisc& disc, std::string_view source, bool hasCover) const {
  const std::string_view title = disc.TextView(CRUNODisc::kTitle);
  switch (m_filter.filled) {
    case RUNODiscFilter::Filled::filled:
      if (title.empty()) return false;
      break;
    case RUNODiscFilter::Filled::empty:
      if (!title.empty()) return false;
      break;
    case RUNODiscFilter::Filled::any:
      break;
  }
  if (m_filter.yearFrom > 0 || m_filter.yearTo > 0) {
    const int year = YearOf(disc.TextView(CRUNODisc::kYear));
    // A disc without a year is in no range.
    if (year == 0 || (m_filter.yearFrom > 0 && year < m_filter.yearFrom) ||
        (m_filter.yearTo > 0 && year > m_filter.yearTo))
      return false;
  }
  if (!m_genre.empty() && !SameFolded(disc.TextView(CRUNODisc::kGenre), m_genre)) return false;
  if (!m_language.empty() && !SameFolded(disc.TextView(CRUNODisc::kLanguage), m_language)) return false;
  if (NeedsSource()) {
    // kNoSource stands for an empty source, so a source fact reading "none" is itself rejected.
    const bool none = m_filter.source == RUNODiscFilter::kNoSource;
    if (none ? !source.empty() : source != m_filter.source) return false;
  }
  if (NeedsCovers() && hasCover != (m_filter.cover == RUNODiscFilter::Cover::with)) return false;
  return true;
}
