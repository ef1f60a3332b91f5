#include "catalogue/crunosidecar.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <nlohmann/json.hpp>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodisc.h"
#include "io/crunocodec.h"
#include "io/crunoerrors.h"
#include "io/crunoreadfile.h"
#include "io/crunosafefile.h"

using nlohmann::json;

namespace {

constexpr const char* kFileName = "discs.json";
constexpr const char* kPendingName = "discs.json.new";
// No text of a disc's facts is longer; a longer one makes the disc's entry void.
constexpr std::size_t kMaxText = std::size_t{64} << 10;

// Record texts are CP932; JSON holds UTF-8.
std::string ToUtf8(const std::string& cp932) { return RUNOCodec::Cp932ToUtf8(cp932); }

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

enum class Bytes { absent, unreadable, read };

// The whole of a sidecar file. Only a regular file is read, never waiting for a FIFO or a
// device, and none larger than the cap.
Bytes ReadBytes(const std::string& path, std::string& bytes) {
  struct stat before;
  if (::stat(path.c_str(), &before) != 0) return errno == ENOENT ? Bytes::absent : Bytes::unreadable;
  if (!S_ISREG(before.st_mode)) return Bytes::unreadable;  // not even opened: a device may act on that
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? Bytes::absent : Bytes::unreadable;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > CRUNOSidecar::kMaxBytes)
    return Bytes::unreadable;
  bytes.assign(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Bytes::unreadable;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return Bytes::read;
}

// What a sidecar's bytes hold.
struct CParsed {
  CRUNOFileStamp catalogue;  // empty: none recorded
  std::map<CRUNOSidecar::Key, CRUNOSidecar::Entry> entries;
};

// Reads a sidecar's JSON as it is parsed, keeping only what a sidecar has: the catalogue's
// stamp and the discs' texts. Nothing else is built, so a sidecar costs its bytes, a
// bounded parser state and the entries kept; nesting beyond kMaxDepth ends the parse.
class CSidecarSax final : public json::json_sax_t {
 public:
  CSidecarSax(CParsed& out, const std::set<CRUNOSidecar::Key>* keep) : m_out(out), m_pKeep(keep) {}

  bool Complete() const { return m_bDiscs && m_frames.empty(); }

  bool null() override { return Value(); }
  bool boolean(bool) override { return Value(); }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t value) override {
    if (In(Role::catalogue) && m_frames.back().key == "size") m_stamp.size = value;
    return Value();
  }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t& value) override {
    if (In(Role::catalogue) && m_frames.back().key == "hash") m_stamp.hash = value;
    if (In(Role::disc)) {
      const std::string& key = m_frames.back().key;
      std::string* field = key == "mediaId"     ? &m_mediaId
                           : key == "toc"       ? &m_toc
                           : key == "releaseId" ? &m_entry.releaseId
                           : key == "barcode"   ? &m_entry.barcode
                           : key == "source"    ? &m_entry.source
                           : key == "country"   ? &m_entry.country
                                                : nullptr;
      if (field) {
        if (value.size() > kMaxText) m_bVoid = true;
        *field = std::move(value);
      }
    }
    return Value();
  }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override {
    Role role = Role::other;
    if (m_frames.empty())
      role = Role::root;
    else if (In(Role::root) && m_frames.back().key == "catalogue")
      role = Role::catalogue;
    else if (In(Role::discs))
      role = Role::disc;
    if (role == Role::disc) {
      m_mediaId.clear();
      m_toc.clear();
      m_entry = {};
      m_bVoid = false;
    }
    return Push(role);
  }
  bool key(string_t& value) override {
    // Keys matter only where the sidecar's own fields are; elsewhere they are not kept.
    if (m_frames.back().role != Role::other) m_frames.back().key = std::move(value);
    return true;
  }
  bool end_object() override {
    const Role role = m_frames.back().role;
    m_frames.pop_back();
    if (role == Role::disc) KeepDisc();
    if (role == Role::catalogue && !m_stamp.hash.empty()) m_out.catalogue = m_stamp;
    return true;
  }
  bool start_array(std::size_t) override {
    if (m_frames.empty()) return false;  // a sidecar is an object
    const bool discs = In(Role::root) && m_frames.back().key == "discs";
    if (discs) m_bDiscs = true;
    return Push(discs ? Role::discs : Role::other);
  }
  bool end_array() override {
    m_frames.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Role { root, catalogue, discs, disc, other };
  struct Frame {
    Role role;
    std::string key;  // the last key of an object
  };

  bool In(Role role) const { return !m_frames.empty() && m_frames.back().role == role; }
  // A plain value: at the top it is no sidecar; "discs" must be an array.
  bool Value() {
    if (m_frames.empty()) return false;
    if (In(Role::root) && m_frames.back().key == "discs") return false;
    return true;
  }
  bool Push(Role role) {
    if (m_frames.size() >= static_cast<std::size_t>(CRUNOSidecar::kMaxDepth)) return false;
    if (role == Role::other && In(Role::root) && m_frames.back().key == "discs") return false;
    m_frames.push_back({role, {}});
    return true;
  }
  void KeepDisc() {
    if (m_bVoid) return;
    if (m_entry.IsEmpty()) return;
    CRUNOSidecar::Key key{RUNOCodec::Utf8ToCp932(m_mediaId), RUNOCodec::Utf8ToCp932(m_toc)};
    if (key.first.empty() && key.second.empty()) return;
    if (m_pKeep && !m_pKeep->count(key)) return;
    m_out.entries[std::move(key)] = std::move(m_entry);
  }

  CParsed& m_out;
  const std::set<CRUNOSidecar::Key>* m_pKeep;
  std::vector<Frame> m_frames;
  bool m_bDiscs = false;
  CRUNOFileStamp m_stamp;
  std::string m_mediaId;
  std::string m_toc;
  CRUNOSidecar::Entry m_entry;
  bool m_bVoid = false;
};

// Whether every token of the JSON text is short: no string longer than kMaxToken bytes as
// written, no number or word longer than 64. The parser builds each token whole (twice over:
// the value and the text it read), so a sidecar of one endless token would cost several
// times its size.
bool TokensAreShort(const std::string& bytes) {
  constexpr std::size_t kMaxToken = 4 * kMaxText;
  constexpr std::size_t kMaxWord = 64;
  bool inString = false;
  bool escaped = false;
  std::size_t run = 0;
  for (const char c : bytes) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
        run = 0;
        continue;
      }
      if (++run > kMaxToken) return false;
    } else if (c == '"') {
      inString = true;
      run = 0;
    } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == ',' || c == ':' || c == ' ' || c == '\n' ||
               c == '\r' || c == '\t') {
      run = 0;
    } else if (++run > kMaxWord) {
      return false;
    }
  }
  return true;
}

bool Parse(const std::string& bytes, const std::set<CRUNOSidecar::Key>* keep, CParsed& out) {
  if (!TokensAreShort(bytes)) return false;
  CSidecarSax sax(out, keep);
  return json::sax_parse(bytes, &sax) && sax.Complete();
}

// An exclusive lock on the sidecar folder while a save or a read settles its files, so a
// read never throws away the pending sidecar of a save still under way. Where folders cannot
// be locked, nothing is waited for.
class CFolderLock final {
 public:
  explicit CFolderLock(const std::string& folder) : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (m_fd >= 0) {
      while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  CFolderLock(const CFolderLock&) = delete;
  CFolderLock& operator=(const CFolderLock&) = delete;
  ~CFolderLock() {
    if (m_fd >= 0) ::close(m_fd);
  }

 private:
  int m_fd;
};

void CollectKeys(const CRUNOArtist& artist, std::set<CRUNOSidecar::Key>& keys) {
  for (const CRUNODisc* disc : artist.Discs()) keys.emplace(disc->GetMediaId(), disc->GetToc());
  for (const CRUNOArtist* child : artist.SubArtists()) CollectKeys(*child, keys);
}

}  // namespace

std::string CRUNOSidecar::FolderFor(const std::string& cataloguePath) {
  constexpr std::string_view kExtension = ".runo";
  std::string_view path = cataloguePath;
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (name.size() > kExtension.size() && name.substr(name.size() - kExtension.size()) == kExtension)
    return cataloguePath + ".d";
  return cataloguePath + ".runo.d";
}

std::string CRUNOSidecar::FileFor(const std::string& cataloguePath) {
  return FolderFor(cataloguePath) + "/" + kFileName;
}

std::string CRUNOSidecar::PendingFor(const std::string& cataloguePath) {
  return FolderFor(cataloguePath) + "/" + kPendingName;
}

std::set<CRUNOSidecar::Key> CRUNOSidecar::KeysOf(const CRUNOArtist& root) {
  std::set<Key> keys;
  CollectKeys(root, keys);
  return keys;
}

void CRUNOSidecar::Set(const std::string& mediaId, const std::string& toc, const Entry& entry) {
  const Key key{mediaId, toc};
  if (entry.IsEmpty())
    m_entries.erase(key);
  else
    m_entries[key] = entry;
}

const CRUNOSidecar::Entry* CRUNOSidecar::Find(const std::string& mediaId, const std::string& toc) const {
  const auto it = m_entries.find(Key{mediaId, toc});
  return it == m_entries.end() ? nullptr : &it->second;
}

std::string CRUNOSidecar::Store(const CRUNOFileStamp* catalogue) const {
  json discs = json::array();
  for (const auto& [key, entry] : m_entries) {
    json disc = json::object();
    disc["mediaId"] = ToUtf8(key.first);
    disc["toc"] = ToUtf8(key.second);
    if (!entry.releaseId.empty()) disc["releaseId"] = entry.releaseId;
    if (!entry.barcode.empty()) disc["barcode"] = entry.barcode;
    if (!entry.source.empty()) disc["source"] = entry.source;
    if (!entry.country.empty()) disc["country"] = entry.country;
    discs.push_back(std::move(disc));
  }
  json root = json::object();
  root["version"] = 1;
  if (catalogue) root["catalogue"] = {{"size", catalogue->size}, {"hash", catalogue->hash}};
  root["discs"] = std::move(discs);
  // Texts that are not valid UTF-8 are replaced rather than thrown over.
  return root.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

bool CRUNOSidecar::Load(const std::string& bytes) {
  CParsed parsed;
  if (!Parse(bytes, nullptr, parsed)) return false;
  m_entries = std::move(parsed.entries);
  return true;
}

CRUNOSidecar::Found CRUNOSidecar::Read(const std::string& cataloguePath, const CRUNOFileStamp& catalogue,
                                       const std::set<Key>* keep) {
  m_entries.clear();
  const std::string folder = FolderFor(cataloguePath);
  if (!IsFolder(folder)) return Found::none;
  const CFolderLock lock(folder);
  std::string bytes;
  // A pending sidecar is the new half of a save that was cut short: of the catalogue as it
  // is, the save got as far as the catalogue and is completed here; otherwise it never did,
  // and the old sidecar stands.
  const std::string pending = PendingFor(cataloguePath);
  if (ReadBytes(pending, bytes) == Bytes::read) {
    CParsed parsed;
    if (Parse(bytes, keep, parsed) && !parsed.catalogue.Empty() && parsed.catalogue == catalogue) {
      try {
        RUNORenameDurably(pending, FileFor(cataloguePath));
      } catch (const CRUNOFileError&) {
        // A folder we may not write: the pending sidecar is used where it is.
      }
      m_entries = std::move(parsed.entries);
      return Found::matching;
    }
    ::unlink(pending.c_str());
  }
  bytes.clear();
  switch (ReadBytes(FileFor(cataloguePath), bytes)) {
    case Bytes::absent:
      return Found::none;
    case Bytes::unreadable:
      return Found::unreadable;
    case Bytes::read:
      break;
  }
  CParsed parsed;
  if (!Parse(bytes, keep, parsed)) return Found::unreadable;
  if (!parsed.catalogue.Empty() && parsed.catalogue != catalogue) return Found::other;
  m_entries = std::move(parsed.entries);
  return parsed.catalogue.Empty() ? Found::unstamped : Found::matching;
}

void CRUNOSidecar::SaveWith(const CRUNOArtist& root, const std::string& cataloguePath) const {
  const std::string folder = FolderFor(cataloguePath);
  const bool folderThere = IsFolder(folder);
  if (m_entries.empty() && !folderThere) {
    RUNOCatalogueFile::Write(root, cataloguePath);
    return;
  }
  const std::string file = FileFor(cataloguePath);
  const std::string pending = PendingFor(cataloguePath);
  std::unique_ptr<CFolderLock> lock;
  bool pendingWritten = false;
  try {
    RUNOCatalogueFile::Write(root, cataloguePath, [&](const CRUNOFileStamp& stamp) {
      if (!folderThere && ::mkdir(folder.c_str(), 0755) != 0) {
        const int err = errno;
        if (err != EEXIST || !IsFolder(folder)) CRUNOFileError::Throw(err == EEXIST ? ENOTDIR : err, file);
      }
      lock = std::make_unique<CFolderLock>(folder);
      // The new sidecar keeps the permissions of the one it replaces.
      CRUNOSafeFile::Options options;
      struct stat st;
      if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) options.mode = static_cast<int>(st.st_mode & 07777);
      try {
        CRUNOSafeFile out(pending, options);
        out.Write(Store(&stamp));
        out.Commit();
      } catch (const CRUNOFileError& e) {
        // Named as the sidecar the user knows, not by its pending name.
        throw CRUNOFileError(e.GetCause(), e.GetOsError(), file);
      }
      pendingWritten = true;
    });
  } catch (...) {
    // The catalogue did not replace the old one: the old pair stands, and the pending
    // sidecar would be thrown away by the next read anyway.
    if (pendingWritten) ::unlink(pending.c_str());
    throw;
  }
  try {
    RUNORenameDurably(pending, file);
  } catch (const CRUNOFileError& e) {
    throw CRUNOFileError(e.GetCause(), e.GetOsError(), file);
  }
}

bool CRUNOSidecar::Write(const std::string& cataloguePath) const {
  const std::string folder = FolderFor(cataloguePath);
  if (!IsFolder(folder) && ::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  try {
    CRUNOReadFile catalogue(cataloguePath);
    const CRUNOFileStamp stamp = RUNOStampOfFile(catalogue.Descriptor(), cataloguePath, catalogue.Size());
    return RUNOWriteFileSafely(FileFor(cataloguePath), Store(&stamp));
  } catch (const CRUNOFileError&) {
    return false;
  }
}
