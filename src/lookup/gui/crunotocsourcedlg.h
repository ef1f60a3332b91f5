#pragma once

#include <QDialog>
#include <QString>
#include <functional>

#include "disc/crunocddbtoc.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "ディスク イメージ / TOC": what a fetch reads instead of the CD drive. The user names a disc
// image (.cue, .toc, .nrg) or pastes a table of contents: a rip log of EAC, XLD or whipper
// (its TOC table is read), or the offsets alone. A rip log may also be opened from its file
// with "参照...", which puts its text in the box. The line below the box says what the text
// gives (tracks and length, or why it gives nothing) as it is typed; OK keeps the dialog
// open until the choice can be used.
class CRUNOTocSourceDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOTocSourceDlg)

 public:
  explicit CRUNOTocSourceDlg(QWidget* parent = nullptr);

  enum class Choice { none, image, toc };
  // What OK took: the image's path, or the TOC of the pasted text (which wins when both are
  // given).
  Choice GetChoice() const { return m_choice; }
  const QString& GetImagePath() const { return m_strImage; }
  const CRUNOCddbToc& GetToc() const { return m_toc; }
  // Where "参照..." gets its file (a test's, or the main window's); none = a file dialog.
  void SetFileHook(std::function<QString()> hook) { m_fileHook = std::move(hook); }
  // Opens a file as "参照..." does: an image is named in the image field, anything else is
  // read as a rip log into the TOC box (UTF-16 with its byte order mark, as EAC writes
  // logs, or UTF-8).
  void TakeFile(const QString& path);

 public slots:
  void accept() override;

 private:
  void OnBrowse();
  void OnTocChanged();
  // The TOC of the text, or the note saying why there is none.
  bool ReadToc(CRUNOCddbToc& toc, QString& note) const;

  QLineEdit* m_pImageEdit = nullptr;
  QPushButton* m_pBrowseButton = nullptr;
  QPlainTextEdit* m_pTocEdit = nullptr;
  QLabel* m_pTocNote = nullptr;
  Choice m_choice = Choice::none;
  QString m_strImage;
  CRUNOCddbToc m_toc;
  std::function<QString()> m_fileHook;
};
