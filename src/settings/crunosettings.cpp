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
const QString kWindowGeometry = QStringLiteral("WindowGeometry");
const QString kWindowState = QStringLiteral("WindowState");
const QString kMainSplitter = QStringLiteral("MainSplitter");
const QString kRightSplitter = QStringLiteral("RightSplitter");
const QString kTrackColumns = QStringLiteral("TrackColumns");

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

CRUNOSettings::WindowLayout CRUNOSettings::LoadWindowLayout() {
  WindowLayout layout;
  CJXRegKey key;
  if (key.OpenRead(CJXRegKey::Root::CurrentUser, KeyPath()) != 0) return layout;
  // Each value stands alone: one that is missing leaves its part of the window as built.
  key.QueryBinary(kWindowGeometry, layout.geometry);
  key.QueryBinary(kWindowState, layout.state);
  key.QueryBinary(kMainSplitter, layout.mainSplitter);
  key.QueryBinary(kRightSplitter, layout.rightSplitter);
  key.QueryBinary(kTrackColumns, layout.trackColumns);
  return layout;
}

bool CRUNOSettings::SaveWindowLayout(const WindowLayout& layout) {
  CJXRegKey key;
  if (key.Create(CJXRegKey::Root::CurrentUser, KeyPath()) != 0) return false;
  if (key.SetBinary(kWindowGeometry, layout.geometry) != 0) return false;
  if (key.SetBinary(kWindowState, layout.state) != 0) return false;
  if (key.SetBinary(kMainSplitter, layout.mainSplitter) != 0) return false;
  if (key.SetBinary(kRightSplitter, layout.rightSplitter) != 0) return false;
  if (key.SetBinary(kTrackColumns, layout.trackColumns) != 0) return false;
  return key.Close() == 0;
}
