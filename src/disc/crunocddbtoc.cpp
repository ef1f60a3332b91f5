/*
 * Checks a disc's track positions once, in the constructor, so that later arithmetic can subtract
 * neighbouring positions without wrapping below zero. Parse only turns text into numbers, splits
 * off the last one as the lead-out and leaves the order checks to that constructor. Malformed
 * input ends in BadToc, which throws. A default-made object skips the checks and has no tracks,
 * which is why GetDiscId tests for that.
 */
#include "disc/crunocddbtoc.h"

#include <cstdio>

#include "disc/ccomerror.h"

namespace {

// Frames of 100 hours: far beyond any CD, small enough that no sum overflows.
constexpr std::uint32_t kMaxFrames = 100u * 3600u * 75u;

[[noreturn]] void BadToc(const std::string& why) {
  throw CComError(RUNO_E_CDDB_BADTOC, "目次 (TOC) の形式が正しくありません: " + why);
}

unsigned DigitSum(std::uint32_t n) {
  unsigned sum = 0;
  for (; n > 0; n /= 10) sum += n % 10;
  return sum;
}

}  // namespace

CRUNOCddbToc::CRUNOCddbToc(std::vector<std::uint32_t> offsets, std::uint32_t leadout, int firstTrack)
    : m_offsets(std::move(offsets)), m_nLeadout(leadout), m_nFirstTrack(firstTrack) {
  if (m_offsets.empty()) BadToc("トラックがありません");
  // The last track number counts, not just the number of tracks: 96 tracks from number 5 end at
  // 100 and are refused.
  if (m_nFirstTrack < 1 || m_offsets.size() + static_cast<std::size_t>(m_nFirstTrack) - 1 > kMaxTracks)
    BadToc("トラックが多すぎます");
  // Bounding the lead-out is enough, because the loop below makes every offset smaller than it.
  if (m_nLeadout > kMaxFrames) BadToc("位置が大きすぎます");
  // Every position counts the 150 frames (2 seconds) of the lead-in.
  if (m_offsets.front() < 150) BadToc("最初のトラックの位置が 150 (2 秒のリードイン) より前です");
  for (std::size_t i = 0; i < m_offsets.size(); ++i) {
    const std::uint32_t next = i + 1 < m_offsets.size() ? m_offsets[i + 1] : m_nLeadout;
    if (m_offsets[i] >= next) BadToc("位置が増加していません");
  }
}

CRUNOCddbToc CRUNOCddbToc::Parse(std::string_view text) {
  std::vector<std::uint32_t> numbers;
  std::size_t i = 0;
  while (i < text.size()) {
    // Every number but the first needs exactly one space before it. A leading, doubled or trailing
    // space leaves no digits to read and fails below.
    if (!numbers.empty() || i > 0) {
      if (text[i] != ' ') BadToc("数字と空白以外の文字があります");
      ++i;
    }
    std::uint64_t value = 0;
    std::size_t digits = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
      value = value * 10 + static_cast<unsigned>(text[i] - '0');
      // Tested after each digit, so a long run of digits stops before the 64-bit value can
      // overflow.
      if (value > kMaxFrames) BadToc("位置が大きすぎます");
    }
    if (digits == 0) BadToc("数字がありません");
    numbers.push_back(static_cast<std::uint32_t>(value));
    if (numbers.size() > kMaxTracks + 1) BadToc("トラックが多すぎます");
  }
  if (numbers.size() < 2) BadToc("トラックがありません");
  const std::uint32_t leadout = numbers.back();
  numbers.pop_back();
  return CRUNOCddbToc(std::move(numbers), leadout);
}

std::string CRUNOCddbToc::Text() const {
  std::string text;
  for (std::uint32_t offset : m_offsets) text += std::to_string(offset) + ' ';
  return text + std::to_string(m_nLeadout);
}

std::uint32_t CRUNOCddbToc::GetTrackFrames(int track) const {
  if (track < 1 || track > GetTrackCount()) return 0;
  const std::size_t i = static_cast<std::size_t>(track - 1);
  const std::uint32_t next = i + 1 < m_offsets.size() ? m_offsets[i + 1] : m_nLeadout;
  return next - m_offsets[i];
}

// For "150 21052 41257 300000" the starts are 2, 280 and 550 seconds, with digit sums 2 + 10 + 10
// = 22 (0x16). The length is 4000 - 2 = 3998 seconds (0x0F9E) and there are 3 tracks, so the id is
// 160f9e03. Both times are cut to whole seconds before subtracting.
std::uint32_t CRUNOCddbToc::GetDiscId() const {
  if (m_offsets.empty()) return 0;
  unsigned n = 0;
  for (std::uint32_t offset : m_offsets) n += DigitSum(offset / 75);
  const std::uint32_t t = m_nLeadout / 75 - m_offsets.front() / 75;
  return ((n % 0xff) << 24) | (t << 8) | static_cast<std::uint32_t>(m_offsets.size());
}

std::string CRUNOCddbToc::GetDiscIdText() const {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08x", static_cast<unsigned>(GetDiscId()));
  return buf;
}
