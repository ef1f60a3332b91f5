/*
 * Sorts an artist's sub-artists by keys computed afresh on each call, and numbers a whole subtree
 * by running that same sort at every artist it enters. Whether a collator was built, not m_order,
 * decides if readings are compared before labels. Results hold bare pointers to the records, so
 * they go stale once artists are renamed, added or removed.
 */
#include "catalogue/crunoshownorder.h"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>

#include "catalogue/crunoartist.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunoreadingorder.h"
#include "catalogue/crunoreadings.h"
#include "catalogue/crunounicode.h"

namespace {

// A name folded for the label order: UTF-16 with letter case folded, compared unit by unit,
// as the tree compares its labels.
std::u16string LabelKey(const CRUNOArtist& artist) {
  const std::u16string text = RUNOUnicode::ToUtf16(RUNOExact::Name(artist));
  // Folding can lengthen a text: ten "ß" become twenty units but get room for 18, so the first
  // attempt overflows, reports 20, and the second fits exactly.
  std::u16string folded(text.size() + 8, u'\0');
  for (int attempt = 0; attempt < 2; ++attempt) {
    UErrorCode error = U_ZERO_ERROR;
    const std::int32_t length =
        u_strFoldCase(reinterpret_cast<UChar*>(folded.data()), static_cast<std::int32_t>(folded.size()),
                      reinterpret_cast<const UChar*>(text.data()), static_cast<std::int32_t>(text.size()),
                      U_FOLD_CASE_DEFAULT, &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
      folded.assign(static_cast<std::size_t>(length), u'\0');
      continue;
    }
    if (U_FAILURE(error)) return text;
    folded.resize(static_cast<std::size_t>(length));
    return folded;
  }
  return text;
}

}  // namespace

CRUNOShownOrder::CRUNOShownOrder(Order order) : m_order(order) {
  if (order == Order::reading) m_pCollator = std::make_unique<CRUNOReadingCollator>();
}

// Defined here because the header only declares CRUNOReadingCollator, and the unique_ptr needs the
// whole type to delete it.
CRUNOShownOrder::~CRUNOShownOrder() = default;

std::string CRUNOShownOrder::ArtistReading(const CRUNOArtist& artist) {
  std::string reading = RUNOReadings::Artist(artist);
  return reading.empty() ? RUNOExact::Name(artist) : reading;
}

std::string CRUNOShownOrder::DiscReading(const CRUNODisc& disc, CRUNODisc::Field field) {
  std::string reading = RUNOReadings::Of(disc, field);
  return reading.empty() ? RUNOExact::Text(disc, field) : reading;
}

std::vector<const CRUNOArtist*> CRUNOShownOrder::Children(const CRUNOArtist& artist) const {
  struct Keyed {
    std::string reading;  // the collation key; empty in the label order
    std::u16string label;
    const CRUNOArtist* artist;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(artist.GetSubArtistCount());
  for (const CRUNOArtist* sub : artist.SubArtists())
    keyed.push_back({m_pCollator ? m_pCollator->SortKey(ArtistReading(*sub)) : std::string(), LabelKey(*sub), sub});
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    // In the label order both readings are empty, so the labels decide; the stable sort leaves
    // full ties as stored.
    if (a.reading != b.reading) return a.reading < b.reading;
    return a.label < b.label;
  });
  std::vector<const CRUNOArtist*> children;
  children.reserve(keyed.size());
  for (const Keyed& k : keyed) children.push_back(k.artist);
  return children;
}

CRUNOShownOrder::Places CRUNOShownOrder::PlacesOf(const CRUNOArtist& root) const {
  Places places;
  std::size_t next = 0;
  // An explicit stack: a deep catalogue does not run out of the call stack.
  struct Open {
    const CRUNOArtist* artist;
    std::vector<const CRUNOArtist*> children;
    std::size_t at;
  };
  std::vector<Open> open;
  places.name[&root] = next++;
  open.push_back({&root, Children(root), 0});
  while (!open.empty()) {
    Open& top = open.back();
    if (top.at == top.children.size()) {
      // Both maps draw on one counter. For a root holding A (which holds B) and C: names root 0, A
      // 1, B 2, C 5; discs B 3, A 4, C 6, root 7.
      places.discs[top.artist] = next++;
      open.pop_back();
      continue;
    }
    // Advanced before the push below, which may move the stack's storage and leave `top` dangling.
    const CRUNOArtist* child = top.children[top.at++];
    places.name[child] = next++;
    open.push_back({child, Children(*child), 0});
  }
  return places;
}
