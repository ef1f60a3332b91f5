/*
 * Offers the text recorded on a disc as a look-up candidate. One function builds a disc entry from
 * the decoded text and the table of contents; the other hands on the entry that came with the
 * request, or reports that there is none. Neither asks a server.
 */
#include "lookup/crunocdtextsource.h"

#include <memory>

#include "catalogue/crunoreading.h"
#include "lookup/crunomusicbrainz.h"

std::string CRUNOCdTextSource::OptionText() const { return "CD-Text (ディスクに記録された文字情報)"; }

std::vector<CRUNOCddbDiscPtr> CRUNOCdTextSource::Candidates(const RUNOLookupRequest& disc,
                                                            IRUNOLookupContext& context) {
  if (!disc.cdTextDisc) {
    context.Progress(std::string(Title()) + ": ディスクに CD-Text がありません。");
    return {};
  }
  // A copy, so that setting the table of contents leaves the request's own entry as it was.
  auto found = std::make_shared<CRUNOCddbDisc>(*disc.cdTextDisc);
  found->m_strToc = disc.toc.Text();
  return {std::move(found)};
}

CRUNOCddbDiscPtr CRUNOCdTextSource::DiscOf(const RUNOCdText& text, const CRUNOCddbToc& toc) {
  const RUNOCdText::Block* block = text.PreferredBlock();
  if (!block) return nullptr;
  bool anyTrack = false;
  // One track title that is not empty is enough; a text with performers alone gives no disc.
  for (const std::string& t : block->trackTitles) anyTrack = anyTrack || !t.empty();
  if (block->title.empty() && !anyTrack) return nullptr;
  auto disc = std::make_shared<CRUNOCddbDisc>();
  disc->m_source = kName;
  disc->m_match = RUNOLookupMatch::cdtext;
  disc->m_strTitle = block->title;
  disc->m_strArtist = block->performer;
  // A Japanese disc may carry its title and performer once more in kana, in a block of its
  // own: those are their readings.
  const auto kanaOf = [&](std::string RUNOCdText::Block::*part) -> std::string {
    // A reading is sought only for Japanese text that is not already all kana; the first other
    // block with a kana-only text supplies it.
    if (!RUNOReading::HasJapanese(block->*part) || RUNOReading::IsKanaOnly(block->*part)) return {};
    for (const RUNOCdText::Block& other : text.blocks)
      if (&other != block && RUNOReading::IsKanaOnly(other.*part)) return RUNOReading::KanaReading(other.*part);
    return {};
  };
  disc->m_strTitleReading = kanaOf(&RUNOCdText::Block::title);
  disc->m_strArtistReading = kanaOf(&RUNOCdText::Block::performer);
  disc->m_strLanguageId = RUNOCdTextReader::LanguageId(block->language);
  // The genre by the pack's code; a code the list has none for, by the pack's text.
  disc->m_strGenreId = RUNOCdTextReader::GenreIdOfCode(block->genreCode);
  if (disc->m_strGenreId.empty() && !block->genre.empty()) disc->m_strGenreId = RUNOMusicBrainz::GenreId(block->genre);
  // The number of the whole text goes before the block's own.
  const std::string& barcode = text.catalogue.empty() ? block->upc : text.catalogue;
  disc->m_strBarcode = RUNOCdTextReader::IsNoCatalogue(barcode) ? std::string() : barcode;
  disc->m_strToc = toc.Text();
  disc->m_strDiscId = toc.GetDiscIdText();
  // The table of contents sets the length: 10 titles for 12 tracks leave two empty, and surplus
  // titles are dropped.
  disc->m_trackTitles.resize(static_cast<std::size_t>(toc.GetTrackCount()));
  for (std::size_t i = 0; i < disc->m_trackTitles.size() && i < block->trackTitles.size(); ++i)
    disc->m_trackTitles[i] = block->trackTitles[i];
  disc->m_bComplete = true;
  return disc;
}
