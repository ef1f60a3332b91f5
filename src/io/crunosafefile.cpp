#include "io/crunosafefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "io/crunoerrors.h"

namespace {

// The file a path names: a symbolic link is followed, so the link stays a link and its
// target gets the new contents.
std::string TargetOf(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char* resolved = ::realpath(path.c_str(), nullptr);
  if (!resolved) return path;
  std::string target = resolved;
  std::free(resolved);
  return target;
}

}  // namespace

CRUNOSafeFile::CRUNOSafeFile(std::string path) : m_strPath(std::move(path)) {
  if (m_strPath.empty() || m_strPath.back() == '/') CRUNOFileError::Throw(EINVAL, m_strPath);
  m_strTarget = TargetOf(m_strPath);
  const std::size_t slash = m_strTarget.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string(".") : m_strTarget.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? m_strTarget : m_strTarget.substr(slash + 1);
  std::string pattern = (slash == std::string::npos ? std::string() : folder) + "." + base + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  m_fd = ::mkstemp(name.data());
  if (m_fd < 0) {
    const int err = errno;
    CRUNOFileError::Throw(err, m_strPath);
  }
  m_strTempPath = name.data();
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
  if (::fsync(m_fd) != 0 || ::close(m_fd) != 0) {
    const int err = errno;
    m_fd = -1;
    Discard();
    CRUNOFileError::Throw(err, m_strPath);
  }
  m_fd = -1;
  if (::rename(m_strTempPath.c_str(), m_strTarget.c_str()) != 0) {
    const int err = errno;
    Discard();
    CRUNOFileError::Throw(err, m_strPath);
  }
  m_strTempPath.clear();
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
