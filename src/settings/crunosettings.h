#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// The user's settings: the CD drive to read discs from (a device path such as /dev/sr0, or a
// disc image file) and the proxy through which the CDDB service is reached. They live in the
// program's key "Software\JX\RUNO" of the per-user settings store; the password is stored
// protected (see RUNOProtect). The constructor sets the defaults and loads the stored values.
class CRUNOSettings final {
 public:
  CRUNOSettings();

  // The program's key in the settings store; start-up creates it with CJXRegKey::Create.
  static QString KeyPath();

  // Loads in the order drive, host name, port, user name, password, stopping at the first
  // value that can't be read (the later fields keep what they held); true when all were read.
  bool Load();
  // Saves in the same order, stopping at the first value that can't be written; the key must
  // exist. True when all were written.
  bool Save();

  // The main window's layout as the widgets save it: the window's geometry, its toolbars'
  // state and the positions of the two splitters. It lives in the same key under
  // "WindowGeometry", "WindowState", "MainSplitter", "RightSplitter" and "TrackColumns"; a value never
  // stored is empty.
  struct WindowLayout {
    QByteArray geometry;
    QByteArray state;
    QByteArray mainSplitter;
    QByteArray rightSplitter;
    // The track list's dragged column widths ("TrackColumns").
    QByteArray trackColumns;
  };
  static WindowLayout LoadWindowLayout();
  // Writes all five values, making the key when it does not exist yet; true when all were
  // written.
  static bool SaveWindowLayout(const WindowLayout& layout);

  QString GetHostName() const { return m_strHostName; }
  void SetHostName(const QString& hostName) { m_strHostName = hostName; }
  quint32 GetPort() const { return m_nPort; }
  void SetPort(quint32 port) { m_nPort = port; }
  QString GetUserName() const { return m_strUserName; }
  void SetUserName(const QString& userName) { m_strUserName = userName; }
  QString GetPassword() const { return m_strPassword; }
  void SetPassword(const QString& password) { m_strPassword = password; }
  QString GetDrive() const { return m_strDrive; }
  void SetDrive(const QString& drive) { m_strDrive = drive; }

 private:
  QString m_strHostName;
  quint32 m_nPort = 0;
  QString m_strUserName;
  QString m_strPassword;
  QString m_strDrive;
};
