/*
 * Keeps settings in memory and moves them to and from one per-user key, in which each setting is
 * its own named value. The constructor first builds a default look-up order and then loads over
 * it, so the object is usable even when nothing was stored. Setters change only the members;
 * nothing reaches the store until Save runs. The window layout, icon switch and disc columns take
 * another path: static methods read and write them directly, without an instance, and create the
 * key when needed, whereas Save expects it to exist. GetLookupSources turns the user's order and
 * switches into the list the look-up works through.
 */
#include "settings/crunosettings.h"

#include <algorithm>
#include <cerrno>

#include "lookup/crunolookupsources.h"
#include "lookup/irunolookupsource.h"
#include "settings/cjxregkey.h"
#include "settings/crunoprotect.h"

namespace {

// These strings are the stored value names, used for both reading and writing. Changing one makes
// values already stored under the old name look as if they were never set.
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
const QString kDiscDlgColumns = QStringLiteral("DiscDlgColumns");
const QString kLargeIcons = QStringLiteral("LargeIcons");
const QString kDiscColumns = QStringLiteral("DiscColumns");
const QString kLookupOrder = QStringLiteral("LookupOrder");
const QString kLookupOff = QStringLiteral("LookupOff");
const QString kCddbEmail = QStringLiteral("CddbEmail");
const QString kLookupContact = QStringLiteral("LookupContact");
const QString kCddbServer = QStringLiteral("CddbServer");
const QString kLookupAll = QStringLiteral("LookupAll");
const QString kCddbSubmit = QStringLiteral("CddbSubmit");

// The sources asked always, not listed for the user (the local cache).
QStringList AlwaysAskedSources() {
  QStringList names;
  for (const IRUNOLookupSource* source : RUNOLookupSources::All())
    if (!source->IsUserChosen()) names.append(QString::fromUtf8(source->Name()));
  return names;
}

// A name the registry doesn't know counts as needing no network, so the null result of Find is
// never dereferenced.
bool NeedsNetwork(const QString& name) {
  const IRUNOLookupSource* source = RUNOLookupSources::Find(name.toStdString());
  return source && source->NeedsNetwork();
}

}  // namespace

// The empty order fills m_lookupOrder with every switchable source, switched on. This must come
// before Load, which leaves the order untouched when the key can't be opened. The result of Load
// is ignored: the defaults then stand.
CRUNOSettings::CRUNOSettings() {
  SetLookupOrder({});
  Load();
}

QStringList CRUNOSettings::LookupSourceNames() {
  QStringList names;
  for (const IRUNOLookupSource* source : RUNOLookupSources::All())
    if (source->IsUserChosen()) names.append(QString::fromUtf8(source->Name()));
  return names;
}

// Rebuilds the list in two passes, so it ends with each switchable source exactly once. With
// cdtext, mb and cddb registered, the input mb (off), xyz, mb (on) gives mb (off), cdtext (on),
// cddb (on): the first mention of a source wins.
void CRUNOSettings::SetLookupOrder(const QList<LookupSource>& order) {
  const QStringList names = LookupSourceNames();
  m_lookupOrder.clear();
  // Looks at the list as it grows, which is how a repeat within the input is caught in the first
  // pass and a source already placed is skipped in the second.
  const auto listed = [this](const QString& name) {
    return std::any_of(m_lookupOrder.cbegin(), m_lookupOrder.cend(),
                       [&name](const LookupSource& source) { return source.name == name; });
  };
  for (const LookupSource& source : order)
    if (names.contains(source.name) && !listed(source.name)) m_lookupOrder.append(source);
  for (const QString& name : names)
    if (!listed(name)) m_lookupOrder.append({name, true});
}

// Puts the always-asked sources in once, ahead of the first enabled network source. If the order
// is cdtext, mb, cddb, with cddb off and only mb and cddb needing the network, the result is
// cdtext, the always-asked ones, mb. A switched-off network source does not trigger the insertion.
QStringList CRUNOSettings::GetLookupSources() const {
  const QStringList always = AlwaysAskedSources();
  QStringList sources;
  bool alwaysListed = false;
  for (const LookupSource& source : m_lookupOrder) {
    if (!source.enabled) continue;
    if (NeedsNetwork(source.name) && !alwaysListed) {
      sources.append(always);
      alwaysListed = true;
    }
    sources.append(source.name);
  }
  if (!alwaysListed) sources.append(always);  // offline, the cache still answers
  return sources;
}

void CRUNOSettings::LoadLookup() {
  CJXRegKey key;
  if (key.OpenRead(CJXRegKey::Root::CurrentUser, KeyPath()) != 0) return;
  // Each value stands alone: a missing one keeps its default.
  QString order, off;
  // Falling back to the default names, rather than to an empty order, keeps the switches working:
  // "LookupOff" is applied only to names found in this list.
  if (key.QueryString(kLookupOrder, order) != 0) order = LookupSourceNames().join(QLatin1Char(','));
  key.QueryString(kLookupOff, off);  // missing: nothing switched off
  const QStringList switchedOff = off.split(QLatin1Char(','), Qt::SkipEmptyParts);
  QList<LookupSource> sources;
  // An order "mb, cdtext" with "mb" in the off list gives mb off and cdtext on. SetLookupOrder
  // then drops names the registry no longer has and appends sources the stored text doesn't
  // mention.
  for (const QString& name : order.split(QLatin1Char(','), Qt::SkipEmptyParts))
    sources.append({name.trimmed(), !switchedOff.contains(name.trimmed())});
  SetLookupOrder(sources);
  // One buffer serves three reads, which is sound because it is used only after a read that
  // succeeded. Going through the setters trims the stored text as well.
  QString text;
  if (key.QueryString(kCddbEmail, text) == 0) SetCddbEmail(text);
  if (key.QueryString(kLookupContact, text) == 0) SetLookupContact(text);
  if (key.QueryString(kCddbServer, text) == 0) SetCddbServer(text);
  quint32 all = 0;
  if (key.QueryDWORD(kLookupAll, all) == 0) m_bLookupAll = all != 0;
  quint32 really = 0;
  if (key.QueryDWORD(kCddbSubmit, really) == 0) m_bCddbSubmitReally = really != 0;
}

QString CRUNOSettings::KeyPath() { return QStringLiteral("Software\\JX\\RUNO"); }

// False can mean a partial load: fields read before the failing value already hold their new
// contents. The look-up settings are loaded first, so a missing proxy value can't keep them from
// being read.
bool CRUNOSettings::Load() {
  LoadLookup();   // apart from the chain below: these values came later and may be missing
  CJXRegKey key;  // closes the key on every early return
  if (key.OpenRead(CJXRegKey::Root::CurrentUser, KeyPath()) != 0) return false;
  if (key.QueryString(kDrive, m_strDrive) != 0) return false;
  if (key.QueryString(kHostName, m_strHostName) != 0) return false;
  // Read into a local so that a failed read leaves m_nPort as it was.
  quint32 port = 0;
  if (key.QueryDWORD(kPort, port) != 0) return false;
  m_nPort = port;
  if (key.QueryString(kUserName, m_strUserName) != 0) return false;
  QString stored;
  const qint32 result = key.QueryString(kPassword, stored);
  // Runs before the result is checked, so the password and the lost flag are replaced even when
  // the read failed.
  m_strPassword = RUNOProtect::Unprotect(stored, &m_bPasswordLost);
  if (result != 0) return false;
  // The reading key is closed before the same key is opened again for writing below.
  if (key.Close() != 0) return false;
  if (m_bPasswordLost) {
    // Said once: the value that cannot be opened goes, and a new key comes with the next save.
    CJXRegKey write;
    // A failure here doesn't change the result of Load. m_bPasswordLost stays set after the stored
    // text is emptied, so the caller can still tell the user in this session.
    if (write.OpenWrite(CJXRegKey::Root::CurrentUser, KeyPath()) == 0) {
      write.SetString(kPassword, QString());
      write.Close();
    }
  }
  return true;
}

// There is no rollback: values written before a failing step stay in the store, and later ones
// keep their old contents. A failure to seal the password therefore also leaves the look-up
// settings below unwritten.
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
  // A switched-off source is written to both lists, so it keeps its place for when it is switched
  // on again. With mb off, the order is still "cdtext,mb,cddb" and the off list is "mb".
  QStringList order, off;
  for (const LookupSource& source : m_lookupOrder) {
    order.append(source.name);
    if (!source.enabled) off.append(source.name);
  }
  if (key.SetString(kLookupOrder, order.join(QLatin1Char(','))) != 0) return false;
  if (key.SetString(kLookupOff, off.join(QLatin1Char(','))) != 0) return false;
  if (key.SetString(kCddbEmail, m_strCddbEmail) != 0) return false;
  if (key.SetString(kLookupContact, m_strLookupContact) != 0) return false;
  if (key.SetString(kCddbServer, m_strCddbServer) != 0) return false;
  if (key.SetDWORD(kLookupAll, m_bLookupAll ? 1u : 0u) != 0) return false;
  if (key.SetDWORD(kCddbSubmit, m_bCddbSubmitReally ? 1u : 0u) != 0) return false;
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
  key.QueryBinary(kDiscDlgColumns, layout.discDlgColumns);
  return layout;
}

// The text "120,abc,5000" gives 120, 0, 2000: a part that isn't a number reads as 0, and widths
// are held to 0 to 2000 pixels. Empty parts are kept as 0, so the widths after them stay with
// their own columns.
QList<int> CRUNOSettings::ParseColumnWidths(const QByteArray& text) {
  QList<int> widths;
  // Splitting an empty text would give one empty part, and so a list with a single 0 instead of an
  // empty list.
  if (text.isEmpty()) return widths;
  for (const QByteArray& part : text.split(',')) widths.append(std::clamp(part.trimmed().toInt(), 0, 2000));
  return widths;
}

QByteArray CRUNOSettings::ColumnWidthsText(const QList<int>& widths) {
  QByteArray text;
  for (int width : widths) {
    // A written number is never empty, so an empty text means the first width. An empty list gives
    // an empty text, which ParseColumnWidths turns back into an empty list.
    if (!text.isEmpty()) text += ',';
    text += QByteArray::number(width);
  }
  return text;
}

// Stops at the first failed write; the parts already written stay, so the stored layout can then
// mix new and old values.
bool CRUNOSettings::SaveWindowLayout(const WindowLayout& layout) {
  CJXRegKey key;
  if (key.Create(CJXRegKey::Root::CurrentUser, KeyPath()) != 0) return false;
  if (key.SetBinary(kWindowGeometry, layout.geometry) != 0) return false;
  if (key.SetBinary(kWindowState, layout.state) != 0) return false;
  if (key.SetBinary(kMainSplitter, layout.mainSplitter) != 0) return false;
  if (key.SetBinary(kRightSplitter, layout.rightSplitter) != 0) return false;
  if (key.SetBinary(kTrackColumns, layout.trackColumns) != 0) return false;
  if (key.SetBinary(kDiscDlgColumns, layout.discDlgColumns) != 0) return false;
  return key.Close() == 0;
}

// A missing key, a missing value and a stored 0 all give false, so the caller can't tell them
// apart.
bool CRUNOSettings::LoadLargeIcons() {
  CJXRegKey key;
  quint32 value = 0;
  if (key.OpenRead(CJXRegKey::Root::CurrentUser, KeyPath()) != 0 || key.QueryDWORD(kLargeIcons, value) != 0)
    return false;
  return value != 0;
}

bool CRUNOSettings::SaveLargeIcons(bool on) {
  CJXRegKey key;
  if (key.Create(CJXRegKey::Root::CurrentUser, KeyPath()) != 0) return false;
  if (key.SetDWORD(kLargeIcons, on ? 1u : 0u) != 0) return false;
  return key.Close() == 0;
}

QStringList CRUNOSettings::LoadDiscColumns() {
  CJXRegKey key;
  QString value;
  if (key.OpenRead(CJXRegKey::Root::CurrentUser, KeyPath()) != 0 || key.QueryString(kDiscColumns, value) != 0)
    return {};
  // Skipping empty parts makes a stored empty text give an empty list, the same result as a value
  // never stored.
  return value.split(u',', Qt::SkipEmptyParts);
}

bool CRUNOSettings::SaveDiscColumns(const QStringList& keys) {
  CJXRegKey key;
  if (key.Create(CJXRegKey::Root::CurrentUser, KeyPath()) != 0) return false;
  if (key.SetString(kDiscColumns, keys.join(u',')) != 0) return false;
  return key.Close() == 0;
}
