#include "catalogue/crunodoc.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <future>
#include <new>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "catalogue/crunocataloguefile.h"
#include "catalogue/crunofreeing.h"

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

void CollectKeys(const CRUNOArtist& artist, const std::vector<std::pair<std::string_view, std::string_view>>& keys,
                 std::vector<bool>& held) {
  for (const CRUNOArtist* sub : artist.SubArtists()) CollectKeys(*sub, keys, held);
  for (const CRUNODisc* disc : artist.Discs()) {
    const std::pair<std::string_view, std::string_view> key{disc->TextView(CRUNODisc::kMediaId),
                                                            disc->TextView(CRUNODisc::kToc)};
    const auto it = std::lower_bound(keys.begin(), keys.end(), key);
    if (it != keys.end() && *it == key) held[static_cast<std::size_t>(it - keys.begin())] = true;
  }
}

// The facts of the discs the catalogue holds: what a save writes. Facts of a disc that is gone
// (deleted, or known by other ids now) stay in memory, where undo may want them back, but
// are not written. The exact texts are not among them: they live on the records, and a save
// gathers them there, so they are never copied along (tens of thousands of them in a large
// catalogue).
CRUNOSidecar FactsOfDiscs(const CRUNOSidecar& sidecar, const CRUNOArtist& root) {
  if (sidecar.Empty()) return {};
  std::vector<std::pair<std::string_view, std::string_view>> keys;  // sorted, as the map is
  for (const auto& [key, entry] : sidecar.Entries()) keys.emplace_back(key.first, key.second);
  std::vector<bool> held(keys.size());
  CollectKeys(root, keys, held);
  CRUNOSidecar kept;
  std::size_t i = 0;
  for (const auto& [key, entry] : sidecar.Entries())
    if (held[i++]) kept.Set(key.first, key.second, entry);
  return kept;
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

void CRUNODoc::AddRecordObserver(IRUNORecordObserver* observer) {
  if (std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) m_observers.push_back(observer);
}

void CRUNODoc::RemoveRecordObserver(IRUNORecordObserver* observer) { std::erase(m_observers, observer); }

template <class Call>
void CRUNODoc::Notify(Call call) {
  const std::vector<IRUNORecordObserver*> observers = m_observers;
  for (IRUNORecordObserver* observer : observers) call(*observer);
}

void CRUNODoc::OnNewDocument() {
  m_strPathName.clear();
  SetModified(false);
}

void CRUNODoc::SetModifiedFlag(bool modified) {
  if (modified) ++m_nChanges;
  SetModified(modified);
}

void CRUNODoc::SetModified(bool modified) {
  m_bModified = modified;
  TellTitle();
}

void CRUNODoc::TellTitle() {
  std::string title = GetWindowTitle();
  if (title == m_strToldTitle) return;
  m_strToldTitle = std::move(title);
  if (m_captionSink) m_captionSink(m_strToldTitle);
}

void CRUNODoc::ReplaceRoot(std::unique_ptr<CRUNOArtist> root) {
  UpdateAllViews(nullptr, HINT_CLEAR_ALL, nullptr);
  // The edits name records of the catalogue that goes.
  m_undo.Clear();
  Notify([](IRUNORecordObserver& o) { o.OnBeginReset(); });
  std::swap(m_pRoot, root);
  Notify([](IRUNORecordObserver& o) { o.OnEndReset(); });
  // The old catalogue goes only once nothing shows it any more, and is freed on another
  // thread: for a large one that takes longer than the rest of the replacement.
  CRUNOFreeing::Later(std::move(root));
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
  Notify([&](IRUNORecordObserver& o) { o.OnBeginRemoveArtists(parent, index, index); });
  Edit("削除").RemovedArtist(parent, index, parent->RemoveSubArtist(artist));
  Notify([&](IRUNORecordObserver& o) { o.OnEndRemoveArtists(parent); });
  Recorded();
}

void CRUNODoc::RemoveDisc(CRUNODisc* disc) {
  CRUNOArtist* owner = disc ? disc->GetParent() : nullptr;
  if (!owner || !owner->FindDisc(disc)) return;
  const std::size_t index = owner->IndexOfDisc(disc);
  Notify([&](IRUNORecordObserver& o) { o.OnBeginRemoveDiscs(owner, index, index); });
  Edit("削除").RemovedDisc(owner, index, owner->RemoveDisc(disc));
  Notify([&](IRUNORecordObserver& o) { o.OnEndRemoveDiscs(owner); });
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
    // removals in reverse order puts every disc back where it was. The observers are told of
    // each run of neighbouring discs at once (selecting all and deleting is one run).
    const auto goes = [&set, owner](CRUNOArtist::DiscPosition at) { return set.count(owner->GetNext(at)) != 0; };
    std::size_t index = 0;
    for (auto pos = owner->GetFirstDiscPosition(); pos && !set.empty();) {
      if (!goes(pos)) {
        owner->GetNext(pos);
        ++index;
        continue;
      }
      std::size_t run = 0;
      for (auto ahead = pos; ahead && goes(ahead); owner->GetNext(ahead)) ++run;
      Notify([&](IRUNORecordObserver& o) { o.OnBeginRemoveDiscs(owner, index, index + run - 1); });
      for (std::size_t i = 0; i < run; ++i) {
        const auto at = pos;
        set.erase(owner->GetNext(pos));
        Edit("削除").RemovedDisc(owner, index, owner->RemoveDiscAt(at));
        Recorded();
      }
      Notify([&](IRUNORecordObserver& o) { o.OnEndRemoveDiscs(owner); });
    }
  }
  EndEdit();
}

void CRUNODoc::RenameArtist(CRUNOArtist* artist, std::string name, std::string exactName) {
  std::string old = artist->GetName();
  std::string oldExact = artist->ExactNameView();
  artist->SetName(std::move(name));
  artist->SetExactName(std::move(exactName));
  Edit("名前の変更").Renamed(artist, std::move(old), std::move(oldExact));
  Recorded();
  Notify([&](IRUNORecordObserver& o) { o.OnArtistChanged(artist); });
}

void CRUNODoc::AppendRecords(CRUNOArtist* parent, std::vector<std::unique_ptr<CRUNOArtist>> artists,
                             std::vector<std::unique_ptr<CRUNODisc>> discs) {
  if (!parent || (artists.empty() && discs.empty())) return;
  const std::size_t oldArtists = parent->GetSubArtistCount();
  const std::size_t oldDiscs = parent->GetDiscCount();
  if (!artists.empty()) {
    Notify(
        [&](IRUNORecordObserver& o) { o.OnBeginInsertArtists(parent, oldArtists, oldArtists + artists.size() - 1); });
    for (auto& artist : artists) {
      artist->SetParent(parent);
      parent->AddSubArtist(std::move(artist));
    }
    Notify([&](IRUNORecordObserver& o) { o.OnEndInsertArtists(parent); });
  }
  if (!discs.empty()) {
    Notify([&](IRUNORecordObserver& o) { o.OnBeginInsertDiscs(parent, oldDiscs, oldDiscs + discs.size() - 1); });
    for (auto& disc : discs) {
      disc->SetParent(parent);
      parent->AddDisc(std::move(disc));
    }
    Notify([&](IRUNORecordObserver& o) { o.OnEndInsertDiscs(parent); });
  }
  AddedAtTail(parent, oldArtists, oldDiscs);
}

void CRUNODoc::AddedAtTail(CRUNOArtist* artist, std::size_t oldArtists, std::size_t oldDiscs) {
  Edit("追加").AddedAtTail(artist, oldArtists, oldDiscs);
  Recorded();
}

void CRUNODoc::ChangedDisc(CRUNODisc* disc, std::unique_ptr<CRUNODisc> before) {
  Edit("ディスクの編集").ChangedDisc(disc, std::move(before));
  Recorded();
  Notify([&](IRUNORecordObserver& o) { o.OnDiscChanged(disc); });
}

void CRUNODoc::SetDiscFacts(const std::string& mediaId, const std::string& toc, const CRUNOSidecar::Entry& facts) {
  const CRUNOSidecar::Entry* now = m_sidecar.Find(mediaId, toc);
  std::optional<CRUNOSidecar::Entry> before = now ? std::optional(*now) : std::nullopt;
  if (before.value_or(CRUNOSidecar::Entry()) == facts) return;
  m_sidecar.Set(mediaId, toc, facts);
  Edit("ディスクの編集").ChangedFacts(m_sidecar, {mediaId, toc}, std::move(before));
  Recorded();
  Notify([&](IRUNORecordObserver& o) { o.OnFactsChanged(mediaId, toc); });
}

void CRUNODoc::ReadingsChanged() {
  Notify([](IRUNORecordObserver& o) { o.OnReadingsChanged(); });
}

void CRUNODoc::RecordStep(const std::string& name, std::unique_ptr<IRUNOUndoStep> step) {
  Edit(name.c_str()).Add(std::move(step));
  Recorded();
}

// Passes every call on to the document's record observers.
class CRUNODoc::CTellObservers final : public IRUNORecordObserver {
 public:
  explicit CTellObservers(CRUNODoc& doc) : m_doc(doc) {}
  void OnBeginReset() override {
    m_doc.Notify([](IRUNORecordObserver& o) { o.OnBeginReset(); });
  }
  void OnEndReset() override {
    m_doc.Notify([](IRUNORecordObserver& o) { o.OnEndReset(); });
  }
  void OnBeginRemoveArtists(CRUNOArtist* parent, std::size_t first, std::size_t last) override {
    m_doc.Notify([&](IRUNORecordObserver& o) { o.OnBeginRemoveArtists(parent, first, last); });
  }
  void OnEndRemoveArtists(CRUNOArtist* parent) override {
    m_doc.Notify([&](IRUNORecordObserver& o) { o.OnEndRemoveArtists(parent); });
  }
  void OnBeginInsertArtists(CRUNOArtist* parent, std::size_t first, std::size_t last) override {
    m_doc.Notify([&](IRUNORecordObserver& o) { o.OnBeginInsertArtists(parent, first, last); });
  }
  void OnEndInsertArtists(CRUNOArtist* parent) override {
    m_doc.Notify([&](IRUNORecordObserver& o) { o.OnEndInsertArtists(parent); });
  }
  void OnBeginRemoveDiscs(CRUNOArtist* owner, std::size_t first, std::size_t last) override {
    m_doc.Notify([&](IRUNORecordObserver& o) { o.OnBeginRemoveDiscs(owner, first, last); });
  }
  void OnEndRemoveDiscs(CRUNOArtist* owner) override {
    m_doc.Notify([&](IRUNORecordObserver& o) { o.OnEndRemoveDiscs(owner); });
  }
  void OnBeginInsertDiscs(CRUNOArtist* owner, std::size_t first, std::size_t last) override {
    m_doc.Notify([&](IRUNORecordObserver& o) { o.OnBeginInsertDiscs(owner, first, last); });
  }
  void OnEndInsertDiscs(CRUNOArtist* owner) override {
    m_doc.Notify([&](IRUNORecordObserver& o) { o.OnEndInsertDiscs(owner); });
  }
  void OnArtistChanged(CRUNOArtist* artist) override {
    m_doc.Notify([&](IRUNORecordObserver& o) { o.OnArtistChanged(artist); });
  }
  void OnDiscChanged(CRUNODisc* disc) override {
    m_doc.Notify([&](IRUNORecordObserver& o) { o.OnDiscChanged(disc); });
  }
  void OnFactsChanged(const std::string& mediaId, const std::string& toc) override {
    m_doc.Notify([&](IRUNORecordObserver& o) { o.OnFactsChanged(mediaId, toc); });
  }
  void OnReadingsChanged() override {
    m_doc.Notify([](IRUNORecordObserver& o) { o.OnReadingsChanged(); });
  }

 private:
  CRUNODoc& m_doc;
};

// An edit whose steps say what they change is undone with the observers told of each step,
// so the cost follows the records it puts back; the views then show the root again
// (HINT_RESHOW). Another edit is undone between a reset of the observers, and the views
// rebuild from the records. HINT_CLEAR_ALL is not sent, since it tells them to let the records
// go, and these records stay.
void CRUNODoc::Undo() {
  if (!m_undo.CanUndo() || m_nEditDepth > 0) return;
  const bool tells = m_undo.UndoTells();
  if (tells) {
    CTellObservers observers(*this);
    m_undo.Undo(observers);
  } else {
    Notify([](IRUNORecordObserver& o) { o.OnBeginReset(); });
    m_undo.Undo();
    Notify([](IRUNORecordObserver& o) { o.OnEndReset(); });
  }
  SetModified(!m_undo.IsClean());
  ++m_nChanges;
  UpdateAllViews(nullptr, tells ? HINT_RESHOW : HINT_REBUILD, nullptr);
}

void CRUNODoc::Redo() {
  if (!m_undo.CanRedo() || m_nEditDepth > 0) return;
  const bool tells = m_undo.RedoTells();
  if (tells) {
    CTellObservers observers(*this);
    m_undo.Redo(observers);
  } else {
    Notify([](IRUNORecordObserver& o) { o.OnBeginReset(); });
    m_undo.Redo();
    Notify([](IRUNORecordObserver& o) { o.OnEndReset(); });
  }
  SetModified(!m_undo.IsClean());
  ++m_nChanges;
  UpdateAllViews(nullptr, tells ? HINT_RESHOW : HINT_REBUILD, nullptr);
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
  RUNOCatalogueFile::LoadedDiscs loaded;
  // The sidecar is never required: without one the discs simply have no extra facts. It is
  // read whole (a sidecar is bounded in size) beside the catalogue's read, and waits for the
  // catalogue's stamp only to compare it with the one recorded.
  CRUNOSidecar sidecar;
  sidecar.SetKeepDamaged(true);
  std::promise<const CRUNOFileStamp*> stamped;
  std::shared_future<const CRUNOFileStamp*> stampedLater = stamped.get_future().share();
  std::future<CRUNOSidecar::Found> sidecarRead;
  if (sidecarFolder)
    sidecarRead = std::async(std::launch::async | std::launch::deferred,
                             [&] { return sidecar.Read(path, [&] { return stampedLater.get(); }); });
  try {
    root = sidecarFolder ? RUNOCatalogueFile::Read(path, stamp, loaded) : RUNOCatalogueFile::Read(path);
    stamped.set_value(&stamp);
  } catch (const CRUNOFileError& e) {
    stamped.set_value(nullptr);
    if (sidecarRead.valid()) sidecarRead.wait();
    Report(RUNOCatalogueFile::FileErrorText(e.GetCause(), e.GetPath()));
    return false;
  } catch (const CRUNOFormatError&) {
    stamped.set_value(nullptr);
    if (sidecarRead.valid()) sidecarRead.wait();
    Report(kBadFormatText);
    return false;
  } catch (const std::exception&) {
    stamped.set_value(nullptr);
    if (sidecarRead.valid()) sidecarRead.wait();
    Report(kOpenFailedText);
    return false;
  }
  if (sidecarFolder) {
    const std::string file = CRUNOSidecar::FileFor(path);
    switch (sidecarRead.get()) {
      case CRUNOSidecar::Found::other:
        Note(file + " は別の内容のカタログのものなので使いませんでした。" +
             (sidecar.DamagedKeptAs().empty() ? std::string()
                                              : "元のファイルは " + sidecar.DamagedKeptAs() + " として残しました。"));
        break;
      case CRUNOSidecar::Found::unreadable:
        Note(file + " を読み込めなかったので使いませんでした。" +
             (sidecar.DamagedKeptAs().empty() ? std::string()
                                              : "元のファイルは " + sidecar.DamagedKeptAs() + " として残しました。"));
        break;
      default:
        break;
    }
  }
  // Exact texts go to their records where the stored texts are still their best-fit forms;
  // the facts kept are those of the catalogue's own discs.
  sidecar.ApplyTexts(*root, loaded);
  // The records hold the readings now; the sidecar's copy of them goes.
  sidecar.SetReadings({});
  m_sidecar = FactsOfDiscs(sidecar, *root);
  ReplaceRoot(std::move(root));
  m_covers.Attach(path);
  m_strPathName = path;
  m_bModified = false;
  UpdateMainTitle(&path);
  return true;
}

bool CRUNODoc::OnSaveDocument(const std::string& path) {
  // The catalogue and its sidecar are saved as one: a sidecar that cannot be written fails
  // the save, and the old catalogue and sidecar then stay as they were.
  try {
    FactsOfDiscs(m_sidecar, *m_pRoot).SaveWith(*m_pRoot, path);
  } catch (const CRUNOFileError& e) {
    Report(RUNOCatalogueFile::FileErrorText(e.GetCause(), e.GetPath()));
    return false;
  } catch (const std::exception&) {
    Report(kSaveFailedText);
    return false;
  }
  // The covers come along to a new name, and the staged ones join the catalogue. Covers that
  // cannot be written stay staged and the catalogue stays modified, so they are tried again at
  // the next save and a close asks first instead of dropping them.
  std::vector<std::string> notes;
  const bool covers = m_covers.SaveTo(path, &notes);
  for (const std::string& note : notes) Note(note);
  if (!covers)
    Note("カバーを " + CRUNOCoverStore::FolderFor(path) + " に書き込めませんでした。次の保存でもう一度書き込みます。");
  // Only a save that worked shows the new path; a failed one leaves the caption on the
  // path the document really has.
  m_bModified = !covers;
  if (covers) m_undo.SetClean();
  m_strPathName = path;
  UpdateMainTitle(&path);
  return true;
}

void CRUNODoc::UpdateMainTitle(const std::string* path) {
  m_strCaption = kMainTitle;
  if (path) m_strCaption += " [" + *path + "]";
  // The sink hears every setting of the caption, even one that changes nothing.
  m_strToldTitle = GetWindowTitle();
  if (m_captionSink) m_captionSink(m_strToldTitle);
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
