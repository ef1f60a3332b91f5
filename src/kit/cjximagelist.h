#pragma once

#include <QColor>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <vector>

// A row of equally wide pictures cut from one strip image, with one key colour that becomes
// transparent. The menu, the toolbars and the views take their pictures from such lists. The
// pictures are kept as images, so a list may live as long as the program.
class CJXImageList final {
 public:
  CJXImageList() = default;

  // Cuts the strip at `path` into pictures `width` pixels wide; pixels of `transparent`
  // become transparent. False when the strip can't be read.
  bool Create(const QString& path, int width, const QColor& transparent);

  int GetImageCount() const { return static_cast<int>(m_images.size()); }
  // The picture at `index`; a null pixmap outside the list.
  QPixmap GetImage(int index) const;
  QImage GetRawImage(int index) const;
  QIcon GetIcon(int index) const { return QIcon(GetImage(index)); }
  // An icon showing `normal`, and `selected` while its item is selected.
  QIcon GetIcon(int normal, int selected) const;

 private:
  std::vector<QImage> m_images;
};
