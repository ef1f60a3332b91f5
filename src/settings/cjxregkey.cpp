#include "settings/cjxregkey.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>
#include <cerrno>

#include "settings/crunoprotect.h"

namespace {

struct KeyPath {
  QString organisation;
  QString application;
  QString group;  // nested sub-keys joined by '/', empty for the application's own key
};

// Splits "Software\Org\App[\Sub...]"; false when the path does not name a store.
bool SplitKeyPath(const QString& subKey, KeyPath& path) {
  const QStringList parts = subKey.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
  if (parts.size() < 3 || parts[0].compare(QLatin1String("Software"), Qt::CaseInsensitive) != 0) return false;
  for (const QString& part : parts) {
    // A '/' would make QSettings nest groups the caller never asked for.
    if (part.contains(QLatin1Char('/'))) return false;
  }
  path.organisation = parts[1];
  path.application = parts[2];
  path.group = parts.mid(3).join(QLatin1Char('/'));
  return true;
}

}  // namespace

CJXRegKey::CJXRegKey() = default;

CJXRegKey::~CJXRegKey() {
  if (IsOpen()) Close();
}

qint32 CJXRegKey::StoreResult() const {
  switch (m_pKey->status()) {
    case QSettings::NoError:
      return 0;
    case QSettings::AccessError:
      return EACCES;
    case QSettings::FormatError:
      return EIO;
  }
  return EIO;
}

qint32 CJXRegKey::Open(Root root, const QString& subKey, Access access) {
  if (IsOpen() || subKey.isEmpty()) return -1;
  if (root != Root::CurrentUser) return EINVAL;
  KeyPath path;
  if (!SplitKeyPath(subKey, path)) return EINVAL;

  auto key =
      std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, path.organisation, path.application);
  const QString fileName = key->fileName();
  if (!QFileInfo::exists(fileName)) {
    if (access != Access::Create) return ENOENT;
    // Make the store exist: an empty file is a valid, empty settings file. Folder and file
    // are the user's alone whatever the umask (the proxy's user name is kept there).
    if (!RUNOProtect::MakePrivateFolder(QFileInfo(fileName).absolutePath())) return EACCES;
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return EACCES;
    const bool privateFile = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    ::close(fd);
    if (!privateFile) return EACCES;
    key =
        std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope, path.organisation, path.application);
  }
  if (key->status() != QSettings::NoError) return key->status() == QSettings::AccessError ? EACCES : EIO;
  if (access != Access::Read && !key->isWritable()) return EACCES;
  if (!path.group.isEmpty()) key->beginGroup(path.group);

  m_pKey = std::move(key);
  m_bWritable = access != Access::Read;
  if (access == Access::Read) {
    const QStringList groups = m_pKey->childGroups();
    m_nSubKeyCount = static_cast<quint32>(groups.size());
    m_nMaxSubKeyLength = 0;
    for (const QString& group : groups)
      m_nMaxSubKeyLength = std::max(m_nMaxSubKeyLength, static_cast<quint32>(group.size()));
    m_nMaxValueLength = 0;
    const QStringList names = m_pKey->childKeys();
    for (const QString& name : names) {
      // Text data is counted with its terminator, as it is stored.
      const auto size = static_cast<quint32>(m_pKey->value(name).toString().toUtf8().size() + 1);
      m_nMaxValueLength = std::max(m_nMaxValueLength, size);
    }
  }
  return 0;
}

qint32 CJXRegKey::OpenRead(Root root, const QString& subKey) { return Open(root, subKey, Access::Read); }

qint32 CJXRegKey::OpenWrite(Root root, const QString& subKey) { return Open(root, subKey, Access::Write); }

qint32 CJXRegKey::Create(Root root, const QString& subKey) { return Open(root, subKey, Access::Create); }

qint32 CJXRegKey::Close() {
  if (!IsOpen()) return -1;
  qint32 result = 0;
  if (m_bWritable) {
    m_pKey->sync();
    result = StoreResult();
    // The store is rewritten through a new file on each sync: keep it the user's alone.
    if (result == 0) ::chmod(QFile::encodeName(m_pKey->fileName()).constData(), S_IRUSR | S_IWUSR);
  }
  if (result == 0) {
    m_pKey.reset();
    m_bWritable = false;
  }
  return result;
}

qint32 CJXRegKey::QueryString(const QString& name, QString& value) {
  if (!IsOpen()) return -1;
  const QVariant data = m_pKey->value(name);
  if (!data.isValid()) {
    value.clear();
    return ENOENT;
  }
  value = data.toString();
  // The data ends at its first zero, as a stored zero-terminated text does.
  const qsizetype zero = value.indexOf(QChar(u'\0'));
  if (zero >= 0) value.truncate(zero);
  return 0;
}

qint32 CJXRegKey::QueryDWORD(const QString& name, quint32& value) {
  if (!IsOpen()) return -1;
  const QVariant data = m_pKey->value(name);
  if (!data.isValid()) return ENOENT;
  bool ok = false;
  const qlonglong number = data.toString().trimmed().toLongLong(&ok);
  if (ok) {
    value = static_cast<quint32>(number);
    return 0;
  }
  // The type is not checked: other data gives its first four bytes, little-endian.
  const QByteArray bytes = data.toString().toUtf8();
  quint32 result = 0;
  for (qsizetype i = 0; i < 4; ++i) {
    const auto byte = i < bytes.size() ? static_cast<quint8>(bytes[i]) : quint8{0};
    result |= quint32{byte} << (8 * i);
  }
  value = result;
  return 0;
}

qint32 CJXRegKey::SetString(const QString& name, const QString& value) {
  if (!IsOpen()) return -1;
  if (!m_bWritable) return EACCES;
  m_pKey->setValue(name, value);
  m_pKey->sync();
  return StoreResult();
}

qint32 CJXRegKey::SetDWORD(const QString& name, quint32 value) {
  if (!IsOpen()) return -1;
  if (!m_bWritable) return EACCES;
  m_pKey->setValue(name, value);
  m_pKey->sync();
  return StoreResult();
}

qint32 CJXRegKey::QueryBinary(const QString& name, QByteArray& value) {
  if (!IsOpen()) return -1;
  const QVariant data = m_pKey->value(name);
  if (!data.isValid()) {
    value.clear();
    return ENOENT;
  }
  value = data.toByteArray();
  return 0;
}

qint32 CJXRegKey::SetBinary(const QString& name, const QByteArray& value) {
  if (!IsOpen()) return -1;
  if (!m_bWritable) return EACCES;
  m_pKey->setValue(name, value);
  m_pKey->sync();
  return StoreResult();
}
