#include "ui/crunodisccolumns.h"

#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunodoc.h"

namespace RUNODiscColumns {

std::string ArtistPath(const CRUNODisc& disc) {
  std::vector<const CRUNOArtist*> chain;
  for (const CRUNOArtist* artist = disc.GetParent(); artist && artist->GetParent(); artist = artist->GetParent())
    chain.push_back(artist);
  if (chain.empty()) return CRUNODoc::kRootName;
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (!path.empty()) path += '/';
    path += (*it)->NameView();
  }
  return path;
}

const RUNODiscColumn kTitle{
    "Title", {CJXColumnWidth::kStretch, 0}, [](const CRUNODisc& disc) { return disc.GetTitle(); }, CRUNODisc::kTitle};
const RUNODiscColumn kArtist{"アーチスト",
                             {CJXColumnWidth::kFit, 80},
                             [](const CRUNODisc& disc) { return disc.GetArtist(); },
                             CRUNODisc::kArtist};
const RUNODiscColumn kPath{"パス", {CJXColumnWidth::kStretch, 0}, &ArtistPath};

namespace {

const RUNODiscColumn kDiscListColumns[] = {kTitle};

}  // namespace

std::span<const RUNODiscColumn> DiscList() { return kDiscListColumns; }

std::span<const RUNODiscColumn> Duplicates() {
  static const RUNODiscColumn columns[] = {
      {"タイトル", {CJXColumnWidth::kFit, 80}, kTitle.text, kTitle.field}, kArtist, kPath};
  return columns;
}

}  // namespace RUNODiscColumns
