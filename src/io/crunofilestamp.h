#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "io/crunobytestream.h"

// What a file's contents are, in short: its length and a BLAKE2b hash of its bytes (hex).
// Two files with the same stamp hold the same bytes.
struct CRUNOFileStamp {
  std::uint64_t size = 0;
  std::string hash;

  bool Empty() const { return hash.empty(); }
  bool operator==(const CRUNOFileStamp&) const = default;
};

// Hashes bytes as they come.
class CRUNOStampHasher final {
 public:
  CRUNOStampHasher();
  CRUNOStampHasher(const CRUNOStampHasher&) = delete;
  CRUNOStampHasher& operator=(const CRUNOStampHasher&) = delete;
  ~CRUNOStampHasher();

  void Add(const char* data, std::size_t size);
  // The stamp of all the bytes added.
  CRUNOFileStamp Finish();

 private:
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
// stays). Throws CRUNOFileError naming `path`.
CRUNOFileStamp RUNOStampOfFile(int fd, const std::string& path, std::uint64_t size);
