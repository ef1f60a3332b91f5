#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "io/crunobytestream.h"

// What a file's contents are, in short: its length and a hash of its bytes. Two files with
// the same stamp hold the same bytes.
//
// The hash is written as "c1-" and 64 hex digits: the file is cut into chunks of kChunk
// bytes, each chunk is run through four 64-bit multiply-rotate lanes (cheap: a few
// gigabytes a second), and the lanes' states of every chunk, in order, then the bytes of a
// last stretch shorter than a stripe and the length, go through BLAKE2b. A changed byte
// changes its lane's state for certain (each step of a lane is one-to-one in the word it
// takes), so a changed file is told apart; this is a check of consistency, not a seal.
// Stamps written before are 64 hex digits of BLAKE2b over the bytes themselves: Legacy()
// tells them apart, and RUNOLegacyStampOfFile computes that form when one has to be met.
struct CRUNOFileStamp {
  std::uint64_t size = 0;
  std::string hash;

  static constexpr std::size_t kChunk = std::size_t{1} << 20;

  bool Empty() const { return hash.empty(); }
  // Whether the hash is of the older form, BLAKE2b over the whole file.
  bool Legacy() const { return !hash.empty() && hash.rfind("c1-", 0) != 0; }
  bool operator==(const CRUNOFileStamp&) const = default;
};

// Hashes bytes as they come, in the current form.
class CRUNOStampHasher final {
 public:
  CRUNOStampHasher();
  CRUNOStampHasher(const CRUNOStampHasher&) = delete;
  CRUNOStampHasher& operator=(const CRUNOStampHasher&) = delete;
  ~CRUNOStampHasher();

  void Add(const char* data, std::size_t size);
  // The stamp of all the bytes added.
  CRUNOFileStamp Finish();

  // The lanes' states after a whole chunk of kChunk bytes; what Add folds in for each.
  using ChunkState = std::array<std::uint64_t, 4>;
  static ChunkState HashChunk(const char* data);
  // Folds in a chunk hashed elsewhere (HashChunk), as if its kChunk bytes had been added.
  // Only between whole chunks.
  void AddChunk(const ChunkState& state);

 private:
  void FinishChunk();

  struct State;
  std::unique_ptr<State> m_pState;
  std::uint64_t m_nSize = 0;
};

// A sink that stamps the bytes it passes on to another sink.
class CRUNOStampingSink final : public CRUNOByteSink {
 public:
  explicit CRUNOStampingSink(CRUNOByteSink& next) : m_next(next) {}
  void Write(const char* data, std::size_t size) override {
    m_next.Write(data, size);
    m_hasher.Add(data, size);
  }
  CRUNOFileStamp Finish() { return m_hasher.Finish(); }

 private:
  CRUNOByteSink& m_next;
  CRUNOStampHasher m_hasher;
};

// The stamp of the first `size` bytes of an open file, read with pread (the file position
// stays); the chunks are hashed on several threads. Throws CRUNOFileError naming `path`.
CRUNOFileStamp RUNOStampOfFile(int fd, const std::string& path, std::uint64_t size);

// The same in the older form, for a stamp recorded before (CRUNOFileStamp::Legacy).
CRUNOFileStamp RUNOLegacyStampOfFile(int fd, const std::string& path, std::uint64_t size);
