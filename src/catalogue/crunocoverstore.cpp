/*
 * Keeps disc covers as image files in one folder, each named from the disc's media id and toc with
 * the image type as extension. That folder is "covers" inside the catalogue's sidecar folder or,
 * while no catalogue path is set, a temporary one made at the first Set. Attach switches folders,
 * SaveTo copies the covers across before switching, and Set, Find, Read and Remove work on the
 * current folder. An empty m_strFolder means nothing is stored yet; m_bTemporary marks a folder
 * that is deleted when the store leaves it.
 */
#include "catalogue/crunocoverstore.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

bool IsFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Makes only the last level, so callers make the parent first. EEXIST counts as success because
// the folder may appear between the check and mkdir.
bool MakeFolder(const std::string& path) {
  return IsFolder(path) || ::mkdir(path.c_str(), 0755) == 0 || errno == EEXIST;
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

bool ReadWhole(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

// The names of the regular files of a folder that may be covers (none starts with a dot).
std::vector<std::string> CoverFiles(const std::string& folder) {
  std::vector<std::string> names;
  struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
  };
  const std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
  // A folder that is missing or cannot be opened gives the same empty list as one without covers.
  if (!dir) return names;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string name = entry->d_name;
    if (name.empty() || name[0] == '.') continue;
    if (IsFile(folder + "/" + name)) names.push_back(name);
  }
  return names;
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

CRUNOCoverStore::~CRUNOCoverStore() { DropTemporary(); }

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
  if (!ReadWhole(path, bytes)) return std::nullopt;
  return bytes;
}

std::string CRUNOCoverStore::FindIn(const std::string& folder, const std::string& mediaId, const std::string& toc) {
  if (folder.empty()) return {};
  const std::string base = folder + "/" + FileStem(mediaId, toc) + ".";
  for (const char* type : kTypes) {
    const std::string path = base + type;
    if (IsFile(path)) return path;
  }
  return {};
}

// The flag protects a catalogue's own folder from deletion. Files go first, since rmdir removes
// only an empty folder.
void CRUNOCoverStore::DropTemporary() {
  if (!m_bTemporary) return;
  for (const std::string& name : CoverFiles(m_strFolder)) ::unlink((m_strFolder + "/" + name).c_str());
  ::rmdir(m_strFolder.c_str());
  m_bTemporary = false;
  m_strFolder.clear();
}

void CRUNOCoverStore::Attach(const std::string& cataloguePath) {
  // Has to run before the assignment: it deletes the covers in m_strFolder, which would otherwise
  // already name the catalogue's folder. Temporary covers not yet passed through SaveTo are lost
  // here.
  DropTemporary();
  m_strFolder = cataloguePath.empty() ? std::string() : FolderFor(cataloguePath);
}

bool CRUNOCoverStore::SaveTo(const std::string& cataloguePath) {
  const std::string target = FolderFor(cataloguePath);
  if (target == m_strFolder) return true;
  bool copied = true;
  const std::vector<std::string> names = m_strFolder.empty() ? std::vector<std::string>() : CoverFiles(m_strFolder);
  // With no covers to copy, no folder is created on disk.
  if (!names.empty()) {
    if (!MakeFolder(CRUNOSidecar::FolderFor(cataloguePath)) || !MakeFolder(target)) return false;
    for (const std::string& name : names) {
      std::string bytes;
      // The earlier result stands last, so after one failure the remaining covers are still
      // copied.
      copied = ReadWhole(m_strFolder + "/" + name, bytes) && RUNOWriteFileSafely(target + "/" + name, bytes) && copied;
    }
  }
  // A temporary folder whose covers did not all reach the catalogue stays in use, so none is lost.
  if (!copied) return false;
  // Does nothing when the covers came from another catalogue's folder, which keeps its files.
  DropTemporary();
  m_strFolder = target;
  return true;
}

std::string CRUNOCoverStore::WritableFolder() {
  if (m_strFolder.empty()) {
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    if (!base || !*base || !IsFolder(base)) base = std::getenv("TMPDIR");
    if (!base || !*base || !IsFolder(base)) base = "/tmp";
    std::string pattern = std::string(base) + "/runo-covers-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real folder name.
    if (!::mkdtemp(pattern.data())) return {};
    m_strFolder = pattern;
    m_bTemporary = true;
    return m_strFolder;
  }
  if (IsFolder(m_strFolder)) return m_strFolder;
  // The covers folder sits in the sidecar folder, which may not be there yet.
  const std::size_t slash = m_strFolder.rfind('/');
  if (slash != std::string::npos && slash > 0 && !MakeFolder(m_strFolder.substr(0, slash))) return {};
  return MakeFolder(m_strFolder) ? m_strFolder : std::string();
}

CRUNOCoverStore::Result CRUNOCoverStore::Set(const std::string& mediaId, const std::string& toc,
                                             std::string_view bytes) {
  // Size and type are checked before WritableFolder, so a rejected image creates no folder.
  if (bytes.size() > kMaxBytes) return Result::tooLarge;
  const char* type = ImageType(bytes);
  if (!type) return Result::notImage;
  const std::string folder = WritableFolder();
  if (folder.empty()) return Result::failed;
  const std::string base = folder + "/" + FileStem(mediaId, toc) + ".";
  // Writing comes before the unlinking below, so a failed write leaves a cover of another type
  // untouched.
  if (!RUNOWriteFileSafely(base + type, bytes)) return Result::failed;
  // A cover of another kind the disc had before goes once the new one is in place.
  for (const char* other : kTypes)
    if (std::string_view(other) != type) ::unlink((base + other).c_str());
  return Result::ok;
}

std::string CRUNOCoverStore::Find(const std::string& mediaId, const std::string& toc) const {
  return FindIn(m_strFolder, mediaId, toc);
}

bool CRUNOCoverStore::Remove(const std::string& mediaId, const std::string& toc) {
  if (m_strFolder.empty()) return true;
  bool removed = true;
  const std::string base = m_strFolder + "/" + FileStem(mediaId, toc) + ".";
  // Tries every type, and a file that is not there counts as removed; only other errors give
  // false.
  for (const char* type : kTypes)
    if (::unlink((base + type).c_str()) != 0 && errno != ENOENT) removed = false;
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
