#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

struct _CdIo;

// Watches the drive the discs are taken in from for a new medium. For a CD drive it asks the
// drive (libcdio's media-changed query) whether the medium changed since it last asked; a
// change, and the first look, leave a medium pending until a read of it succeeds (a drive
// that has just closed its tray may not be ready yet, an empty tray is no disc). For a disc
// image file the file's stamp (device, inode, size and modification time) stands for the
// medium: a file that comes or changes is a new disc, one that goes is an empty drive.
//
// Not thread-safe: one thread polls (the taking-in window's watcher).
class CRUNOMediaWatch final {
 public:
  explicit CRUNOMediaWatch(std::string drive);
  ~CRUNOMediaWatch();
  CRUNOMediaWatch(const CRUNOMediaWatch&) = delete;
  CRUNOMediaWatch& operator=(const CRUNOMediaWatch&) = delete;

  // True when the drive may hold a medium not taken yet: read it, then call Took when the
  // read gave a disc. For an image, true once per change of the file.
  bool Poll();
  // The medium of the last Poll was read: it is no longer pending.
  void Took() { m_bPending = false; }
  // Opens the tray of a CD drive; nothing for an image. False when the drive refused.
  bool Eject();
  // True for a disc image file (.cue, .toc, .nrg, .bin, .iso), false for a device path.
  static bool IsImage(const std::string& drive);
  bool WatchesImage() const { return m_bImage; }

 private:
  struct Stamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t seconds = 0, nanoseconds = 0;
    bool operator==(const Stamp&) const = default;
  };
  static std::optional<Stamp> StampOf(const std::string& path);
  void CloseDevice();

  std::string m_strDrive;
  bool m_bImage = false;
  std::optional<Stamp> m_stamp;  // the image as last seen; none while it is missing
  _CdIo* m_pCdio = nullptr;      // the drive, kept open between polls for the media-changed query
  bool m_bPending = true;        // a drive's medium not yet taken
};
