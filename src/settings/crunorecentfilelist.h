#pragma once

#include <QString>
#include <QStringList>

class QSettings;

// The most recently opened or saved catalogues, most recent first, kept in the settings store
// under "Recent File List" as "File1" to "FileN".
class CRUNORecentFileList final {
 public:
  static constexpr const char* kSection = "Recent File List";
  static constexpr const char* kEntryFormat = "File%1";

  CRUNORecentFileList(int size, int maxDisplayLength) : m_nSize(size), m_nMaxDisplayLength(maxDisplayLength) {}

  int GetSize() const { return m_nSize; }
  int GetCount() const { return static_cast<int>(m_paths.size()); }
  QString GetPath(int index) const { return m_paths.value(index); }
  // Puts `path` at the top; an equal entry further down goes, the oldest falls off the end.
  void Add(const QString& path);
  void Remove(int index);
  // The entry shortened to the display length: the file name stays whole, the folders are
  // cut from the middle and shown as "...".
  QString GetDisplayName(int index) const;
  static QString AbbreviatePath(const QString& path, int maxLength);

  void ReadList(QSettings& settings);
  void WriteList(QSettings& settings) const;

 private:
  int m_nSize;
  int m_nMaxDisplayLength;
  QStringList m_paths;
};
