#include "io/crunosafefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <random>
#include <vector>

#include "io/crunoerrors.h"

namespace {

// The file a path names: a symbolic link is followed, so the link stays a link and its
// target gets the new contents. A link that leads nowhere (dangling, or a loop) is an error
// naming the link, so the link is never replaced by a plain file.
std::string TargetOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) {
    const int err = errno;
    CRUNOFileError::Throw(err, path);
  }
  std::string target = resolved;
  std::free(resolved);
  return target;
}

// An existing file that is read-only (no write permission for us, or no write bit at all, so
// also for root) is refused rather than replaced: the rename would otherwise succeed.
void RefuseReadOnly(const std::string& target, const std::string& path) {
  struct stat st;
  if (::stat(target.c_str(), &st) != 0) return;
  if ((st.st_mode & 0222) == 0 || ::access(target.c_str(), W_OK) != 0) CRUNOFileError::Throw(EACCES, path);
}

// How long a left-over temporary file is left alone on a file system that cannot make
// unnamed files: there a save's temporary file has its name for a moment before it is locked.
constexpr time_t kNamedFirstGrace = 60;

// Temporary files of earlier saves of `base` in `folder` that were cut short (the process
// was killed) are removed. A save holds an exclusive lock on its temporary file until the
// rename, so a file whose lock can be taken belongs to no live save. Where temporary files
// get their names before their locks (`namedFirst`), a young one is not even locked to try.
void RemoveStaleTemporaries(const std::string& folder, const std::string& base, const std::string& own,
                            bool namedFirst) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const std::string prefix = "." + base + ".";
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = (folder == "." ? std::string() : folder) + name;
    if (path == own) continue;
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    if (namedFirst && st.st_mtime + kNamedFirstGrace > now) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
}

// Six letters and digits for a temporary file's name.
std::string RandomSuffix() {
  static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  std::string suffix;
  for (int i = 0; i < 6; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
  return suffix;
}

// Makes the temporary file `prefix` + six characters, already locked when its name appears:
// it is made without a name (O_TMPFILE), locked, then linked into the folder. -1 when the
// file system cannot do that.
int MakeUnnamedFirst(const std::string& folder, const std::string& prefix, std::string& path) {
  const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string name = prefix + RandomSuffix();
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        path = std::move(name);
        return fd;
      }
      if (errno != EEXIST) break;
    }
  }
  ::close(fd);
  return -1;
}

// The same with a named file (mkstemp) locked right after it is made.
int MakeNamedFirst(const std::string& prefix, std::string& path) {
  std::string pattern = prefix + "XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = ::mkstemp(name.data());
  if (fd < 0) return -1;
  path = name.data();
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    ::unlink(path.c_str());
    path.clear();
    errno = err;
    return -1;
  }
  return fd;
}

// Flushes a folder's entries, so a rename inside it survives a power loss.
int SyncFolder(const std::string& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = 0;
  // Some file systems cannot sync a folder; that is no failure of the save.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) err = errno;
  ::close(fd);
  return err;
}

}  // namespace

CRUNOSafeFile::CRUNOSafeFile(std::string path) : m_strPath(std::move(path)) { Open(Options{}); }

CRUNOSafeFile::CRUNOSafeFile(std::string path, const Options& options) : m_strPath(std::move(path)) { Open(options); }

void CRUNOSafeFile::Open(const Options& options) {
  if (m_strPath.empty() || m_strPath.back() == '/') CRUNOFileError::Throw(EINVAL, m_strPath);
  struct stat old;
  bool exists;
  if (options.replaceLink) {
    // The path itself is replaced; only a regular file there has permissions to keep.
    m_strTarget = m_strPath;
    exists = ::lstat(m_strTarget.c_str(), &old) == 0 && S_ISREG(old.st_mode);
    if (exists) RefuseReadOnly(m_strTarget, m_strPath);
  } else {
    m_strTarget = TargetOf(m_strPath);
    RefuseReadOnly(m_strTarget, m_strPath);
    exists = ::stat(m_strTarget.c_str(), &old) == 0;
  }
  const std::size_t slash = m_strTarget.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : m_strTarget.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? m_strTarget : m_strTarget.substr(slash + 1);
  m_strFolder = folder;
  const std::string prefix = (slash == std::string::npos ? std::string() : folder) + "." + base + ".";
  bool namedFirst = false;
  m_fd = MakeUnnamedFirst(folder, prefix, m_strTempPath);
  if (m_fd < 0) {
    namedFirst = true;
    m_fd = MakeNamedFirst(prefix, m_strTempPath);
  }
  if (m_fd < 0) {
    const int err = errno;
    CRUNOFileError::Throw(err, m_strPath);
  }
  RemoveStaleTemporaries(folder, base, m_strTempPath, namedFirst);
  // A new file gets the usual permissions (0666 less the umask); an existing one keeps its own.
  mode_t mode;
  if (options.mode >= 0) {
    mode = static_cast<mode_t>(options.mode) & 07777;
  } else if (exists) {
    mode = old.st_mode & 07777;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(m_fd, mode) != 0) {
    const int err = errno;
    Discard();
    CRUNOFileError::Throw(err, m_strPath);
  }
}

CRUNOSafeFile::~CRUNOSafeFile() { Discard(); }

void CRUNOSafeFile::Write(std::string_view bytes) {
  if (m_fd < 0) CRUNOFileError::Throw(EBADF, m_strPath);
  m_bFlushed = false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      CRUNOFileError::Throw(err, m_strPath);
    }
    done += static_cast<std::size_t>(n);
  }
}

void CRUNOSafeFile::Flush() {
  if (m_fd < 0) CRUNOFileError::Throw(EBADF, m_strPath);
  if (m_bFlushed) return;
  if (::fsync(m_fd) != 0) {
    const int err = errno;
    Discard();
    CRUNOFileError::Throw(err, m_strPath);
  }
  m_bFlushed = true;
}

void CRUNOSafeFile::Commit() {
  Flush();
  if (::rename(m_strTempPath.c_str(), m_strTarget.c_str()) != 0) {
    const int err = errno;
    Discard();
    CRUNOFileError::Throw(err, m_strPath);
  }
  m_strTempPath.clear();
  // The data is already on disk (fsync above), so closing cannot lose it; the lock goes with it.
  ::close(m_fd);
  m_fd = -1;
  if (const int err = SyncFolder(m_strFolder)) CRUNOFileError::Throw(err, m_strPath);
}

void CRUNOSafeFile::Discard() {
  if (m_fd >= 0) {
    ::close(m_fd);
    m_fd = -1;
  }
  if (!m_strTempPath.empty()) {
    ::unlink(m_strTempPath.c_str());
    m_strTempPath.clear();
  }
}

bool RUNOWriteFileSafely(const std::string& path, std::string_view bytes) {
  return RUNOWriteFileSafely(path, bytes, CRUNOSafeFile::Options{});
}

bool RUNOWriteFileSafely(const std::string& path, std::string_view bytes, const CRUNOSafeFile::Options& options) {
  try {
    CRUNOSafeFile file(path, options);
    file.Write(bytes);
    file.Commit();
  } catch (const CRUNOFileError&) {
    return false;
  }
  return true;
}

void RUNORenameDurably(const std::string& from, const std::string& to) {
  if (::rename(from.c_str(), to.c_str()) != 0) {
    const int err = errno;
    CRUNOFileError::Throw(err, to);
  }
  const std::size_t slash = to.rfind('/');
  if (const int err = SyncFolder(slash == std::string::npos ? std::string(".") : to.substr(0, slash + 1)))
    CRUNOFileError::Throw(err, to);
}
