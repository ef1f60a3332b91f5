#pragma once

#include <QList>
#include <QStringList>
#include <QWidget>

#include "catalogue/crunodiscfilter.h"
#include "settings/crunoviewsettings.h"

class CRUNODiscList;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The filter bar over the disc list (表示 > フィルタ): a text found in the title or the disc
// artist, the genre, the language, a range of years, with or without a cover, filled or empty
// (a title or none), the source the disc was filled from, and only the discs the search of
// the toolbar's box found. Every change filters the list at
// once. The filter in the boxes can be saved under a name, and a saved one chosen from the
// list; the saved filters live in the settings.
class CRUNODiscFilterBar final : public QWidget {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNODiscFilterBar)

 public:
  explicit CRUNODiscFilterBar(QWidget* parent = nullptr);
  ~CRUNODiscFilterBar() override;

  // Filters this list; the genres and languages offered are those of the discs it holds.
  void Attach(CRUNODiscList* list);

  RUNODiscFilter GetFilter() const;
  // Puts the filter into the boxes and filters the list by it.
  void SetFilter(const RUNODiscFilter& filter);
  // Back to the filter that shows every disc.
  void ClearFilter();

  // The saved filters, in their order.
  const QList<RUNOViewSettings::NamedFilter>& GetSavedFilters() const { return m_saved; }
  // Saves the filter in the boxes under the name (replacing one of that name); false when
  // the name is blank or the settings could not be written.
  bool SaveFilterAs(const QString& name);
  // Puts the saved filter of that name into the boxes; false when there is none.
  bool ChooseSavedFilter(const QString& name);
  bool DeleteSavedFilter(const QString& name);

 signals:
  void FilterChanged(const RUNODiscFilter& filter);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnChanged();
  void OnSave();
  // The genres and languages of the list's discs, as choices of their boxes.
  void FillChoices();
  void FillSavedBox(const QString& current);

  CRUNODiscList* m_pList = nullptr;
  QLineEdit* m_pText;
  QComboBox* m_pGenre;
  QComboBox* m_pLanguage;
  QSpinBox* m_pYearFrom;
  QSpinBox* m_pYearTo;
  QComboBox* m_pCover;
  QComboBox* m_pFilled;
  QComboBox* m_pSource;
  QCheckBox* m_pFound;
  QComboBox* m_pSavedBox;
  QPushButton* m_pSave;
  QPushButton* m_pDelete;
  QPushButton* m_pClear;
  QList<RUNOViewSettings::NamedFilter> m_saved;
  // Set while the boxes are filled from a filter: one change is told at the end.
  bool m_bFilling = false;
};
