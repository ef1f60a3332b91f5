#pragma once

#include <QByteArray>
#include <QImage>
#include <vector>

// A QR code of a text (an address for a phone to open), made with libqrencode: its modules,
// and a black-on-white picture of them with the quiet zone readers need around the code.
namespace RUNOQrCode {

// The light border, in modules, on every side of the code.
inline constexpr int kQuietZone = 4;

// The modules, row by row (true = dark), without the quiet zone; empty when the text cannot
// be encoded (too long for a QR code).
std::vector<std::vector<bool>> Modules(const QByteArray& text);
// The picture: every module `scale` pixels square, the quiet zone around; a null image when
// the text cannot be encoded.
QImage Image(const QByteArray& text, int scale);

}  // namespace RUNOQrCode
