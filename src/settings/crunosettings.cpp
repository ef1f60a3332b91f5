#include "settings/crunosettings.h"

#include <cerrno>

#include "settings/cjxregkey.h"
#include "settings/crunoprotect.h"

namespace {

const QString kDrive = QStringLiteral("Drive");
const QString kHostName = QStringLiteral("HostName");
const QString kPort = QStringLiteral("Port");
const QString kUserName = QStringLiteral("UserName");
const QString kPassword = QStringLiteral("Password");

}  // namespace

CRUNOSettings::CRUNOSettings() { Load(); }

QString CRUNOSettings::KeyPath() { return QStringLiteral("Software\\JX\\RUNO"); }

bool CRUNOSettings::Load() {
  CJXRegKey key;  // closes the key on every early return
  if (key.OpenRead(CJXRegKey::Root::CurrentUser, KeyPath()) != 0) return false;
  if (key.QueryString(kDrive, m_strDrive) != 0) return false;
  if (key.QueryString(kHostName, m_strHostName) != 0) return false;
  quint32 port = 0;
  if (key.QueryDWORD(kPort, port) != 0) return false;
  m_nPort = port;
  if (key.QueryString(kUserName, m_strUserName) != 0) return false;
  QString stored;
  const qint32 result = key.QueryString(kPassword, stored);
  m_strPassword = RUNOProtect::Unprotect(stored);
  if (result != 0) return false;
  return key.Close() == 0;
}

bool CRUNOSettings::Save() {
  CJXRegKey key;
  if (key.OpenWrite(CJXRegKey::Root::CurrentUser, KeyPath()) != 0) return false;
  if (key.SetString(kDrive, m_strDrive) != 0) return false;
  if (key.SetString(kHostName, m_strHostName) != 0) return false;
  if (key.SetDWORD(kPort, m_nPort) != 0) return false;
  if (key.SetString(kUserName, m_strUserName) != 0) return false;
  // The password is never written in clear: without a key to seal it, this step fails.
  const std::optional<QString> sealed = RUNOProtect::Protect(m_strPassword);
  if (!sealed || key.SetString(kPassword, *sealed) != 0) return false;
  return key.Close() == 0;
}
