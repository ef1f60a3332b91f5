#pragma once

#include <stdexcept>
#include <string>

// The file's contents are not a valid catalogue.
class CRUNOFormatError final : public std::runtime_error {
 public:
  explicit CRUNOFormatError(const std::string& what) : std::runtime_error(what) {}
};

// A file could not be opened, created, read or written; carries the cause and the path.
class CRUNOFileError final : public std::runtime_error {
 public:
  enum Cause {
    none,
    generic,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    invalidFile,
    removeCurrentDir,
    directoryFull,
    badSeek,
    hardIO,
    sharingViolation,
    lockViolation,
    diskFull,
    endOfFile,
  };

  CRUNOFileError(Cause cause, int osError, std::string path);

  // The cause that a system error number stands for.
  static Cause CauseFromErrno(int osError);
  // Throws the file error for `osError` on `path`.
  [[noreturn]] static void Throw(int osError, const std::string& path);

  Cause GetCause() const { return m_cause; }
  int GetOsError() const { return m_nOsError; }
  const std::string& GetPath() const { return m_strPath; }

 private:
  Cause m_cause;
  int m_nOsError;
  std::string m_strPath;
};

// An XML file cannot be written or read as XML: libxml2's own failure, or a file that is
// not well-formed. Carries the parser's message.
class CRUNOXmlError final : public std::runtime_error {
 public:
  explicit CRUNOXmlError(const std::string& what) : std::runtime_error(what) {}
};

// A long operation was called off by the user before it was done; nothing was changed.
class CRUNOCancelled final : public std::runtime_error {
 public:
  CRUNOCancelled() : std::runtime_error("cancelled") {}
};
