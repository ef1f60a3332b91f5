#include "catalogue/crunodoc.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <new>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "catalogue/crunocataloguefile.h"

namespace {

constexpr const char* kBadFormatText = "予期しないﾌｧｲﾙ形式です。";
constexpr const char* kOpenFailedText = "ﾄﾞｷｭﾒﾝﾄを開くことに失敗しました。";
constexpr const char* kSaveFailedText = "ﾄﾞｷｭﾒﾝﾄの保存に失敗しました。";

std::unique_ptr<CRUNOArtist> NewRoot() {
  auto root = std::make_unique<CRUNOArtist>(nullptr);
  root->SetName(CRUNODoc::kRootName);
  return root;
}

bool IsFolder(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

CRUNODoc::CRUNODoc() : m_pRoot(NewRoot()), m_strCaption(kMainTitle) {}

CRUNODoc::~CRUNODoc() = default;

void CRUNODoc::AddView(IRUNOView* view) {
  if (std::find(m_views.begin(), m_views.end(), view) == m_views.end()) m_views.push_back(view);
}

void CRUNODoc::RemoveView(IRUNOView* view) { std::erase(m_views, view); }

void CRUNODoc::UpdateAllViews(IRUNOView* sender, int hint, CRUNOItem* object) {
  // A view may unregister while it is told; walk a copy.
  const std::vector<IRUNOView*> views = m_views;
  for (IRUNOView* view : views)
    if (view != sender) view->OnUpdate(sender, hint, object);
}

void CRUNODoc::OnNewDocument() {
  m_strPathName.clear();
  m_bModified = false;
}

void CRUNODoc::ReplaceRoot(std::unique_ptr<CRUNOArtist> root) {
  UpdateAllViews(nullptr, HINT_CLEAR_ALL, nullptr);
  // The edits name records of the catalogue that goes.
  m_undo.Clear();
  m_pRoot = std::move(root);
  ++m_nChanges;
  UpdateAllViews(nullptr, HINT_REBUILD, nullptr);
}

void CRUNODoc::BeginEdit(const std::string& name) {
  if (m_nEditDepth++ == 0) m_pEdit = std::make_unique<CRUNOEdit>(name);
}

void CRUNODoc::EndEdit() {
  if (m_nEditDepth == 0 || --m_nEditDepth > 0) return;
  m_undo.Push(std::move(m_pEdit));
  m_pEdit.reset();
}

CRUNOEdit& CRUNODoc::Edit(const char* name) {
  if (m_nEditDepth == 0) {
    m_pEdit = std::make_unique<CRUNOEdit>(name);
  }
  return *m_pEdit;
}

void CRUNODoc::Recorded() {
  SetModifiedFlag(true);
  if (m_nEditDepth == 0) {
    m_undo.Push(std::move(m_pEdit));
    m_pEdit.reset();
  }
}

void CRUNODoc::RemoveArtist(CRUNOArtist* artist) {
  CRUNOArtist* parent = artist ? artist->GetParent() : nullptr;
  if (!parent || !parent->FindSubArtist(artist)) return;
  const std::size_t index = parent->IndexOfSubArtist(artist);
  Edit("削除").RemovedArtist(parent, index, parent->RemoveSubArtist(artist));
  Recorded();
}

void CRUNODoc::RemoveDisc(CRUNODisc* disc) {
  CRUNOArtist* owner = disc ? disc->GetParent() : nullptr;
  if (!owner || !owner->FindDisc(disc)) return;
  const std::size_t index = owner->IndexOfDisc(disc);
  Edit("削除").RemovedDisc(owner, index, owner->RemoveDisc(disc));
  Recorded();
}

void CRUNODoc::RemoveDiscs(const std::vector<CRUNODisc*>& discs) {
  // Grouped by owner, each owner in the order its first disc comes.
  std::vector<CRUNOArtist*> owners;
  std::unordered_map<CRUNOArtist*, std::unordered_set<const CRUNODisc*>> going;
  for (CRUNODisc* disc : discs) {
    CRUNOArtist* owner = disc ? disc->GetParent() : nullptr;
    if (!owner) continue;
    auto [it, added] = going.try_emplace(owner);
    if (added) owners.push_back(owner);
    it->second.insert(disc);
  }
  BeginEdit("削除");  // one edit, however many discs
  for (CRUNOArtist* owner : owners) {
    auto& set = going[owner];
    // The index is the disc's place in the list as it is when it goes, so undoing the
    // removals in reverse order puts every disc back where it was.
    std::size_t index = 0;
    for (auto pos = owner->GetFirstDiscPosition(); pos && !set.empty();) {
      const auto at = pos;
      CRUNODisc* disc = owner->GetNext(pos);
      if (set.erase(disc)) {
        Edit("削除").RemovedDisc(owner, index, owner->RemoveDiscAt(at));
        Recorded();
      } else {
        ++index;
      }
    }
  }
  EndEdit();
}

void CRUNODoc::RenameArtist(CRUNOArtist* artist, std::string name) {
  std::string old = artist->GetName();
  artist->SetName(std::move(name));
  Edit("名前の変更").Renamed(artist, std::move(old));
  Recorded();
}

void CRUNODoc::AddedAtTail(CRUNOArtist* artist, std::size_t oldArtists, std::size_t oldDiscs) {
  Edit("追加").AddedAtTail(artist, oldArtists, oldDiscs);
  Recorded();
}

void CRUNODoc::ChangedDisc(CRUNODisc* disc, std::unique_ptr<CRUNODisc> before) {
  Edit("ディスクの編集").ChangedDisc(disc, std::move(before));
  Recorded();
}

void CRUNODoc::RecordStep(const std::string& name, std::unique_ptr<IRUNOUndoStep> step) {
  Edit(name.c_str()).Add(std::move(step));
  Recorded();
}

// The views rebuild from the records; HINT_CLEAR_ALL is not sent, since it tells them to let the
// records go, and these records stay.
void CRUNODoc::Undo() {
  if (!m_undo.CanUndo() || m_nEditDepth > 0) return;
  m_undo.Undo();
  m_bModified = !m_undo.IsClean();
  ++m_nChanges;
  UpdateAllViews(nullptr, HINT_REBUILD, nullptr);
}

void CRUNODoc::Redo() {
  if (!m_undo.CanRedo() || m_nEditDepth > 0) return;
  m_undo.Redo();
  m_bModified = !m_undo.IsClean();
  ++m_nChanges;
  UpdateAllViews(nullptr, HINT_REBUILD, nullptr);
}

void CRUNODoc::OnFileNew() {
  ReplaceRoot(NewRoot());
  m_sidecar.Clear();
  m_covers.Attach(std::string());
  UpdateMainTitle(nullptr);
  OnNewDocument();
}

bool CRUNODoc::OnOpenDocument(const std::string& path) {
  // The file is read into a new root first, so a failed read leaves the open catalogue,
  // its path and the caption as they were.
  std::unique_ptr<CRUNOArtist> root;
  // The contents are stamped only when there is a sidecar folder to match them against.
  const bool sidecarFolder = IsFolder(CRUNOSidecar::FolderFor(path));
  CRUNOFileStamp stamp;
  try {
    root = sidecarFolder ? RUNOCatalogueFile::Read(path, stamp) : RUNOCatalogueFile::Read(path);
  } catch (const CRUNOFileError& e) {
    Report(RUNOCatalogueFile::FileErrorText(e.GetCause(), e.GetPath()));
    return false;
  } catch (const CRUNOFormatError&) {
    Report(kBadFormatText);
    return false;
  } catch (const std::exception&) {
    Report(kOpenFailedText);
    return false;
  }
  // The sidecar is never required: without one the discs simply have no extra facts. Only
  // the facts of the catalogue's own discs are read.
  CRUNOSidecar sidecar;
  if (sidecarFolder) {
    const std::set<CRUNOSidecar::Key> keys = CRUNOSidecar::KeysOf(*root);
    const std::string file = CRUNOSidecar::FileFor(path);
    switch (sidecar.Read(path, stamp, &keys)) {
      case CRUNOSidecar::Found::other:
        Note(file + " は別の内容のカタログのものなので使いませんでした。");
        break;
      case CRUNOSidecar::Found::unreadable:
        Note(file + " を読み込めなかったので使いませんでした。");
        break;
      default:
        break;
    }
  }
  m_sidecar = std::move(sidecar);
  ReplaceRoot(std::move(root));
  m_covers.Attach(path);
  m_bModified = false;
  m_strPathName = path;
  UpdateMainTitle(&path);
  return true;
}

bool CRUNODoc::OnSaveDocument(const std::string& path) {
  // The catalogue and its sidecar are saved as one: a sidecar that cannot be written fails
  // the save, and the old catalogue and sidecar then stay as they were.
  try {
    m_sidecar.SaveWith(*m_pRoot, path);
  } catch (const CRUNOFileError& e) {
    Report(RUNOCatalogueFile::FileErrorText(e.GetCause(), e.GetPath()));
    return false;
  } catch (const std::exception&) {
    Report(kSaveFailedText);
    return false;
  }
  // The covers come along to a new name; those of an untitled catalogue leave their temporary
  // folder. One that cannot be copied stays where it was and is tried again at the next save.
  std::vector<std::string> notes;
  (void)m_covers.SaveTo(path, &notes);
  for (const std::string& note : notes) Note(note);
  // Only a save that worked shows the new path; a failed one leaves the caption on the
  // path the document really has.
  m_bModified = false;
  m_undo.SetClean();
  m_strPathName = path;
  UpdateMainTitle(&path);
  return true;
}

void CRUNODoc::UpdateMainTitle(const std::string* path) {
  m_strCaption = kMainTitle;
  if (path) m_strCaption += " [" + *path + "]";
  if (m_captionSink) m_captionSink(m_strCaption);
}

void CRUNODoc::Note(const std::string& text) {
  if (m_noteSink) m_noteSink(text);
}

void CRUNODoc::Report(const std::string& text) {
  if (!m_pReporter) return;
  RUNOMessage message;
  message.caption = kAppName;
  message.text = text;
  message.icon = RUNOMessage::iconExclamation;
  message.buttons = RUNOMessage::buttonsOK;
  m_pReporter->ShowMessage(message);
}
