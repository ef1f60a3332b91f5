#pragma once

// Helpers shared by every test program, core and GUI alike (plain C++, no Qt): a reporter
// that records, temporary folders, a temporary home, whole-file and command helpers.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "catalogue/irunoreporter.h"

class CRUNOArtist;

// A reporter that records every message instead of showing it, answering each one with the
// answer it was given (OK unless told otherwise).
class CRecordingReporter final : public IRUNOReporter {
 public:
  int ShowMessage(const RUNOMessage& message) override {
    m_messages.push_back(message);
    return m_nAnswer;
  }
  const std::vector<RUNOMessage>& Messages() const { return m_messages; }
  void SetAnswer(int answer) { m_nAnswer = answer; }
  void Clear() { m_messages.clear(); }

 private:
  std::vector<RUNOMessage> m_messages;
  int m_nAnswer = answerOK;
};

// A temporary folder removed with everything in it when the object goes.
class CTempDir final {
 public:
  CTempDir();
  CTempDir(const CTempDir&) = delete;
  CTempDir& operator=(const CTempDir&) = delete;
  ~CTempDir();
  const std::string& Path() const { return m_strPath; }
  std::string File(std::string_view name) const { return m_strPath + "/" + std::string(name); }

 private:
  std::string m_strPath;
};

// A temporary home for a test program: HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_DATA_HOME
// and XDG_RUNTIME_DIR point into a fresh temporary folder (the runtime folder private to the
// user), so no test reads or changes the real user's settings, lookup cache, key file or lock.
// Made first in a test program's main, before anything asks where those folders are; the
// previous values come back when it goes.
class CTestHome final {
 public:
  CTestHome();
  CTestHome(const CTestHome&) = delete;
  CTestHome& operator=(const CTestHome&) = delete;
  ~CTestHome();
  const CTempDir& Dir() const { return m_dir; }
  const std::string& Path() const { return m_dir.Path(); }

 private:
  void Set(const char* name, const std::string& value);

  CTempDir m_dir;
  std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// Whole-file helpers.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);
bool FileExists(const std::string& path);

// A valid PNG of `width` x `height` black pixels in 8-bit RGB, whose rows are all in its
// compressed data: a small file that declares a huge picture (45,000 x 45,000 pixels fit in
// under 6 MB) and takes many seconds to decode, even at a small scaled size.
std::string WritePixelBombPng(std::uint32_t width, std::uint32_t height);

// Bytes from a hex text such as "02 43 44"; spaces are ignored.
std::string FromHex(std::string_view hex);

// Adds an artist named `utf8Name`, stored as CP932 as the catalogue keeps it, at the end of
// `parent`'s artists; returns it.
CRUNOArtist* AddArtistUtf8(CRUNOArtist& parent, std::string_view utf8Name);

// Runs a command line through the shell, capturing stdout; returns the exit status.
int RunCommand(const std::string& command, std::string* out = nullptr);

// Runs `body` in a child process whose files may grow to `bytes` at most (a write past it
// fails as a full disk would) and returns the child's exit status, which is what `body`
// returned; -1 when the child did not exit normally. The limit never reaches the caller.
int RunWithFileSizeLimit(std::size_t bytes, const std::function<int()>& body);
