#pragma once

#include <QDialog>
#include <QString>
#include <string>

class CRUNOTrack;
class QLineEdit;

// Small modal dialog in which the user retitles one track. The number and the length are
// shown for reference (selectable, not editable); only the title is written back, on OK.
class CRUNOTrackDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOTrackDlg)

 public:
  explicit CRUNOTrackDlg(QWidget* parent = nullptr);
  ~CRUNOTrackDlg() override;

  // The track to edit (borrowed); set before the dialog is shown.
  void SetTrack(CRUNOTrack* pTrack) { m_pTrack = pTrack; }

 public slots:
  void accept() override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void OnInitDialog();

  QString m_strIndex;
  QString m_strTime;
  QString m_strTitle;
  CRUNOTrack* m_pTrack = nullptr;

  // The title's stored bytes and their shown form at opening: an untouched title keeps its
  // bytes even when they do not convert back unchanged.
  std::string m_strOriginalTitle;
  QString m_strShownTitle;

  QLineEdit* m_pIndexEdit = nullptr;
  QLineEdit* m_pTitleEdit = nullptr;
  QLineEdit* m_pTimeEdit = nullptr;
};
