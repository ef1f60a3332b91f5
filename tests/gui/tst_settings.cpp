// The settings store: the key wrapper's result codes over QSettings, the load and save order
// of CRUNOSettings, the sealed password, and the disc look-up's values.
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <cerrno>

#include "runoguitest.h"
#include "settings/cjxregkey.h"
#include "settings/crunoprotect.h"
#include "settings/crunosettings.h"

using namespace Qt::StringLiterals;

namespace {

// These tests run the settings record and its key wrapper against a real settings file and compare
// results in memory, in the file and in file modes. A test usually creates the key with CJXRegKey
// or seeds raw values with WriteStore, lets CRUNOSettings load or save, then reads back with
// ReadStored, which goes round the wrapper. The key has to exist before CRUNOSettings::Save can
// succeed, so most tests create it first. All tests share one store path and one key file path,
// and init() clears both before each run.
constexpr auto kUser = CJXRegKey::Root::CurrentUser;

// Writes raw values into the program's key, as another copy of the program or a user would.
void WriteStore(const QVariantMap& values) {
  // Organisation and program name together pick the file, so these two strings must match the path
  // that the wrapper uses. Otherwise the tests would seed a file that nobody loads.
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, u"JX"_s, u"RUNO"_s);
  for (auto it = values.cbegin(); it != values.cend(); ++it) store.setValue(it.key(), it.value());
  // sync() writes the values out at once, and only after it does status() tell whether the write
  // worked. A failed QCOMPARE leaves this helper only: the failure is recorded, but the calling
  // test runs on.
  store.sync();
  QCOMPARE(store.status(), QSettings::NoError);
}

// Reads through a QSettings of its own, so a mistake made alike in the wrapper's write and read
// can't cancel itself out. A missing name gives an invalid QVariant, which lets a caller tell
// "never written" from "written empty".
QVariant ReadStored(const QString& name) {
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, u"JX"_s, u"RUNO"_s);
  return store.value(name);
}

}  // namespace

// Qt Test calls the private slots in the order they are declared here: initTestCase() once, then
// init() before each test, and before each row where a slot of the same name with _data supplies
// rows.
class TstSettings final : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();

  void storeLivesInTheUsersConfigFolder();
  void load_data();
  void load();
  void saveBeforeTheKeyExistsFails();
  void saveAndLoadRoundTrip_data();
  void saveAndLoadRoundTrip();
  void sealedPasswordWithoutItsKeyIsNeverUsed_data();
  void sealedPasswordWithoutItsKeyIsNeverUsed();
  void storeAndKeyArePrivateUnderAnyUmask();
  void saveStopsAtThePasswordWhenNoKeyCanBeMade();
  void openReadRefusesEmptyPathAndSecondOpen();
  void openWriteNeedsAnExistingKey();
  void callsOnAClosedKeyAreNotAttempted();
  void readKeyRefusesWritesAndReportsSizes();
  void queryDwordReadsNumbersAndLeavesMissingUnchanged();
  void binaryValuesKeepEveryByte();
  void windowLayoutLivesBesideTheSettings();
  void lookupValues_data();
  void lookupValues();
};

// A failed check here makes Qt Test skip all the test functions, so init() doesn't get to delete
// anything.
void TstSettings::initTestCase() {
  // The test home of main() must be in force, or the real settings would be touched.
  QVERIFY(StorePath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
  QVERIFY(RUNOProtect::KeyFilePath().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

// Results of the removals are ignored because the files are often not there yet. The whole data
// folder goes, not just the key file, so that the key's folder is made anew and nothing left in
// its place by a failed test can stay. The configuration folder itself is kept; a test that needs
// it gone removes it.
void TstSettings::init() {
  QFile::remove(StorePath());
  QFile::remove(RUNOProtect::KeyFilePath());
  QDir(qEnvironmentVariable("XDG_DATA_HOME")).removeRecursively();
}

void TstSettings::storeLivesInTheUsersConfigFolder() {
  QCOMPARE(StorePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + u"/JX/RUNO.conf"_s);
  CJXRegKey key;
  QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
  // The file is looked for only after Close(). A key without a single value must still leave a
  // file, because the file is what later opens take as proof that the key exists.
  QCOMPARE(key.Close(), 0);
  QVERIFY(QFileInfo::exists(StorePath()));
}

// The rows pin down the load order Drive, HostName, Port, UserName, Password. Loading stops at the
// first missing value: those before it are already in the record, those after it keep what the
// record held, and the result is false.
void TstSettings::load_data() {
  QTest::addColumn<bool>("createKey");
  QTest::addColumn<QVariantMap>("stored");
  QTest::addColumn<quint32>("portBefore");
  QTest::addColumn<bool>("result");
  QTest::addColumn<QString>("drive");
  QTest::addColumn<QString>("hostName");
  QTest::addColumn<quint32>("port");
  QTest::addColumn<QString>("userName");
  QTest::addColumn<QString>("password");

  // The complete store. Later rows copy it and remove or replace a single value, so a changed
  // result can come from that value alone.
  const QVariantMap all{{u"Drive"_s, u"/dev/sr0"_s},
                        {u"HostName"_s, u"proxy.example"_s},
                        {u"Port"_s, 8080u},
                        {u"UserName"_s, u"taro"_s},
                        {u"Password"_s, u"hiragana-ひらがな"_s}};
  QTest::newRow("first run, no key") << false << QVariantMap{} << 0u << false << ""
                                     << "" << 0u << ""
                                     << "";
  QTest::newRow("empty key") << true << QVariantMap{} << 0u << false << ""
                             << "" << 0u << ""
                             << "";
  QTest::newRow("drive and host only") << true << QVariantMap{{u"Drive"_s, u"/dev/sr1"_s}, {u"HostName"_s, u"h"_s}}
                                       << 0u << false << "/dev/sr1"
                                       << "h" << 0u << ""
                                       << "";
  // UserName and Password are stored in this row and still expected empty, which shows that
  // loading ended at the port. The 7 set beforehand tells "left alone" from "reset to 0".
  QVariantMap noPort = all;
  noPort.remove(u"Port"_s);
  QTest::newRow("missing port stops loading, port unchanged") << true << noPort << 7u << false << "/dev/sr0"
                                                              << "proxy.example" << 7u << ""
                                                              << "";
  QVariantMap noPassword = all;
  noPassword.remove(u"Password"_s);
  QTest::newRow("missing password") << true << noPassword << 0u << false << "/dev/sr0"
                                    << "proxy.example" << 8080u << "taro"
                                    << "";
  // A password without the sealing prefix is taken as it stands, so stores holding plain text
  // still load.
  QTest::newRow("all values, plain password") << true << all << 0u << true << "/dev/sr0"
                                              << "proxy.example" << 8080u << "taro"
                                              << "hiragana-ひらがな";
  // The prefix marks the value as sealed, but the blank and the exclamation mark are not base64
  // characters, so it can't be opened. The load still counts as complete, with an empty password,
  // unlike the row above where the value is missing and the result is false.
  QVariantMap badSeal = all;
  badSeal[u"Password"_s] = u"runo-sb1:not base64!"_s;
  // A sealed value that does not open is never taken for the password.
  QTest::newRow("prefixed value that does not open") << true << badSeal << 0u << true << "/dev/sr0"
                                                     << "proxy.example" << 8080u << "taro"
                                                     << "";
  QVariantMap image = all;
  image[u"Drive"_s] = u"/home/taro/discs/album.cue"_s;
  QTest::newRow("image path as drive") << true << image << 0u << true << "/home/taro/discs/album.cue"
                                       << "proxy.example" << 8080u << "taro"
                                       << "hiragana-ひらがな";
}

// The record is built before anything is stored, so that Load() is seen filling a record that
// holds only defaults. QTEST compares a value with the named column of the current row.
void TstSettings::load() {
  QFETCH(bool, createKey);
  QFETCH(QVariantMap, stored);
  QFETCH(quint32, portBefore);

  CRUNOSettings settings;  // constructed on an empty store: the defaults
  QCOMPARE(settings.GetPort(), 0u);
  QVERIFY(settings.GetDrive().isEmpty() && settings.GetPassword().isEmpty());
  if (createKey) {
    CJXRegKey key;
    QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
  }
  // Rows without values skip WriteStore, so whether the key exists depends on createKey alone.
  if (!stored.isEmpty()) WriteStore(stored);
  settings.SetPort(portBefore);

  QTEST(settings.Load(), "result");
  QTEST(settings.GetDrive(), "drive");
  QTEST(settings.GetHostName(), "hostName");
  QTEST(settings.GetPort(), "port");
  QTEST(settings.GetUserName(), "userName");
  QTEST(settings.GetPassword(), "password");
  if (!createKey) QVERIFY(!QFileInfo::exists(StorePath()));  // loading never creates the key

  // A fresh record loads the same on construction.
  CRUNOSettings fresh;
  // The port is not compared here: portBefore was set on the first record only, so with a missing
  // port a fresh record has no 7 to keep.
  QTEST(fresh.GetDrive(), "drive");
  QTEST(fresh.GetUserName(), "userName");
}

// Save() opens an existing key and doesn't make one. With no store it returns false and leaves no
// file behind, in contrast to SaveWindowLayout(), which creates the key itself.
void TstSettings::saveBeforeTheKeyExistsFails() {
  CRUNOSettings settings;
  settings.SetDrive(u"/dev/sr0"_s);
  QVERIFY(!settings.Save());
  QVERIFY(!QFileInfo::exists(StorePath()));
  QCOMPARE(settings.GetDrive(), u"/dev/sr0"_s);  // memory keeps the edit
}

void TstSettings::saveAndLoadRoundTrip_data() {
  QTest::addColumn<QString>("password");
  QTest::newRow("ascii") << "s3cret-Pass";
  QTest::newRow("japanese") << "パスワード①";
  // A password that itself begins with the sealing prefix must be sealed like any other and come
  // back whole, not be mistaken for a value that is already sealed.
  QTest::newRow("looks like the prefix") << "runo-sb1:abc";
  // An empty password is sealed too: the stored value must carry the prefix even here.
  QTest::newRow("empty") << "";
}

void TstSettings::saveAndLoadRoundTrip() {
  QFETCH(QString, password);
  {
    CJXRegKey key;
    QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
  }
  CRUNOSettings settings;
  settings.SetDrive(u"/dev/sr0"_s);
  settings.SetHostName(u"proxy.example"_s);
  // The highest number that fits a 16-bit port, to show that nothing on the way narrows or signs
  // it.
  settings.SetPort(65535);
  settings.SetUserName(u"taro"_s);
  settings.SetPassword(password);
  QVERIFY(settings.Save());

  const QString stored = ReadStored(u"Password"_s).toString();
  QVERIFY(stored.startsWith(u"runo-sb1:"_s));
  // Each string contains the empty string, so for the empty password these two checks would fail
  // without meaning anything.
  if (!password.isEmpty()) {
    QVERIFY(!stored.contains(password));
    QVERIFY(!StoreText().contains(password.toUtf8()));
  }
  QCOMPARE(ReadStored(u"Port"_s).toUInt(), 65535u);
  const QFileInfo keyFile(RUNOProtect::KeyFilePath());
  QVERIFY(keyFile.exists());
  // Only the group and other bits are compared, and none of them may be set. The owner's bits are
  // left to the umask test, which checks the exact mode.
  QCOMPARE(keyFile.permissions() &
               (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
           QFileDevice::Permissions());

  CRUNOSettings loaded;
  QCOMPARE(loaded.GetDrive(), u"/dev/sr0"_s);
  QCOMPARE(loaded.GetHostName(), u"proxy.example"_s);
  QCOMPARE(loaded.GetPort(), 65535u);
  QCOMPARE(loaded.GetUserName(), u"taro"_s);
  QCOMPARE(loaded.GetPassword(), password);

  // Saving again keeps the same key and a value that still opens.
  QVERIFY(loaded.Save());
  // The temporary record loads in its constructor, so this reads what the second save wrote.
  QCOMPARE(CRUNOSettings().GetPassword(), password);
}

// A sealed password whose key is gone, or whose key is not the user's own with mode 0600,
// gives no password (the sealed text never goes to the proxy), is said once and is entered
// again; the next save makes a new key.
void TstSettings::sealedPasswordWithoutItsKeyIsNeverUsed_data() {
  // 0: key removed, 1: readable by others, 2: writable by others, 3: another user's (root only)
  QTest::addColumn<int>("damage");
  QTest::newRow("key removed") << 0;
  QTest::newRow("key mode 0644") << 1;
  QTest::newRow("key mode 0620") << 2;
  // Giving a file to another user needs root, so the row is added only when the test runs as root.
  if (::geteuid() == 0) QTest::newRow("key owned by another user") << 3;
}

// Seals a password, damages the key file, then follows three records built one after another: the
// first finds the password lost, the second finds nothing to open and seals a new password, the
// third reads that one back.
void TstSettings::sealedPasswordWithoutItsKeyIsNeverUsed() {
  QFETCH(int, damage);
  {
    CJXRegKey key;
    QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
  }
  CRUNOSettings settings;
  settings.SetPassword(u"secret"_s);
  QVERIFY(settings.Save());
  const QString keyPath = RUNOProtect::KeyFilePath();
  QFile keyFile(keyPath);
  QVERIFY(keyFile.open(QIODevice::ReadOnly));
  // Kept for the last check, which must see different bytes. In the rows where the damaged file is
  // still there, this shows that it was replaced and not just given its proper mode again.
  const QByteArray oldKey = keyFile.readAll();
  keyFile.close();
  if (damage == 0) QVERIFY(QFile::remove(keyPath));
  if (damage == 1)
    QVERIFY(QFile::setPermissions(
        keyPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));
  if (damage == 2)
    QVERIFY(QFile::setPermissions(keyPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteGroup));
  // The row runs as root, which can read the file whoever owns it. The password is therefore
  // refused because of the owner, not because opening the file failed.
  if (damage == 3) QCOMPARE(::chown(QFile::encodeName(keyPath).constData(), 65534, 65534), 0);

  CRUNOSettings lost;
  QCOMPARE(lost.GetPassword(), QString());
  QVERIFY(lost.IsPasswordLost());
  // Said once: the next load finds nothing to open.
  CRUNOSettings later;
  QVERIFY(!later.IsPasswordLost());
  QCOMPARE(later.GetPassword(), QString());

  // Entered again, the password is sealed under a new private key.
  later.SetPassword(u"again"_s);
  QVERIFY(later.Save());
  QCOMPARE(CRUNOSettings().GetPassword(), u"again"_s);
  const QFileInfo info(keyPath);
  // For a file the user owns, Qt reports the User bits beside the Owner bits. They are masked out
  // so that what remains can be compared with mode 0600.
  QCOMPARE(info.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
           QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  // A QFile keeps the name and not the file behind it, so opening it again reads the new key at
  // the same path.
  QVERIFY(keyFile.open(QIODevice::ReadOnly));
  QVERIFY(keyFile.readAll() != oldKey);
}

// The settings folder and file, and the key's folder, are the user's alone whatever the umask.
void TstSettings::storeAndKeyArePrivateUnderAnyUmask() {
  // init() leaves this folder standing. It has to go here, or its mode would date from an earlier
  // test and say nothing about how it is created.
  QDir(qEnvironmentVariable("XDG_CONFIG_HOME")).removeRecursively();
  // A umask of 0 takes no bits away, so a file created with a wide mode such as 0666 would show up
  // as just that.
  const mode_t old = ::umask(0);
  // The umask belongs to the whole process, and a failed check returns from the middle of the
  // test. The guard puts the old value back on each way out.
  const auto restore = qScopeGuard([old] { ::umask(old); });
  {
    CJXRegKey key;
    QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
    QCOMPARE(key.SetString(u"Drive"_s, u"/dev/sr0"_s), 0);
    QCOMPARE(key.Close(), 0);
  }
  CRUNOSettings settings;
  settings.SetPassword(u"secret"_s);
  QVERIFY(settings.Save());
  // Gives the permission bits with setuid, setgid and sticky. When stat() fails the result is
  // 07777, which equals neither 0700 nor 0600, so a missing file fails the comparison.
  const auto modeOf = [](const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 07777u;
  };
  QCOMPARE(modeOf(QFileInfo(StorePath()).path()), 0700u);
  QCOMPARE(modeOf(StorePath()), 0600u);
  QCOMPARE(modeOf(QFileInfo(RUNOProtect::KeyFilePath()).path()), 0700u);
  QCOMPARE(modeOf(RUNOProtect::KeyFilePath()), 0600u);
}

// Save() writes value by value and doesn't take back what is written. When the password can't be
// sealed it returns false, with the user name in the store and no password there, neither sealed
// nor plain.
void TstSettings::saveStopsAtThePasswordWhenNoKeyCanBeMade() {
  {
    CJXRegKey key;
    QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
  }
  // A file where the key's folder should be: the key can't be made.
  const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  QVERIFY(QDir().mkpath(dataHome));
  QFile blocker(dataHome + u"/JX"_s);
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  CRUNOSettings settings;
  settings.SetUserName(u"taro"_s);
  settings.SetPassword(u"secret"_s);
  QVERIFY(!settings.Save());
  QCOMPARE(ReadStored(u"UserName"_s).toString(), u"taro"_s);  // earlier values stay written
  QVERIFY(!ReadStored(u"Password"_s).isValid());
  QVERIFY(!StoreText().contains("secret"));
  QVERIFY(QFile::remove(dataHome + u"/JX"_s));
}

// The wrapper answers -1 when it doesn't attempt a call: empty path, key already open, key not
// open. Errors met while working on the store come back as errno values such as ENOENT.
void TstSettings::openReadRefusesEmptyPathAndSecondOpen() {
  CJXRegKey key;
  QCOMPARE(key.OpenRead(kUser, QString()), -1);
  QVERIFY(!key.IsOpen());
  QVERIFY(!QFileInfo::exists(StorePath()));

  WriteStore({{u"Drive"_s, u"/dev/sr0"_s}});
  QCOMPARE(key.OpenRead(kUser, CRUNOSettings::KeyPath()), 0);
  // A refused second open leaves the first key open and unchanged, as the query below shows.
  QCOMPARE(key.OpenRead(kUser, u"Software\\JX\\Other"_s), -1);
  QString drive;
  QCOMPARE(key.QueryString(u"Drive"_s, drive), 0);  // still the first key
  QCOMPARE(drive, u"/dev/sr0"_s);
  QCOMPARE(key.Close(), 0);
  QCOMPARE(key.Close(), -1);
}

// One object goes through all the calls, which also shows that a failed open leaves it closed and
// ready for the next try.
void TstSettings::openWriteNeedsAnExistingKey() {
  CJXRegKey key;
  QCOMPARE(key.OpenWrite(kUser, CRUNOSettings::KeyPath()), ENOENT);
  QCOMPARE(key.OpenRead(kUser, CRUNOSettings::KeyPath()), ENOENT);
  QVERIFY(!key.IsOpen());
  QCOMPARE(key.OpenWrite(kUser, QString()), -1);
  QCOMPARE(key.Create(kUser, QString()), -1);
  // This path is not empty, so it is looked at and turned down with EINVAL, where an empty one
  // gives -1.
  QCOMPARE(key.Create(kUser, u"NotSoftware"_s), EINVAL);
  QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
  QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), -1);  // already open
  QCOMPARE(key.Close(), 0);
  QCOMPARE(key.OpenWrite(kUser, CRUNOSettings::KeyPath()), 0);
  QCOMPARE(key.SetString(u"Drive"_s, u"/dev/sr0"_s), 0);
  QCOMPARE(key.Close(), 0);
  QCOMPARE(ReadStored(u"Drive"_s).toString(), u"/dev/sr0"_s);
  // Creating an existing key opens it and keeps its values.
  QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
  QCOMPARE(key.Close(), 0);
  QCOMPARE(ReadStored(u"Drive"_s).toString(), u"/dev/sr0"_s);
}

// On a closed key the output arguments must stay as they were. The values "kept" and 5 are there
// to make a stray write visible.
void TstSettings::callsOnAClosedKeyAreNotAttempted() {
  CJXRegKey key;
  QString text = u"kept"_s;
  quint32 number = 5;
  QCOMPARE(key.Close(), -1);
  QCOMPARE(key.QueryString(u"Drive"_s, text), -1);
  QCOMPARE(key.QueryDWORD(u"Port"_s, number), -1);
  QCOMPARE(key.SetString(u"Drive"_s, u"x"_s), -1);
  QCOMPARE(key.SetDWORD(u"Port"_s, 1), -1);
  QCOMPARE(text, u"kept"_s);
  QCOMPARE(number, 5u);
}

void TstSettings::readKeyRefusesWritesAndReportsSizes() {
  // The slash in a QSettings name makes a group, so the third value lies in a sub-key and the
  // first two directly in the program's key.
  WriteStore({{u"Drive"_s, u"/dev/sr0"_s}, {u"HostName"_s, u"ホスト"_s}, {u"Recent File List/File1"_s, u"/a.runo"_s}});
  CJXRegKey key;
  QCOMPARE(key.OpenRead(kUser, CRUNOSettings::KeyPath()), 0);
  QCOMPARE(key.GetSubKeyCount(), 1u);
  QCOMPARE(key.GetMaxSubKeyLength(), quint32(u"Recent File List"_s.size()));
  // Value lengths count UTF-8 bytes plus one. The three characters of the host name take 3 bytes
  // each, giving 9 + 1 = 10, which beats "/dev/sr0" with 8 + 1 = 9. Counted in characters the
  // drive would be the longest.
  QCOMPARE(key.GetMaxValueLength(), quint32(u"ホスト"_s.toUtf8().size() + 1));
  QVERIFY(key.SetString(u"Drive"_s, u"/dev/sr9"_s) != 0);
  QCOMPARE(key.Close(), 0);
  QCOMPARE(ReadStored(u"Drive"_s).toString(), u"/dev/sr0"_s);

  // Sub-keys are groups of the same store.
  QCOMPARE(key.OpenRead(kUser, CRUNOSettings::KeyPath() + u"\\Recent File List"_s), 0);
  QString file;
  QCOMPARE(key.QueryString(u"File1"_s, file), 0);
  QCOMPARE(file, u"/a.runo"_s);
  // A missing string empties the output argument, whereas QueryDWORD leaves its number alone.
  // Callers of QueryString can't rely on a default set beforehand.
  QCOMPARE(key.QueryString(u"File2"_s, file), ENOENT);
  QVERIFY(file.isEmpty());
}

void TstSettings::queryDwordReadsNumbersAndLeavesMissingUnchanged() {
  WriteStore({{u"Port"_s, 8080u}, {u"Text"_s, u"AB"_s}});
  CJXRegKey key;
  QCOMPARE(key.OpenRead(kUser, CRUNOSettings::KeyPath()), 0);
  quint32 number = 9;
  QCOMPARE(key.QueryDWORD(u"Missing"_s, number), ENOENT);
  QCOMPARE(number, 9u);
  QCOMPARE(key.QueryDWORD(u"Port"_s, number), 0);
  QCOMPARE(number, 8080u);
  // The type is not checked: text gives its first bytes.
  QCOMPARE(key.QueryDWORD(u"Text"_s, number), 0);
  // 'A' is 0x41 and 'B' is 0x42. The first byte becomes the lowest, and the bytes the text doesn't
  // fill are zero: 0x42 * 256 + 0x41 = 0x4241.
  QCOMPARE(number, 0x4241u);
}

void TstSettings::binaryValuesKeepEveryByte() {
  const QString name = QStringLiteral("Blob");
  // Zero, a byte that is not valid UTF-8, a line break and characters with a meaning in an INI
  // file. The length 12 must be given, as the first byte would otherwise end the text at once.
  const QByteArray bytes("\0\x01\xff\n=;\"\\ end", 12);
  CJXRegKey key;
  QByteArray read = "kept";
  QCOMPARE(key.QueryBinary(name, read), -1);
  QCOMPARE(key.SetBinary(name, bytes), -1);
  QCOMPARE(read, QByteArray("kept"));
  QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
  QCOMPARE(key.QueryBinary(name, read), ENOENT);
  // On an open key a missing value empties the array; on the closed key above it was left as
  // "kept".
  QVERIFY(read.isEmpty());
  QCOMPARE(key.SetBinary(name, bytes), 0);
  QCOMPARE(key.Close(), 0);

  QCOMPARE(key.OpenRead(kUser, CRUNOSettings::KeyPath()), 0);
  QCOMPARE(key.QueryBinary(name, read), 0);
  QCOMPARE(read, bytes);
  QCOMPARE(key.SetBinary(name, QByteArray("other")), EACCES);
  QCOMPARE(key.Close(), 0);
  QCOMPARE(ReadStored(name).toByteArray(), bytes);
}

void TstSettings::windowLayoutLivesBesideTheSettings() {
  // Nothing stored yet: every part is empty, and saving makes the key.
  const CRUNOSettings::WindowLayout none = CRUNOSettings::LoadWindowLayout();
  QVERIFY(none.geometry.isEmpty() && none.state.isEmpty() && none.mainSplitter.isEmpty() &&
          none.rightSplitter.isEmpty() && none.trackColumns.isEmpty() && none.discDlgColumns.isEmpty());
  // The geometry holds a zero byte in the middle, so its length is given and must survive the
  // store.
  const CRUNOSettings::WindowLayout layout{QByteArray("g\0g", 3), QByteArray("state"), QByteArray("main"),
                                           QByteArray("right"),   QByteArray("52,60"), QByteArray("0,150")};
  QVERIFY(CRUNOSettings::SaveWindowLayout(layout));
  const CRUNOSettings::WindowLayout read = CRUNOSettings::LoadWindowLayout();
  QCOMPARE(read.geometry, layout.geometry);
  QCOMPARE(read.state, layout.state);
  QCOMPARE(read.mainSplitter, layout.mainSplitter);
  QCOMPARE(read.rightSplitter, layout.rightSplitter);
  QCOMPARE(read.trackColumns, layout.trackColumns);
  QCOMPARE(read.discDlgColumns, layout.discDlgColumns);
  // The stored names are checked one by one. A round trip alone would also pass if two parts were
  // swapped in both saving and loading.
  QCOMPARE(ReadStored(QStringLiteral("WindowGeometry")).toByteArray(), layout.geometry);
  QCOMPARE(ReadStored(QStringLiteral("WindowState")).toByteArray(), layout.state);
  QCOMPARE(ReadStored(QStringLiteral("MainSplitter")).toByteArray(), layout.mainSplitter);
  QCOMPARE(ReadStored(QStringLiteral("RightSplitter")).toByteArray(), layout.rightSplitter);
  QCOMPARE(ReadStored(QStringLiteral("TrackColumns")).toByteArray(), layout.trackColumns);
  QCOMPARE(ReadStored(QStringLiteral("DiscDlgColumns")).toByteArray(), layout.discDlgColumns);

  // The drive and proxy values in the same key are not disturbed, either way round.
  CRUNOSettings settings;
  settings.SetDrive(QStringLiteral("/dev/sr1"));
  settings.SetHostName(QStringLiteral("proxy"));
  settings.SetPort(3128);
  QVERIFY(settings.Save());
  QCOMPARE(CRUNOSettings::LoadWindowLayout().mainSplitter, layout.mainSplitter);
  // Storing an empty layout overwrites the six parts and must leave drive, host and port as they
  // were.
  QVERIFY(CRUNOSettings::SaveWindowLayout({}));
  CRUNOSettings loaded;
  QCOMPARE(loaded.GetDrive(), QStringLiteral("/dev/sr1"));
  QCOMPARE(loaded.GetHostName(), QStringLiteral("proxy"));
  QCOMPARE(loaded.GetPort(), 3128u);
}

void TstSettings::lookupValues_data() {
  QTest::addColumn<QVariantMap>("stored");
  QTest::addColumn<QStringList>("order");    // name, then + (on) or - (off)
  QTest::addColumn<QStringList>("sources");  // what the look-up asks, in order
  QTest::addColumn<QString>("email");
  const QStringList defaults{u"cdtext+"_s, u"mb+"_s, u"cddb+"_s};
  // The cache is not part of the user's order. The look-up puts it before the first of mb and
  // cddb: after cdtext in the default order, at the very front when cddb leads.
  const QStringList allSources{u"cdtext"_s, u"cache"_s, u"mb"_s, u"cddb"_s};
  // A store of an older version holds none of the values: each keeps its default, and the
  // values before them still load.
  QTest::newRow("older store") << QVariantMap{{u"Drive"_s, u"/dev/sr0"_s}} << defaults << allSources << "";
  QTest::newRow("own order") << QVariantMap{{u"LookupOrder"_s, u"cddb,mb,cdtext"_s}}
                             << QStringList{u"cddb+"_s, u"mb+"_s, u"cdtext+"_s}
                             << QStringList{u"cache"_s, u"cddb"_s, u"mb"_s, u"cdtext"_s} << "";
  // A source that is switched off keeps its place in the order, marked with a minus, and is only
  // left out of the sources asked.
  QTest::newRow("switched off without an order")
      << QVariantMap{{u"LookupOff"_s, u"mb"_s}} << QStringList{u"cdtext+"_s, u"mb-"_s, u"cddb+"_s}
      << QStringList{u"cdtext"_s, u"cache"_s, u"cddb"_s} << "";
  // From "mb,freedb,mb, cddb" the unknown freedb and the second mb are dropped and the blank
  // before cddb is trimmed. The missing cdtext is added at the end, switched on. In the second
  // list cddb is switched off and bogus is ignored.
  QTest::newRow("unknown, repeated and missing names")
      << QVariantMap{{u"LookupOrder"_s, u"mb,freedb,mb, cddb"_s}, {u"LookupOff"_s, u"cddb,bogus"_s}}
      << QStringList{u"mb+"_s, u"cddb-"_s, u"cdtext+"_s} << QStringList{u"cache"_s, u"mb"_s, u"cdtext"_s} << "";
  QTest::newRow("address") << QVariantMap{{u"CddbEmail"_s, u" taro@example.jp "_s}} << defaults << allSources
                           << "taro@example.jp";
}

void TstSettings::lookupValues() {
  QFETCH(QVariantMap, stored);
  QFETCH(QStringList, order);
  QFETCH(QStringList, sources);
  QFETCH(QString, email);
  {
    CJXRegKey key;
    QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
  }
  WriteStore(stored);
  // Turns each source into its name with + or -, so that order and switch are compared in one
  // list.
  const auto names = [](const QList<CRUNOSettings::LookupSource>& list) {
    QStringList out;
    for (const CRUNOSettings::LookupSource& source : list) out << source.name + (source.enabled ? u"+"_s : u"-"_s);
    return out;
  };
  CRUNOSettings settings;
  QCOMPARE(names(settings.GetLookupOrder()), order);
  QCOMPARE(settings.GetLookupSources(), sources);
  QCOMPARE(settings.GetCddbEmail(), email);
  if (stored.contains(u"Drive"_s)) QCOMPARE(settings.GetDrive(), u"/dev/sr0"_s);

  // Saved and loaded again, the record is the same.
  QVERIFY(settings.Save());
  const CRUNOSettings again;
  QCOMPARE(names(again.GetLookupOrder()), order);
  QCOMPARE(again.GetCddbEmail(), email);
  // The store now holds the trimmed address, so the blanks of the last row are gone from the file
  // as well.
  QCOMPARE(ReadStored(u"CddbEmail"_s).toString(), email);
}

int main(int argc, char** argv) {
  // Built first and therefore destroyed last, so the test home is in force before the application
  // object or a test asks for a path.
  CTestHome home;
  QCoreApplication app(argc, argv);
  TstSettings test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
