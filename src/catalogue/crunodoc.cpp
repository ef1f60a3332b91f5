#include "catalogue/crunodoc.h"

#include <algorithm>
#include <exception>
#include <new>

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
  m_pRoot = std::move(root);
  ++m_nChanges;
  UpdateAllViews(nullptr, HINT_REBUILD, nullptr);
}

void CRUNODoc::OnFileNew() {
  ReplaceRoot(NewRoot());
  UpdateMainTitle(nullptr);
  OnNewDocument();
}

bool CRUNODoc::OnOpenDocument(const std::string& path) {
  // The file is read into a new root first, so a failed read leaves the open catalogue,
  // its path and the caption as they were.
  std::unique_ptr<CRUNOArtist> root;
  try {
    root = RUNOCatalogueFile::Read(path);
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
  ReplaceRoot(std::move(root));
  m_bModified = false;
  m_strPathName = path;
  UpdateMainTitle(&path);
  return true;
}

bool CRUNODoc::OnSaveDocument(const std::string& path) {
  try {
    RUNOCatalogueFile::Write(*m_pRoot, path);
  } catch (const CRUNOFileError& e) {
    Report(RUNOCatalogueFile::FileErrorText(e.GetCause(), e.GetPath()));
    return false;
  } catch (const std::exception&) {
    Report(kSaveFailedText);
    return false;
  }
  // Only a save that worked shows the new path; a failed one leaves the caption on the
  // path the document really has.
  m_bModified = false;
  m_strPathName = path;
  UpdateMainTitle(&path);
  return true;
}

void CRUNODoc::UpdateMainTitle(const std::string* path) {
  m_strCaption = kMainTitle;
  if (path) m_strCaption += " [" + *path + "]";
  if (m_captionSink) m_captionSink(m_strCaption);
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
