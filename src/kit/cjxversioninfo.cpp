/*
 * Serves version details out of a record that the object points to but does not copy or own, so
 * the record must stay alive and unchanged while it is in use. Load picks the record and its first
 * translation; the named getters then go either through GetString, which searches the string
 * tables, or through FormatVersion, which unpacks the numeric halves.
 */
#include "kit/cjxversioninfo.h"

CJXVersionInfo::CJXVersionInfo(const CJXVersionRecord* pRecord) { Load(pRecord); }

CJXVersionInfo::~CJXVersionInfo() = default;

// Both pointers are cleared first, so a failed load drops the earlier record too.
bool CJXVersionInfo::Load(const CJXVersionRecord* pRecord) {
  m_pData = nullptr;
  m_pTranslation = nullptr;
  // A record is usable only with a translation to find its strings by.
  if (pRecord == nullptr || pRecord->translations.empty()) return false;
  m_pData = pRecord;
  m_pTranslation = &pRecord->translations.front();
  return true;
}

QString CJXVersionInfo::GetString(const QString& key) const {
  if (m_pData == nullptr) return QString();
  for (const CJXVersionRecord::StringTable& table : m_pData->tables) {
    // Language and code page must both match. A matching table that lacks the key does not end the
    // search.
    if (table.language != m_pTranslation->first || table.codePage != m_pTranslation->second) continue;
    for (const auto& [name, value] : table.strings) {
      if (name == key) {
        // A stored text ends at its first zero.
        const qsizetype zero = value.indexOf(QChar(u'\0'));
        return zero >= 0 ? value.left(zero) : value;
      }
    }
  }
  return QString();
}

QString CJXVersionInfo::FormatVersion(quint32 high, quint32 low) const {
  if (m_pData == nullptr) return QString();
  return QStringLiteral("%1.%2.%3.%4").arg(high >> 16).arg(high & 0xFFFF).arg(low >> 16).arg(low & 0xFFFF);
}

QString CJXVersionInfo::GetComments() const { return GetString(QStringLiteral("Comments")); }
QString CJXVersionInfo::GetCompanyName() const { return GetString(QStringLiteral("CompanyName")); }
QString CJXVersionInfo::GetFileDescription() const { return GetString(QStringLiteral("FileDescription")); }
QString CJXVersionInfo::GetFileVersion() const {
  // The check is needed here as well, because the arguments read the record before FormatVersion
  // can test for none.
  return m_pData != nullptr ? FormatVersion(m_pData->fileVersionMS, m_pData->fileVersionLS) : QString();
}
QString CJXVersionInfo::GetInternalName() const { return GetString(QStringLiteral("InternalName")); }
QString CJXVersionInfo::GetLegalCopyright() const { return GetString(QStringLiteral("LegalCopyright")); }
QString CJXVersionInfo::GetLegalTrademarks() const { return GetString(QStringLiteral("LegalTrademarks")); }
QString CJXVersionInfo::GetOriginalFilename() const { return GetString(QStringLiteral("OriginalFilename")); }
QString CJXVersionInfo::GetPrivateBuild() const { return GetString(QStringLiteral("PrivateBuild")); }
QString CJXVersionInfo::GetProductName() const { return GetString(QStringLiteral("ProductName")); }
QString CJXVersionInfo::GetProductVersion() const {
  return m_pData != nullptr ? FormatVersion(m_pData->productVersionMS, m_pData->productVersionLS) : QString();
}
QString CJXVersionInfo::GetSpecialBuild() const { return GetString(QStringLiteral("SpecialBuild")); }
