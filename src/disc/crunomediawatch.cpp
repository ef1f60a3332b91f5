#include "disc/crunomediawatch.h"

#include <cdio/cdio.h>
#include <cdio/device.h>
#include <sys/stat.h>

#include <utility>

#include "disc/ccdaudio.h"

namespace {

bool EndsWithNoCase(const std::string& name, const char* suffix) {
  const std::string tail(suffix);
  if (name.size() <= tail.size()) return false;
  for (std::size_t i = 0; i < tail.size(); ++i) {
    char c = name[name.size() - tail.size() + i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != tail[i]) return false;
  }
  return true;
}

}  // namespace

CRUNOMediaWatch::CRUNOMediaWatch(std::string drive) : m_strDrive(std::move(drive)), m_bImage(IsImage(m_strDrive)) {}

CRUNOMediaWatch::~CRUNOMediaWatch() { CloseDevice(); }

bool CRUNOMediaWatch::IsImage(const std::string& drive) {
  for (const char* suffix : {".cue", ".toc", ".nrg", ".bin", ".iso"})
    if (EndsWithNoCase(drive, suffix)) return true;
  // Anything else that is a plain file stands in for a drive as well.
  struct stat st;
  return ::stat(drive.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::optional<CRUNOMediaWatch::Stamp> CRUNOMediaWatch::StampOf(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  Stamp stamp;
  stamp.device = static_cast<std::uint64_t>(st.st_dev);
  stamp.inode = static_cast<std::uint64_t>(st.st_ino);
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.seconds = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  stamp.nanoseconds = static_cast<std::int64_t>(st.st_mtim.tv_nsec);
  return stamp;
}

bool CRUNOMediaWatch::Poll() {
  if (m_bImage) {
    const std::optional<Stamp> now = StampOf(m_strDrive);
    const bool changed = now && now != m_stamp;
    m_stamp = now;
    return changed;
  }
  if (!m_pCdio) {
    RUNOQuietCdio();
    m_pCdio = cdio_open(m_strDrive.c_str(), DRIVER_DEVICE);
    // No drive there (yet): nothing to read; the next poll tries again.
    if (!m_pCdio) return false;
  }
  // 1: changed since the last query; 0: not; below 0: the drive cannot tell, so every poll
  // reads it (the taking-in leaves out a read that gives the disc taken last).
  const int changed = cdio_get_media_changed(m_pCdio);
  if (changed != 0) m_bPending = true;
  return m_bPending;
}

bool CRUNOMediaWatch::Eject() {
  if (m_bImage) return true;
  // The drive is let go first: a drive held open may refuse to open its tray.
  CloseDevice();
  m_bPending = true;
  return cdio_eject_media_drive(m_strDrive.c_str()) == DRIVER_OP_SUCCESS;
}

void CRUNOMediaWatch::CloseDevice() {
  if (m_pCdio) cdio_destroy(m_pCdio);
  m_pCdio = nullptr;
}
