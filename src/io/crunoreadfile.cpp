#include "io/crunoreadfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/crunoerrors.h"

CRUNOReadFile::CRUNOReadFile(const std::string& path) : m_strPath(path) {
  // Only a regular file is read: a FIFO or a device would block or never end, and even
  // opening a device may do something, so what the path names is looked at first. The open
  // itself does not wait, so a FIFO put there meanwhile cannot hold it up either.
  struct stat before;
  if (::stat(path.c_str(), &before) == 0 && !S_ISREG(before.st_mode))
    CRUNOFileError::Throw(S_ISDIR(before.st_mode) ? EISDIR : EINVAL, path);
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (m_fd < 0) {
    const int err = errno;
    CRUNOFileError::Throw(err, path);
  }
  struct stat st;
  int err = 0;
  if (::fstat(m_fd, &st) != 0)
    err = errno;
  else if (S_ISDIR(st.st_mode))
    err = EISDIR;
  else if (!S_ISREG(st.st_mode))
    err = EINVAL;
  else if (::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK) != 0)
    err = errno;
  if (err != 0) {
    ::close(m_fd);
    CRUNOFileError::Throw(err, path);
  }
  m_nSize = static_cast<std::uint64_t>(st.st_size);
}

CRUNOReadFile::~CRUNOReadFile() { ::close(m_fd); }

// Import calls this before each pass, as both passes share one descriptor's offset.
void CRUNOReadFile::Rewind() {
  if (::lseek(m_fd, 0, SEEK_SET) != 0) {
    const int err = errno;
    CRUNOFileError::Throw(err, m_strPath);
  }
}
