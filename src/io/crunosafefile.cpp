#include "io/crunosafefile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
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

// Temporary files of earlier saves of `base` in `folder` that were cut short (the process
// was killed) are removed. A save holds an exclusive lock on its temporary file until the
// rename, so a file whose lock can be taken belongs to no live save.
void RemoveStaleTemporaries(const std::string& folder, const std::string& base, const std::string& own) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const std::string prefix = "." + base + ".";
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string path = (folder == "." ? std::string() : folder) + name;
    if (path == own) continue;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0) ::unlink(path.c_str());
    ::close(fd);
  }
  ::closedir(dir);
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

CRUNOSafeFile::CRUNOSafeFile(std::string path) : m_strPath(std::move(path)) {
  if (m_strPath.empty() || m_strPath.back() == '/') CRUNOFileError::Throw(EINVAL, m_strPath);
  m_strTarget = TargetOf(m_strPath);
  RefuseReadOnly(m_strTarget, m_strPath);
  const std::size_t slash = m_strTarget.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : m_strTarget.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? m_strTarget : m_strTarget.substr(slash + 1);
  m_strFolder = folder;
  std::string pattern = (slash == std::string::npos ? std::string() : folder) + "." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  m_fd = ::mkstemp(name.data());
  if (m_fd < 0) {
    const int err = errno;
    CRUNOFileError::Throw(err, m_strPath);
  }
  m_strTempPath = name.data();
  // Held until the rename, so no other save takes this file for a stale one.
  if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    Discard();
    CRUNOFileError::Throw(err, m_strPath);
  }
  RemoveStaleTemporaries(folder, base, m_strTempPath);
  // A new file gets the usual permissions (0666 less the umask); an existing one keeps its own.
  struct stat old;
  mode_t mode;
  if (::stat(m_strTarget.c_str(), &old) == 0) {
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

void CRUNOSafeFile::Commit() {
  if (m_fd < 0) CRUNOFileError::Throw(EBADF, m_strPath);
  if (::fsync(m_fd) != 0) {
    const int err = errno;
    Discard();
    CRUNOFileError::Throw(err, m_strPath);
  }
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
  try {
    CRUNOSafeFile file(path);
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(file.Descriptor(), bytes.data() + done, bytes.size() - done);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    file.Commit();
  } catch (const CRUNOFileError&) {
    return false;
  }
  return true;
}
