#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

// The user's settings: the CD drive to read discs from (a device path such as /dev/sr0, or a
// disc image file) and the proxy through which the CDDB service is reached. They live in the
// program's key "Software\JX\RUNO" of the per-user settings store; the password is stored
// protected (see RUNOProtect). The constructor sets the defaults and loads the stored values.
//
// The disc look-up's settings live in the same key, each value standing alone (one that was
// never stored keeps its default):
//   "LookupOrder"   the sources in the user's order, comma-separated: "cdtext,mb,cddb"
//   "LookupOff"     the sources the user switched off, comma-separated (default: none)
//   "CddbEmail"     the e-mail address sent in the CDDB hello; it wins over the installation
//                   data's user (default: empty, and CDDB is skipped until one is set)
//   "LookupContact" the contact text of the User-Agent sent to MusicBrainz (default: empty,
//                   the installation data's contact is used)
//   "CddbServer"    the CDDB server's address (default: empty, the installation data's)
//   "LookupAll"     1: every source is asked and all their candidates offered together;
//                   0 (default): the sources are asked in order until one gives candidates
//   "CddbSubmit"    1: an entry sent to CDDB is a real submission; 0 (default): a test one
class CRUNOSettings final {
 public:
  // One source of the disc look-up and its switch, named as the registry names it
  // (RUNOLookupSources).
  struct LookupSource {
    QString name;
    bool enabled = true;
    bool operator==(const LookupSource&) const = default;
  };
  // The switchable sources in their default order: the registry's, without those asked
  // always (the cache).
  static QStringList LookupSourceNames();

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
  // "WindowGeometry", "WindowState", "MainSplitter", "RightSplitter", "TrackColumns" and
  // "DiscDlgColumns"; a value never stored is empty.
  struct WindowLayout {
    QByteArray geometry;
    QByteArray state;
    QByteArray mainSplitter;
    QByteArray rightSplitter;
    // The track list's dragged column widths ("TrackColumns").
    QByteArray trackColumns;
    // The disc dialog's track table's, the same way ("DiscDlgColumns").
    QByteArray discDlgColumns;
  };
  // Dragged column widths as stored: "index,time" in pixels, 0 for a column that follows its
  // text; a part that does not read is 0. An empty text gives an empty list.
  static QList<int> ParseColumnWidths(const QByteArray& text);
  static QByteArray ColumnWidthsText(const QList<int>& widths);
  static WindowLayout LoadWindowLayout();
  // Writes all six values, making the key when it does not exist yet; true when all were
  // written.
  static bool SaveWindowLayout(const WindowLayout& layout);
  // Whether the disc list shows the grid of covers ("LargeIcons", 1 or 0; off when never
  // stored), in the same key.
  static bool LoadLargeIcons();
  static bool SaveLargeIcons(bool on);
  // The disc list's columns by name, in their order ("DiscColumns", comma-separated: "title,
  // year,artist"), in the same key; empty when never stored.
  static QStringList LoadDiscColumns();
  static bool SaveDiscColumns(const QStringList& keys);

  QString GetHostName() const { return m_strHostName; }
  void SetHostName(const QString& hostName) { m_strHostName = hostName; }
  quint32 GetPort() const { return m_nPort; }
  void SetPort(quint32 port) { m_nPort = port; }
  QString GetUserName() const { return m_strUserName; }
  void SetUserName(const QString& userName) { m_strUserName = userName; }
  QString GetPassword() const { return m_strPassword; }
  // True when Load found a sealed password it could not open (its key gone, refused or the
  // text damaged): the password is empty and the user is to enter it again. Load removes the
  // unreadable value, so the next start says nothing.
  bool IsPasswordLost() const { return m_bPasswordLost; }
  void SetPassword(const QString& password) { m_strPassword = password; }
  QString GetDrive() const { return m_strDrive; }
  void SetDrive(const QString& drive) { m_strDrive = drive; }

  // Every switchable source once, in the user's order, with its switch.
  QList<LookupSource> GetLookupOrder() const { return m_lookupOrder; }
  // Takes the order as given; unknown names and repeats are dropped, and a source left out
  // is added at the end, switched on.
  void SetLookupOrder(const QList<LookupSource>& order);
  // The sources to ask, in order, as the look-up names them: the switched-on ones, with the
  // sources asked always (the local cache) just before the first network source. A source
  // that needs an e-mail address stays in the list without one; the look-up skips it then
  // and says so. Default: the registry's order.
  QStringList GetLookupSources() const;
  QString GetCddbEmail() const { return m_strCddbEmail; }
  void SetCddbEmail(const QString& email) { m_strCddbEmail = email.trimmed(); }
  QString GetLookupContact() const { return m_strLookupContact; }
  void SetLookupContact(const QString& contact) { m_strLookupContact = contact.trimmed(); }
  // Empty: the installation data's server.
  QString GetCddbServer() const { return m_strCddbServer; }
  void SetCddbServer(const QString& server) { m_strCddbServer = server.trimmed(); }
  bool GetLookupAll() const { return m_bLookupAll; }
  void SetLookupAll(bool all) { m_bLookupAll = all; }
  // True when an entry sent to CDDB is a real submission; false (the default) sends test
  // submissions, which the server checks and drops.
  bool GetCddbSubmitReally() const { return m_bCddbSubmitReally; }
  void SetCddbSubmitReally(bool really) { m_bCddbSubmitReally = really; }

 private:
  QString m_strHostName;
  quint32 m_nPort = 0;
  QString m_strUserName;
  QString m_strPassword;
  bool m_bPasswordLost = false;
  QString m_strDrive;
  QList<LookupSource> m_lookupOrder;
  QString m_strCddbEmail;
  QString m_strLookupContact;
  QString m_strCddbServer;
  bool m_bLookupAll = false;
  bool m_bCddbSubmitReally = false;

  void LoadLookup();
};
