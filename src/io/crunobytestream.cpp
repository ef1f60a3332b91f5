#include "io/crunobytestream.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io/crunoerrors.h"

std::size_t CRUNOMemorySource::Read(char* data, std::size_t size) {
  const std::size_t n = std::min(size, m_data.size() - m_nPos);
  std::memcpy(data, m_data.data() + m_nPos, n);
  m_nPos += n;
  return n;
}

void CRUNOFileSink::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(m_fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      CRUNOFileError::Throw(errno, m_strPath);
    }
    data += n;
    size -= static_cast<std::size_t>(n);
    m_nUnstarted += static_cast<std::size_t>(n);
  }
  // The disk starts on what is written while the rest is still being made, so the flush
  // that ends a save waits only for the last stretch. A hint: a descriptor that cannot
  // (a pipe) just goes on.
  if (m_nUnstarted >= kWritebackStep) {
    ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    m_nUnstarted = 0;
  }
}

std::size_t CRUNOFileSource::Read(char* data, std::size_t size) {
  std::size_t total = 0;
  while (total < size) {
    const ssize_t n = ::read(m_fd, data + total, size - total);
    if (n < 0) {
      if (errno == EINTR) continue;
      CRUNOFileError::Throw(errno, m_strPath);
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
  }
  m_nLeft -= std::min<std::uint64_t>(m_nLeft, total);
  return total;
}

std::size_t CRUNOFileRangeSource::Read(char* data, std::size_t size) {
  const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(size, m_nLeft));
  std::size_t total = 0;
  while (total < want) {
    const ssize_t n = ::pread(m_fd, data + total, want - total, static_cast<off_t>(m_nOffset));
    if (n < 0) {
      if (errno == EINTR) continue;
      CRUNOFileError::Throw(errno, *m_pPath);
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
    m_nOffset += static_cast<std::uint64_t>(n);
  }
  m_nLeft -= total;
  // A file that ends before the stretch does has nothing more to give.
  if (total < want) m_nLeft = 0;
  return total;
}
