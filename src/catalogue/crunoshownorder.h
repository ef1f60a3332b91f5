#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "catalogue/crunodisc.h"

class CRUNOArtist;
class CRUNOReadingCollator;

// The order the artist tree shows artists in, for whatever lists artists and discs the way
// the window shows them (the HTML page, the search's results, the duplicates): the children
// of an artist by name, letter case ignored (the label order), or by the readings of their
// names in ICU's Japanese collation, then by name (the reading order). Alike names keep their
// stored order. A disc keeps its place among its artist's discs, and the discs follow their
// artist. The stored order of the records never changes.
class CRUNOShownOrder final {
 public:
  enum class Order { label, reading };

  explicit CRUNOShownOrder(Order order = Order::label);
  ~CRUNOShownOrder();
  CRUNOShownOrder(const CRUNOShownOrder&) = delete;
  CRUNOShownOrder& operator=(const CRUNOShownOrder&) = delete;

  Order GetOrder() const { return m_order; }
  // The artist's sub-artists in this order.
  std::vector<const CRUNOArtist*> Children(const CRUNOArtist& artist) const;

  // The reading a name files under; the name itself (UTF-8, its exact text) while it has
  // none yet.
  static std::string ArtistReading(const CRUNOArtist& artist);
  static std::string DiscReading(const CRUNODisc& disc, CRUNODisc::Field field);

  // Where each artist of a subtree comes in a walk in this order that lists an artist, then
  // its sub-artists, then its own discs: `name` is the artist's own place, `discs` its discs'.
  struct Places {
    std::unordered_map<const CRUNOArtist*, std::size_t> name;
    std::unordered_map<const CRUNOArtist*, std::size_t> discs;
  };
  Places PlacesOf(const CRUNOArtist& root) const;

 private:
  Order m_order;
  std::unique_ptr<CRUNOReadingCollator> m_pCollator;  // the reading order's
};
