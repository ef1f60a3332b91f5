#pragma once

#include <cstddef>
#include <exception>
#include <memory>
#include <string>
#include <string_view>

class CRUNOByteSource;
struct _xmlError;

// The input side that both XML readers (the text-reader walk and the SAX path) give
// libxml2: the byte source it pulls from, the first error the parser reports, and a failure
// of the source itself, kept to be thrown once libxml2 has returned. While it lives,
// libxml2's generic messages of this thread (encoding errors print there) go nowhere: the
// parser's own errors arrive here, and failures are reported to the user once, by the
// caller.
class CRUNOXmlInput final {
 public:
  explicit CRUNOXmlInput(CRUNOByteSource& source);
  CRUNOXmlInput(const CRUNOXmlInput&) = delete;
  CRUNOXmlInput& operator=(const CRUNOXmlInput&) = delete;
  ~CRUNOXmlInput();

  // libxml2's read callback; `context` is the CRUNOXmlInput. libxml2 asks for a few KB at
  // a time; the source is read in large blocks, so a file is not forty thousand reads.
  static int OnRead(void* context, char* buffer, int len);
  // libxml2's structured error callback; `context` is the CRUNOXmlInput. Keeps the first
  // error (not warnings) as "line N: message".
  static void OnError(void* context, _xmlError* error);

  // Throws what the source threw, if it threw.
  void RethrowFailure() const {
    if (m_failure) std::rethrow_exception(m_failure);
  }
  bool HasError() const { return !m_strError.empty(); }
  // Throws CRUNOXmlError with the first error, or a general message when none came.
  [[noreturn]] void Fail() const;

  static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  // `text` without XML white space at both ends.
  static std::string_view Trim(std::string_view text);

 private:
  static void DropGeneric(void*, const char*, ...) {}

  static constexpr std::size_t kBlock = std::size_t{1} << 20;

  CRUNOByteSource& m_source;
  std::unique_ptr<char[]> m_block;
  std::size_t m_nPos = 0;   // next unread byte of m_block
  std::size_t m_nFill = 0;  // bytes in m_block
  std::exception_ptr m_failure;
  std::string m_strError;
  void* m_pOldGenericContext;
  void (*m_oldGenericHandler)(void*, const char*, ...);
};
