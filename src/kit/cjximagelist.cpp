/*
 * Turns one strip image into a vector of equally wide ARGB pictures, which the getters hand out as
 * image, pixmap or icon.
 */
#include "kit/cjximagelist.h"

#include <QImage>

// The old pictures go first, so a failed call leaves the list empty.
bool CJXImageList::Create(const QString& path, int width, const QColor& transparent) {
  m_images.clear();
  QImage strip(path);
  if (strip.isNull() || width <= 0) return false;
  strip = strip.convertToFormat(QImage::Format_ARGB32);
  const QRgb key = transparent.rgb();
  for (int y = 0; y < strip.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
    for (int x = 0; x < strip.width(); ++x)
      if ((line[x] & 0xffffff) == (key & 0xffffff)) line[x] = 0;
  }
  // A remainder narrower than `width` is dropped: a strip of 50 with width 16 gives three pictures
  // and loses two columns.
  for (int x = 0; x + width <= strip.width(); x += width) m_images.push_back(strip.copy(x, 0, width, strip.height()));
  return !m_images.empty();
}

QImage CJXImageList::GetRawImage(int index) const {
  if (index < 0 || index >= GetImageCount()) return {};
  return m_images[static_cast<std::size_t>(index)];
}

QPixmap CJXImageList::GetImage(int index) const { return QPixmap::fromImage(GetRawImage(index)); }

QIcon CJXImageList::GetIcon(int normal, int selected) const {
  QIcon icon;
  icon.addPixmap(GetImage(normal), QIcon::Normal);
  icon.addPixmap(GetImage(selected), QIcon::Selected);
  return icon;
}
