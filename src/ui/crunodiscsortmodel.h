#pragma once

#include <QSortFilterProxyModel>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "catalogue/crunodiscfilter.h"
#include "catalogue/crunoromaji.h"

class CRUNODisc;
class CRUNODiscTableModel;
class CRUNODoc;
class CRUNOReadingCollator;

// The disc list's rows as shown: the disc table model's rows that pass the filter, sorted by
// the header's column (no column: the stored order). The filter's text is found in the title
// and the disc artist as the search finds it: in the texts, then in their readings and the
// readings' romaji, whose folded forms are made when first needed and kept (by reading, so a
// reading met again costs nothing). With the reading order on, the title and
// disc artist columns sort by the readings of their texts (ICU's Japanese collation), each
// disc's key made once and kept until its row changes. The records are never reordered.
class CRUNODiscSortModel final : public QSortFilterProxyModel {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNODiscSortModel)

 public:
  explicit CRUNODiscSortModel(CRUNODiscTableModel* source, QObject* parent = nullptr);
  ~CRUNODiscSortModel() override;

  // The document whose sidecar gives the discs' sources and whose store their covers.
  void SetDocument(const CRUNODoc* doc) { m_pDoc = doc; }
  // Shows only the discs that pass; the default filter shows every disc.
  void SetFilter(const RUNODiscFilter& filter);
  const RUNODiscFilter& GetFilter() const { return m_filter; }
  // The discs' covers changed: the filter looks at them afresh.
  void CoversChanged();
  // The discs the search found, for a filter of found discs (compared by address only).
  void SetFoundDiscs(std::unordered_set<const CRUNODisc*> discs);
  // Sorts the title and artist columns by reading (on) or by their texts (off).
  void SetReadingOrder(bool on);
  bool IsReadingOrder() const { return m_bReadingOrder; }
  // The rows shown, and the discs the model holds.
  int GetShownCount() const { return rowCount(); }
  int GetTotalCount() const;

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;
  bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

 private:
  // The reading key of the disc's title (artist false) or disc artist (true).
  const std::string& ReadingKey(const CRUNODisc& disc, bool artist) const;
  // Whether the filter's text is in the reading forms of the disc's title or disc artist.
  bool ReadingsHoldText(const CRUNODisc& disc) const;
  const CRUNONameForms& FormsOf(const std::string& reading) const;
  void ForgetKeys();
  // Filters every row again.
  void Refilter();

  CRUNODiscTableModel* m_pSource;
  const CRUNODoc* m_pDoc = nullptr;
  RUNODiscFilter m_filter;
  std::unique_ptr<CRUNODiscFilterMatch> m_pMatch;  // none while the filter is empty
  // The stems of the discs with covers, read when a filter first asks about covers.
  mutable std::optional<std::set<std::string>> m_coverStems;
  std::unordered_set<const CRUNODisc*> m_found;
  bool m_bReadingOrder = false;
  std::unique_ptr<CRUNOReadingCollator> m_pCollator;
  mutable std::unordered_map<const CRUNODisc*, std::string> m_keys[2];
  // The filter text's matcher, and the forms of the readings met (a reading's forms never
  // change; a disc's reading may, so the discs' readings are looked up at each filtering).
  mutable std::unique_ptr<CRUNORomaji> m_pRomaji;
  std::unique_ptr<CRUNONameMatcher> m_pNames;
  mutable std::unordered_map<std::string, CRUNONameForms> m_forms;
};
