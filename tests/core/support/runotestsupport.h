#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "catalogue/irunoreporter.h"

// A reporter that records every message instead of showing it, answering with `answer`.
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

// Whole-file helpers.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, std::string_view bytes);
bool FileExists(const std::string& path);

// Bytes from a hex text such as "02 43 44"; spaces are ignored.
std::string FromHex(std::string_view hex);

// Runs a command line through the shell, capturing stdout; returns the exit status.
int RunCommand(const std::string& command, std::string* out = nullptr);
