// The about box and the version reader: the twelve rows in order, dotted versions, the column
// split, the picture, and a reader without a record.
#include <QAbstractItemDelegate>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include "kit/cjxversioninfo.h"
#include "runoguitest.h"
#include "runoversion.h"
#include "ui/crunoaboutdlg.h"
#include "ui/crunoversion.h"

using namespace Qt::StringLiterals;

namespace {

// Checks the about dialog through its widgets, found by object name, and the version reader behind
// its table. Dialog tests compare what is shown with fixed values or with a reader over the
// program's own record, while reader tests feed hand-built records to pin down formatting and
// string look-up. Row names here and the getter results below are parallel lists: position in one
// is position in the other and the row in the table. Each test builds its own dialog or record, so
// none depends on another having run.
const QStringList kRowNames{u"Comments"_s,     u"CompanyName"_s,    u"FileDescription"_s, u"FileVersion"_s,
                            u"InternalName"_s, u"LegalCopyright"_s, u"LegalTrademarks"_s, u"OriginalFilename"_s,
                            u"PrivateBuild"_s, u"ProductName"_s,    u"ProductVersion"_s,  u"SpecialBuild"_s};

// The getters must stay in the order of kRowNames, since the row test indexes both lists with the
// same row number.
QStringList Values(const CJXVersionInfo& info) {
  return {info.GetComments(),     info.GetCompanyName(),    info.GetFileDescription(), info.GetFileVersion(),
          info.GetInternalName(), info.GetLegalCopyright(), info.GetLegalTrademarks(), info.GetOriginalFilename(),
          info.GetPrivateBuild(), info.GetProductName(),    info.GetProductVersion(),  info.GetSpecialBuild()};
}

}  // namespace

class TstAboutDlg final : public QObject {
  Q_OBJECT

 private slots:
  void showsTwelveRowsInOrder();
  void columnsSplitTheWidthOneToTwo();
  void showsThePicture();
  void okAndEscapeClose();
  void sizeFollowsTheDialogUnits();
  void rowsAreAsHighAsTheirText();
  void noCellLooksFocused();
  void formatVersion_data();
  void formatVersion();
  void readerWithoutRecordGivesEmptyTexts();
  void stringsComeFromTheFirstTranslation();
};

void TstAboutDlg::showsTwelveRowsInOrder() {
  CRUNOAboutDlg dialog(nullptr);
  QCOMPARE(dialog.windowTitle(), u"バージョン情報"_s);
  dialog.show();
  auto* list = dialog.findChild<QTableWidget*>(u"listInfo"_s);
  QVERIFY(list != nullptr);
  QVERIFY(list->horizontalHeader()->isHidden());
  QVERIFY(list->showGrid());
  QCOMPARE(list->selectionBehavior(), QAbstractItemView::SelectRows);
  QCOMPARE(list->rowCount(), 12);
  QCOMPARE(list->columnCount(), 2);
  // The expected values come from a second reader over the same record, so the loop checks order
  // and placement; the literals after it check the text itself.
  const CJXVersionInfo info(&RUNOVersionRecord());
  const QStringList values = Values(info);
  for (int row = 0; row < 12; ++row) {
    QCOMPARE(list->item(row, 0)->text(), kRowNames[row]);
    QCOMPARE(list->item(row, 1)->text(), values[row]);
  }
  // Rows 3 and 10 are FileVersion and ProductVersion. A version change has to touch these literals
  // as well as the record and RUNO_VERSION_TEXT.
  QCOMPARE(list->item(3, 1)->text(), u"1.0.0.1"_s);
  QCOMPARE(list->item(10, 1)->text(), u"1.0.0.1"_s);
  QCOMPARE(QString::fromLatin1(RUNO_VERSION_TEXT), u"1.0.0.1"_s);
  // The string entry of that name, not a version formatted from the fixed part.
  QCOMPARE(list->item(7, 1)->text(), info.GetString(u"OriginalFilename"_s));
  // Two empty texts would also compare equal above, so the entry must be shown to exist.
  QVERIFY(!list->item(7, 1)->text().isEmpty());

  // Shown again, the list is rebuilt, not doubled.
  dialog.hide();
  dialog.show();
  QCOMPARE(list->rowCount(), 12);
}

void TstAboutDlg::columnsSplitTheWidthOneToTwo() {
  CRUNOAboutDlg dialog(nullptr);
  dialog.show();
  auto* list = dialog.findChild<QTableWidget*>(u"listInfo"_s);
  const int width = list->viewport()->width();
  // Guarantees that a third of the width is at least one pixel, so the comparisons below can't
  // pass on zero-wide columns.
  QVERIFY(width > 3);
  QCOMPARE(list->columnWidth(0), width / 3);
  // The third is rounded down before doubling: a width of 200 gives 66 and 132, leaving 2 pixels
  // over, where 2 * width / 3 would give 133.
  QCOMPARE(list->columnWidth(1), 2 * (width / 3));
}

void TstAboutDlg::showsThePicture() {
  CRUNOAboutDlg dialog(nullptr);
  const auto* picture = dialog.findChild<QLabel*>(u"picture"_s);
  QVERIFY(picture != nullptr);
  const QImage image = picture->pixmap().toImage();
  // A wrong size ends the test here, which keeps the pixel reads below inside the image.
  QCOMPARE(image.size(), QSize(198, 198));
  QCOMPARE(QColor(image.pixel(2, 2)), QColor(Qt::black));    // black around the disc
  QCOMPARE(QColor(image.pixel(99, 12)), QColor(Qt::white));  // the white disc
  QCOMPARE(QColor(image.pixel(99, 40)), QColor(Qt::white));
  QCOMPARE(QColor(image.pixel(99, 100)), QColor(Qt::black));  // the band's silhouette
}

void TstAboutDlg::okAndEscapeClose() {
  CRUNOAboutDlg dialog(nullptr);
  // exec() blocks until the dialog closes, so the click is queued beforehand and delivered by the
  // dialog's own event loop.
  QTimer::singleShot(0, &dialog,
                     [&dialog] { QTest::mouseClick(dialog.findChild<QPushButton*>(u"buttonOK"_s), Qt::LeftButton); });
  QCOMPARE(dialog.exec(), int(QDialog::Accepted));
  // The same dialog runs a second time, so the accepted result of the first run must not carry
  // over.
  QTimer::singleShot(0, &dialog, [&dialog] { QTest::keyClick(&dialog, Qt::Key_Escape); });
  QCOMPARE(dialog.exec(), int(QDialog::Rejected));
}

void TstAboutDlg::sizeFollowsTheDialogUnits() {
  CRUNOAboutDlg dialog(nullptr);
  const QSize units = CRUNOAboutDlg::DialogBaseUnits(dialog.fontMetrics());
  // The font's base units: a quarter of the average Latin letter width, an eighth of its height.
  QVERIFY(units.width() > 3);
  QCOMPARE(units.height(), dialog.fontMetrics().height());
  dialog.show();
  QVERIFY(QTest::qWaitForWindowExposed(&dialog));
  // The dialog measures 314 by 145 units, four to a base width and eight to a base height; adding
  // half the divisor rounds to the nearest pixel. With a base of 7x16 that is 2200 / 4 = 550 by
  // 2324 / 8 = 290.
  const QSize expected((314 * units.width() + 2) / 4, (145 * units.height() + 4) / 8);
  QVERIFY2(
      dialog.size() == expected.expandedTo(dialog.minimumSizeHint()),
      qPrintable(
          u"%1x%2, units %3x%4"_s.arg(dialog.width()).arg(dialog.height()).arg(units.width()).arg(units.height())));
  // The content fits the height the units give: the size is the units' own there.
  QCOMPARE(dialog.height(), expected.height());
}

void TstAboutDlg::rowsAreAsHighAsTheirText() {
  CRUNOAboutDlg dialog(nullptr);
  dialog.show();
  auto* list = dialog.findChild<QTableWidget*>(u"listInfo"_s);
  const int text = list->fontMetrics().height();
  for (int row = 0; row < list->rowCount(); ++row) {
    QVERIFY(list->rowHeight(row) >= text);
    // At most two pixels of padding are allowed; the message reports the height found.
    QVERIFY2(list->rowHeight(row) <= text + 2, qPrintable(QString::number(list->rowHeight(row))));
  }
  // All twelve rows show.
  QVERIFY(list->visualRect(list->model()->index(11, 0)).bottom() < list->viewport()->height());
}

void TstAboutDlg::noCellLooksFocused() {
  CRUNOAboutDlg dialog(nullptr);
  dialog.show();
  auto* list = dialog.findChild<QTableWidget*>(u"listInfo"_s);
  const QModelIndex cell = list->model()->index(0, 1);
  // Paints one cell through the list's delegate into an image, with the focus flag as the only
  // difference between calls.
  auto paint = [&](bool focused) {
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = QRect(0, 0, 120, list->rowHeight(0));
    // Replaces the state initFrom took from the list, which could itself carry the focus flag and
    // blur the comparison.
    option.state = QStyle::State_Enabled | QStyle::State_Active;
    if (focused) option.state |= QStyle::State_HasFocus;
    QImage image(option.rect.size(), QImage::Format_RGB32);
    // A new QImage holds undefined pixels; without the fill, areas the delegate leaves alone could
    // differ by chance.
    image.fill(Qt::white);
    QPainter painter(&image);
    list->itemDelegate()->paint(&painter, option, cell);
    return image;
  };
  QCOMPARE(paint(true), paint(false));
}

void TstAboutDlg::formatVersion_data() {
  QTest::addColumn<quint32>("high");
  QTest::addColumn<quint32>("low");
  QTest::addColumn<QString>("text");
  QTest::newRow("2.3.4.5") << 0x00020003u << 0x00040005u << "2.3.4.5";
  QTest::newRow("1.0.0.1") << 0x00010000u << 0x00000001u << "1.0.0.1";
  // Halves above 32767 must print as unsigned: 0xFFFFFFFE splits into 65535 and 65534, 0x8000FFFF
  // into 32768 and 65535.
  QTest::newRow("largest halves") << 0xFFFFFFFEu << 0x8000FFFFu << "65535.65534.32768.65535";
}

void TstAboutDlg::formatVersion() {
  QFETCH(quint32, high);
  QFETCH(quint32, low);
  CJXVersionRecord record;
  record.fileVersionMS = high;
  record.fileVersionLS = low;
  record.productVersionMS = high;
  record.productVersionLS = low;
  // A record without a translation is refused by Load, which would leave the getters empty.
  record.translations = {{0x0411, 0x04B0}};
  const CJXVersionInfo info(&record);
  QTEST(info.FormatVersion(high, low), "text");
  QTEST(info.GetFileVersion(), "text");
  QTEST(info.GetProductVersion(), "text");
}

void TstAboutDlg::readerWithoutRecordGivesEmptyTexts() {
  CJXVersionInfo none(nullptr);
  for (const QString& value : Values(none)) QVERIFY(value.isEmpty());
  // Without a record even explicitly passed numbers give no text.
  QVERIFY(none.FormatVersion(0x00020003, 0x00040005).isEmpty());

  CJXVersionRecord noTranslation;  // a record whose strings can't be found is not read
  noTranslation.fileVersionMS = 0x00010000;
  CJXVersionInfo info(&noTranslation);
  QVERIFY(!info.Load(&noTranslation));
  for (const QString& value : Values(info)) QVERIFY(value.isEmpty());
  // A refused load must leave the reader usable for a later, valid record.
  QVERIFY(info.Load(&RUNOVersionRecord()));
  QCOMPARE(info.GetFileVersion(), u"1.0.0.1"_s);
}

void TstAboutDlg::stringsComeFromTheFirstTranslation() {
  CJXVersionRecord record;
  record.translations = {{0x0409, 0x04B0}, {0x0411, 0x04B0}};
  // The tables stand in the opposite order to the translations, so taking the first table would
  // give the Japanese name. The explicit length of 12 (7 letters, the zero, 4 letters) keeps the
  // embedded zero and the tail in the string, which the reader has to cut off.
  record.tables = {
      {0x0411, 0x04B0, {{u"ProductName"_s, u"日本語"_s}}},
      {0x0409, 0x04B0, {{u"ProductName"_s, QString::fromLatin1("English\0tail", 12)}, {u"Comments"_s, u""_s}}}};
  const CJXVersionInfo info(&record);
  QCOMPARE(info.GetProductName(), u"English"_s);  // up to the terminating zero
  QCOMPARE(info.GetCompanyName(), QString());     // missing entry
  QCOMPARE(info.GetString(u"NoSuchKey"_s), QString());
}

RUNO_GUI_TEST_MAIN(TstAboutDlg)
#include "tst_aboutdlg.moc"
