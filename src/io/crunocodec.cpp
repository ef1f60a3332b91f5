#include "io/crunocodec.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "io/crunobestfit932.h"

namespace {

constexpr std::uint32_t kReplacement = 0xFFFD;

// Single bytes that Windows' code page 932 decodes although glibc's iconv does not: 80 is
// passed through as U+0080 and A0, FD, FE, FF are given private-use characters. Both
// directions use them, so such a byte survives a round trip through UTF-8.
struct SingleByteEntry {
  unsigned char byte;
  std::uint32_t codePoint;
};
constexpr SingleByteEntry kWindowsSingleBytes[] = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3},
};

// Characters that are written into code page 932 but that the code never decodes back to
// (one-way entries). The forward table decodes 8160 as U+FF5E, 8161 as U+2225 and so on, as
// Windows does; these let the forms that Linux and Mac text uses for the same JIS characters
// be saved instead of becoming '?'. Each entry is given alike by glibc's CP932 converter and
// by Windows' best-fit table for code page 932.
struct OneWayEntry {
  std::uint32_t codePoint;
  std::uint16_t code;
};
constexpr OneWayEntry kOneWayEntries[] = {
    {0x00A2, 0x8191},  // CENT SIGN             -> FULLWIDTH CENT SIGN's code
    {0x00A3, 0x8192},  // POUND SIGN            -> FULLWIDTH POUND SIGN's code
    {0x00AC, 0x81CA},  // NOT SIGN              -> FULLWIDTH NOT SIGN's code
    {0x2014, 0x815C},  // EM DASH               -> the code of U+2015 HORIZONTAL BAR
    {0x2016, 0x8161},  // DOUBLE VERTICAL LINE  -> the code of U+2225 PARALLEL TO
    {0x2212, 0x817C},  // MINUS SIGN            -> FULLWIDTH HYPHEN-MINUS's code
    {0x301C, 0x8160},  // WAVE DASH             -> FULLWIDTH TILDE's code
};

bool IsAscii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

// Code page 932 in both directions as lookup tables, filled once from glibc's iconv, so a
// conversion is a table walk and every character converts exactly as iconv converts it.
class Cp932Tables {
 public:
  static const Cp932Tables& Get() {
    static const Cp932Tables tables;
    return tables;
  }

  // Code point of a single byte, 0 when the byte is a lead byte or not a character.
  std::uint32_t Single(unsigned char b) const { return m_single[b]; }
  bool IsLead(unsigned char b) const { return m_bLead[b]; }
  // Code point of a lead and trail byte, 0 when the pair is not a character.
  std::uint32_t Double(unsigned char lead, unsigned char trail) const { return m_double[lead * 256 + trail]; }
  // CP932 code of a code point: one byte (< 0x100) or lead * 256 + trail; 0 when it has none.
  std::uint16_t Encode(std::uint32_t cp) const {
    if (cp < 0x80) return static_cast<std::uint16_t>(cp);
    return cp < m_encode.size() ? m_encode[cp] : 0;
  }
  // The reverse table itself, for code points from 0x80 to 0xFFFF.
  const std::uint16_t* EncodeTable() const { return m_encode.data(); }
  // What a text is stored as: the reverse table, and where it has no entry Windows' best fit
  // for the character; 0 where neither has one.
  const std::uint16_t* StoreTable() const { return m_store.data(); }
  // Nonzero for the characters the store table writes as a code that reads back as another
  // character (a one-way entry or a best fit).
  const std::uint8_t* InexactTable() const { return m_inexact.data(); }

 private:
  Cp932Tables() : m_double(256 * 256, 0), m_encode(0x10000, 0), m_inexact(0x10000, 0) {
    iconv_t toUtf32 = iconv_open("UTF-32LE", "CP932");
    iconv_t fromUtf32 = iconv_open("CP932", "UTF-32LE");
    if (toUtf32 == reinterpret_cast<iconv_t>(-1) || fromUtf32 == reinterpret_cast<iconv_t>(-1))
      throw std::runtime_error("iconv cannot convert code page 932");
    auto decode = [&](const unsigned char* bytes, std::size_t n, std::uint32_t& cp) {
      char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
      std::size_t inLeft = n;
      unsigned char out[8];
      char* o = reinterpret_cast<char*>(out);
      std::size_t outLeft = sizeof out;
      iconv(toUtf32, nullptr, nullptr, nullptr, nullptr);
      const std::size_t rc = iconv(toUtf32, &in, &inLeft, &o, &outLeft);
      if (rc == static_cast<std::size_t>(-1)) return errno;
      if (inLeft != 0 || sizeof out - outLeft != 4) return EILSEQ;
      cp = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<std::uint32_t>(out[3]) << 24);
      return 0;
    };
    std::vector<std::uint32_t> seen;
    for (int b = 0; b < 256; ++b) {
      const unsigned char byte = static_cast<unsigned char>(b);
      std::uint32_t cp = 0;
      const int err = decode(&byte, 1, cp);
      // Like the pairs, single bytes keep only characters of the basic plane (they all are).
      if (err == 0 && cp < 0x10000) {
        m_single[b] = cp;
        seen.push_back(cp);
      } else if (err == EINVAL) {
        m_bLead[b] = true;
      }
    }
    for (int lead = 0x80; lead < 256; ++lead) {
      if (!m_bLead[lead]) continue;
      for (int trail = 0; trail < 256; ++trail) {
        const unsigned char pair[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
        std::uint32_t cp = 0;
        if (decode(pair, 2, cp) == 0 && cp < 0x10000) {
          m_double[lead * 256 + trail] = cp;
          seen.push_back(cp);
        }
      }
    }
    // The reverse table asks iconv for every character the forward table knows, so of two
    // codes for one character the one iconv writes is kept.
    for (std::uint32_t cp : seen) {
      if (cp < 0x80 || cp >= 0x10000 || m_encode[cp]) continue;
      const unsigned char in32[4] = {static_cast<unsigned char>(cp), static_cast<unsigned char>(cp >> 8), 0, 0};
      char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(in32));
      std::size_t inLeft = 4;
      unsigned char out[4];
      char* o = reinterpret_cast<char*>(out);
      std::size_t outLeft = sizeof out;
      iconv(fromUtf32, nullptr, nullptr, nullptr, nullptr);
      if (iconv(fromUtf32, &in, &inLeft, &o, &outLeft) == static_cast<std::size_t>(-1)) continue;
      const std::size_t n = sizeof out - outLeft;
      if (n == 1) m_encode[cp] = out[0];
      if (n == 2) m_encode[cp] = static_cast<std::uint16_t>(out[0] << 8 | out[1]);
    }
    iconv_close(toUtf32);
    iconv_close(fromUtf32);

    for (const SingleByteEntry& e : kWindowsSingleBytes) {
      m_bLead[e.byte] = false;
      m_single[e.byte] = e.codePoint;
      m_encode[e.codePoint] = e.byte;
    }
    for (const OneWayEntry& e : kOneWayEntries)
      if (!m_encode[e.codePoint]) m_encode[e.codePoint] = e.code;

    // What a text is stored as is what Windows writes: its best-fit table's code for every
    // character the table lists with a code that is a character here, including the
    // characters iconv writes otherwise (of two codes for one character, Windows' choice);
    // the one-way entries above keep their codes.
    m_store = m_encode;
    for (std::size_t i = 0; i < RUNOCodec::kBestFit932Count; ++i) {
      const RUNOCodec::BestFitRun& run = RUNOCodec::kBestFit932[i];
      for (std::uint32_t k = 0; k < run.count; ++k) {
        const std::uint32_t cp = run.codePoint + k;
        const auto code = static_cast<std::uint16_t>(run.code + k);
        if (IsOneWay(cp) || !IsCharacter(code)) continue;
        m_store[cp] = code;
      }
    }
    for (std::uint32_t cp = 0x80; cp < 0x10000; ++cp) {
      const std::uint16_t code = m_store[cp];
      if (!code) continue;
      const std::uint32_t back = code < 0x100 ? (code < 0x80 ? code : m_single[code]) : m_double[code];
      if (back != cp) m_inexact[cp] = 1;
    }
  }

  static bool IsOneWay(std::uint32_t cp) {
    for (const OneWayEntry& e : kOneWayEntries)
      if (e.codePoint == cp) return true;
    return false;
  }
  // True when the code is a character of the forward table.
  bool IsCharacter(std::uint16_t code) const {
    if (code < 0x80) return true;
    if (code < 0x100) return m_single[code] != 0;
    return m_bLead[code >> 8] && m_double[code] != 0;
  }

  std::uint32_t m_single[256] = {};
  bool m_bLead[256] = {};
  std::vector<std::uint32_t> m_double;
  std::vector<std::uint16_t> m_encode;
  std::vector<std::uint16_t> m_store;
  std::vector<std::uint8_t> m_inexact;
};

void AppendUtf8(std::string& out, std::uint32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendCp932(std::string& out, std::uint16_t code) {
  if (code >= 0x100) out.push_back(static_cast<char>(code >> 8));
  out.push_back(static_cast<char>(code & 0xFF));
}

}  // namespace

namespace RUNOCodec {

std::size_t DecodeUtf8(std::string_view s, std::uint32_t& cp) {
  const unsigned char c = static_cast<unsigned char>(s[0]);
  std::size_t n;
  if (c < 0x80) {
    cp = c;
    return 1;
  }
  if ((c >> 5) == 0x6) {
    n = 2;
    cp = c & 0x1F;
  } else if ((c >> 4) == 0xE) {
    n = 3;
    cp = c & 0x0F;
  } else if ((c >> 3) == 0x1E) {
    n = 4;
    cp = c & 0x07;
  } else {
    return 0;
  }
  if (n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const unsigned char t = static_cast<unsigned char>(s[k]);
    if ((t & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (t & 0x3F);
  }
  if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
      (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return n;
}

std::size_t DecodeCp932(std::string_view s, std::uint32_t& cp) {
  const unsigned char lead = static_cast<unsigned char>(s[0]);
  if (lead < 0x80) {
    cp = lead;
    return 1;
  }
  static const Cp932Tables& t = Cp932Tables::Get();
  if (!t.IsLead(lead)) {
    cp = t.Single(lead);
    return cp || lead == 0 ? 1 : 0;
  }
  if (s.size() < 2) return 0;
  cp = t.Double(lead, static_cast<unsigned char>(s[1]));
  return cp ? 2 : 0;
}

std::uint16_t EncodeCp932(std::uint32_t cp) {
  if (cp < 0x80) return static_cast<std::uint16_t>(cp);
  static const Cp932Tables& t = Cp932Tables::Get();
  return t.Encode(cp);
}

std::uint16_t EncodeCp932Exactly(std::uint32_t cp) {
  if (cp < 0x80) return static_cast<std::uint16_t>(cp);
  static const Cp932Tables& t = Cp932Tables::Get();
  return cp < 0x10000 && t.InexactTable()[cp] ? 0 : t.Encode(cp);
}

std::uint16_t StoreCp932(std::uint32_t cp) {
  if (cp < 0x80) return static_cast<std::uint16_t>(cp);
  static const Cp932Tables& t = Cp932Tables::Get();
  return cp < 0x10000 ? t.StoreTable()[cp] : 0;
}

std::string Cp932ToUtf8(std::string_view cp932) {
  if (IsAscii(cp932)) return std::string(cp932);
  static const Cp932Tables& t = Cp932Tables::Get();
  // A byte becomes at most three bytes of UTF-8 (half-width katakana, U+FFFD).
  std::string out(cp932.size() * 3, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  const auto* in = reinterpret_cast<const unsigned char*>(cp932.data());
  const std::size_t size = cp932.size();
  std::size_t i = 0;
  while (i < size) {
    const unsigned char c = in[i];
    if (c < 0x80) {
      *o++ = c;
      ++i;
      continue;
    }
    std::uint32_t cp = 0;
    std::size_t n = 0;
    if (!t.IsLead(c)) {
      cp = t.Single(c);
      n = cp ? 1 : 0;
    } else if (i + 1 < size) {
      cp = t.Double(c, in[i + 1]);
      n = cp ? 2 : 0;
    }
    if (n == 0) {
      // Not a character: skip one byte only, so a trail byte that is a character of its
      // own survives.
      cp = kReplacement;
      n = 1;
    }
    if (cp < 0x80) {
      *o++ = static_cast<unsigned char>(cp);
    } else if (cp < 0x800) {
      *o++ = static_cast<unsigned char>(0xC0 | (cp >> 6));
      *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    } else {
      // The tables hold characters of the basic plane only.
      *o++ = static_cast<unsigned char>(0xE0 | (cp >> 12));
      *o++ = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
      *o++ = static_cast<unsigned char>(0x80 | (cp & 0x3F));
    }
    i += n;
  }
  out.resize(static_cast<std::size_t>(o - reinterpret_cast<unsigned char*>(out.data())));
  return out;
}

std::string Utf8ToCp932(std::string_view utf8, bool* lossy) {
  if (lossy) *lossy = false;
  std::string out;
  Utf8ToCp932Into(utf8, out, lossy);
  return out;
}

void Utf8ToCp932Into(std::string_view utf8, std::string& out, bool* lossy, bool* inexact) {
  static const std::uint16_t* const encode = Cp932Tables::Get().StoreTable();
  static const std::uint8_t* const readsOther = Cp932Tables::Get().InexactTable();
  // No character takes more bytes in CP932 than in UTF-8, and a substitute takes the one
  // byte it replaces, so the input's size is enough.
  out.resize(utf8.size());
  char* o = out.data();
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const unsigned char* const end = p + utf8.size();
  bool lost = false;
  bool other = false;
  while (p < end) {
    const unsigned char c = *p;
    if (c < 0x80) {
      *o++ = static_cast<char>(c);
      ++p;
      continue;
    }
    std::uint32_t cp = 0;
    std::size_t n;
    if ((c & 0xF0) == 0xE0 && end - p >= 3 && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80) {
      // Three bytes, the form of nearly all Japanese text, decoded in place.
      cp = (static_cast<std::uint32_t>(c & 0x0F) << 12) | (static_cast<std::uint32_t>(p[1] & 0x3F) << 6) |
           (p[2] & 0x3Fu);
      n = cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF) ? 0 : 3;
    } else {
      n = DecodeUtf8(std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)), cp);
    }
    if (n == 0) {
      // Not UTF-8: one byte becomes the substitute, and decoding goes on after it.
      lost = true;
      *o++ = '?';
      ++p;
      continue;
    }
    // Here cp is at least 0x80.
    const std::uint16_t code = cp < 0x10000 ? encode[cp] : 0;
    if (code == 0) {
      lost = true;
      *o++ = '?';
    } else {
      if (readsOther[cp]) other = true;
      if (code >= 0x100) *o++ = static_cast<char>(code >> 8);
      *o++ = static_cast<char>(code & 0xFF);
    }
    p += n;
  }
  out.resize(static_cast<std::size_t>(o - out.data()));
  if (lost && lossy) *lossy = true;
  if ((lost || other) && inexact) *inexact = true;
}

std::size_t Cp932ToUtf8Some(const unsigned char* in, std::size_t inSize, unsigned char* out, std::size_t outSize,
                            std::size_t& written, bool& invalid) {
  static const Cp932Tables& t = Cp932Tables::Get();
  std::size_t i = 0;
  std::size_t o = 0;
  invalid = false;
  while (i < inSize) {
    // Runs of ASCII, most of any file, are copied as they are, eight bytes at a time.
    while (i + 8 <= inSize && o + 8 <= outSize) {
      std::uint64_t word;
      std::memcpy(&word, in + i, 8);
      if (word & 0x8080808080808080u) break;
      std::memcpy(out + o, &word, 8);
      i += 8;
      o += 8;
    }
    while (i < inSize && o < outSize && in[i] < 0x80) out[o++] = in[i++];
    if (i == inSize || o == outSize) break;
    const unsigned char lead = in[i];
    std::uint32_t cp = 0;
    std::size_t n = 0;
    if (!t.IsLead(lead)) {
      cp = t.Single(lead);
      n = cp ? 1 : 0;
    } else if (i + 1 < inSize) {
      cp = t.Double(lead, in[i + 1]);
      n = cp ? 2 : 0;
    }
    if (n == 0) {
      // The last byte may be the start of a character the next block completes.
      if (i + 1 != inSize) invalid = true;
      break;
    }
    const std::size_t need = cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
    if (o + need > outSize) break;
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
  written = o;
  return i;
}

std::string Utf16LeToCp932(std::string_view utf16le) {
  std::string out;
  std::size_t i = 0;
  while (i + 1 < utf16le.size()) {
    std::uint32_t unit = static_cast<unsigned char>(utf16le[i]) | (static_cast<unsigned char>(utf16le[i + 1]) << 8);
    i += 2;
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16le.size()) {
      const std::uint32_t low =
          static_cast<unsigned char>(utf16le[i]) | (static_cast<unsigned char>(utf16le[i + 1]) << 8);
      if (low >= 0xDC00 && low <= 0xDFFF) {
        i += 2;
        out.push_back('?');  // beyond the BMP: no CP932 form
        continue;
      }
    }
    const std::uint16_t code = (unit >= 0xD800 && unit <= 0xDFFF) ? 0 : EncodeCp932(unit);
    if (code == 0 && unit != 0)
      out.push_back('?');
    else
      AppendCp932(out, code);
  }
  if (i < utf16le.size()) out.push_back('?');  // half a unit at the end
  return out;
}

std::string Latin1ToUtf8(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size() * 2);
  for (unsigned char c : latin1) AppendUtf8(out, c);
  return out;
}

bool IsValidUtf8(std::string_view text) {
  while (!text.empty()) {
    std::uint32_t cp;
    const std::size_t n = DecodeUtf8(text, cp);
    if (n == 0) return false;
    text.remove_prefix(n);
  }
  return true;
}

}  // namespace RUNOCodec
