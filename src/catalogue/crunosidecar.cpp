#include "catalogue/crunosidecar.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <future>
#include <nlohmann/json.hpp>
#include <optional>
#include <unordered_map>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunodisc.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunothreads.h"
#include "catalogue/crunounicode.h"
#include "io/crunocodec.h"
#include "io/crunoerrors.h"
#include "io/crunoreadfile.h"
#include "io/crunosafefile.h"

using nlohmann::json;

namespace {

constexpr const char* kFileName = "discs.json";
constexpr const char* kPendingName = "discs.json.new";
// No text of a disc's facts is longer; a longer one makes the disc's entry void.
constexpr std::size_t kMaxText = std::size_t{64} << 10;

// Record texts are CP932; JSON holds UTF-8.
std::string ToUtf8(const std::string& cp932) { return RUNOCodec::Cp932ToUtf8(cp932); }

// The names an exact text gives its field by, for a disc and for a track.
constexpr const char* kDiscFieldNames[] = {"mediaId",  "toc",   "title", "artist", "genre",
                                           "language", "label", "year",  "notes"};
constexpr const char* kTrackFieldNames[] = {"index", "title", "time"};
static_assert(std::size(kDiscFieldNames) == CRUNODisc::kFieldCount);
static_assert(std::size(kTrackFieldNames) == CRUNOTrack::kFieldCount);

int FieldByName(const std::string& name, bool track) {
  const char* const* names = track ? kTrackFieldNames : kDiscFieldNames;
  const std::size_t count = track ? std::size(kTrackFieldNames) : std::size(kDiscFieldNames);
  for (std::size_t i = 0; i < count; ++i)
    if (name == names[i]) return static_cast<int>(i);
  return -1;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

enum class Bytes { absent, unreadable, read };

// Renames the sidecar file `file`, when it is a regular file itself (not a link), to a free
// name "<file>.<why>-<UTC time>[-n]" beside it; the new path, or empty when it stays.
// Called under the folder's lock, so no other save of ours takes the name in between.
std::string KeepAside(const std::string& file, const char* why) {
  struct stat st;
  if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  char when[32] = "";
  if (::gmtime_r(&now, &utc)) std::strftime(when, sizeof when, "%Y%m%dT%H%M%SZ", &utc);
  const std::string base = file + "." + why + "-" + when;
  for (int n = 0; n < 100; ++n) {
    const std::string aside = n == 0 ? base : base + "-" + std::to_string(n);
    struct stat taken;
    if (::lstat(aside.c_str(), &taken) == 0 || errno != ENOENT) continue;
    try {
      RUNORenameDurably(file, aside);
      return aside;
    } catch (const CRUNOFileError&) {
      return {};  // a folder we may not write: the file stays, and is not used
    }
  }
  return {};
}

// The whole of a sidecar file. Only a regular file is read, never waiting for a FIFO or a
// device, and none larger than the cap.
Bytes ReadBytes(const std::string& path, std::string& bytes) {
  struct stat before;
  if (::stat(path.c_str(), &before) != 0) return errno == ENOENT ? Bytes::absent : Bytes::unreadable;
  if (!S_ISREG(before.st_mode)) return Bytes::unreadable;  // not even opened: a device may act on that
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? Bytes::absent : Bytes::unreadable;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > CRUNOSidecar::kMaxBytes)
    return Bytes::unreadable;
  bytes.assign(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Bytes::unreadable;
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  bytes.resize(done);
  return Bytes::read;
}

// Whether a recorded stamp is of the catalogue as read (`catalogue`, in the current form).
// A stamp recorded in the older form is checked against the file's bytes in that form,
// which costs one more read of the file; the next save records the current form.
bool StampMatches(const CRUNOFileStamp& recorded, const CRUNOFileStamp& catalogue, const std::string& path) {
  if (!recorded.Legacy()) return recorded == catalogue;
  if (recorded.size != catalogue.size) return false;
  try {
    CRUNOReadFile file(path);
    if (file.Size() != catalogue.size) return false;
    return RUNOLegacyStampOfFile(file.Descriptor(), path, file.Size()) == recorded;
  } catch (const CRUNOFileError&) {
    return false;
  }
}

// What a sidecar's bytes hold.
struct CParsed {
  CRUNOFileStamp catalogue;  // empty: none recorded
  std::map<CRUNOSidecar::Key, CRUNOSidecar::Entry> entries;
  std::vector<CRUNOSidecar::ExactText> texts;
  std::vector<CRUNOSidecar::Reading> readings;
};

// Reads a sidecar's JSON as it is parsed, keeping only what a sidecar has: the catalogue's
// stamp and the discs' texts. Nothing else is built, so a sidecar costs its bytes, a
// bounded parser state and the entries kept; nesting beyond kMaxDepth ends the parse.
class CSidecarSax final : public json::json_sax_t {
 public:
  CSidecarSax(CParsed& out, const std::set<CRUNOSidecar::Key>* keep) : m_out(out), m_pKeep(keep) {}

  bool Complete() const { return m_bDiscs && m_frames.empty(); }

  bool null() override { return Value(); }
  bool boolean(bool value) override {
    if (In(Role::reading) && m_frames.back().key == "set") m_bSet = value;
    return Value();
  }
  bool number_integer(number_integer_t) override { return Value(); }
  bool number_unsigned(number_unsigned_t value) override {
    if (In(Role::catalogue) && m_frames.back().key == "size") m_stamp.size = value;
    if (In(Role::text) && m_frames.back().key == "track" && value < 100000) m_nTrack = static_cast<int>(value);
    if (In(Role::reading) && m_frames.back().key == "at" && value < (1u << 30)) m_nTrack = static_cast<int>(value);
    return Value();
  }
  bool number_float(number_float_t, const string_t&) override { return Value(); }
  bool string(string_t& value) override {
    if (In(Role::catalogue) && m_frames.back().key == "hash") m_stamp.hash = value;
    if (In(Role::path)) {
      if (value.size() > kMaxText) m_bVoid = true;
      (m_bReadingDisc ? m_discValues : m_path).push_back(std::move(value));
      return Value();
    }
    if (In(Role::reading)) {
      const std::string& key = m_frames.back().key;
      std::string* field = key == "reading" ? &m_text : key == "of" ? &m_field : nullptr;
      if (field) {
        if (value.size() > kMaxText) m_bVoid = true;
        *field = std::move(value);
      }
      return Value();
    }
    if (In(Role::text)) {
      const std::string& key = m_frames.back().key;
      std::string* field = key == "mediaId" ? &m_mediaId
                           : key == "toc"   ? &m_toc
                           : key == "field" ? &m_field
                           : key == "text"  ? &m_text
                                            : nullptr;
      if (field) {
        if (value.size() > kMaxText) m_bVoid = true;
        *field = std::move(value);
      }
      return Value();
    }
    if (In(Role::disc)) {
      const std::string& key = m_frames.back().key;
      std::string* field = key == "mediaId"     ? &m_mediaId
                           : key == "toc"       ? &m_toc
                           : key == "releaseId" ? &m_entry.releaseId
                           : key == "barcode"   ? &m_entry.barcode
                           : key == "source"    ? &m_entry.source
                           : key == "medium"    ? &m_entry.medium
                           : key == "country"   ? &m_entry.country
                           : key == "catno"     ? &m_entry.catalogNumber
                                                : nullptr;
      // What was given back to the databases.
      if (!field)
        field = key == "mbSubmitted"  ? &m_entry.mbSubmitted
                : key == "cddbSent"   ? &m_entry.cddbSent
                : key == "cddbMode"   ? &m_entry.cddbMode
                : key == "cddbAnswer" ? &m_entry.cddbAnswer
                                      : nullptr;
      if (field) {
        if (value.size() > kMaxText) m_bVoid = true;
        *field = std::move(value);
      }
    }
    return Value();
  }
  bool binary(binary_t&) override { return Value(); }
  bool start_object(std::size_t) override {
    Role role = Role::other;
    if (m_frames.empty())
      role = Role::root;
    else if (In(Role::root) && m_frames.back().key == "catalogue")
      role = Role::catalogue;
    else if (In(Role::discs))
      role = Role::disc;
    else if (In(Role::texts))
      role = Role::text;
    else if (In(Role::readings))
      role = Role::reading;
    if (role == Role::text || role == Role::reading) {
      m_bSet = false;
      m_discValues.clear();
      m_mediaId.clear();
      m_toc.clear();
      m_field.clear();
      m_text.clear();
      m_path.clear();
      m_bPath = false;
      m_bDiscList = false;
      m_nTrack = -1;
      m_bVoid = false;
    }
    if (role == Role::disc) {
      m_mediaId.clear();
      m_toc.clear();
      m_entry = {};
      m_bVoid = false;
    }
    return Push(role);
  }
  bool key(string_t& value) override {
    // Keys matter only where the sidecar's own fields are; elsewhere they are not kept.
    if (m_frames.back().role != Role::other) m_frames.back().key = std::move(value);
    return true;
  }
  bool end_object() override {
    const Role role = m_frames.back().role;
    m_frames.pop_back();
    if (role == Role::disc) KeepDisc();
    if (role == Role::text) KeepText();
    if (role == Role::reading) KeepReading();
    if (role == Role::catalogue && !m_stamp.hash.empty()) m_out.catalogue = m_stamp;
    return true;
  }
  bool start_array(std::size_t) override {
    if (m_frames.empty()) return false;  // a sidecar is an object
    const bool discs = In(Role::root) && m_frames.back().key == "discs";
    if (discs) m_bDiscs = true;
    if (In(Role::root) && m_frames.back().key == "texts") return Push(Role::texts);
    if (In(Role::root) && m_frames.back().key == "readings") return Push(Role::readings);
    if ((In(Role::text) || In(Role::reading)) && (m_frames.back().key == "artist" || m_frames.back().key == "disc")) {
      (m_frames.back().key == "artist" ? m_bPath : m_bDiscList) = true;
      // A reading's disc list is kept apart from its artist's names, whichever comes first.
      m_bReadingDisc = In(Role::reading) && m_frames.back().key == "disc";
      return Push(Role::path);
    }
    return Push(discs ? Role::discs : Role::other);
  }
  bool end_array() override {
    if (In(Role::path)) m_bReadingDisc = false;
    m_frames.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  enum class Role { root, catalogue, discs, disc, texts, text, readings, reading, path, other };
  struct Frame {
    Role role;
    std::string key;  // the last key of an object
  };

  bool In(Role role) const { return !m_frames.empty() && m_frames.back().role == role; }
  // A plain value: at the top it is no sidecar; "discs" must be an array.
  bool Value() {
    if (m_frames.empty()) return false;
    if (In(Role::root) && m_frames.back().key == "discs") return false;
    return true;
  }
  bool Push(Role role) {
    if (m_frames.size() >= static_cast<std::size_t>(CRUNOSidecar::kMaxDepth)) return false;
    if (role == Role::other && In(Role::root) && m_frames.back().key == "discs") return false;
    m_frames.push_back({role, {}});
    return true;
  }
  void KeepDisc() {
    if (m_bVoid) return;
    if (m_entry.IsEmpty()) return;
    CRUNOSidecar::Key key{RUNOCodec::Utf8ToCp932(m_mediaId), RUNOCodec::Utf8ToCp932(m_toc)};
    if (key.first.empty() && key.second.empty()) return;
    if (m_pKeep && !m_pKeep->count(key)) return;
    m_out.entries[std::move(key)] = std::move(m_entry);
  }

  // A disc's exact texts: its media id and table of contents, then pairs of a field ("title",
  // or "2.title" for the third track's) and its text.
  void KeepDiscList() {
    if (m_bVoid || m_path.size() < 4 || m_path.size() % 2 != 0) return;
    const CRUNOSidecar::Key key{RUNOCodec::Utf8ToCp932(m_path[0]), RUNOCodec::Utf8ToCp932(m_path[1])};
    if (key.first.empty() && key.second.empty()) return;
    if (m_pKeep && !m_pKeep->count(key)) return;
    for (std::size_t i = 2; i + 1 < m_path.size(); i += 2) {
      std::string& value = m_path[i + 1];
      if (value.empty() || !RUNOCodec::IsValidUtf8(value) || value.find('\0') != std::string::npos) continue;
      const std::string& name = m_path[i];
      CRUNOSidecar::ExactText text;
      text.disc = key;
      const std::size_t dot = name.find('.');
      if (dot != std::string::npos) {
        int track = 0;
        for (std::size_t k = 0; k < dot; ++k) {
          if (name[k] < '0' || name[k] > '9' || track > 10000) {
            track = -1;
            break;
          }
          track = track * 10 + (name[k] - '0');
        }
        if (dot == 0 || track < 0) continue;
        text.track = track;
        text.field = FieldByName(name.substr(dot + 1), true);
      } else {
        text.field = FieldByName(name, false);
      }
      if (text.field < 0) continue;
      text.text = std::move(value);
      m_out.texts.push_back(std::move(text));
    }
  }

  // An exact text is kept when it says which record and field it belongs to.
  void KeepText() {
    if (m_bDiscList) {
      KeepDiscList();
      return;
    }
    if (m_bVoid || m_text.empty() || !RUNOCodec::IsValidUtf8(m_text) || m_text.find('\0') != std::string::npos) return;
    CRUNOSidecar::ExactText text;
    if (m_bPath) {
      if (m_path.empty()) return;
      for (const std::string& name : m_path) text.artist.push_back(RUNOCodec::Utf8ToCp932(name));
    } else {
      text.disc = {RUNOCodec::Utf8ToCp932(m_mediaId), RUNOCodec::Utf8ToCp932(m_toc)};
      if (text.disc.first.empty() && text.disc.second.empty()) return;
      if (m_pKeep && !m_pKeep->count(text.disc)) return;
      text.track = m_nTrack;
      text.field = FieldByName(m_field, m_nTrack >= 0);
      if (text.field < 0) return;
    }
    text.text = std::move(m_text);
    m_out.texts.push_back(std::move(text));
  }

  // A reading's mark: "set", or the eight hex digits of the hash of the name it was derived
  // from. False for anything else.
  static bool ReadMark(const std::string& mark, bool set, RUNOReadings::Kept& kept) {
    kept.set = set || mark == "set";
    kept.of = 0;
    if (kept.set) return true;
    if (mark.size() != 8) return false;
    for (const char c : mark) {
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return false;
      kept.of = kept.of << 4 | static_cast<std::uint32_t>(digit);
    }
    return true;
  }
  static bool UsableReading(const std::string& text) {
    return RUNOCodec::IsValidUtf8(text) && text.find('\0') == std::string::npos;
  }

  // A disc's readings: its media id and table of contents, then threes of a field ("title" or
  // "artist"), its reading and its mark. An artist's: the path of stored names, "reading",
  // and "set": true or "of": the mark.
  void KeepReading() {
    if (m_bVoid) return;
    CRUNOSidecar::Reading reading;
    if (m_bDiscList) {
      // A disc known by its place has its artist's names beside the list.
      if (m_bPath)
        for (const std::string& name : m_path) reading.artist.push_back(RUNOCodec::Utf8ToCp932(name));
      m_path = std::move(m_discValues);
      if (m_path.size() < 5 || (m_path.size() - 2) % 3 != 0) return;
      reading.disc = {RUNOCodec::Utf8ToCp932(m_path[0]), RUNOCodec::Utf8ToCp932(m_path[1])};
      const bool keyless = reading.disc.first.empty() && reading.disc.second.empty();
      if (keyless) {
        if (!m_bPath || m_nTrack < 0) return;
        reading.at = m_nTrack;
      } else {
        reading.artist.clear();
        if (m_pKeep && !m_pKeep->count(reading.disc)) return;
      }
      for (std::size_t i = 2; i + 2 < m_path.size(); i += 3) {
        const int slot = m_path[i] == "title" ? 0 : m_path[i] == "artist" ? 1 : -1;
        if (slot < 0 || !UsableReading(m_path[i + 1])) continue;
        RUNOReadings::Kept kept;
        if (!ReadMark(m_path[i + 2], false, kept)) continue;
        if (kept.set && m_path[i + 1].empty()) continue;
        kept.reading = std::move(m_path[i + 1]);
        reading.has[slot] = true;
        reading.kept[slot] = std::move(kept);
      }
      if (!reading.has[0] && !reading.has[1]) return;
    } else {
      if (!m_bPath || m_path.empty() || !UsableReading(m_text)) return;
      RUNOReadings::Kept kept;
      if (!ReadMark(m_field, m_bSet, kept)) return;
      if (kept.set && m_text.empty()) return;
      for (const std::string& name : m_path) reading.artist.push_back(RUNOCodec::Utf8ToCp932(name));
      kept.reading = std::move(m_text);
      reading.has[0] = true;
      reading.kept[0] = std::move(kept);
    }
    m_out.readings.push_back(std::move(reading));
  }

  CParsed& m_out;
  const std::set<CRUNOSidecar::Key>* m_pKeep;
  bool m_bSet = false;
  bool m_bReadingDisc = false;            // in a reading's disc list
  std::vector<std::string> m_discValues;  // a reading's disc list
  std::string m_field;
  std::string m_text;
  std::vector<std::string> m_path;
  bool m_bPath = false;
  bool m_bDiscList = false;
  int m_nTrack = -1;
  std::vector<Frame> m_frames;
  bool m_bDiscs = false;
  CRUNOFileStamp m_stamp;
  std::string m_mediaId;
  std::string m_toc;
  CRUNOSidecar::Entry m_entry;
  bool m_bVoid = false;
};

// A JSON reader for the sidecar, driving the handler above as the library's event parser
// would, without the library's cost per byte (a sidecar of a large catalogue holds
// megabytes of exact texts, read beside the catalogue on every open). Strict JSON: a
// string is UTF-8 without raw control characters, escapes are JSON's own, nothing follows
// the top value. Every token is short: no string longer than kMaxToken bytes as written,
// no number or word longer than 64, so a sidecar of one endless token costs no more than
// its bytes. The nesting is held in a list of its own, and the handler ends the read
// beyond kMaxDepth.
class CJsonReader final {
 public:
  CJsonReader(std::string_view text, CSidecarSax& sax)
      : m_p(text.data()), m_end(text.data() + text.size()), m_sax(sax) {}

  bool Read() {
    // Each open container: 'o' an object, 'a' an array; and whether a value came already.
    std::vector<char> open;
    bool wantValue = true;  // a value is due (else a comma or a closing bracket)
    for (;;) {
      SkipBlanks();
      if (m_p == m_end) return false;
      const char c = *m_p;
      if (!wantValue) {
        if (c == ',' && !open.empty()) {
          ++m_p;
          if (open.back() == 'o' && !Key()) return false;
          wantValue = true;
          continue;
        }
        if ((c == '}' && !open.empty() && open.back() == 'o') || (c == ']' && !open.empty() && open.back() == 'a')) {
          ++m_p;
          open.pop_back();
          if (!(c == '}' ? m_sax.end_object() : m_sax.end_array())) return false;
          if (open.empty()) return Rest();
          continue;
        }
        return false;
      }
      if (c == '{' || c == '[') {
        ++m_p;
        if (!(c == '{' ? m_sax.start_object(std::size_t(-1)) : m_sax.start_array(std::size_t(-1)))) return false;
        open.push_back(c == '{' ? 'o' : 'a');
        SkipBlanks();
        if (m_p != m_end && *m_p == (c == '{' ? '}' : ']')) {
          wantValue = false;  // empty: its closing bracket follows
          continue;
        }
        if (c == '{' && !Key()) return false;
        continue;
      }
      if (!Scalar()) return false;
      if (open.empty()) return Rest();
      wantValue = false;
    }
  }

 private:
  static constexpr std::size_t kMaxToken = 4 * kMaxText;
  static constexpr std::size_t kMaxWord = 64;

  void SkipBlanks() {
    while (m_p != m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t')) ++m_p;
  }
  // Only blanks may follow the top value.
  bool Rest() {
    SkipBlanks();
    return m_p == m_end;
  }
  // An object's member name and its colon.
  bool Key() {
    SkipBlanks();
    if (m_p == m_end || *m_p != '"' || !String(m_string)) return false;
    SkipBlanks();
    if (m_p == m_end || *m_p != ':') return false;
    ++m_p;
    return m_sax.key(m_string);
  }
  bool Scalar() {
    const char c = *m_p;
    if (c == '"') return String(m_string) && m_sax.string(m_string);
    if (c == 't') return Word("true") && m_sax.boolean(true);
    if (c == 'f') return Word("false") && m_sax.boolean(false);
    if (c == 'n') return Word("null") && m_sax.null();
    if (c == '-' || (c >= '0' && c <= '9')) return Number();
    return false;
  }
  bool Word(std::string_view word) {
    if (static_cast<std::size_t>(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word) return false;
    m_p += word.size();
    return true;
  }
  bool Number() {
    const char* begin = m_p;
    const auto digits = [&] {
      const char* from = m_p;
      while (m_p != m_end && *m_p >= '0' && *m_p <= '9') ++m_p;
      return m_p != from;
    };
    bool negative = false, integral = true;
    if (*m_p == '-') {
      negative = true;
      ++m_p;
    }
    if (m_p == m_end) return false;
    if (*m_p == '0') {
      ++m_p;
    } else if (!digits()) {
      return false;
    }
    if (m_p != m_end && *m_p == '.') {
      ++m_p;
      integral = false;
      if (!digits()) return false;
    }
    if (m_p != m_end && (*m_p == 'e' || *m_p == 'E')) {
      ++m_p;
      integral = false;
      if (m_p != m_end && (*m_p == '+' || *m_p == '-')) ++m_p;
      if (!digits()) return false;
    }
    const std::string_view text(begin, static_cast<std::size_t>(m_p - begin));
    if (text.size() > kMaxWord) return false;
    if (integral) {
      std::uint64_t value = 0;
      bool fits = true;
      for (const char d : text.substr(negative ? 1 : 0)) {
        const auto digit = static_cast<std::uint64_t>(d - '0');
        if (value > (UINT64_MAX - digit) / 10) fits = false;
        value = value * 10 + digit;
      }
      if (fits && !negative) return m_sax.number_unsigned(value);
      if (fits && value <= static_cast<std::uint64_t>(INT64_MAX) + 1)
        return m_sax.number_integer(
            value == static_cast<std::uint64_t>(INT64_MAX) + 1 ? INT64_MIN : -static_cast<std::int64_t>(value));
    }
    m_number.assign(text);
    return m_sax.number_float(std::strtod(m_number.c_str(), nullptr), m_number);
  }
  static int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  bool Hex4(std::uint32_t& unit) {
    if (m_end - m_p < 4) return false;
    unit = 0;
    for (int i = 0; i < 4; ++i) {
      const int h = Hex(m_p[i]);
      if (h < 0) return false;
      unit = unit << 4 | static_cast<std::uint32_t>(h);
    }
    m_p += 4;
    return true;
  }
  // A string at m_p (its opening quote) into `out`.
  bool String(std::string& out) {
    out.clear();
    const char* begin = ++m_p;
    for (;;) {
      // The plain bytes up to the next quote, backslash or control character go at once.
      const char* run = m_p;
      while (m_p != m_end && *m_p != '"' && *m_p != '\\' && static_cast<unsigned char>(*m_p) >= 0x20) ++m_p;
      if (m_p != run) {
        const std::string_view plain(run, static_cast<std::size_t>(m_p - run));
        if (!RUNOCodec::IsValidUtf8(plain)) return false;
        out.append(plain);
      }
      if (static_cast<std::size_t>(m_p - begin) > kMaxToken || m_p == m_end) return false;
      if (*m_p == '"') {
        ++m_p;
        return true;
      }
      if (*m_p != '\\') return false;  // a raw control character
      if (++m_p == m_end) return false;
      const char e = *m_p++;
      switch (e) {
        case '"':
        case '\\':
        case '/':
          out.push_back(e);
          break;
        case 'b':
          out.push_back('\b');
          break;
        case 'f':
          out.push_back('\f');
          break;
        case 'n':
          out.push_back('\n');
          break;
        case 'r':
          out.push_back('\r');
          break;
        case 't':
          out.push_back('\t');
          break;
        case 'u': {
          std::uint32_t cp = 0;
          if (!Hex4(cp)) return false;
          if (cp >= 0xDC00 && cp <= 0xDFFF) return false;
          if (cp >= 0xD800 && cp <= 0xDBFF) {
            std::uint32_t low = 0;
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u') return false;
            m_p += 2;
            if (!Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          RUNOUnicode::AppendUtf8(cp, out);
          break;
        }
        default:
          return false;
      }
    }
  }

  const char* m_p;
  const char* m_end;
  CSidecarSax& m_sax;
  std::string m_string;
  std::string m_number;
};

bool Parse(const std::string& bytes, const std::set<CRUNOSidecar::Key>* keep, CParsed& out) {
  CSidecarSax sax(out, keep);
  return CJsonReader(bytes, sax).Read() && sax.Complete();
}

// An exclusive lock on the sidecar folder while a save or a read settles its files, so a
// read never throws away the pending sidecar of a save still under way. Where folders cannot
// be locked, nothing is waited for.
class CFolderLock final {
 public:
  explicit CFolderLock(const std::string& folder) : m_fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
    if (m_fd >= 0) {
      while (::flock(m_fd, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
  }
  CFolderLock(const CFolderLock&) = delete;
  CFolderLock& operator=(const CFolderLock&) = delete;
  ~CFolderLock() {
    if (m_fd >= 0) ::close(m_fd);
  }

 private:
  int m_fd;
};

// The place key of a disc with neither a media id nor a table of contents (typed in by
// hand, imported without one), which its exact texts are kept under: its artist's place in
// a walk over the tree (the root 0, each artist before its sub-artists) and its own place
// among that artist's discs, as {"", "#<artist>/<disc>"}. No table of contents starts with
// "#". Should the catalogue be reordered elsewhere, a text that lands on another disc does
// not apply there unless its best-fit form is that disc's stored text.
bool HasNoIds(const CRUNODisc& disc) {
  return disc.TextView(CRUNODisc::kMediaId).empty() && disc.TextView(CRUNODisc::kToc).empty();
}
std::string PlaceKey(std::size_t artist, std::size_t disc) {
  return "#" + std::to_string(artist) + "/" + std::to_string(disc);
}
CRUNOSidecar::Key TextKeyOf(const CRUNODisc& disc, std::size_t artist, std::size_t place) {
  if (HasNoIds(disc)) return {std::string(), PlaceKey(artist, place)};
  return {std::string(disc.TextView(CRUNODisc::kMediaId)), std::string(disc.TextView(CRUNODisc::kToc))};
}

void CollectKeys(const CRUNOArtist& artist, std::set<CRUNOSidecar::Key>& keys, std::size_t& place) {
  const std::size_t here = place++;
  std::size_t d = 0;
  for (const CRUNODisc* disc : artist.Discs()) {
    keys.emplace(disc->GetMediaId(), disc->GetToc());
    if (HasNoIds(*disc)) keys.emplace(std::string(), PlaceKey(here, d));
    ++d;
  }
  for (const CRUNOArtist* child : artist.SubArtists()) CollectKeys(*child, keys, place);
}

}  // namespace

std::string CRUNOSidecar::FolderFor(const std::string& cataloguePath) {
  constexpr std::string_view kExtension = ".runo";
  std::string_view path = cataloguePath;
  const std::size_t slash = path.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // "a/jazz.runo" and "a/jazz" both give "a/jazz.runo.d"; a name that is nothing but ".runo"
  // counts as having no extension.
  if (name.size() > kExtension.size() && name.substr(name.size() - kExtension.size()) == kExtension)
    return cataloguePath + ".d";
  return cataloguePath + ".runo.d";
}

std::string CRUNOSidecar::FileFor(const std::string& cataloguePath) {
  return FolderFor(cataloguePath) + "/" + kFileName;
}

std::string CRUNOSidecar::PendingFor(const std::string& cataloguePath) {
  return FolderFor(cataloguePath) + "/" + kPendingName;
}

std::set<CRUNOSidecar::Key> CRUNOSidecar::KeysOf(const CRUNOArtist& root) {
  std::set<Key> keys;
  std::size_t place = 0;
  CollectKeys(root, keys, place);
  return keys;
}

void CRUNOSidecar::Set(const std::string& mediaId, const std::string& toc, const Entry& entry) {
  const Key key{mediaId, toc};
  if (entry.IsEmpty())
    m_entries.erase(key);
  else
    m_entries[key] = entry;
}

// The pointer leads into the map, so it dangles once Set erases that entry or Load or Read
// replaces the contents.
const CRUNOSidecar::Entry* CRUNOSidecar::Find(const std::string& mediaId, const std::string& toc) const {
  const auto it = m_entries.find(Key{mediaId, toc});
  return it == m_entries.end() ? nullptr : &it->second;
}

namespace {

// The sidecar's JSON, written as it goes: the layout of a JSON library's dump with an indent
// of one space (members in the order of their names), without building a document first,
// which for the texts of a large catalogue cost more than the rest of the save.
class CJsonOut final {
 public:
  explicit CJsonOut(std::size_t reserve) { m_out.reserve(reserve); }

  // A string, its quotes, backslashes and control characters escaped; bytes that are not
  // UTF-8 become U+FFFD.
  void String(std::string_view text) {
    m_out.push_back('"');
    while (!text.empty()) {
      const auto c = static_cast<unsigned char>(text.front());
      if (c >= 0x80) {
        std::uint32_t cp = 0;
        const std::size_t n = RUNOCodec::DecodeUtf8(text, cp);
        if (n == 0) {
          m_out.append("\xEF\xBF\xBD");
          text.remove_prefix(1);
        } else {
          m_out.append(text.substr(0, n));
          text.remove_prefix(n);
        }
        continue;
      }
      text.remove_prefix(1);
      switch (c) {
        case '"':
          m_out.append("\\\"");
          break;
        case '\\':
          m_out.append("\\\\");
          break;
        case '\b':
          m_out.append("\\b");
          break;
        case '\f':
          m_out.append("\\f");
          break;
        case '\n':
          m_out.append("\\n");
          break;
        case '\r':
          m_out.append("\\r");
          break;
        case '\t':
          m_out.append("\\t");
          break;
        default:
          if (c < 0x20) {
            static const char kHex[] = "0123456789abcdef";
            m_out.append("\\u00");
            m_out.push_back(kHex[c >> 4]);
            m_out.push_back(kHex[c & 0xF]);
          } else {
            m_out.push_back(static_cast<char>(c));
          }
      }
    }
    m_out.push_back('"');
  }
  // A new line indented to `depth`.
  void Line(int depth) {
    m_out.push_back('\n');
    m_out.append(static_cast<std::size_t>(depth), ' ');
  }
  // `"name": ` on a new line at `depth`, after a comma unless it is the first member.
  void Member(int depth, std::string_view name, bool first) {
    if (!first) m_out.push_back(',');
    Line(depth);
    String(name);
    m_out.append(": ");
  }
  void Raw(std::string_view text) { m_out.append(text); }
  std::string Take() { return std::move(m_out); }

 private:
  std::string m_out;
};

}  // namespace

namespace {

// Room for the sidecar's text of these facts and texts, about.
std::size_t StoreRoom(const std::map<CRUNOSidecar::Key, CRUNOSidecar::Entry>& entries,
                      const std::vector<CRUNOSidecar::ExactText>& texts,
                      const std::vector<CRUNOSidecar::Reading>& readings) {
  std::size_t room = 256 + entries.size() * 256;
  for (const CRUNOSidecar::ExactText& text : texts) room += text.text.size() + text.disc.second.size() + 32;
  for (const CRUNOSidecar::Reading& reading : readings)
    room += reading.disc.second.size() + reading.kept[0].reading.size() + reading.kept[1].reading.size() + 96;
  return room;
}

// The readings, one line each (a catalogue keeps one for nearly every name): an artist's
// as {"artist": [names], "reading", "set": true or "of": hash}; a disc's as one list
// {"disc": [media id, toc, field, reading, "set" or hash, ...]}, with "artist" and "at"
// for a disc without a key.
void StoreReadings(CJsonOut& out, const std::vector<CRUNOSidecar::Reading>& readings) {
  const auto mark = [&](const RUNOReadings::Kept& kept) {
    if (kept.set) {
      out.Raw("\"set\"");
      return;
    }
    char digits[11];
    std::snprintf(digits, sizeof digits, "\"%08x\"", static_cast<unsigned>(kept.of));
    out.Raw(digits);
  };
  const auto path = [&](const std::vector<std::string>& names) {
    out.Raw("[");
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) out.Raw(", ");
      out.String(ToUtf8(names[i]));
    }
    out.Raw("]");
  };
  out.Member(1, "readings", false);
  out.Raw("[");
  bool first = true;
  for (const CRUNOSidecar::Reading& reading : readings) {
    const bool artistName = !reading.artist.empty() && reading.at < 0;
    if (artistName && !reading.has[0]) continue;
    if (!first) out.Raw(",");
    first = false;
    out.Line(2);
    out.Raw("{");
    if (artistName) {
      out.Raw("\"artist\": ");
      path(reading.artist);
      out.Raw(", \"reading\": ");
      out.String(reading.kept[0].reading);
      if (reading.kept[0].set) {
        out.Raw(", \"set\": true}");
      } else {
        out.Raw(", \"of\": ");
        mark(reading.kept[0]);
        out.Raw("}");
      }
      continue;
    }
    if (reading.at >= 0) {
      out.Raw("\"artist\": ");
      path(reading.artist);
      out.Raw(", \"at\": " + std::to_string(reading.at) + ", ");
    }
    out.Raw("\"disc\": [");
    out.String(ToUtf8(reading.disc.first));
    out.Raw(", ");
    out.String(ToUtf8(reading.disc.second));
    for (int slot = 0; slot < 2; ++slot) {
      if (!reading.has[slot]) continue;
      out.Raw(slot == 0 ? ", \"title\", " : ", \"artist\", ");
      out.String(reading.kept[slot].reading);
      out.Raw(", ");
      mark(reading.kept[slot]);
    }
    out.Raw("]}");
  }
  out.Line(1);
  out.Raw("]");
}

// The sidecar's members after its stamp: the discs' facts, the exact texts, the readings and
// the version, and the closing brace; `first` when no member comes before them.
void StoreMembers(CJsonOut& out, const std::map<CRUNOSidecar::Key, CRUNOSidecar::Entry>& entries,
                  const std::vector<CRUNOSidecar::ExactText>& texts, const std::vector<CRUNOSidecar::Reading>& readings,
                  bool first) {
  using Key = CRUNOSidecar::Key;
  using ExactText = CRUNOSidecar::ExactText;
  out.Member(1, "discs", first);
  if (entries.empty()) {
    out.Raw("[]");
  } else {
    out.Raw("[");
    bool firstDisc = true;
    for (const auto& [key, entry] : entries) {
      if (!firstDisc) out.Raw(",");
      firstDisc = false;
      out.Line(2);
      out.Raw("{");
      // The members in the order of their names.
      const std::pair<std::string_view, std::string> members[] = {
          {"barcode", entry.barcode},         {"catno", entry.catalogNumber}, {"cddbAnswer", entry.cddbAnswer},
          {"cddbMode", entry.cddbMode},       {"cddbSent", entry.cddbSent},   {"country", entry.country},
          {"mbSubmitted", entry.mbSubmitted}, {"mediaId", ToUtf8(key.first)}, {"medium", entry.medium},
          {"releaseId", entry.releaseId},     {"source", entry.source},       {"toc", ToUtf8(key.second)}};
      bool firstMember = true;
      for (const auto& [name, value] : members) {
        if (value.empty() && name != "mediaId" && name != "toc") continue;
        out.Member(3, name, firstMember);
        out.String(value);
        firstMember = false;
      }
      out.Line(2);
      out.Raw("}");
    }
    out.Line(1);
    out.Raw("]");
  }
  if (!texts.empty()) {
    // An artist's name as {"artist": [names], "text"}; a disc's texts, one after the other
    // as TextsOf gives them, as one list {"disc": [media id, toc, field, text, ...]}.
    out.Member(1, "texts", false);
    out.Raw("[");
    bool firstText = true;
    const Key* listKey = nullptr;
    const auto close = [&] {
      if (!listKey) return;
      out.Line(3);
      out.Raw("]");
      out.Line(2);
      out.Raw("}");
      listKey = nullptr;
    };
    const auto open = [&] {
      if (!firstText) out.Raw(",");
      firstText = false;
      out.Line(2);
      out.Raw("{");
    };
    for (const ExactText& text : texts) {
      if (!text.artist.empty()) {
        close();
        open();
        out.Member(3, "artist", true);
        out.Raw("[");
        for (std::size_t i = 0; i < text.artist.size(); ++i) {
          if (i) out.Raw(",");
          out.Line(4);
          out.String(ToUtf8(text.artist[i]));
        }
        out.Line(3);
        out.Raw("]");
        out.Member(3, "text", false);
        out.String(text.text);
        out.Line(2);
        out.Raw("}");
        continue;
      }
      if (!listKey || *listKey != text.disc) {
        close();
        open();
        out.Member(3, "disc", true);
        out.Raw("[");
        out.Line(4);
        out.String(ToUtf8(text.disc.first));
        out.Raw(",");
        out.Line(4);
        out.String(ToUtf8(text.disc.second));
        listKey = &text.disc;
      }
      out.Raw(",");
      out.Line(4);
      if (text.track >= 0)
        out.String(std::to_string(text.track) + "." + kTrackFieldNames[text.field]);
      else
        out.String(kDiscFieldNames[text.field]);
      out.Raw(",");
      out.Line(4);
      out.String(text.text);
    }
    close();
    out.Line(1);
    out.Raw("]");
  }
  if (!readings.empty()) StoreReadings(out, readings);
  out.Member(1, "version", false);
  out.Raw("1");
  out.Line(0);
  out.Raw("}\n");
}

// The sidecar's opening and its stamp.
void StoreStamp(CJsonOut& out, const CRUNOFileStamp& catalogue) {
  out.Raw("{");
  out.Member(1, "catalogue", true);
  out.Raw("{");
  out.Member(2, "hash", true);
  out.String(catalogue.hash);
  out.Member(2, "size", false);
  out.Raw(std::to_string(catalogue.size));
  out.Line(1);
  out.Raw("}");
}

}  // namespace

std::string CRUNOSidecar::Store(const CRUNOFileStamp* catalogue) const {
  CJsonOut out(StoreRoom(m_entries, m_texts, m_readings));
  if (catalogue)
    StoreStamp(out, *catalogue);
  else
    out.Raw("{");
  StoreMembers(out, m_entries, m_texts, m_readings, !catalogue);
  return out.Take();
}

bool CRUNOSidecar::Load(const std::string& bytes) {
  CParsed parsed;
  if (!Parse(bytes, nullptr, parsed)) return false;
  m_entries = std::move(parsed.entries);
  m_texts = std::move(parsed.texts);
  m_readings = std::move(parsed.readings);
  return true;
}

CRUNOSidecar::Found CRUNOSidecar::Read(const std::string& cataloguePath, const CRUNOFileStamp& catalogue,
                                       const std::set<Key>* keep) {
  return Read(
      cataloguePath, [&] { return &catalogue; }, keep);
}

CRUNOSidecar::Found CRUNOSidecar::Read(const std::string& cataloguePath,
                                       const std::function<const CRUNOFileStamp*()>& catalogueStamp,
                                       const std::set<Key>* keep) {
  // Asked for once, and only where a recorded stamp has to be compared.
  std::optional<const CRUNOFileStamp*> asked;
  const auto catalogue = [&]() -> const CRUNOFileStamp* {
    if (!asked) asked = catalogueStamp();
    return *asked;
  };
  m_entries.clear();
  m_texts.clear();
  m_readings.clear();
  m_damagedKeptAs.clear();
  const std::string folder = FolderFor(cataloguePath);
  if (!IsFolder(folder)) return Found::none;
  const CFolderLock lock(folder);
  // An unreadable sidecar is put aside only once the catalogue beside it has been read: a
  // catalogue that could not be opened is saved over by nobody.
  const auto unreadable = [&] {
    if (m_keepDamaged && catalogue()) m_damagedKeptAs = KeepAside(FileFor(cataloguePath), "damaged");
    return Found::unreadable;
  };
  std::string bytes;
  // A pending sidecar is the new half of a save that was cut short: of the catalogue as it
  // is, the save got as far as the catalogue and is completed here; otherwise it never did,
  // and the old sidecar stands.
  const std::string pending = PendingFor(cataloguePath);
  if (ReadBytes(pending, bytes) == Bytes::read) {
    CParsed parsed;
    const bool parsedWhole = Parse(bytes, keep, parsed) && !parsed.catalogue.Empty();
    if (parsedWhole && !catalogue()) return Found::none;
    if (parsedWhole && StampMatches(parsed.catalogue, *catalogue(), cataloguePath)) {
      try {
        RUNORenameDurably(pending, FileFor(cataloguePath));
      } catch (const CRUNOFileError&) {
        // A folder we may not write: the pending sidecar is used where it is.
      }
      m_entries = std::move(parsed.entries);
      m_texts = std::move(parsed.texts);
      m_readings = std::move(parsed.readings);
      return Found::matching;
    }
    ::unlink(pending.c_str());
  }
  bytes.clear();
  switch (ReadBytes(FileFor(cataloguePath), bytes)) {
    case Bytes::absent:
      return Found::none;
    case Bytes::unreadable:
      return unreadable();
    case Bytes::read:
      break;
  }
  CParsed parsed;
  if (!Parse(bytes, keep, parsed)) return unreadable();
  if (!parsed.catalogue.Empty()) {
    if (!catalogue()) return Found::none;
    if (!StampMatches(parsed.catalogue, *catalogue(), cataloguePath)) {
      // Its facts are not used, and the next save would write over them: kept aside too.
      if (m_keepDamaged) m_damagedKeptAs = KeepAside(FileFor(cataloguePath), "other");
      return Found::other;
    }
  }
  m_entries = std::move(parsed.entries);
  m_texts = std::move(parsed.texts);
  m_readings = std::move(parsed.readings);
  return parsed.catalogue.Empty() ? Found::unstamped : Found::matching;
}

void CRUNOSidecar::SaveWith(const CRUNOArtist& root, const std::string& cataloguePath) const {
  const std::string folder = FolderFor(cataloguePath);
  const bool folderThere = IsFolder(folder);
  // The exact texts that apply and the readings kept are gathered, and the sidecar's text
  // after its stamp made, on another thread while the catalogue is written: only the stamp
  // waits for the catalogue. Both only read the records, as the catalogue's write does.
  struct Prepared {
    bool texts = false;  // exact texts or readings
    std::string members;
  };
  const auto prepare = [this, &root] {
    const std::vector<ExactText> texts = TextsOf(root);
    const std::vector<Reading> readings = ReadingsOf(root);
    CJsonOut out(StoreRoom(m_entries, texts, readings));
    StoreMembers(out, m_entries, texts, readings, false);
    return Prepared{!texts.empty() || !readings.empty(), out.Take()};
  };
  std::future<Prepared> prepared;
  if (RUNOExactSeen::Any()) {
    prepared = std::async(std::launch::async | std::launch::deferred, prepare);
  } else {
    std::promise<Prepared> none;
    none.set_value(prepare());
    prepared = none.get_future();
  }
  // A catalogue with nothing beside it and no sidecar folder gets none; whether it has
  // exact texts or readings is known once they are gathered, which then waits for them.
  if (m_entries.empty() && !folderThere) {
    Prepared ready = prepared.get();
    if (!ready.texts) {
      RUNOCatalogueFile::Write(root, cataloguePath);
      return;
    }
    std::promise<Prepared> again;
    again.set_value(std::move(ready));
    prepared = again.get_future();
  }
  const std::string file = FileFor(cataloguePath);
  const std::string pending = PendingFor(cataloguePath);
  std::unique_ptr<CFolderLock> lock;
  bool pendingWritten = false;
  try {
    RUNOCatalogueFile::Write(root, cataloguePath, [&](const CRUNOFileStamp& stamp) {
      if (!folderThere && ::mkdir(folder.c_str(), 0755) != 0) {
        const int err = errno;
        if (err != EEXIST || !IsFolder(folder)) CRUNOFileError::Throw(err == EEXIST ? ENOTDIR : err, file);
      }
      lock = std::make_unique<CFolderLock>(folder);
      // The new sidecar keeps the permissions of the one it replaces.
      CRUNOSafeFile::Options options;
      struct stat st;
      if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode)) options.mode = static_cast<int>(st.st_mode & 07777);
      const Prepared ready = prepared.get();
      CJsonOut head(256);
      StoreStamp(head, stamp);
      try {
        CRUNOSafeFile out(pending, options);
        out.Write(head.Take());
        out.Write(ready.members);
        out.Commit();
      } catch (const CRUNOFileError& e) {
        // Named as the sidecar the user knows, not by its pending name.
        throw CRUNOFileError(e.GetCause(), e.GetOsError(), file);
      }
      pendingWritten = true;
    });
  } catch (...) {
    // The catalogue did not replace the old one: the old pair stands, and the pending
    // sidecar would be thrown away by the next read anyway.
    if (pendingWritten) ::unlink(pending.c_str());
    if (prepared.valid()) prepared.wait();
    throw;
  }
  try {
    RUNORenameDurably(pending, file);
  } catch (const CRUNOFileError& e) {
    throw CRUNOFileError(e.GetCause(), e.GetOsError(), file);
  }
}

bool CRUNOSidecar::Write(const std::string& cataloguePath) const {
  const std::string folder = FolderFor(cataloguePath);
  if (!IsFolder(folder) && ::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  try {
    CRUNOReadFile catalogue(cataloguePath);
    const CRUNOFileStamp stamp = RUNOStampOfFile(catalogue.Descriptor(), cataloguePath, catalogue.Size());
    return RUNOWriteFileSafely(FileFor(cataloguePath), Store(&stamp));
  } catch (const CRUNOFileError&) {
    return false;
  }
}

namespace {

// Runs work(begin, end, slot) over `count` items cut into one stretch for each worker
// thread, on those threads and the calling one; slot numbers the stretches in order.
// The artists' lists of discs are linked lists whose nodes lie all over the heap after a
// load, so a walk over a catalogue's discs waits on memory nearly all the time: threads
// walking the lists of different artists overlap those waits.
// Below minPerThread items a thread costs more than it saves.
template <class F>
void InStretches(std::size_t count, std::size_t minPerThread, F work) {
  const std::size_t stretches =
      std::clamp<std::size_t>(count / minPerThread, 1, static_cast<std::size_t>(RUNOWorkerThreads()));
  const std::size_t each = (count + stretches - 1) / std::max<std::size_t>(stretches, 1);
  CRUNOThreads threads;
  for (std::size_t slot = 1; slot < stretches; ++slot) {
    const std::size_t begin = std::min(count, slot * each);
    const std::size_t end = std::min(count, begin + each);
    if (!threads.Start([=] { work(begin, end, slot); })) work(begin, end, slot);
  }
  work(0, std::min(count, each), 0);
  threads.Join();
}

// The artists in the order of a walk, and their exact names, each with its artist's place
// in that order.
void CollectArtists(const CRUNOArtist& artist, std::vector<std::string>& path,
                    std::vector<std::pair<std::size_t, CRUNOSidecar::ExactText>>& names,
                    std::vector<const CRUNOArtist*>& artists) {
  // The root has no name of its own that a path could give.
  if (!path.empty() && !artist.ExactNameView().empty() &&
      RUNOExact::Applies(artist.NameView(), artist.ExactNameView())) {
    CRUNOSidecar::ExactText text;
    text.artist = path;
    text.text = artist.ExactNameView();
    names.emplace_back(artists.size(), std::move(text));
  }
  artists.push_back(&artist);
  for (const CRUNOArtist* child : artist.SubArtists()) {
    path.push_back(child->NameView());
    CollectArtists(*child, path, names, artists);
    path.pop_back();
  }
}

// The exact texts of one disc and its tracks that still apply, each with `index`, its artist's place.
void CollectDiscTexts(const CRUNODisc& disc, std::size_t index, std::size_t place,
                      std::vector<std::pair<std::size_t, CRUNOSidecar::ExactText>>& out) {
  const bool discHas = !disc.ExactView().empty();
  bool tracksHave = false;
  for (std::size_t i = 0; i < disc.GetTrackCount() && !tracksHave; ++i)
    tracksHave = !disc.GetTrackAt(i)->ExactView().empty();
  if (!discHas && !tracksHave) return;
  const CRUNOSidecar::Key key = TextKeyOf(disc, index, place);
  for (int field = 0; field < CRUNODisc::kFieldCount; ++field) {
    const std::string_view exact = RUNOExact::Find(disc.ExactView(), field);
    if (exact.empty() || !RUNOExact::Applies(disc.TextView(static_cast<CRUNODisc::Field>(field)), exact)) continue;
    out.emplace_back(index, CRUNOSidecar::ExactText{{}, key, -1, field, std::string(exact)});
  }
  for (std::size_t i = 0; i < disc.GetTrackCount(); ++i) {
    const CRUNOTrack& track = *disc.GetTrackAt(i);
    for (int field = 0; field < CRUNOTrack::kFieldCount; ++field) {
      const std::string_view exact = RUNOExact::Find(track.ExactView(), field);
      if (exact.empty() || !RUNOExact::Applies(track.TextView(static_cast<CRUNOTrack::Field>(field)), exact)) continue;
      out.emplace_back(index, CRUNOSidecar::ExactText{{}, key, static_cast<int>(i), field, std::string(exact)});
    }
  }
}

}  // namespace

std::vector<CRUNOSidecar::ExactText> CRUNOSidecar::TextsOf(const CRUNOArtist& root) {
  std::vector<ExactText> out;
  if (!RUNOExactSeen::Any()) return out;
  // The walk over the artists is short; their discs and the discs' tracks are looked at on
  // worker threads, each over a stretch of the artists, and the texts put back in the walk's
  // order: an artist's name, then its discs' texts.
  std::vector<std::string> path;
  std::vector<std::pair<std::size_t, ExactText>> names;
  std::vector<const CRUNOArtist*> artists;
  CollectArtists(root, path, names, artists);
  std::vector<std::vector<std::pair<std::size_t, ExactText>>> stretches(RUNOWorkerThreads());
  InStretches(artists.size(), 32, [&](std::size_t begin, std::size_t end, std::size_t slot) {
    for (std::size_t i = begin; i < end; ++i) {
      std::size_t place = 0;
      for (const CRUNODisc* disc : artists[i]->Discs()) CollectDiscTexts(*disc, i, place++, stretches[slot]);
    }
  });
  auto name = names.begin();
  for (auto& stretch : stretches)
    for (auto& [index, text] : stretch) {
      for (; name != names.end() && name->first <= index; ++name) out.push_back(std::move(name->second));
      out.push_back(std::move(text));
    }
  for (; name != names.end(); ++name) out.push_back(std::move(name->second));
  return out;
}

void CRUNOSidecar::ApplyTexts(CRUNOArtist& root) const {
  // The readings' hashes are of the exact texts: those go first.
  ApplyExactTexts(root, nullptr);
  ApplyReadings(root);
}

void CRUNOSidecar::ApplyTexts(CRUNOArtist& root, const RUNOCatalogueFile::LoadedDiscs& loaded) const {
  ApplyExactTexts(root, loaded.complete ? &loaded : nullptr);
  ApplyReadings(root);
}

void CRUNOSidecar::ApplyExactTexts(CRUNOArtist& root, const RUNOCatalogueFile::LoadedDiscs* loaded) const {
  if (m_texts.empty()) return;
  // The texts of one disc lie one after the other, as TextsOf lists them: each such run is
  // found by a hash of the disc's key, looked up by each disc of one walk over the tree
  // without a copy of its key. A key listed in several places (two discs of one key) chains
  // its runs.
  using View = std::pair<std::string_view, std::string_view>;
  struct ViewHash {
    std::size_t operator()(const View& v) const {
      return std::hash<std::string_view>()(v.first) * 31 + std::hash<std::string_view>()(v.second);
    }
  };
  struct Run {
    std::size_t begin, end;
    std::size_t next;  // the key's next run, or npos
  };
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  std::vector<Run> runs;
  std::unordered_map<View, std::size_t, ViewHash> firstRun;
  bool artistTexts = false;
  for (std::size_t i = 0; i < m_texts.size();) {
    const ExactText& text = m_texts[i];
    if (!text.artist.empty()) {
      artistTexts = true;
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < m_texts.size() && m_texts[j].artist.empty() && m_texts[j].disc == text.disc) ++j;
    const auto [at, fresh] = firstRun.try_emplace(View{text.disc.first, text.disc.second}, runs.size());
    if (!fresh) {
      std::size_t last = at->second;
      while (runs[last].next != kNone) last = runs[last].next;
      runs[last].next = runs.size();
    }
    runs.push_back({i, j, kNone});
    i = j;
  }
  // A record's exact texts are packed once and set once: setting one repacks all its texts.
  const auto setPacked = [](auto& record, std::string& packed) {
    if (packed.empty()) return;
    if (record.ExactView().empty()) {
      record.SetExact(packed);
    } else {
      std::string merged(record.ExactView());
      for (std::size_t at = 0; at + 1 < packed.size();) {
        const std::size_t nul = packed.find('\0', at + 1);
        merged = RUNOExact::With(merged, static_cast<unsigned char>(packed[at]) - 1,
                                 std::string_view(packed).substr(at + 1, nul - at - 1));
        at = nul + 1;
      }
      record.SetExact(merged);
    }
    packed.clear();
  };
  const auto add = [](std::string& packed, int field, const std::string& text) {
    // A field listed twice keeps its last text, as a later text replaces an earlier one.
    if (!RUNOExact::Find(packed, field).empty()) packed = RUNOExact::With(packed, field, {});
    packed.push_back(static_cast<char>(field + 1));
    packed.append(text);
    packed.push_back('\0');
  };
  // Most discs have no text here: a bit for the hash of each listed key tells nearly all of
  // them apart before their key is looked up. A read lists its discs with that hash, so
  // those discs' records are not even looked at.
  constexpr std::size_t kFilterBits = std::size_t{1} << 20;
  std::vector<std::uint64_t> filter(kFilterBits / 64);
  const auto filterBit = [](std::uint64_t hash) { return static_cast<std::size_t>(hash >> 44); };  // the top 20 bits
  for (const auto& [key, run] : firstRun) {
    const std::size_t bit = filterBit(RUNOCatalogueFile::DiscKeyHash(key.first, key.second));
    filter[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  // A disc without ids is known by its place (an empty media id, as its key has), which only
  // the walk over the tree gives: with such texts, the discs a read listed are not used.
  bool placeTexts = false;
  for (const auto& [key, run] : firstRun) placeTexts = placeTexts || key.first.empty();
  if (placeTexts) loaded = nullptr;
  const auto applyToDisc = [&](CRUNODisc& disc, std::uint64_t keyHash, std::string_view placeKey) {
    const std::size_t bit = filterBit(keyHash);
    if (!(filter[bit / 64] >> (bit % 64) & 1)) return;
    const auto found =
        firstRun.find(placeKey.empty() ? View{disc.TextView(CRUNODisc::kMediaId), disc.TextView(CRUNODisc::kToc)}
                                       : View{std::string_view(), placeKey});
    if (found == firstRun.end()) return;
    // The run is found before any text is set: setting one repacks the disc's texts, which
    // the key looks at.
    thread_local std::string discPacked, trackPacked;
    discPacked.clear();
    trackPacked.clear();
    int packedTrack = -1;
    const auto flushTrack = [&] {
      if (packedTrack >= 0)
        setPacked(*const_cast<CRUNOTrack*>(disc.GetTrackAt(static_cast<std::size_t>(packedTrack))), trackPacked);
      packedTrack = -1;
    };
    for (std::size_t r = found->second; r != kNone; r = runs[r].next) {
      for (std::size_t i = runs[r].begin; i < runs[r].end; ++i) {
        const ExactText& text = m_texts[i];
        if (text.track < 0) {
          if (text.field >= CRUNODisc::kFieldCount) continue;
          if (RUNOExact::Applies(disc.TextView(static_cast<CRUNODisc::Field>(text.field)), text.text))
            add(discPacked, text.field, text.text);
        } else if (static_cast<std::size_t>(text.track) < disc.GetTrackCount() &&
                   text.field < CRUNOTrack::kFieldCount) {
          if (text.track != packedTrack) flushTrack();
          const CRUNOTrack& track = *disc.GetTrackAt(static_cast<std::size_t>(text.track));
          if (RUNOExact::Applies(track.TextView(static_cast<CRUNOTrack::Field>(text.field)), text.text)) {
            packedTrack = text.track;
            add(trackPacked, text.field, text.text);
          }
        }
      }
    }
    flushTrack();
    setPacked(disc, discPacked);
  };
  // Artists' names by their paths, built only when some name has an exact form. Artists of
  // one path (the same name twice under one parent) all take its exact name.
  std::map<std::vector<std::string>, std::vector<const ExactText*>> byPath;
  if (artistTexts)
    for (const ExactText& text : m_texts)
      if (!text.artist.empty()) byPath[text.artist].push_back(&text);
  std::vector<std::string> path;
  std::vector<CRUNOArtist*> artists;
  const auto walk = [&](auto& self, CRUNOArtist& artist) -> void {
    artists.push_back(&artist);
    for (CRUNOArtist* child : artist.SubArtists()) {
      if (artistTexts) {
        path.push_back(child->NameView());
        const auto it = byPath.find(path);
        if (it != byPath.end())
          for (const ExactText* text : it->second)
            if (RUNOExact::Applies(child->NameView(), text->text)) child->SetExactName(text->text);
      }
      self(self, *child);
      if (artistTexts) path.pop_back();
    }
  };
  walk(walk, root);
  // Each disc is changed by one thread alone; the runs are only read.
  if (runs.empty()) return;
  // Artists hold very different numbers of discs: the threads take a few artists at a time
  // until none is left, so none waits long for the slowest. The discs a read listed are
  // taken in stretches of that list.
  constexpr std::size_t kArtistsATime = 8;
  constexpr std::size_t kListedATime = 4096;
  std::atomic<std::size_t> next{0};
  const auto work = [&] {
    if (loaded) {
      const auto& listed = loaded->discs;
      for (std::size_t begin; (begin = next.fetch_add(kListedATime, std::memory_order_relaxed)) < listed.size();)
        for (std::size_t i = begin; i < std::min(listed.size(), begin + kListedATime); ++i)
          applyToDisc(*listed[i].second, listed[i].first, {});
      return;
    }
    for (std::size_t begin; (begin = next.fetch_add(kArtistsATime, std::memory_order_relaxed)) < artists.size();)
      for (std::size_t i = begin; i < std::min(artists.size(), begin + kArtistsATime); ++i) {
        std::size_t place = 0;
        for (CRUNODisc* disc : artists[i]->Discs()) {
          if (HasNoIds(*disc)) {
            const std::string placeKey = PlaceKey(i, place);
            applyToDisc(*disc, RUNOCatalogueFile::DiscKeyHash({}, placeKey), placeKey);
          } else {
            applyToDisc(
                *disc,
                RUNOCatalogueFile::DiscKeyHash(disc->TextView(CRUNODisc::kMediaId), disc->TextView(CRUNODisc::kToc)),
                {});
          }
          ++place;
        }
      }
  };
  CRUNOThreads threads;
  const std::size_t helpers =
      loaded ? std::min<std::size_t>(RUNOWorkerThreads(), loaded->discs.size() / kListedATime + 1) - 1
             : std::min<std::size_t>(RUNOWorkerThreads(), artists.size() / 32 + 1) - 1;
  for (std::size_t i = 0; i < helpers; ++i)
    if (!threads.Start(work)) break;
  work();
  threads.Join();
}

namespace {

void CollectArtistReadings(const CRUNOArtist& artist, std::vector<std::string>& path,
                           std::vector<std::pair<std::size_t, CRUNOSidecar::Reading>>& names,
                           std::vector<const CRUNOArtist*>& artists, std::vector<std::vector<std::string>>& paths,
                           bool derived) {
  RUNOReadings::Kept kept;
  if (!path.empty() && RUNOReadings::Find(artist, kept) &&
      (kept.set || (derived && kept.of == RUNOReadings::HashOf(artist)))) {
    CRUNOSidecar::Reading reading;
    reading.artist = path;
    reading.has[0] = true;
    reading.kept[0] = std::move(kept);
    names.emplace_back(artists.size(), std::move(reading));
  }
  artists.push_back(&artist);
  paths.push_back(path);
  for (const CRUNOArtist* child : artist.SubArtists()) {
    path.push_back(child->NameView());
    CollectArtistReadings(*child, path, names, artists, paths, derived);
    path.pop_back();
  }
}

void CollectDiscReadings(const CRUNODisc& disc, std::size_t index, int at, const std::vector<std::string>& path,
                         std::vector<std::pair<std::size_t, CRUNOSidecar::Reading>>& out, bool derived) {
  if (disc.ExactView().empty()) return;
  CRUNOSidecar::Reading reading;
  const CRUNODisc::Field fields[2] = {CRUNODisc::kTitle, CRUNODisc::kArtist};
  for (int slot = 0; slot < 2; ++slot) {
    RUNOReadings::Kept kept;
    if (!RUNOReadings::Find(disc, fields[slot], kept)) continue;
    if (!kept.set && (!derived || kept.of != RUNOReadings::HashOf(disc, fields[slot]))) continue;
    reading.has[slot] = true;
    reading.kept[slot] = std::move(kept);
  }
  if (!reading.has[0] && !reading.has[1]) return;
  reading.disc = {std::string(disc.TextView(CRUNODisc::kMediaId)), std::string(disc.TextView(CRUNODisc::kToc))};
  if (reading.disc.first.empty() && reading.disc.second.empty()) {
    // A disc without a key (entered by hand) is known by its artist and its place there (the
    // root's own discs by an empty path).
    reading.artist = path;
    reading.at = at;
  }
  out.emplace_back(index, std::move(reading));
}

}  // namespace

std::vector<CRUNOSidecar::Reading> CRUNOSidecar::ReadingsOf(const CRUNOArtist& root, bool derived) {
  // As TextsOf: the artists walked once, their discs on worker threads, and the readings put
  // back in the walk's order.
  std::vector<Reading> out;
  std::vector<std::string> path;
  std::vector<std::pair<std::size_t, Reading>> names;
  std::vector<const CRUNOArtist*> artists;
  std::vector<std::vector<std::string>> paths;
  CollectArtistReadings(root, path, names, artists, paths, derived);
  if (!RUNOExactSeen::Any()) {
    for (auto& [index, reading] : names) out.push_back(std::move(reading));
    return out;
  }
  std::vector<std::vector<std::pair<std::size_t, Reading>>> stretches(RUNOWorkerThreads());
  InStretches(artists.size(), 32, [&](std::size_t begin, std::size_t end, std::size_t slot) {
    for (std::size_t i = begin; i < end; ++i) {
      int at = 0;
      for (const CRUNODisc* disc : artists[i]->Discs())
        CollectDiscReadings(*disc, i, at++, paths[i], stretches[slot], derived);
    }
  });
  auto name = names.begin();
  for (auto& stretch : stretches)
    for (auto& [index, reading] : stretch) {
      for (; name != names.end() && name->first <= index; ++name) out.push_back(std::move(name->second));
      out.push_back(std::move(reading));
    }
  for (; name != names.end(); ++name) out.push_back(std::move(name->second));
  return out;
}

void CRUNOSidecar::ApplyReadings(CRUNOArtist& root) const {
  if (m_readings.empty()) return;
  using View = std::pair<std::string_view, std::string_view>;
  struct ViewHash {
    std::size_t operator()(const View& v) const {
      return std::hash<std::string_view>()(v.first) * 31 + std::hash<std::string_view>()(v.second);
    }
  };
  // Discs of one key (the same disc twice) all take its readings; a derived one only where
  // it is of the disc's name.
  std::unordered_map<View, std::vector<const Reading*>, ViewHash> byDisc;
  std::map<std::vector<std::string>, const Reading*> byPath;
  std::map<std::vector<std::string>, std::vector<const Reading*>> byPlace;  // discs without a key
  for (const Reading& reading : m_readings) {
    if (reading.at >= 0)
      byPlace[reading.artist].push_back(&reading);
    else if (reading.artist.empty())
      byDisc[View{reading.disc.first, reading.disc.second}].push_back(&reading);
    else
      byPath[reading.artist] = &reading;
  }
  const CRUNODisc::Field fields[2] = {CRUNODisc::kTitle, CRUNODisc::kArtist};
  const auto applyReading = [&](CRUNODisc& disc, const Reading* reading) {
    for (int slot = 0; slot < 2; ++slot) {
      if (!reading->has[slot]) continue;
      const RUNOReadings::Kept& kept = reading->kept[slot];
      if (!kept.set && (RUNOReadings::IsSet(disc, fields[slot]) || kept.of != RUNOReadings::HashOf(disc, fields[slot])))
        continue;
      RUNOReadings::Keep(disc, fields[slot], kept);
    }
  };
  const auto applyToDisc = [&](CRUNODisc& disc) {
    const auto it = byDisc.find(View{disc.TextView(CRUNODisc::kMediaId), disc.TextView(CRUNODisc::kToc)});
    if (it == byDisc.end()) return;
    // Copied first: keeping a reading repacks the disc's texts, which the key looks at.
    const std::vector<const Reading*> readings = it->second;
    for (const Reading* reading : readings) applyReading(disc, reading);
  };
  std::vector<std::string> path;
  std::vector<CRUNOArtist*> artists;
  const auto applyByPlace = [&](CRUNOArtist& artist) {
    const auto it = byPlace.find(path);
    if (it == byPlace.end()) return;
    int at = 0;
    for (CRUNODisc* disc : artist.Discs()) {
      for (const Reading* reading : it->second)
        if (reading->at == at && disc->TextView(CRUNODisc::kMediaId).empty() && disc->TextView(CRUNODisc::kToc).empty())
          applyReading(*disc, reading);
      ++at;
    }
  };
  if (!byPlace.empty()) applyByPlace(root);
  const auto walk = [&](auto& self, CRUNOArtist& artist) -> void {
    artists.push_back(&artist);
    for (CRUNOArtist* child : artist.SubArtists()) {
      path.push_back(child->NameView());
      if (!byPath.empty()) {
        const auto it = byPath.find(path);
        if (it != byPath.end()) {
          const RUNOReadings::Kept& kept = it->second->kept[0];
          if (kept.set || (!RUNOReadings::IsSet(*child) && kept.of == RUNOReadings::HashOf(*child)))
            RUNOReadings::Keep(*child, kept);
        }
      }
      if (!byPlace.empty()) applyByPlace(*child);
      self(self, *child);
      path.pop_back();
    }
  };
  walk(walk, root);
  if (byDisc.empty()) return;
  InStretches(artists.size(), 32, [&](std::size_t begin, std::size_t end, std::size_t) {
    for (std::size_t i = begin; i < end; ++i)
      for (CRUNODisc* disc : artists[i]->Discs()) applyToDisc(*disc);
  });
}
