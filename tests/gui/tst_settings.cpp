// The settings store: the key wrapper's result codes over QSettings, the load and save order
// of CRUNOSettings, and the sealed password.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>
#include <cerrno>

#include "settings/cjxregkey.h"
#include "settings/crunoprotect.h"
#include "settings/crunosettings.h"
#include "testhome.h"

namespace {

constexpr auto kUser = CJXRegKey::Root::CurrentUser;

QString StorePath() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "JX", "RUNO").fileName(); }

// Writes raw values into the program's key, as another copy of the program or a user would.
void WriteStore(const QVariantMap& values) {
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, "JX", "RUNO");
  for (auto it = values.cbegin(); it != values.cend(); ++it) store.setValue(it.key(), it.value());
  store.sync();
  QCOMPARE(store.status(), QSettings::NoError);
}

QVariant ReadStored(const QString& name) {
  QSettings store(QSettings::NativeFormat, QSettings::UserScope, "JX", "RUNO");
  return store.value(name);
}

QByteArray StoreText() {
  QFile file(StorePath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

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
  void sealedPasswordFromAnotherKeyIsTakenAsText();
  void saveStopsAtThePasswordWhenNoKeyCanBeMade();
  void openReadRefusesEmptyPathAndSecondOpen();
  void openWriteNeedsAnExistingKey();
  void callsOnAClosedKeyAreNotAttempted();
  void readKeyRefusesWritesAndReportsSizes();
  void queryDwordReadsNumbersAndLeavesMissingUnchanged();
  void binaryValuesKeepEveryByte();
  void windowLayoutLivesBesideTheSettings();
};

void TstSettings::initTestCase() {
  // The test home of main() must be in force, or the real settings would be touched.
  QVERIFY(StorePath().startsWith(qEnvironmentVariable("XDG_CONFIG_HOME")));
  QVERIFY(RUNOProtect::KeyFilePath().startsWith(qEnvironmentVariable("XDG_DATA_HOME")));
}

void TstSettings::init() {
  QFile::remove(StorePath());
  QFile::remove(RUNOProtect::KeyFilePath());
  QDir(qEnvironmentVariable("XDG_DATA_HOME")).removeRecursively();
}

void TstSettings::storeLivesInTheUsersConfigFolder() {
  QCOMPARE(StorePath(), qEnvironmentVariable("XDG_CONFIG_HOME") + "/JX/RUNO.conf");
  CJXRegKey key;
  QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
  QCOMPARE(key.Close(), 0);
  QVERIFY(QFileInfo::exists(StorePath()));
}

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

  const QVariantMap all{{"Drive", "/dev/sr0"},
                        {"HostName", "proxy.example"},
                        {"Port", 8080u},
                        {"UserName", "taro"},
                        {"Password", "hiragana-ひらがな"}};
  QTest::newRow("first run, no key") << false << QVariantMap{} << 0u << false << ""
                                     << "" << 0u << ""
                                     << "";
  QTest::newRow("empty key") << true << QVariantMap{} << 0u << false << ""
                             << "" << 0u << ""
                             << "";
  QTest::newRow("drive and host only") << true << QVariantMap{{"Drive", "/dev/sr1"}, {"HostName", "h"}} << 0u << false
                                       << "/dev/sr1"
                                       << "h" << 0u << ""
                                       << "";
  QVariantMap noPort = all;
  noPort.remove("Port");
  QTest::newRow("missing port stops loading, port unchanged") << true << noPort << 7u << false << "/dev/sr0"
                                                              << "proxy.example" << 7u << ""
                                                              << "";
  QVariantMap noPassword = all;
  noPassword.remove("Password");
  QTest::newRow("missing password") << true << noPassword << 0u << false << "/dev/sr0"
                                    << "proxy.example" << 8080u << "taro"
                                    << "";
  QTest::newRow("all values, plain password") << true << all << 0u << true << "/dev/sr0"
                                              << "proxy.example" << 8080u << "taro"
                                              << "hiragana-ひらがな";
  QVariantMap badSeal = all;
  badSeal["Password"] = "runo-sb1:not base64!";
  QTest::newRow("prefixed value that does not open") << true << badSeal << 0u << true << "/dev/sr0"
                                                     << "proxy.example" << 8080u << "taro"
                                                     << "runo-sb1:not base64!";
  QVariantMap image = all;
  image["Drive"] = "/home/taro/discs/album.cue";
  QTest::newRow("image path as drive") << true << image << 0u << true << "/home/taro/discs/album.cue"
                                       << "proxy.example" << 8080u << "taro"
                                       << "hiragana-ひらがな";
}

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
  QTEST(fresh.GetDrive(), "drive");
  QTEST(fresh.GetUserName(), "userName");
}

void TstSettings::saveBeforeTheKeyExistsFails() {
  CRUNOSettings settings;
  settings.SetDrive("/dev/sr0");
  QVERIFY(!settings.Save());
  QVERIFY(!QFileInfo::exists(StorePath()));
  QCOMPARE(settings.GetDrive(), QString("/dev/sr0"));  // memory keeps the edit
}

void TstSettings::saveAndLoadRoundTrip_data() {
  QTest::addColumn<QString>("password");
  QTest::newRow("ascii") << "s3cret-Pass";
  QTest::newRow("japanese") << "パスワード①";
  QTest::newRow("looks like the prefix") << "runo-sb1:abc";
  QTest::newRow("empty") << "";
}

void TstSettings::saveAndLoadRoundTrip() {
  QFETCH(QString, password);
  {
    CJXRegKey key;
    QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
  }
  CRUNOSettings settings;
  settings.SetDrive("/dev/sr0");
  settings.SetHostName("proxy.example");
  settings.SetPort(65535);
  settings.SetUserName("taro");
  settings.SetPassword(password);
  QVERIFY(settings.Save());

  const QString stored = ReadStored("Password").toString();
  QVERIFY(stored.startsWith("runo-sb1:"));
  if (!password.isEmpty()) {
    QVERIFY(!stored.contains(password));
    QVERIFY(!StoreText().contains(password.toUtf8()));
  }
  QCOMPARE(ReadStored("Port").toUInt(), 65535u);
  const QFileInfo keyFile(RUNOProtect::KeyFilePath());
  QVERIFY(keyFile.exists());
  QCOMPARE(keyFile.permissions() &
               (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
           QFileDevice::Permissions());

  CRUNOSettings loaded;
  QCOMPARE(loaded.GetDrive(), QString("/dev/sr0"));
  QCOMPARE(loaded.GetHostName(), QString("proxy.example"));
  QCOMPARE(loaded.GetPort(), 65535u);
  QCOMPARE(loaded.GetUserName(), QString("taro"));
  QCOMPARE(loaded.GetPassword(), password);

  // Saving again keeps the same key and a value that still opens.
  QVERIFY(loaded.Save());
  QCOMPARE(CRUNOSettings().GetPassword(), password);
}

void TstSettings::sealedPasswordFromAnotherKeyIsTakenAsText() {
  {
    CJXRegKey key;
    QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
  }
  CRUNOSettings settings;
  settings.SetPassword("secret");
  QVERIFY(settings.Save());
  const QString stored = ReadStored("Password").toString();
  QVERIFY(QFile::remove(RUNOProtect::KeyFilePath()));
  QCOMPARE(CRUNOSettings().GetPassword(), stored);
}

void TstSettings::saveStopsAtThePasswordWhenNoKeyCanBeMade() {
  {
    CJXRegKey key;
    QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
  }
  // A file where the key's folder should be: the key can't be made.
  const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
  QVERIFY(QDir().mkpath(dataHome));
  QFile blocker(dataHome + "/JX");
  QVERIFY(blocker.open(QIODevice::WriteOnly));
  blocker.close();

  CRUNOSettings settings;
  settings.SetUserName("taro");
  settings.SetPassword("secret");
  QVERIFY(!settings.Save());
  QCOMPARE(ReadStored("UserName").toString(), QString("taro"));  // earlier values stay written
  QVERIFY(!ReadStored("Password").isValid());
  QVERIFY(!StoreText().contains("secret"));
  QVERIFY(QFile::remove(dataHome + "/JX"));
}

void TstSettings::openReadRefusesEmptyPathAndSecondOpen() {
  CJXRegKey key;
  QCOMPARE(key.OpenRead(kUser, QString()), -1);
  QVERIFY(!key.IsOpen());
  QVERIFY(!QFileInfo::exists(StorePath()));

  WriteStore({{"Drive", "/dev/sr0"}});
  QCOMPARE(key.OpenRead(kUser, CRUNOSettings::KeyPath()), 0);
  QCOMPARE(key.OpenRead(kUser, "Software\\JX\\Other"), -1);
  QString drive;
  QCOMPARE(key.QueryString("Drive", drive), 0);  // still the first key
  QCOMPARE(drive, QString("/dev/sr0"));
  QCOMPARE(key.Close(), 0);
  QCOMPARE(key.Close(), -1);
}

void TstSettings::openWriteNeedsAnExistingKey() {
  CJXRegKey key;
  QCOMPARE(key.OpenWrite(kUser, CRUNOSettings::KeyPath()), ENOENT);
  QCOMPARE(key.OpenRead(kUser, CRUNOSettings::KeyPath()), ENOENT);
  QVERIFY(!key.IsOpen());
  QCOMPARE(key.OpenWrite(kUser, QString()), -1);
  QCOMPARE(key.Create(kUser, QString()), -1);
  QCOMPARE(key.Create(kUser, "NotSoftware"), EINVAL);
  QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
  QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), -1);  // already open
  QCOMPARE(key.Close(), 0);
  QCOMPARE(key.OpenWrite(kUser, CRUNOSettings::KeyPath()), 0);
  QCOMPARE(key.SetString("Drive", "/dev/sr0"), 0);
  QCOMPARE(key.Close(), 0);
  QCOMPARE(ReadStored("Drive").toString(), QString("/dev/sr0"));
  // Creating an existing key opens it and keeps its values.
  QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
  QCOMPARE(key.Close(), 0);
  QCOMPARE(ReadStored("Drive").toString(), QString("/dev/sr0"));
}

void TstSettings::callsOnAClosedKeyAreNotAttempted() {
  CJXRegKey key;
  QString text = "kept";
  quint32 number = 5;
  QCOMPARE(key.Close(), -1);
  QCOMPARE(key.QueryString("Drive", text), -1);
  QCOMPARE(key.QueryDWORD("Port", number), -1);
  QCOMPARE(key.SetString("Drive", "x"), -1);
  QCOMPARE(key.SetDWORD("Port", 1), -1);
  QCOMPARE(text, QString("kept"));
  QCOMPARE(number, 5u);
}

void TstSettings::readKeyRefusesWritesAndReportsSizes() {
  WriteStore({{"Drive", "/dev/sr0"}, {"HostName", "ホスト"}, {"Recent File List/File1", "/a.runo"}});
  CJXRegKey key;
  QCOMPARE(key.OpenRead(kUser, CRUNOSettings::KeyPath()), 0);
  QCOMPARE(key.GetSubKeyCount(), 1u);
  QCOMPARE(key.GetMaxSubKeyLength(), quint32(QString("Recent File List").size()));
  QCOMPARE(key.GetMaxValueLength(), quint32(QString("ホスト").toUtf8().size() + 1));
  QVERIFY(key.SetString("Drive", "/dev/sr9") != 0);
  QCOMPARE(key.Close(), 0);
  QCOMPARE(ReadStored("Drive").toString(), QString("/dev/sr0"));

  // Sub-keys are groups of the same store.
  QCOMPARE(key.OpenRead(kUser, CRUNOSettings::KeyPath() + "\\Recent File List"), 0);
  QString file;
  QCOMPARE(key.QueryString("File1", file), 0);
  QCOMPARE(file, QString("/a.runo"));
  QCOMPARE(key.QueryString("File2", file), ENOENT);
  QVERIFY(file.isEmpty());
}

void TstSettings::queryDwordReadsNumbersAndLeavesMissingUnchanged() {
  WriteStore({{"Port", 8080u}, {"Text", "AB"}});
  CJXRegKey key;
  QCOMPARE(key.OpenRead(kUser, CRUNOSettings::KeyPath()), 0);
  quint32 number = 9;
  QCOMPARE(key.QueryDWORD("Missing", number), ENOENT);
  QCOMPARE(number, 9u);
  QCOMPARE(key.QueryDWORD("Port", number), 0);
  QCOMPARE(number, 8080u);
  // The type is not checked: text gives its first bytes.
  QCOMPARE(key.QueryDWORD("Text", number), 0);
  QCOMPARE(number, 0x4241u);
}

void TstSettings::binaryValuesKeepEveryByte() {
  const QString name = QStringLiteral("Blob");
  const QByteArray bytes("\0\x01\xff\n=;\"\\ end", 12);
  CJXRegKey key;
  QByteArray read = "kept";
  QCOMPARE(key.QueryBinary(name, read), -1);
  QCOMPARE(key.SetBinary(name, bytes), -1);
  QCOMPARE(read, QByteArray("kept"));
  QCOMPARE(key.Create(kUser, CRUNOSettings::KeyPath()), 0);
  QCOMPARE(key.QueryBinary(name, read), ENOENT);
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
          none.rightSplitter.isEmpty());
  const CRUNOSettings::WindowLayout layout{QByteArray("g\0g", 3), QByteArray("state"), QByteArray("main"),
                                           QByteArray("right")};
  QVERIFY(CRUNOSettings::SaveWindowLayout(layout));
  const CRUNOSettings::WindowLayout read = CRUNOSettings::LoadWindowLayout();
  QCOMPARE(read.geometry, layout.geometry);
  QCOMPARE(read.state, layout.state);
  QCOMPARE(read.mainSplitter, layout.mainSplitter);
  QCOMPARE(read.rightSplitter, layout.rightSplitter);
  QCOMPARE(ReadStored(QStringLiteral("WindowGeometry")).toByteArray(), layout.geometry);
  QCOMPARE(ReadStored(QStringLiteral("WindowState")).toByteArray(), layout.state);
  QCOMPARE(ReadStored(QStringLiteral("MainSplitter")).toByteArray(), layout.mainSplitter);
  QCOMPARE(ReadStored(QStringLiteral("RightSplitter")).toByteArray(), layout.rightSplitter);

  // The drive and proxy values in the same key are not disturbed, either way round.
  CRUNOSettings settings;
  settings.SetDrive(QStringLiteral("/dev/sr1"));
  settings.SetHostName(QStringLiteral("proxy"));
  settings.SetPort(3128);
  QVERIFY(settings.Save());
  QCOMPARE(CRUNOSettings::LoadWindowLayout().mainSplitter, layout.mainSplitter);
  QVERIFY(CRUNOSettings::SaveWindowLayout({}));
  CRUNOSettings loaded;
  QCOMPARE(loaded.GetDrive(), QStringLiteral("/dev/sr1"));
  QCOMPARE(loaded.GetHostName(), QStringLiteral("proxy"));
  QCOMPARE(loaded.GetPort(), 3128u);
}

int main(int argc, char** argv) {
  CTestHome home;
  QCoreApplication app(argc, argv);
  TstSettings test;
  return QTest::qExec(&test, argc, argv);
}

#include "tst_settings.moc"
