#include "io/crunoxmlcodec.h"

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include <cstdint>
#include <mutex>
#include <string_view>

#include "io/crunocodec.h"

namespace {

// No document may pull in another file or a network resource: entities and DTDs that name
// one are refused here, whatever a parser's options say.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// libxml2's encoder and decoder for code page 932, over the codec's tables (the same
// mapping as iconv's CP932, without a trip through iconv for every block).
// CP932 bytes to UTF-8; stops before a character cut off at the end of the block.
int Cp932ToUtf8Block(unsigned char* out, int* outlen, const unsigned char* in, int* inlen) {
  const std::string_view src(reinterpret_cast<const char*>(in), static_cast<std::size_t>(*inlen));
  std::size_t i = 0;
  int o = 0;
  int status = 0;
  while (i < src.size()) {
    // Runs of ASCII, most of any file, are copied as they are.
    while (i < src.size() && o < *outlen && in[i] < 0x80) out[o++] = in[i++];
    if (i == src.size() || o == *outlen) break;
    std::uint32_t cp;
    const std::size_t n = RUNOCodec::DecodeCp932(src.substr(i), cp);
    if (n == 0) {
      // A lead byte at the very end may be completed by the next block.
      if (i + 1 == src.size() && RUNOCodec::DecodeCp932(src.substr(i, 1), cp) == 0 &&
          static_cast<unsigned char>(src[i]) >= 0x80)
        break;
      status = -2;
      break;
    }
    const int need = cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
    if (o + need > *outlen) break;
    if (need == 1) {
      out[o++] = static_cast<unsigned char>(cp);
    } else if (need == 2) {
      out[o++] = static_cast<unsigned char>(0xC0 | (cp >> 6));
      out[o++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
      out[o++] = static_cast<unsigned char>(0xE0 | (cp >> 12));
      out[o++] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      out[o++] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
    i += n;
  }
  *inlen = static_cast<int>(i);
  *outlen = o;
  return status == 0 ? o : status;
}

// UTF-8 to CP932; a character with no CP932 form ends the block with -2, on which libxml2
// writes it as a character reference and goes on.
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
    const std::uint16_t code = RUNOCodec::EncodeCp932(cp);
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

}  // namespace

namespace RUNOXml {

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
