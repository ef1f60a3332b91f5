#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

class CRUNOByteSink;
struct _xmlOutputBuffer;

// The document writer of the XML export: markup and escaped texts are gathered as UTF-8 in
// a buffer that goes in large blocks through libxml2's output buffer, whose encoder turns
// them into code page 932 and writes a character that has no CP932 form as a character
// reference. Texts arrive as CP932 bytes and are escaped as libxml2's text writer escapes
// content (& < > " and CR). Gathering the text here instead of one libxml2 call per text
// node keeps the export well above the speed a 100 MB catalogue needs; the bytes are the same.
class CRUNOXmlWriter final {
 public:
  explicit CRUNOXmlWriter(CRUNOByteSink& sink);
  CRUNOXmlWriter(const CRUNOXmlWriter&) = delete;
  CRUNOXmlWriter& operator=(const CRUNOXmlWriter&) = delete;
  ~CRUNOXmlWriter();

  // The XML declaration.
  void StartDocument();
  // Everything is written and flushed; the line feed ends the last line. Throws what the
  // sink threw, or CRUNOXmlError.
  void EndDocument();
  // Throws CRUNOXmlError when the element would nest deeper than libxml2 reads.
  void StartElement(const char* name);
  void EndElement();

  void LineFeed() { m_strBuffer += '\n'; }
  // `depth` tabs (and `extra` more); nothing at all at depth 0.
  void Indent(int depth, int extra = 0);
  // A catalogue text (CP932), converted to UTF-8 and escaped.
  void Text(std::string_view cp932);
  // An element holding only a text, e.g. <TITLE>value</TITLE>.
  void Field(const char* name, std::string_view cp932);

 private:
  static constexpr std::size_t kBlock = 256 * 1024;
  static constexpr std::size_t kMaxDepth = 256;

  void Escape(std::string_view utf8);
  void Drain();
  static int OnWrite(void* context, const char* data, int len);

  CRUNOByteSink& m_sink;
  _xmlOutputBuffer* m_pOut = nullptr;
  std::exception_ptr m_failure;
  std::string m_strBuffer;
  std::vector<const char*> m_elements;
};
