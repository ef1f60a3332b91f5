#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

class CRUNOByteSink;

// The document writer of the XML export: markup and escaped texts are gathered in code page
// 932 in a buffer that goes to the sink in large blocks. Texts arrive as the catalogue's
// CP932 bytes and are written from them (RUNOXml::AppendXmlText): escaped as libxml2's text
// writer escapes content (& < > " and CR), a character without a CP932 form as a character
// reference, byte for byte what libxml2's output buffer and CP932 encoder write for the
// same text in UTF-8, without converting every text to UTF-8 and back.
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
  // A catalogue text (CP932), escaped.
  void Text(std::string_view cp932);
  // UTF-8 text: each character with a code page 932 form that reads back as itself as that
  // form, every other one as a character reference, so the document carries it whole.
  void ExactText(std::string_view utf8);
  // An element holding only a text, e.g. <TITLE>value</TITLE>.
  void Field(std::string_view name, std::string_view cp932);
  // A field element of a record's text: its exact text when it has one (ExactText), else the
  // stored bytes.
  void ExactField(std::string_view name, std::string_view cp932, std::string_view exact);

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  static constexpr std::size_t kMaxDepth = 256;

  // Throws CRUNOXmlError when one more element would nest too deeply.
  void CheckDepth() const;
  void Drain();

  CRUNOByteSink& m_sink;
  std::string m_strBuffer;
  std::vector<const char*> m_elements;
};
