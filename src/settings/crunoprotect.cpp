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

// Reads the user's key; false when the file is missing or is not a key file.
bool ReadKey(const QByteArray& path, Key& key) {
  const int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size == static_cast<off_t>(key.size()) &&
            ReadAll(fd, key.data(), key.size());
  ::close(fd);
  return ok;
}

// Makes a new random key file readable by the user only. The key is written to a private
// temporary file first and linked into place, so a reader never sees half a key and two
// programs making the key at once end up sharing one of them.
bool MakeKey(const QByteArray& path, Key& key) {
  const QString folder = QFileInfo(QFile::decodeName(path)).absolutePath();
  if (!QDir().mkpath(folder)) return false;
  QByteArray temp = path + ".XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);  // mode 0600
  if (fd < 0) return false;
  crypto_secretbox_keygen(key.data());
  bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 && WriteAll(fd, key.data(), key.size()) && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::link(temp.constData(), path.constData()) != 0) {
    // Someone else made it first: use theirs.
    ok = errno == EEXIST && ReadKey(path, key);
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
  if (!ReadKey(path, holder.key) && !MakeKey(path, holder.key)) return std::nullopt;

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

QString Unprotect(const QString& stored) {
  const QLatin1String prefix(kPrefix);
  if (!stored.startsWith(prefix) || !InitSodium()) return stored;
  const auto decoded =
      QByteArray::fromBase64Encoding(stored.mid(prefix.size()).toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  const QByteArray& sealed = decoded.decoded;
  constexpr qsizetype kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
  if (!decoded || sealed.size() < kOverhead) return stored;
  KeyHolder holder;
  if (!ReadKey(QFile::encodeName(KeyFilePath()), holder.key)) return stored;

  const auto* bytes = reinterpret_cast<const unsigned char*>(sealed.constData());
  QByteArray plain(sealed.size() - kOverhead, Qt::Uninitialized);
  if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), bytes + crypto_secretbox_NONCEBYTES,
                                 static_cast<unsigned long long>(sealed.size() - crypto_secretbox_NONCEBYTES), bytes,
                                 holder.key.data()) != 0)
    return stored;
  QString password = QString::fromUtf8(plain);
  sodium_memzero(plain.data(), static_cast<size_t>(plain.size()));
  return password;
}

}  // namespace RUNOProtect
