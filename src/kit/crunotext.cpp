#include "kit/crunotext.h"

#include <QFile>
#include <QLocale>

#include "io/crunocodec.h"

namespace RUNOText {

QString FromCatalogue(std::string_view cp932) {
  if (cp932.empty()) return {};
  // Plain ASCII needs no conversion; most titles of a large catalogue are quick this way.
  bool ascii = true;
  // The cast matters where char is signed: bytes from 0x80 up would compare as negative and pass
  // for ASCII.
  for (char c : cp932)
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
  if (ascii) return QString::fromLatin1(cp932.data(), static_cast<qsizetype>(cp932.size()));
  return QString::fromStdString(RUNOCodec::Cp932ToUtf8(cp932));
}

QString StoredNote(const std::string& stored) {
  return QStringLiteral("ファイルには「") + QString::fromStdString(stored) + QStringLiteral("」と保存されます");
}

std::string ToCatalogue(const QString& text) { return RUNOCodec::Utf8ToCp932(text.toStdString()); }

QString FromUtf8(const std::string& utf8) { return QString::fromStdString(utf8); }

std::string PathToNative(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString PathFromNative(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

QString Count(unsigned long long n) {
  // The Japanese locale groups by three with a comma, whatever the user's own locale says.
  static const QLocale japanese(QLocale::Japanese, QLocale::Japan);
  return japanese.toString(static_cast<qulonglong>(n));
}

}  // namespace RUNOText
