#pragma once

#include <QDialog>
#include <QString>

class QFontMetrics;
class QSize;
class QTableWidget;

// The about box "バージョン情報": the program's picture beside a two-column list of its
// version record (twelve rows, name and value).
class CRUNOAboutDlg final : public QDialog {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNOAboutDlg)

 public:
  // The dialog's size in dialog units.
  static constexpr int kWidthUnits = 314;
  static constexpr int kHeightUnits = 145;

  explicit CRUNOAboutDlg(QWidget* parent);
  // The font's dialog base units: average character width and character height, in pixels.
  static QSize DialogBaseUnits(const QFontMetrics& metrics);

  void AddRow(const QString& name, const QString& value);
  void setVisible(bool visible) override;

 private:
  void OnInitDialog();

  QTableWidget* m_listInfo = nullptr;
};
