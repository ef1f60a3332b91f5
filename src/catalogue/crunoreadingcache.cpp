/*
 * Keeps derived readings in a binary file in the catalogue's sidecar folder, so that a name read
 * once need not go through the analysers again. In memory each reading sits under a 64-bit hash of
 * its name; the name itself is not kept. Write turns the map into bytes with Store and saves them,
 * Read fetches the bytes and hands them to Load. Both directions take a version text, and a file
 * stored under another version is refused whole. Whatever makes a load fail leaves the map empty,
 * so the cost is only deriving again.
 */
#include "catalogue/crunoreadingcache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "catalogue/crunosidecar.h"
#include "io/crunosafefile.h"

namespace {

// Load compares this byte for byte, so a change to the layout Store writes needs a different text
// here, or old files would be parsed by the new rules.
constexpr std::string_view kMagic = "RUNO readings cache 1\n";
constexpr std::string_view kFileName = "readings.cache";

// Lowest byte first whatever the machine's own order: 0x1234 in 2 bytes is 34 12. Higher bytes are
// dropped, so the value must fit.
void PutNumber(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
}

std::uint64_t GetNumber(const unsigned char* in, int bytes) {
  std::uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= std::uint64_t{in[i]} << (8 * i);
  return value;
}

// FNV-1a, 64 bits: the names' keys and the file's check.
std::uint64_t Fnv(std::string_view bytes, std::uint64_t hash = 14695981039346656037ull) {
  for (const char c : bytes) {
    // Through unsigned char, since a signed one would spread its sign bit over the hash for every
    // byte of non-ASCII UTF-8.
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The folder a catalogue file is in.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

}  // namespace

std::string CRUNOReadingCache::FileFor(const std::string& cataloguePath) {
  return CRUNOSidecar::FolderFor(cataloguePath) + "/" + std::string(kFileName);
}

std::uint64_t CRUNOReadingCache::KeyOf(std::string_view utf8) { return Fnv(utf8); }

// Null means not cached, unlike a pointer to an empty reading. The pointer is into the map and
// dangles once Load or Read clears it.
const std::string* CRUNOReadingCache::Find(std::string_view utf8) const {
  const auto it = m_readings.find(KeyOf(utf8));
  return it == m_readings.end() ? nullptr : &it->second;
}

void CRUNOReadingCache::Put(std::string_view utf8, std::string reading) {
  // A reading longer than its length field holds is derived again the next time instead.
  if (reading.size() > 0xffff) return;
  m_readings.insert_or_assign(KeyOf(utf8), std::move(reading));
}

std::string CRUNOReadingCache::Store(std::string_view version) const {
  std::size_t room = 0;
  // 8 bytes of key and 2 of length before each text: ウタダ, 9 bytes, takes 19. The sum is also
  // stored as the body's length, which Load holds the file to.
  for (const auto& [key, reading] : m_readings) room += 10 + reading.size();
  std::string out;
  out.reserve(kMagic.size() + 4 + version.size() + 16 + room + 8);
  out.append(kMagic);
  PutNumber(out, version.size(), 4);
  out.append(version);
  PutNumber(out, m_readings.size(), 8);
  PutNumber(out, room, 8);
  const std::size_t body = out.size();
  for (const auto& [key, reading] : m_readings) {
    PutNumber(out, key, 8);
    PutNumber(out, reading.size(), 2);
    out.append(reading);
  }
  PutNumber(out, Fnv(std::string_view(out).substr(body)), 8);
  return out;
}

bool CRUNOReadingCache::Load(std::string_view bytes, std::string_view version) {
  m_readings.clear();
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t at = kMagic.size();
  if (bytes.substr(0, kMagic.size()) != kMagic || bytes.size() < at + 4) return false;
  const std::uint64_t versionLength = GetNumber(p + at, 4);
  at += 4;
  if (versionLength > bytes.size() - at || bytes.substr(at, versionLength) != version) return false;
  at += versionLength;
  if (bytes.size() - at < 16) return false;
  const std::uint64_t count = GetNumber(p + at, 8);
  const std::uint64_t length = GetNumber(p + at + 8, 8);
  at += 16;
  // The body and the check fill the rest exactly; each entry takes at least 10 bytes.
  if (bytes.size() - at < 8 || length != bytes.size() - at - 8 || count > length / 10) return false;
  const std::string_view body = bytes.substr(at, length);
  if (Fnv(body) != GetNumber(p + at + length, 8)) return false;
  // The count is at most a tenth of the body's length by now, so a damaged one cannot ask for a
  // huge table.
  m_readings.reserve(count);
  const std::size_t end = at + length;
  for (std::uint64_t i = 0; i < count; ++i) {
    // `at` never passes `end`, so the subtraction cannot wrap.
    if (end - at < 10) return m_readings.clear(), false;
    const std::uint64_t key = GetNumber(p + at, 8);
    const std::size_t size = GetNumber(p + at + 8, 2);
    at += 10;
    if (end - at < size) return m_readings.clear(), false;
    m_readings.insert_or_assign(key, std::string(bytes.substr(at, size)));
    at += size;
  }
  // Bytes left over mean the count and the entries disagree.
  if (at != end) return m_readings.clear(), false;
  return true;
}

bool CRUNOReadingCache::Read(const std::string& cataloguePath, std::string_view version) {
  m_readings.clear();
  // A link is never followed and a FIFO or a device never waited for.
  const int fd = ::open(FileFor(cataloguePath).c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return false;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  // Asked of the open descriptor, not the path, so the file checked is the one read; the size is
  // bounded before memory is taken for it.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > kMaxBytes) return false;
  std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero here means the file shrank after fstat.
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return Load(bytes, version);
}

bool CRUNOReadingCache::Write(const std::string& cataloguePath, std::string_view version, bool mayMakeFolder) const {
  const std::string folder = CRUNOSidecar::FolderFor(cataloguePath);
  if (!IsFolder(folder)) {
    if (!mayMakeFolder || ::access(FolderOf(cataloguePath).c_str(), W_OK) != 0) return false;
    // Another process may make the folder after the check above; that counts as success.
    if (::mkdir(folder.c_str(), 0755) != 0 && (errno != EEXIST || !IsFolder(folder))) return false;
  }
  const std::string bytes = Store(version);
  // Read refuses anything larger, so such a file would be of no use.
  if (bytes.size() > kMaxBytes) return false;
  CRUNOSafeFile::Options options;
  options.replaceLink = true;
  return RUNOWriteFileSafely(FileFor(cataloguePath), bytes, options);
}
