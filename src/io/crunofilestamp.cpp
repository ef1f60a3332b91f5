#include "io/crunofilestamp.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "io/crunoerrors.h"

struct CRUNOStampHasher::State {
  crypto_generichash_state hash;
};

namespace {

constexpr std::size_t kHashBytes = 32;

}  // namespace

CRUNOStampHasher::CRUNOStampHasher() : m_pState(std::make_unique<State>()) {
  // Picks the fastest implementation the processor allows; safe to call again and from
  // several threads.
  [[maybe_unused]] static const bool ready = sodium_init() >= 0;
  crypto_generichash_init(&m_pState->hash, nullptr, 0, kHashBytes);
}

CRUNOStampHasher::~CRUNOStampHasher() = default;

void CRUNOStampHasher::Add(const char* data, std::size_t size) {
  crypto_generichash_update(&m_pState->hash, reinterpret_cast<const unsigned char*>(data), size);
  m_nSize += size;
}

CRUNOFileStamp CRUNOStampHasher::Finish() {
  unsigned char digest[kHashBytes];
  crypto_generichash_final(&m_pState->hash, digest, sizeof digest);
  static constexpr char kHex[] = "0123456789abcdef";
  CRUNOFileStamp stamp;
  stamp.size = m_nSize;
  for (const unsigned char byte : digest) {
    stamp.hash += kHex[byte >> 4];
    stamp.hash += kHex[byte & 15];
  }
  return stamp;
}

CRUNOFileStamp RUNOStampOfFile(int fd, const std::string& path, std::uint64_t size) {
  CRUNOStampHasher hasher;
  std::vector<char> buffer(std::size_t{1} << 20);
  std::uint64_t offset = 0;
  while (offset < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
    const ssize_t n = ::pread(fd, buffer.data(), want, static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      CRUNOFileError::Throw(err, path);
    }
    if (n == 0) CRUNOFileError::Throw(EIO, path);  // the file became shorter while it was read
    hasher.Add(buffer.data(), static_cast<std::size_t>(n));
    offset += static_cast<std::uint64_t>(n);
  }
  return hasher.Finish();
}
