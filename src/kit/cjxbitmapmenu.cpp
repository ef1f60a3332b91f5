#include "kit/cjxbitmapmenu.h"

#include <QAction>
#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QStyleOptionMenuItem>
#include <algorithm>
#include <vector>

#include "kit/cjximagelist.h"

namespace {

// Entries registered by AddImages, shared by every menu of the program, in registration order.
std::vector<const CJXMenuImage*>& Registered() {
  static std::vector<const CJXMenuImage*> entries;
  return entries;
}

constexpr int kTextFlags = Qt::TextSingleLine | Qt::AlignVCenter | Qt::TextShowMnemonic;

bool IsSeparator(const QStyleOptionMenuItem& item) { return item.menuItemType == QStyleOptionMenuItem::Separator; }

bool IsChecked(const QStyleOptionMenuItem& item) {
  return item.checkType != QStyleOptionMenuItem::NotCheckable && item.checked;
}

// Splits an item text at its first tab into the text and the accelerator.
void SplitText(const QString& text, QString& label, QString& accel) {
  const qsizetype tab = text.indexOf(u'\t');
  label = tab < 0 ? text : text.left(tab);
  accel = tab < 0 ? QString() : text.mid(tab + 1);
}

}  // namespace

CJXBitmapMenu::CJXBitmapMenu() = default;
CJXBitmapMenu::~CJXBitmapMenu() = default;

int CJXBitmapMenu::AddImages(const CJXMenuImage* entries, int count) {
  int added = 0;
  for (int i = 0; i < count; ++i) {
    const CJXMenuImage* entry = entries + i;
    auto& list = Registered();
    if (std::find(list.begin(), list.end(), entry) != list.end()) continue;
    list.push_back(entry);
    ++added;
  }
  return added;
}

void CJXBitmapMenu::ClearImages() { Registered().clear(); }

void CJXBitmapMenu::PrepareOwnerDraw(QMenu* menu) {
  if (!menu) return;
  if (menu->style() != this) menu->setStyle(this);
  for (QAction* action : menu->actions())
    if (action->menu()) PrepareOwnerDraw(action->menu());
}

void CJXBitmapMenu::GetMetrics(CJXMenuMetrics& metrics, const QStyleOption& option) const {
  const QPalette& pal = option.palette;
  metrics.m_clrHighlight = pal.color(QPalette::Active, QPalette::Highlight);
  metrics.m_clrMenu = pal.color(QPalette::Active, QPalette::Window);
  metrics.m_clrMenuText = pal.color(QPalette::Active, QPalette::WindowText);
  metrics.m_clrGrayText = pal.color(QPalette::Disabled, QPalette::WindowText);
  metrics.m_clrLight = pal.color(QPalette::Active, QPalette::Light);
  metrics.m_clrShadow = pal.color(QPalette::Active, QPalette::Dark);
  const int check = pixelMetric(PM_IndicatorWidth, &option, nullptr);
  metrics.m_sizeCheck = QSize(check, check);
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(&option);
  metrics.m_font = item ? item->font : QApplication::font("QMenu");
}

QSize CJXBitmapMenu::MeasureItem(const QStyleOptionMenuItem& item) const {
  if (IsSeparator(item)) return {26, 9};
  CJXMenuMetrics metrics;
  GetMetrics(metrics, item);
  const QFontMetrics fm(metrics.m_font);
  QString label, accel;
  SplitText(item.text, label, accel);
  const QSize text = fm.size(Qt::TextSingleLine | Qt::TextShowMnemonic, label);
  int width = text.width();
  int height = text.height();
  if (!accel.isEmpty()) {
    const QSize acc = fm.size(Qt::TextSingleLine, accel);
    width += acc.width() + 30;
    height = std::max(height, acc.height());
  }
  if (item.menuItemType == QStyleOptionMenuItem::SubMenu) width += 20;
  width += 23;
  height = std::max(height + 2, 20);
  height += height % 2;
  return {width, height};
}

void CJXBitmapMenu::DrawDisabledImage(QPainter* painter, int x, int y, const CJXImageList* images, int index) {
  const QImage image = images->GetRawImage(index).convertToFormat(QImage::Format_ARGB32);
  // The ink: every pixel the picture paints except pure white ones.
  QImage white(16, 16, QImage::Format_ARGB32);
  QImage grey(16, 16, QImage::Format_ARGB32);
  white.fill(Qt::transparent);
  grey.fill(Qt::transparent);
  for (int py = 0; py < std::min(16, image.height()); ++py)
    for (int px = 0; px < std::min(16, image.width()); ++px) {
      const QRgb p = image.pixel(px, py);
      if (qAlpha(p) == 0 || (p & 0xffffff) == 0xffffff) continue;
      white.setPixel(px, py, qRgb(255, 255, 255));
      grey.setPixel(px, py, qRgb(127, 127, 127));
    }
  // The white copy one pixel to the lower right first, then the grey shape over it.
  painter->drawImage(x + 1, y + 1, white);
  painter->drawImage(x, y, grey);
}

void CJXBitmapMenu::DrawItem(QPainter* target, const QStyleOptionMenuItem& item, int id) const {
  const int w = item.rect.width();
  const int h = item.rect.height();
  if (w <= 0 || h <= 0) return;
  CJXMenuMetrics metrics;
  GetMetrics(metrics, item);

  // Everything is drawn on an off-screen picture of the item's size, then copied in one step.
  QPixmap surface(w, h);
  surface.fill(metrics.m_clrMenu);
  QPainter p(&surface);

  if (IsSeparator(item)) {
    p.setPen(metrics.m_clrShadow);
    p.drawLine(2, 3, w - 2, 3);
    p.setPen(metrics.m_clrLight);
    p.drawLine(2, 4, w - 2, 4);
    p.end();
    target->drawPixmap(item.rect.topLeft(), surface);
    return;
  }

  const bool checked = IsChecked(item);
  const bool selected = item.state & State_Selected;
  const bool greyed = !(item.state & State_Enabled);

  // The picture: an entry of the item's own id ends the walk; the fallback entry (-1) passed
  // on the way gives checked items their check mark.
  const CJXImageList* images = nullptr;
  int index = 0;
  const CJXMenuImage* found = nullptr;
  for (const CJXMenuImage* entry : Registered()) {
    if (entry->m_nID == id) {
      found = entry;
      images = checked ? entry->m_pCheckImageList : entry->m_pImageList;
      index = checked ? entry->m_nCheckImage : entry->m_nImage;
      break;
    }
    if (entry->m_nID == -1 && checked) {
      images = entry->m_pCheckImageList;
      index = entry->m_nCheckImage;
    }
  }

  QColor text = greyed ? metrics.m_clrGrayText : metrics.m_clrMenuText;
  if (selected) {
    p.fillRect(QRect(images ? 21 : 0, 0, w - (images ? 21 : 0), h), metrics.m_clrHighlight);
    if (!greyed) text = QColor::fromRgb(metrics.m_clrMenuText.rgb() ^ 0xffffff);
  }

  if (images) {
    const bool bothLists = found && found->m_pImageList && found->m_pCheckImageList;
    if (selected && !greyed && !checked && !bothLists) {
      const int fy = (h - 20) / 2;
      p.setPen(metrics.m_clrLight);
      p.drawLine(1, fy, 20, fy);
      p.drawLine(1, fy, 1, fy + 19);
      p.setPen(metrics.m_clrShadow);
      p.drawLine(1, fy + 19, 20, fy + 19);
      p.drawLine(20, fy, 20, fy + 19);
    }
    const int iy = (h - 16) / 2;
    if (greyed)
      DrawDisabledImage(&p, 3, iy, images, index);
    else
      p.drawImage(3, iy, images->GetRawImage(index));
  }

  p.setFont(metrics.m_font);
  QString label, accel;
  SplitText(item.text, label, accel);
  QRect rect(24, 0, w - 24, h);
  auto drawText = [&](const QRect& r, int align, const QString& s) {
    if (greyed && !selected) {
      p.setPen(Qt::white);
      p.drawText(r.translated(1, 1), kTextFlags | align, s);
    }
    p.setPen(text);
    p.drawText(r, kTextFlags | align, s);
  };
  drawText(rect, Qt::AlignLeft, label);
  if (!accel.isEmpty()) {
    rect.setRight(rect.right() - 25);
    drawText(rect, Qt::AlignRight, accel);
  }
  if (item.menuItemType == QStyleOptionMenuItem::SubMenu) {
    // The desktop's submenu arrow, in the text colour, in the room the measure keeps for it
    // at the right end.
    QStyleOptionMenuItem arrow = item;
    const int size = std::min(h, metrics.m_sizeCheck.width() + 4);
    arrow.rect = QRect(w - size - 4, (h - size) / 2, size, size);
    arrow.state = (item.state & ~State_Selected) | State_Enabled;
    for (QPalette::ColorRole role : {QPalette::ButtonText, QPalette::WindowText, QPalette::Text})
      arrow.palette.setColor(role, text);
    QProxyStyle::drawPrimitive(PE_IndicatorArrowRight, &arrow, &p, nullptr);
  }
  p.end();
  target->drawPixmap(item.rect.topLeft(), surface);
}

int CJXBitmapMenu::ExtraItemWidth(const QStyleOptionMenuItem& item) const {
  return pixelMetric(PM_IndicatorWidth, &item, nullptr);
}

int CJXBitmapMenu::CommandIdAt(const QStyleOptionMenuItem& item, const QWidget* widget) {
  const auto* menu = qobject_cast<const QMenu*>(widget);
  if (!menu) return 0;
  const QAction* action = menu->actionAt(item.rect.center());
  return action ? action->data().toInt() : 0;
}

QSize CJXBitmapMenu::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                      const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (type != CT_MenuItem || !item) return QProxyStyle::sizeFromContents(type, option, size, widget);
  QSize result = MeasureItem(*item);
  if (IsSeparator(*item)) return result;
  // The measured width counts on the system adding room for a check mark to every
  // owner-drawn item, as menus do; without it the text, drawn from x = 24, loses its last
  // pixels at the right edge.
  result.rwidth() += ExtraItemWidth(*item);
  // The menu widens every item by its widest accelerator itself, so the item's own
  // accelerator is left out here: the widest item ends up with the measured width.
  QString label, accel;
  SplitText(item->text, label, accel);
  if (!accel.isEmpty()) result.rwidth() -= QFontMetrics(item->font).size(Qt::TextSingleLine, accel).width();
  return result;
}

void CJXBitmapMenu::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
  const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
  if (element == CE_MenuItem && item) {
    DrawItem(painter, *item, CommandIdAt(*item, widget));
    return;
  }
  QProxyStyle::drawControl(element, option, painter, widget);
}

int CJXBitmapMenu::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
  // Items start at the menu's left edge and fill it, as the measured sizes assume.
  if (metric == PM_MenuHMargin || metric == PM_MenuVMargin) return 0;
  return QProxyStyle::pixelMetric(metric, option, widget);
}
