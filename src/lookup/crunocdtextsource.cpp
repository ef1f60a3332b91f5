#include "lookup/crunocdtextsource.h"

#include <memory>

std::string CRUNOCdTextSource::OptionText() const { return "CD-Text (ディスクに記録された文字情報)"; }

std::vector<CRUNOCddbDiscPtr> CRUNOCdTextSource::Candidates(const RUNOLookupRequest& disc,
                                                            IRUNOLookupContext& context) {
  if (!disc.cdTextDisc) {
    context.Progress(std::string(Title()) + ": ディスクに CD-Text がありません。");
    return {};
  }
  auto found = std::make_shared<CRUNOCddbDisc>(*disc.cdTextDisc);
  found->m_strToc = disc.toc.Text();
  return {std::move(found)};
}
