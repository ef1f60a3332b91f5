#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

// The byte streams that archives, the XML writer and the XML readers run over: a sink takes
// bytes, a source gives them, and the classes below do so over memory and over open files.

// Where an archive's bytes go to when storing.
class CRUNOByteSink {
 public:
  virtual ~CRUNOByteSink() = default;
  // Writes all of the bytes or throws CRUNOFileError.
  virtual void Write(const char* data, std::size_t size) = 0;
};

// Where an archive's bytes come from when loading.
class CRUNOByteSource {
 public:
  virtual ~CRUNOByteSource() = default;
  // Reads up to `size` bytes; returns fewer only at the end. Throws CRUNOFileError.
  virtual std::size_t Read(char* data, std::size_t size) = 0;
  // How many bytes are still to come, as far as the source knows.
  virtual std::uint64_t Remaining() const = 0;
};

// Byte sinks and sources over memory and over open files.
class CRUNOStringSink final : public CRUNOByteSink {
 public:
  void Write(const char* data, std::size_t size) override { m_strData.append(data, size); }
  const std::string& Data() const { return m_strData; }

 private:
  std::string m_strData;
};

class CRUNOMemorySource final : public CRUNOByteSource {
 public:
  explicit CRUNOMemorySource(std::string_view data) : m_data(data) {}
  std::size_t Read(char* data, std::size_t size) override;
  std::uint64_t Remaining() const override { return m_data.size() - m_nPos; }

 private:
  std::string_view m_data;
  std::size_t m_nPos = 0;
};

class CRUNOFileSink final : public CRUNOByteSink {
 public:
  CRUNOFileSink(int fd, std::string path) : m_fd(fd), m_strPath(std::move(path)) {}
  void Write(const char* data, std::size_t size) override;

 private:
  static constexpr std::size_t kWritebackStep = std::size_t{8} << 20;

  int m_fd;
  std::string m_strPath;
  std::size_t m_nUnstarted = 0;  // bytes written since the disk was last asked to start
};

// A stretch of an open file, read with pread: sources over several stretches of one file
// share its descriptor and may be read on different threads.
class CRUNOFileRangeSource final : public CRUNOByteSource {
 public:
  CRUNOFileRangeSource(int fd, const std::string& path, std::uint64_t offset, std::uint64_t size)
      : m_fd(fd), m_pPath(&path), m_nOffset(offset), m_nLeft(size) {}
  std::size_t Read(char* data, std::size_t size) override;
  std::uint64_t Remaining() const override { return m_nLeft; }

 private:
  int m_fd;
  const std::string* m_pPath;
  std::uint64_t m_nOffset;
  std::uint64_t m_nLeft;
};

class CRUNOFileSource final : public CRUNOByteSource {
 public:
  // `size` is the file's length when it was opened.
  CRUNOFileSource(int fd, std::string path, std::uint64_t size) : m_fd(fd), m_strPath(std::move(path)), m_nLeft(size) {}
  std::size_t Read(char* data, std::size_t size) override;
  std::uint64_t Remaining() const override { return m_nLeft; }

 private:
  int m_fd;
  std::string m_strPath;
  std::uint64_t m_nLeft;
};
