// The owner-drawn menu style: item measuring and the pixels it draws.

#include <QtTest>
#include <QtWidgets>

#include "kit/cjxbitmapmenu.h"
#include "kit/cjximagelist.h"
#include "runoguitest.h"

using namespace Qt::StringLiterals;

namespace {

QImage SolidImage(QRgb colour) {
  QImage image(16, 16, QImage::Format_ARGB32);
  image.fill(colour);
  return image;
}

}  // namespace

// One style, one image list and one picture table serve all the slots: initTestCase fills them,
// and the later tests draw with the ids 100 and 101, with the fallback, or with an id that is not
// in the table. The style is also set on real menus, which are locals of their tests and so go
// before it does.
class TestBitmapMenu final : public QObject {
  Q_OBJECT

 private:
  CJXBitmapMenu m_style;
  CJXImageList m_images;
  std::vector<CJXMenuImage> m_table;
  QFont m_font;

  // Gives each palette role its own colour, so that a single pixel tells which role painted it.
  // The item starts enabled, unselected, uncheckable and at the origin; tests change only the
  // field they are about.
  QStyleOptionMenuItem Item(const QString& text, QSize size = {200, 20}) const {
    QStyleOptionMenuItem item;
    item.text = text;
    item.font = m_font;
    item.rect = QRect(QPoint(0, 0), size);
    item.state = QStyle::State_Enabled;
    item.menuItemType = QStyleOptionMenuItem::Normal;
    item.checkType = QStyleOptionMenuItem::NotCheckable;
    item.palette.setColor(QPalette::Window, QColor(230, 230, 230));
    item.palette.setColor(QPalette::WindowText, QColor(0, 0, 0));
    item.palette.setColor(QPalette::Highlight, QColor(0, 0, 128));
    item.palette.setColor(QPalette::Light, QColor(255, 255, 255));
    item.palette.setColor(QPalette::Dark, QColor(100, 100, 100));
    item.palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
    return item;
  }
  // The green ground is in none of the palette roles, so a pixel that DrawItem leaves unpainted
  // fails a comparison with the menu colour instead of passing for background.
  QImage Draw(const QStyleOptionMenuItem& item, int id) const {
    QImage target(item.rect.size(), QImage::Format_RGB32);
    target.fill(Qt::green);
    QPainter painter(&target);
    m_style.DrawItem(&painter, item, id);
    return target;
  }

 private slots:
  void initTestCase() {
    m_font = QApplication::font("QMenu");
    QVERIFY(m_images.Create(QStringLiteral(":/runo/images/menu.png"), 16, QColor(255, 0, 255)));
    QCOMPARE(m_images.GetImageCount(), 12);
    // The entry with id -1 stands in for ids without one of their own and has only a checked
    // picture, image 0. Entry 100 has only a normal picture, image 3, and entry 101 has both.
    // Tests below rely on exactly these differences.
    m_table = {{-1, nullptr, &m_images, 0, 0}, {100, &m_images, 3}, {101, &m_images, &m_images, 4, 5}};
    // The table of pictures belongs to the class, not to m_style, so it is emptied first to make
    // the counts that follow exact.
    CJXBitmapMenu::ClearImages();
    QCOMPARE(CJXBitmapMenu::AddImages(m_table.data(), 3), 3);
    // Ids already present are not added again, so the same three entries now count 0.
    QCOMPARE(CJXBitmapMenu::AddImages(m_table.data(), 3), 0);
    QCOMPARE(CJXBitmapMenu::AddImages(m_table.data(), 0), 0);
  }

  void measure_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("submenu");
    QTest::newRow("plain") << "新規作成(&N)" << false;
    QTest::newRow("accelerator") << "上書き保存(&S)\tCtrl+S" << false;
    QTest::newRow("submenu") << "追加(&A)" << true;
  }
  void measure() {
    QFETCH(QString, text);
    QFETCH(bool, submenu);
    QStyleOptionMenuItem item = Item(text);
    if (submenu) item.menuItemType = QStyleOptionMenuItem::SubMenu;
    const QFontMetrics fm(m_font);
    const QStringList parts = text.split(u'\t');
    const QString label = QString(parts[0]).remove(u'&');
    // The label is measured without its & marks, as they are not drawn. 23 pixels go to the
    // picture column and margins, 20 more to a submenu's arrow.
    int width = fm.size(Qt::TextSingleLine, label).width() + 23 + (submenu ? 20 : 0);
    // Text after the tab is the accelerator; it adds its own width and 30 pixels of spacing.
    if (parts.size() > 1) width += fm.size(Qt::TextSingleLine, parts[1]).width() + 30;
    const QSize size = m_style.MeasureItem(item);
    QCOMPARE(size.width(), width);
    QVERIFY(size.height() >= 20);
    QCOMPARE(size.height() % 2, 0);
    // The font height plus 2 is rounded up to an even number and never goes below 20: a font
    // height of 17 gives 17 + 2 + 1 = 20, and 19 gives 19 + 2 + 1 = 22.
    QCOMPARE(size.height(), std::max(fm.height() + 2 + (fm.height() % 2), 20));
  }

  void separator() {
    QStyleOptionMenuItem item = Item(QString(), {60, 9});
    item.menuItemType = QStyleOptionMenuItem::Separator;
    // The measured size does not depend on the item's rectangle, which is 60 wide here.
    QCOMPARE(m_style.MeasureItem(item), QSize(26, 9));
    const QImage image = Draw(item, 0);
    // The groove is a dark line at y = 3 with a light one right below it; the row above and the
    // left end at x = 1 keep the menu colour.
    QCOMPARE(image.pixel(10, 3), qRgb(100, 100, 100));
    QCOMPARE(image.pixel(10, 4), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(10, 2), qRgb(230, 230, 230));
    QCOMPARE(image.pixel(1, 3), qRgb(230, 230, 230));
  }

  void selectedWithoutPictureFillsTheRow() {
    QStyleOptionMenuItem item = Item(QStringLiteral("x"));
    item.state |= QStyle::State_Selected;
    // No entry has the id 999, so there is no picture column to spare and the highlight must reach
    // both opposite corners.
    const QImage image = Draw(item, 999);
    QCOMPARE(image.pixel(0, 0), qRgb(0, 0, 128));
    QCOMPARE(image.pixel(199, 19), qRgb(0, 0, 128));
  }

  void selectedWithPictureIsFramed() {
    QStyleOptionMenuItem item = Item(QStringLiteral("保存"));
    item.state |= QStyle::State_Selected;
    const QImage image = Draw(item, 100);
    // The picture column keeps the menu colour; the raised frame surrounds the picture.
    QCOMPARE(image.pixel(0, 10), qRgb(230, 230, 230));
    // The highlight starts right after the picture column, which covers x = 0 to 20.
    QCOMPARE(image.pixel(21, 10), qRgb(0, 0, 128));
    // Light at the top left and dark at the bottom right make the frame look raised.
    QCOMPARE(image.pixel(1, 0), qRgb(255, 255, 255));
    QCOMPARE(image.pixel(20, 19), qRgb(100, 100, 100));
    // The picture starts at x = 3 and is centred in height: (20 - 16) / 2 = 2. Its pixel (8, 8)
    // thus lands on (11, 10). The alpha bits are forced on because the target has no transparency.
    QCOMPARE(image.pixel(3 + 8, 2 + 8), m_images.GetRawImage(3).pixel(8, 8) | 0xff000000);
    // An entry with both picture lists gets no frame.
    const QImage both = Draw(item, 101);
    QCOMPARE(both.pixel(1, 0), qRgb(230, 230, 230));
  }

  void disabledPictureIsEmbossed() {
    QStyleOptionMenuItem item = Item(QStringLiteral("保存"));
    item.state &= ~QStyle::State_Enabled;
    const QImage image = Draw(item, 100);
    const QImage picture = m_images.GetRawImage(3);
    bool sawGrey = false;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) {
        const QRgb p = picture.pixel(x, y);
        // Ink is what is neither transparent nor white; only those pixels must come out grey.
        const bool ink = qAlpha(p) && (p & 0xffffff) != 0xffffff;
        if (ink) {
          QCOMPARE(image.pixel(3 + x, 2 + y), qRgb(127, 127, 127));
          sawGrey = true;
        }
      }
    // Without this a picture that has no ink would pass the loop with nothing compared.
    QVERIFY(sawGrey);
    // Never framed.
    item.state |= QStyle::State_Selected;
    QCOMPARE(Draw(item, 100).pixel(1, 0), qRgb(230, 230, 230));
  }

  void embossingAddsAWhiteShadow() {
    CJXImageList list;
    QTemporaryDir dir;
    // A format without alpha leaves the key colour as the only source of transparency, and PNG
    // keeps that colour exact through the file.
    QImage strip(16, 16, QImage::Format_RGB32);
    strip.fill(qRgb(255, 0, 255));
    strip.setPixel(5, 5, qRgb(0, 0, 255));
    const QString path = dir.filePath(u"strip.png"_s);
    QVERIFY(strip.save(path));
    QVERIFY(list.Create(path, 16, QColor(255, 0, 255)));
    QImage target = SolidImage(qRgb(10, 20, 30)).copy(0, 0, 20, 20);
    // The copy is larger than its 16 x 16 source and the added border comes out transparent, so
    // the whole target is filled again.
    target.fill(qRgb(10, 20, 30));
    QPainter painter(&target);
    CJXBitmapMenu::DrawDisabledImage(&painter, 2, 2, &list, 0);
    painter.end();
    // The single ink pixel (5, 5), drawn at offset 2, gives grey at 7 and its white shadow one
    // pixel further down and right at 8; at 9 the ground is untouched.
    QCOMPARE(target.pixel(7, 7), qRgb(127, 127, 127));
    QCOMPARE(target.pixel(8, 8), qRgb(255, 255, 255));
    QCOMPARE(target.pixel(9, 9), qRgb(10, 20, 30));
  }

  void checkedItemsUseTheFallback() {
    QStyleOptionMenuItem item = Item(QStringLiteral("ツールバー(&T)"));
    item.checkType = QStyleOptionMenuItem::NonExclusive;
    item.checked = true;
    const QImage checked = Draw(item, 59392);
    const QImage mark = m_images.GetRawImage(0);
    QCOMPARE(checked.pixel(3 + 5, 2 + 8), mark.pixel(5, 8) | 0xff000000);
    // The menu colour has a red of 230, so a red of 0 proves that the sampled point lies on the
    // mark and not on background.
    QCOMPARE(qRed(mark.pixel(5, 8)), 0);
    // Unchecked: no picture.
    item.checked = false;
    QCOMPARE(Draw(item, 59392).pixel(3 + 5, 2 + 8), qRgb(230, 230, 230));
    // A checked item whose own entry has no checked picture shows none.
    item.checked = true;
    // An entry of its own, even without a checked picture, keeps the fallback from being used.
    QCOMPARE(Draw(item, 100).pixel(3 + 8, 2 + 8), qRgb(230, 230, 230));
  }

  void acceleratorIsRightAligned() {
    QStyleOptionMenuItem item = Item(QStringLiteral("a\tW"), {200, 20});
    const QImage image = Draw(item, 0);
    int rightmost = -1;
    for (int x = 0; x < 200; ++x)
      for (int y = 0; y < 20; ++y)
        if (image.pixel(x, y) != qRgb(230, 230, 230)) rightmost = std::max(rightmost, x);
    // The label sits at the left, so ink beyond x = 150 can only be the accelerator. If nothing is
    // drawn, rightmost stays -1 and fails here.
    QVERIFY(rightmost > 150);
    QVERIFY(rightmost <= 200 - 25);
  }

  void menusUseTheStyle() {
    QMenu menu;
    QMenu* sub = menu.addMenu(QStringLiteral("sub"));
    QAction* action = menu.addAction(QStringLiteral("保存\tCtrl+S"));
    // The action's data carries the id by which the style finds the picture.
    action->setData(100);
    m_style.PrepareOwnerDraw(&menu);
    QCOMPARE(menu.style(), static_cast<QStyle*>(&m_style));
    QCOMPARE(sub->style(), static_cast<QStyle*>(&m_style));
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const QRect geometry = menu.actionGeometry(action);
    QStyleOptionMenuItem item = Item(action->text());
    QCOMPARE(geometry.height(), m_style.MeasureItem(item).height());
    // A menu gives all its rows the width of the widest one, so a row may be wider than its own
    // measure but not narrower.
    QVERIFY(geometry.width() >= m_style.MeasureItem(item).width());
    const QImage shot = menu.grab().toImage();
    const QPoint inPicture = geometry.topLeft() + QPoint(3 + 8, (geometry.height() - 16) / 2 + 8);
    QCOMPARE(shot.pixel(inPicture) | 0xff000000, m_images.GetRawImage(3).pixel(8, 8) | 0xff000000);
  }

  // In a real menu every item holds its text from x = 24 with a margin of a few pixels after
  // it, its accelerator 25 pixels before the right edge and, on a submenu item, the 20
  // pixels for the arrow: nothing is cut off.
  void itemsHoldTheirText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("submenu");
    QTest::newRow("status bar") << u"ステータスバー(&S)"_s << false;
    QTest::newRow("about") << u"バージョン情報(&A)..."_s << false;
    QTest::newRow("paste, context") << u"貼り付け(&P)"_s << false;
    QTest::newRow("accelerator") << u"上書き保存(&S)\tCtrl+S"_s << false;
    QTest::newRow("submenu") << u"追加(&A)"_s << true;
  }
  void itemsHoldTheirText() {
    QFETCH(QString, text);
    QFETCH(bool, submenu);
    QMenu menu;
    menu.setFont(m_font);
    QAction* action = submenu ? menu.addMenu(text)->menuAction() : menu.addAction(text);
    m_style.PrepareOwnerDraw(&menu);
    menu.popup(QPoint(10, 10));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    const QFontMetrics fm(menu.font());
    const QStringList parts = text.split(u'\t');
    int needed = 24 + fm.horizontalAdvance(QString(parts[0]).remove(u'&')) + 4;
    if (parts.size() > 1) needed += fm.horizontalAdvance(parts[1]) + 25;
    if (submenu) needed += 20;
    QVERIFY2(menu.actionGeometry(action).width() >= needed,
             qPrintable(u"%1 < %2"_s.arg(menu.actionGeometry(action).width()).arg(needed)));
  }

  // A submenu item shows an arrow at its right end, in the text colour (inverted when selected).
  void submenuItemShowsTheArrow_data() {
    QTest::addColumn<bool>("selected");
    QTest::newRow("plain") << false;
    QTest::newRow("selected") << true;
  }
  void submenuItemShowsTheArrow() {
    QFETCH(bool, selected);
    QStyleOptionMenuItem item = Item(u"追加(&A)"_s, {120, 20});
    if (selected) item.state |= QStyle::State_Selected;
    // Counts the pixels in the last 24 columns that differ from the background; in an item 120
    // wide these are x = 96 to 119.
    auto inkAtTheEnd = [](const QImage& image, QRgb background) {
      int ink = 0;
      for (int x = image.width() - 24; x < image.width(); ++x)
        for (int y = 0; y < image.height(); ++y)
          if (image.pixel(x, y) != background) ++ink;
      return ink;
    };
    const QRgb background = selected ? qRgb(0, 0, 128) : qRgb(230, 230, 230);
    // The same item without a submenu leaves the strip empty, so ink found after the type changes
    // must be the arrow.
    QCOMPARE(inkAtTheEnd(Draw(item, 0), background), 0);
    item.menuItemType = QStyleOptionMenuItem::SubMenu;
    QVERIFY(inkAtTheEnd(Draw(item, 0), background) > 4);
  }
};

RUNO_GUI_TEST_MAIN(TestBitmapMenu)
#include "tst_bitmapmenu.moc"
