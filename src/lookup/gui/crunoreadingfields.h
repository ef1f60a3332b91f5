#pragma once

#include <QObject>
#include <QString>

class CRUNODisc;
class CRUNOReadingDeriver;
class QLayout;
class QLineEdit;
class QWidget;

// The readings of a disc's title and artist in the disc dialog (see crunoreadings.h): one
// edit under each name's edit. A set reading shows as its text; without one the edit is
// empty and shows, greyed, the reading the name would get, following the name as it is
// typed. OK sets what was typed, and an edit emptied clears the set reading back to a
// derived one.
class CRUNOReadingFields final : public QObject {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOReadingFields)

 public:
  // The edits of the names (borrowed); the reading edits are made as children of `dialog`.
  CRUNOReadingFields(QLineEdit* titleEdit, QLineEdit* artistEdit, QWidget* dialog);
  ~CRUNOReadingFields() override;

  QLineEdit* TitleReadingEdit() const { return m_pTitleReading; }
  QLineEdit* ArtistReadingEdit() const { return m_pArtistReading; }
  // The name's edit with its reading's below it, for the dialog's grid.
  QLayout* TitleColumn() const;
  QLayout* ArtistColumn() const;

  // Shows the readings `disc` keeps.
  void Load(const CRUNODisc& disc);
  // Gives `disc` the readings that were changed.
  void Store(CRUNODisc& disc) const;

  // The GUI thread's deriver for readings shown before they are kept; null without the
  // dictionary.
  static CRUNOReadingDeriver* GuiDeriver();
  // The reading `name` would be given; empty without the dictionary.
  static QString Derived(const QString& name);

 private:
  QLayout* Column(QLineEdit* name, QLineEdit* reading) const;

  QWidget* m_pDialog;
  QLineEdit* m_pTitleEdit;
  QLineEdit* m_pArtistEdit;
  QLineEdit* m_pTitleReading;
  QLineEdit* m_pArtistReading;
  QString m_strShownTitle;  // the set readings as loaded
  QString m_strShownArtist;
};
