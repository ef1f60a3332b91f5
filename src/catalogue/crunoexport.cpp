#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunoreports.h"
#include "io/crunocodec.h"
#include "io/crunoerrors.h"
#include "io/crunosafefile.h"

namespace {

// Bytes gathered before one write to the file: large enough that the system calls cost
// nothing next to the conversion.
constexpr std::size_t kChunk = std::size_t{1} << 20;

// The report's bytes on their way into a safe file: gathered in one buffer and written out
// in large chunks, so a report of any size needs little memory. Catalogue texts are converted
// from CP932 to UTF-8 straight into the buffer.
class CReportWriter final {
 public:
  explicit CReportWriter(const std::string& path) : m_file(path), m_buffer(kChunk * 2) {}

  // Room for `n` more bytes; returns where they go. Advance by what was written.
  char* Reserve(std::size_t n) {
    if (m_nUsed + n > m_buffer.size()) {
      Flush();
      if (n > m_buffer.size()) m_buffer.resize(n);
    }
    return m_buffer.data() + m_nUsed;
  }
  void Advance(char* end) {
    m_nUsed = static_cast<std::size_t>(end - m_buffer.data());
    if (m_nUsed >= kChunk) Flush();
  }

  void Raw(std::string_view bytes) {
    char* o = Reserve(bytes.size());
    std::memcpy(o, bytes.data(), bytes.size());
    Advance(o + bytes.size());
  }
  void Char(char c) {
    char* o = Reserve(1);
    *o = c;
    Advance(o + 1);
  }
  void Number(std::uint64_t value) {
    char* o = Reserve(24);
    Advance(std::to_chars(o, o + 24, value).ptr);
  }

  // CP932 text as UTF-8 at `o`, which has room for three bytes per input byte. A byte that
  // is no character becomes U+FFFD, as everywhere else in the program.
  static char* Convert(char* o, std::string_view cp932) {
    const auto* in = reinterpret_cast<const unsigned char*>(cp932.data());
    std::size_t left = cp932.size();
    while (left) {
      std::size_t written = 0;
      bool invalid = false;
      const std::size_t used =
          RUNOCodec::Cp932ToUtf8Some(in, left, reinterpret_cast<unsigned char*>(o), left * 3, written, invalid);
      o += written;
      in += used;
      left -= used;
      if (left) {
        std::memcpy(o, "\xEF\xBF\xBD", 3);
        o += 3;
        ++in;
        --left;
      }
    }
    return o;
  }

  void Finish() {
    Flush();
    m_file.Commit();
  }

 private:
  void Flush() {
    const char* p = m_buffer.data();
    std::size_t left = m_nUsed;
    while (left) {
      const ssize_t n = ::write(m_file.Descriptor(), p, left);
      if (n < 0) {
        if (errno == EINTR) continue;
        CRUNOFileError::Throw(errno, m_file.GetPath());
      }
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    m_nUsed = 0;
  }

  CRUNOSafeFile m_file;
  std::vector<char> m_buffer;
  std::size_t m_nUsed = 0;
};

// Calls `visit(artist, path)` for every artist of the subtree in dump order (an artist before
// its sub-artists); `path` is the CP932 names from below the catalogue's root joined by "/",
// and `leave(artist)` follows once the artist's sub-artists are done.
template <class Visit, class Leave>
void WalkArtists(const CRUNOArtist& catalogueRoot, const CRUNOArtist& artist, std::string& path, Visit& visit,
                 Leave& leave) {
  visit(artist, std::string_view(path));
  for (const CRUNOArtist* sub : artist.SubArtists()) {
    const std::size_t mark = path.size();
    if (&artist != &catalogueRoot) path += '/';
    path += sub->NameView();
    WalkArtists(catalogueRoot, *sub, path, visit, leave);
    path.resize(mark);
  }
  leave(artist, std::string_view(path));
}

// The subtree's own path, as WalkArtists starts it.
std::string PathOf(const CRUNOArtist& catalogueRoot, const CRUNOArtist& subtree) {
  std::vector<const CRUNOArtist*> chain;
  for (const CRUNOArtist* a = &subtree; a && a != &catalogueRoot; a = a->GetParent()) chain.push_back(a);
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (it != chain.rbegin()) path += '/';
    path += (*it)->NameView();
  }
  return path;
}

std::uint64_t DiscSeconds(const CRUNODisc& disc) {
  std::uint64_t seconds = 0;
  for (std::size_t k = 0; k < disc.GetTrackCount(); ++k) seconds += RUNOTrackSeconds(disc.GetTrackAt(k)->TimeView());
  return seconds;
}

// ---- CSV ----------------------------------------------------------------------------------

// Bytes that make a CSV field need quotes. None of them is ever the second byte of a CP932
// character (those start at 0x40), so the CP932 bytes can be searched directly.
bool NeedsQuotes(std::string_view text) {
  for (char c : text)
    if (c == ',' || c == '"' || c == '\r' || c == '\n') return true;
  return false;
}

// One CSV field of CP932 text, converted, quoted when it must be, its quotes doubled.
char* CsvField(char* o, std::string_view cp932) {
  if (!NeedsQuotes(cp932)) return CReportWriter::Convert(o, cp932);
  *o++ = '"';
  for (;;) {
    const std::size_t quote = cp932.find('"');
    o = CReportWriter::Convert(o, cp932.substr(0, quote));
    if (quote == std::string_view::npos) break;
    *o++ = '"';
    *o++ = '"';
    cp932.remove_prefix(quote + 1);
  }
  *o++ = '"';
  return o;
}
// Room a field may take: three bytes per byte, a quote doubles to two (less than three), the
// two enclosing quotes and the separator.
std::size_t CsvRoom(std::string_view cp932) { return cp932.size() * 3 + 3; }

void WriteField(CReportWriter& out, std::string_view cp932) {
  char* o = out.Reserve(CsvRoom(cp932));
  out.Advance(CsvField(o, cp932));
}

class CCsvExport final {
 public:
  CCsvExport(const CRUNOArtist& catalogueRoot, RUNOCsvRows rows, const std::string& path)
      : m_pRoot(&catalogueRoot), m_rows(rows), m_out(path) {}

  void Run(const CRUNOArtist& subtree) {
    m_out.Raw("\xEF\xBB\xBF");
    m_out.Raw(m_rows == RUNOCsvRows::kPerDisc
                  ? "path,title,artist,genre,language,label,year,tracks,seconds,mediaId,toc\r\n"
                  : "path,disc,title,artist,index,track,time\r\n");
    std::string path = PathOf(*m_pRoot, subtree);
    auto visit = [](const CRUNOArtist&, std::string_view) {};
    // An artist's discs follow its sub-artists, as in the dump.
    auto leave = [this](const CRUNOArtist& artist, std::string_view artistPath) { Discs(artist, artistPath); };
    WalkArtists(*m_pRoot, subtree, path, visit, leave);
    m_out.Finish();
  }

 private:
  void Discs(const CRUNOArtist& artist, std::string_view path) {
    if (artist.GetDiscCount() == 0) return;
    // The path field is the same for every row of the artist: made once.
    m_strPathField.resize(CsvRoom(path));
    m_strPathField.resize(static_cast<std::size_t>(CsvField(m_strPathField.data(), path) - m_strPathField.data()));
    std::size_t number = 0;
    for (const CRUNODisc* disc : artist.Discs()) {
      ++number;
      if (m_rows == RUNOCsvRows::kPerDisc)
        DiscRow(*disc);
      else
        TrackRows(*disc, number);
    }
  }

  void DiscRow(const CRUNODisc& disc) {
    static constexpr CRUNODisc::Field kBefore[] = {CRUNODisc::kTitle,    CRUNODisc::kArtist, CRUNODisc::kGenre,
                                                   CRUNODisc::kLanguage, CRUNODisc::kLabel,  CRUNODisc::kYear};
    m_out.Raw(m_strPathField);
    for (CRUNODisc::Field field : kBefore) {
      m_out.Char(',');
      WriteField(m_out, disc.TextView(field));
    }
    m_out.Char(',');
    m_out.Number(disc.GetTrackCount());
    m_out.Char(',');
    m_out.Number(DiscSeconds(disc));
    m_out.Char(',');
    WriteField(m_out, disc.TextView(CRUNODisc::kMediaId));
    m_out.Char(',');
    WriteField(m_out, disc.TextView(CRUNODisc::kToc));
    m_out.Raw("\r\n");
  }

  void TrackRows(const CRUNODisc& disc, std::size_t number) {
    // path,disc,title,artist, is the same for every track of the disc.
    const std::string_view title = disc.TextView(CRUNODisc::kTitle);
    const std::string_view artist = disc.TextView(CRUNODisc::kArtist);
    m_strDiscFields.resize(m_strPathField.size() + 26 + CsvRoom(title) + CsvRoom(artist));
    char* o = m_strDiscFields.data();
    std::memcpy(o, m_strPathField.data(), m_strPathField.size());
    o += m_strPathField.size();
    *o++ = ',';
    o = std::to_chars(o, o + 24, number).ptr;
    *o++ = ',';
    o = CsvField(o, title);
    *o++ = ',';
    o = CsvField(o, artist);
    *o++ = ',';
    const std::size_t prefix = static_cast<std::size_t>(o - m_strDiscFields.data());
    for (std::size_t k = 0; k < disc.GetTrackCount(); ++k) {
      const CRUNOTrack& track = *disc.GetTrackAt(k);
      const std::string_view index = track.IndexView();
      const std::string_view trackTitle = track.TitleView();
      const std::string_view time = track.TimeView();
      char* row = m_out.Reserve(prefix + CsvRoom(index) + CsvRoom(trackTitle) + CsvRoom(time) + 2);
      std::memcpy(row, m_strDiscFields.data(), prefix);
      row += prefix;
      row = CsvField(row, index);
      *row++ = ',';
      row = CsvField(row, trackTitle);
      *row++ = ',';
      row = CsvField(row, time);
      *row++ = '\r';
      *row++ = '\n';
      m_out.Advance(row);
    }
  }

  const CRUNOArtist* m_pRoot;
  RUNOCsvRows m_rows;
  CReportWriter m_out;
  std::string m_strPathField;
  std::string m_strDiscFields;
};

}  // namespace

void RUNOExportCsv(const CRUNOArtist& catalogueRoot, const CRUNOArtist& subtree, RUNOCsvRows rows,
                   const std::string& path) {
  CCsvExport(catalogueRoot, rows, path).Run(subtree);
}
