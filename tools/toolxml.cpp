// runo-tool export and import.

#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunoexact.h"
#include "catalogue/crunosidecar.h"
#include "catalogue/crunoxml.h"
#include "io/crunocodec.h"
#include "toolcommands.h"

namespace {

// CATALOGUE FILE [--artist PATH]; false on bad usage.
bool ParseArgs(const RUNOToolArgs& args, std::string& catalogue, std::string& file, const std::string** artistPath) {
  *artistPath = nullptr;
  // The empty branch accepts the two-argument form and leaves *artistPath null, which callers take
  // to mean the whole catalogue.
  if (args.size() == 2) {
  } else if (args.size() == 4 && args[2] == "--artist") {
    *artistPath = &args[3];
  } else {
    return false;
  }
  catalogue = args[0];
  file = args[1];
  return true;
}

}  // namespace

CRUNOArtist* ToolFindArtist(CRUNOArtist& root, const std::string& path) {
  CRUNOArtist* node = &root;
  std::size_t from = 0;
  while (node && from < path.size()) {
    std::size_t slash = path.find('/', from);
    if (slash == std::string::npos) slash = path.size();
    // A name as shown (exact where it is kept so) first; else one the file stores as the
    // typed name is stored, so the stored form of a name finds it too.
    const std::string shown = path.substr(from, slash - from);
    const std::string name = RUNOCodec::Utf8ToCp932(shown);
    CRUNOArtist* found = nullptr;
    CRUNOArtist* stored = nullptr;
    for (auto pos = node->GetFirstSubArtistPosition(); pos && !found;) {
      CRUNOArtist* child = node->GetNext(pos);
      if (child->NameView() != name) continue;
      if (RUNOExact::Name(*child) == shown)
        found = child;
      else if (!stored)
        stored = child;
    }
    if (!found) found = stored;
    node = found;
    from = slash + 1;
  }
  return node;
}

int RunExport(const RUNOToolArgs& args) {
  std::string catalogue, out;
  const std::string* artistPath;
  if (!ParseArgs(args, catalogue, out, &artistPath)) return ToolUsage();
  int status = 0;
  auto root = ToolReadCatalogue(catalogue, false, status);
  if (!root) return status;
  CRUNOArtist* artist = artistPath ? ToolFindArtist(*root, *artistPath) : root;
  // `root` is not null here, so `artist` can be null only after a lookup by path, and artistPath
  // can be dereferenced.
  if (!artist) return ToolFail(*artistPath + ": no such artist");
  try {
    RUNOXml::ExportArtist(*artist, out);
  } catch (const CRUNOFileError& e) {
    return ToolFail(RUNOCatalogueFile::FileErrorText(e.GetCause(), e.GetPath()));
  } catch (const CRUNOXmlError& e) {
    return ToolFail(out + ": " + e.what());
  }
  return 0;
}

int RunImport(const RUNOToolArgs& args) {
  std::string catalogue, in;
  const std::string* artistPath;
  if (!ParseArgs(args, catalogue, in, &artistPath)) return ToolUsage();
  int status = 0;
  // The catalogue's sidecar is saved with it, so its facts still belong to it afterwards.
  CRUNOSidecar sidecar;
  auto root = ToolReadCatalogue(catalogue, true, status, &sidecar);
  if (!root) return status;
  CRUNOArtist* target = artistPath ? ToolFindArtist(*root, *artistPath) : root;
  if (!target) return ToolFail(*artistPath + ": no such artist");
  try {
    RUNOXml::Import(*target, in);
  } catch (const CRUNOFileError& e) {
    return ToolFail(in + ": error (" + RUNOCatalogueFile::FileErrorText(e.GetCause(), e.GetPath()) + ")");
  } catch (const CRUNOXmlError& e) {
    return ToolFail(in + ": error (" + e.what() + ")");
  }
  return ToolSaveCatalogue(*root, catalogue, sidecar);
}
