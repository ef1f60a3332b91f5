#pragma once

#include <string>
#include <string_view>

// Writes a file without ever leaving it half-written: the bytes go to a temporary file in
// the same folder, which is flushed to disk, given the old file's permissions and renamed
// over the old file by Commit. Dropped without Commit, the temporary file is removed and
// the old file stays untouched. Failures throw CRUNOFileError naming the target path. A
// read-only file, and a symbolic link that leads nowhere, are refused; temporary files that
// a killed save left behind are removed by the next save of the same file.
//
// The temporary file is locked before it has a name in the folder, so the removal of left-
// over temporaries by another save running at the same time never takes a live one.
class CRUNOSafeFile final {
 public:
  struct Options {
    // The new file's permissions; -1: those of the file it replaces, or 0666 less the umask
    // for a new one.
    int mode = -1;
    // A symbolic link at the path is replaced by the new file instead of having its target
    // written.
    bool replaceLink = false;
  };

  explicit CRUNOSafeFile(std::string path);
  CRUNOSafeFile(std::string path, const Options& options);
  CRUNOSafeFile(const CRUNOSafeFile&) = delete;
  CRUNOSafeFile& operator=(const CRUNOSafeFile&) = delete;
  ~CRUNOSafeFile();

  int Descriptor() const { return m_fd; }
  const std::string& GetPath() const { return m_strPath; }
  // Writes all of `bytes` at the current end.
  void Write(std::string_view bytes);
  // Puts the bytes written so far on the disk; the old file is still in place.
  void Flush();
  // Flushes, then puts the new file in the old one's place.
  void Commit();

 private:
  void Open(const Options& options);
  void Discard();

  std::string m_strPath;
  std::string m_strTarget;  // the file itself, when m_strPath is a symbolic link
  std::string m_strFolder;  // the target's folder, ending in '/', or "."
  std::string m_strTempPath;
  int m_fd = -1;
  bool m_bFlushed = false;
};

// Writes `bytes` as the whole of `path` through a CRUNOSafeFile; false when it could not be
// written (the old file, if any, then stays as it was).
bool RUNOWriteFileSafely(const std::string& path, std::string_view bytes);
bool RUNOWriteFileSafely(const std::string& path, std::string_view bytes, const CRUNOSafeFile::Options& options);

// Renames `from` over `to` and flushes the folder's entries; throws CRUNOFileError naming `to`.
void RUNORenameDurably(const std::string& from, const std::string& to);
