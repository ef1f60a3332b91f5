/*
 * Keeps CDDB entries as files named category/discid in a local folder and finds them again by
 * table of contents. FindByToc first tries the disc id in every category folder and orders what
 * fits by the note RememberOrder left; only when nothing fits does it turn to the entries Remember
 * tied to this exact table. Category and id are checked before they become part of an entry's
 * path, and an empty folder name turns the cache off.
 */
#include "lookup/crunocddbcache.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "disc/crunocddbtoc.h"
#include "io/crunoerrors.h"
#include "io/crunosafefile.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uintmax_t kMaxEntryBytes = 1u << 20;
// The folder of the notes of which entries answered which table of contents; its name is
// no category, so it never reads as one.
constexpr const char* kTocIndex = ".toc";
// The folder of the server's order of the entries of one disc id: "category discid" lines.
constexpr const char* kOrderIndex = ".order";

// An existing folder counts as made, but a plain file of that name does not.
bool MakeFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  struct stat st;
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeFolders(const std::string& path) {
  // The search starts at 1 to skip a leading slash: for /a/b/c the loop makes /a and /a/b, and the
  // last call makes the whole path.
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
    if (!MakeFolder(path.substr(0, slash))) return false;
  return MakeFolder(path);
}

}  // namespace

// Letters a to z only, so a category can hold no slash or dot and cannot lead out of the cache
// folder.
bool CRUNOCddbCache::IsValidCategory(const std::string& category) {
  if (category.empty() || category.size() > 32) return false;
  for (char c : category)
    if (c < 'a' || c > 'z') return false;
  return true;
}

// Exactly 8 digits of lower-case hex: a10b5f0c passes, A10B5F0C does not.
bool CRUNOCddbCache::IsValidDiscId(const std::string& discid) {
  if (discid.size() != 8) return false;
  for (char c : discid)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

std::optional<std::string> CRUNOCddbCache::Read(const std::string& category, const std::string& discid) const {
  if (m_strFolder.empty() || !IsValidCategory(category) || !IsValidDiscId(discid)) return std::nullopt;
  const std::string path = m_strFolder + "/" + category + "/" + discid;
  std::error_code ec;
  // When file_size fails it returns the largest uintmax_t, which is over the limit too.
  if (!fs::is_regular_file(path, ec) || fs::file_size(path, ec) > kMaxEntryBytes) return std::nullopt;
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<CRUNOCddbDiscPtr> CRUNOCddbCache::FindByToc(const CRUNOCddbToc& toc) const {
  std::vector<CRUNOCddbDiscPtr> found;
  if (m_strFolder.empty()) return found;
  const std::string discid = toc.GetDiscIdText();
  std::error_code ec;
  std::vector<std::string> categories;
  // With the error code, a folder that is missing or cannot be read ends the loop instead of
  // throwing.
  for (fs::directory_iterator it(m_strFolder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (IsValidCategory(name)) categories.push_back(name);
  }
  // A directory is listed in no fixed order; sorting gives a repeatable result, and entries of
  // equal rank keep this order below.
  std::sort(categories.begin(), categories.end());
  for (const std::string& category : categories) {
    const auto entry = Read(category, discid);
    if (!entry) continue;
    auto disc = std::make_shared<CRUNOCddbDisc>(CRUNOCddbDisc::FromXmcd(*entry, category, discid));
    const auto offsets = CRUNOCddbDisc::XmcdOffsets(*entry);
    bool fits;
    // Different discs can share a disc id, so the frame offsets must agree in number and value. An
    // entry without offsets is judged by its track count alone.
    if (!offsets.empty())
      fits = std::equal(offsets.begin(), offsets.end(), toc.GetOffsets().begin(), toc.GetOffsets().end());
    else
      fits = disc->GetTrackCount() == toc.GetTrackCount();
    if (!fits) continue;
    disc->m_strToc = toc.Text();
    found.push_back(std::move(disc));
  }
  if (!found.empty()) {
    // The server's order, kept with the entries: the same disc is numbered the same online
    // and offline.
    std::vector<std::string> order;
    std::ifstream listed(m_strFolder + "/" + kOrderIndex + "/" + discid);
    for (std::string line; std::getline(listed, line);) order.push_back(line);
    // An entry missing from the note ranks after all listed ones. With rock then jazz in the note,
    // blues, jazz and rock rank 2, 1 and 0 and come out as rock, jazz, blues.
    auto rank = [&order](const CRUNOCddbDiscPtr& disc) {
      const auto it = std::find(order.begin(), order.end(), disc->m_strCategory + " " + disc->m_strDiscId);
      return it - order.begin();
    };
    std::stable_sort(found.begin(), found.end(),
                     [&rank](const CRUNOCddbDiscPtr& a, const CRUNOCddbDiscPtr& b) { return rank(a) < rank(b); });
    return found;
  }
  // Entries remembered for this very table of contents: "category discid toc" per line.
  std::ifstream index(m_strFolder + "/" + kTocIndex + "/" + discid);
  const std::string tocText = toc.Text();
  for (std::string line; std::getline(index, line);) {
    // In a line starting "rock a10b5f0c " a is 4 and b is 13, so the id is the 8 characters from
    // 5. Everything after b must equal the whole table text; a line with fewer than two spaces is
    // skipped.
    const std::size_t a = line.find(' ');
    const std::size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b == std::string::npos || line.compare(b + 1, std::string::npos, tocText) != 0) continue;
    const std::string category = line.substr(0, a);
    const std::string entryId = line.substr(a + 1, b - a - 1);
    const auto entry = Read(category, entryId);
    if (!entry) continue;
    auto disc = std::make_shared<CRUNOCddbDisc>(CRUNOCddbDisc::FromXmcd(*entry, category, entryId));
    disc->m_strToc = tocText;
    found.push_back(std::move(disc));
  }
  return found;
}

// Tables that share a disc id share one file, so the old lines are read and written back with the
// new one at the end.
void CRUNOCddbCache::Remember(const CRUNOCddbToc& toc, const std::string& category, const std::string& discid) const {
  if (m_strFolder.empty() || !IsValidCategory(category) || !IsValidDiscId(discid)) return;
  const std::string folder = m_strFolder + "/" + kTocIndex;
  if (!MakeFolders(folder)) return;
  const std::string path = folder + "/" + toc.GetDiscIdText();
  const std::string line = category + " " + discid + " " + toc.Text();
  std::string lines;
  if (std::ifstream in(path); in) {
    for (std::string old; std::getline(in, old);) {
      if (old == line) return;  // already remembered
      lines += old + '\n';
    }
  }
  lines += line + '\n';
  // Without the note the entry is still found by its own disc id.
  RUNOWriteFileSafely(path, lines);
}

// Writes the note afresh from this list, unlike Remember, which adds to it; with no valid entry to
// list, nothing is written.
void CRUNOCddbCache::RememberOrder(const CRUNOCddbToc& toc, const std::vector<CRUNOCddbDiscPtr>& discs) const {
  if (m_strFolder.empty()) return;
  std::string lines;
  for (const CRUNOCddbDiscPtr& disc : discs)
    if (IsValidCategory(disc->m_strCategory) && IsValidDiscId(disc->m_strDiscId))
      lines += disc->m_strCategory + " " + disc->m_strDiscId + '\n';
  const std::string folder = m_strFolder + "/" + kOrderIndex;
  if (lines.empty() || !MakeFolders(folder)) return;
  // Without the note the entries are still found, by category.
  RUNOWriteFileSafely(folder + "/" + toc.GetDiscIdText(), lines);
}

// Writes to the path that Read looks up, making the category folder if needed.
bool CRUNOCddbCache::Store(const std::string& category, const std::string& discid, const std::string& entry) const {
  if (m_strFolder.empty() || !IsValidCategory(category) || !IsValidDiscId(discid)) return false;
  const std::string folder = m_strFolder + "/" + category;
  if (!MakeFolders(folder)) return false;
  return RUNOWriteFileSafely(folder + "/" + discid, entry);
}
