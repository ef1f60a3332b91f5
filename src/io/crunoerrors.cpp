/*
 * Turns system error numbers into file exceptions that carry a cause, the number and the path.
 */
#include "io/crunoerrors.h"

#include <cerrno>
#include <cstring>

// The base is initialised before the members, so the message is built before `path` is moved from.
CRUNOFileError::CRUNOFileError(Cause cause, int osError, std::string path)
    : std::runtime_error(path + ": " + std::strerror(osError)),
      m_cause(cause),
      m_nOsError(osError),
      m_strPath(std::move(path)) {}

CRUNOFileError::Cause CRUNOFileError::CauseFromErrno(int osError) {
  switch (osError) {
    case 0:
      return none;
    case ENOENT:
      return fileNotFound;
    // CRUNOReadFile passes EISDIR for a folder, and CRUNOSafeFile EINVAL for an empty path or one
    // ending in '/'.
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EISDIR:
    case EINVAL:
      return badPath;
    case EMFILE:
    case ENFILE:
      return tooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS:
      return accessDenied;
    case EBADF:
      return invalidFile;
    case EBUSY:
    case ETXTBSY:
      return sharingViolation;
    case ENOLCK:
    case EDEADLK:
      return lockViolation;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return diskFull;
    case EMLINK:
      return directoryFull;
    case ESPIPE:
      return badSeek;
    case EIO:
      return hardIO;
    // An unlisted number is generic, so only 0 gives none.
    default:
      return generic;
  }
}

void CRUNOFileError::Throw(int osError, const std::string& path) {
  throw CRUNOFileError(CauseFromErrno(osError), osError, path);
}
