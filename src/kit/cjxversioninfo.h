#pragma once

#include <QString>
#include <QtGlobal>
#include <utility>
#include <vector>

// A version record as a program carries it: the fixed part (file and product version, each as
// a high and a low 32-bit half holding two 16-bit numbers) and string tables, one per language
// and code page, listed in a translation table.
struct CJXVersionRecord {
  struct StringTable {
    quint16 language = 0;
    quint16 codePage = 0;
    std::vector<std::pair<QString, QString>> strings;  // key, value
  };
  quint32 fileVersionMS = 0;
  quint32 fileVersionLS = 0;
  quint32 productVersionMS = 0;
  quint32 productVersionLS = 0;
  std::vector<std::pair<quint16, quint16>> translations;  // language id, code page
  std::vector<StringTable> tables;
};

// Reads a version record: the two versions formatted dotted, and the entries of the string
// table of the record's first translation. Without a record every getter gives empty text.
class CJXVersionInfo {
 public:
  explicit CJXVersionInfo(const CJXVersionRecord* pRecord);
  CJXVersionInfo(const CJXVersionInfo&) = delete;
  CJXVersionInfo& operator=(const CJXVersionInfo&) = delete;
  virtual ~CJXVersionInfo();

  bool Load(const CJXVersionRecord* pRecord);
  QString GetString(const QString& key) const;
  QString FormatVersion(quint32 high, quint32 low) const;

  QString GetComments() const;
  QString GetCompanyName() const;
  QString GetFileDescription() const;
  QString GetFileVersion() const;
  QString GetInternalName() const;
  QString GetLegalCopyright() const;
  QString GetLegalTrademarks() const;
  QString GetOriginalFilename() const;
  QString GetPrivateBuild() const;
  QString GetProductName() const;
  QString GetProductVersion() const;
  QString GetSpecialBuild() const;

 private:
  const CJXVersionRecord* m_pData = nullptr;                    // the record read, or none
  const std::pair<quint16, quint16>* m_pTranslation = nullptr;  // its first translation
};
