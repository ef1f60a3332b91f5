#include "catalogue/crunocoverstore.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "catalogue/crunosidecar.h"
#include "catalogue/crunoundo.h"
#include "io/crunosafefile.h"

namespace {

// Every value ImageType can return has to be listed, or Set would write files that FindIn and
// Remove never look for. FindIn tries them in this order.
constexpr std::array<const char*, 5> kTypes = {"jpg", "png", "gif", "bmp", "webp"};
constexpr std::size_t kMaxStemId = 64;

bool StartsWith(std::string_view bytes, std::string_view head) {
  return bytes.size() >= head.size() && bytes.substr(0, head.size()) == head;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A folder of covers is read only where it is one itself: a symbolic link in its place
// could lead anywhere (another user's keys), so it holds no covers.
bool IsCoverFolder(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool IsLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A cover file is a regular file itself, never a link to one.
bool IsFile(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Makes only the last level, so callers make the parent first. EEXIST counts as success because
// the folder may appear between the check and mkdir.
bool MakeFolder(const std::string& path) {
  return IsFolder(path) || ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
}

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// FNV-1a over the bytes, 32 bits.
std::uint32_t Hash(std::string_view bytes) {
  std::uint32_t h = 2166136261u;
  for (const char c : bytes) {
    // Without the cast, a signed char from 0x80 up would be sign-extended and change the upper
    // bits too. The result is part of file names, so a different hash would leave stored covers
    // unfound.
    h ^= static_cast<unsigned char>(c);
    h *= 16777619u;
  }
  return h;
}

// Little- and big-endian numbers at `at`; the caller has checked that the bytes are there.
std::uint32_t Byte(std::string_view b, std::size_t at) { return static_cast<unsigned char>(b[at]); }
std::uint32_t Le16(std::string_view b, std::size_t at) { return Byte(b, at) | Byte(b, at + 1) << 8; }
std::uint32_t Le24(std::string_view b, std::size_t at) { return Le16(b, at) | Byte(b, at + 2) << 16; }
std::uint32_t Le32(std::string_view b, std::size_t at) { return Le24(b, at) | Byte(b, at + 3) << 24; }
std::uint32_t Be16(std::string_view b, std::size_t at) { return Byte(b, at) << 8 | Byte(b, at + 1); }
std::uint32_t Be32(std::string_view b, std::size_t at) { return Be16(b, at) << 16 | Be16(b, at + 2); }

using ImageSize = CRUNOCoverStore::ImageSize;

// PNG: the first chunk is IHDR, width and height first in it.
std::optional<ImageSize> PngSize(std::string_view b) {
  if (b.size() < 24 || b.substr(12, 4) != "IHDR") return std::nullopt;
  return ImageSize{Be32(b, 16), Be32(b, 20)};
}

// JPEG: the segments up to the first start of frame (SOF0..SOF15 but DHT, JPG and DAC), whose
// height and width follow its length and sample precision.
std::optional<ImageSize> JpegSize(std::string_view b) {
  std::size_t at = 2;
  while (at + 4 <= b.size()) {
    if (Byte(b, at) != 0xFF) return std::nullopt;
    const std::uint32_t marker = Byte(b, at + 1);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) {  // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return std::nullopt;  // the data came before any frame
    const std::uint32_t length = Be16(b, at + 2);
    if (length < 2) return std::nullopt;
    if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
      if (at + 9 > b.size()) return std::nullopt;
      return ImageSize{Be16(b, at + 7), Be16(b, at + 5)};
    }
    at += 2 + length;
  }
  return std::nullopt;
}

// GIF: the logical screen, grown to every frame's extent (a decoder may size its picture by a
// frame that reaches past the screen).
std::optional<ImageSize> GifSize(std::string_view b) {
  if (b.size() < 13) return std::nullopt;
  ImageSize size{Le16(b, 6), Le16(b, 8)};
  std::size_t at = 13;
  if (Byte(b, 10) & 0x80) at += 3u << ((Byte(b, 10) & 7) + 1);
  // Skips sub-blocks up to their terminator; false when the bytes end first.
  const auto skipBlocks = [&b, &at] {
    while (at < b.size()) {
      const std::size_t length = Byte(b, at);
      ++at;
      if (length == 0) return true;
      at += length;
    }
    return false;
  };
  while (at < b.size()) {
    const std::uint32_t kind = Byte(b, at);
    if (kind == 0x3B) break;  // trailer
    if (kind == 0x21) {       // extension: its label, then sub-blocks
      at += 2;
      if (!skipBlocks()) break;
    } else if (kind == 0x2C) {  // image descriptor
      if (at + 10 > b.size()) break;
      size.width = std::max(size.width, Le16(b, at + 1) + Le16(b, at + 5));
      size.height = std::max(size.height, Le16(b, at + 3) + Le16(b, at + 7));
      const std::uint32_t flags = Byte(b, at + 9);
      at += 10;
      if (flags & 0x80) at += 3u << ((flags & 7) + 1);
      ++at;  // LZW minimum code size
      if (!skipBlocks()) break;
    } else {
      break;  // not a GIF block: the decoder stops here too
    }
  }
  return size;
}

// BMP: an OS/2 core header holds 16-bit sides, the others signed 32-bit ones (a negative
// height is a picture stored top down).
std::optional<ImageSize> BmpSize(std::string_view b) {
  if (b.size() < 26) return std::nullopt;
  const std::uint32_t header = Le32(b, 14);
  if (header == 12) return ImageSize{Le16(b, 18), Le16(b, 20)};
  const auto side = [](std::uint32_t raw) {
    const std::int64_t value = static_cast<std::int32_t>(raw);
    return static_cast<std::uint32_t>(value < 0 ? -value : value);
  };
  return ImageSize{side(Le32(b, 18)), side(Le32(b, 22))};
}

// WebP: the first chunk is a lossy (VP8), lossless (VP8L) or extended (VP8X) one, each
// holding the sides in its own way.
std::optional<ImageSize> WebpSize(std::string_view b) {
  if (b.size() < 30) return std::nullopt;
  const std::string_view chunk = b.substr(12, 4);
  if (chunk == "VP8 " && b.substr(23, 3) == "\x9d\x01\x2a")
    return ImageSize{Le16(b, 26) & 0x3FFF, Le16(b, 28) & 0x3FFF};
  if (chunk == "VP8L" && Byte(b, 20) == 0x2F) {
    const std::uint32_t bits = Le32(b, 21);
    return ImageSize{(bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1};
  }
  if (chunk == "VP8X") return ImageSize{Le24(b, 24) + 1, Le24(b, 27) + 1};
  return std::nullopt;
}

// The bytes of a cover file and its permissions: a regular image file of at most the
// store's limit, opened without following a link and without waiting on a FIFO. False for
// anything else.
bool ReadCover(const std::string& path, std::string& bytes, mode_t* mode = nullptr) {
  if (!IsCoverFolder(FolderOf(path)) || !IsFile(path)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
      static_cast<std::uint64_t>(st.st_size) > CRUNOCoverStore::kMaxBytes)
    return false;
  bytes.assign(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  if (mode) *mode = st.st_mode & 0777;
  return CRUNOCoverStore::ImageType(bytes) != nullptr;
}

// The names in a folder that may be covers (none starts with a dot), whatever they are.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  if (!IsCoverFolder(folder)) return names;
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    names.push_back(name);
  }
  return names;
}

// The names of the regular files of a folder that may be covers.
std::vector<std::string> CoverFiles(const std::string& folder) {
  std::vector<std::string> names = Names(folder);
  std::erase_if(names, [&folder](const std::string& name) { return !IsFile(folder + "/" + name); });
  return names;
}

mode_t Umask() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return mask;
}

// A disc's cover as it was before and after a change.
class CCoverStep final : public IRUNOUndoStep {
 public:
  CCoverStep(CRUNOCoverStore& store, std::string mediaId, std::string toc, std::optional<std::string> before,
             std::optional<std::string> after)
      : m_store(store),
        m_strMediaId(std::move(mediaId)),
        m_strToc(std::move(toc)),
        m_before(std::move(before)),
        m_after(std::move(after)) {}
  void Undo() override { Put(m_before); }
  void Redo() override { Put(m_after); }

 private:
  // A cover that cannot be written back leaves the disc with the one it has.
  void Put(const std::optional<std::string>& bytes) {
    // No bytes stands for a disc without a cover, so that state is restored by removing the file.
    if (bytes)
      (void)m_store.Set(m_strMediaId, m_strToc, *bytes);
    else
      (void)m_store.Remove(m_strMediaId, m_strToc);
  }

  // Held by reference, so the store must outlive the step. Undo and Redo act on the folder the
  // store uses at that moment, which SaveTo may have changed since.
  CRUNOCoverStore& m_store;
  std::string m_strMediaId;
  std::string m_strToc;
  std::optional<std::string> m_before;
  std::optional<std::string> m_after;
};

}  // namespace

CRUNOCoverStore::~CRUNOCoverStore() { DropStage(); }

const char* CRUNOCoverStore::ImageType(std::string_view bytes) {
  if (StartsWith(bytes, "\xFF\xD8\xFF")) return "jpg";
  if (StartsWith(bytes, "\x89PNG\r\n\x1A\n")) return "png";
  if (StartsWith(bytes, "GIF87a") || StartsWith(bytes, "GIF89a")) return "gif";
  if (StartsWith(bytes, "BM") && bytes.size() >= 26) return "bmp";
  // RIFF also holds other formats, so the tag at bytes 8 to 11 decides. The length test comes
  // first because substr throws when its start lies past the end.
  if (bytes.size() >= 12 && StartsWith(bytes, "RIFF") && bytes.substr(8, 4) == "WEBP") return "webp";
  return nullptr;
}

std::optional<CRUNOCoverStore::ImageSize> CRUNOCoverStore::DeclaredSize(std::string_view bytes) {
  const char* type = ImageType(bytes);
  if (!type) return std::nullopt;
  const std::string_view kind = type;
  if (kind == "png") return PngSize(bytes);
  if (kind == "jpg") return JpegSize(bytes);
  if (kind == "gif") return GifSize(bytes);
  if (kind == "bmp") return BmpSize(bytes);
  return WebpSize(bytes);
}

bool CRUNOCoverStore::HasTooManyPixels(std::string_view bytes) {
  const std::optional<ImageSize> size = DeclaredSize(bytes);
  return size && (size->width > kMaxSide || size->height > kMaxSide);
}

std::string CRUNOCoverStore::TooManyPixelsText(std::string_view bytes, const std::string& what) {
  const ImageSize size = DeclaredSize(bytes).value_or(ImageSize{});
  return what + "が大きすぎます (" + std::to_string(size.width) + " × " + std::to_string(size.height) +
         " ピクセル)。カバーにできるのは縦横とも " + std::to_string(kMaxSide) + " ピクセルまでの画像です。";
}

std::string CRUNOCoverStore::FolderFor(const std::string& cataloguePath) {
  return CRUNOSidecar::FolderFor(cataloguePath) + "/covers";
}

std::string CRUNOCoverStore::FileStem(const std::string& mediaId, const std::string& toc) {
  // Letters, digits, '-' and '_' of the media id stay; anything else (a dot, a slash, bytes
  // of another script) becomes '_'. The hash covers the media id as stored too, so ids that
  // read the same once made safe still get files of their own.
  std::string stem;
  // Works byte by byte: "a.b/c" becomes "a_b_c", and a two-byte UTF-8 letter becomes two
  // underscores.
  for (const char c : mediaId) {
    if (stem.size() >= kMaxStemId) break;
    const bool safe =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    stem += safe ? c : '_';
  }
  if (stem.empty()) stem = "disc";
  std::string key = mediaId;
  // The zero byte separates the parts, so "ab" with "c" and "a" with "bc" give different keys.
  key += '\0';
  key += toc;
  char hash[16];
  std::snprintf(hash, sizeof hash, "%08x", static_cast<unsigned>(Hash(key)));
  return stem + "-" + hash;
}

std::vector<std::string> CRUNOCoverStore::FilesIn(const std::string& folder) { return CoverFiles(folder); }

std::optional<std::string> CRUNOCoverStore::ReadFile(const std::string& path) {
  std::string bytes;
  if (!ReadCover(path, bytes)) return std::nullopt;
  return bytes;
}

std::string CRUNOCoverStore::FindIn(const std::string& folder, const std::string& mediaId, const std::string& toc) {
  if (folder.empty() || !IsCoverFolder(folder)) return {};
  const std::string base = folder + "/" + FileStem(mediaId, toc) + ".";
  for (const char* type : kTypes) {
    const std::string path = base + type;
    if (IsFile(path)) return path;
  }
  return {};
}

void CRUNOCoverStore::DropStage() {
  m_removed.clear();
  if (m_strStage.empty()) return;
  for (const std::string& name : CoverFiles(m_strStage)) ::unlink((m_strStage + "/" + name).c_str());
  ::rmdir(m_strStage.c_str());
  m_strStage.clear();
}

void CRUNOCoverStore::Attach(const std::string& cataloguePath) {
  // What was staged and not saved goes: the covers folder stays as the last save left it.
  DropStage();
  m_strFolder = cataloguePath.empty() ? std::string() : FolderFor(cataloguePath);
}

bool CRUNOCoverStore::ApplyStaged(const std::string& target) {
  const std::vector<std::string> staged = CoverFiles(m_strStage);
  if (staged.empty() && m_removed.empty()) return true;
  if (IsLink(target)) return false;
  bool applied = true;
  // Removals first: a disc removed and then set again has its new cover staged.
  for (const std::string& stem : m_removed)
    for (const char* type : kTypes)
      if (::unlink((target + "/" + stem + "." + type).c_str()) != 0 && errno != ENOENT) applied = false;
  if (!staged.empty()) {
    const std::size_t slash = target.rfind('/');
    if ((slash != std::string::npos && slash > 0 && !MakeFolder(target.substr(0, slash))) || !MakeFolder(target))
      return false;
  }
  const mode_t mask = Umask();
  for (const std::string& name : staged) {
    std::string bytes;
    if (!ReadCover(m_strStage + "/" + name, bytes)) {
      applied = false;
      continue;
    }
    CRUNOSafeFile::Options options;
    options.mode = static_cast<int>(0666 & ~mask);
    options.replaceLink = true;  // a link in the folder is replaced, never written through
    if (!RUNOWriteFileSafely(target + "/" + name, bytes, options)) {
      applied = false;
      continue;
    }
    // A saved cover of another kind goes once the new one is in place.
    const std::size_t dot = name.rfind('.');
    const std::string base = target + "/" + name.substr(0, dot) + ".";
    for (const char* other : kTypes)
      if (name.substr(dot + 1) != other) ::unlink((base + other).c_str());
  }
  return applied;
}

bool CRUNOCoverStore::SaveTo(const std::string& cataloguePath, std::vector<std::string>* notes) {
  const std::string target = FolderFor(cataloguePath);
  const auto note = [notes](const std::string& text) {
    if (notes) notes->push_back(text);
  };
  bool copied = true;
  std::vector<std::string> names;
  if (target == m_strFolder)
    ;  // the same catalogue: only what is staged changes its folder
  else if (!m_strFolder.empty() && IsLink(m_strFolder))
    note(m_strFolder + " はシンボリックリンクなので、カバーを複製しませんでした。");
  else if (!m_strFolder.empty())
    names = Names(m_strFolder);
  // Saved covers removed or replaced since are not copied: the staged state follows.
  std::erase_if(names,
                [this](const std::string& name) { return m_removed.count(name.substr(0, name.rfind('.'))) != 0; });
  if (!names.empty() || HasStaged()) {
    // The folder's covers are written only into a folder that is one itself.
    if (IsLink(target)) {
      note(target + " はシンボリックリンクなので、カバーを書き込みませんでした。");
      return false;
    }
  }
  if (!names.empty()) {
    if (!MakeFolder(CRUNOSidecar::FolderFor(cataloguePath)) || !MakeFolder(target)) return false;
    const mode_t mask = Umask();
    for (const std::string& name : names) {
      const std::string from = m_strFolder + "/" + name;
      if (IsLink(from)) {
        note(from + " はシンボリックリンクなので複製しませんでした。");
        continue;
      }
      if (!IsFile(from)) continue;
      std::string bytes;
      mode_t mode = 0;
      if (!ReadCover(from, bytes, &mode)) {
        // Not an image of ours (or not readable): it is no cover, and stays behind.
        note(from + " は画像ではないので複製しませんでした。");
        continue;
      }
      // The copy is no more open than the original, nor than the user's umask allows.
      CRUNOSafeFile::Options options;
      options.mode = static_cast<int>(mode & 0666 & ~mask);
      options.replaceLink = true;
      copied = RUNOWriteFileSafely(target + "/" + name, bytes, options) && copied;
    }
  }
  // Staged covers that did not all reach the catalogue stay staged, so none is lost.
  if (!copied || !ApplyStaged(target)) return false;
  DropStage();
  m_strFolder = target;
  return true;
}

std::string CRUNOCoverStore::StageFolder() {
  if (!m_strStage.empty() && IsCoverFolder(m_strStage)) return m_strStage;
  const char* base = std::getenv("XDG_RUNTIME_DIR");
  if (!base || !*base || !IsFolder(base)) base = std::getenv("TMPDIR");
  if (!base || !*base || !IsFolder(base)) base = "/tmp";
  // mkdtemp makes the folder for this user alone.
  std::string pattern = std::string(base) + "/runo-covers-XXXXXX";
  if (!::mkdtemp(pattern.data())) return {};
  m_strStage = pattern;
  return m_strStage;
}

CRUNOCoverStore::Result CRUNOCoverStore::Set(const std::string& mediaId, const std::string& toc,
                                             std::string_view bytes) {
  if (bytes.size() > kMaxBytes) return Result::tooLarge;
  const char* type = ImageType(bytes);
  if (!type) return Result::notImage;
  // Refused on what the header declares, before anything decodes the picture.
  if (HasTooManyPixels(bytes)) return Result::tooManyPixels;
  const std::string folder = StageFolder();
  if (folder.empty()) return Result::failed;
  const std::string stem = FileStem(mediaId, toc);
  const std::string base = folder + "/" + stem + ".";
  CRUNOSafeFile::Options options;
  options.replaceLink = true;  // a link in the folder is replaced, never written through
  if (!RUNOWriteFileSafely(base + type, bytes, options)) return Result::failed;
  // A cover of another kind staged before goes once the new one is in place.
  for (const char* other : kTypes)
    if (std::string_view(other) != type) ::unlink((base + other).c_str());
  // The saved cover, of whatever kind, is replaced: the save removes it before the new one
  // goes in.
  m_removed.insert(stem);
  return Result::ok;
}

std::string CRUNOCoverStore::FolderHolding(const std::string& mediaId, const std::string& toc) const {
  if (!FindIn(m_strStage, mediaId, toc).empty()) return m_strStage;
  if (m_removed.count(FileStem(mediaId, toc))) return {};
  return m_strFolder;
}

std::set<std::string> CRUNOCoverStore::StemsWithCovers() const {
  std::set<std::string> stems;
  const auto add = [&stems](const std::string& folder, bool skipRemoved, const std::set<std::string>& removed) {
    if (folder.empty() || !IsCoverFolder(folder)) return;
    for (const std::string& name : CoverFiles(folder)) {
      const std::size_t dot = name.rfind('.');
      if (dot == std::string::npos || dot == 0) continue;
      const std::string_view type = std::string_view(name).substr(dot + 1);
      if (std::find(kTypes.begin(), kTypes.end(), type) == kTypes.end()) continue;
      std::string stem = name.substr(0, dot);
      if (skipRemoved && removed.count(stem)) continue;
      stems.insert(std::move(stem));
    }
  };
  // A saved cover counts unless it was removed or replaced since; a staged one always counts.
  add(m_strFolder, true, m_removed);
  add(m_strStage, false, m_removed);
  return stems;
}

std::string CRUNOCoverStore::Find(const std::string& mediaId, const std::string& toc) const {
  const std::string folder = FolderHolding(mediaId, toc);
  return folder.empty() ? std::string() : FindIn(folder, mediaId, toc);
}

bool CRUNOCoverStore::Remove(const std::string& mediaId, const std::string& toc) {
  const std::string stem = FileStem(mediaId, toc);
  bool removed = true;
  if (!m_strStage.empty()) {
    const std::string base = m_strStage + "/" + stem + ".";
    for (const char* type : kTypes)
      if (::unlink((base + type).c_str()) != 0 && errno != ENOENT) removed = false;
  }
  // The saved cover goes with the next save.
  if (removed && !m_strFolder.empty()) m_removed.insert(stem);
  return removed;
}

// Gives nothing both when the disc has no cover and when its file cannot be read.
std::optional<std::string> CRUNOCoverStore::Read(const std::string& mediaId, const std::string& toc) const {
  const std::string path = Find(mediaId, toc);
  if (path.empty()) return std::nullopt;
  return ReadFile(path);
}

std::unique_ptr<IRUNOUndoStep> CRUNOCoverStore::MakeUndoStep(const std::string& mediaId, const std::string& toc,
                                                             std::optional<std::string> before,
                                                             std::optional<std::string> after) {
  return std::make_unique<CCoverStep>(*this, mediaId, toc, std::move(before), std::move(after));
}
