/*
 * Builds the program's version record from the build's version macros and shares one copy of it.
 * The four version parts appear twice, packed into numbers and spelled out as text, and both come
 * from the same macros. Callers reach the record only through RUNOVersionRecord.
 */
#include "ui/crunoversion.h"

#include "kit/cjxversioninfo.h"
#include "runoversion.h"

namespace {

// This language and code page pair is used both in the translation list and on the string table;
// the two must match for a reader to get from one to the other.
constexpr quint16 kJapanese = 0x0411;
constexpr quint16 kUnicode = 0x04B0;

CJXVersionRecord MakeRecord() {
  CJXVersionRecord record;
  record.fileVersionMS = (quint32{RUNO_VERSION_MAJOR} << 16) | quint32{RUNO_VERSION_MINOR};
  record.fileVersionLS = (quint32{RUNO_VERSION_PATCH} << 16) | quint32{RUNO_VERSION_TWEAK};
  record.productVersionMS = record.fileVersionMS;
  record.productVersionLS = record.fileVersionLS;
  record.translations = {{kJapanese, kUnicode}};
  const QString commaVersion = QStringLiteral("%1, %2, %3, %4")
                                   .arg(RUNO_VERSION_MAJOR)
                                   .arg(RUNO_VERSION_MINOR)
                                   .arg(RUNO_VERSION_PATCH)
                                   .arg(RUNO_VERSION_TWEAK);
  record.tables = {{kJapanese,
                    kUnicode,
                    {{QStringLiteral("Comments"), QString()},
                     {QStringLiteral("CompanyName"), QStringLiteral("JX")},
                     {QStringLiteral("FileDescription"), QStringLiteral("CD 管理ツール")},
                     {QStringLiteral("FileVersion"), commaVersion},
                     {QStringLiteral("InternalName"), QStringLiteral("RUNO")},
                     {QStringLiteral("LegalCopyright"), QStringLiteral("Copyright (C) JX")},
                     {QStringLiteral("LegalTrademarks"), QString()},
                     {QStringLiteral("OriginalFilename"), QStringLiteral("runo")},
                     {QStringLiteral("PrivateBuild"), QString()},
                     {QStringLiteral("ProductName"), QStringLiteral("CD 管理ツール")},
                     {QStringLiteral("ProductVersion"), QStringLiteral(RUNO_VERSION_TEXT)},
                     {QStringLiteral("SpecialBuild"), QString()}}}};
  return record;
}

}  // namespace

// The record is built at the first call and lives until the program exits, so the reference may be
// kept.
const CJXVersionRecord& RUNOVersionRecord() {
  static const CJXVersionRecord record = MakeRecord();
  return record;
}
