#include "io/crunoxmlcodec.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include <cstdint>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "io/crunocodec.h"

namespace {

// No document may pull in another file or a network resource: entities and DTDs that name
// one are refused here, whatever a parser's options say.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// libxml2's encoder and decoder for code page 932, over the codec's tables (the same
// mapping as iconv's CP932, without a trip through iconv for every block).
// CP932 bytes to UTF-8; stops before a character cut off at the end of the block.
int Cp932ToUtf8Block(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  std::size_t written = 0;
  bool invalid = false;
  const std::size_t used = RUNOCodec::Cp932ToUtf8Some(in, static_cast<std::size_t>(*inlen), out,
                                                      static_cast<std::size_t>(*outlen), written, invalid);
  *inlen = static_cast<int>(used);
  *outlen = static_cast<int>(written);
  return invalid ? -2 : *outlen;
}

// UTF-8 to CP932; a character with no CP932 form, or one whose code reads back as another
// character, ends the block with -2, on which libxml2 writes it as a character reference
// and goes on.
int Utf8ToCp932Block(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  if (!in) {
    *outlen = 0;
    *inlen = 0;
    return 0;
  }
  const std::string_view src(reinterpret_cast<const char*>(in), static_cast<std::size_t>(*inlen));
  std::size_t i = 0;
  int o = 0;
  int status = 0;
  while (i < src.size()) {
    while (i < src.size() && o < *outlen && in[i] < 0x80) out[o++] = in[i++];
    if (i == src.size() || o == *outlen) break;
    std::uint32_t cp;
    const std::size_t n = RUNOCodec::DecodeUtf8(src.substr(i), cp);
    if (n == 0) {
      // A character cut off at the end of the block waits for the next one.
      if (src.size() - i < 4) {
        const unsigned char c = static_cast<unsigned char>(src[i]);
        const std::size_t want = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (want > src.size() - i) break;
      }
      status = -2;
      break;
    }
    const std::uint16_t code = RUNOCodec::EncodeCp932Exactly(cp);
    if (code == 0 && cp != 0) {
      status = -2;
      break;
    }
    const int need = code >= 0x100 ? 2 : 1;
    if (o + need > *outlen) break;
    if (need == 2) out[o++] = static_cast<unsigned char>(code >> 8);
    out[o++] = static_cast<unsigned char>(code & 0xFF);
    i += n;
  }
  *inlen = static_cast<int>(i);
  *outlen = o;
  return status == 0 ? o : status;
}

// The UTF-8 that the export gave a character before escaping it for libxml2: & < > " and
// CR as entity and reference, other control characters but tab and line feed as U+FFFD.
void EscapeUtf8(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\t':
      case '\n':
        out += c;
        break;
      default:
        if (static_cast<unsigned char>(c) < 0x20)
          out += "\xEF\xBF\xBD";
        else
          out += c;
    }
  }
}

// What every CP932 character becomes in an exported file, worked out once through
// libxml2's own encoder: each character's escaped UTF-8 goes through the output buffer that
// the export used to write through, a line feed after each, and the bytes between the line
// feeds are the character's entry.
class CXmlTextTable {
 public:
  enum Kind : std::uint8_t { kOther, kSame, kLead };

  static const CXmlTextTable& Get() {
    static const CXmlTextTable table;
    return table;
  }

  // kSame: the byte is written as it is; kLead: look at the pair; kOther: Single(b).
  Kind SingleKind(unsigned char b) const { return m_singleKind[b]; }
  const std::string& Single(unsigned char b) const { return m_single[b]; }
  // For a lead byte and its follower: kSame (both bytes as they are), kOther (Pair(code))
  // or kLead, meaning the pair is no character and the lead byte alone is Single(lead).
  Kind PairKind(unsigned char lead, unsigned char trail) const { return m_pairKind[lead * 256u + trail]; }
  const std::string& Pair(unsigned char lead, unsigned char trail) const {
    return m_pair.at(static_cast<std::uint16_t>(lead * 256u + trail));
  }

 private:
  CXmlTextTable() : m_pairKind(256 * 256, kLead) {
    RUNOXml::Initialise();
    // The units that need the encoder: every byte and pair that is not plain ASCII.
    std::vector<std::string> units;
    std::string utf8;
    auto add = [&](std::string unit) {
      EscapeUtf8(utf8, RUNOCodec::Cp932ToUtf8(unit));
      utf8 += '\n';
      units.push_back(std::move(unit));
    };
    for (int b = 0; b < 256; ++b) {
      const char byte = static_cast<char>(b);
      if (b == '\t' || b == '\n') {
        m_singleKind[b] = kSame;
        m_single[b] = std::string(1, byte);
        continue;
      }
      add(std::string(1, byte));
      // A lead byte is no character alone but starts some pair.
      std::uint32_t cp;
      bool lead = false;
      if (b >= 0x80 && RUNOCodec::DecodeCp932(std::string_view(&byte, 1), cp) == 0)
        for (int t = 0; t < 256 && !lead; ++t) {
          const char two[2] = {byte, static_cast<char>(t)};
          lead = RUNOCodec::DecodeCp932(std::string_view(two, 2), cp) == 2;
        }
      if (!lead) continue;
      m_singleKind[b] = kLead;
      for (int t = 0; t < 256; ++t) {
        const char two[2] = {byte, static_cast<char>(t)};
        if (RUNOCodec::DecodeCp932(std::string_view(two, 2), cp) == 2) add(std::string(two, 2));
      }
    }
    const std::string encoded = Encode(utf8);
    std::size_t from = 0;
    for (const std::string& unit : units) {
      const std::size_t end = encoded.find('\n', from);
      if (end == std::string::npos) throw std::runtime_error("the CP932 encoder lost a character");
      std::string out = encoded.substr(from, end - from);
      from = end + 1;
      const auto first = static_cast<unsigned char>(unit[0]);
      if (unit.size() == 1) {
        if (m_singleKind[first] != kLead) m_singleKind[first] = out == unit ? kSame : kOther;
        m_single[first] = std::move(out);
      } else {
        const auto code = static_cast<std::uint16_t>(first * 256u + static_cast<unsigned char>(unit[1]));
        if (out == unit) {
          m_pairKind[code] = kSame;
        } else {
          m_pairKind[code] = kOther;
          m_pair.emplace(code, std::move(out));
        }
      }
    }
  }

  // `utf8` through libxml2's output buffer with the encoder of the exported files.
  static std::string Encode(const std::string& utf8) {
    xmlCharEncodingHandlerPtr encoder = xmlFindCharEncodingHandler(RUNOXml::kEncoding);
    if (!encoder) throw std::runtime_error("no Shift_JIS encoder");
    std::string out;
    auto collect = [](void* context, const char* data, int len) {
      static_cast<std::string*>(context)->append(data, static_cast<std::size_t>(len));
      return len;
    };
    xmlOutputBufferPtr buffer = xmlOutputBufferCreateIO(collect, nullptr, &out, encoder);
    if (!buffer) throw std::bad_alloc();
    const int written = xmlOutputBufferWrite(buffer, static_cast<int>(utf8.size()), utf8.data());
    const int flushed = xmlOutputBufferFlush(buffer);
    xmlOutputBufferClose(buffer);
    if (written < 0 || flushed < 0) throw std::runtime_error("the CP932 encoder failed");
    return out;
  }

  Kind m_singleKind[256] = {};
  std::string m_single[256];
  std::vector<Kind> m_pairKind;
  std::unordered_map<std::uint16_t, std::string> m_pair;
};

}  // namespace

namespace RUNOXml {

void AppendXmlText(std::string& out, std::string_view cp932) {
  static const CXmlTextTable& table = CXmlTextTable::Get();
  const auto* bytes = reinterpret_cast<const unsigned char*>(cp932.data());
  const std::size_t size = cp932.size();
  std::size_t from = 0;
  std::size_t i = 0;
  // Runs of characters that stay as they are go out in one append.
  while (i < size) {
    const unsigned char c = bytes[i];
    const CXmlTextTable::Kind kind = table.SingleKind(c);
    if (kind == CXmlTextTable::kSame) {
      ++i;
      continue;
    }
    if (kind == CXmlTextTable::kLead && i + 1 < size) {
      const CXmlTextTable::Kind pair = table.PairKind(c, bytes[i + 1]);
      if (pair == CXmlTextTable::kSame) {
        i += 2;
        continue;
      }
      out.append(cp932.data() + from, i - from);
      if (pair == CXmlTextTable::kOther) {
        out += table.Pair(c, bytes[i + 1]);
        i += 2;
      } else {
        out += table.Single(c);
        i += 1;
      }
      from = i;
      continue;
    }
    out.append(cp932.data() + from, i - from);
    out += table.Single(c);
    from = ++i;
  }
  out.append(cp932.data() + from, size - from);
}

void Initialise() {
  static std::once_flag once;
  std::call_once(once, [] {
    xmlInitParser();
    // "Shift_JIS" in any letter case becomes Windows' code page 932 both ways, so ①, ～
    // and the NEC and IBM rows convert; the declaration still names Shift_JIS.
    // The other names of Shift_JIS (the IANA aliases and Microsoft's) read the same way, as
    // Windows reads them, instead of falling to iconv's strict SHIFT_JIS.
    for (const char* name :
         {kEncoding, "SJIS", "Shift-JIS", "MS_Kanji", "csShiftJIS", "x-sjis", "Windows-31J", "csWindows31J", "MS932"})
      xmlAddEncodingAlias("CP932", name);
    // Creating the handler registers it under its name, ahead of iconv.
    xmlNewCharEncodingHandler("CP932", Cp932ToUtf8Block, Utf8ToCp932Block);
    xmlSetExternalEntityLoader(RefuseExternalEntity);
  });
}

}  // namespace RUNOXml
