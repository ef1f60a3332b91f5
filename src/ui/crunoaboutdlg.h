#pragma once

#include <QDialog>
#include <QString>

class QTableWidget;

// The about box "バージョン情報": the program's picture beside a two-column list of its
// version record (twelve rows, name and value).
class CRUNOAboutDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOAboutDlg)

 public:
  explicit CRUNOAboutDlg(QWidget* parent);

  void AddRow(const QString& name, const QString& value);
  void setVisible(bool visible) override;

 private:
  void OnInitDialog();

  QTableWidget* m_listInfo = nullptr;
};
