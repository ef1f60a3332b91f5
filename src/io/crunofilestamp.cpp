/*
 * Turns bytes into a size and a text hash, in a current form and an older one. In the current form
 * each chunk is reduced to four lane words, which go into one BLAKE2b state in file order. A
 * chunk's words depend on its own bytes alone, so threads may work on chunks in any order while
 * the folding stays sequential. Streamed bytes and chunks hashed by threads meet in the same
 * folding step, so both routes give the same stamp. The older form feeds the bytes straight to
 * BLAKE2b.
 */
#include "io/crunofilestamp.h"

#include <sodium.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "io/crunoerrors.h"

namespace {

constexpr std::size_t kHashBytes = 32;
constexpr std::size_t kStripe = 32;  // four 64-bit words, one for each lane
static_assert(CRUNOFileStamp::kChunk % kStripe == 0);

// Both multipliers are odd, so multiplying by them modulo 2^64 can be undone; an even one would
// make Step lose bits. Changing either, or the start values, changes the stamps.
constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr CRUNOStampHasher::ChunkState kLanesAtStart = {0x243F6A8885A308D3ULL, 0x13198A2E03707344ULL,
                                                        0xA4093822299F31D0ULL, 0x082EFA98EC4E6C89ULL};

// memcpy allows an unaligned p, and the swap makes big-endian machines compute the same stamp.
std::uint64_t Word(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// One step of a lane: one-to-one in the word for any state of the lane.
std::uint64_t Step(std::uint64_t lane, std::uint64_t word) { return std::rotl(lane + word * kPrime2, 31) * kPrime1; }

void Stripes(CRUNOStampHasher::ChunkState& lanes, const char* data, std::size_t stripes) {
  std::uint64_t a = lanes[0], b = lanes[1], c = lanes[2], d = lanes[3];
  for (std::size_t i = 0; i < stripes; ++i, data += kStripe) {
    a = Step(a, Word(data));
    b = Step(b, Word(data + 8));
    c = Step(c, Word(data + 16));
    d = Step(d, Word(data + 24));
  }
  lanes = {a, b, c, d};
}

// Lowest byte first whatever the machine: 0x0102 goes in as 02 01 and six zero bytes.
void PutWord(crypto_generichash_state& hash, std::uint64_t word) {
  unsigned char bytes[8];
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<unsigned char>(word >> (8 * i));
  crypto_generichash_update(&hash, bytes, sizeof bytes);
}

void InitSodium() {
  // Picks the fastest implementation the processor allows; safe to call again and from
  // several threads.
  [[maybe_unused]] static const bool ready = sodium_init() >= 0;
}

std::string Hex(const unsigned char* digest, std::size_t size) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < size; ++i) {
    out += kHex[digest[i] >> 4];
    out += kHex[digest[i] & 15];
  }
  return out;
}

// Reads exactly `size` bytes at `offset`; false with errno set on failure (EIO: the file
// became shorter while it was read).
bool ReadAt(int fd, char* buffer, std::size_t size, std::uint64_t offset) {
  // pread may return less than asked, so the loop goes on from what has arrived. A size of 0
  // succeeds without a read.
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, buffer + done, size - done, static_cast<off_t>(offset + done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

// Between calls nStripe is below kStripe, and nInChunk is a multiple of kStripe below kChunk. Only
// the first nStripe bytes of `stripe` hold data.
struct CRUNOStampHasher::State {
  crypto_generichash_state hash;
  ChunkState lanes = kLanesAtStart;
  char stripe[kStripe];
  std::size_t nStripe = 0;   // bytes waiting in `stripe`
  std::size_t nInChunk = 0;  // bytes of the chunk folded into the lanes
};

CRUNOStampHasher::CRUNOStampHasher() : m_pState(std::make_unique<State>()) {
  InitSodium();
  crypto_generichash_init(&m_pState->hash, nullptr, 0, kHashBytes);
}

// Defined here because unique_ptr needs the complete State to delete it.
CRUNOStampHasher::~CRUNOStampHasher() = default;

CRUNOStampHasher::ChunkState CRUNOStampHasher::HashChunk(const char* data) {
  ChunkState lanes = kLanesAtStart;
  Stripes(lanes, data, CRUNOFileStamp::kChunk / kStripe);
  return lanes;
}

// Restarting the lanes is what keeps chunks independent and lets HashChunk stand in for Add.
void CRUNOStampHasher::FinishChunk() {
  State& s = *m_pState;
  for (const std::uint64_t lane : s.lanes) PutWord(s.hash, lane);
  s.lanes = kLanesAtStart;
  s.nInChunk = 0;
}

// The assignment replaces the lanes, so the bytes of a chunk begun with Add would be lost from the
// hash.
void CRUNOStampHasher::AddChunk(const ChunkState& state) {
  m_pState->lanes = state;
  FinishChunk();
  m_nSize += CRUNOFileStamp::kChunk;
}

// On a new hasher, 40 bytes run one stripe and leave 8 waiting; 30 more complete that stripe with
// 24 and leave 6.
void CRUNOStampHasher::Add(const char* data, std::size_t size) {
  State& s = *m_pState;
  m_nSize += size;
  while (size > 0) {
    // A chunk is whole stripes, so a stripe never spans two chunks.
    if (s.nStripe > 0 || size < kStripe) {
      const std::size_t take = std::min(kStripe - s.nStripe, size);
      std::memcpy(s.stripe + s.nStripe, data, take);
      s.nStripe += take;
      data += take;
      size -= take;
      if (s.nStripe < kStripe) continue;
      Stripes(s.lanes, s.stripe, 1);
      s.nStripe = 0;
      s.nInChunk += kStripe;
    } else {
      // Rounded down to whole stripes and stopped at the chunk's end: 100 bytes give 96 if the
      // chunk has room.
      const std::size_t take = std::min(size / kStripe * kStripe, CRUNOFileStamp::kChunk - s.nInChunk);
      Stripes(s.lanes, data, take / kStripe);
      data += take;
      size -= take;
      s.nInChunk += take;
    }
    if (s.nInChunk == CRUNOFileStamp::kChunk) FinishChunk();
  }
}

// For kChunk + 40 bytes the hash takes the full chunk's lanes, the lanes of the next 32 bytes, the
// last 8 bytes raw, then the length. Call it once, with nothing added later, since it finalises
// the BLAKE2b state.
CRUNOFileStamp CRUNOStampHasher::Finish() {
  State& s = *m_pState;
  if (s.nInChunk > 0) FinishChunk();
  crypto_generichash_update(&s.hash, reinterpret_cast<const unsigned char*>(s.stripe), s.nStripe);
  PutWord(s.hash, m_nSize);
  unsigned char digest[kHashBytes];
  crypto_generichash_final(&s.hash, digest, sizeof digest);
  CRUNOFileStamp stamp;
  stamp.size = m_nSize;
  stamp.hash = "c1-" + Hex(digest, sizeof digest);
  return stamp;
}

CRUNOFileStamp RUNOStampOfFile(int fd, const std::string& path, std::uint64_t size) {
  constexpr std::size_t kChunk = CRUNOFileStamp::kChunk;
  const std::size_t chunks = static_cast<std::size_t>(size / kChunk);
  std::vector<CRUNOStampHasher::ChunkState> states(chunks);
  std::atomic<std::size_t> next{0};
  std::atomic<int> failure{0};
  const auto work = [&] {
    std::vector<char> buffer(kChunk);
    // The atomic counter gives each index to one thread, so no two threads write the same element
    // of `states`. A failure elsewhere stops the loop before another chunk is taken.
    for (std::size_t i; failure.load() == 0 && (i = next++) < chunks;) {
      if (!ReadAt(fd, buffer.data(), kChunk, static_cast<std::uint64_t>(i) * kChunk)) {
        int expected = 0;
        // Only the first error is kept; 0 means no failure, so a zero errno is stored as EIO.
        failure.compare_exchange_strong(expected, errno ? errno : EIO);
        return;
      }
      states[i] = CRUNOStampHasher::HashChunk(buffer.data());
    }
  };
  // The calling thread works too, so a thread that cannot be started only costs time.
  std::vector<std::thread> helpers;
  // hardware_concurrency may return 0, hence the 1. With no whole chunk `wanted` is 0, no helper
  // starts, and work() returns without reading.
  const std::size_t wanted = std::min<std::size_t>({std::max(1u, std::thread::hardware_concurrency()), 8, chunks});
  for (std::size_t i = 1; i < wanted; ++i) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;
    }
  }
  work();
  // Joining comes before `states` and `failure` are read, and before the locals the helpers use by
  // reference go away.
  for (std::thread& helper : helpers) helper.join();
  if (const int err = failure.load()) CRUNOFileError::Throw(err, path);

  CRUNOStampHasher hasher;
  for (const CRUNOStampHasher::ChunkState& state : states) hasher.AddChunk(state);
  // A file of 2.5 MiB has two whole chunks and a rest of 524288 bytes, which goes through Add.
  const std::size_t rest = static_cast<std::size_t>(size - static_cast<std::uint64_t>(chunks) * kChunk);
  std::vector<char> buffer(rest);
  if (!ReadAt(fd, buffer.data(), rest, static_cast<std::uint64_t>(chunks) * kChunk)) {
    const int err = errno;
    CRUNOFileError::Throw(err, path);
  }
  hasher.Add(buffer.data(), rest);
  return hasher.Finish();
}

// Runs on one thread, as BLAKE2b takes the bytes in order. The hash gets no "c1-" prefix, which is
// how Legacy() knows it.
CRUNOFileStamp RUNOLegacyStampOfFile(int fd, const std::string& path, std::uint64_t size) {
  InitSodium();
  crypto_generichash_state hash;
  crypto_generichash_init(&hash, nullptr, 0, kHashBytes);
  std::vector<char> buffer(CRUNOFileStamp::kChunk);
  std::uint64_t offset = 0;
  while (offset < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size(), size - offset));
    if (!ReadAt(fd, buffer.data(), want, offset)) {
      const int err = errno;
      CRUNOFileError::Throw(err, path);
    }
    crypto_generichash_update(&hash, reinterpret_cast<const unsigned char*>(buffer.data()), want);
    offset += want;
  }
  unsigned char digest[kHashBytes];
  crypto_generichash_final(&hash, digest, sizeof digest);
  CRUNOFileStamp stamp;
  stamp.size = size;
  stamp.hash = Hex(digest, sizeof digest);
  return stamp;
}
