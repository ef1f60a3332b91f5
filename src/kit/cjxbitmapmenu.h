#pragma once

#include <QColor>
#include <QFont>
#include <QProxyStyle>
#include <QSize>

class CJXImageList;
class QMenu;
class QPainter;
class QStyleOptionMenuItem;

// One entry of the command-to-picture table: a command id (-1 for the fallback picture of
// checked items) and its pictures for the unchecked and the checked state.
struct CJXMenuImage {
  CJXMenuImage(int id, const CJXImageList* images, int image) : m_nID(id), m_pImageList(images), m_nImage(image) {}
  CJXMenuImage(int id, const CJXImageList* images, const CJXImageList* checkImages, int image, int checkImage)
      : m_nID(id), m_pImageList(images), m_pCheckImageList(checkImages), m_nImage(image), m_nCheckImage(checkImage) {}

  int m_nID;
  const CJXImageList* m_pImageList = nullptr;
  const CJXImageList* m_pCheckImageList = nullptr;
  int m_nImage = 0;
  int m_nCheckImage = 0;
};

// Colours and font one measure or draw call works with.
struct CJXMenuMetrics {
  QColor m_clrHighlight;
  QColor m_clrMenu;
  QColor m_clrMenuText;
  QColor m_clrGrayText;
  QColor m_clrLight;   // light edge of raised frames and etched lines
  QColor m_clrShadow;  // dark edge of raised frames and etched lines
  QSize m_sizeCheck;
  QFont m_font;
};

// A style for popup menus that draws every item itself: a 16 x 16 command picture (taken from
// the registered table by the action's command id) left of the text, a check-mark picture for
// checked items, embossed grey pictures for disabled items and the accelerator text right-
// aligned, and the desktop's arrow on items that open a submenu. A menu uses it once
// PrepareOwnerDraw has been called on it. The command id of an action is its data() as int.
class CJXBitmapMenu final : public QProxyStyle {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CJXBitmapMenu)

 public:
  CJXBitmapMenu();
  ~CJXBitmapMenu() override;

  // Registers table entries for every menu of the program; an entry already registered is
  // skipped. Returns the number of entries added.
  static int AddImages(const CJXMenuImage* entries, int count);
  static void ClearImages();

  // Makes `menu` and its submenus draw their items through this style.
  void PrepareOwnerDraw(QMenu* menu);

  // Item size by the menu's measuring rules: separators 26 x 9; otherwise the text before
  // the tab, plus the accelerator and 30, plus 20 for a submenu, plus 23; height at least 20
  // and even.
  QSize MeasureItem(const QStyleOptionMenuItem& item) const;
  // What the menu gives an owner-drawn item beyond its measured width, as menus do: room for
  // a check mark. The item's text, drawn from x = 24, needs it to keep its last pixels.
  int ExtraItemWidth(const QStyleOptionMenuItem& item) const;
  // Draws one item into `painter` at the item's rectangle; `id` is its command id.
  void DrawItem(QPainter* painter, const QStyleOptionMenuItem& item, int id) const;
  // Draws a 16 x 16 picture embossed: its shape in grey with a white copy one pixel lower right.
  static void DrawDisabledImage(QPainter* painter, int x, int y, const CJXImageList* images, int index);
  void GetMetrics(CJXMenuMetrics& metrics, const QStyleOption& option) const;

  // QStyle
  QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                         const QWidget* widget) const override;
  void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const override;
  int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override;

 private:
  static int CommandIdAt(const QStyleOptionMenuItem& item, const QWidget* widget);
};
