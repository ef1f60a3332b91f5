/*
 * Keeps extra release data for discs in a JSON file inside a folder next to the catalogue, each
 * entry keyed by media ID and table of contents. Read fills the in-memory map through Load, Set
 * and Find work on that map alone, and Write serialises it with Store. Changes therefore reach the
 * disk only through Write. Keys are CP932 in memory and UTF-8 in the file, while the entry fields
 * pass through unconverted.
 */
#include "catalogue/crunosidecar.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <nlohmann/json.hpp>

#include "io/crunocodec.h"
#include "io/crunoerrors.h"
#include "io/crunosafefile.h"

using nlohmann::json;

namespace {

constexpr const char* kFileName = "discs.json";
constexpr std::size_t kMaxSidecarBytes = 64u << 20;

std::string Text(const json& object, const char* key) {
  // A missing key or a value of another type gives an empty string, where get alone would throw
  // on, say, a number.
  const auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Record texts are CP932; JSON holds UTF-8.
std::string ToUtf8(const std::string& cp932) { return RUNOCodec::Cp932ToUtf8(cp932); }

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

void CRUNOSidecar::Set(const std::string& mediaId, const std::string& toc, const Entry& entry) {
  const Key key{mediaId, toc};
  if (entry.releaseId.empty() && entry.barcode.empty() && entry.source.empty())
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

std::string CRUNOSidecar::Store() const {
  json discs = json::array();
  for (const auto& [key, entry] : m_entries) {
    json disc = json::object();
    disc["mediaId"] = ToUtf8(key.first);
    disc["toc"] = ToUtf8(key.second);
    if (!entry.releaseId.empty()) disc["releaseId"] = entry.releaseId;
    if (!entry.barcode.empty()) disc["barcode"] = entry.barcode;
    if (!entry.source.empty()) disc["source"] = entry.source;
    discs.push_back(std::move(disc));
  }
  json root = json::object();
  root["version"] = 1;
  root["discs"] = std::move(discs);
  // Texts that are not valid UTF-8 are replaced rather than thrown over.
  return root.dump(1, ' ', false, json::error_handler_t::replace) + "\n";
}

bool CRUNOSidecar::Load(const std::string& bytes) {
  const json root = json::parse(bytes, nullptr, false);
  if (root.is_discarded() || !root.is_object()) return false;
  const auto discs = root.find("discs");
  if (discs == root.end() || !discs->is_array()) return false;
  // Built aside, so a false return leaves the present entries untouched; of two discs with the
  // same key the later wins.
  std::map<Key, Entry> entries;
  for (const json& disc : *discs) {
    if (!disc.is_object()) continue;
    const std::string mediaId = RUNOCodec::Utf8ToCp932(Text(disc, "mediaId"));
    const std::string toc = RUNOCodec::Utf8ToCp932(Text(disc, "toc"));
    Entry entry{Text(disc, "releaseId"), Text(disc, "barcode"), Text(disc, "source")};
    if (mediaId.empty() && toc.empty()) continue;
    entries[Key{mediaId, toc}] = std::move(entry);
  }
  m_entries = std::move(entries);
  return true;
}

void CRUNOSidecar::Read(const std::string& cataloguePath) {
  m_entries.clear();
  std::ifstream in(FileFor(cataloguePath), std::ios::binary);
  if (!in) return;
  // Room for one byte past the limit tells a file of exactly 64 MiB, which is accepted, from a
  // longer one.
  std::string bytes(kMaxSidecarBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  if (bytes.size() > kMaxSidecarBytes || !Load(bytes)) m_entries.clear();
}

bool CRUNOSidecar::Write(const std::string& cataloguePath) const {
  const std::string folder = FolderFor(cataloguePath);
  struct stat st;
  const bool folderThere = ::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  // With the folder present an empty list is still written, or removed entries would return at the
  // next Read.
  if (m_entries.empty() && !folderThere) return true;
  // EEXIST is tolerated because the folder may have appeared since the stat.
  if (!folderThere && ::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return false;
  const std::string bytes = Store();
  return RUNOWriteFileSafely(folder + "/" + kFileName, bytes);
}
