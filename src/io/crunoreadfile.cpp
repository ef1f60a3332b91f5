#include "io/crunoreadfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "io/crunoerrors.h"

CRUNOReadFile::CRUNOReadFile(const std::string& path) : m_strPath(path) {
  m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (m_fd < 0) {
    const int err = errno;
    CRUNOFileError::Throw(err, path);
  }
  struct stat st;
  if (::fstat(m_fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    const int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(m_fd);
    CRUNOFileError::Throw(err, path);
  }
  m_nSize = static_cast<std::uint64_t>(st.st_size);
}

CRUNOReadFile::~CRUNOReadFile() { ::close(m_fd); }

void CRUNOReadFile::Rewind() {
  if (::lseek(m_fd, 0, SEEK_SET) != 0) {
    const int err = errno;
    CRUNOFileError::Throw(err, m_strPath);
  }
}
