#pragma once

#include <cstdint>
#include <string>

// A regular file opened for reading, closed when the object goes. Opening a folder, a FIFO,
// a device, or a file that cannot be opened, throws CRUNOFileError naming the path.
class CRUNOReadFile final {
 public:
  explicit CRUNOReadFile(const std::string& path);
  CRUNOReadFile(const CRUNOReadFile&) = delete;
  CRUNOReadFile& operator=(const CRUNOReadFile&) = delete;
  ~CRUNOReadFile();

  int Descriptor() const { return m_fd; }
  // The file's length when it was opened.
  std::uint64_t Size() const { return m_nSize; }
  // Moves back to the first byte.
  void Rewind();

 private:
  std::string m_strPath;
  int m_fd = -1;
  std::uint64_t m_nSize = 0;
};
