#include "settings/crunoprotect.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace {

constexpr char kPrefix[] = "runo-sb1:";

using Key = std::array<unsigned char, crypto_secretbox_KEYBYTES>;

// Wipes the key when it goes out of scope.
struct KeyHolder {
  Key key{};
  ~KeyHolder() { sodium_memzero(key.data(), key.size()); }
};

bool ReadAll(int fd, unsigned char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool WriteAll(int fd, const unsigned char* data, size_t size) {
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

enum class KeyRead { ok, missing, refused };

// Reads the user's key. A key file that is not the user's own, or that others may read or
// write (any mode but 0600), is refused: someone else may know or have chosen that key.
KeyRead ReadKey(const QByteArray& path, Key& key) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? KeyRead::missing : KeyRead::refused;
  struct stat info {};
  KeyRead result = KeyRead::refused;
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
      (info.st_mode & 07777) == (S_IRUSR | S_IWUSR) && info.st_size == static_cast<off_t>(key.size()) &&
      ReadAll(fd, key.data(), key.size()))
    result = KeyRead::ok;
  ::close(fd);
  return result;
}

// Makes a new random key file readable by the user only. The key is written to a private
// temporary file first and linked into place, so a reader never sees half a key and two
// programs making the key at once end up sharing one of them. A refused key in the way is
// removed first.
bool MakeKey(const QByteArray& path, Key& key) {
  const QString folder = QFileInfo(QFile::decodeName(path)).absolutePath();
  if (!RUNOProtect::MakePrivateFolder(folder)) return false;
  QByteArray temp = path + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  crypto_secretbox_keygen(key.data());
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::link(temp.constData(), path.constData()) != 0) {
    // Someone else made it first: use theirs, unless it is no key of ours.
    ok = errno == EEXIST && ReadKey(path, key) == KeyRead::ok;
  }
  ::unlink(temp.constData());
  return ok;
}

bool InitSodium() { return sodium_init() >= 0; }

}  // namespace

namespace RUNOProtect {

QString KeyFilePath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
         QStringLiteral("/JX/RUNO/password.key");
}

std::optional<QString> Protect(const QString& password) {
  if (!InitSodium()) return std::nullopt;
  const QByteArray path = QFile::encodeName(KeyFilePath());
  KeyHolder holder;
  const KeyRead read = ReadKey(path, holder.key);
  if (read == KeyRead::refused) ::unlink(path.constData());
  if (read != KeyRead::ok && !MakeKey(path, holder.key)) return std::nullopt;

  QByteArray plain = password.toUtf8();
  std::vector<unsigned char> sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES +
                                    static_cast<size_t>(plain.size()));
  unsigned char* nonce = sealed.data();
  randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
  crypto_secretbox_easy(sealed.data() + crypto_secretbox_NONCEBYTES,
                        reinterpret_cast<const unsigned char*>(plain.constData()),
                        static_cast<unsigned long long>(plain.size()), nonce, holder.key.data());
  sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
  const QByteArray encoded =
      QByteArray(reinterpret_cast<const char*>(sealed.data()), static_cast<qsizetype>(sealed.size())).toBase64();
  return QLatin1String(kPrefix) + QString::fromLatin1(encoded);
}

QString Unprotect(const QString& stored, bool* lost) {
  if (lost) *lost = false;
  const QLatin1String prefix(kPrefix);
  if (!stored.startsWith(prefix)) return stored;
  // From here on the text is sealed: failing to open it gives no password, never the text.
  if (lost) *lost = true;
  if (!InitSodium()) return {};
  const auto decoded =
      QByteArray::fromBase64Encoding(stored.mid(prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const QByteArray& sealed = decoded.decoded;
  constexpr qsizetype kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  if (!decoded || sealed.size() < kOverhead) return {};
  KeyHolder holder;
  if (ReadKey(QFile::encodeName(KeyFilePath()), holder.key) != KeyRead::ok) return {};

  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.constData());
  QByteArray plain(sealed.size() - kOverhead, Qt::Uninitialized);
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), bytes + crypto_secretbox_NONCEBYTES,
                                 static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES), bytes,
                                 holder.key.data()) != 0)
    return {};
  QString password = QString::fromUtf8(plain);
  sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
  if (lost) *lost = false;
  return password;
}

bool MakePrivateFolder(const QString& folder) {
  const QString path = QDir::cleanPath(QDir(folder).absolutePath());
  if (QFileInfo(path).isDir()) return true;
  const QString parent = QFileInfo(path).path();
  if (parent != path && !MakePrivateFolder(parent)) return false;
  const QByteArray name = QFile::encodeName(path);
  if (::mkdir(name.constData(), S_IRWXU) != 0) return errno == EEXIST && QFileInfo(path).isDir();
  // mkdir applies the umask, which may take bits away but never adds any: 0700 or less.
  return ::chmod(name.constData(), S_IRWXU) == 0;
}

}  // namespace RUNOProtect
