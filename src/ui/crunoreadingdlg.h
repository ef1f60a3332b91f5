#pragma once

#include <QDialog>
#include <QString>

class CRUNOArtist;
class CRUNODoc;
class QLabel;
class QLineEdit;

// The small dialog of 編集 > 読みの設定: the reading an artist's name files under. The name is
// shown for reference; the reading is edited, empty for the one derived from the name, which
// shows greyed in the empty edit.
class CRUNOReadingDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOReadingDlg)

 public:
  explicit CRUNOReadingDlg(QWidget* parent = nullptr);
  ~CRUNOReadingDlg() override;

  // What the dialog shows: the name, its set reading (empty for none) and the derived one.
  void SetName(const QString& name, const QString& reading, const QString& derived);
  // The reading as typed, without spaces at its ends; empty for the derived one.
  QString GetReading() const;

  // Runs the dialog for `artist` and sets its reading as an edit of `doc` on OK.
  static void SetArtistReading(QWidget* parent, CRUNODoc& doc, CRUNOArtist* artist);

 private:
  QLineEdit* m_pNameEdit = nullptr;
  QLineEdit* m_pReadingEdit = nullptr;
};
