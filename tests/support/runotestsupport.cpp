#include "runotestsupport.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "catalogue/crunoartist.h"
#include "io/crunocodec.h"

CTempDir::CTempDir() {
  // An unset and an empty TMPDIR both fall back to /tmp.
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/runo-test-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  // mkdtemp replaces the six X characters in place, so it needs a writable, null-terminated
  // buffer.
  name.push_back('\0');
  if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a temporary folder");
  m_strPath = name.data();
}

CTempDir::~CTempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(m_strPath, ec);
}

CTestHome::CTestHome() {
  Set("HOME", m_dir.Path());
  for (const char* name : {"config", "cache", "data", "runtime"}) std::filesystem::create_directory(m_dir.File(name));
  // The runtime folder must belong to the user alone, or Qt refuses it.
  std::filesystem::permissions(m_dir.File("runtime"), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  Set("XDG_CONFIG_HOME", m_dir.File("config"));
  Set("XDG_CACHE_HOME", m_dir.File("cache"));
  Set("XDG_DATA_HOME", m_dir.File("data"));
  Set("XDG_RUNTIME_DIR", m_dir.File("runtime"));
}

// This body runs before m_dir is destroyed, so the variables stop pointing into the folder before
// it is removed.
CTestHome::~CTestHome() {
  // Restored in the reverse order, so a name set twice gets its first value back.
  for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
    // A variable that was unset is removed again rather than set to an empty string, since
    // programs can tell the two apart.
    if (it->second)
      ::setenv(it->first.c_str(), it->second->c_str(), 1);
    else
      ::unsetenv(it->first.c_str());
  }
}

void CTestHome::Set(const char* name, const std::string& value) {
  const char* old = std::getenv(name);
  // The old value is copied before setenv, which may invalidate the pointer getenv returned.
  m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
  ::setenv(name, value.c_str(), 1);
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteFileBytes(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

namespace {

// A PNG chunk: length, type, data and the CRC over type and data.
void AppendChunk(std::string& png, const char* type, const std::string& data) {
  const auto be32 = [&png](std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) png += static_cast<char>((v >> shift) & 0xFF);
  };
  be32(static_cast<std::uint32_t>(data.size()));
  const std::string body = type + data;
  png += body;
  be32(static_cast<std::uint32_t>(
      ::crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()))));
}

}  // namespace

std::string WritePixelBombPng(std::uint32_t width, std::uint32_t height) {
  std::string header;
  for (const std::uint32_t v : {width, height})
    for (int shift = 24; shift >= 0; shift -= 8) header += static_cast<char>((v >> shift) & 0xFF);
  header += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, deflate, no filter, no interlace
  // Every row is its filter byte (none) and black pixels: the data is zeros alone. Each piece
  // of zeros is compressed after a full flush, which leaves the compressor as it was, so one
  // piece's bytes stand for every piece and the file is made without compressing gigabytes.
  const std::uint64_t total = std::uint64_t{height} * (1 + std::uint64_t{width} * 3);
  constexpr std::size_t kPiece = 4u << 20;
  const std::string zeros(kPiece, '\0');
  z_stream z{};
  if (::deflateInit(&z, Z_BEST_COMPRESSION) != Z_OK) throw std::runtime_error("deflateInit");
  const auto feed = [&z, &zeros](std::size_t bytes, int flush) {
    std::string out;
    char buffer[1 << 16];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(zeros.data()));
    z.avail_in = static_cast<uInt>(bytes);
    do {
      z.next_out = reinterpret_cast<Bytef*>(buffer);
      z.avail_out = sizeof buffer;
      ::deflate(&z, flush);
      out.append(buffer, sizeof buffer - z.avail_out);
    } while (z.avail_out == 0 || z.avail_in > 0);
    return out;
  };
  std::string data;
  std::uint64_t left = total;
  if (left > kPiece) {
    data = feed(kPiece, Z_FULL_FLUSH);  // with the stream's header
    left -= kPiece;
  }
  if (left > kPiece) {
    const std::string piece = feed(kPiece, Z_FULL_FLUSH);
    left -= kPiece;
    if (left > kPiece && feed(kPiece, Z_FULL_FLUSH) != piece) throw std::runtime_error("pieces differ");
    data += piece;
    for (; left > kPiece; left -= kPiece) data += piece;
  }
  std::string last = feed(static_cast<std::size_t>(left), Z_FINISH);
  ::deflateEnd(&z);
  // The checksum zlib wrote counts only the zeros it saw; that of all of them (Adler-32 of
  // zeros: the sum 1, the sum of sums the count) replaces it.
  last.resize(last.size() - 4);
  const std::uint32_t adler = static_cast<std::uint32_t>(total % 65521u) << 16 | 1u;
  for (int shift = 24; shift >= 0; shift -= 8) last += static_cast<char>((adler >> shift) & 0xFF);
  data += last;
  std::string png("\x89PNG\r\n\x1A\n", 8);
  AppendChunk(png, "IHDR", header);
  AppendChunk(png, "IDAT", data);
  AppendChunk(png, "IEND", {});
  return png;
}

std::string FromHex(std::string_view hex) {
  std::string out;
  // Holds the high digit of a pair until the low one arrives; -1 means none is waiting. For "43",
  // 4 is kept, then 4 * 16 + 3 = 67 is stored, the letter C. Skipped characters leave it alone, so
  // "4 3" gives the same byte, and an unpaired last digit is dropped.
  int nibble = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9')
      v = c - '0';
    else if (c >= 'a' && c <= 'f')
      v = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      v = c - 'A' + 10;
    else
      continue;
    if (nibble < 0) {
      nibble = v;
    } else {
      out.push_back(static_cast<char>(nibble * 16 + v));
      nibble = -1;
    }
  }
  return out;
}

int RunCommand(const std::string& command, std::string* out) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return -1;
  char buf[4096];
  std::size_t n;
  // The pipe is read to its end even without out, so a command with much output does not block on
  // a full pipe or fail writing to a closed one.
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0)
    if (out) out->append(buf, n);
  const int status = ::pclose(pipe);
  // A command ended by a signal has no exit status and gives -1, the same as a failed popen.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

CRUNOArtist* AddArtistUtf8(CRUNOArtist& parent, std::string_view utf8Name) {
  auto artist = std::make_unique<CRUNOArtist>(&parent);
  artist->SetName(RUNOCodec::Utf8ToCp932(utf8Name));
  CRUNOArtist* raw = artist.get();
  parent.AddSubArtist(std::move(artist));
  return raw;
}

int RunWithFileSizeLimit(std::size_t bytes, const std::function<int()>& body) {
  const pid_t child = ::fork();
  if (child < 0) return -1;
  // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the child.
  // The child leaves through _exit, so it neither runs exit handlers nor flushes stdio buffers
  // inherited from the parent.
  if (child == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit = {bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    // Stays 2 when body throws, so an exception is reported as a failure and does not unwind into
    // the caller's code in the child.
    int status = 2;
    try {
      status = body();
    } catch (...) {
    }
    ::_exit(status);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  // An exit status keeps the low eight bits, so body should return 0 to 255; 256 would arrive as
  // 0.
  return WEXITSTATUS(status);
}
