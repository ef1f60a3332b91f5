#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class IRUNOUndoStep;

// The front covers of a catalogue's discs, one image file per disc in the `covers/` folder of
// the catalogue's sidecar folder (`<name>.runo.d/covers/`). A disc's file is named after its
// media id and table of contents ("<media id>-<hash>.<type>"), made safe whatever the record
// holds: the name never starts with a dot and never holds a "/". The catalogue file itself is
// never touched.
//
// Covers follow the catalogue's saves. A cover set or removed is staged: the image is written
// into a private temporary folder of the store's own (mode 0700, in the user's runtime folder)
// and a removal is remembered, while the covers folder stays as the last save left it. The
// catalogue's save applies what is staged to the covers folder; a catalogue closed, replaced
// or reopened without saving drops it, so the covers folder never holds a cover the saved
// catalogue does not. Until then the staged images are whole files on disk, each written
// through a temporary file: a crash loses at most the changes not yet saved.
//
// An untitled catalogue has no sidecar folder yet: all its covers are staged until the first
// save puts them beside the catalogue.
class CRUNOCoverStore final {
 public:
  static constexpr std::size_t kMaxBytes = 10u << 20;  // no image above 10 MB is kept
  // No image wider or taller than this is kept or decoded: a small file can declare a
  // picture of billions of pixels, whose decode alone takes many seconds.
  static constexpr std::uint32_t kMaxSide = 8000;

  // tooManyPixels: the image's header declares a side beyond kMaxSide.
  enum class Result { ok, notImage, tooLarge, tooManyPixels, failed };

  struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
  };

  CRUNOCoverStore() = default;
  CRUNOCoverStore(const CRUNOCoverStore&) = delete;
  CRUNOCoverStore& operator=(const CRUNOCoverStore&) = delete;
  ~CRUNOCoverStore();

  // The kind of image the bytes begin with, as a file extension ("jpg", "png", "gif", "bmp",
  // "webp"), or null for bytes that are no image of those kinds.
  static const char* ImageType(std::string_view bytes);
  // The width and height an image's header declares (PNG, JPEG, GIF, BMP, WebP), read from
  // the bytes without decoding anything; none when the header cannot be read. For a GIF the
  // frames count too, so one that reaches past the screen is measured by its own extent.
  static std::optional<ImageSize> DeclaredSize(std::string_view bytes);
  // True when the header declares a width or height beyond kMaxSide.
  static bool HasTooManyPixels(std::string_view bytes);
  // The user's line for such an image, with the sides it declares; `what` names the image.
  static std::string TooManyPixelsText(std::string_view bytes, const std::string& what = "画像");
  // The covers folder of a catalogue.
  static std::string FolderFor(const std::string& cataloguePath);
  // The file name of a disc's cover without its extension.
  static std::string FileStem(const std::string& mediaId, const std::string& toc);
  // The disc's cover in `folder`: the file's path, or empty when it has none. Reads the
  // folder only, so it may run on any thread.
  static std::string FindIn(const std::string& folder, const std::string& mediaId, const std::string& toc);
  // The names of the cover files in `folder` (regular files, none starting with a dot);
  // none when it cannot be read. Reads the folder only. A folder or a file that is a
  // symbolic link holds no cover, here and in FindIn, so a link never leads a read out of
  // the folder.
  static std::vector<std::string> FilesIn(const std::string& folder);
  // The bytes of a cover file, none when it cannot be read or is no image file of at most
  // kMaxBytes (a link, a FIFO or a device is none).
  static std::optional<std::string> ReadFile(const std::string& path);

  // The catalogue the covers belong to: an opened or saved one's folder; empty = untitled
  // (File New), whose covers then live in a temporary folder until the first save.
  void Attach(const std::string& cataloguePath);
  // After the catalogue was saved to `cataloguePath`: a new name first gets a copy of the
  // covers of the folder in use; then what is staged is applied there (staged images written,
  // removed covers deleted), and that folder becomes the folder in use with nothing staged.
  // False when a cover could not be copied or applied: the staged changes are kept and tried
  // again at the next save. Only regular image files are copied, each no more open than the
  // original and the umask allow; a symbolic link (the folder or a file in it) and a file that
  // is no image are passed over with a line for the user in `notes`.
  bool SaveTo(const std::string& cataloguePath, std::vector<std::string>* notes = nullptr);

  // The covers folder of the catalogue; for an untitled one the staging folder, made at its
  // first cover.
  const std::string& Folder() const { return m_strFolder.empty() ? m_strStage : m_strFolder; }
  bool IsTemporary() const { return m_strFolder.empty() && !m_strStage.empty(); }
  // The staging folder; empty while nothing was staged.
  const std::string& StagingFolder() const { return m_strStage; }
  // Whether changes are staged that the next save applies.
  bool HasStaged() const { return !m_removed.empty(); }
  // The folder that holds the disc's cover as the catalogue now stands: the staging folder for
  // a staged one, none for one removed since the save, else the covers folder.
  std::string FolderHolding(const std::string& mediaId, const std::string& toc) const;

  // Stages the image as the disc's cover, replacing any it had, through a temporary file.
  Result Set(const std::string& mediaId, const std::string& toc, std::string_view bytes);
  // The file stems (FileStem) of every disc that has a cover as the catalogue now stands,
  // from two reads of folders: what asks this of many discs need not look at a file each.
  std::set<std::string> StemsWithCovers() const;
  // The disc's cover file as the catalogue now stands (staged or saved), or empty.
  std::string Find(const std::string& mediaId, const std::string& toc) const;
  // Stages the removal of the disc's cover; false when a staged one could not be removed.
  bool Remove(const std::string& mediaId, const std::string& toc);
  // The bytes of the disc's cover, none when it has none (or it cannot be read).
  std::optional<std::string> Read(const std::string& mediaId, const std::string& toc) const;
  // The undo step of a cover change already made: undoing puts `before` back (none: no
  // cover), redoing `after`. Each writes the folder in use at the time, so a catalogue saved
  // under another name in between is changed where its covers are now.
  std::unique_ptr<IRUNOUndoStep> MakeUndoStep(const std::string& mediaId, const std::string& toc,
                                              std::optional<std::string> before, std::optional<std::string> after);

 private:
  // The staging folder, made when missing; empty on failure.
  std::string StageFolder();
  void DropStage();
  // Writes the staged changes into `target`; false when one could not be written.
  bool ApplyStaged(const std::string& target);

  std::string m_strFolder;          // the catalogue's covers folder; empty: untitled
  std::string m_strStage;           // the staging folder; empty until something is staged
  std::set<std::string> m_removed;  // file stems whose saved cover is removed or replaced
};
