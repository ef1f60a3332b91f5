#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "catalogue/crunoartist.h"
#include "catalogue/crunocoverstore.h"
#include "catalogue/crunosidecar.h"
#include "catalogue/crunoundo.h"
#include "catalogue/irunorecordobserver.h"
#include "catalogue/irunoreporter.h"
#include "catalogue/irunoview.h"

// The single catalogue document: owns the root artist, opens and saves catalogue files,
// keeps the main window caption and broadcasts update hints to its views.
class CRUNODoc final {
 public:
  static constexpr const char* kMainTitle = "CD 管理ツール";
  static constexpr const char* kRootName = "CD";
  static constexpr const char* kAppName = "RUNO";

  CRUNODoc();
  CRUNODoc(const CRUNODoc&) = delete;
  CRUNODoc& operator=(const CRUNODoc&) = delete;
  ~CRUNODoc();

  CRUNOArtist* GetRoot() const { return m_pRoot.get(); }
  // The facts kept beside the catalogue file (release id, barcode, source of a disc): read
  // with each open, written with each save, emptied by File New.
  CRUNOSidecar& GetSidecar() { return m_sidecar; }
  const CRUNOSidecar& GetSidecar() const { return m_sidecar; }
  // The discs' covers in the sidecar folder: the folder follows each open, save and File New.
  // Covers are written when they are set, never as part of the catalogue file.
  CRUNOCoverStore& GetCovers() { return m_covers; }
  const CRUNOCoverStore& GetCovers() const { return m_covers; }

  // Views, in registration order.
  void AddView(IRUNOView* view);
  void RemoveView(IRUNOView* view);
  void UpdateAllViews(IRUNOView* sender, int hint, CRUNOItem* object = nullptr);
  // Item models over the records: told around every change the document makes, in
  // registration order.
  void AddRecordObserver(IRUNORecordObserver* observer);
  void RemoveRecordObserver(IRUNORecordObserver* observer);

  // Where messages go (open and save failures); none drops them.
  void SetReporter(IRUNOReporter* reporter) { m_pReporter = reporter; }
  IRUNOReporter* GetReporter() const { return m_pReporter; }
  // Called with the window title whenever it changes: the caption, with a leading "*" while
  // the catalogue has changes that are not saved.
  void SetCaptionSink(std::function<void(const std::string&)> sink) { m_captionSink = std::move(sink); }
  const std::string& GetCaption() const { return m_strCaption; }
  std::string GetWindowTitle() const { return m_bModified ? "*" + m_strCaption : m_strCaption; }
  // Called with a one-line note for the status bar: what an open or save passed over
  // without failing (a sidecar not used, a cover not copied).
  void SetNoteSink(std::function<void(const std::string&)> sink) { m_noteSink = std::move(sink); }

  const std::string& GetPathName() const { return m_strPathName; }
  void SetPathName(const std::string& path) { m_strPathName = path; }
  bool IsModified() const { return m_bModified; }
  void SetModifiedFlag(bool modified = true);
  // Counts the changes of the catalogue: every edit marks the document modified, and a new or
  // opened catalogue replaces the records. Whoever keeps record pointers across events (the
  // search results) compares it to know whether they still hold.
  std::uint64_t GetChangeCount() const { return m_nChanges; }

  // Reset of path and modified flag; keeps the root.
  void OnNewDocument();
  // File New: replaces the catalogue with an empty one, no question asked.
  void OnFileNew();
  // Reads the file into a new catalogue; the open one is replaced only when all was read.
  // On success the path becomes the document's path.
  bool OnOpenDocument(const std::string& path);
  // Writes the catalogue safely (temporary file, then rename). On success the path
  // becomes the document's path.
  bool OnSaveDocument(const std::string& path);
  // Edits and their undo. Every change of the catalogue goes through one of the recording
  // calls below, inside BeginEdit/EndEdit (nested pairs make one edit, named by the
  // outermost) or on its own (then it is an edit by itself, named by the call). Each call makes
  // the change, records it and marks the document modified.
  void BeginEdit(const std::string& name);
  void EndEdit();
  // Takes the artist (with its subtree) or the disc out of its owner; the edit keeps it.
  void RemoveArtist(CRUNOArtist* artist);
  void RemoveDisc(CRUNODisc* disc);
  // Removes many discs with one walk over each artist's list (the cost follows the number
  // of discs, not its square); each removal is recorded as RemoveDisc records it.
  void RemoveDiscs(const std::vector<CRUNODisc*>& discs);
  // `exactName`, when given, is the exact name whose best-fit form `name` is.
  void RenameArtist(CRUNOArtist* artist, std::string name, std::string exactName = std::string());
  // Appends the artists (each with its subtree) and then the discs to `parent`, as one
  // recorded addition; the observers see the rows come.
  void AppendRecords(CRUNOArtist* parent, std::vector<std::unique_ptr<CRUNOArtist>> artists,
                     std::vector<std::unique_ptr<CRUNODisc>> discs);
  // Records that records were appended to `artist` after it held the counts given. The
  // observers are not told (the records already changed): a caller whose records a model
  // shows uses AppendRecords.
  void AddedAtTail(CRUNOArtist* artist, std::size_t oldArtists, std::size_t oldDiscs);
  // Records that the disc's fields and tracks were replaced; `before` holds the old ones.
  void ChangedDisc(CRUNODisc* disc, std::unique_ptr<CRUNODisc> before);
  // Sets the sidecar's facts of the disc known by `mediaId` and `toc` (an empty entry removes
  // them), recorded as a step of the disc's edit; nothing when they are as given already.
  // Tells the record observers that readings of names changed (OnReadingsChanged).
  void ReadingsChanged();
  void SetDiscFacts(const std::string& mediaId, const std::string& toc, const CRUNOSidecar::Entry& facts);
  // Records a change made outside the records (a disc's cover set or removed), named `name`
  // when it is an edit of its own.
  void RecordStep(const std::string& name, std::unique_ptr<IRUNOUndoStep> step);
  // Undo and redo of whole edits; the modified mark follows the saved state. The views are
  // told to rebuild.
  void Undo();
  void Redo();
  CRUNOUndoStack& GetUndoStack() { return m_undo; }
  const CRUNOUndoStack& GetUndoStack() const { return m_undo; }

  // Sets the caption: the main title, and " [path]" when a path is given.
  void UpdateMainTitle(const std::string* path);

  // Hands `text` to the note sink (nothing without one).
  void Note(const std::string& text);
  // Tells the user `text` in a warning box with the program's caption (nothing without a
  // reporter).
  void Report(const std::string& text);

 private:
  class CTellObservers;
  void ReplaceRoot(std::unique_ptr<CRUNOArtist> root);
  // Sets the modified flag, telling the caption sink when the window title changes with it.
  void SetModified(bool modified);
  void TellTitle();
  // The open edit, or a new one of its own named `name`.
  CRUNOEdit& Edit(const char* name);
  void Recorded();
  // Calls `call` on every record observer (a copy of the list: one may unregister).
  template <class Call>
  void Notify(Call call);

  std::unique_ptr<CRUNOArtist> m_pRoot;
  CRUNOSidecar m_sidecar;
  CRUNOCoverStore m_covers;
  std::vector<IRUNOView*> m_views;
  std::vector<IRUNORecordObserver*> m_observers;
  IRUNOReporter* m_pReporter = nullptr;
  std::function<void(const std::string&)> m_captionSink;
  std::function<void(const std::string&)> m_noteSink;
  std::string m_strCaption;
  std::string m_strToldTitle;  // what the caption sink was told last
  std::string m_strPathName;
  bool m_bModified = false;
  std::uint64_t m_nChanges = 0;
  CRUNOUndoStack m_undo;
  std::unique_ptr<CRUNOEdit> m_pEdit;  // the edit being recorded
  int m_nEditDepth = 0;
};
