#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "catalogue/crunodisc.h"
#include "disc/ccdaudio.h"
#include "disc/crunopickedcdaudio.h"
#include "kit/crunocolumns.h"
#include "kit/crunomessagebox.h"
#include "lookup/crunocddbconfig.h"
#include "lookup/crunocddbfetch.h"
#include "lookup/gui/crunocddbui.h"
#include "lookup/gui/crunofetchsession.h"

struct RUNODiscLayout;
class CRUNOCoverLoader;
class CRUNOProgressDlg;
class CRUNOReadingFields;
class CRUNOSettings;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;

// The disc information dialog: the user edits one disc's artist, title, genre, language,
// year, label, notes, barcode and track titles, and fills them in from the look-up with "取得".
// The barcode is kept beside the catalogue, and "バーコードで検索(B)" (or Enter in its field)
// looks the disc up by it. The other facts kept beside the catalogue (source, release id,
// country, catalogue number, the disc's place in a release of several) are shown read-only,
// the release id as a link to its MusicBrainz page. Without a drive, "ディスク イメージ / TOC"
// (or "取得" when no drive is set) lets the user name a disc image or paste a table of
// contents, from a rip log or as offsets, and the fetch reads that instead of the CD; "取得"
// with no drive searches a disc without a table of contents by its barcode, else by its title
// and artist, when it has them. The dialog works on a copy of the disc and writes it into the
// catalogue's record only on OK.
//
// The main frame owns one object for its whole life and runs it for every disc:
//   dlg.SetSettings(&settings); dlg.SetDisc(disc); dlg.exec();
// The CDDB control is set up at the first opening and kept; the readiness wait, bounded,
// runs at every opening. Every failure is shown as a message box with the caption "エラー".
//
// A fetch runs in steps behind the progress dialog: on a worker (CRUNOFetchSession) the disc
// is read and looked up; on the GUI thread the user chooses among several matches (or
// describes an unknown disc in the editor); on a worker the chosen disc is completed; on the
// GUI thread the dialog is filled. Esc or closing the progress dialog cancels a step, and the
// dialog is left as it was before "取得", with no message.
//
// The disc goes back to the databases from here: "MusicBrainz に登録(M)..." opens the disc id's
// submission page in the browser and shows its address as text and as a QR code;
// "MusicBrainz にリリースを追加(R)..." opens a page that seeds a new release with what the dialog
// shows; "編集" opens the CDDB editor on the fetched disc (or on a new entry of the dialog's
// texts), and once it reported a change, OK on report 41 sends the disc to the CDDB server's
// submit address on a worker, in test mode unless the options switched real submission on.
// What was given back is recorded for the sidecar and shown below the tracks.
class CRUNODiscDlg final : public QDialog, private IRUNOFetchProgress {
  Q_OBJECT
  Q_DISABLE_COPY_MOVE(CRUNODiscDlg)

 public:
  explicit CRUNODiscDlg(QWidget* parent = nullptr);
  ~CRUNODiscDlg() override;

  // The drive, proxy and CDDB settings (borrowed), given before each opening.
  void SetSettings(CRUNOSettings* pSettings) { m_pSettings = pSettings; }
  // The catalogue's disc to edit (borrowed); copied into the working copy.
  void SetDisc(CRUNODisc* pDisc);
  // The sidecar's facts of the disc, shown read-only; given after SetDisc (none: an empty entry).
  void SetFacts(const CRUNOSidecar::Entry& facts);
  // The facts beside the catalogue (release id, barcode, source) of the disc a fetch of this
  // run filled; false when no fetch filled it, so the disc's stored facts stay as they are.
  bool GetFetchedFacts(CRUNOSidecar::Entry& entry) const;
  // The facts to keep after OK: a fetch's (as GetFetchedFacts), else the stored ones, with the
  // barcode as the field shows it; false when neither a fetch nor the barcode changed them.
  bool GetChangedFacts(CRUNOSidecar::Entry& entry) const;
  // The barcode as the field holds it: its digits when it is a barcode, else the text trimmed.
  std::string GetTypedBarcode() const;
  // The disc's cover as the catalogue keeps it (its file; empty for none) and the release id
  // the sidecar knows for it, given after SetDisc. The cover commands change a working copy
  // of the cover that OK hands on (GetCoverChange); Cancel leaves the kept one as it was.
  void SetCover(const QString& path, const std::string& releaseId);
  enum class CoverChange { none, set, removed };
  CoverChange GetCoverChange() const { return m_coverChange; }
  // The new image of CoverChange::set.
  const QByteArray& GetCoverBytes() const { return m_coverBytes; }
  // Where "カバーを設定" gets its file: the main window's file dialog, or a test's; none = a
  // plain file dialog.
  void SetCoverFileHook(std::function<QString()> hook) { m_coverFileHook = std::move(hook); }
  // The cover shown beside the fields, and the line below it (why a fetch brought none).
  QLabel* GetCoverLabel() const { return m_pCoverLabel; }
  QLabel* GetCoverNote() const { return m_pCoverNote; }
  // Decodes the cover shown off the GUI thread; the label says it loads until it is there.
  CRUNOCoverLoader* GetCoverLoader() const { return m_pCoverLoader; }
  // The side of the square the cover is shown in, and the most lines its note takes.
  static constexpr int kCoverSide = 160;
  static constexpr int kCoverNoteLines = 10;
  // Shows the note below the cover, fitted to its column (see kCoverNoteLines).
  void SetCoverNote(const QString& text);

  // Where the image/TOC chooser's "参照..." gets its file: a test's; none = a file dialog.
  void SetTocFileHook(std::function<QString()> hook) { m_tocFileHook = std::move(hook); }
  // The facts as shown: the source's title, the release id, the country, the catalogue
  // number and the disc's place in a release of several.
  QLabel* GetFactLabel(int row) const { return m_factLabels[row]; }
  enum FactRow { kFactSource, kFactRelease, kFactCountry, kFactCatalogNumber, kFactMedium, kFactRows };
  // The MusicBrainz page of a release id; empty for an id that is none.
  static QString ReleaseUrl(const std::string& releaseId);

  // Another CDDB control in place of the HTTP one; only before the first opening.
  void SetCddbControl(std::unique_ptr<IRUNOCddbControl> pControl);

  // Sets the dialog up (control, lists, the working copy's texts) and runs it modally.
  int exec() override;

  // Shows the working copy in the controls.
  void UpdateControls();
  // The working copy, as the fetch and the track dialog leave it.
  const CRUNODisc& GetWorkingDisc() const { return m_disc; }
  CRUNOProgressDlg* GetProgressDlg() const { return m_pProgressDlg; }
  // True from "取得" (or "カバーを取得") until the dialog shows what the fetch brought, its
  // steps and the user's choice between them included. OK and Cancel wait for its end.
  bool IsFetching() const { return m_bFetching; }
  // True once the CDDB editor reported a change in this opening: OK then asks whether to send
  // the disc to the CDDB server (report 41).
  bool IsModified() const { return m_bModified; }
  // The facts to keep when this opening gave the disc back (the address of its MusicBrainz
  // submission opened, its entry sent to CDDB): the sidecar's, or this run's fetch's, with the
  // records of what was given back. False when nothing was.
  bool GetSubmittedFacts(CRUNOSidecar::Entry& entry) const;

 public slots:
  void accept() override;  // OnOK
  void reject() override;

 protected:
  // Enter in the barcode field searches by it; the dialog's default button does not see it.
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnInitDialog();
  void InitCddbControl();
  // Hands the control the installation data with the user's e-mail address and server.
  void ApplyClientInfo();
  void WaitForCddb();
  void FillCombos();
  void OnFetch();
  // "ディスク イメージ / TOC": the chooser, then a fetch that reads what was chosen.
  void OnFetchFromImage();
  // "バーコードで検索": the typed barcode checked (a wrong one refused, said why, nothing
  // asked), then a fetch by it.
  void OnSearchBarcode();
  // The search 取得 makes for a disc without a table of contents when no drive is set: by
  // the typed barcode, else by the title and artist; none (empty) when neither is there.
  // False when the typed barcode was refused.
  bool DriveLessSearch(RUNOLookupSearch& search);
  // False (with the reason shown) when the typed barcode is no barcode.
  bool CheckTypedBarcode(std::string& digits);
  // The fetch itself; with `picked`, the disc is read afresh from the picked image or TOC;
  // with a search, nothing is read and the disc is looked up by it.
  void RunFetch(bool picked, const RUNOLookupSearch& search = {});
  void ShowFacts();
  // Runs one step of a fetch on the worker behind the progress dialog, then shows what it
  // reported; false when the user cancelled it.
  bool RunFetchStep(std::function<void()> step);
  void CancelFetch();
  void OnEdit();
  // "MusicBrainz に登録(M)...": the browser on the disc id's submission address, and the
  // address as text and as a QR code.
  void OnMbSubmit();
  // The layout read from the drive when the disc there is the record's (its first track's
  // number, an enhanced CD's data track); `layout` stays the record's otherwise.
  void ReadDriveLayout(RUNODiscLayout& layout);
  // "MusicBrainz にリリースを追加(R)...": the seeding page of the disc as the dialog shows it,
  // in the browser.
  void OnMbSeed();
  // Sends the disc as OK stores it to the CDDB server (OK on report 41) and shows the
  // server's answer; false when the entry was refused before sending and the dialog stays.
  bool SubmitToCddb(const CRUNODisc& stored);
  // The working copy with the controls' texts written in, as OK stores it.
  void WriteFields(CRUNODisc& target);
  // The CDDB disc the editor opens on: the fetched one, else one made from the dialog.
  CRUNOCddbDiscPtr MakeCddbDisc();
  void ShowSubmissions();
  void UpdateSubmitButtons();
  void OnDblclkTrackList();
  // The cover commands: a file, removal, the Cover Art Archive.
  void OnSetCover();
  void OnRemoveCover();
  void OnFetchCover();
  // Takes the image as the working cover when it is one (else says why); true when taken.
  bool TakeCover(const QByteArray& bytes);
  void ShowCover();
  void UpdateCoverButtons();
  // True while the working copy has a cover (kept or new).
  bool IsCoverShown() const;
  // The release id the cover comes from: this run's fetch's, else the sidecar's.
  std::string CoverReleaseId() const;
  void ShowCoverError(const std::string& text);
  // A box with the caption "エラー" and the text.
  void ShowErrorText(const std::string& text);
  void FitTrackColumns();
  // The index and time widths the user dragged, kept in the settings from one opening (and
  // one run) to the next; 0 for a column that fits its text.
  void LoadDraggedWidths();
  void SaveDraggedWidths();
  void Finish() override;                           // IRUNOFetchProgress: closes the progress dialog
  void ShowText(const std::string& text) override;  // IRUNOFetchProgress: the dialog's status line

  // Combo exchange towards the control: the first entry (in sorted order) that begins with
  // the text, letter case ignored. When none does, the text is added as an entry of its
  // own and selected, so that OK stores what the disc held.
  static void SelectComboText(QComboBox* pCombo, const QString& text);
  static void AddSorted(QComboBox* pCombo, const QString& text);

  // Controls.
  QLineEdit* m_pArtistEdit = nullptr;
  QLineEdit* m_pTitleEdit = nullptr;
  CRUNOReadingFields* m_pReadings = nullptr;  // the title's and the artist's readings
  QComboBox* m_comboGenre = nullptr;
  QComboBox* m_comboLanguage = nullptr;
  QLineEdit* m_pYearEdit = nullptr;
  QLineEdit* m_pLabelEdit = nullptr;
  QPlainTextEdit* m_pNotesEdit = nullptr;
  QLabel* m_factLabels[kFactRows] = {};
  QLineEdit* m_pBarcodeEdit = nullptr;            // the barcode, kept beside the catalogue
  QPushButton* m_pBarcodeSearchButton = nullptr;  // "バーコードで検索(B)"
  QTableWidget* m_listTracks = nullptr;
  std::unique_ptr<CJXDraggedWidths> m_pDragged;  // index and time as the user dragged them
  QPushButton* m_pFetchButton = nullptr;         // "取得"
  QPushButton* m_pImageButton = nullptr;         // "ディスク イメージ / TOC(I)..."
  QPushButton* m_pEditButton = nullptr;          // "編集", disabled
  QPushButton* m_pCoverSetButton = nullptr;
  QPushButton* m_pCoverRemoveButton = nullptr;
  QPushButton* m_pCoverFetchButton = nullptr;
  QLabel* m_pCoverLabel = nullptr;
  QLabel* m_pCoverNote = nullptr;
  QLabel* m_pFetchNote = nullptr;
  std::string m_strFetchNotes;  // the last fetch's notes no box has shown
  CRUNOCoverLoader* m_pCoverLoader = nullptr;
  QPushButton* m_pMbSubmitButton = nullptr;  // "MusicBrainz に登録(M)..."
  QPushButton* m_pMbSeedButton = nullptr;    // "MusicBrainz にリリースを追加(R)..."
  QLabel* m_pSubmitNote = nullptr;           // what was given back of the disc, and when
  CRUNOSidecar::Entry m_submitted;           // the records of this opening
  QPushButton* m_pOKButton = nullptr;
  QPushButton* m_pCancelButton = nullptr;

  // The texts of the controls, and what UpdateControls put there: an untouched text keeps
  // the record's bytes even when they do not convert back unchanged.
  QString m_strArtist;
  QString m_strTitle;
  QString m_strGenre;
  QString m_strLanguage;
  QString m_strYear;
  QString m_strLabel;
  QString m_strNotes;
  QString m_strShownYear;
  QString m_strShownLabel;
  QString m_strShownNotes;
  QString m_strShownArtist;
  QString m_strShownTitle;
  QString m_strShownGenre;
  QString m_strShownLanguage;

  std::unique_ptr<IRUNOCddbControl> m_pCddb;
  RUNOCddbClientInfo m_cddbInfo;  // the installation data, as read when the control was made
  bool m_bCddbInfoLoaded = false;
  bool m_bCddbReady = false;  // the readiness wait of this opening succeeded
  const CRUNOCddbList* m_pGenreList = nullptr;
  const CRUNOCddbList* m_pLanguageList = nullptr;
  CRUNOSettings* m_pSettings = nullptr;
  CRUNODisc* m_pSourceDisc = nullptr;
  CRUNODisc m_disc;
  CRUNODisc m_fetchDisc;                       // what a fetch works on; becomes the working copy unless cancelled
  CRUNOProgressDlg* m_pProgressDlg = nullptr;  // child of the dialog, lives as long
  bool m_bModified = false;

  CRUNOMessageBox m_reporter;
  CRUNOCddbUI m_ui;
  CRUNOPickedCdAudio m_cdDevice;
  CRUNOFetchSession m_session;
  RUNOCddbSettings m_cddbSettings;
  CRUNOCddbFetch m_fetch;
  bool m_bFetched = false;  // a fetch of this run filled the disc
  bool m_bFetching = false;

  // The cover: the kept file, the sidecar's release id, and the working copy's change.
  QString m_strCoverPath;
  std::string m_strReleaseId;
  CoverChange m_coverChange = CoverChange::none;
  QByteArray m_coverBytes;
  std::function<QString()> m_coverFileHook;
  std::function<QString()> m_tocFileHook;
  CRUNOSidecar::Entry m_facts;  // the sidecar's, as SetFacts gave them
};
