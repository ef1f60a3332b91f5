/*
 * Keeps a bounded list of paths, newest first, in memory and copies it to and from numbered
 * settings entries. Changes reach the store only through WriteList, and ReadList discards what the
 * list holds, so it belongs before the first Add. Shortened names are made on request and leave
 * the kept paths whole.
 */
#include "settings/crunorecentfilelist.h"

#include <QDir>
#include <QSettings>

void CRUNORecentFileList::Add(const QString& path) {
  if (path.isEmpty()) return;
  for (qsizetype i = 0; i < m_paths.size(); ++i)
    if (m_paths[i].compare(path, Qt::CaseSensitive) == 0) {
      m_paths.removeAt(i);
      break;
    }
  m_paths.prepend(path);
  while (m_paths.size() > m_nSize) m_paths.removeLast();
}

void CRUNORecentFileList::Remove(int index) {
  if (index >= 0 && index < m_paths.size()) m_paths.removeAt(index);
}

QString CRUNORecentFileList::AbbreviatePath(const QString& path, int maxLength) {
  if (path.size() <= maxLength) return path;
  const QString ellipsis = QStringLiteral("...");
  const qsizetype slash = path.lastIndexOf(u'/');
  const QString name = path.mid(slash + 1);
  // Not even the root, the ellipsis and the name fit: the name alone, cut if need be.
  const qsizetype firstSlash = path.indexOf(u'/', 1);
  const QString head = firstSlash > 0 ? path.left(firstSlash + 1) : QString();
  if (head.size() + ellipsis.size() + 1 + name.size() > maxLength) return name.left(maxLength);
  // Keep the first folder, then as many trailing folders as fit after the ellipsis.
  QString tail = u'/' + name;
  qsizetype end = slash;
  // Grows the tail leftwards one folder at a time. With maxLength 20, "/data/music/rock/a.run" has
  // the head "/data/"; adding "/rock" gives 6 + 3 + 11 = 20 and fits, adding "/music" gives 26 and
  // stops, so the result is "/data/.../rock/a.run".
  while (end > firstSlash) {
    const qsizetype start = path.lastIndexOf(u'/', end - 1);
    if (start < firstSlash) break;
    const QString candidate = path.mid(start, end - start) + tail;
    if (head.size() + ellipsis.size() + candidate.size() > maxLength) break;
    tail = candidate;
    end = start;
  }
  return head + ellipsis + tail;
}

QString CRUNORecentFileList::GetDisplayName(int index) const {
  return AbbreviatePath(QDir::toNativeSeparators(GetPath(index)), m_nMaxDisplayLength);
}

void CRUNORecentFileList::ReadList(QSettings& settings) {
  m_paths.clear();
  settings.beginGroup(QString::fromLatin1(kSection));
  for (int i = 1; i <= m_nSize; ++i) {
    const QString path = settings.value(QString::fromLatin1(kEntryFormat).arg(i)).toString();
    // Blank or absent entries are skipped, so File1 and File3 alone become indexes 0 and 1.
    if (!path.isEmpty()) m_paths.append(path);
  }
  settings.endGroup();
}

void CRUNORecentFileList::WriteList(QSettings& settings) const {
  settings.beginGroup(QString::fromLatin1(kSection));
  for (int i = 1; i <= m_nSize; ++i) {
    const QString key = QString::fromLatin1(kEntryFormat).arg(i);
    // Numbers past the end are removed, or entries dropped from the list would return at the next
    // ReadList.
    if (i <= m_paths.size())
      settings.setValue(key, m_paths[i - 1]);
    else
      settings.remove(key);
  }
  settings.endGroup();
}
