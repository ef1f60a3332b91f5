#pragma once

#include <string>
#include <string_view>

// Writes a file without ever leaving it half-written: the bytes go to a temporary file in
// the same folder, which is flushed to disk, given the old file's permissions and renamed
// over the old file by Commit. Dropped without Commit, the temporary file is removed and
// the old file stays untouched. Failures throw CRUNOFileError naming the target path. A
// read-only file, and a symbolic link that leads nowhere, are refused; temporary files that
// a killed save left behind are removed by the next save of the same file.
class CRUNOSafeFile final {
 public:
  explicit CRUNOSafeFile(std::string path);
  CRUNOSafeFile(const CRUNOSafeFile&) = delete;
  CRUNOSafeFile& operator=(const CRUNOSafeFile&) = delete;
  ~CRUNOSafeFile();

  int Descriptor() const { return m_fd; }
  const std::string& GetPath() const { return m_strPath; }
  void Commit();

 private:
  void Discard();

  std::string m_strPath;
  std::string m_strTarget;  // the file itself, when m_strPath is a symbolic link
  std::string m_strFolder;  // the target's folder, ending in '/', or "."
  std::string m_strTempPath;
  int m_fd = -1;
};

// Writes `bytes` as the whole of `path` through a CRUNOSafeFile; false when it could not be
// written (the old file, if any, then stays as it was).
bool RUNOWriteFileSafely(const std::string& path, std::string_view bytes);
