/*
 * Turns text into a QR code in two stages: libqrencode builds the symbol, which is copied into a
 * square grid of booleans, and that grid is then painted as black squares on white. A failed
 * encoding travels on as an empty grid and ends as a null image.
 */
#include "kit/crunoqrcode.h"

#include <qrencode.h>

#include <QPainter>
#include <memory>

namespace {

struct QrCodeDeleter {
  void operator()(QRcode* code) const { QRcode_free(code); }
};

}  // namespace

namespace RUNOQrCode {

std::vector<std::vector<bool>> Modules(const QByteArray& text) {
  // Byte mode keeps the text as it is (an address's letter case matters), level M survives
  // a smudged screen or a little glare.
  const std::unique_ptr<QRcode, QrCodeDeleter> code(QRcode_encodeString8bit(text.constData(), 0, QR_ECLEVEL_M));
  std::vector<std::vector<bool>> modules;
  if (!code || code->width <= 0) return modules;
  const int width = code->width;
  modules.assign(static_cast<std::size_t>(width), std::vector<bool>(static_cast<std::size_t>(width)));
  // The library stores the rows end to end, one byte per module; only the lowest bit means dark,
  // so the rest is masked off.
  for (int y = 0; y < width; ++y)
    for (int x = 0; x < width; ++x)
      modules[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)] = (code->data[y * width + x] & 1) != 0;
  return modules;
}

QImage Image(const QByteArray& text, int scale) {
  const std::vector<std::vector<bool>> modules = Modules(text);
  if (modules.empty() || scale < 1) return {};
  const int width = static_cast<int>(modules.size());
  // The margin counts on both sides; 21 modules at scale 4 fill 84 pixels between them.
  const int side = (width + 2 * kQuietZone) * scale;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  for (int y = 0; y < width; ++y)
    for (int x = 0; x < width; ++x)
      if (modules[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)])
        painter.fillRect((x + kQuietZone) * scale, (y + kQuietZone) * scale, scale, scale, Qt::black);
  return image;
}

}  // namespace RUNOQrCode
